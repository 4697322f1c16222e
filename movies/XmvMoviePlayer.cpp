/*
 * Opens a movie, moves its packets through two buffers and has Update decode into a device texture
 * shown on a screen polygon. AcquireDevice must succeed before Open, which sets up file, decoder,
 * texture and camera in that order and undoes the work through Close when a step fails. The
 * decoder asks for data through GetBuffer and RequestRead, which pass the buffers round by the
 * indices filled_, free_ and handed_. Playing goes on until finished is set by the end, a failure
 * or Close.
 */
#include "movies/XmvMoviePlayer.h"

#include <cstdio>
#include <cstring>

#include "audio/GameSound.h"
#include "base/CaseInsensitiveCompare.h"
#include "gamedata/TextDatabase.h"
#include "movies/TextureSurface.h"
#include "movies/xmv/XmvDecoder.h"
#include "render/xd3d/XD3DDevice.h"
#include "scene/NiCamera.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiRenderer.h"
#include "scene/NiScreenPolygon.h"
#include "scene/NiSourceTexture.h"
#include "scene/NiTexturingProperty.h"
#include "shell/App.h"

namespace zov::game::app {

namespace {

constexpr std::uint32_t kFormatYuy2 = 0x24;
constexpr std::uint32_t kRenderStateYuvEnable = 160;

std::uint32_t U32(const std::uint8_t* p) {
  std::uint32_t value;
  std::memcpy(&value, p, 4);
  return value;
}

}  // namespace

XmvMoviePlayer::XmvMoviePlayer(App* app, MovieService* service) : app_(app), service_(service) {}

XmvMoviePlayer::~XmvMoviePlayer() { Close(); }

bool XmvMoviePlayer::AcquireDevice() {
  device_ = service_ != nullptr && app_ != nullptr ? service_->GetDevice(app_->services.renderer) : nullptr;
  return device_ != nullptr;
}

// Linear in the gain, not logarithmic: 0.5 gives -500 and 0.25 gives -750. Gains just above 0 come
// near -1000, and 0 itself drops to -10000.
std::int32_t XmvMoviePlayer::MovieVolume(float gain) {
  if (gain > 1.0f) return 0;
  if (gain <= 0.0f) return -10000;
  return static_cast<std::int32_t>((1.0f - gain) * -1000.0f);
}

float XmvMoviePlayer::CategoryGain() const {
  // Movies play in sound category 0; without a game sound they play at full volume.
  return app_ != nullptr && app_->sound != nullptr ? app_->sound->GetCategoryVolume(0) : 1.0f;
}

int XmvMoviePlayer::SelectAudioTrack() const {
  const std::string language = app_ != nullptr && app_->textDatabase ? app_->textDatabase->CurrentLanguage() : "English";
  static const char* const kLanguages[] = {"english", "german", "french", "spanish", "italian"};
  // The place in the list is the track number, so the order matters; an unknown language falls
  // back to track 0.
  for (int i = 0; i < 5; ++i)
    if (CaseInsensitiveCompare(language.c_str(), kLanguages[i]) == 0) return i;
  return 0;
}

// Hands over the filled buffer and frees the one handed over before, whose data the decoder must
// no longer need. From filled 0, handed 1 it goes to handed 0, free 1. With nothing filled the
// decoder gets null and size 0.
int XmvMoviePlayer::GetBuffer(std::uint8_t** data, std::uint32_t* size) {
  free_ = handed_;
  handed_ = filled_;
  filled_ = -1;
  *data = handed_ >= 0 ? buffers_[handed_].data() : nullptr;
  *size = handed_ >= 0 ? lengths_[handed_] : 0;
  return 0;
}

// Fills the free buffer for the next GetBuffer. The offset is unused: packets are read one after
// another from the file's position. A size of 0 reads nothing, so the next GetBuffer has no data
// to give.
int XmvMoviePlayer::RequestRead(std::uint64_t, std::uint32_t size) {
  if (size == 0) return 0;
  filled_ = free_;
  free_ = -1;
  // A packet larger than the buffers the header promised is a damaged movie.
  if (filled_ < 0 || file_ == nullptr || size > buffers_[filled_].size()) return static_cast<int>(xmv::kXmvFailure);
  // A short read is kept as the packet's length, so stale bytes behind it are not counted as data.
  lengths_[filled_] = file_->Read(buffers_[filled_].data(), size);
  return 0;
}

bool XmvMoviePlayer::Open(const char* name) {
  finished = true;
  // A new movie on the same player replaces the one it played.
  ReleaseMovie();
  char path[256];
  std::snprintf(path, sizeof path, "Video\\%s.xmv", name);

  auto subtitles = std::make_unique<MovieSubtitles>(app_ != nullptr && app_->subtitles);
  MovieSubtitles::EnsureSharedText(app_);
  subtitles_ = std::move(subtitles);
  subtitles_->Load(app_, name);

  // Close copes with a half-built movie, so each failing step below can use this.
  auto fail = [this] {
    Close();
    return false;
  };
  if (service_ == nullptr) return fail();
  file_ = service_->OpenFile(path);
  if (file_ == nullptr) return fail();
  xmv::XmvPlatform* platform = service_->GetPlatform();
  const std::vector<std::uint8_t>* codec = service_->GetCodecImage();
  if (platform == nullptr || codec == nullptr) return fail();

  std::vector<std::uint8_t> header(xmv::XmvDecoder::kHeaderBytes, 0);
  file_->Read(header.data(), static_cast<std::uint32_t>(header.size()));
  // Back to the start, because the first packet is read from offset 0, header included.
  file_->Seek(0);
  const std::uint32_t firstRead = U32(header.data() + 4), largest = U32(header.data() + 8);
  // The buffers follow the header's largest packet: it must lie within the file, and the
  // first read must fit them.
  if (largest != 0) {
    std::uint8_t probe;
    // Reading the last byte tests the size without asking for it: for 5000, byte 4999 must exist.
    file_->Seek(largest - 1);
    const bool inside = file_->Read(&probe, 1) == 1;
    file_->Seek(0);
    if (!inside) return fail();
  }
  const std::size_t bufferBytes = std::size_t{largest} + 8;
  if (firstRead > bufferBytes) return fail();

  const std::int32_t created = xmv::XmvDecoder::Create(
      0, header.data(), header.size(), codec, platform,
      [this](std::uint8_t** data, std::uint32_t* size) { return GetBuffer(data, size); },
      [this](std::uint64_t offset, std::uint32_t size) { return RequestRead(offset, size); }, decoder_);
  if (created < 0) return fail();

  const xmv::XmvInfo info = decoder_->GetInfo();
  width_ = info.width;
  height_ = info.height;
  trackCount_ = info.audioTrackCount;
  for (auto& b : buffers_) b.assign(bufferBytes, 0);
  lengths_[0] = lengths_[1] = 0;
  // Buffer 1 counts as handed over although it holds nothing, so the first GetBuffer frees it for
  // the next read.
  free_ = 0;
  handed_ = 1;
  filled_ = -1;
  // The first packet is read ahead, since the decoder gets its data from GetBuffer before any
  // request of its own has filled a buffer.
  if (firstRead != 0) {
    filled_ = 0;
    free_ = -1;
    lengths_[0] = file_->Read(buffers_[0].data(), firstRead);
  }

  // Five tracks mean one for each language; with one to four, track 0 plays. Any other count
  // enables no sound.
  if (trackCount_ >= 1 && trackCount_ <= 5) {
    const std::uint32_t track = trackCount_ == 5 ? static_cast<std::uint32_t>(SelectAudioTrack()) : 0;
    decoder_->EnableAudioStream(track, 0, nullptr, nullptr);
    if (xmv::XmvAudioStream* stream = decoder_->GetAudioStream(track))
      stream->SetVolume(MovieVolume(CategoryGain()));
  }
  // Must be cleared before the Update below, which returns at once while finished is set; a later
  // failure sets it again through Close.
  finished = false;
  noFrameYet_ = true;

  deviceTexture_ = device_ != nullptr ? device_->CreateTexture(width_, height_, 1, 0, kFormatYuy2) : nullptr;
  if (deviceTexture_ == nullptr) return fail();
  // app_ cannot be null here: AcquireDevice gives a device only when there is an app.
  ni::NiRenderer* renderer = app_->services.renderer;
  texture_ = new ni::NiSourceTexture();
  ni::NiRenderer::PrecacheTextureAll(texture_.Get());
  if (renderer != nullptr) renderer->SetTextureDeviceData(texture_.Get(), deviceTexture_);

  const ni::NiPoint3 corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const float w = static_cast<float>(width_), h = static_cast<float>(height_);
  // Texture coordinates are in texels, not 0 to 1, and run down while the corners run up: at
  // 640x480 corner (0,0) takes texel (0,480), which keeps the picture upright.
  const ni::NiTexCoord texels[4] = {{0, h}, {w, h}, {w, 0}, {0, 0}};
  polygon_ = new ni::NiScreenPolygon(4, corners, texels, nullptr);
  // A 4:3 picture: centred and pillarboxed on a wider screen, as the loading screen is.
  polygon_->anchor = ni::NiScreenPolygon::kAnchorCenter;
  auto* texturing = new ni::NiTexturingProperty();
  texturing->applyMode = 0;
  texturing->SetBaseTexture(texture_.Get());
  ni::NiTexturingProperty::MapRecord& base = texturing->maps[ni::NiTexturingProperty::kBaseMap];
  base.clampMode = 0;
  base.filterMode = 1;
  polygon_->AttachProperty(texturing);
  auto* zbuffer = new ni::NiZBufferProperty();
  zbuffer->flags = 0;  // no depth test, no depth write
  zbuffer->testFunction = 3;
  polygon_->AttachProperty(zbuffer);

  camera_ = new ni::NiCamera();
  camera_->SetFrustum(ni::NiFrustum{-0.5f, 0.5f, 0.5f, -0.5f, 1.0f, 2.0f});
  camera_->viewport = ni::NiViewport{0.0f, 1.0f, 1.0f, 0.0f};
  camera_->renderer = renderer;
  camera_->UpdateProperties();
  camera_->UpdateEffects();
  camera_->UpdateDownward(0.0f, true);
  camera_->AddScreenPolygon(polygon_.Get());

  // Shows the first picture before returning. Open succeeds even if this call already sets
  // finished.
  Update();
  return true;
}

// Needs the camera for its viewport, so it does nothing once the movie is released.
void XmvMoviePlayer::ClearToBlack() {
  ni::NiRenderer* renderer = app_ != nullptr ? app_->services.renderer : nullptr;
  if (renderer == nullptr || camera_ == nullptr) return;
  renderer->SetBackgroundColor(ni::NiColor{0.0f, 0.0f, 0.0f});
  const ni::NiViewport& port = camera_->viewport;
  const float rect[4] = {port.left, port.right, port.top, port.bottom};
  renderer->ClearBuffer(rect, ni::NiRenderer::kClearColor);
}

// The YUV state is on just for this draw; left on, it would apply to whatever the device draws
// next.
void XmvMoviePlayer::Draw() {
  device_->SetRenderState(kRenderStateYuvEnable, 1);
  camera_->DrawScene(nullptr);
  device_->SetRenderState(kRenderStateYuvEnable, 0);
}

void XmvMoviePlayer::Update() {
  if (finished || decoder_ == nullptr) return;
  render::xd3d::XD3DResource* surface = device_->GetSurfaceLevel(deviceTexture_, 0);
  if (surface == nullptr) {
    finished = true;
    return;
  }
  // Starts as failed, so a decoder that leaves the status alone ends the movie.
  int status = xmv::XmvDecoder::kStatusFailed;
  {
    // The wrapper goes out of scope before the surface it points at is released.
    TextureSurface target(device_, surface);
    decoder_->GetNextFrame(&target, &status, nullptr);
  }
  device_->Release(surface);
  switch (status) {
    case xmv::XmvDecoder::kStatusEnded:
      ClearToBlack();
      finished = true;
      return;
    case xmv::XmvDecoder::kStatusFrame:
      noFrameYet_ = false;
      Draw();
      break;
    case xmv::XmvDecoder::kStatusNothing:
      // No new frame is due. The texture still holds the last one, which is drawn again; before
      // the first frame it holds no picture, so the screen is cleared.
      if (noFrameYet_)
        ClearToBlack();
      else
        Draw();
      break;
    default:
      finished = true;
      return;
  }
  // Milliseconds to seconds: 2500 becomes 2.5.
  if (subtitles_ != nullptr) subtitles_->playTime = static_cast<float>(decoder_->GetPlayTime()) * 0.001f;
}

void XmvMoviePlayer::Close() {
  ni::NiRenderer* renderer = app_ != nullptr ? app_->services.renderer : nullptr;
  // Clears once for the frame shown now and once for the buffer drawn next, so no movie picture
  // lingers. It must come before ReleaseMovie drops the camera; a second Close, as from the
  // destructor, then shows nothing.
  if (camera_ != nullptr && renderer != nullptr) {
    ClearToBlack();
    renderer->DisplayFrame();
    ClearToBlack();
  }
  ReleaseMovie();
  finished = true;
}

// May be called with nothing open. device_ is kept, so another Open can follow without a new
// AcquireDevice.
void XmvMoviePlayer::ReleaseMovie() {
  texture_ = nullptr;
  camera_ = nullptr;
  polygon_ = nullptr;
  if (deviceTexture_ != nullptr && device_ != nullptr) device_->Release(deviceTexture_);
  deviceTexture_ = nullptr;
  if (decoder_ != nullptr) decoder_->StopAudioStreams();
  // The decoder goes before the file and buffers, which its callbacks use.
  decoder_.reset();
  file_.reset();
  // Swapping with an empty vector gives the memory back, which clear() need not do.
  for (auto& b : buffers_) std::vector<std::uint8_t>().swap(b);
  filled_ = free_ = handed_ = -1;
  subtitles_.reset();
}

}  // namespace zov::game::app

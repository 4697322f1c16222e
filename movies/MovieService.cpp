/*
 * Opens movie files, hands out the codec section, keeps movie time and wraps backend sound streams
 * for the decoder. One counter, chosen in the constructor, drives the time, the field count and,
 * when it was handed in, the stamps of finished audio packets, so these can be compared. Without a
 * game source no file opens, and without a backend the audio calls do nothing.
 */
#include "movies/MovieService.h"

#include <SDL3/SDL_timer.h>

#include "audio/sound/SoundBackend.h"
#include "gamedata/GameSource.h"
#include "movies/BackendStream.h"
#include "movies/DiscMovieFile.h"
#include "movies/ExtractCodecSection.h"
#include "scene/NiRenderer.h"

namespace zov::platform {

MovieService::MovieService(const GameSource* source, sound::SoundBackend* backend,
                           const std::vector<std::uint8_t>& xbe, MovieClock clock)
    : source_(source), backend_(backend) {
  // A failure leaves the section empty, which GetCodecImage reports as null.
  ExtractCodecSection(codecSection_, xbe);
  if (clock.now) {
    now_ = std::move(clock.now);
    frequency_ = clock.frequency;
    handedClock_ = true;
  } else {
    now_ = [] { return SDL_GetPerformanceCounter(); };
    frequency_ = SDL_GetPerformanceFrequency();
  }
  // Fields are counted from here, so now_ must already be set.
  startCounter_ = now_();
}

render::xd3d::XD3DDevice* MovieService::GetDevice(ni::NiRenderer* renderer) {
  return renderer != nullptr ? renderer->GetDevice() : nullptr;
}

std::unique_ptr<game::app::MovieFile> MovieService::OpenFile(const std::string& path) {
  std::uint64_t size = 0;
  if (source_ == nullptr || !source_->FileSize(path, size)) return nullptr;
  return std::make_unique<DiscMovieFile>(source_, path, size);
}

const std::vector<std::uint8_t>* MovieService::GetCodecImage() {
  return codecSection_.empty() ? nullptr : &codecSection_;
}

std::uint64_t MovieService::GetTime() { return now_(); }

std::uint64_t MovieService::FieldsIn(std::uint64_t elapsed, std::uint64_t frequency) {
  if (frequency == 0) return 0;
  const std::uint64_t seconds = elapsed / frequency, rest = elapsed % frequency;
  // With frequency 1000 and elapsed 2500, seconds is 2, rest 500 and whole 120000: 119 + (881 *
  // 1000 + 30000000) / 1001000 = 119 + 30 = 149 fields.
  const std::uint64_t whole = seconds * 60000;
  return whole / 1001 + ((whole % 1001) * frequency + rest * 60000) / (frequency * 1001);
}

std::uint32_t MovieService::GetVideoField(std::uint32_t* parity, std::uint32_t* fieldCount) {
  const auto fields = static_cast<std::uint32_t>(FieldsIn(now_() - startCounter_, frequency_));
  // Parity alternates 2, 1, 2, 1 from field 0 on.
  const std::uint32_t p = (fields & 1) != 0 ? 1 : 2;
  if (fieldCount != nullptr) *fieldCount = fields;
  if (parity != nullptr) *parity = p;
  return p;
}

std::unique_ptr<xmv::XmvAudioStream> MovieService::CreateAudioStream(const xmv::XmvAudioStreamDesc& desc) {
  if (backend_ == nullptr) return nullptr;
  sound::SoundBackend::PacketDone packetDone = desc.packetDone;
  // The backend stamps a completed packet with the performance counter; a movie on a handed
  // clock measures that moment by its own clock, or its audio offset would be nonsense and
  // its last frames never come due.
  if (handedClock_ && packetDone) {
    // The callback keeps `this`, so the service must outlive every stream that can still report a
    // packet.
    packetDone = [this, done = std::move(packetDone)](std::uint32_t context, std::uint32_t status, std::uint64_t) {
      done(context, status, now_());
    };
  }
  std::unique_ptr<sound::SoundStream> stream = backend_->CreateStream(desc.format, std::move(packetDone));
  if (stream == nullptr) return nullptr;
  return std::make_unique<BackendStream>(std::move(stream));
}

std::int32_t MovieService::StartAudioStreams() {
  if (backend_ != nullptr) backend_->CommitStreamStarts();
  return 0;
}

void MovieService::PumpAudio() {
  if (backend_ != nullptr) backend_->ProcessStreams();
}

void MovieService::Sleep(std::uint32_t milliseconds) { SDL_Delay(milliseconds); }

}  // namespace zov::platform

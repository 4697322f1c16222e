/*
 * Runs the movie player over movies held in memory and checks what it draws, which track and
 * volume it picks, and what it gives back to the device. A playing test stores a movie in the
 * rig's service, acquires the device, opens the movie, then repeats one step: clear the renderer's
 * call list, advance the fake clock, call Update, look at the calls. Pictures are told apart by
 * the luma byte in the player's texture, which the test movies make different for neighbouring
 * frames.
 */
#include "movies/XmvMoviePlayer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "gamedata/TextDatabase.h"
#include "hud/Font.h"
#include "hud/TextObject.h"
#include "movies/xmv/XmvDecoder.h"
#include "render/xd3d/XD3DDevice.h"
#include "scene/NiCamera.h"
#include "scene/NiRenderer.h"
#include "shell/App.h"
#include "tests/fixtures/FontFiles.h"
#include "tests/fixtures/RecordingGameSound.h"
#include "tests/fixtures/XmvCodecSection.h"
#include "tests/fixtures/XmvFrameWriter.h"
#include "tests/fixtures/XmvWriter.h"
#include "tests/movies/MovieTestService.h"
#include "tests/movies/xmv/XmvTestPlatform.h"

namespace zov::game::app {
namespace {

using namespace fixtures;
using xmv::testing::FakePlatform;
using xmv::testing::FakeStream;
using movietest::FrameLuma;
using movietest::kSize;
using movietest::MemoryMovieService;
using movietest::Movie;

// Records what the player asks of the renderer; the device is the emulated device itself,
// which keeps its textures in memory.
class MovieRenderer : public ni::NiRenderer {
 public:
  render::xd3d::XD3DDevice* GetDevice() override { return &device; }
  // Remembers just the latest texture, for comparing with the player's own after Open.
  void SetTextureDeviceData(ni::NiTexture*, render::xd3d::XD3DResource* texture) override { bound = texture; }
  void DisplayFrame() override { calls.push_back("display"); }
  void ClearBuffer(const float* rect, std::uint32_t flags) override {
    // Logged as "clear black" only for a clear with a rectangle, flags of exactly 1 and a black
    // background set beforehand. A clear that misses one of these is logged as "clear" and fails
    // the exact comparisons in the tests.
    calls.push_back(rect != nullptr && flags == 1 && black ? "clear black" : "clear");
  }
  void SetBackgroundColor(const ni::NiColor& color) override { black = color == ni::NiColor{}; }
  std::uint32_t GetTargetWidth() override { return 640; }
  std::uint32_t GetTargetHeight() override { return 480; }
  void BeginFrame() override {}
  void EndFrame() override {}
  void SetCameraData(const ni::NiPoint3&, const ni::NiPoint3&, const ni::NiPoint3&, const ni::NiPoint3&,
                     const ni::NiFrustum&, const ni::NiViewport&) override {}
  void RenderShape(ni::NiGeometry*) override {}
  void RenderParticles(ni::NiParticles*) override {}
  void RenderScreenTexture(ni::NiScreenTexture*) override {}
  void RenderScreenPolygon(ni::NiScreenPolygon*) override {
    // The device state is read at the moment of the draw, so render state 160 has to be 1 before
    // the polygon is submitted; setting it afterwards still logs "polygon without yuv".
    calls.push_back(device.GetState().renderStates[160] == 1 ? "movie polygon" : "polygon without yuv");
  }
  bool BeginSorting(ni::NiCamera*) override { return false; }
  void EndSorting(ni::NiCamera*) override {}
  ni::NiAccumulator* GetSorter() override { return nullptr; }
  void SetSorter(ni::NiAccumulator*) override {}
  bool SetRenderTarget(ni::NiRenderedTexture*) override { return true; }
  bool CreateRenderTarget(ni::NiRenderedTexture*) override { return true; }
  ni::NiGeometryGroup* CreateGeometryGroup(std::uint32_t) override { return nullptr; }
  void ReleaseGeometryGroup(ni::NiGeometryGroup*) override {}
  void CreateGeometryData(ni::NiGeometryGroup*, ni::NiGeometryData*) override {}
  void PrecacheGeometry(ni::NiGeometry*, bool) override {}

  render::xd3d::XD3DDevice device;
  render::xd3d::XD3DResource* bound = nullptr;
  bool black = false;
  std::vector<std::string> calls;
};

// A game sound whose category gain the test sets; records the categories asked for.
class GainSound : public RecordingGameSound {
 public:
  explicit GainSound(float gain) : gain_(gain) {}
  float GetCategoryVolume(std::uint32_t category) override {
    // The gain is the same whatever the category, so this list is what shows which category was
    // asked for and how many times.
    categories.push_back(category);
    return gain_;
  }
  std::vector<std::uint32_t> categories;

 private:
  float gain_;
};

// One player with all it depends on. The order of the members matters: the app is built with a
// pointer to the renderer, and the player with pointers to the app and the service. Destruction
// runs the other way, so the player goes while the other three are still alive.
struct Rig {
  Rig() : app(Services()) {}
  AppServices Services() {
    AppServices services;
    services.renderer = &renderer;
    // The lambda holds the rig's address, so a rig must stay where it was made. Names are matched
    // exactly, and a name that is not found leaves `out` untouched.
    services.readFile = [this](const std::string& name, std::vector<std::uint8_t>& out) {
      auto it = gameFiles.find(name);
      if (it == gameFiles.end()) return false;
      out = it->second;
      return true;
    };
    return services;
  }
  // Takes the first byte of the top level of the player's texture as the picture's luma. One byte
  // is enough because the test frames are flat. The surface is released after the read, so that
  // looking at the picture does not leave a reference behind and upset the resource counts.
  int Luma() {
    render::xd3d::XD3DResource* surface = renderer.device.GetSurfaceLevel(player.DeviceTexture(), 0);
    const int y = renderer.device.LockSurface(surface)[0];
    renderer.device.Release(surface);
    return y;
  }

  MovieRenderer renderer;
  std::map<std::string, std::vector<std::uint8_t>> gameFiles;
  App app;
  MemoryMovieService service;
  XmvMoviePlayer player{&app, &service};
};

TEST(XmvMoviePlayerTest, PlaysToTheEndShowingBlackUntilTheFirstFrame) {
  Rig rig;
  rig.service.files["Video\\intro-NTSC.xmv"] = Movie(3, 4);
  // Taken before the device is acquired, so the comparison after Close covers whatever the player
  // created in between.
  const std::size_t resources = rig.renderer.device.GetResourceCount();
  ASSERT_TRUE(rig.player.AcquireDevice());
  ASSERT_TRUE(rig.player.Open("intro-NTSC"));
  EXPECT_FALSE(rig.player.finished);
  EXPECT_EQ(rig.renderer.bound, rig.player.DeviceTexture());
  EXPECT_EQ(rig.renderer.calls, std::vector<std::string>{"clear black"});  // the first Update
  std::vector<int> shown;
  bool black = true;
  // The limit turns a player that never finishes into a failed expectation instead of a hang.
  for (int frame = 0; frame < 200 && !rig.player.finished; ++frame) {
    rig.renderer.calls.clear();
    rig.service.platform.Advance(1);
    rig.player.Update();
    // The whole list is compared, so an Update that both clears and draws, or draws twice, does
    // not count as a picture.
    if (rig.renderer.calls == std::vector<std::string>{"movie polygon"}) {
      black = false;
      // A frame may stay up for several updates, so its luma is added only when it differs from
      // the last one. That loses no frame, since neighbouring frames never share a luma.
      if (shown.empty() || shown.back() != rig.Luma()) shown.push_back(rig.Luma());
    } else if (!rig.player.finished) {
      EXPECT_TRUE(black) << "a frame drawn black after the first picture";
      EXPECT_EQ(rig.renderer.calls, std::vector<std::string>{"clear black"});
    }
  }
  EXPECT_TRUE(rig.player.finished);
  // Three packets of four frames: the lumas run from 20 for frame 0 to 97 for frame 11.
  ASSERT_EQ(shown.size(), 12u);
  for (std::size_t k = 0; k < shown.size(); ++k) EXPECT_EQ(shown[k], FrameLuma(static_cast<int>(k)));
  rig.player.Close();
  EXPECT_EQ(rig.renderer.device.GetResourceCount(), resources);
  // One entry means the movie was opened once and no other path was tried.
  EXPECT_EQ(rig.service.opened, std::vector<std::string>{"Video\\intro-NTSC.xmv"});
}

// Empty packets (no video frame, no sound) between and after the others are passed over:
// the movie shows every frame of the others, in order, and ends.
TEST(XmvMoviePlayerTest, PacketsWithoutVideoFramesArePassedOver) {
  Rig rig;
  // Frame numbers run on across the empty packets, so the six frames have lumas 20, 27, 34, 41, 48
  // and 55. The two empty packets at the end check that the movie still finishes when nothing
  // follows the last picture.
  rig.service.files["Video\\intro-NTSC.xmv"] = movietest::MovieOfPackets({3, 0, 3, 0, 0});
  ASSERT_TRUE(rig.player.AcquireDevice());
  ASSERT_TRUE(rig.player.Open("intro-NTSC"));
  std::vector<int> shown;
  for (int frame = 0; frame < 400 && !rig.player.finished; ++frame) {
    rig.renderer.calls.clear();
    rig.service.platform.Advance(1);
    rig.player.Update();
    if (rig.renderer.calls == std::vector<std::string>{"movie polygon"} && (shown.empty() || shown.back() != rig.Luma())) {
      shown.push_back(rig.Luma());
    }
  }
  EXPECT_TRUE(rig.player.finished);
  // Comparing the whole list catches a frame that is skipped, repeated later or out of order,
  // which a count alone would miss.
  std::vector<int> expected;
  for (int k = 0; k < 6; ++k) expected.push_back(FrameLuma(k));
  EXPECT_EQ(shown, expected);
  rig.player.Close();
}

// Every frame of the movie reaches the screen once, in order, whatever the packets hold: the
// last packet's last frames, packets without frames, a sound track.
TEST(XmvMoviePlayerTest, EveryFrameIsShownInOrder) {
  struct Case {
    const char* name;
    std::vector<int> frames;  // per packet
    std::vector<XmvTrack> tracks;
  };
  const Case cases[] = {
      {"frames in the last packet", {3, 3}, {}},
      {"one packet", {4}, {}},
      {"a first packet without frames", {0, 3, 3}, {}},
      {"a sound track", {3, 3}, {XmvTrack{}}},
      {"a sound track and a first packet without frames", {0, 3, 3}, {XmvTrack{}}},
      {"sound-only packets between and after", {3, 0, 3, 0}, {XmvTrack{}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    // Each track gets a buffer in every packet, including those with a frame count of 0; that is
    // what makes the sound-only packets of the last case.
    rig.service.files["Video\\m.xmv"] = movietest::MovieOfPackets(c.frames, c.tracks);
    ASSERT_TRUE(rig.player.AcquireDevice());
    // The sound plays in time: a packet completes once the clock has passed its audio.
    rig.service.platform.completeOnPump = false;
    ASSERT_TRUE(rig.player.Open("m"));
    std::vector<int> shown;
    for (int frame = 0; frame < 400 && !rig.player.finished; ++frame) {
      rig.renderer.calls.clear();
      rig.service.platform.Advance(1);
      // Sound packets are completed before Update, so the player meets them in the same step.
      // Completion goes from the front of each queue while the packet's context is not beyond the
      // play time, so one step may complete several packets or none. While the play time is still
      // 0 nothing is completed.
      const std::uint32_t played = rig.player.Decoder()->GetPlayTime();
      for (xmv::testing::FakeStream* stream : rig.service.platform.streams)
        while (played != 0 && !stream->pending.empty() && stream->pending.front().context <= played)
          stream->CompleteFirst(rig.service.platform.time);
      rig.player.Update();
      if (rig.renderer.calls == std::vector<std::string>{"movie polygon"} && (shown.empty() || shown.back() != rig.Luma()))
        shown.push_back(rig.Luma());
    }
    EXPECT_TRUE(rig.player.finished);
    std::vector<int> expected;
    // Packets without frames add nothing to the total: {3, 0, 3, 0} expects frames 0 to 5.
    int total = 0;
    for (int n : c.frames) total += n;
    for (int k = 0; k < total; ++k) expected.push_back(FrameLuma(k));
    EXPECT_EQ(shown, expected);
    rig.player.Close();
  }
}

TEST(XmvMoviePlayerTest, AThousandFramesLeaveTheDeviceAsItWas) {
  Rig rig;
  // Ten packets of a hundred frames. Lumas repeat after 200 frames, so this test counts draws
  // instead of listing pictures.
  rig.service.files["Video\\long.xmv"] = Movie(10, 100);
  const std::size_t resources = rig.renderer.device.GetResourceCount();
  ASSERT_TRUE(rig.player.AcquireDevice());
  ASSERT_TRUE(rig.player.Open("long"));
  const std::size_t playing = rig.renderer.device.GetResourceCount();
  // The open movie holds exactly one more device resource than before, and that number must not
  // move while it plays.
  EXPECT_EQ(playing, resources + 1);
  int frames = 0;
  for (int update = 0; update < 5000 && !rig.player.finished; ++update) {
    rig.service.platform.Advance(1);
    rig.renderer.calls.clear();
    rig.player.Update();
    // Counts updates that begin with a movie polygon, whether or not the picture is new, so this
    // is not a count of distinct frames.
    if (!rig.renderer.calls.empty() && rig.renderer.calls[0] == "movie polygon") ++frames;
    // Checked after every step, so a leak fails at the first update that causes it. The finishing
    // update is included: the player keeps its texture until Close.
    ASSERT_EQ(rig.renderer.device.GetResourceCount(), playing);
  }
  EXPECT_GE(frames, 900);
  rig.player.Close();
  EXPECT_EQ(rig.renderer.device.GetResourceCount(), resources);
}

// A second Open on the same player replaces the first movie: its texture goes back to the
// device and its sound streams are stopped before they go, whether the second movie opens
// or not.
TEST(XmvMoviePlayerTest, ASecondOpenGivesBackWhatTheFirstHeld) {
  // Notes, as each stream goes, whether it was stopped (flushed) first.
  class NotingStream : public FakeStream {
   public:
    // Passes the platform's live list on to the fake stream and keeps a separate list for the
    // notes, which outlives the stream.
    NotingStream(xmv::XmvAudioStreamDesc d, std::vector<FakeStream*>* live, std::vector<std::string>* gone)
        : FakeStream(std::move(d), live), gone_(gone) {}
    // This body runs before the base class is destroyed, so the flush record can still be read. An
    // empty record means that the stream went without being stopped.
    ~NotingStream() override { gone_->push_back(flushFlags.empty() ? "dropped" : "stopped"); }

   private:
    std::vector<std::string>* gone_;
  };
  class NotingPlatform : public FakePlatform {
   public:
    // Stands in for the fake platform's own factory, so it has to keep the count of created
    // streams and hand over the live list itself; the checks on `streams` below depend on that
    // list.
    std::unique_ptr<xmv::XmvAudioStream> CreateAudioStream(const xmv::XmvAudioStreamDesc& desc) override {
      ++created;
      return std::make_unique<NotingStream>(desc, &streams, &gone);
    }
    std::vector<std::string> gone;
  };
  class NotingService : public MemoryMovieService {
   public:
    xmv::XmvPlatform* GetPlatform() override { return &noting; }
    NotingPlatform noting;
  };
  for (const bool secondOpens : {true, false}) {
    SCOPED_TRACE(secondOpens ? "the second movie opens" : "the second movie is missing");
    Rig rig;
    // Declared before the player, so the platform and its notes are still there when the player's
    // streams go. The rig's own service and player take no part in this test.
    NotingService service;
    service.files["Video\\a.xmv"] = Movie(2, 4, std::vector<XmvTrack>(1));
    if (secondOpens) service.files["Video\\b.xmv"] = Movie(2, 4, std::vector<XmvTrack>(1));
    XmvMoviePlayer player(&rig.app, &service);
    const std::size_t resources = rig.renderer.device.GetResourceCount();
    ASSERT_TRUE(player.AcquireDevice());
    ASSERT_TRUE(player.Open("a"));
    ASSERT_EQ(rig.renderer.device.GetResourceCount(), resources + 1);
    ASSERT_EQ(service.noting.streams.size(), 1u);
    // A failed second Open does not fall back to the first movie: the checks below expect its
    // texture and its stream to be gone as well.
    EXPECT_EQ(player.Open("b"), secondOpens);
    EXPECT_EQ(rig.renderer.device.GetResourceCount(), resources + (secondOpens ? 1 : 0));
    // One note so far, from the first movie's stream. If the second movie opened, its stream is
    // still live and adds its note at Close.
    EXPECT_EQ(service.noting.gone, std::vector<std::string>{"stopped"});
    EXPECT_EQ(service.noting.streams.size(), secondOpens ? 1u : 0u);
    if (secondOpens) {
      EXPECT_EQ(rig.renderer.bound, player.DeviceTexture());
    }
    player.Close();
    EXPECT_EQ(rig.renderer.device.GetResourceCount(), resources);
    // Two notes if both movies opened, one if the second was missing. A stream dropped without a
    // flush would show up as "dropped".
    EXPECT_EQ(service.noting.gone, std::vector<std::string>(secondOpens ? 2 : 1, "stopped"));
  }
}

// The language picks the sound track and letter case does not matter. An unknown language, no text
// database, or a movie with two tracks instead of five all give track 0 here.
TEST(XmvMoviePlayerTest, AudioTrackByLanguageAndVolumeByCategoryGain) {
  struct Case {
    int tracks;
    const char* language;  // null: no text database
    std::uint32_t track;
  };
  for (const Case& c : {Case{5, "GERMAN", 1}, Case{5, "Italian", 4}, Case{5, "Klingon", 0}, Case{5, nullptr, 0},
                        Case{2, "german", 0}}) {
    Rig rig;
    if (c.language != nullptr) {
      rig.app.textDatabase = std::make_unique<TextDatabase>();
      rig.app.textDatabase->SetLanguage(c.language);
    }
    rig.service.files["Video\\m.xmv"] = Movie(1, 2, std::vector<XmvTrack>(static_cast<std::size_t>(c.tracks)));
    GainSound sound(0.75f);
    rig.app.sound = &sound;
    ASSERT_TRUE(rig.player.AcquireDevice());
    ASSERT_TRUE(rig.player.Open("m"));
    // Only the chosen track may have a stream; opening a second one would play two languages
    // together.
    for (std::uint32_t t = 0; t < static_cast<std::uint32_t>(c.tracks); ++t)
      EXPECT_EQ(rig.player.Decoder()->GetAudioStream(t) != nullptr, t == c.track) << c.tracks << " " << t;
    ASSERT_EQ(rig.service.platform.streams.size(), 1u);
    // In hundredths of a decibel a gain of 0.75 is 2000 * log10(0.75), about -249.9, which agrees
    // with the -250 expected here.
    EXPECT_EQ(rig.service.platform.streams[0]->volume, -250);
    // Exactly one entry: Open asks for the gain of category 0 once.
    EXPECT_EQ(sound.categories, (std::vector<std::uint32_t>{0}));
  }
  EXPECT_EQ(XmvMoviePlayer::MovieVolume(0.75f), -250);
  // A gain of zero has no finite decibel value, so it gets the floor of -10000, and so does a
  // negative gain. Gains above 1 are held at 0, so a movie is never amplified.
  EXPECT_EQ(XmvMoviePlayer::MovieVolume(0.0f), -10000);
  EXPECT_EQ(XmvMoviePlayer::MovieVolume(-1.0f), -10000);
  EXPECT_EQ(XmvMoviePlayer::MovieVolume(1.5f), 0);
  EXPECT_EQ(XmvMoviePlayer::MovieVolume(1.0f), 0);
}

TEST(XmvMoviePlayerTest, OpenRefusesMissingAndDamagedMovies) {
  // One sound movie is the base for the damaged copies, so each copy differs from it in a single
  // header field and the refusal can be put down to that field.
  std::vector<std::uint8_t> good = Movie(2, 2);
  std::vector<std::uint8_t> largeLargest = good, largeFirst = good;
  // One byte more than the whole file, the smallest size that certainly cannot fit in it.
  const std::uint32_t beyond = static_cast<std::uint32_t>(good.size()) + 1;
  std::memcpy(largeLargest.data() + 8, &beyond, 4);
  // Still positive as a signed 32-bit number, so the refusal cannot come from a sign check.
  const std::uint32_t first = 0x7FFFFFF0;
  std::memcpy(largeFirst.data() + 4, &first, 4);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
    bool codec;
  };
  for (const Case& c : {Case{"missing file", {}, true}, Case{"no codec section", good, false},
                        Case{"largest packet beyond the file", largeLargest, true},
                        Case{"first read beyond the buffers", largeFirst, true}}) {
    Rig rig;
    // An empty vector stands for a file that is not there: nothing is stored, and OpenFile returns
    // null.
    if (!c.file.empty()) rig.service.files["Video\\m.xmv"] = c.file;
    if (!c.codec) rig.service.codec.clear();
    ASSERT_TRUE(rig.player.AcquireDevice());
    // A refused movie leaves the player finished and without a decoder, so a loop that runs until
    // `finished` ends at once.
    EXPECT_FALSE(rig.player.Open("m")) << c.what;
    EXPECT_TRUE(rig.player.finished) << c.what;
    EXPECT_EQ(rig.player.Decoder(), nullptr) << c.what;
  }
  Rig none;
  // With no renderer the service has no device to give, so the player already fails at this step,
  // before a movie is named.
  none.app.services.renderer = nullptr;
  EXPECT_FALSE(none.player.AcquireDevice());
}

TEST(XmvMoviePlayerTest, SubtitlesReportOnceAndNeverDraw) {
  Rig rig;
  // Set before Open, because the subtitles are looked for while the movie is being opened.
  rig.app.subtitles = true;
  rig.service.files["Video\\sub.xmv"] = Movie(2, 6);
  // A single byte is enough to make the subtitle file exist. The game's files are looked up with a
  // forward slash, the movie itself with a backslash.
  rig.gameFiles["Video/sub.txt"] = {'x'};
  for (auto& [name, bytes] : TestFont::Files()) rig.gameFiles[name] = bytes;
  // A fresh font 0 at the front of the registry: earlier movies without the font files
  // left an unloaded one there.
  ASSERT_TRUE(Font::Load(0, rig.app.services.readFile)->loaded);
  ASSERT_TRUE(rig.player.AcquireDevice());
  ::testing::internal::CaptureStderr();
  // The capture spans both Opens, so the comparison below also proves that the message is printed
  // once and not once per movie.
  ASSERT_TRUE(rig.player.Open("sub"));
  ASSERT_NE(rig.player.Subtitles(), nullptr);
  EXPECT_FALSE(rig.player.Subtitles()->enabled);
  TextObject* shared = MovieSubtitles::SharedText();
  ASSERT_NE(shared, nullptr);
  EXPECT_TRUE(shared->wordWrap);
  EXPECT_EQ(shared->scaleX, 0.85f);
  EXPECT_EQ(shared->scaleY, 1.3f);
  EXPECT_EQ(shared->hAlign, 0);
  // The shared text draws through the renderer of this rig, which is why the test has to detach it
  // before the rig goes.
  EXPECT_EQ(shared->camera->renderer, &rig.renderer);
  ASSERT_TRUE(rig.player.Open("sub"));
  EXPECT_EQ(MovieSubtitles::SharedText(), shared);  // made once and kept
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed, "NOT PORTED reached: MovieSubtitles::Load: the marker tables of Video/sub.txt (0x000ED9A6..)\n");
  for (int i = 0; i < 10; ++i) {
    rig.service.platform.Advance(1);
    rig.player.Update();
  }
  // The subtitle clock moves with the movie even though the subtitles are disabled.
  EXPECT_GT(rig.player.Subtitles()->playTime, 0.0f);
  EXPECT_EQ(shared->stringCount, 0);  // nothing is ever shown
  // Later players may outlive this renderer; the shared text never draws.
  shared->SetRenderer(nullptr);
}

}  // namespace
}  // namespace zov::game::app

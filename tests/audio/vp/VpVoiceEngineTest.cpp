/*
 * Programs voices through register writes, mixes frames of 32 samples and compares the mixbins
 * with values worked out by hand. Rig owns the front end, the memory map and the engine, and
 * VoiceSetup describes one voice that Rig turns into writes. A test maps its sample bytes,
 * programs the voice, starts it and mixes; position, filter state and notifications carry over
 * from frame to frame. StreamRig adds stream segments, and replaced allocation functions count
 * what mixing takes from the heap.
 */
#include "audio/vp/VpVoiceEngine.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "audio/vp/VpFrontEnd.h"
#include "audio/vp/VpMemoryMap.h"
#include "tests/fixtures/AdpcmEncoder.h"

// Counts heap allocations while a test asks for it, to show that mixing allocates nothing.
// The replacement pair allocates with malloc and frees with free, which GCC cannot see.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace {
std::atomic<bool> g_count_allocations{false};
std::atomic<int> g_allocations{0};
}  // namespace

// Replaces the allocator for the whole program, so it must work normally while counting is off.
// The default array form calls this one, so array allocations count too.
void* operator new(std::size_t size) {
  if (g_count_allocations) ++g_allocations;
  // malloc(0) may return null, but operator new must not, so an empty request asks for one byte.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using zov::audio::vp::VpFrontEnd;
using zov::audio::vp::VpMemoryMap;
using zov::audio::vp::VpVoiceEngine;

// Values for the format register: the top two bits hold the container, and single bits turn on
// stream, loop and stereo.
constexpr std::uint32_t kPcm8 = 0u << 30;
constexpr std::uint32_t kPcm16 = 1u << 30;
constexpr std::uint32_t kAdpcm = 2u << 30;
constexpr std::uint32_t kContainer3 = 3u << 30;
constexpr std::uint32_t kStream = 1u << 24;
constexpr std::uint32_t kLoop = 1u << 25;
constexpr std::uint32_t kStereo = 1u << 27;
// The largest attenuation is not full silence: its gain is 21 of 32768.
constexpr unsigned kSilent = 0xFFF;

// What a test programs into one voice. Slot i feeds mixbin i unless told otherwise; slot 0
// is at full gain, the others at the strongest attenuation.
struct VoiceSetup {
  std::uint32_t format = kPcm16;
  std::array<unsigned, 8> bins = {0, 1, 2, 3, 4, 5, 6, 7};
  std::array<unsigned, 8> attenuation = {0, kSilent, kSilent, kSilent, kSilent, kSilent, kSilent, kSilent};
  std::int16_t pitch = 0;
  std::uint32_t misc = 0;
  std::uint32_t filter = 0;
  std::uint32_t hrir_entry = 0xFFFF;
  std::uint32_t base = 0;
  std::uint32_t loop_start = 0;
  // The largest end lets a voice run past its data without finishing, for tests that do not care
  // about the end.
  std::uint32_t end = 0xFFFFFFFF;
  std::uint32_t ssl_a = 0;
  std::uint32_t ssl_b = 0;
};

// The engine is built from the front end and the map, so it is declared after both and is
// destroyed before them. Rig keeps the notification bytes and the mapped blocks for as long as the
// engine exists.
class Rig {
 public:
  Rig() : fe_(std::make_unique<VpFrontEnd>()), engine_(std::make_unique<VpVoiceEngine>(*fe_, map_)) {
    engine_->SetNotifications(notifications_.data());
  }

  VpFrontEnd& Fe() { return *fe_; }
  VpVoiceEngine& Engine() { return *engine_; }
  VpMemoryMap& Map() { return map_; }
  std::uint8_t Notification(unsigned voice, unsigned list) const { return notifications_[voice * 4 + list]; }

  // Keeps `bytes` alive and maps them; returns the guest address.
  std::uint32_t MapGuest(std::vector<std::uint8_t> bytes) {
    blocks_.push_back(std::make_unique<std::vector<std::uint8_t>>(std::move(bytes)));
    return map_.Map(blocks_.back()->data(), static_cast<std::uint32_t>(blocks_.back()->size()), 0);
  }

  // Maps `bytes` page by page behind SGE pages first_page, first_page + 1, ... and returns
  // the byte offset of their start in the SGE-mapped space.
  std::uint32_t MapPages(const std::vector<std::uint8_t>& bytes, unsigned first_page) {
    // Each page gets a mapping of its own, so the pages are not adjacent in guest memory and a
    // read across a page end has to go through the page table.
    for (std::size_t at = 0, page = first_page; at < bytes.size(); at += 4096, ++page) {
      const std::size_t n = std::min<std::size_t>(4096, bytes.size() - at);
      SetSgePage(static_cast<unsigned>(page), MapGuest({bytes.begin() + at, bytes.begin() + at + n}));
    }
    return first_page << 12;
  }

  void SetSgePage(unsigned page, std::uint32_t guest) {
    fe_->Write(0x804, page);
    // The page number written just before is the cursor for this write, so the two must stay
    // together.
    fe_->Write(0x808, guest);
  }

  // Leaves the voice selected, so a test can write further voice registers right after it.
  void Program(unsigned voice, const VoiceSetup& s) {
    VpFrontEnd& fe = *fe_;
    fe.Write(0x2F8, voice);
    // The six fields are five bits wide with a gap at bit 15, so the fourth starts at bit 16.
    fe.Write(0x300, s.bins[0] | s.bins[1] << 5 | s.bins[2] << 10 | s.bins[3] << 16 | s.bins[4] << 21 |
                        s.bins[5] << 26);
    // Mixbins 6 and 7 share the format word, so its low ten bits are cleared first.
    fe.Write(0x304, (s.format & ~0x3FFu) | s.bins[6] | s.bins[7] << 5);
    const auto& a = s.attenuation;
    for (unsigned w = 0; w < 3; ++w) {
      // Slots 6 and 7 give one nibble to each of the three words, lowest first: 0xF82 is written
      // as 2, 8 and F. The other slots have 12 whole bits.
      const std::uint32_t low6 = (a[6] >> (4 * w)) & 0xF, low7 = (a[7] >> (4 * w)) & 0xF;
      fe.Write(0x360 + 4 * w, low6 | a[2 * w] << 4 | low7 << 16 | a[2 * w + 1] << 20);
    }
    fe.Write(0x37C, static_cast<std::uint32_t>(static_cast<std::uint16_t>(s.pitch)) << 16);
    fe.Write(0x318, s.misc);
    fe.Write(0x378, s.filter);
    fe.Write(0x31C, s.hrir_entry);
    fe.Write(0x3A0, s.base);
    fe.Write(0x3A4, s.loop_start);
    fe.Write(0x3DC, s.end);
    fe.Write(0x320, s.ssl_a);
    fe.Write(0x35C, s.ssl_b);
  }

  // Voice-on leaves the voice held, so the second write is needed before it makes a sound.
  void Start(unsigned voice) {
    fe_->Write(0x124, voice);
    fe_->Write(0x140, voice);
  }

  void Mix() { engine_->MixFrame(out_.data()); }
  std::int32_t At(unsigned bin, unsigned s) const { return out_[bin * 32 + s]; }
  // Mixbin `bin` of the last frame divided by the full-gain factor 256.
  std::vector<std::int32_t> Samples(unsigned bin) const {
    std::vector<std::int32_t> v;
    // Exact only for slots at full gain, where each output is a multiple of 256; otherwise the
    // division rounds toward zero.
    for (unsigned s = 0; s < 32; ++s) v.push_back(At(bin, s) / 256);
    return v;
  }
  const std::array<std::int32_t, 1024>& Out() const { return out_; }

 private:
  std::unique_ptr<VpFrontEnd> fe_;
  VpMemoryMap map_;
  std::unique_ptr<VpVoiceEngine> engine_;
  std::vector<std::unique_ptr<std::vector<std::uint8_t>>> blocks_;
  std::array<std::uint8_t, 1024> notifications_{};
  std::array<std::int32_t, 1024> out_{};
};

// Writes the low byte first, the order in which the mixer reads 16-bit samples.
std::vector<std::uint8_t> Pcm16Bytes(const std::vector<std::int16_t>& samples) {
  std::vector<std::uint8_t> bytes;
  for (std::int16_t s : samples) {
    bytes.push_back(static_cast<std::uint8_t>(s));
    bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8));
  }
  return bytes;
}

std::vector<std::int16_t> Generate(std::size_t n, const std::function<int(std::size_t)>& f) {
  std::vector<std::int16_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::int16_t>(f(i));
  return v;
}

std::vector<std::int32_t> Expected(unsigned n, const std::function<int(unsigned)>& f) {
  std::vector<std::int32_t> v(n);
  for (unsigned i = 0; i < n; ++i) v[i] = f(i);
  return v;
}

// Each 1280 steps divide the gain by ten, and the last entry is still above zero.
TEST(VpVoiceEngineTest, GainTableFollowsTheAttenuationCurve) {
  VpFrontEnd fe;
  VpMemoryMap map;
  VpVoiceEngine engine(fe, map);
  const std::pair<unsigned, std::int32_t> points[] = {{0, 32768}, {1, 32709}, {64, 29205}, {1280, 3277}, {4095, 21}};
  for (const auto& [i, gain] : points) EXPECT_EQ(engine.Gain(i), gain) << i;
}

TEST(VpVoiceEngineTest, ConstantVoiceFillsItsMixbin) {
  auto run = [](bool reserved_writes) {
    Rig rig;
    VoiceSetup s;
    s.base = rig.MapPages(Pcm16Bytes(std::vector<std::int16_t>(64, 1000)), 1);
    s.end = 63;
    rig.Program(9, s);
    if (reserved_writes) {
      // Voice 9 is still selected here, so these writes hit the voice under test; the output must
      // stay the same.
      for (std::uint32_t m : {0x308u, 0x30Cu, 0x310u, 0x314u, 0x350u, 0x36Cu, 0x370u, 0x374u}) rig.Fe().Write(m, ~0u);
    }
    rig.Start(9);
    rig.Mix();
    return rig.Out();
  };
  const auto out = run(false);
  for (unsigned s = 0; s < 32; ++s) {
    ASSERT_EQ(out[s], 256000) << s;
    // The strongest attenuation still lets 21/32768 through.
    for (unsigned bin = 1; bin < 8; ++bin) ASSERT_EQ(out[bin * 32 + s], 164) << bin;
    for (unsigned bin = 8; bin < 32; ++bin) ASSERT_EQ(out[bin * 32 + s], 0) << bin;
  }
  EXPECT_EQ(run(true), out);
}

// Two voices at 32767 add up to 0xFFFE00. Shifted by one this is 0x7FFF00, which fits; clamping
// first would have given 0x3FFFFF. The sum of two voices at -32768 lands exactly on the lower
// limit after the same shift.
TEST(VpVoiceEngineTest, HeadroomShiftsThenClampsTo24Bits) {
  struct Case {
    std::int16_t sample;
    unsigned headroom;
    std::int32_t expected;
  };
  // Each of the two voices adds 256 x sample.
  const Case cases[] = {
      {32767, 0, 0x7FFFFF},   {32767, 1, 0x7FFF00},   {32767, 7, 0xFFFE00 >> 7},
      {-32768, 0, -0x800000}, {-32768, 1, -0x800000}, {-3, 1, -3 * 256},
  };
  for (const Case& c : cases) {
    Rig rig;
    VoiceSetup s;
    s.base = rig.MapPages(Pcm16Bytes(std::vector<std::int16_t>(64, c.sample)), 1);
    s.end = 63;
    // Voices far apart in number feed the same mixbin, so their sums have to meet there.
    for (unsigned v : {0u, 200u}) {
      rig.Program(v, s);
      rig.Start(v);
    }
    rig.Fe().Write(0x200, c.headroom);
    rig.Mix();
    EXPECT_EQ(rig.At(0, 31), c.expected) << c.sample << " >> " << c.headroom;
  }
}

TEST(VpVoiceEngineTest, PitchStepsAcrossItsRange) {
  struct Case {
    std::int16_t pitch;
    // The slope is chosen so that interpolated values are easy to state: at 1/256 sample per
    // output, a slope of 256 raises the output by one each time.
    int slope;  // sample i holds slope x i
    std::function<int(unsigned)> expected;
    std::uint32_t position_after_frame;
  };
  const Case cases[] = {
      {0, 1, [](unsigned s) { return int(s); }, 32},
      {4096, 1, [](unsigned s) { return int(2 * s); }, 64},   // every second sample
      {-4096, 2, [](unsigned s) { return int(s); }, 16},      // half steps: midpoints
      {-32768, 256, [](unsigned s) { return int(s); }, 0},    // 1/256 sample per output
      // 2^(32767/4096) samples per output: step 1099325578239 / 2^32.
      {32767, 1, [](unsigned s) { return int((s * 1099325578239ull) >> 32); }, 8190},
  };
  for (const Case& c : cases) {
    Rig rig;
    VoiceSetup s;
    s.pitch = c.pitch;
    // The fastest case reaches position 8190 in one frame, so 9000 samples cover it along with the
    // sample after it.
    s.base = rig.MapPages(Pcm16Bytes(Generate(9000, [&](std::size_t i) { return int(i) * c.slope; })), 1);
    rig.Program(0, s);
    rig.Start(0);
    rig.Mix();
    EXPECT_EQ(rig.Samples(0), Expected(32, c.expected)) << c.pitch;
    EXPECT_EQ(rig.Engine().GetVoicePosition(0), c.position_after_frame) << c.pitch;
  }
}

// The three parts use the same ten samples, 100 to 1000, so each value names its index: 500 is
// index 4.
TEST(VpVoiceEngineTest, BufferVoiceEndsOrLoops) {
  const std::vector<std::int16_t> ten = Generate(10, [](std::size_t i) { return 100 * int(i + 1); });
  {
    // Without a loop: sample 9 fades toward silence, then the voice is finished.
    Rig rig;
    VoiceSetup s;
    s.pitch = -4096;
    s.base = rig.MapPages(Pcm16Bytes(ten), 1);
    s.end = 9;
    rig.Program(3, s);
    rig.Start(3);
    EXPECT_FALSE(rig.Engine().IsVoiceFinished(3));
    rig.Mix();
    const auto v = rig.Samples(0);
    // Output 17 is at position 8.5, halfway between 900 and 1000. Output 19 is at 9.5, halfway
    // from 1000 to the silence after the end.
    EXPECT_EQ(v[17], 950);
    EXPECT_EQ(v[18], 1000);
    EXPECT_EQ(v[19], 500);
    EXPECT_EQ(v[20], 0);
    EXPECT_EQ(v[31], 0);
    EXPECT_TRUE(rig.Engine().IsVoiceFinished(3));
    rig.Mix();
    EXPECT_EQ(rig.Samples(0), std::vector<std::int32_t>(32, 0));
    rig.Start(3);  // a new voice-on plays it again
    EXPECT_FALSE(rig.Engine().IsVoiceFinished(3));
    rig.Mix();
    EXPECT_EQ(rig.Samples(0)[18], 1000);
  }
  {
    // Loop 4-9 at pitch 0: 0-9, then 4-9 again and again.
    Rig rig;
    VoiceSetup s;
    s.format = kPcm16 | kLoop;
    s.base = rig.MapPages(Pcm16Bytes(ten), 1);
    s.loop_start = 4;
    s.end = 9;
    rig.Program(3, s);
    rig.Start(3);
    rig.Mix();
    // Output 10 is index 4 again, so it gives 500; the loop is six samples long because its end is
    // included.
    EXPECT_EQ(rig.Samples(0), Expected(32, [](unsigned s) { return 100 * int((s < 10 ? s : 4 + (s - 10) % 6) + 1); }));
    EXPECT_FALSE(rig.Engine().IsVoiceFinished(3));
  }
  {
    // At half steps, the sample after index 9 in the interpolation is index 4.
    Rig rig;
    VoiceSetup s;
    s.format = kPcm16 | kLoop;
    s.pitch = -4096;
    s.base = rig.MapPages(Pcm16Bytes(ten), 1);
    s.loop_start = 4;
    s.end = 9;
    rig.Program(3, s);
    rig.Start(3);
    rig.Mix();
    const auto v = rig.Samples(0);
    EXPECT_EQ(v[19], (1000 + 500) / 2);
    EXPECT_EQ(v[20], 500);  // position 10 wrapped to 4
    // Output 31 would be at 15.5; one loop length less is 9.5, and its fraction survives the wrap.
    EXPECT_EQ(v[31], 750);  // position 9.5 again
  }
}

// Both runs write the same offset. Voice-on discards the earlier one, so that run starts at sample
// 0.
TEST(VpVoiceEngineTest, CurrentOffsetWrittenAfterVoiceOnSetsTheStart) {
  for (bool after : {false, true}) {
    Rig rig;
    VoiceSetup s;
    s.base = rig.MapPages(Pcm16Bytes(Generate(100, [](std::size_t i) { return int(i); })), 1);
    rig.Program(0, s);
    if (!after) rig.Fe().Write(0x3D8, 40);
    rig.Fe().Write(0x124, 0);
    if (after) rig.Fe().Write(0x3D8, 40);
    rig.Fe().Write(0x140, 0);
    rig.Mix();
    EXPECT_EQ(rig.Samples(0)[0], after ? 40 : 0);
  }
}

// 8-bit samples are unsigned around 128: 0 becomes -32768 and 255 becomes 32512. Stereo data
// alternates left and right, and odd slots take the right channel. A mono voice feeds both slots
// the same signal.
TEST(VpVoiceEngineTest, ContainersAndChannels) {
  struct Case {
    const char* name;
    std::uint32_t format;
    std::vector<std::uint8_t> bytes;
    std::vector<std::int32_t> bin0, bin1;  // first four samples; slot 1 feeds mixbin 1
  };
  const Case cases[] = {
      {"8-bit mono", kPcm8, {0, 128, 255, 129}, {-32768, 0, 32512, 256}, {-32768, 0, 32512, 256}},
      {"8-bit stereo", kPcm8 | kStereo, {0, 255, 128, 129, 130, 127, 0, 0}, {-32768, 0, 512, -32768},
       {32512, 256, -256, -32768}},
      {"16-bit stereo", kPcm16 | kStereo, Pcm16Bytes({1, -1, 2, -2, 3, -3, 4, -4}), {1, 2, 3, 4}, {-1, -2, -3, -4}},
      {"container 3", kContainer3, Pcm16Bytes({1, 2, 3, 4}), {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Rig rig;
    VoiceSetup s;
    s.format = c.format;
    // Slot 1 goes to full gain, or dividing by 256 would not give back its samples.
    s.attenuation[1] = 0;
    s.base = rig.MapPages(c.bytes, 1);
    s.end = 3;
    rig.Program(0, s);
    rig.Start(0);
    rig.Mix();
    auto first4 = [&](unsigned bin) {
      auto v = rig.Samples(bin);
      return std::vector<std::int32_t>(v.begin(), v.begin() + 4);
    };
    EXPECT_EQ(first4(0), c.bin0) << c.name;
    EXPECT_EQ(first4(1), c.bin1) << c.name;
  }
}

TEST(VpVoiceEngineTest, SamplesFollowTheScatterGatherPages) {
  // SGE page 0 lies in one host block and page 1 in another, mapped in the opposite order.
  // The 16-bit sample at byte offset 0xFFF has its low byte in page 0 and its high byte in
  // page 1.
  Rig rig;
  std::vector<std::uint8_t> first(4096, 0), second(4096, 0);
  second[0] = 0x12;
  second[1] = 0x78;
  second[2] = 0x56;
  first[0xFFF] = 0x34;
  // Mapping the second block first gives it the lower guest address, so reading straight on from
  // the end of the first block would miss it.
  const std::uint32_t guest_second = rig.MapGuest(second);
  const std::uint32_t guest_first = rig.MapGuest(first);
  rig.SetSgePage(0, guest_first);
  rig.SetSgePage(1, guest_second);
  VoiceSetup s;
  s.base = 0xFFF;
  rig.Program(0, s);
  rig.Start(0);
  rig.Mix();
  EXPECT_EQ(rig.Samples(0)[0], 0x1234);
  EXPECT_EQ(rig.Samples(0)[1], 0x5678);
  EXPECT_EQ(rig.Samples(0)[2], 0);
}

TEST(VpVoiceEngineTest, UnmappedSamplesAreSilentButPlayOn) {
  Rig rig;
  std::vector<std::uint8_t> bytes = Pcm16Bytes(std::vector<std::int16_t>(40, 500));
  VoiceSetup s;
  // The block has 80 bytes, so 20 remain after the start: ten samples of two bytes.
  s.base = rig.MapPages(bytes, 1) + 60;  // samples 0-9 mapped, the rest runs off the block
  s.format = kPcm16;
  rig.Program(0, s);
  rig.Start(0);
  rig.Mix();
  // The second frame plays samples 32 to 63, all beyond the block. The position still advances to
  // 64, so missing memory does not stop a voice.
  rig.Mix();
  EXPECT_EQ(rig.Samples(0), std::vector<std::int32_t>(32, 0));
  EXPECT_EQ(rig.Engine().GetVoicePosition(0), 64u);
}

TEST(VpVoiceEngineTest, HeldOrStoppedVoicesAreSilent) {
  Rig rig;
  VoiceSetup s;
  s.base = rig.MapPages(Pcm16Bytes(Generate(200, [](std::size_t i) { return int(i); })), 1);
  rig.Program(0, s);
  rig.Fe().Write(0x124, 0);  // on but held
  rig.Mix();
  EXPECT_EQ(rig.Samples(0), std::vector<std::int32_t>(32, 0));
  rig.Fe().Write(0x140, 0);
  rig.Mix();
  EXPECT_EQ(rig.Samples(0)[0], 0);
  rig.Fe().Write(0x140, 1u << 18);
  // This frame is mixed while the voice is held and must not move its position, which stayed at 32
  // after the frame before.
  rig.Mix();
  rig.Fe().Write(0x140, 0);
  rig.Mix();
  EXPECT_EQ(rig.Samples(0)[0], 32);  // the pause kept its place
  rig.Fe().Write(0x128, 0);
  rig.Mix();
  EXPECT_EQ(rig.Samples(0), std::vector<std::int32_t>(32, 0));
}

// Two voices play the same constant signal into separate mixbins, with the filter on for one and
// off for the other.
TEST(VpVoiceEngineTest, OnePoleFilterOnSlotsZeroToFour) {
  Rig rig;
  VoiceSetup s;
  s.base = rig.MapPages(Pcm16Bytes(std::vector<std::int16_t>(64, 1000)), 1);
  s.attenuation = {0, 0, 0, 0, 0, 0, 0, 0};
  s.misc = 3u << 16;
  // Coefficient 0 passes the input unchanged, and 0x8000 covers half of the remaining distance
  // with each sample.
  s.filter = 0x8000u << 16;  // slots 0-3 coefficient 0, slot 4 0x8000
  rig.Program(0, s);
  VoiceSetup unfiltered = s;
  // Mode 2 does not run the filter, so slot 4 of this voice stays at 1000 in mixbin 12.
  unfiltered.misc = 2u << 16;
  unfiltered.bins = {8, 9, 10, 11, 12, 13, 14, 15};
  rig.Program(1, unfiltered);
  rig.Start(0);
  rig.Start(1);
  rig.Mix();
  EXPECT_EQ(rig.Samples(0), std::vector<std::int32_t>(32, 1000));
  EXPECT_EQ(rig.Samples(5), std::vector<std::int32_t>(32, 1000));
  EXPECT_EQ(rig.Samples(12), std::vector<std::int32_t>(32, 1000));
  const auto v = rig.Samples(4);
  // 875 plus half of 125 is 937.5; the shift rounds down, giving 937.
  EXPECT_EQ(std::vector<std::int32_t>(v.begin(), v.begin() + 6), (std::vector<std::int32_t>{500, 750, 875, 937, 968, 984}));
  // The state carries over into the next frame.
  rig.Mix();
  // Rounding down stops the climb at 999, where half of the last step is cut to 0. A state reset
  // between frames would give 500 here.
  EXPECT_EQ(rig.Samples(4)[0], 999);
}

// Packs an HRIR entry: 31 sign-magnitude taps per ear and a signed 7-bit delay.
std::array<std::uint32_t, 16> HrirWords(const std::array<std::uint8_t, 31>& left,
                                        const std::array<std::uint8_t, 31>& right, int delay) {
  std::array<std::uint32_t, 16> w{};
  for (unsigned k = 0; k < 31; ++k) {
    const unsigned shift = (k & 1) ? 16 : 0;
    // Each word holds two taps per ear: even taps in the low half and odd ones in the high half,
    // left below right.
    w[k / 2] |= std::uint32_t{left[k]} << shift | std::uint32_t{right[k]} << (shift + 8);
  }
  // Tap 30 uses the low half of the last word, which leaves its top seven bits for the delay. A
  // delay of -3 is stored as 0x7D.
  w[15] |= static_cast<std::uint32_t>(delay & 0x7F) << 25;
  return w;
}

// A single impulse makes the output list the taps in turn, scaled by 1000 / 512: tap 64 gives 125.
// Tap -10 gives -20, since the shift rounds down.
TEST(VpVoiceEngineTest, HrirFilterGivesEachEarItsTapsAndDelay) {
  std::array<std::uint8_t, 31> left{}, right{};
  left[0] = 64;
  left[1] = 0x8A;  // -10
  left[30] = 127;
  right[0] = 5;
  right[2] = 0x90;  // -16
  auto tap = [](std::uint8_t b) { return (b & 0x80) ? -(b & 0x7F) : (b & 0x7F); };
  for (int delay : {2, -3}) {
    Rig rig;
    std::vector<std::int16_t> impulse(100, 0);
    impulse[0] = 1000;
    VoiceSetup s;
    s.base = rig.MapPages(Pcm16Bytes(impulse), 1);
    s.attenuation = {0, 0, 0, 0, 0, kSilent, kSilent, kSilent};
    // The entry number is masked to nine bits, so 0x205 uses entry 5, which is filled below.
    s.hrir_entry = 0x205;  // entry 5
    rig.Program(17, s);
    rig.Fe().Write(0x160, 5);
    const auto words = HrirWords(left, right, delay);
    for (unsigned k = 0; k < 16; ++k) rig.Fe().Write(0x400 + 4 * k, words[k]);
    rig.Start(17);
    // One delay is always zero: 2 holds back the left ear by two samples and -3 the right ear by
    // three.
    const unsigned ld = delay > 0 ? delay : 0, rd = delay < 0 ? -delay : 0;
    auto ear = [&](const std::array<std::uint8_t, 31>& taps, unsigned d, unsigned t) {
      return (t >= d && t - d < 31) ? (1000 * tap(taps[t - d])) >> 9 : 0;
    };
    rig.Mix();
    for (unsigned bin : {0u, 1u}) EXPECT_EQ(rig.Samples(bin), Expected(32, [&](unsigned t) { return ear(left, ld, t); }));
    for (unsigned bin : {2u, 3u}) EXPECT_EQ(rig.Samples(bin), Expected(32, [&](unsigned t) { return ear(right, rd, t); }));
    EXPECT_EQ(rig.Samples(4)[0], 1000);  // slot 4 takes the dry signal
    rig.Mix();
    // With a delay of 2 the last left tap falls on sample 32, the first of this frame, so it is
    // heard only if the history carries over.
    EXPECT_EQ(rig.Samples(0), Expected(32, [&](unsigned t) { return ear(left, ld, t + 32); }));
  }
}

// The 192 samples per channel fill three blocks of 64 and six frames, so each block is entered in
// turn. ADPCM loses detail, so the expected values are the encoder's decoded samples, not the
// input.
TEST(VpVoiceEngineTest, AdpcmBufferVoiceDecodesEachBlock) {
  Rig rig;
  std::vector<std::int16_t> stereo;
  for (int i = 0; i < 192; ++i) {
    stereo.push_back(static_cast<std::int16_t>((i * 317) % 20000 - 10000));
    stereo.push_back(static_cast<std::int16_t>(i * i % 3000));
  }
  zov::fixtures::AdpcmEncoder encoder(2);
  VoiceSetup s;
  s.format = kAdpcm | kStereo;
  s.attenuation[1] = 0;
  s.base = rig.MapPages(encoder.Encode(stereo), 1);
  s.end = 191;
  rig.Program(0, s);
  rig.Start(0);
  const std::vector<std::int16_t>& decoded = encoder.Decoded();
  for (unsigned frame = 0; frame < 6; ++frame) {
    rig.Mix();
    for (unsigned c = 0; c < 2; ++c) {
      EXPECT_EQ(rig.Samples(c), Expected(32, [&](unsigned t) { return decoded[(frame * 32 + t) * 2 + c]; }))
          << "frame " << frame << " channel " << c;
    }
  }
}

// Lays a ramp of 16-bit samples (10 x (index + 1)) out as stream segments.
class StreamRig : public Rig {
 public:
  // Writes segment `index` with `count` samples starting at global sample `first`.
  void Segment(unsigned index, int first, unsigned count, bool adpcm = false,
               const std::vector<std::uint8_t>& bytes = {}) {
    const std::uint32_t guest =
        MapGuest(adpcm ? bytes : Pcm16Bytes(Generate(count, [&](std::size_t i) { return 10 * (first + int(i) + 1); })));
    // With the base at 0, the segment index in the offsets is also the index that the voice's
    // lists use.
    Fe().Write(0x190, 0);
    Fe().Write(0x600 + 8 * index, guest);
    // The sample count is in the low 16 bits and the container in bits 16 and 17. Bit 23 stays
    // clear, so the segments are mono.
    Fe().Write(0x604 + 8 * index, count | (adpcm ? 2u : 1u) << 16);
  }
};

TEST(VpVoiceEngineTest, StreamVoiceWalksItsSegmentsAndNotifies) {
  // List A holds 150 samples. From 118 the last output is sample 149, still in A; from 119 it is
  // sample 150, the first of B.
  for (std::uint32_t start : {118u, 119u}) {
    StreamRig rig;
    rig.Segment(0, 0, 100);
    rig.Segment(1, 100, 50);
    rig.Segment(2, 150, 60);
    VoiceSetup s;
    s.format = kPcm16 | kStream;
    // A list word holds the number of segments in its low byte and the first segment above it.
    s.ssl_a = 2 | 0 << 8;  // segments 0 and 1
    s.ssl_b = 1 | 2 << 8;  // segment 2
    rig.Program(4, s);
    rig.Fe().Write(0x124, 4);
    // The offset may lie beyond the first segment: 118 passes its 100 samples and lands at 18 in
    // the second.
    rig.Fe().Write(0x3D8, start);
    rig.Fe().Write(0x140, 4);
    rig.Mix();
    // Sample 150 is the first of SSL B: the notification comes with the output that plays it.
    EXPECT_EQ(rig.Notification(4, 0), start + 31 >= 150 ? 1 : 0) << start;
    EXPECT_EQ(rig.Engine().NotificationFlag(), start + 31 >= 150) << start;
    const auto v = rig.Samples(0);
    EXPECT_EQ(v, Expected(32, [&](unsigned t) { return 10 * int(start + t + 1); })) << start;
  }

  // Half steps across the boundary interpolate into SSL B without a gap; an SSL that is not
  // re-armed leaves the voice waiting in place until it is.
  StreamRig rig;
  rig.Segment(0, 0, 100);
  rig.Segment(1, 100, 50);
  rig.Segment(2, 150, 60);
  VoiceSetup s;
  s.format = kPcm16 | kStream;
  s.pitch = -4096;
  s.ssl_a = 2 | 0 << 8;
  s.ssl_b = 1 | 2 << 8;
  rig.Program(4, s);
  rig.Fe().Write(0x124, 4);
  rig.Fe().Write(0x3D8, 140);
  rig.Fe().Write(0x140, 4);
  rig.Mix();  // positions 140 .. 155.5
  auto v = rig.Samples(0);
  // Sample 149 is 1500 and sample 150 is 1510. The second comes from list B, although the voice
  // itself is still in A.
  EXPECT_EQ(v[19], 1505);  // 149.5: halfway to B's first sample
  EXPECT_EQ(v[20], 1510);
  EXPECT_EQ(rig.Notification(4, 0), 1);
  EXPECT_EQ(rig.Notification(4, 1), 0);
  // Cleared here so that the check below sees the flag raised again by the end of list B.
  rig.Engine().ClearNotificationFlag();

  rig.Fe().Write(0x2F8, 4);
  rig.Fe().Write(0x320, 0);  // SSL A used up and not re-armed
  // The voice stands at 156 and has 54 samples left, or 108 half steps: three frames and 12
  // outputs. The fifth frame is then silent throughout.
  for (int i = 0; i < 5; ++i) rig.Mix();  // B runs out at 210 during the fourth of these
  EXPECT_EQ(rig.Notification(4, 1), 1);
  EXPECT_TRUE(rig.Engine().NotificationFlag());
  v = rig.Samples(0);
  EXPECT_EQ(v, std::vector<std::int32_t>(32, 0));
  // While it waits, the position counts from the start of the segment to come, so the first output
  // after re-arming is sample 500 plus this value.
  const std::uint32_t waiting = rig.Engine().GetVoicePosition(4);
  rig.Mix();
  EXPECT_EQ(rig.Engine().GetVoicePosition(4), waiting);

  rig.Segment(3, 500, 64);
  rig.Fe().Write(0x2F8, 4);
  rig.Fe().Write(0x320, 1 | 3 << 8);
  rig.Mix();
  v = rig.Samples(0);
  EXPECT_EQ(v[0], 10 * (500 + int(waiting) + 1));
}

TEST(VpVoiceEngineTest, StreamWalkGivesUpAfter34StepsPerSample) {
  // SSL A: 40 empty segments; SSL B: real samples. The first frame's walk passes 34 empty
  // segments and gives up for that frame; the next frame finishes SSL A and plays SSL B.
  StreamRig rig;
  for (unsigned i = 0; i < 40; ++i) rig.Segment(i, 0, 0);
  rig.Segment(40, 0, 64);
  VoiceSetup s;
  s.format = kPcm16 | kStream;
  s.ssl_a = 40 | 0 << 8;
  // The second frame needs eight steps: six empty segments, the change of list and the segment
  // that plays. The progress of the first frame must therefore be kept.
  s.ssl_b = 1 | 40 << 8;
  rig.Program(6, s);
  rig.Start(6);
  rig.Mix();
  EXPECT_EQ(rig.Samples(0), std::vector<std::int32_t>(32, 0));
  EXPECT_EQ(rig.Notification(6, 0), 0);
  rig.Mix();
  EXPECT_EQ(rig.Notification(6, 0), 1);
  EXPECT_EQ(rig.Samples(0), Expected(32, [](unsigned t) { return 10 * int(t + 1); }));
}

TEST(VpVoiceEngineTest, StreamVoicePlaysAdpcmSegments) {
  StreamRig rig;
  std::vector<std::int16_t> mono;
  for (int i = 0; i < 128; ++i) mono.push_back(static_cast<std::int16_t>((i * 911) % 16000 - 8000));
  zov::fixtures::AdpcmEncoder encoder(1);
  // The 128 samples make two blocks, and four frames play them to the end. The segment's own
  // container field marks them as ADPCM.
  rig.Segment(7, 0, 128, true, encoder.Encode(mono));
  VoiceSetup s;
  s.format = kAdpcm | kStream;
  s.ssl_a = 1 | 7 << 8;
  rig.Program(0, s);
  rig.Start(0);
  for (unsigned frame = 0; frame < 4; ++frame) {
    rig.Mix();
    EXPECT_EQ(rig.Samples(0), Expected(32, [&](unsigned t) { return encoder.Decoded()[frame * 32 + t]; })) << frame;
  }
}

// The two voices cover both sources: a looping stereo ADPCM buffer with HRIR and one-pole filters
// at a fractional pitch, and a PCM stream.
TEST(VpVoiceEngineTest, MixingAllocatesNothing) {
  StreamRig rig;
  zov::fixtures::AdpcmEncoder encoder(2);
  VoiceSetup adpcm;
  adpcm.format = kAdpcm | kStereo | kLoop;
  adpcm.base = rig.MapPages(encoder.Encode(std::vector<std::int16_t>(2 * 640, 100)), 1);
  adpcm.end = 639;
  adpcm.hrir_entry = 0;
  adpcm.misc = 3u << 16;
  adpcm.pitch = -1000;
  rig.Program(1, adpcm);
  rig.Segment(0, 0, 100);
  VoiceSetup stream;
  stream.format = kPcm16 | kStream;
  // Both lists name segment 0, so the stream alternates between them and keeps playing through the
  // counted frames.
  stream.ssl_a = 1;
  stream.ssl_b = 1;
  rig.Program(2, stream);
  rig.Start(1);
  rig.Start(2);
  // This frame runs before counting starts, so the check covers steady mixing and not a voice's
  // first frame.
  rig.Mix();
  g_allocations = 0;
  g_count_allocations = true;
  for (int i = 0; i < 20; ++i) rig.Mix();
  // Counting stops before the check, since the test framework may allocate memory itself.
  g_count_allocations = false;
  EXPECT_EQ(g_allocations.load(), 0);
}

}  // namespace

/*
 * Drives the GP's DMA engine, effect-data writes and failure paths from outside. The fixture boots
 * a host on synthetic images; a DMA test then lays descriptors in X memory, puts the list's
 * pointer in 0xFFFFD4 and starts it through 0xFFFFD6. The list has run when that write returns, so
 * results are read straight back from memory or the fault text. The last two tests change the
 * program code to see how frames and boot give up.
 */
#include "audio/dsp/McpxGp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/dsp/GpHost.h"
#include "tests/audio/dsp/DspEncoding.h"
#include "tests/fixtures/EffectsImageBuilder.h"
#include "tests/fixtures/XbeBuilder.h"

namespace {

using zov::audio::dsp::Dsp56300;
using zov::audio::dsp::GpHost;
using zov::audio::dsp::McpxGp;
using zov::fixtures::EffectsImageBuilder;

// A booted GP on the synthetic images; the tests then drive its peripherals directly.
class McpxGpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EffectsImageBuilder b;
    b.AddEffect(zov::fixtures::MixbinsToChannelsEffect(136));
    // Must follow the first AddEffect, since the builder supplies the next state address. The
    // effects get indices 0 and 1.
    b.AddEffect(zov::fixtures::DelayEffect(b.NextStateX()));
    std::string error;
    ASSERT_TRUE(host.Load(b.Build(), zov::fixtures::XbeBuilder().PlaceSoundParts().Build(), error)) << error;
  }
  McpxGp& gp() { return host.Gp(); }
  Dsp56300& core() { return *host.Gp().Core(); }
  // A DMA descriptor is seven consecutive X words: next pointer, control, word count, DSP address,
  // scratch byte offset, ring base and the ring's last byte offset. Linear transfers here leave
  // the final two at 0.
  void Descriptor(std::uint32_t at, std::initializer_list<std::uint32_t> words) {
    for (std::uint32_t w : words) core().WriteMemory(Dsp56300::kSpaceX, at++, w);
  }
  // The pointer goes in first, because action 1 runs the list at once unless the DMA is frozen.
  void Kick(std::uint32_t pointer) {
    gp().Write(0xFFFFD4, pointer);
    gp().Write(0xFFFFD6, 1);
  }
  std::string Fault() { return host.Gp().Core()->FaultMessage(); }

  GpHost host;
};

constexpr std::uint32_t kEnd = 0x4000;
// Bits 5 to 8 pick the buffer (15 linear, 14 circular) and 0x800 puts 2 in the unit field at bit
// 10, giving 0x9E0.
constexpr std::uint32_t kLinearIn = 0x800 | 15 << 5;  // scratch to DSP
constexpr std::uint32_t kLinearOut = kLinearIn | 2;   // DSP to scratch
constexpr std::uint32_t kCircularOut = 0x800 | 14 << 5 | 2 | 0x10;

TEST_F(McpxGpTest, LinearDmaMovesWordsBothWaysAndEndsTheList) {
  for (std::uint32_t i = 0; i < 4; ++i) core().WriteMemory(Dsp56300::kSpaceY, 0x10 + i, 0xA00000 + i);
  // DSP addresses form one flat range: 0x1800 is Y:0, so this reads from Y:0x10, while the next
  // descriptor's 0x320 is plain X:0x320.
  Descriptor(0x300, {0x310, kLinearOut, 4, 0x1800 + 0x10, 0x20000, 0, 0});
  Descriptor(0x310, {kEnd, kLinearIn, 4, 0x320, 0x20000, 0, 0});
  gp().SetScratchWord(0x20000 + 8, 0xFF123456);
  Kick(0x300);
  EXPECT_FALSE(core().Faulted()) << Fault();
  EXPECT_EQ(gp().ScratchWord(0x20000), 0xA00000u);
  EXPECT_EQ(gp().ScratchWord(0x2000C), 0xA00003u);
  EXPECT_EQ(core().ReadMemory(Dsp56300::kSpaceX, 0x321), 0xA00001u);
  EXPECT_EQ(core().ReadMemory(Dsp56300::kSpaceX, 0x322), 0xA00002u);  // scratch rewritten by the first
  EXPECT_TRUE(gp().Status() & McpxGp::kStatusDmaEnded);
  EXPECT_EQ(gp().Read(0xFFFFD4), kEnd);
  // 0x82 clears status bits 1 and 7.
  gp().Write(0xFFFFC5, 0x82);
  EXPECT_EQ(gp().Status() & 0x82, 0u);
}

TEST_F(McpxGpTest, CircularDmaWrapsAndWritesItsPositionBack) {
  for (std::uint32_t i = 0; i < 3; ++i) core().WriteMemory(Dsp56300::kSpaceX, 0x330 + i, 0x100 + i);
  // The ring's last byte is 15, so it holds four words. From offset 12 the three words land at 12,
  // 0 and 4, and the next position, 8, goes back into X:0x304.
  Descriptor(0x300, {kEnd, kCircularOut, 3, 0x330, 12, 0x30000, 15});
  Kick(0x300);
  EXPECT_FALSE(core().Faulted()) << Fault();
  EXPECT_EQ(gp().ScratchWord(0x30000 + 12), 0x100u);
  EXPECT_EQ(gp().ScratchWord(0x30000 + 0), 0x101u);
  EXPECT_EQ(gp().ScratchWord(0x30000 + 4), 0x102u);
  EXPECT_EQ(core().ReadMemory(Dsp56300::kSpaceX, 0x304), 8u);
}

TEST_F(McpxGpTest, DmaIntoProgramMemoryReplacesTheDecodedCode) {
  gp().SetScratchWord(0x40000, zov::audio::dsp::enc::kRts);
  Descriptor(0x300, {kEnd, kLinearIn, 1, 0x2800 + 0x800, 0x40000, 0, 0});
  Kick(0x300);
  EXPECT_EQ(core().PMemory()[0x800], zov::audio::dsp::enc::kRts);
}

TEST_F(McpxGpTest, DmaFaultsHaltTheCore) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> descriptor;
    std::uint32_t control;
    const char* message;
  };
  // Two words from 0xFFFFC would put the second at 0x100000, outside the scratch memory. Address
  // 0x2000 lies between the Y window at 0x1800 and the program window at 0x2800.
  const std::vector<Case> cases = {
      {"control bit 0", {kEnd, kLinearIn | 1, 1, 0x320, 0, 0, 0}, 1, "DMA descriptor control word not modelled"},
      {"bit 13", {kEnd, kLinearIn | 0x2000, 1, 0x320, 0, 0, 0}, 1, "DMA descriptor control word not modelled"},
      {"unit 3", {kEnd, 0xC00 | 15 << 5, 1, 0x320, 0, 0, 0}, 1, "DMA descriptor control word not modelled"},
      {"buffer 13", {kEnd, 0x800 | 13 << 5, 1, 0x320, 0, 0, 0}, 1, "DMA descriptor control word not modelled"},
      {"outside scratch", {kEnd, kLinearIn, 2, 0x320, 0xFFFFC, 0, 0}, 1, "DMA outside the scratch memory"},
      {"unmodelled address", {kEnd, kLinearIn, 1, 0x2000, 0, 0, 0}, 1, "DMA to an unmodelled DSP address"},
      {"control action 5", {kEnd, kLinearIn, 1, 0x320, 0, 0, 0}, 5, "DMA control action not modelled"},
  };
  for (const Case& c : cases) {
    // A fault halts the core, so each case loads the host afresh.
    SetUp();
    std::uint32_t at = 0x300;
    for (std::uint32_t w : c.descriptor) core().WriteMemory(Dsp56300::kSpaceX, at++, w);
    gp().Write(0xFFFFD4, 0x300);
    gp().Write(0xFFFFD6, c.control);
    EXPECT_TRUE(core().Faulted()) << c.name;
    EXPECT_EQ(Fault().substr(0, Fault().find(" (P:")), c.message) << c.name;
  }
}

TEST_F(McpxGpTest, AListThatNeverEndsFaultsAfterAThousandDescriptors) {
  // The descriptor names itself as next and has a count of zero, so only the limit on the list's
  // length can stop it.
  Descriptor(0x300, {0x300, kLinearIn, 0, 0x320, 0, 0, 0});
  Kick(0x300);
  EXPECT_EQ(Fault().substr(0, Fault().find(" (P:")), "DMA list does not end");
}

TEST_F(McpxGpTest, FrozenDmaWaitsForTheThaw) {
  gp().SetScratchWord(0x50000, 0x777);
  Descriptor(0x300, {kEnd, kLinearIn, 1, 0x320, 0x50000, 0, 0});
  gp().Write(0xFFFFD4, 0x300);
  // Action 3 freezes, 1 starts, 4 thaws. The start is held while frozen, and the thaw runs the
  // list without another start.
  gp().Write(0xFFFFD6, 3);
  gp().Write(0xFFFFD6, 1);
  EXPECT_EQ(core().ReadMemory(Dsp56300::kSpaceX, 0x320), 0u);
  gp().Write(0xFFFFD6, 4);
  EXPECT_EQ(core().ReadMemory(Dsp56300::kSpaceX, 0x320), 0x777u);
}

TEST_F(McpxGpTest, EffectWritesWidenOneDirtyRange) {
  const std::uint32_t start = host.Effects()[0].StateStart();
  const std::uint32_t words[2] = {1, 2};
  ASSERT_TRUE(gp().WriteEffectData(0, 100, words, 2, McpxGp::Target::kScratch));
  ASSERT_TRUE(gp().WriteEffectData(0, 200, words, 1, McpxGp::Target::kScratch));
  EXPECT_EQ(gp().DirtyStart(), start + 100);
  // Bytes 100 to 108 and 200 to 204 merge, gap included: 204 - 100 = 104. The write at 40 then
  // moves only the start: 204 - 40 = 164.
  EXPECT_EQ(gp().DirtyLength(), 104u);
  ASSERT_TRUE(gp().WriteEffectData(0, 40, words, 1, McpxGp::Target::kScratch));
  EXPECT_EQ(gp().DirtyStart(), start + 40);
  EXPECT_EQ(gp().DirtyLength(), 164u);
  EXPECT_EQ(gp().ScratchWord(start + 104), 2u);
  // Refused: an unknown effect, an unaligned offset, past the scratch memory.
  EXPECT_FALSE(gp().WriteEffectData(2, 0, words, 1, McpxGp::Target::kScratch));
  EXPECT_FALSE(gp().WriteEffectData(0, 2, words, 1, McpxGp::Target::kScratch));
  // Offset plus eight bytes wraps to 4 in 32 bits, so a check on the plain sum would let this
  // through.
  EXPECT_FALSE(gp().WriteEffectData(0, 0xFFFFFFFC, words, 2, McpxGp::Target::kScratch));
  // Straight into X memory.
  ASSERT_TRUE(gp().WriteEffectData(0, 8, words, 2, McpxGp::Target::kXMemory));
  EXPECT_EQ(core().XMemory()[EffectsImageBuilder::kStateX + 3], 2u);
  EXPECT_FALSE(gp().WriteEffectData(0, 4 * 4000, words, 2, McpxGp::Target::kXMemory));
}

TEST_F(McpxGpTest, AFrameThatNeverClearsItsRequestFailsWithinItsCap) {
  // The idle point goes straight back to itself: every run ends at once, the request still set.
  core().WriteProgram(0x162, zov::audio::dsp::enc::kBraLong);
  // The second word of a long branch is its displacement from the branch's own address, in 24
  // bits: -2 becomes 0xFFFFFE.
  core().WriteProgram(0x163, static_cast<std::uint32_t>(0x160 - 0x162) & 0xFFFFFF);
  std::int32_t rows[9 * 32];
  const std::int32_t* bins[32] = {};
  EXPECT_FALSE(host.RunFrame(bins, rows));
  EXPECT_EQ(gp().Error().rfind("GP: frame not finished within 5000000 instructions (P:", 0), 0u) << gp().Error();
  EXPECT_FALSE(gp().Booted());
  EXPECT_FALSE(host.RunFrame(bins, rows));  // every later frame fails at once
}

// Does without the fixture, whose SetUp demands a successful boot.
TEST(McpxGpBoot, ReportsAnEmptyImageAndAnExecutiveThatNeverIdles) {
  GpHost host;
  EXPECT_FALSE(host.Gp().Boot(host));
  EXPECT_EQ(host.Gp().Error(), "GP: no effects image");

  EffectsImageBuilder b;
  b.AddEffect(zov::fixtures::MixbinsToChannelsEffect());
  std::vector<std::uint32_t> spin(371, 0);
  // The first two words call P:0x10, where the branch's displacement is left at 0, so it spins on
  // itself.
  spin[0] = 0x0BF080;
  spin[1] = 0x10;
  spin[0x10] = zov::audio::dsp::enc::kBraLong;  // bra *
  std::string error;
  EXPECT_FALSE(host.Load(b.Build(), zov::fixtures::XbeBuilder().PlaceAudioTables().PlaceEpModules().PlaceGpExecutive(spin).Build(),
                         error));
  EXPECT_EQ(error.rfind("GP boot: instruction limit reached (P:0010", 0), 0u) << error;

  // An executive that idles but never takes the download.
  std::vector<std::uint32_t> idle(371, 0);
  // Here the call returns to word 2, which branches on to the idle loop at 0x160. That loop writes
  // 2 to a peripheral register and branches back by -3, with nothing in it to acknowledge the
  // download.
  idle[0] = 0x0BF080;
  idle[1] = 0x10;
  idle[0x10] = zov::audio::dsp::enc::kRts;
  idle[2] = zov::audio::dsp::enc::kBraLong;
  idle[3] = 0x160 - 2;
  idle[0x160] = zov::audio::dsp::enc::MoveLongImm(zov::audio::dsp::enc::X0);
  idle[0x161] = 2;
  idle[0x162] = zov::audio::dsp::enc::MovepReg(0, 0x05, zov::audio::dsp::enc::X0, true);
  idle[0x163] = zov::audio::dsp::enc::kBraLong;
  idle[0x164] = static_cast<std::uint32_t>(0x160 - 0x163) & 0xFFFFFF;
  EXPECT_FALSE(host.Load(b.Build(), zov::fixtures::XbeBuilder().PlaceAudioTables().PlaceEpModules().PlaceGpExecutive(idle).Build(),
                         error));
  EXPECT_EQ(error, "GP: the image download was not acknowledged");
  EXPECT_EQ(host.Gp().FrameCount(), 50u);
}

}  // namespace

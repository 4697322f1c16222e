/*
 * Tests the GP host from file parsing to rendered audio, using synthetic effects images and XBE
 * files. The LoadImages tests damage one input at a time and compare the exact error text. The
 * frame tests boot the emulated GP through Load, feed 32 mixbins of 32 samples per frame and read
 * back nine rows: six channels, then the left, right and mono mixes. Host and GP talk through
 * mailbox words, so an upload takes effect only when a later frame runs. State therefore carries
 * over from one frame to the next within a test.
 */
#include "audio/dsp/GpHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/fixtures/EffectsImageBuilder.h"
#include "tests/fixtures/GpExecutive.h"
#include "tests/fixtures/XbeBuilder.h"

namespace {

using zov::audio::dsp::GpHost;
using zov::audio::dsp::McpxGp;
using zov::fixtures::EffectsImageBuilder;
using zov::fixtures::XbeBuilder;

// Writes little-endian, as the image stores its words. The caller must keep at + 3 inside the
// vector.
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::vector<std::uint8_t> SoundXbe() { return XbeBuilder().PlaceSoundParts().Build(); }

// Effect 0 copies mixbins 0-5 to the channels and carries the reverb's state block and
// parameters; effect 1 delays mixbin 10 into channels 0 and 1.
EffectsImageBuilder StandardImage() {
  // The order matters: NextStateX is read after effect 0 is added, so the delay's state is placed
  // behind that of effect 0.
  EffectsImageBuilder b;
  b.AddEffect(zov::fixtures::MixbinsToChannelsEffect(136));
  b.AddEffect(zov::fixtures::DelayEffect(b.NextStateX()));
  return b;
}

TEST(GpHostLoadImages, ReportsEachDamageOfTheEffectsImage) {
  const std::vector<std::uint8_t> xbe = SoundXbe();
  const EffectsImageBuilder builder = StandardImage();
  const std::vector<std::uint8_t> good = builder.Build();
  const std::uint32_t T = builder.EffectTableOffset();
  struct Case {
    const char* name;
    std::vector<std::uint8_t> image;
    const char* error;
  };
  std::vector<Case> cases;
  // One byte less than the 2072 bytes that come before the code.
  cases.push_back({"2071 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 2071), "dsstdfx.bin: too short"});
  {
    auto image = good;
    // Header word n sits at byte 4 * n, so 2056 is word 514, the start of the state area.
    Put32(image, 2056, builder.StateAreaStart() + 4);
    cases.push_back({"header off by 4", image, "dsstdfx.bin: inconsistent header"});
  }
  {
    auto image = good;
    Put32(image, T, 65);
    cases.push_back({"65 effects", image, "dsstdfx.bin: bad effect count"});
  }
  {
    auto image = good;
    Put32(image, T, 0);
    cases.push_back({"no effects", image, "dsstdfx.bin: bad effect count"});
  }
  {
    auto image = good;
    Put32(image, T, 64);
    // The table takes 8 bytes plus 40 per effect. A count of 64 passes the count check, so the
    // missing byte is what gets reported.
    image.resize(T + 8 + 40 * 64 - 1);
    cases.push_back({"64 effects, 1 byte short", image, "dsstdfx.bin: truncated"});
  }
  {
    auto image = good;
    // Code sizes are in bytes and must be whole 4-byte words.
    Put32(image, T + 8 + 4, 6);
    cases.push_back({"code size 6", image, "dsstdfx.bin: bad effect map"});
  }
  {
    auto image = good;
    Put32(image, T + 8 + 4, 4 * 100000);
    cases.push_back({"code past the code area", image, "dsstdfx.bin: bad effect map"});
  }
  {
    auto image = good;
    // Byte 3 is the top byte of the first little-endian code word. DSP words have 24 bits, so in
    // readable code it is zero.
    image[2072 + 3] = 0x5A;
    cases.push_back({"scrambled-looking code", image, "dsstdfx.bin: descrambling failed (wrong image?)"});
  }
  {
    auto image = good;
    // Records are 32 bytes apart, so this changes the second effect's record.
    Put32(image, T + 8 + 32 + 12, 0x100000);
    cases.push_back({"state past the state area", image, "dsstdfx.bin: bad effect state range"});
  }
  {
    auto image = good;
    // 2000 lies inside the header, before even the code begins.
    Put32(image, T + 8 + 8, 2000);
    cases.push_back({"state before the state area", image, "dsstdfx.bin: bad effect state range"});
  }
  {
    // Header words that would wrap 32-bit offsets back into the file.
    auto image = good;
    // The code size counts words: 0x40000000 of them are 2^32 bytes, which is 0 in 32 bits. The
    // code would then seem to end at 2072, just where the next line puts the state area.
    Put32(image, 2052, 0x40000000);
    Put32(image, 2056, 2072);
    cases.push_back({"code size wrapping", image, "dsstdfx.bin: inconsistent header"});
    auto wrap = good;
    Put32(wrap, 2060, 0xFFFFFFFF);
    cases.push_back({"state size wrapping", wrap, "dsstdfx.bin: bad effect count"});
  }
  for (const Case& c : cases) {
    GpHost host;
    std::string error;
    EXPECT_FALSE(host.LoadImages(c.image, xbe, error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    // A failed load must not leave a partly accepted image behind.
    EXPECT_TRUE(host.Image().empty()) << c.name;
  }
  // The undamaged image has to load, or the failures above would prove nothing about the damage.
  GpHost host;
  std::string error;
  ASSERT_TRUE(host.LoadImages(good, xbe, error)) << error;
  ASSERT_EQ(host.Effects().size(), 2u);
  EXPECT_EQ(host.Effects()[1].StateStart(), builder.StateStart(1));
  EXPECT_EQ(host.HeaderWord(517), EffectsImageBuilder::kHeaderWord517);
  EXPECT_EQ(host.Executive().size(), 1484u);
}

TEST(GpHostLoadImages, ReportsAMissingOrForeignExecutive) {
  const std::vector<std::uint8_t> image = StandardImage().Build();
  std::vector<std::uint32_t> executive = zov::fixtures::SyntheticGpExecutive();
  struct Case {
    const char* name;
    std::vector<std::uint8_t> xbe;
    const char* error;
  };
  std::vector<Case> cases;
  cases.push_back({"no executive", XbeBuilder().PlaceAudioTables().Build(), "default.xbe: no DSOUND executive"});
  cases.push_back({"not an XBE", std::vector<std::uint8_t>(4096, 0), "default.xbe: no DSOUND executive"});
  {
    // The section holds the start of the executive only.
    std::vector<std::uint8_t> raw(1000, 0);
    cases.push_back({"cut short", XbeBuilder().AddSection(0x263BE0, raw, 1484).Build(), "default.xbe: no DSOUND executive"});
  }
  {
    auto words = executive;
    // Sets bit 24, just above a DSP word.
    words[10] |= 0x01000000;
    cases.push_back({"top byte", XbeBuilder().PlaceGpExecutive(words).Build(), "default.xbe: the GP executive is not DSP code"});
  }
  {
    auto words = executive;
    // This value fits in 24 bits, so it passes the DSP code check and fails only the comparison of
    // the first word.
    words[0] = 0x0D10C0;
    cases.push_back({"first word", XbeBuilder().PlaceGpExecutive(words).Build(), "default.xbe: unexpected GP executive"});
  }
  for (const Case& c : cases) {
    GpHost host;
    std::string error;
    EXPECT_FALSE(host.LoadImages(image, c.xbe, error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
}

// An image as the game ships it: its code is stored scrambled, which we cannot undo.
TEST(GpHostLoad, AScrambledImageLeavesTheHardwarePathDown) {
  EffectsImageBuilder builder = StandardImage();
  std::vector<std::uint8_t> image = builder.Build();
  // Only the code area changes. The header and the effect table stay valid, so loading gets as far
  // as the code check, where a zero top byte now reads 0xA5.
  for (std::size_t i = 2072; i < builder.StateAreaStart(); ++i) image[i] ^= 0xA5;
  GpHost host;
  std::string error;
  EXPECT_FALSE(host.Load(image, SoundXbe(), error));
  EXPECT_EQ(error, "dsstdfx.bin: descrambling failed (wrong image?)");
  EXPECT_FALSE(host.Gp().Booted());
}

TEST(GpHostLoad, NeedsBothEpModules) {
  GpHost host;
  std::string error;
  // The GP executive is present, so the absent EP modules are the only cause of failure.
  EXPECT_FALSE(host.Load(StandardImage().Build(), XbeBuilder().PlaceAudioTables().PlaceGpExecutive().Build(), error));
  EXPECT_EQ(error, "default.xbe: EP PCM modules 5 / 6 not found");
}

// GoogleTest builds a fresh fixture for each test, so each one starts from a newly booted GP.
// `rows` holds the output of the latest frame only.
class GpHostFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    builder = StandardImage();
    std::string error;
    ASSERT_TRUE(host.Load(builder.Build(), SoundXbe(), error)) << error;
  }
  // Runs one frame with mixbin b at `values[b]` (constant), the others silent.
  void Frame(const std::vector<std::pair<unsigned, std::int32_t>>& values) {
    std::vector<std::vector<std::int32_t>> bins(32, std::vector<std::int32_t>(32, 0));
    const std::int32_t* pointers[32];
    for (auto [b, v] : values) std::fill(bins[b].begin(), bins[b].end(), v);
    for (unsigned b = 0; b < 32; ++b) pointers[b] = bins[b].data();
    // A failed ASSERT returns from Frame alone; the calling test goes on and may then check old
    // rows.
    ASSERT_TRUE(host.RunFrame(pointers, rows)) << host.Gp().Error();
  }
  std::int32_t Row(unsigned row, unsigned k = 0) const { return rows[32 * row + k]; }

  EffectsImageBuilder builder;
  GpHost host;
  std::int32_t rows[9 * 32] = {};
};

TEST_F(GpHostFrames, BootAcknowledgesTheDownloadAndLoadsCodeAndState) {
  McpxGp& gp = host.Gp();
  EXPECT_TRUE(gp.Booted());
  // Word 516 carries the command. The GP sets it to zero as its acknowledgement.
  EXPECT_EQ(gp.MailboxWord(516), 0u);
  EXPECT_EQ(gp.FrameCount(), 1u);  // the download took one frame
  // The effects' code sits from P:369 on, followed by the executive's RTS.
  const std::vector<std::uint32_t> code = zov::fixtures::MixbinsToChannelsEffect().code;
  for (std::size_t i = 0; i < code.size(); ++i) EXPECT_EQ(gp.Core()->PMemory()[369 + i], code[i]);
  // Header word 513 is the code length in words, so 369 + t is the first address after the
  // effects.
  const std::uint32_t t = host.HeaderWord(513);
  EXPECT_EQ(gp.Core()->PMemory()[369 + t], 0x00000Cu);
  EXPECT_EQ(gp.Core()->Pc(), McpxGp::kIdlePc);
}

TEST_F(GpHostFrames, AConstantVoiceInMixbinZeroReachesRowZeroAndTheEpMixes) {
  for (int i = 0; i < 3; ++i) Frame({{0, 256000}});
  for (unsigned k = 0; k < 32; ++k) {
    EXPECT_EQ(Row(0, k), 256000) << k;
    for (unsigned r = 1; r < 6; ++r) EXPECT_EQ(Row(r, k), 0) << r;
  }
  // Module 6 weighs channel 0 by 0.5 on the left and 0 on the right; module 5 by 0.25.
  EXPECT_EQ(Row(6), 128000);
  EXPECT_EQ(Row(7), 0);
  EXPECT_EQ(Row(8), 64000);
}

TEST_F(GpHostFrames, ChannelsComeOutInTheBackendsRowOrder) {
  Frame({{0, 1000}, {1, 1001}, {2, 1002}, {3, 1003}, {4, 1004}, {5, 1005}});
  // Each mixbin has its own value, so a swapped pair shows up. Rows 0-5 carry channels 0, 2, 1, 5,
  // 3 and 4.
  const int expected[6] = {1000, 1002, 1001, 1005, 1003, 1004};  // rows 0-5
  for (unsigned r = 0; r < 6; ++r) EXPECT_EQ(Row(r, 17), expected[r]) << r;
}

TEST_F(GpHostFrames, TheDelayEffectPlaysMixbinTenOneFrameLate) {
  Frame({{10, 5000}});
  EXPECT_EQ(Row(0), 0);
  Frame({});
  EXPECT_EQ(Row(0), 5000);
  EXPECT_EQ(Row(2), 5000);  // channel 1
  // A third, silent frame shows that the delayed sound plays once and does not repeat.
  Frame({});
  EXPECT_EQ(Row(0), 0);
}

TEST_F(GpHostFrames, NewReverbParametersReachTheEffectStateByTheMailbox) {
  McpxGp& gp = host.Gp();
  std::uint32_t parameters[66];
  for (std::uint32_t i = 0; i < 66; ++i) parameters[i] = 0x10000 + i;
  EXPECT_EQ(gp.SetEffectParameters(parameters, 0), 4u);
  EXPECT_EQ(gp.MailboxWord(516), 2u);
  // State words 4 to 135 are sent: the flag word, and 66 parameters from word 70 on, so 135 - 4 +
  // 1 = 132.
  EXPECT_EQ(gp.MailboxWord(515), 132u);  // word 4 through the last parameter
  const std::uint32_t stateX = EffectsImageBuilder::kStateX;
  // Nothing has reached DSP memory yet; the copy happens while the next frame runs.
  EXPECT_EQ(gp.Core()->XMemory()[stateX + 70], 0u);
  Frame({});
  EXPECT_EQ(gp.MailboxWord(516), 0u);
  EXPECT_EQ(gp.Core()->XMemory()[stateX + 4], 4u);
  for (std::uint32_t i = 0; i < 66; ++i) EXPECT_EQ(gp.Core()->XMemory()[stateX + 70 + i], 0x10000 + i) << i;
  // The next change starts from the flag word the DSP now holds.
  EXPECT_EQ(gp.SetEffectParameters(parameters, 0), 4u);
}

TEST_F(GpHostFrames, AnUploadWhileTheGpIsBusyIsPostedAfterItsAcknowledgement) {
  McpxGp& gp = host.Gp();
  std::uint32_t parameters[66] = {};
  // The scratch offset is in bytes, so this writes mailbox word 516 and imitates a command still
  // pending.
  gp.SetScratchWord(4 * 516, 2);  // the GP has not yet taken the last command
  const std::uint32_t word = 0x123;
  ASSERT_TRUE(gp.WriteEffectData(0, 0, &word, 1, McpxGp::Target::kScratch));
  gp.SetEffectParameters(parameters, 0);
  EXPECT_TRUE(gp.UploadDeferred());
  Frame({});  // takes the stale command, acknowledges it
  // Posting is tried at the start of a frame, when the old command was still pending. The upload
  // therefore waits one more frame although word 516 is zero by now.
  EXPECT_TRUE(gp.UploadDeferred());
  EXPECT_EQ(gp.MailboxWord(516), 0u);
  Frame({});  // posted at this frame's start, done in it
  EXPECT_FALSE(gp.UploadDeferred());
  EXPECT_EQ(gp.MailboxWord(516), 0u);
  EXPECT_EQ(gp.Core()->XMemory()[EffectsImageBuilder::kStateX], 0x123u);
}

TEST(GpHostSkip, EffectsTwoToEightRunOnlyOnceHighMixbinsSound) {
  EffectsImageBuilder b;
  b.AddEffect(zov::fixtures::MixbinsToChannelsEffect(136));
  b.AddEffect(zov::fixtures::DelayEffect(b.NextStateX()));
  // Seven costly effects fill the range that can be skipped. The cheap tenth one lies behind it
  // and must not be counted in SkipEnd.
  for (int i = 2; i <= 8; ++i) b.AddEffect(zov::fixtures::BusyEffect(1000));
  b.AddEffect(zov::fixtures::BusyEffect(10));
  GpHost host;
  std::string error;
  ASSERT_TRUE(host.Load(b.Build(), SoundXbe(), error)) << error;
  McpxGp& gp = host.Gp();
  const std::uint32_t busyWords = static_cast<std::uint32_t>(zov::fixtures::BusyEffect(1000).code.size());
  // Effect code starts at P:369, and CodeSize is in bytes while P addresses count words.
  EXPECT_EQ(gp.SkipStart(), 369 + host.Effects()[0].CodeSize() / 4 + host.Effects()[1].CodeSize() / 4);
  EXPECT_EQ(gp.SkipEnd(), gp.SkipStart() + 7 * busyWords);
  gp.SetSkipIdleEffects(true);
  std::int32_t rows[9 * 32];
  std::vector<std::int32_t> silent(32, 0), loud(32, 1000);
  const std::int32_t* bins[32];
  for (auto& p : bins) p = silent.data();
  // Runs one frame and returns how many instructions it took. It uses EXPECT because ASSERT cannot
  // be used in a function that returns a value.
  auto instructions = [&] {
    const std::uint64_t before = gp.Core()->InstructionCount();
    EXPECT_TRUE(host.RunFrame(bins, rows));
    return gp.Core()->InstructionCount() - before;
  };
  const std::uint64_t idle = instructions();
  bins[11] = loud.data();
  const std::uint64_t busy = instructions();
  bins[11] = silent.data();
  // Seven effects at 1000 instructions each; the rest of the frame costs the same in both runs.
  EXPECT_EQ(busy - idle, 7000u);
  EXPECT_EQ(instructions(), busy);  // the high-mixbin flag stays set
}

}  // namespace

#include "audio/Ds3dModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "tests/fixtures/EffectsImageBuilder.h"
#include "tests/fixtures/XbeBuilder.h"

namespace {

using namespace zov::audio;
using zov::fixtures::XbeBuilder;

void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

XbeAudioTables LoadedTables() {
  XbeAudioTables tables;
  EXPECT_TRUE(Ds3dModel::LoadXbeTables(tables, XbeBuilder().PlaceAudioTables().Build()));
  return tables;
}

// The 12-bit attenuation of slot k of hardware voice 0.
std::uint32_t Slot(const VoiceRegisterSet& r, unsigned k) {
  const std::uint32_t a = r.volumeA[0], b = r.volumeB[0], c = r.volumeC[0];
  switch (k) {
    case 0: return (a >> 4) & 0xFFF;
    case 1: return a >> 20;
    case 2: return (b >> 4) & 0xFFF;
    case 3: return b >> 20;
    case 4: return (c >> 4) & 0xFFF;
    case 5: return c >> 20;
    case 6: return (c & 0xF) << 8 | (b & 0xF) << 4 | (a & 0xF);
    default: return ((c >> 16) & 0xF) << 8 | ((b >> 16) & 0xF) << 4 | ((a >> 16) & 0xF);
  }
}

TEST(Ds3dTables, LoadsTheEightTablesAndKeepsThemOnFailure) {
  XbeAudioTables tables = LoadedTables();
  ASSERT_EQ(tables.hrtfGrid.size(), 1891u);
  EXPECT_EQ(tables.hrtfGrid[1410], 1410);
  EXPECT_EQ(tables.hrtfRecords.size(), 71104u);
  EXPECT_EQ(tables.fallbackHrtf.size(), 32u);
  EXPECT_EQ(tables.earA.size(), 45u);
  EXPECT_FLOAT_EQ(tables.earB[9], 0.2f);
  EXPECT_EQ(tables.reflections.size(), 20u);
  EXPECT_FLOAT_EQ(tables.reverbDelays[7], 0.08f);

  // One table missing, or no XBE at all: false, the old tables stay.
  XbeBuilder partial;
  for (unsigned t = 0; t < 7; ++t) partial.Place(XbeBuilder::kAudioTableAddress[t], XbeBuilder::SyntheticAudioTable(t));
  EXPECT_FALSE(Ds3dModel::LoadXbeTables(tables, partial.Build()));
  EXPECT_FALSE(Ds3dModel::LoadXbeTables(tables, std::vector<std::uint8_t>(511, 0)));
  EXPECT_EQ(tables.hrtfGrid.size(), 1891u);
  EXPECT_EQ(tables.reverbDelays.size(), 8u);
}

TEST(Ds3dTables, SectionArithmeticDoesNotWrap) {
  std::vector<std::uint8_t> xbe = XbeBuilder().AddSection(0x10000, std::vector<std::uint8_t>(64, 1)).Build();
  std::uint8_t out[16];
  ASSERT_TRUE(ReadXbeRange(xbe, 0x10010, 16, out));
  EXPECT_FALSE(ReadXbeRange(xbe, 0x10040, 1, out));
  // Raw address + raw size wrap past 2^32 back into the file.
  const std::size_t header = XbeBuilder::kSectionHeadersOffset;
  Put32(xbe, header + 12, 0xFFFFFF00);
  Put32(xbe, header + 16, 0x200);
  EXPECT_FALSE(ReadXbeRange(xbe, 0x10000, 16, out));
  // A virtual range that wraps.
  xbe = XbeBuilder().AddSection(0x10000, std::vector<std::uint8_t>(64, 1)).Build();
  Put32(xbe, header + 4, 0xFFFFFFF0);
  Put32(xbe, header + 8, 0x100);
  EXPECT_FALSE(ReadXbeRange(xbe, 0x10, 16, out));
}

TEST(Ds3dModel, PitchWords) {
  struct Case {
    std::uint32_t hz;
    std::uint32_t flags;
    std::int32_t pitch;
    std::uint32_t word;
  };
  const Case cases[] = {
      {48000, 0, 0, 0},
      {24000, 0, -4096, 0xF0000000},
      {96000, 0, 4096, 0x10000000},
      {384000, 0, 12288, 0x1FFF0000},  // clamped to 8191
      {0, 0, -32767, 0x80010000},      // a format without rate: the lowest pitch
      {24000, 0x2000, -4096, 0},       // voices without pitch
  };
  for (const Case& c : cases) {
    Ds3dModel model;
    const std::uint32_t id = model.CreateVoice(c.flags, 1, c.hz);
    EXPECT_EQ(model.Voice(id)->pitch, c.pitch) << c.hz;
    EXPECT_EQ(model.GetVoiceRegisters(id)->pitch, c.word) << c.hz;
  }
  Ds3dModel model;
  const std::uint32_t id = model.CreateVoice(0, 1, 24000);
  model.SetFrequency(id, 96000);
  EXPECT_EQ(model.GetVoiceRegisters(id)->pitch, 0x10000000u);
  model.SetFrequency(id, 0);  // back to the format's rate
  EXPECT_EQ(model.GetVoiceRegisters(id)->pitch, 0xF0000000u);
}

TEST(Ds3dModel, TwoDimensionalVoiceDefaultsAndMixBins) {
  Ds3dModel model;
  const std::uint32_t id = model.CreateVoice(0x100, 1, 48000);
  const Ds3dVoice* v = model.Voice(id);
  EXPECT_EQ(v->volume, -600);
  const VoiceRegisterSet* r = model.GetVoiceRegisters(id);
  EXPECT_EQ(Slot(*r, 0), 384u);
  EXPECT_EQ(Slot(*r, 1), 384u);
  for (unsigned k = 2; k < 8; ++k) EXPECT_EQ(Slot(*r, k), 0xFFFu) << k;
  const std::uint8_t bins[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(std::vector<std::uint8_t>(r->mixbins, r->mixbins + 8), std::vector<std::uint8_t>(bins, bins + 8));

  // Volume above the headroom is silent; a mixbin's own volume adds to the voice's.
  model.SetVolume(id, 600);
  EXPECT_EQ(Slot(*r, 0), 0u);
  model.SetVolume(id, 700);
  EXPECT_EQ(Slot(*r, 0), 0xFFFu);
  const MixBinVolume pairs[] = {{3, -1000}, {0, 0}};
  model.SetVolume(id, 0);
  model.SetMixBins(id, pairs, 2);
  EXPECT_EQ(r->mixbins[0], 3);
  EXPECT_EQ(r->mixbins[1], 0);
  EXPECT_EQ(r->mixbins[2], 1);  // the free numbers from 0 up
  EXPECT_EQ(Slot(*r, 0), 1600u * 64 / 100);
  EXPECT_EQ(Slot(*r, 1), 384u);
  // A stereo 2D voice of two hardware voices? No: channels 2 still make one.
  EXPECT_EQ(model.GetVoiceRegisters(model.CreateVoice(0, 2, 48000))->hardwareVoiceCount, 1u);
  EXPECT_EQ(model.GetVoiceRegisters(model.CreateVoice(0, 6, 48000))->hardwareVoiceCount, 3u);
}

TEST(Ds3dModel, ThreeDimensionalMonoVoiceWithSixMixbinsLeavesTheLastSlotsSilent) {
  Ds3dModel model;
  const std::uint32_t id = model.CreateVoice(0x10, 1, 48000);
  const MixBinVolume pairs[] = {{6, 0}, {8, 0}, {7, 0}, {9, 0}, {10, 0}, {3, 0}};
  model.SetMixBins(id, pairs, 6);
  const VoiceRegisterSet* r = model.GetVoiceRegisters(id);
  EXPECT_EQ(r->mixbins[6], 0);
  EXPECT_EQ(r->mixbins[7], 1);
  EXPECT_EQ(Slot(*r, 6), 0xFFFu);
  EXPECT_EQ(Slot(*r, 7), 0xFFFu);
  for (unsigned k = 0; k < 6; ++k) EXPECT_EQ(Slot(*r, k), 0u) << k;  // 3D voices have no headroom
}

class Ds3dVoiceTest : public ::testing::Test {
 protected:
  Ds3dVoiceTest() : tables(LoadedTables()), model(&tables) {}
  std::uint32_t Voice3d(float x, float y, float z, std::uint32_t flags = 0x10) {
    const std::uint32_t id = model.CreateVoice(flags, 1, 48000);
    model.ActivateVoice(id);
    model.SetPosition(id, x, y, z, false);
    return id;
  }
  XbeAudioTables tables;
  Ds3dModel model;
};

TEST_F(Ds3dVoiceTest, DistanceAttenuationWithAndWithoutACurve) {
  const std::uint32_t id = model.CreateVoice(0x10, 1, 48000);
  model.ActivateVoice(id);
  model.SetMinDistance(id, 5, true);
  model.SetPosition(id, 0, 0, 10, false);
  EXPECT_EQ(model.Voice(id)->distanceAttenuation, -602);
  model.SetPosition(id, 0, 0, 4, false);
  EXPECT_EQ(model.Voice(id)->distanceAttenuation, 0);

  const float curve[] = {1, 0.9f, 0.8f, 0.5f, 0.25f, 0};
  model.SetMaxDistance(id, 80, true);
  model.SetRolloffCurve(id, curve, 6, true);
  model.SetPosition(id, 0, 0, 42.5f, false);
  EXPECT_EQ(model.Voice(id)->distanceAttenuation, -193);
  model.SetPosition(id, 0, 0, 80, false);
  EXPECT_EQ(model.Voice(id)->distanceAttenuation, -10000);
  model.SetPosition(id, 0, 0, 500, false);
  EXPECT_EQ(model.Voice(id)->distanceAttenuation, -10000);
  model.SetPosition(id, 0, 0, 23.75f, false);  // half way from the first point to the second
  EXPECT_EQ(model.Voice(id)->distanceAttenuation, MillibelsFromGain(0.95f));
}

TEST_F(Ds3dVoiceTest, ABehindLeftSourcePicksItsHrtfPairTheOtherWayRound) {
  const std::uint32_t id = Voice3d(-1, 0, -1);
  const Ds3dVoice* v = model.Voice(id);
  EXPECT_FLOAT_EQ(v->azimuth, -135.0f);
  EXPECT_FLOAT_EQ(v->elevation, 0.0f);
  const VoiceRegisterSet* r = model.GetVoiceRegisters(id);
  EXPECT_EQ(r->hrtf[0], 45 * 31 + 15 + 1);  // grid row 135 / 3, column (0 + 90) / 6
  EXPECT_EQ(r->hrtf[1], 45 * 31 + 15);
  const std::uint32_t front = Voice3d(1, 0, 1);
  EXPECT_FLOAT_EQ(model.Voice(front)->azimuth, 45.0f);
  EXPECT_EQ(model.GetVoiceRegisters(front)->hrtf[0], 15 * 31 + 15);
}

TEST(Ds3dHrtf, ElevationNearTheTopUsesTheTopRowOnly) {
  std::vector<std::uint16_t> grid(1891);
  for (std::uint16_t i = 0; i < 1891; ++i) grid[i] = i;
  std::int32_t out[2];
  SelectHrtfIndices(grid, false, 50.0f, 88.0f, out);
  EXPECT_EQ(out[0], 30);  // e = 90, azimuth step 0
  EXPECT_EQ(out[1], 31);
  SelectHrtfIndices(grid, false, 50.0f, 40.0f, out);  // steps of 6 degrees from 36 up
  EXPECT_EQ(out[0], 16 * 31 + (42 + 90) / 6);
  SelectHrtfIndices(grid, true, 150.0f, 0.0f, out);  // surround folds the rear forward
  EXPECT_EQ(out[0], 10 * 31 + 15);
  SelectHrtfIndices(std::vector<std::uint16_t>(10), false, 150.0f, 0.0f, out);  // no grid: base 0
  EXPECT_EQ(out[0], 0);
}

TEST_F(Ds3dVoiceTest, Doppler) {
  const std::uint32_t id = Voice3d(0, 0, 10);
  EXPECT_EQ(model.Voice(id)->dopplerPitch, 0);
  model.SetVelocity(id, 0, 0, 171, false);
  EXPECT_EQ(model.Voice(id)->dopplerPitch, -4096);
  EXPECT_EQ(model.GetVoiceRegisters(id)->pitch, 0xF0000000u);
  model.SetVelocity(id, 0, 0, -400, false);
  EXPECT_EQ(model.Voice(id)->dopplerPitch, 4096);
}

TEST_F(Ds3dVoiceTest, DeferredChangesWaitForTheCommit) {
  const std::uint32_t id = Voice3d(0, 0, 10);
  model.SetMinDistance(id, 5, false);
  model.SetPosition(id, 0, 0, 20, true);
  EXPECT_EQ(model.Voice(id)->distanceAttenuation, -602);
  model.SetListenerPosition(0, 0, 10, true);
  model.CommitDeferred();
  EXPECT_EQ(model.Voice(id)->distanceAttenuation, -602);  // 10 apart again
  EXPECT_EQ(model.Voice(id)->changes, 0u);
  // An inactive voice keeps its changes.
  model.DeactivateVoice(id);
  model.SetPosition(id, 0, 0, 10, false);
  EXPECT_NE(model.Voice(id)->changes, 0u);
  model.ActivateVoice(id);
  EXPECT_EQ(model.Voice(id)->distanceAttenuation, 0);
}

TEST_F(Ds3dVoiceTest, OcclusionTurnsTheFilterOn) {
  const std::uint32_t id = Voice3d(0, 0, 1);
  I3DL2Source source;
  source.occlusion = -2000;
  model.SetI3DL2Source(id, source, false);
  const Ds3dVoice* v = model.Voice(id);
  EXPECT_EQ(v->directLevel, -500);  // 0.25 x -2000
  EXPECT_GT(v->directHFCoefficient, 0);
  const VoiceRegisterSet* r = model.GetVoiceRegisters(id);
  EXPECT_EQ(r->misc & 0x30000, 0x30000u);
  EXPECT_EQ(r->filter, static_cast<std::uint32_t>(v->roomHFCoefficient) << 16 | v->directHFCoefficient);
}

TEST_F(Ds3dVoiceTest, SurroundSplitsFrontAndRear) {
  model.SetSurround(true);
  const std::uint32_t id = Voice3d(0, 0, -10);  // straight behind
  EXPECT_EQ(model.Voice(id)->rearGain, 0);
  EXPECT_EQ(model.Voice(id)->frontGain, -10000);
  Ds3dModel stereo(&tables);
  const std::uint32_t s = stereo.CreateVoice(0x10, 1, 48000);
  stereo.ActivateVoice(s);
  stereo.SetPosition(s, 0, 0, -10, false);
  EXPECT_EQ(stereo.Voice(s)->rearGain, -10000);
}

// Reverb parameters ------------------------------------------------------------------------

std::vector<std::uint8_t> ReverbBlock() {
  // Delay-line lengths at W[44], W[46], ..., W[70] (block words 43, 45, ...).
  std::vector<std::uint8_t> block(kReverbStateBytes, 0);
  for (unsigned k = 44; k <= 70; k += 2) Put32(block, 4 * (k - 1), 200000 + 1000 * k);
  return block;
}

TEST(Ds3dReverb, PresetsAndTheDefaultListener) {
  const I3DL2Listener p4 = GetReverbPreset(4);
  EXPECT_FLOAT_EQ(p4.decayTime, 3.92f);
  EXPECT_EQ(GetReverbPreset(7).reflections, GetReverbPreset(0).reflections);
  EXPECT_FLOAT_EQ(GetReverbPreset(7).decayTime, 0.17f);

  const XbeAudioTables tables = LoadedTables();
  auto w89 = [&](const I3DL2Listener& values) {
    std::uint32_t image[kReverbImageWords] = {};
    const std::vector<std::uint8_t> block = ReverbBlock();
    std::memcpy(image + 1, block.data(), block.size());
    Ds3dModel::ComputeReverbParameters(values, image, tables);
    return image[89];
  };
  // X = (2.45 - 0.8) / 1.7 with the default listener, 1 for preset 4 (N = 14.6), 0.2 / 1.7
  // for preset 0 (N below 1 taken as 1); W[89] = round4(trunc(X x 24000)) x 4.
  EXPECT_EQ(w89(I3DL2Listener{}), 23292u * 4);
  EXPECT_EQ(w89(GetReverbPreset(4)), 24000u * 4);
  EXPECT_EQ(w89(GetReverbPreset(0)), 2824u * 4);
}

TEST(Ds3dReverb, CommittedListenerValuesFillTheParameterBlock) {
  const XbeAudioTables tables = LoadedTables();
  Ds3dModel model(&tables);
  I3DL2Listener values;
  values.reverb = 0;
  values.room = -1000;
  model.SetI3DL2Listener(values, false);
  EXPECT_EQ(model.ReverbGeneration(), 0);  // no effects-image block yet
  const std::vector<std::uint8_t> block = ReverbBlock();
  model.SetEffectsI3DL2Block(block.data());
  model.SetI3DL2Listener(values, true);
  EXPECT_EQ(model.ReverbGeneration(), 0);
  model.CommitDeferred();
  EXPECT_EQ(model.ReverbGeneration(), 1);
  const std::uint32_t* w = model.ReverbImage();
  EXPECT_EQ(w[0], 0u);
  EXPECT_EQ(w[5] & 4, 4u);                  // word 4 of the copied block
  EXPECT_EQ(w[104], 20724u);                // 65536 x 10^-0.5
  EXPECT_EQ(w[105], 20724u);
  EXPECT_EQ(w[106], 4u);
  EXPECT_EQ(w[44], ((((200000 + 44000 - 1) >> 2) + 1 + 1) & ~3u) - 1);
  EXPECT_EQ(model.ReverbParameters(), w + 71);
  // Reflections delay 0.007 s: 168 samples, whole quarters, in bytes.
  EXPECT_EQ(w[71], 168u * 4);
  EXPECT_EQ(w[98], static_cast<std::uint32_t>(0));  // diffusion 100 %
  EXPECT_EQ(w[99], static_cast<std::uint32_t>(static_cast<std::int32_t>(8388608.0f * 0.2f)));
}

// Tables and listener values chosen so every word below can be worked by hand. The poison
// entries (9) are never read.
TEST(Ds3dReverb, TapsReflectionsFiltersAndTheirFit) {
  XbeAudioTables tables;
  tables.reflections = {0.5f,  9, 0.5f,  0.125f, 2.0f,  // gain, -, tap, late offset, late scale
                        0.25f, 9, 0.25f, 0.0625f, 1.0f, 1.0f, 9, 1.0f, 0.0f, 4.0f,
                        0.125f, 9, 2.0f, 0.5f, 0.5f};
  tables.diffusion = {2.0f, -2.0f, 0.5f, 0, 0, 0, 0, 0};
  tables.reverbDelays = {0.25f, 0.75f, 1.25f, 1.75f, 0.5f, 1.0f, 1.5f, 2.0f};
  I3DL2Listener values;
  values.room = -600;
  values.reflections = 600;  // the early gain G = 1
  values.roomHF = -600;
  values.decayTime = 2.0f;   // N = 5: X = 1
  values.decayHFRatio = 0.5f;
  values.reflectionsDelay = 0.03125f;  // 750 samples
  values.reverbDelay = 0.0625f;        // D = 1500 samples
  values.diffusion = 100.0f;

  std::uint32_t image[kReverbImageWords];
  std::fill(std::begin(image), std::end(image), 0xDEADu);
  // Delay lines as the effects image ships them; the quarter length is ((w - 1) >> 2) + 1 and
  // the final length round4(quarter) - 1.
  for (unsigned k = 44; k <= 70; k += 2) image[k] = 400001;                     // 99999 after rounding
  image[44] = 40001;                                                             // 9999
  image[48] = 24001;                                                             // 5999
  image[52] = 8000;                                                              // 1999
  image[60] = 47997, image[62] = 11997, image[64] = 35997, image[66] = 59997;  // 12000, 3000, 9000, 15000
  image[68] = 40001;                                                             // 9999
  Ds3dModel::ComputeReverbParameters(values, image, tables);
  auto words = [&](unsigned first, unsigned count) {
    return std::vector<std::int32_t>(image + first, image + first + count);
  };
  using W = std::vector<std::int32_t>;

  // Early reflections: T20[0], [5], [10], [15] x 65536 x G.
  EXPECT_EQ(words(100, 4), (W{32768, 16384, 65536, 8192}));
  // r = round4(750) = 748; the taps are r + round4(D x T20[2], [7], [12], [17]), then W[76] = r + D.
  EXPECT_EQ(words(71, 6), (W{748 * 4, 1496 * 4, 1124 * 4, 2248 * 4, 3748 * 4, 2248 * 4}));
  // (T20[4] x 0.0625 + T20[3]) x 24000 and so on, each no longer than lines 52, 54, 56, 58.
  EXPECT_EQ(words(85, 4), (W{1999 * 4, 3000 * 4, 6000 * 4, 12748 * 4}));
  // Tap pairs: (6000, 12000) scaled into line 44 of 9999; (18000, 24000) less the old 12000
  // fits line 46; (30000, 36000) less the old 24000 scaled into line 48 of 5999; (42000,
  // 48000) less the old 36000 fits line 50. W[89] = 24000 is cut to line 68.
  EXPECT_EQ(words(77, 8), (W{5000 * 4, 10000 * 4, 6000 * 4, 12000 * 4, 3000 * 4, 6000 * 4, 6000 * 4, 12000 * 4}));
  EXPECT_EQ(image[89], 9999u * 4);
  // Diffusion within 24 bits.
  EXPECT_EQ(words(90, 3), (W{0x7FFFFF, -0x7FFFFF, 4194304}));
  EXPECT_EQ(words(106, 2), (W{4, 0}));

  // Filter pairs (coefficient, gain) x 2^23 and their cleared state words. The room HF shelf at
  // 48000 Hz; each decay filter over n samples attenuates y = n / 24000 / 2 x -6000 with a
  // shelf of y / 0.5 - y, at 24000 Hz.
  const struct {
    unsigned at;
    std::int32_t coefficient, gain;
  } pairs[] = {
      {108, 5792997, 2595610},                            // room HF -600
      {111, 4796779, 1514661}, {114, 4796779, 1514661},  // n = 24000 div 4
      {117, 4796779, 1514661}, {120, 6734877, 294079},   // n = 12000 (line 60)
      {123, 3092879, 3438948}, {126, 5941296, 670176},   // n = 3000, 9000
      {129, 7282310, 127753},  {132, 8071636, 10023},    // n = 15000; n = 24000
      {135, 8071636, 10023},
  };
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.at);
    EXPECT_NEAR(static_cast<std::int32_t>(image[p.at]), p.coefficient, 16);
    EXPECT_NEAR(static_cast<std::int32_t>(image[p.at + 1]), p.gain, 16);
    if (p.at > 108) {
      EXPECT_EQ(image[p.at - 1], 0u);
    }
  }
}

TEST(Ds3dReverb, ShelfFilter) {
  const ShelfResult off = ShelfFilter(-10000, -100, 5000, 48000);
  EXPECT_EQ(off.gain, 0.0f);
  const ShelfResult flat = ShelfFilter(0, 0, 5000, 48000);
  EXPECT_EQ(flat.gain, 1.0f);
  EXPECT_EQ(flat.coefficient, 0.0f);
  EXPECT_NEAR(ShelfFilter(-600, 0, 5000, 48000).gain, std::pow(10.0, -0.3), 1e-5);
  const ShelfResult shelf = ShelfFilter(0, -1200, 5000, 48000);
  EXPECT_GT(shelf.coefficient, 0.0f);
  EXPECT_LT(shelf.coefficient, 1.0f);
  EXPECT_FLOAT_EQ(shelf.gain, 1.0f - shelf.coefficient);
}

}  // namespace

namespace {

TEST(Ds3dModelListener, OrientationSetsTheRightVector) {
  Ds3dModel model;
  model.SetListenerOrientation(1, 0, 0, 0, 1, 0, true);
  EXPECT_FLOAT_EQ(model.Listener().right.x, 1.0f);  // not applied before the commit
  model.CommitDeferred();
  EXPECT_FLOAT_EQ(model.Listener().right.x, 0.0f);
  EXPECT_FLOAT_EQ(model.Listener().right.z, -1.0f);
  EXPECT_EQ(model.PendingChanges(), 0u);
}

TEST(Ds3dEffectsBlock, ReadsTheI3dl2BlockTheImagePointsAt) {
  zov::fixtures::EffectsImageBuilder b;
  std::vector<std::uint32_t> state(136);
  for (std::uint32_t i = 0; i < state.size(); ++i) state[i] = 0x1000 + i;
  b.AddEffect({zov::fixtures::MixbinsToChannelsEffect().code, state});
  std::vector<std::uint8_t> image = b.Build();
  std::uint8_t block[kReverbStateBytes];
  ASSERT_TRUE(ReadI3DL2EffectBlock(image, block));
  EXPECT_EQ(block[0], 0x00);
  EXPECT_EQ(block[1], 0x10);
  EXPECT_EQ(block[4 * 69], 69);
  std::vector<std::uint8_t> damaged = image;
  Put32(damaged, 0x6120, static_cast<std::uint32_t>(image.size()) - 279);  // ends past the image
  EXPECT_FALSE(ReadI3DL2EffectBlock(damaged, block));
  Put32(damaged, 0x6120, 0xFFFFFFF0);  // would wrap in 32 bits
  EXPECT_FALSE(ReadI3DL2EffectBlock(damaged, block));
  Put32(image, 0x6110, 0);
  EXPECT_FALSE(ReadI3DL2EffectBlock(image, block));
  EXPECT_FALSE(ReadI3DL2EffectBlock(std::vector<std::uint8_t>(0x61FF, 1), block));
}

}  // namespace

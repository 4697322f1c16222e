/*
 * Checks VoiceDriver by the exact register writes it makes, in order, against a PIO that records
 * them and does nothing else. A test calls the driver, then takes the recorded writes, which also
 * empties the record for the next step. The audio tables come from a built XBE image and are
 * loaded before each test, since the HRIR checks compare the writes with the table bytes.
 */
#include "audio/VoiceDriver.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "audio/vp/VpFrontEnd.h"
#include "tests/fixtures/XbeBuilder.h"

namespace {

using namespace zov::audio;
using Writes = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

class RecordingPio : public vp::VpPio {
 public:
  void Write(std::uint32_t method, std::uint32_t value) override { writes.emplace_back(method, value); }
  Writes Take() { return std::exchange(writes, {}); }
  Writes writes;
};

class VoiceDriverTest : public ::testing::Test {
 protected:
  VoiceDriverTest() {
    EXPECT_TRUE(Ds3dModel::LoadXbeTables(tables, zov::fixtures::XbeBuilder().PlaceAudioTables().Build()));
  }
  // The buffer only grows, and the returned format points straight into it. Growing can move the
  // storage, so a format made earlier must not be used after a call with a larger size.
  VoiceFormat Pcm16(std::uint16_t channels, std::uint32_t size, bool is3d = false) {
    data.resize(std::max<std::size_t>(data.size(), size));
    return {1, channels, 16, static_cast<std::uint8_t>(is3d), data.data(), size};
  }
  unsigned Hw(std::uint32_t id) const { return driver.GetHardwareVoice(id); }
  // The value of the last write of `method`, or -1.
  static std::int64_t Last(const Writes& w, std::uint32_t method) {
    // The 64-bit result keeps -1 apart from all register values, 0xFFFFFFFF included, so -1 means
    // the method was not written.
    std::int64_t v = -1;
    for (const auto& [m, value] : w) {
      if (m == method) v = value;
    }
    return v;
  }

  XbeAudioTables tables;
  Ds3dModel model{&tables};
  RecordingPio pio;
  vp::VpMemoryMap map;
  VoiceDriver driver{pio, map, model};
  std::vector<std::uint8_t> data;
  VoiceRegisterSet set;
};

// 3D voices take hardware voices 0 to 63 and 2D voices start at 64. A full 3D range refuses
// another 3D voice but not a 2D one. Freeing id 10 gives back hardware voice 9, which the next 3D
// voice receives.
TEST_F(VoiceDriverTest, HardwareVoicesAreSplitBetween3dAnd2d) {
  VoiceFormat format = Pcm16(1, 0, true);
  for (std::uint32_t id = 1; id <= 64; ++id) ASSERT_TRUE(driver.CreateStreamVoice(id, format, set));
  EXPECT_EQ(Hw(64), 63u);
  EXPECT_FALSE(driver.CreateStreamVoice(65, format, set));
  EXPECT_EQ(Hw(65), VoiceDriver::kNoHardwareVoice);
  ASSERT_TRUE(driver.CreateStreamVoice(66, Pcm16(1, 0), set));
  EXPECT_EQ(Hw(66), 64u);
  driver.FreeVoice(10);
  EXPECT_TRUE(driver.CreateStreamVoice(65, format, set));
  EXPECT_EQ(Hw(65), 9u);
}

TEST_F(VoiceDriverTest, StreamVoiceProgrammingSequence) {
  set.mixbins[0] = 3;
  set.mixbins[1] = 4;
  set.mixbins[6] = 0x21;  // masked to 5 bits
  set.mixbins[7] = 7;
  set.volumeA[0] = 0xA;
  set.volumeB[0] = 0xB;
  set.volumeC[0] = 0xC;
  set.pitch = 0xF0000000;
  set.misc = 0x30000;  // 2D: not written
  ASSERT_TRUE(driver.CreateStreamVoice(1, Pcm16(2, 0), set));
  // The last two terms are mixbins 6 and 7: 0x21 & 0x1F = 1 in bits 0 to 4 and 7 in bits 5 to 9.
  // Mixbins 0 and 1 are packed the same way in 0x300. Bit 24 is set for this stream voice and
  // absent from the buffer voice's format further down.
  const std::uint32_t format = 0x50000000 | 1 << 27 | 1 << 16 | 0xE000 | 0x1000000 | 1 | 7 << 5;
  const Writes expected = {{0x2F8, 64}, {0x304, format}, {0x318, 0x800000}, {0x308, 0}, {0x30C, 0}, {0x310, 0},
                           {0x314, 0},  {0x350, 0},      {0x36C, 0},        {0x370, 0}, {0x374, 0}, {0x378, 0},
                           {0x300, 3 | 4 << 5},           {0x360, 0xA},      {0x364, 0xB}, {0x368, 0xC},
                           {0x37C, 0xF0000000},          {0x31C, 0xFFFF}};
  EXPECT_EQ(pio.Take(), expected);
  // An unchanged update writes only the locked frame.
  driver.UpdateVoice(1, set);
  EXPECT_EQ(pio.Take(), (Writes{{0x2F8, 64}, {0x2FC, 1}, {0x2FC, 0}}));
  set.pitch = 0;
  driver.UpdateVoice(1, set);
  EXPECT_EQ(pio.Take(), (Writes{{0x2F8, 64}, {0x2FC, 1}, {0x37C, 0}, {0x2FC, 0}}));

  // Restarting sets bit 23 of the format word, and stopping clears it again before the release
  // through 0x128. Passing true starts the voice paused, which is bit 18 of the 0x140 write;
  // SetPaused(1, false) sends the same method without that bit.
  driver.RestartVoice(1, true);
  EXPECT_EQ(pio.Take(), (Writes{{0x2F8, 64}, {0x2FC, 1}, {0x304, format | 0x800000}, {0x120, 0x1FFFF}, {0x124, 64},
                                {0x140, 1 << 18 | 64}, {0x2FC, 0}}));
  driver.StopVoice(1);
  EXPECT_EQ(pio.Take(), (Writes{{0x2F8, 64}, {0x304, format}, {0x128, 64}}));
  driver.SetPaused(1, false);
  driver.SetPlayOffset(1, 1234);
  EXPECT_EQ(pio.Take(), (Writes{{0x140, 64}, {0x2F8, 64}, {0x2FC, 1}, {0x3D8, 1234}, {0x2FC, 0}}));
  // An id that has no voice is ignored and writes nothing.
  driver.UpdateVoice(99, set);
  driver.SetPaused(99, true);
  EXPECT_TRUE(pio.Take().empty());
}

// 10000 bytes need three 4096-byte pages. Voice 1 gets pages 1 to 3 and voice 2 starts at page 4;
// the base register holds the page number shifted left by 12. Freeing voice 1 drops its mapping
// and opens the gap that the one-page voice 3 then fills.
TEST_F(VoiceDriverTest, BufferVoicesTakeFirstFitSgePages) {
  driver.PlayBufferVoice(1, Pcm16(1, 10000), false, set);
  Writes w = pio.Take();
  EXPECT_EQ(Last(w, 0x3A0), 1 << 12);
  EXPECT_EQ(Last(w, 0x804), 3);
  driver.PlayBufferVoice(2, Pcm16(1, 10000), false, set);
  EXPECT_EQ(Last(pio.Take(), 0x3A0), 4 << 12);
  driver.FreeVoice(1);
  EXPECT_EQ(pio.Take(), (Writes{{0x128, 64}}));
  driver.PlayBufferVoice(3, Pcm16(1, 4096), false, set);
  EXPECT_EQ(Last(pio.Take(), 0x3A0), 1 << 12);
  EXPECT_EQ(map.MappingCount(), 2u);
  // Nothing to play: no voice is taken.
  driver.PlayBufferVoice(4, Pcm16(1, 0), false, set);
  EXPECT_EQ(Hw(4), VoiceDriver::kNoHardwareVoice);
  EXPECT_TRUE(pio.Take().empty());
}

TEST_F(VoiceDriverTest, BufferVoiceStartSequenceAndEndOffsets) {
  driver.PlayBufferVoice(1, Pcm16(2, 4000), true, set);
  Writes w = pio.Take();
  // The memory map picks the guest address at run time, so it is read back from the writes and not
  // fixed in the expected list.
  const std::uint32_t guest = static_cast<std::uint32_t>(Last(w, 0x808));
  const std::uint32_t format = 0x50000000 | 1 << 27 | 1 << 25 | 1 << 16 | 0xE000;
  // The end offset is the index of the last sample frame: 4000 bytes / 4 - 1 = 999.
  const Writes expected = {{0x804, 1}, {0x808, guest}, {0x2F8, 64}, {0x2FC, 1}, {0x308, 0}, {0x30C, 0},
                           {0x310, 0}, {0x314, 0},     {0x350, 0},  {0x36C, 0}, {0x370, 0}, {0x374, 0},
                           {0x3A0, 1 << 12}, {0x3DC, 999}, {0x3A4, 0}, {0x2FC, 0},
                           // every register, then the start
                           {0x2F8, 64}, {0x2FC, 1}, {0x300, 0}, {0x304, format}, {0x360, 0}, {0x364, 0},
                           {0x368, 0}, {0x37C, 0}, {0x318, 0}, {0x378, 0}, {0x2FC, 0}, {0x31C, 0xFFFF},
                           {0x120, 0x1FFFF}, {0x124, 64}, {0x140, 64}};
  EXPECT_EQ(w, expected);
  data.assign(360, 0);
  // Mono ADPCM: 360 bytes are 10 blocks of 36 bytes with 64 samples each, so the last index is
  // 639.
  driver.PlayBufferVoice(2, {0x69, 1, 4, 0, data.data(), 360}, false, set);
  EXPECT_EQ(Last(pio.Take(), 0x3DC), 639);
  // Zero channels count as one, so 100 bytes of 8-bit data end at index 99.
  driver.PlayBufferVoice(3, {1, 0, 8, 0, data.data(), 100}, false, set);
  EXPECT_EQ(Last(pio.Take(), 0x3DC), 99);
}

// A changed filter goes into the entry the voice is not using, and 0x31C then points the voice at
// it. Voice 0 owns entries 0 and 1, so the writes go to 1, then 0, then 1.
TEST_F(VoiceDriverTest, HrirEntriesAlternateBetweenTheVoicesTwoBanks) {
  set.hrtf[0] = 10;
  set.hrtf[1] = 11;
  driver.PlayBufferVoice(1, Pcm16(1, 100, true), false, set);
  Writes w = pio.Take();
  EXPECT_EQ(Last(w, 0x160), 1);  // voice 0: entries 0 and 1, the first write flips to 1
  EXPECT_EQ(Last(w, 0x31C), 1);
  // Word 0 of the entry: left taps 0 and 1, right taps 0 and 1 interleaved.
  const std::uint8_t* L = tables.hrtfRecords.data() + 32 * 10;
  const std::uint8_t* R = tables.hrtfRecords.data() + 32 * 11;
  EXPECT_EQ(Last(w, 0x400), L[0] | R[0] << 8 | L[1] << 16 | R[1] << 24);
  // Word 15 closes the entry with tap 30 of both ears. Byte 31 of a record is not a tap but the
  // delay, stored in the top 7 bits.
  EXPECT_EQ(Last(w, 0x43C), L[30] | R[30] << 8 | static_cast<std::uint32_t>(L[31]) << 25);
  driver.UpdateVoice(1, set);
  EXPECT_EQ(Last(pio.Take(), 0x160), -1);  // unchanged: no entry written
  set.hrtf[0] = 12;
  set.azimuth = -20;  // the right ear's delay, negated
  driver.UpdateVoice(1, set);
  w = pio.Take();
  EXPECT_EQ(Last(w, 0x160), 0);
  // The negated delay wraps to 7 bits: a delay of 5 would be stored as 0x7B.
  EXPECT_EQ(Last(w, 0x43C) >> 25, static_cast<std::uint32_t>(-static_cast<std::int32_t>(R[31])) & 0x7F);
  // The table has 71104 / 32 = 2222 records, so index 5000 lies beyond its end.
  set.hrtf[1] = 5000;  // out of the table: the fallback record
  driver.UpdateVoice(1, set);
  w = pio.Take();
  EXPECT_EQ(Last(w, 0x160), 1);
  EXPECT_EQ(Last(w, 0x400) >> 8 & 0xFF, 0x11);
}

// Replays the recorded writes into a real front end and checks the state it decodes, so the test
// does not depend on the order of the writes. Mixbin 31 is the one left without headroom.
TEST_F(VoiceDriverTest, MixbinHeadroomSetUp) {
  driver.SetUpMixbinHeadroom();
  vp::VpFrontEnd front;
  for (const auto& [m, v] : pio.writes) front.Write(m, v);
  for (unsigned b = 0; b < 31; ++b) EXPECT_EQ(front.SubmixHeadroom(b), 1u);
  EXPECT_EQ(front.SubmixHeadroom(31), 0u);
  EXPECT_EQ(front.Word2C0(), 0x9070806u);
}

}  // namespace

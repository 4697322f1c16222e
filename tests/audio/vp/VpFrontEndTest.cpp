/*
 * Drives the register front end with raw offset and value writes, then reads the voice records and
 * tables back to see where each write landed. A write to 0x2F8 selects the voice that later
 * voice-register writes change, while commands such as 0x124 and 0x140 carry their voice in the
 * value. Table data goes through cursors set by an earlier write, so the order of the writes is
 * part of what is checked. The last test replays a queue of the same writes into a recording sink.
 */
#include "audio/vp/VpFrontEnd.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "audio/vp/VpFifo.h"

namespace {

using zov::audio::vp::VpFifo;
using zov::audio::vp::VpFrontEnd;
using zov::audio::vp::VpPio;
using zov::audio::vp::VpVoiceRecord;

// Checks the last index of each table, and both the first and last voice, so a table that is too
// short or half initialized shows up.
TEST(VpFrontEndTest, StartsWithSilentHeldVoicesAndEmptyTables) {
  auto fe = std::make_unique<VpFrontEnd>();
  for (unsigned v : {0u, 255u}) {
    const VpVoiceRecord& r = fe->Voice(v);
    EXPECT_EQ(r.hrir_entry, 0xFFFFu);
    EXPECT_EQ(r.paused, 1);
    EXPECT_EQ(r.active, 0);
    EXPECT_EQ(r.on_count, 0u);
    for (unsigned slot = 0; slot < 8; ++slot) EXPECT_EQ(r.SlotAttenuation(slot), 0xFFFu);
  }
  EXPECT_EQ(fe->HrirEntry(511)[15], 0u);
  EXPECT_EQ(fe->SgePage(0x7FFF), 0u);
  EXPECT_EQ(fe->SslLengthWord(0x1FFF), 0u);
  EXPECT_EQ(fe->SubmixHeadroom(31), 0u);
}

TEST(VpFrontEndTest, VoiceRegistersLandInTheCurrentVoice) {
  struct Case {
    std::uint32_t method;
    std::function<std::uint32_t(const VpVoiceRecord&)> field;
  };
  // The reserved arrays are indexed by word from the offset in their name: 0x314 is 0x308 + 4 x 3,
  // hence reserved_308[3].
  const Case cases[] = {
      {0x300, [](const VpVoiceRecord& r) { return r.bins; }},
      {0x304, [](const VpVoiceRecord& r) { return r.format; }},
      {0x314, [](const VpVoiceRecord& r) { return r.reserved_308[3]; }},
      {0x318, [](const VpVoiceRecord& r) { return r.misc; }},
      {0x320, [](const VpVoiceRecord& r) { return r.ssl_a; }},
      {0x35C, [](const VpVoiceRecord& r) { return r.ssl_b; }},
      {0x360, [](const VpVoiceRecord& r) { return r.volume[0]; }},
      {0x368, [](const VpVoiceRecord& r) { return r.volume[2]; }},
      {0x370, [](const VpVoiceRecord& r) { return r.reserved_36c[1]; }},
      {0x378, [](const VpVoiceRecord& r) { return r.filter_coefficients; }},
      {0x37C, [](const VpVoiceRecord& r) { return r.pitch; }},
      {0x3A0, [](const VpVoiceRecord& r) { return r.buffer_base; }},
      {0x3A4, [](const VpVoiceRecord& r) { return r.loop_start; }},
      {0x3D8, [](const VpVoiceRecord& r) { return r.current_offset; }},
      {0x3DC, [](const VpVoiceRecord& r) { return r.end_offset; }},
  };
  for (const Case& c : cases) {
    VpFrontEnd fe;
    fe.Write(0x2F8, 0x1105);  // only the low 8 bits pick the voice
    fe.Write(c.method, 0xA5C3F00Du);
    EXPECT_EQ(c.field(fe.Voice(5)), 0xA5C3F00Du) << std::hex << c.method;
    // Voices 4 and 0 were not selected, so both still hold the same default; a write that spilled
    // into the neighbour would make them differ.
    EXPECT_EQ(c.field(fe.Voice(4)), c.field(fe.Voice(0))) << std::hex << c.method;
    EXPECT_EQ(fe.UnhandledWriteCount(), 0u);
  }
  VpFrontEnd fe;
  // The entry register keeps the low 16 bits, so 0xABCD0123 is stored as 0x0123.
  fe.Write(0x31C, 0xABCD0123);
  EXPECT_EQ(fe.Voice(0).hrir_entry, 0x0123u);
}

// 0x20304 reaches the same register as 0x304, but 0x30304 does not. The total of 9 is 1 alias, 5
// unknown and 3 accepted offsets, so unknown writes count in both counters.
TEST(VpFrontEndTest, HighAliasActsAsTheMethodAndUnknownOffsetsAreOnlyCounted) {
  VpFrontEnd fe;
  fe.Write(0x20304, 0x12345678);
  EXPECT_EQ(fe.Voice(0).format, 0x12345678u);
  for (std::uint32_t unknown : {0x30304u, 0x324u, 0x3E0u, 0x100u, 0x1FFFFu}) fe.Write(unknown, 0xFFFFFFFF);
  EXPECT_EQ(fe.Voice(0).format, 0x12345678u);
  EXPECT_EQ(fe.UnhandledWriteCount(), 5u);
  for (std::uint32_t accepted : {0x104u, 0x10Cu, 0x2FCu}) fe.Write(accepted, 1);
  EXPECT_EQ(fe.UnhandledWriteCount(), 5u);
  EXPECT_EQ(fe.WriteCount(), 9u);
}

TEST(VpFrontEndTest, VoiceCommandsNameTheirVoiceInTheValue) {
  VpFrontEnd fe;
  // The list number sits in bits 16 and 17: 0x2FFFF gives list 2, which the voice-on below copies
  // into the voice.
  fe.Write(0x120, 0x2FFFF);
  fe.Write(0x124, 0x305);  // voice 5
  const VpVoiceRecord& r = fe.Voice(5);
  EXPECT_EQ(r.active, 1);
  EXPECT_EQ(r.paused, 1);  // voice-on leaves the voice held
  EXPECT_EQ(r.list, 2u);
  EXPECT_EQ(r.on_count, 1u);
  fe.Write(0x140, 5);
  EXPECT_EQ(r.paused, 0);
  // Bit 18 of the value chooses between holding the voice and releasing it.
  fe.Write(0x140, (1u << 18) | 5);
  EXPECT_EQ(r.paused, 1);
  fe.Write(0x12C, 5);
  EXPECT_EQ(r.active, 0);
  fe.Write(0x124, 5);
  fe.Write(0x128, 5);
  EXPECT_EQ(r.active, 0);
  EXPECT_EQ(r.on_count, 2u);
}

// Voice-on clears the flag, so an offset written earlier stays in the record but no longer sets
// the start.
TEST(VpFrontEndTest, CurrentOffsetCountsOnlyWhenWrittenAfterVoiceOn) {
  VpFrontEnd fe;
  fe.Write(0x2F8, 7);
  fe.Write(0x3D8, 40);
  EXPECT_EQ(fe.Voice(7).current_offset_flag, 1);
  fe.Write(0x124, 7);
  EXPECT_EQ(fe.Voice(7).current_offset_flag, 0);
  fe.Write(0x3D8, 41);
  EXPECT_EQ(fe.Voice(7).current_offset_flag, 1);
  EXPECT_EQ(fe.Voice(7).current_offset, 41u);
}

TEST(VpFrontEndTest, TableWritesUseTheirMaskedCursors) {
  VpFrontEnd fe;
  fe.Write(0x160, 0x10201);  // entry 0x201 -> 1
  fe.Write(0x400, 11);
  fe.Write(0x43C, 22);
  EXPECT_EQ(fe.HrirEntry(1)[0], 11u);
  EXPECT_EQ(fe.HrirEntry(1)[15], 22u);
  EXPECT_EQ(fe.HrirEntry(0x201)[15], 22u);

  fe.Write(0x804, 0x18003);  // index 0x8003 -> page 3
  fe.Write(0x808, 0x1234000);
  EXPECT_EQ(fe.SgePage(3), 0x1234000u);

  // Segment 63 from this base is 0x3FFFFF, which wraps to 0x1FFF, the last entry of the table.
  fe.Write(0x190, 0xFFFFFFFF);  // base 0x3FFFC0: segments wrap at 0x2000
  fe.Write(0x600 + 8 * 63, 0xAA);
  fe.Write(0x604 + 8 * 63, 0xBB);
  EXPECT_EQ(fe.SslOffsetWord((0x3FFFC0 + 63) & 0x1FFF), 0xAAu);
  EXPECT_EQ(fe.SslLengthWord((0x3FFFC0 + 63) & 0x1FFF), 0xBBu);

  // Headroom keeps three bits: 0xF reads back as 7 and 0xE as 6.
  fe.Write(0x200 + 4 * 31, 0xF);
  fe.Write(0x280, 0xE);
  fe.Write(0x2C0, 0x9070806);
  EXPECT_EQ(fe.SubmixHeadroom(31), 7u);
  EXPECT_EQ(fe.HrtfHeadroom(), 6u);
  EXPECT_EQ(fe.Word2C0(), 0x9070806u);
  EXPECT_EQ(fe.UnhandledWriteCount(), 0u);
}

// Slots 0 to 5 take 12 bits each, two per word. Slots 6 and 7 are spread over the three words,
// four bits in each, lowest first: the low nibbles 2, 8 and F make 0xF82.
TEST(VpFrontEndTest, VolumeWordsUnpackIntoEightSlots) {
  VpVoiceRecord r;
  r.volume[0] = 0xABC1DEF2;
  r.volume[1] = 0x12345678;
  r.volume[2] = 0x9A0BCDEF;
  const std::uint32_t expected[8] = {0xDEF, 0xABC, 0x567, 0x123, 0xCDE, 0x9A0, 0xF82, 0xB41};
  for (unsigned slot = 0; slot < 8; ++slot) EXPECT_EQ(r.SlotAttenuation(slot), expected[slot]) << slot;

  r.bins = 1u | 2u << 5 | 3u << 10 | 4u << 16 | 5u << 21 | 31u << 26;
  // The set bits above bit 9 show that the two mixbins kept in the format word are masked out of
  // it.
  r.format = 7u | 8u << 5 | 0xFFFFFC00u;
  for (unsigned slot = 0; slot < 8; ++slot) EXPECT_EQ(r.SlotMixbin(slot), slot == 5 ? 31u : slot + 1) << slot;
}

// Keeps the writes in arrival order, so a test can compare the whole sequence and not just the
// final state.
class RecordingPio : public VpPio {
 public:
  void Write(std::uint32_t method, std::uint32_t value) override { log.emplace_back(method, value); }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> log;
};

TEST(VpFifoTest, ReplaysInIssueOrderAndEmpties) {
  VpFifo fifo;
  fifo.Write(0x2F8, 3);
  fifo.Write(0x304, 9);
  fifo.Write(0x2F8, 1);
  RecordingPio sink;
  fifo.ReplayInto(sink);
  using W = std::pair<std::uint32_t, std::uint32_t>;
  EXPECT_EQ(sink.log, (std::vector<W>{{0x2F8, 3}, {0x304, 9}, {0x2F8, 1}}));
  EXPECT_TRUE(fifo.Empty());
  // The queue was emptied by the first replay, so a second one adds nothing to the log.
  fifo.ReplayInto(sink);
  EXPECT_EQ(sink.log.size(), 3u);
}

}  // namespace

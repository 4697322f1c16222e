/*
 * Turns method writes into register state that the mixer reads through the accessors. Many writes
 * act on a selection latched by an earlier one, such as the current voice, HRIR entry, page entry
 * or segment base, so their order matters.
 */
#include "audio/vp/VpFrontEnd.h"

namespace zov::audio::vp {

std::uint32_t VpVoiceRecord::SlotAttenuation(unsigned slot) const {
  const std::uint32_t a = volume[0], b = volume[1], c = volume[2];
  switch (slot & 7) {
    case 0: return (a >> 4) & 0xFFF;
    case 1: return a >> 20;
    case 2: return (b >> 4) & 0xFFF;
    case 3: return b >> 20;
    case 4: return (c >> 4) & 0xFFF;
    case 5: return c >> 20;
    // Slots 6 and 7 are pieced together from the low nibble of each halfword, volume[2] on top:
    // words ending in 1, 2 and 3 give slot 6 0x321.
    case 6: return (c & 0xF) << 8 | (b & 0xF) << 4 | (a & 0xF);
    default: return ((c >> 16) & 0xF) << 8 | ((b >> 16) & 0xF) << 4 | ((a >> 16) & 0xF);
  }
}

std::uint32_t VpVoiceRecord::SlotMixbin(unsigned slot) const {
  // The shifts skip bit 15, so slots 3 to 5 start at the upper halfword.
  static constexpr unsigned kBinShift[6] = {0, 5, 10, 16, 21, 26};
  slot &= 7;
  if (slot < 6) return (bins >> kBinShift[slot]) & 0x1F;
  return (format >> (slot == 6 ? 0 : 5)) & 0x1F;
}

VpFrontEnd::VpFrontEnd()
    : voices_(kVoiceCount),
      hrir_(kHrirEntryCount * kHrirEntryWords, 0),
      sge_(kSgePageCount, 0),
      ssl_(kSslSegmentCount * 2, 0) {}

bool VpFrontEnd::WriteVoiceRegister(std::uint32_t method, std::uint32_t value) {
  VpVoiceRecord& r = voices_[current_voice_ & 0xFF];
  switch (method) {
    case 0x300: r.bins = value; break;
    case 0x304: r.format = value; break;
    case 0x308: case 0x30C: case 0x310: case 0x314: r.reserved_308[(method - 0x308) / 4] = value; break;
    case 0x318: r.misc = value; break;
    case 0x31C: r.hrir_entry = value & 0xFFFF; break;
    case 0x320: r.ssl_a = value; break;
    case 0x350: r.reserved_350 = value; break;
    case 0x35C: r.ssl_b = value; break;
    case 0x360: case 0x364: case 0x368: r.volume[(method - 0x360) / 4] = value; break;
    case 0x36C: case 0x370: r.reserved_36c[(method - 0x36C) / 4] = value; break;
    case 0x374: r.reserved_374 = value; break;
    case 0x378: r.filter_coefficients = value; break;
    case 0x37C: r.pitch = value; break;
    case 0x3A0: r.buffer_base = value; break;
    case 0x3A4: r.loop_start = value; break;
    case 0x3D8:
      r.current_offset = value;
      // Makes the mixer start at this offset when it next sees a new on_count; otherwise the voice
      // starts at sample 0.
      r.current_offset_flag = 1;
      break;
    case 0x3DC: r.end_offset = value; break;
    default: return false;
  }
  return true;
}

void VpFrontEnd::Write(std::uint32_t method, std::uint32_t value) {
  ++write_count_;
  // The upper range mirrors the lower one, so 0x20304 acts as 0x304.
  if (method >= 0x20000 && method <= 0x2FFFF) method -= 0x20000;

  if (method >= 0x300 && method <= 0x3DC) {
    if (!WriteVoiceRegister(method, value)) ++unhandled_count_;
    return;
  }
  if (method >= 0x200 && method < 0x280 && (method & 3) == 0) {
    submix_headroom_[(method - 0x200) / 4] = value & 7;
    return;
  }
  if (method >= 0x400 && method < 0x440 && (method & 3) == 0) {
    hrir_[(current_hrir_ & 0x1FF) * kHrirEntryWords + (method - 0x400) / 4] = value;
    return;
  }
  if (method >= 0x600 && method < 0x800 && (method & 3) == 0) {
    const std::uint32_t s = (method - 0x600) / 8;
    // Each segment takes eight bytes, so 0x60C sets the length word of segment ssl_base_ + 1; the
    // mask wraps the sum within the table.
    const std::uint32_t segment = (ssl_base_ + s) & 0x1FFF;
    ssl_[segment * 2 + ((method & 4) ? 1 : 0)] = value;
    return;
  }
  VpVoiceRecord& named = voices_[value & 0xFF];
  switch (method) {
    case 0x104: case 0x10C: case 0x2FC: break;
    case 0x120: antecedent_ = value; break;
    case 0x124:
      named.active = 1;
      // The voice stays silent until 0x140 names it with bit 18 clear.
      named.paused = 1;
      named.list = antecedent_ >> 16;
      // The mixer resets the voice's playback state when this count differs from its own, even if
      // the voice was already on.
      ++named.on_count;
      // Drops any earlier offset, so 0x3D8 must follow this write to take effect.
      named.current_offset_flag = 0;
      break;
    case 0x128: case 0x12C: named.active = 0; break;
    case 0x140: named.paused = (value >> 18) & 1; break;
    case 0x160: current_hrir_ = static_cast<std::uint16_t>(value); break;
    case 0x190: ssl_base_ = value & 0x3FFFC0; break;
    case 0x280: hrtf_headroom_ = value & 7; break;
    case 0x2C0: word_2c0_ = value; break;
    case 0x2F8: current_voice_ = static_cast<std::uint16_t>(value); break;
    case 0x804: current_sge_ = value; break;
    case 0x808: sge_[current_sge_ & 0x7FFF] = value; break;
    default: ++unhandled_count_; break;
  }
}

}  // namespace zov::audio::vp

#include "audio/VoiceDriver.h"

#include <algorithm>
#include <cstring>

namespace zov::audio {

namespace {

constexpr unsigned kSgePages = 0x8000;
constexpr std::uint32_t kPageBytes = 4096;

}  // namespace

VoiceDriver::VoiceDriver(vp::VpPio& pio, vp::VpMemoryMap& map, const Ds3dModel& model)
    : pio_(pio), map_(map), model_(model), voiceUsed_(256, 0), pageUsed_(kSgePages, 0) {}

void VoiceDriver::SetUpMixbinHeadroom() {
  for (std::uint32_t b = 0; b < 32; ++b) Write(0x200 + 4 * b, b < 31 ? 1 : 0);
  Write(0x2C0, 0x9070806);
}

std::uint32_t VoiceDriver::FormatWord(const VoiceFormat& f, bool loop) {
  std::uint32_t container = 0;
  if (f.tag == 0x69) {
    container = 0b1010;
  } else if (f.bitsPerSample == 16) {
    container = 0b0101;
  } else if (f.bitsPerSample == 24) {
    container = 0b1110;
  } else if (f.bitsPerSample == 32) {
    container = 0b1111;
  }
  std::uint32_t word = container << 28;
  word |= ((f.channels ? f.channels - 1u : 0u) & 0x1F) << 16;
  word |= 0x7u << 13;
  if (f.channels >= 2) word |= 1u << 27;
  if (loop) word |= 1u << 25;
  return word;
}

VoiceDriver::Image VoiceDriver::BuildImage(const VoiceRegisterSet& r, bool is3d, std::uint32_t format) {
  Image image;
  static constexpr unsigned kShift[6] = {0, 5, 10, 16, 21, 26};
  for (unsigned i = 0; i < 6; ++i) image.bins |= static_cast<std::uint32_t>(r.mixbins[i] & 0x1F) << kShift[i];
  image.format = (format & ~0x3FFu) | (r.mixbins[6] & 0x1Fu) | (r.mixbins[7] & 0x1Fu) << 5;
  image.volume[0] = r.volumeA[0];
  image.volume[1] = r.volumeB[0];
  image.volume[2] = r.volumeC[0];
  image.pitch = r.pitch;
  image.misc = is3d ? r.misc : 0;
  image.filter = is3d ? r.filter : 0;
  return image;
}

void VoiceDriver::BuildHrirEntry(const VoiceRegisterSet& r, std::uint32_t out[16]) const {
  const XbeAudioTables& t = model_.Tables();
  auto record = [&](std::int32_t index) -> const std::uint8_t* {
    const std::uint64_t at = static_cast<std::uint64_t>(static_cast<std::uint32_t>(index)) * 32;
    if (static_cast<std::uint32_t>(index) <= XbeAudioTables::kHrtfRecordCount - 1 && at + 32 <= t.hrtfRecords.size()) {
      return t.hrtfRecords.data() + at;
    }
    return t.fallbackHrtf.size() >= 32 ? t.fallbackHrtf.data() : nullptr;
  };
  const std::uint8_t* L = record(r.hrtf[0]);
  const std::uint8_t* R = record(r.hrtf[1]);
  if (!L || !R) {
    std::fill(out, out + 16, 0u);
    return;
  }
  for (unsigned k = 0; k < 15; ++k) {
    out[k] = L[2 * k] | R[2 * k] << 8 | L[2 * k + 1] << 16 | static_cast<std::uint32_t>(R[2 * k + 1]) << 24;
  }
  const std::int32_t delay = r.azimuth < 0 ? -static_cast<std::int8_t>(R[31]) : static_cast<std::int8_t>(L[31]);
  out[15] = L[30] | R[30] << 8 | static_cast<std::uint32_t>(delay) << 25;
}

VoiceDriver::Slot* VoiceDriver::Find(std::uint32_t id) {
  const auto it = slots_.find(id);
  return it == slots_.end() ? nullptr : &it->second;
}

unsigned VoiceDriver::TakeHardwareVoice(bool is3d) {
  const unsigned first = is3d ? 0 : 64, end = is3d ? 64 : 256;
  for (unsigned v = first; v < end; ++v) {
    if (!voiceUsed_[v]) return v;
  }
  return kNoHardwareVoice;
}

bool VoiceDriver::CreateStreamVoice(std::uint32_t id, const VoiceFormat& format, const VoiceRegisterSet& registers) {
  FreeVoice(id);
  const unsigned v = TakeHardwareVoice(format.is3d != 0);
  if (v == kNoHardwareVoice) return false;
  voiceUsed_[v] = 1;
  Slot& slot = slots_[id];
  slot.voice = v;
  slot.is3d = format.is3d != 0;
  slot.format = FormatWord(format, false) | kStreamFormatBit;
  slot.miscBits = kStreamMiscBits;
  Image image = BuildImage(registers, slot.is3d, slot.format);
  image.misc |= kStreamMiscBits;
  Write(0x2F8, v);
  Write(0x304, image.format);
  Write(0x318, image.misc);
  for (std::uint32_t m : {0x308u, 0x30Cu, 0x310u, 0x314u, 0x350u, 0x36Cu, 0x370u, 0x374u}) Write(m, 0);
  Write(0x378, image.filter);
  Write(0x300, image.bins);
  Write(0x360, image.volume[0]);
  Write(0x364, image.volume[1]);
  Write(0x368, image.volume[2]);
  Write(0x37C, image.pitch);
  Write(0x31C, 0xFFFF);
  slot.last = image;
  return true;
}

void VoiceDriver::PlayBufferVoice(std::uint32_t id, const VoiceFormat& format, bool loop,
                                  const VoiceRegisterSet& registers) {
  FreeVoice(id);
  const unsigned v = TakeHardwareVoice(format.is3d != 0);
  if (v == kNoHardwareVoice || !format.data || format.size == 0) return;
  voiceUsed_[v] = 1;
  Slot& slot = slots_[id];
  slot.voice = v;
  slot.is3d = format.is3d != 0;
  slot.format = FormatWord(format, loop);

  // First fit over SGE pages 1 to 0x7FFF.
  const std::uint64_t n = (std::uint64_t{format.size} + kPageBytes - 1) / kPageBytes;
  std::uint32_t first = 0;
  std::uint64_t run = 0;
  for (std::uint32_t p = 1; p < kSgePages && run < n; ++p) {
    if (pageUsed_[p]) {
      run = 0;
      continue;
    }
    if (run++ == 0) first = p;
  }
  if (run < n) {
    voiceUsed_[v] = 0;
    slots_.erase(id);
    return;
  }
  std::fill(pageUsed_.begin() + first, pageUsed_.begin() + first + n, 1);
  slot.guest = map_.Map(format.data, format.size, 0);
  slot.firstPage = first;
  slot.pageCount = static_cast<std::uint32_t>(n);
  for (std::uint32_t k = 0; k < n; ++k) {
    Write(0x804, first + k);
    Write(0x808, slot.guest + kPageBytes * k);
  }
  const std::uint32_t channels = std::max<std::uint32_t>(1, format.channels);
  const std::uint32_t samples = format.tag == 0x69
                                    ? format.size / (channels * 36) * 64
                                    : format.size / (channels * std::max<std::uint32_t>(1, format.bitsPerSample / 8u));
  Write(0x2F8, v);
  Write(0x2FC, 1);
  for (std::uint32_t m : {0x308u, 0x30Cu, 0x310u, 0x314u, 0x350u, 0x36Cu, 0x370u, 0x374u}) Write(m, 0);
  Write(0x3A0, first << 12);
  Write(0x3DC, samples ? samples - 1 : 0);
  Write(0x3A4, 0);
  Write(0x2FC, 0);
  WriteVoiceRegisters(slot, registers, true);
  Write(0x120, slot.is3d ? 0x2FFFF : 0x1FFFF);
  Write(0x124, v);
  Write(0x140, v);
}

void VoiceDriver::WriteVoiceRegisters(Slot& slot, const VoiceRegisterSet& registers, bool full) {
  Image image = BuildImage(registers, slot.is3d, slot.format);
  image.misc |= slot.miscBits;
  const unsigned v = slot.voice;
  Write(0x2F8, v);
  Write(0x2FC, 1);
  const Image& last = slot.last;
  if (full || image.bins != last.bins) Write(0x300, image.bins);
  if (full || image.format != last.format) Write(0x304, image.format);
  if (full || image.volume[0] != last.volume[0]) Write(0x360, image.volume[0]);
  if (full || image.volume[1] != last.volume[1]) Write(0x364, image.volume[1]);
  if (full || image.volume[2] != last.volume[2]) Write(0x368, image.volume[2]);
  if (full || image.pitch != last.pitch) Write(0x37C, image.pitch);
  if (full || image.misc != last.misc) Write(0x318, image.misc);
  if (full || image.filter != last.filter) Write(0x378, image.filter);
  Write(0x2FC, 0);
  if (slot.is3d) {
    std::uint32_t entry[16];
    BuildHrirEntry(registers, entry);
    if (!slot.hrirWritten || std::memcmp(entry, slot.hrir, sizeof entry) != 0) {
      // Each 3D voice owns entries 2v and 2v + 1 and alternates, so the mixer never reads
      // an entry while it is being rewritten.
      slot.bank ^= 1;
      const std::uint32_t e = 2 * v + slot.bank;
      Write(0x160, e);
      for (unsigned k = 0; k < 16; ++k) Write(0x400 + 4 * k, entry[k]);
      Write(0x2F8, v);
      Write(0x31C, e);
      std::memcpy(slot.hrir, entry, sizeof entry);
      slot.hrirWritten = true;
    }
  } else if (full) {
    Write(0x31C, 0xFFFF);
  }
  slot.last = image;
}

void VoiceDriver::UpdateVoice(std::uint32_t id, const VoiceRegisterSet& registers) {
  if (Slot* slot = Find(id)) WriteVoiceRegisters(*slot, registers, false);
}

void VoiceDriver::SetPaused(std::uint32_t id, bool paused) {
  if (Slot* slot = Find(id)) Write(0x140, (paused ? 1u << 18 : 0u) | slot->voice);
}

void VoiceDriver::SetPlayOffset(std::uint32_t id, std::uint32_t sample) {
  Slot* slot = Find(id);
  if (!slot) return;
  Write(0x2F8, slot->voice);
  Write(0x2FC, 1);
  Write(0x3D8, sample);
  Write(0x2FC, 0);
}

void VoiceDriver::RestartVoice(std::uint32_t id, bool paused) {
  Slot* slot = Find(id);
  if (!slot) return;
  slot->format |= 0x800000;
  const std::uint32_t format = (slot->format & ~0x3FFu) | (slot->last.format & 0x3FF);
  Write(0x2F8, slot->voice);
  Write(0x2FC, 1);
  Write(0x304, format);
  Write(0x120, slot->is3d ? 0x2FFFF : 0x1FFFF);
  Write(0x124, slot->voice);
  Write(0x140, (paused ? 1u << 18 : 0u) | slot->voice);
  Write(0x2FC, 0);
  slot->last.format = format;
}

void VoiceDriver::StopVoice(std::uint32_t id) {
  Slot* slot = Find(id);
  if (!slot) return;
  slot->format &= ~(0x800000u | 0x2000000u);
  const std::uint32_t format = (slot->format & ~0x3FFu) | (slot->last.format & 0x3FF);
  Write(0x2F8, slot->voice);
  Write(0x304, format);
  Write(0x128, slot->voice);
  slot->last.format = format;
}

void VoiceDriver::FreeVoice(std::uint32_t id) {
  Slot* slot = Find(id);
  if (!slot) return;
  Write(0x128, slot->voice);
  voiceUsed_[slot->voice] = 0;
  if (slot->guest) map_.Unmap(slot->guest);
  std::fill(pageUsed_.begin() + slot->firstPage, pageUsed_.begin() + slot->firstPage + slot->pageCount, 0);
  slots_.erase(id);
}

unsigned VoiceDriver::GetHardwareVoice(std::uint32_t id) const {
  const auto it = slots_.find(id);
  return it == slots_.end() ? kNoHardwareVoice : it->second.voice;
}

bool VoiceDriver::IsVoiceFinished(std::uint32_t id, const vp::VpVoiceEngine& engine) const {
  const unsigned v = GetHardwareVoice(id);
  return v == kNoHardwareVoice || engine.IsVoiceFinished(v);
}

}  // namespace zov::audio

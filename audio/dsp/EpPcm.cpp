/*
 * Recovers mixing weights from DSP module code held in an XBE image and applies them to blocks of
 * 24-bit samples. Each module's virtual address is turned into a file offset, its instruction
 * words are scanned for load and store pairs, and the result fills the state that both mixers
 * read. The mixers add five products per output sample in 64 bits and round once at the end, as a
 * DSP accumulator does. The state must be filled before mixing; zero weights give silence.
 */
#include "audio/dsp/EpPcm.h"

#include <cstring>

#include "base/LittleEndian.h"

namespace zov::audio::dsp {

namespace {

// Bit 23 moves to bit 31 and the arithmetic shift back copies it down, so 0xFFFFFF becomes -1;
// bits 24-31 of the input are dropped.
std::int64_t Sext24(std::uint32_t v) { return static_cast<std::int32_t>(v << 8) >> 8; }

bool UsableXbe(const std::vector<std::uint8_t>& xbe) {
  return xbe.size() >= 512 && std::memcmp(xbe.data(), "XBEH", 4) == 0;
}

}  // namespace

std::uint64_t XbeFileOffset(const std::vector<std::uint8_t>& xbe, std::uint32_t address, std::uint32_t length) {
  if (!UsableXbe(xbe)) return 0;
  const std::uint32_t base = ReadLe32(xbe, 0x104);
  const std::uint32_t count = ReadLe32(xbe, 0x11C);
  const std::int64_t headers = static_cast<std::int64_t>(ReadLe32(xbe, 0x120)) - base;
  // All arithmetic in 64 bits: a section's fields are outside input.
  // Headers before the file's start read as zeros and hold nothing: start at the first inside.
  const std::uint64_t first = headers < 0 ? static_cast<std::uint64_t>(-headers + 55) / 56 : 0;
  for (std::uint64_t i = first; i < count; ++i) {
    const std::int64_t h = headers + static_cast<std::int64_t>(56 * i);
    if (h >= static_cast<std::int64_t>(xbe.size())) break;
    if (h < 0) continue;
    const std::uint64_t va = ReadLe32(xbe, h + 4), raw = ReadLe32(xbe, h + 12), rawSize = ReadLe32(xbe, h + 16);
    // The first test keeps address - va from wrapping. The bytes stored in the file, not the
    // virtual size, must hold the range.
    if (va > address || rawSize < (address - va) + std::uint64_t{length}) continue;
    if (raw + rawSize > xbe.size()) continue;
    return address - va + raw;
  }
  return 0;
}

bool ReadEpModule(const std::vector<std::uint8_t>& xbe, std::uint32_t address, std::uint32_t module,
                  std::int32_t* coefficients, std::uint32_t count) {
  std::uint64_t h = XbeFileOffset(xbe, address, 16);
  if (h == 0) return false;
  const std::uint32_t size = ReadLe32(xbe, h + 4);
  if (ReadLe32(xbe, h) != 0xD01B40 || size > 4096 || ReadLe32(xbe, h + 8) != (module << 16) + 370) return false;
  // The first lookup covered just the 16 header bytes; this one requires the whole module to lie
  // in one section.
  h = XbeFileOffset(xbe, address, 16 + 4 * size);
  if (h == 0) return false;
  constexpr std::uint32_t kLoad = 370, kScanStart = 412;
  auto word = [&](std::uint32_t p) { return ReadLe32(xbe, h + 16 + 4 * std::uint64_t{p - kLoad}) & 0xFFFFFF; };
  std::vector<bool> stored(count, false);
  // The last value loaded stays until the next load, so several stores in a row can share it.
  std::uint32_t g = 0;
  for (std::uint32_t p = kScanStart; p + 1 < kLoad + size; p += 2) {
    const std::uint32_t op = word(p), operand = word(p + 1);
    if (op == 0x44F400) {
      g = operand;
    } else if (op == 0x4C7000) {
      if (operand >= count) return false;
      coefficients[operand] = static_cast<std::int32_t>(Sext24(g));
      stored[operand] = true;
    } else {
      break;
    }
  }
  for (bool s : stored) {
    if (!s) return false;
  }
  return true;
}

bool FindEpPcmModules(EpPcmState& state, const std::vector<std::uint8_t>& xbe, std::string& error) {
  // Filled aside, because ReadEpModule may write some coefficients before it fails; the caller's
  // then stay as they were.
  EpPcmState found;
  if (ReadEpModule(xbe, kEpModule6Address, 6, found.coefficients, 10) &&
      ReadEpModule(xbe, kEpModule5Address, 5, found.coefficients + 10, 5)) {
    found.found = true;
    state = found;
    return true;
  }
  state.found = false;
  error = "default.xbe: EP PCM modules 5 / 6 not found";
  return false;
}

std::int32_t EpOut(std::int64_t sum) {
  constexpr std::uint64_t kMask56 = (std::uint64_t{1} << 56) - 1;
  const std::uint64_t doubled = static_cast<std::uint64_t>(sum) * 2;
  std::uint64_t s = (doubled + 0x800000) & kMask56;
  // A sum of 0x400000 doubles to exactly one half and gives 0; 0xC00000 is one and a half and
  // gives 2.
  if ((doubled & 0xFFFFFF) == 0x800000) s &= ~(std::uint64_t{1} << 24);  // half-way: round to even
  const std::uint32_t top = static_cast<std::uint32_t>(s >> 47);          // bits 47-55
  // Equal bits 47-55 mean the value fits in 24 bits. The product of two 0x800000 operands doubles
  // to bit 47 alone, so it saturates to 0x7FFFFF.
  if (top == 0 || top == 0x1FF) return static_cast<std::int32_t>(static_cast<std::uint32_t>(s >> 24) << 8) >> 8;
  return (s >> 55) ? -0x800000 : 0x7FFFFF;
}

void EpPcmStereo(const EpPcmState& state, const std::int32_t* const* ch, unsigned samples, std::int32_t* left,
                 std::int32_t* right) {
  const std::int32_t* w = state.coefficients;
  for (unsigned i = 0; i < samples; ++i) {
    std::int64_t l = 0, r = 0;
    for (unsigned c = 0; c < 5; ++c) {
      const std::int64_t x = Sext24(static_cast<std::uint32_t>(ch[c][i]));
      // Weights are interleaved: channel 3 uses index 6 for left and 7 for right.
      l += x * Sext24(static_cast<std::uint32_t>(w[2 * c]));
      r += x * Sext24(static_cast<std::uint32_t>(w[2 * c + 1]));
    }
    left[i] = EpOut(l);
    right[i] = EpOut(r);
  }
}

void EpPcmMono(const EpPcmState& state, const std::int32_t* const* ch, unsigned samples, std::int32_t* out) {
  const std::int32_t* w = state.coefficients + 10;
  for (unsigned i = 0; i < samples; ++i) {
    std::int64_t m = 0;
    for (unsigned c = 0; c < 5; ++c) {
      m += Sext24(static_cast<std::uint32_t>(ch[c][i])) * Sext24(static_cast<std::uint32_t>(w[c]));
    }
    out[i] = EpOut(m);
  }
}

}  // namespace zov::audio::dsp

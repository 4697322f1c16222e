/*
 * Checks the effects image and the executive, hands them to the GP and turns each processed frame
 * into rows of signed samples. Loading works on local copies and fills the members once all checks
 * have passed; the boot then reads them back through this object. A frame goes from the mixbin
 * pointers into the GP's input, through one GP run, out of the rings in scratch memory, and lastly
 * through the two EP mixes. Load must succeed before frames can run.
 */
#include "audio/dsp/GpHost.h"

#include <cstring>

#include "base/LittleEndian.h"

namespace zov::audio::dsp {

namespace {

bool Fail(std::string& error, const char* text) {
  error = text;
  return false;
}

// The file offset of the executive, 0 when no section holds it (all arithmetic in 64 bits).
std::uint64_t ExecutiveOffset(const std::vector<std::uint8_t>& xbe) {
  if (xbe.size() < 512 || std::memcmp(xbe.data(), "XBEH", 4) != 0) return 0;
  const std::uint64_t a = kGpExecutiveAddress, n = kGpExecutiveBytes;
  const std::uint32_t count = ReadLe32(xbe, 0x11C);
  // The header table is given as a virtual address; subtracting the image base makes it a file
  // offset.
  const std::int64_t headers = static_cast<std::int64_t>(ReadLe32(xbe, 0x120)) - ReadLe32(xbe, 0x104);
  // Headers before the file's start read as zeros and hold nothing: start at the first inside.
  const std::uint64_t first = headers < 0 ? static_cast<std::uint64_t>(-headers + 55) / 56 : 0;
  for (std::uint64_t i = first; i < count; ++i) {
    const std::int64_t h = headers + static_cast<std::int64_t>(56 * i);
    if (h >= static_cast<std::int64_t>(xbe.size())) break;
    if (h < 0) continue;
    const std::uint64_t va = ReadLe32(xbe, h + 4), vsize = ReadLe32(xbe, h + 8);
    const std::uint64_t raw = ReadLe32(xbe, h + 12), rawSize = ReadLe32(xbe, h + 16);
    // Testing a < va first keeps a - va from wrapping in the later terms. Unlike XbeFileOffset,
    // this also requires the virtual size to hold the range.
    if (a < va || va + vsize < a + n || rawSize < n + (a - va) || raw + rawSize > xbe.size()) continue;
    return raw + (a - va);
  }
  return 0;
}

// Output rows of GP channels 0-5.
constexpr unsigned kChannelRow[6] = {0, 2, 1, 4, 5, 3};

}  // namespace

void DescrambleEffectCode(std::uint8_t*, std::uint64_t, const std::uint8_t*) {}

bool GpHost::LoadImages(const std::vector<std::uint8_t>& image, const std::vector<std::uint8_t>& xbe,
                        std::string& error) {
  image_.clear();
  effects_.clear();
  executive_.clear();

  // The GP executive: a section's virtual range and its raw data must both hold it.
  std::vector<std::uint8_t> executive;
  if (const std::uint64_t at = ExecutiveOffset(xbe)) {
    executive.assign(xbe.begin() + at, xbe.begin() + at + kGpExecutiveBytes);
  }
  if (executive.empty()) return Fail(error, "default.xbe: no DSOUND executive");
  // Each DSP word has 24 bits and is stored in four bytes, so the top byte must be zero.
  for (std::uint32_t i = 0; i < kGpExecutiveBytes; i += 4) {
    if (executive[i + 3] != 0) return Fail(error, "default.xbe: the GP executive is not DSP code");
  }
  if (ReadLe32(executive, 0) != 0x0BF080) return Fail(error, "default.xbe: unexpected GP executive");

  // The effects image, checked on a copy.
  std::vector<std::uint8_t> copy = image;
  if (copy.size() < kEffectsCodeOffset) return Fail(error, "dsstdfx.bin: too short");
  std::uint32_t header[6];
  for (unsigned i = 0; i < 6; ++i) header[i] = ReadLe32(copy, kEffectsHeaderOffset + 4 * i);
  // Every offset below in 64 bits: the header words are outside input.
  const std::uint64_t t = header[1], u = header[2], v = header[3];
  if (u != kEffectsCodeOffset + 4 * t) return Fail(error, "dsstdfx.bin: inconsistent header");
  const std::uint64_t T = kEffectsCodeOffset + 4 * (t + v);
  const std::uint64_t n = T + 4 <= copy.size() ? ReadLe32(copy, T) : 0;
  if (n == 0 || n > 64) return Fail(error, "dsstdfx.bin: bad effect count");
  if (copy.size() < T + 8 + 32 * n + 8 * n) return Fail(error, "dsstdfx.bin: truncated");
  std::uint8_t* entries = copy.data() + T + 8 + 32 * n;
  DescrambleEffectCode(entries, 8 * n, nullptr);
  std::vector<EffectRecord> effects(n);
  std::uint64_t c = kEffectsCodeOffset;
  for (std::uint64_t k = 0; k < n; ++k) {
    EffectRecord& e = effects[k];
    for (unsigned w = 0; w < 8; ++w) e.words[w] = ReadLe32(copy, T + 8 + 32 * k + 4 * w);
    const std::uint64_t size = e.CodeSize();
    // The code blocks lie back to back from kEffectsCodeOffset. Staying below u, in whole words,
    // keeps the byte checks below inside the copy.
    if (c + size > u || size % 4 != 0) return Fail(error, "dsstdfx.bin: bad effect map");
    DescrambleEffectCode(copy.data() + c, size, entries + 8 * k);
    for (std::uint64_t i = 0; i < size; i += 4) {
      if (copy[c + i + 3] != 0) return Fail(error, "dsstdfx.bin: descrambling failed (wrong image?)");
    }
    if (e.StateStart() < u || std::uint64_t{e.StateStart()} + e.StateSize() > u + 4 * v) {
      return Fail(error, "dsstdfx.bin: bad effect state range");
    }
    c += size;
  }
  std::memcpy(header_, header, sizeof header_);
  executive_ = std::move(executive);
  effects_ = std::move(effects);
  image_ = std::move(copy);
  return true;
}

bool GpHost::Load(const std::vector<std::uint8_t>& image, const std::vector<std::uint8_t>& xbe, std::string& error) {
  if (!LoadImages(image, xbe, error)) return false;
  if (!FindEpPcmModules(ep_, xbe, error)) return false;
  // The GP keeps a pointer to this host and reads its images and header later, so the host must
  // stay at the same address after the boot.
  if (!gp_.Boot(*this)) {
    error = gp_.Error();
    return false;
  }
  return true;
}

bool GpHost::RunFrame(const std::int32_t* const* mixbins, std::int32_t* rows) {
  std::uint32_t* input = gp_.MixbinInput();
  for (unsigned b = 0; b < 32; ++b) {
    // A skipped bin is silent because ProcessFrame zeroes the input once it has taken it.
    if (!mixbins[b]) continue;
    for (unsigned s = 0; s < 32; ++s) input[32 * b + s] = static_cast<std::uint32_t>(mixbins[b][s]) & 0xFFFFFF;
  }
  if (!gp_.ProcessFrame()) return false;
  const std::uint32_t* x = gp_.Core()->XMemory();
  for (unsigned c = 0; c < 6; ++c) {
    // Each channel's ring ends at the DSP's write position; the frame is the 32 words behind it.
    const std::uint32_t p = x[41 + 7 * c];
    std::int32_t* row = rows + 32 * kChannelRow[c];
    for (unsigned k = 0; k < 32; ++k) {
      // The ring is 2048 bytes and a frame 128. With p = 0 the subtraction wraps and the mask
      // gives 0x780, so the frame is read from the ring's last 128 bytes.
      const std::uint64_t at = 0x8000 + 0x800C + ((p + 4 * k - 128) & 0x7FF);
      row[k] = static_cast<std::int32_t>(gp_.ScratchWord(at) << 8) >> 8;
    }
  }
  const std::int32_t* channels[5];
  // The mixes take GP channel order, not row order: channel 1 is row 2. Row 3, channel 5, is in
  // neither mix.
  for (unsigned c = 0; c < 5; ++c) channels[c] = rows + 32 * kChannelRow[c];
  EpPcmStereo(ep_, channels, 32, rows + 32 * 6, rows + 32 * 7);
  EpPcmMono(ep_, channels, 32, rows + 32 * 8);
  return true;
}

}  // namespace zov::audio::dsp

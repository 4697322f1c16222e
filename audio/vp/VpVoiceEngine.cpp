#include "audio/vp/VpVoiceEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zov::audio::vp {

namespace {

constexpr int kAdpcmIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
constexpr int kAdpcmStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

constexpr unsigned kAdpcmBlockBytes = 36;   // per channel: 4-byte header, 32 bytes of codes
constexpr unsigned kAdpcmBlockSamples = 64;
constexpr unsigned kHrirTaps = 31;
constexpr unsigned kTapWindow = 32;         // taps rounded up; the extra tap has coefficient 0
constexpr unsigned kHistory = 128;
constexpr int kHrtfShift = 9;
constexpr unsigned kSslWalkLimit = 34;
constexpr std::uint32_t kWindowBytes = 128;
constexpr std::uint32_t kRunSamples = 64;

std::int32_t SignMagnitude(std::uint32_t byte) {
  const auto magnitude = static_cast<std::int32_t>(byte & 0x7F);
  return (byte & 0x80) ? -magnitude : magnitude;
}

std::uint64_t PitchStep(std::int16_t pitch) {
  return static_cast<std::uint64_t>(std::nearbyint(std::exp2(pitch / 4096.0) * 4294967296.0));
}

std::uint32_t LittleEndian32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// The magnitude a code adds at each step index: step / 8, plus step for bit 2, step / 2 for
// bit 1 and step / 4 for bit 0, each shifted on its own. Tabulated, the decode loop has no
// branch on the code.
struct AdpcmDiffTable {
  int diff[89][8];
  constexpr AdpcmDiffTable() : diff() {
    for (int index = 0; index < 89; ++index) {
      const int step = kAdpcmStepTable[index];
      for (int code = 0; code < 8; ++code) {
        diff[index][code] = (step >> 3) + ((code & 4) ? step : 0) + ((code & 2) ? step >> 1 : 0) + ((code & 1) ? step >> 2 : 0);
      }
    }
  }
};
constexpr AdpcmDiffTable kAdpcmDiff;

}  // namespace

void DecodeAdpcmBlock(const std::uint32_t* words, std::int16_t* destination, unsigned channel_stride) {
  const std::uint32_t header = words[0];
  int predicted = static_cast<std::int16_t>(header & 0xFFFF);
  int index = std::min<int>((header >> 16) & 0xFF, 88);
  destination[0] = static_cast<std::int16_t>(predicted);
  // The block carries 64 codes per channel but only 63 follow the header sample.
  for (unsigned i = 0; i < kAdpcmBlockSamples - 1; ++i) {
    const std::uint32_t word = words[channel_stride * (i / 8 + 1)];
    const unsigned code = (word >> ((i % 8) * 4)) & 0xF;
    const int diff = kAdpcmDiff.diff[index][code & 7];
    predicted = std::clamp(predicted + ((code & 8) ? -diff : diff), -32768, 32767);
    destination[(i + 1) * channel_stride] = static_cast<std::int16_t>(predicted);
    index = std::clamp(index + kAdpcmIndexTable[code], 0, 88);
  }
}

struct VpVoiceEngine::VoiceState {
  std::uint32_t on_count = 0;
  std::uint64_t position = 0;  // bits 32-63 sample index, bits 0-31 fraction
  bool finished = false;
  // The 3D history: every sample is stored twice, 128 apart, so that the taps of any
  // output sample are one contiguous run. Channel 0 always fits 16 bits.
  std::int16_t history[2 * kHistory] = {};
  std::uint32_t history_write = 0;
  std::int32_t filter[5] = {};
  // The decoded ADPCM block of a stream voice (keyed by block and segment) and its key.
  std::int64_t adpcm_key = -1;
  std::int16_t adpcm[2 * kAdpcmBlockSamples] = {};  // interleaved by channel
  // A buffer voice keeps its two latest blocks, so that interpolating across a block
  // boundary decodes each block once.
  std::int64_t buffer_block_key[2] = {-1, -1};
  std::int16_t buffer_block[2][2 * kAdpcmBlockSamples] = {};
  std::uint8_t buffer_block_newest = 0;
  std::uint8_t current_ssl = 0;                     // 0 = A, 1 = B
  std::uint32_t segments_played = 0;
  // The step of the last pitch seen, so the exponential runs only when the pitch changes.
  std::uint32_t pitch_register = 0;
  std::uint64_t pitch_step = std::uint64_t{1} << 32;
  // Sample bytes read this frame. Kept only within a frame: between frames the game may
  // rewrite its buffers.
  bool window_valid = false;
  bool window_sge = false;
  std::uint32_t window_start = 0;
  std::uint8_t window[kWindowBytes] = {};
};

struct VpVoiceEngine::SourceRun {
  std::uint64_t start = 0;
  std::uint32_t count = 0;
  std::int16_t samples[2][kRunSamples];
};

struct VpVoiceEngine::VoiceSetup {
  unsigned channels;
  unsigned container;
  bool loop;
  std::uint64_t end;
  std::uint64_t loop_start;
  std::uint64_t loop_length;
};

VpVoiceEngine::VpVoiceEngine(const VpFrontEnd& front_end, VpMemory& memory)
    : front_end_(front_end), memory_(memory), states_(kVoiceCount), gain_(4096) {
  for (unsigned i = 0; i < 4096; ++i) {
    gain_[i] = static_cast<std::int32_t>(std::lround(std::pow(10.0, -static_cast<double>(i) / 1280.0) * 32768.0));
  }
}

VpVoiceEngine::~VpVoiceEngine() = default;

bool VpVoiceEngine::IsVoiceFinished(unsigned voice) const {
  const VoiceState& t = states_[voice & 0xFF];
  return t.on_count == front_end_.Voice(voice).on_count && t.finished;
}

std::uint32_t VpVoiceEngine::GetVoicePosition(unsigned voice) const {
  return static_cast<std::uint32_t>(states_[voice & 0xFF].position >> 32);
}

void VpVoiceEngine::MixFrame(std::int32_t* output) {
  Accumulators acc = {};
  for (unsigned v = 0; v < kVoiceCount; ++v) MixVoice(v, acc);
  for (unsigned b = 0; b < kMixbinCount; ++b) {
    const unsigned shift = front_end_.SubmixHeadroom(b);
    for (unsigned s = 0; s < kFrameSamples; ++s) {
      output[b * kFrameSamples + s] = static_cast<std::int32_t>(std::clamp<std::int64_t>(acc[b][s] >> shift, -0x800000, 0x7FFFFF));
    }
  }
}

bool VpVoiceEngine::ReadSge(std::uint32_t offset, std::uint8_t* destination, std::uint32_t length) {
  bool ok = true;
  while (length > 0) {
    const std::uint32_t in_page = offset & 0xFFF;
    const std::uint32_t n = std::min(length, 4096 - in_page);
    ok &= memory_.Read(front_end_.SgePage(offset >> 12) + in_page, destination, n);
    destination += n;
    offset += n;
    length -= n;
  }
  return ok;
}

void VpVoiceEngine::ReadSampleBytes(VoiceState& t, bool sge, std::uint32_t address, std::uint8_t* out,
                                    std::uint32_t length) {
  if (t.window_valid && t.window_sge == sge) {
    const std::uint32_t at = address - t.window_start;
    if (at <= kWindowBytes - length) {
      std::memcpy(out, t.window + at, length);
      return;
    }
  }
  // The window is kept only when every byte of it was mapped; then each byte is what a
  // read of its own would give. Otherwise this sample is read on its own.
  const bool ok = sge ? ReadSge(address, t.window, kWindowBytes) : memory_.Read(address, t.window, kWindowBytes);
  t.window_valid = ok;
  if (ok) {
    t.window_sge = sge;
    t.window_start = address;
    std::memcpy(out, t.window, length);
  } else if (sge) {
    ReadSge(address, out, length);
  } else {
    memory_.Read(address, out, length);
  }
}

void VpVoiceEngine::DecodeCache(std::int16_t* destination, const std::uint8_t* block, unsigned channels) {
  std::uint32_t words[2 * kAdpcmBlockBytes / 4];
  for (unsigned i = 0; i < channels * kAdpcmBlockBytes / 4; ++i) words[i] = LittleEndian32(block + 4 * i);
  for (unsigned c = 0; c < channels; ++c) DecodeAdpcmBlock(words + c, destination + c, channels);
}

const std::int16_t* VpVoiceEngine::BufferAdpcmBlock(VoiceState& t, const VpVoiceRecord& r, unsigned channels,
                                                    std::uint32_t block) {
  for (unsigned i = 0; i < 2; ++i) {
    if (t.buffer_block_key[i] == block) return t.buffer_block[i];
  }
  const unsigned slot = t.buffer_block_newest ^ 1;
  std::uint8_t raw[2 * kAdpcmBlockBytes];
  ReadSge(r.buffer_base + block * channels * kAdpcmBlockBytes, raw, channels * kAdpcmBlockBytes);
  DecodeCache(t.buffer_block[slot], raw, channels);
  t.buffer_block_key[slot] = block;
  t.buffer_block_newest = static_cast<std::uint8_t>(slot);
  return t.buffer_block[slot];
}

int VpVoiceEngine::ReadBufferSample(VoiceState& t, const VpVoiceRecord& r, const VoiceSetup& v, std::uint32_t f,
                                    unsigned c) {
  const std::uint32_t ch = v.channels;
  std::uint8_t bytes[2];
  switch (v.container) {
    case 0:
      ReadSge(r.buffer_base + f * ch + c, bytes, 1);
      return (bytes[0] - 128) * 256;
    case 1:
      ReadSge(r.buffer_base + (f * ch + c) * 2, bytes, 2);
      return static_cast<std::int16_t>(bytes[0] | bytes[1] << 8);
    case 2:
      return BufferAdpcmBlock(t, r, ch, f >> 6)[(f & 63) * ch + c];
    default:
      return 0;
  }
}

void VpVoiceEngine::FillRun(VoiceState& t, const VpVoiceRecord& r, const VoiceSetup& v, SourceRun& run,
                            std::uint64_t f) {
  // Callers pass f <= end offset, so the run never reaches past the last sample.
  const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(kRunSamples, v.end - f + 1));
  const auto first = static_cast<std::uint32_t>(f);
  const std::uint32_t ch = v.channels;
  run.start = f;
  run.count = count;
  switch (v.container) {
    case 0:
    case 1: {
      const std::uint32_t size = v.container == 0 ? 1 : 2;
      std::uint8_t raw[kRunSamples * 2 * 2];
      // One read for the whole run counts only when every byte was mapped; then each byte
      // is what a read of its own would give. Otherwise each sample is read on its own.
      if (!ReadSge(r.buffer_base + first * ch * size, raw, count * ch * size)) {
        for (std::uint32_t k = 0; k < count; ++k) {
          for (std::uint32_t c = 0; c < ch; ++c) {
            run.samples[c][k] = static_cast<std::int16_t>(ReadBufferSample(t, r, v, first + k, c));
          }
        }
        return;
      }
      if (size == 2) {
        for (std::uint32_t c = 0; c < ch; ++c) {
          for (std::uint32_t k = 0; k < count; ++k) {
            const std::uint8_t* b = raw + (k * ch + c) * 2;
            run.samples[c][k] = static_cast<std::int16_t>(b[0] | b[1] << 8);
          }
        }
      } else {
        for (std::uint32_t c = 0; c < ch; ++c) {
          for (std::uint32_t k = 0; k < count; ++k) run.samples[c][k] = static_cast<std::int16_t>((raw[k * ch + c] - 128) * 256);
        }
      }
      return;
    }
    case 2:
      for (std::uint32_t k = 0; k < count;) {
        const std::uint32_t index = first + k;
        const std::int16_t* block = BufferAdpcmBlock(t, r, ch, index >> 6);
        const std::uint32_t n = std::min(count - k, 64 - (index & 63));
        for (std::uint32_t c = 0; c < ch; ++c) {
          const std::int16_t* from = block + (index & 63) * ch + c;
          for (std::uint32_t i = 0; i < n; ++i) run.samples[c][k + i] = from[i * ch];
        }
        k += n;
      }
      return;
    default:
      for (std::uint32_t c = 0; c < ch; ++c) std::fill_n(run.samples[c], count, std::int16_t{0});
      return;
  }
}

int VpVoiceEngine::FetchBufferSample(VoiceState& t, const VpVoiceRecord& r, const VoiceSetup& v, SourceRun& run,
                                     std::uint64_t f, unsigned c) {
  if (f > v.end) {
    if (!v.loop || v.end < v.loop_start) return 0;
    f = (f - v.end - 1) % v.loop_length + v.loop_start;
  }
  if (f - run.start >= run.count) FillRun(t, r, v, run, f);
  return run.samples[c][f - run.start];
}

int VpVoiceEngine::FetchStreamSample(VoiceState& t, const VpVoiceRecord& r, std::uint32_t g, std::uint64_t f,
                                     unsigned c) {
  const std::uint32_t length = front_end_.SslLengthWord(g) & 0xFFFF;
  if (f >= length) {
    // The sample lies in the segment that plays next.
    const std::uint32_t current = t.current_ssl ? r.ssl_b : r.ssl_a;
    const std::uint32_t other = t.current_ssl ? r.ssl_a : r.ssl_b;
    if (t.segments_played + 1 < (current & 0xFF)) {
      g = g + 1;
    } else if ((other & 0xFF) != 0) {
      g = (other >> 8) & 0xFFFF;
    } else {
      return 0;
    }
    if (f - length >= (front_end_.SslLengthWord(g) & 0xFFFF)) return 0;
    f -= length;
  }
  const std::uint32_t length_word = front_end_.SslLengthWord(g);
  const std::uint32_t offset = front_end_.SslOffsetWord(g);
  const unsigned channels = (length_word & 0x800000) ? 2 : 1;
  const auto index = static_cast<std::uint32_t>(f);
  const std::uint32_t j = c % channels + index * channels;
  std::uint8_t bytes[2];
  switch ((length_word >> 16) & 3) {
    case 0:
      ReadSampleBytes(t, false, offset + j, bytes, 1);
      return (bytes[0] - 128) * 256;
    case 1:
      ReadSampleBytes(t, false, offset + 2 * j, bytes, 2);
      return static_cast<std::int16_t>(bytes[0] | bytes[1] << 8);
    case 2: {
      const std::int64_t key = std::int64_t{index >> 6} | std::int64_t{g} << 24;
      if (t.adpcm_key != key) {
        std::uint8_t raw[2 * kAdpcmBlockBytes];
        memory_.Read(offset + channels * (index / kAdpcmBlockSamples) * kAdpcmBlockBytes, raw,
                     channels * kAdpcmBlockBytes);
        DecodeCache(t.adpcm, raw, channels);
        t.adpcm_key = key;
      }
      return t.adpcm[c % channels + (index & 63) * channels];
    }
    default:
      return 0;
  }
}

bool VpVoiceEngine::LocateStreamSegment(unsigned voice, VoiceState& t, const VpVoiceRecord& r,
                                        std::uint32_t& segment) {
  for (unsigned step = 0; step < kSslWalkLimit; ++step) {
    const std::uint32_t list = t.current_ssl ? r.ssl_b : r.ssl_a;
    const std::uint32_t count = list & 0xFF;
    if (t.segments_played < count) {
      const std::uint32_t g = ((list >> 8) & 0xFFFF) + t.segments_played;
      const std::uint32_t length = front_end_.SslLengthWord(g) & 0xFFFF;
      if ((t.position >> 32) < length) {
        segment = g;
        return true;
      }
      t.position -= std::uint64_t{length} << 32;
      ++t.segments_played;
    } else if (count != 0 || t.segments_played != 0) {
      if (notifications_) notifications_[voice * 4 + t.current_ssl] = 1;
      notification_flag_ = 1;
      t.current_ssl ^= 1;
      t.segments_played = 0;
    } else {
      return false;  // nothing armed: the voice waits without moving
    }
  }
  return false;
}

void VpVoiceEngine::MixVoice(unsigned voice, Accumulators& acc) {
  const VpVoiceRecord& r = front_end_.Voice(voice);
  VoiceState& t = states_[voice];
  if (r.on_count != t.on_count) {
    t = VoiceState{};
    t.on_count = r.on_count;
    if (r.current_offset_flag) t.position = std::uint64_t{r.current_offset} << 32;
  }
  if (!r.active || r.paused || t.finished) return;
  t.window_valid = false;

  const bool stereo = (r.format >> 27) & 1;
  const bool stream = (r.format >> 24) & 1;
  if ((r.pitch >> 16) != t.pitch_register) {
    t.pitch_register = r.pitch >> 16;
    t.pitch_step = PitchStep(static_cast<std::int16_t>(t.pitch_register));
  }
  VoiceSetup setup{};
  setup.channels = stereo ? 2 : 1;
  setup.container = r.format >> 30;
  setup.loop = (r.format >> 25) & 1;
  setup.end = r.end_offset;
  setup.loop_start = r.loop_start;
  setup.loop_length = setup.end - setup.loop_start + 1;

  // 3D filter taps, reversed so that tap k multiplies the sample k steps back.
  const bool hrir = (r.hrir_entry & 0xFFFF) != 0xFFFF;
  std::int16_t left[kTapWindow] = {}, right[kTapWindow] = {};
  unsigned left_delay = 0, right_delay = 0;
  if (hrir) {
    const std::uint32_t* e = front_end_.HrirEntry(r.hrir_entry);
    for (unsigned k = 0; k < kHrirTaps; ++k) {
      const std::uint32_t word = e[k / 2];
      const unsigned shift = (k & 1) ? 16 : 0;
      left[kHrirTaps - 1 - k] = static_cast<std::int16_t>(SignMagnitude((word >> shift) & 0xFF));
      right[kHrirTaps - 1 - k] = static_cast<std::int16_t>(SignMagnitude((word >> (shift + 8)) & 0xFF));
    }
    const int delay = static_cast<std::int32_t>(e[15]) >> 25;
    if (delay > 0) left_delay = static_cast<unsigned>(delay);
    if (delay < 0) right_delay = static_cast<unsigned>(-delay);
  }

  SourceRun run;
  std::int32_t ch0[kFrameSamples], ch1[kFrameSamples];
  unsigned n = 0;
  for (; n < kFrameSamples; ++n) {
    std::uint32_t segment = 0;
    if (stream) {
      if (!LocateStreamSegment(voice, t, r, segment)) break;
    } else {
      std::uint64_t p = t.position >> 32;
      if (p > setup.end) {
        if (!setup.loop || setup.end < setup.loop_start) {
          t.finished = true;
          break;
        }
        p -= (p - setup.loop_start) / setup.loop_length * setup.loop_length;
        t.position = p << 32 | (t.position & 0xFFFFFFFFu);
      }
    }
    const std::uint64_t p = t.position >> 32;
    const std::int64_t fraction = (t.position >> 16) & 0xFFFF;
    // Most samples find both neighbours in the frame's run; a run ends at the end offset,
    // so both lie inside the buffer and need no wrap.
    const std::uint64_t at = p - run.start;
    const bool in_run = !stream && at < run.count && at + 1 < run.count;
    std::int32_t value[2];
    for (unsigned c = 0; c < setup.channels; ++c) {
      std::int64_t a, b;
      if (in_run) {
        a = run.samples[c][at];
        b = run.samples[c][at + 1];
      } else if (stream) {
        a = FetchStreamSample(t, r, segment, p, c);
        b = FetchStreamSample(t, r, segment, p + 1, c);
      } else {
        a = FetchBufferSample(t, r, setup, run, p, c);
        b = FetchBufferSample(t, r, setup, run, p + 1, c);
      }
      value[c] = static_cast<std::int32_t>(a + ((fraction * (b - a)) >> 16));
    }
    ch0[n] = value[0];
    ch1[n] = stereo ? value[1] : value[0];
    t.position += t.pitch_step;
  }
  if (n == 0) return;

  std::int32_t hl[kFrameSamples], hr[kFrameSamples];
  if (hrir) {
    // All of the frame's samples go into the history first: the taps reach at most
    // 30 + 63 samples back, so with 32 new samples nothing still needed is overwritten,
    // and the filter then never reads a value just stored.
    const std::uint32_t w0 = t.history_write;
    for (unsigned s = 0; s < n; ++s) {
      const std::uint32_t at = (w0 + s) & (kHistory - 1);
      t.history[at] = t.history[at + kHistory] = static_cast<std::int16_t>(ch0[s]);
    }
    for (unsigned s = 0; s < n; ++s) {
      const std::uint32_t w = w0 + s;
      const std::int16_t* hl_taps = t.history + ((w - (kHrirTaps - 1) - left_delay) & (kHistory - 1));
      const std::int16_t* hr_taps = t.history + ((w - (kHrirTaps - 1) - right_delay) & (kHistory - 1));
      std::int32_t l = 0, rr = 0;
      for (unsigned m = 0; m < kTapWindow; ++m) l += std::int32_t{hl_taps[m]} * left[m];
      for (unsigned m = 0; m < kTapWindow; ++m) rr += std::int32_t{hr_taps[m]} * right[m];
      hl[s] = l >> kHrtfShift;
      hr[s] = rr >> kHrtfShift;
    }
    t.history_write = w0 + n;
  }

  // Slot i's signal before the filter.
  const std::int32_t* source[8];
  for (unsigned i = 0; i < 8; ++i) {
    source[i] = ((i & 1) && stereo) ? ch1 : ch0;
    if (hrir && i < 4) source[i] = i < 2 ? hl : hr;
  }
  // The one-pole filters of slots 0-4 run side by side: five independent chains.
  std::int32_t filtered[5][kFrameSamples];
  const bool filter_on = ((r.misc >> 16) & 3) == 3;
  if (filter_on) {
    std::int64_t state[5], k[5];
    for (unsigned i = 0; i < 5; ++i) {
      state[i] = t.filter[i];
      k[i] = 65536 - static_cast<std::int64_t>(i < 4 ? (r.filter_coefficients & 0xFFFF) : (r.filter_coefficients >> 16));
    }
    for (unsigned s = 0; s < n; ++s) {
      for (unsigned i = 0; i < 5; ++i) {
        state[i] += ((source[i][s] - state[i]) * k[i]) >> 16;
        filtered[i][s] = static_cast<std::int32_t>(state[i]);
      }
    }
    for (unsigned i = 0; i < 5; ++i) {
      t.filter[i] = static_cast<std::int32_t>(state[i]);
      source[i] = filtered[i];
    }
  }
  for (unsigned i = 0; i < 8; ++i) {
    const std::int32_t* x = source[i];
    const bool wide = hrir && i < 4;  // the 3D filter's output exceeds 16 bits
    // gain x x x 256 >> 15, as gain x x >> 7; with x inside 16 bits the product fits 32.
    std::int64_t* out = acc[r.SlotMixbin(i)];
    const std::int32_t gain = gain_[r.SlotAttenuation(i)];
    if (wide) {
      for (unsigned s = 0; s < n; ++s) out[s] += (std::int64_t{gain} * x[s]) >> 7;
    } else {
      for (unsigned s = 0; s < n; ++s) out[s] += (gain * x[s]) >> 7;
    }
  }
}

}  // namespace zov::audio::vp

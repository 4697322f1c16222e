// The I3DL2 reverb's DSP parameters and the game's environment presets.
#include <algorithm>
#include <cmath>

#include "audio/Ds3dModel.h"

namespace zov::audio {

namespace {

std::int32_t TruncF(float v) {
  if (!(v > -2147483648.0f)) return INT32_MIN;
  if (v >= 2147483647.0f) return INT32_MAX;
  return static_cast<std::int32_t>(v);
}

float TableEntry(const std::vector<float>& table, std::size_t i) { return i < table.size() ? table[i] : 0.0f; }

std::int32_t Round4(std::int32_t x) { return static_cast<std::int32_t>((static_cast<std::uint32_t>(x) + 1) & ~3u); }

void StorePair(std::uint32_t* w, unsigned at, ShelfResult s) {
  w[at] = static_cast<std::uint32_t>(TruncF(s.coefficient * 8388608.0f));
  w[at + 1] = static_cast<std::uint32_t>(TruncF(s.gain * 8388608.0f));
}

}  // namespace

I3DL2Listener GetReverbPreset(std::uint32_t index) {
  // room, room HF, rolloff, decay, decay HF ratio, reflections, delay, reverb, delay,
  // diffusion, density, HF reference.
  static const I3DL2Listener kPresets[5] = {
      {-1000, -6000, 0.0f, 0.17f, 0.10f, -1204, 0.001f, 207, 0.002f, 100.0f, 100.0f, 5000.0f},  // padded room
      {-1000, -454, 0.0f, 0.40f, 0.83f, -1646, 0.002f, 53, 0.003f, 100.0f, 100.0f, 5000.0f},    // small room
      {-1000, -6000, 0.0f, 0.50f, 0.10f, -1376, 0.003f, -1104, 0.004f, 100.0f, 100.0f, 5000.0f},  // large room
      {-1000, -300, 0.0f, 2.31f, 0.64f, -711, 0.012f, 83, 0.017f, 100.0f, 100.0f, 5000.0f},     // large hall
      {-1000, -500, 0.0f, 3.92f, 0.70f, -1230, 0.020f, -2, 0.029f, 100.0f, 100.0f, 5000.0f},    // opera
  };
  return kPresets[index < 5 ? index : 0];
}

ShelfResult ShelfFilter(float level, float hfLevel, float reference, float rate) {
  if (level < -9999.0f) return {0.0f, 0.0f};
  if (hfLevel == 0) return {0.0f, level == 0 ? 1.0f : GainFromMillibels(level)};
  const double c = std::cos(2.0 * M_PI * reference / rate);
  const double g = GainFromMillibels(2.0f * hfLevel);
  const double u = ((1 - c * g) - std::sqrt(std::max(0.0, 2 * (1 - c) * g - (1 - c * c) * g * g))) / (1 - g);
  return {static_cast<float>(u), static_cast<float>((1 - u) * GainFromMillibels(level))};
}

void Ds3dModel::ComputeReverbParameters(const I3DL2Listener& I, std::uint32_t* W, const XbeAudioTables& tables) {
  const std::vector<float>& T20 = tables.reflections;
  const std::vector<float>& T8d = tables.diffusion;
  const std::vector<float>& T8r = tables.reverbDelays;
  auto S = [&](unsigned k) { return static_cast<std::int32_t>(W[k]); };
  auto Set = [&](unsigned k, std::int64_t v) { W[k] = static_cast<std::uint32_t>(v); };

  // Diffusion share and the decay's echo count.
  const float dA = I.diffusion * 0.01f;
  const float N = std::clamp((2.0f - I.density * 0.01f) * ((I.decayTime - 1.0f) * 5.0f), 1.0f, 60.0f);
  // Delay-line lengths in quarter resolution.
  for (unsigned k = 44; k <= 70; k += 2) W[k] = ((W[k] - 1) >> 2) + 1;
  // Fixed words and the filters' state words.
  W[106] = 4;
  W[107] = 0;
  for (unsigned k = 110; k <= 134; k += 3) W[k] = 0;
  // Room HF filter.
  StorePair(W, 108, ShelfFilter(0.0f, static_cast<float>(I.roomHF), I.hfReference, 48000.0f));
  // Early reflection gains.
  const float G = GainFromMillibels(static_cast<float>(I.reflections + I.room));
  for (unsigned j = 0; j < 4; ++j) Set(100 + j, TruncF(TableEntry(T20, 5 * j) * 65536.0f * G));
  // Reflections delay.
  Set(71, TruncF(I.reflectionsDelay * 24000.0f));
  // Reverb gain, the power taken as 2^integer x 2^fraction.
  const float e = static_cast<float>(I.reverb + I.room) * 0.0005f * static_cast<float>(std::log2(10.0));
  const float whole = std::floor(e);
  const float gain = std::ldexp(std::exp2(e - whole), static_cast<int>(whole));
  Set(104, TruncF(gain * 65536.0f));
  W[105] = W[104];
  // Reverb delay and its taps.
  const std::int32_t D = TruncF(I.reverbDelay * 24000.0f);
  Set(76, D);
  for (unsigned j = 0; j < 4; ++j) Set(72 + j, TruncF(static_cast<float>(D) * TableEntry(T20, 2 + 5 * j)));
  // Late reverb delays.
  for (unsigned j = 0; j < 4; ++j) {
    Set(85 + j, TruncF((TableEntry(T20, 4 + 5 * j) * I.reverbDelay + TableEntry(T20, 3 + 5 * j)) * 24000.0f));
  }
  // The scale of the decay's delay lines.
  const float X = N < 2.5f ? (N - 0.8f) * (1.0f / 1.7f) : 1.0f;
  // The delay-line taps at that scale.
  for (unsigned j = 0; j < 4; ++j) {
    Set(77 + 2 * j, TruncF(TableEntry(T8r, j) * X * 24000.0f));
    Set(78 + 2 * j, TruncF(TableEntry(T8r, j + 4) * X * 24000.0f));
  }
  Set(89, TruncF(X * 24000.0f));
  // Decay filters over n samples.
  auto decay = [&](std::int32_t n) {
    const float y = static_cast<float>(n) / 24000.0f / I.decayTime * -6000.0f;
    const std::int32_t ty = TruncF(y);
    const std::int32_t hf = TruncF(I.decayHFRatio < 1.0f ? y / I.decayHFRatio : y) - ty;
    return ShelfFilter(static_cast<float>(ty), static_cast<float>(hf), I.hfReference, 24000.0f);
  };
  const ShelfResult quarter = decay(S(89) / 4);
  StorePair(W, 111, quarter);
  StorePair(W, 114, quarter);
  StorePair(W, 117, quarter);
  const ShelfResult full = decay(S(89));
  StorePair(W, 132, full);
  StorePair(W, 135, full);
  for (unsigned j = 0; j < 4; ++j) StorePair(W, 120 + 3 * j, decay(S(60 + 2 * j)));
  // Diffusion.
  for (unsigned i = 0; i < 8; ++i) Set(90 + i, TruncF(TableEntry(T8d, i) * 8388608.0f * dA));
  Set(99, TruncF(dA * 8388608.0f * 0.2f));
  Set(98, TruncF((1.0f - dA) * 8388608.0f));
  // Whole quarters.
  for (unsigned k = 44; k <= 70; k += 2) Set(k, Round4(S(k)) - 1);
  const std::int32_t r = Round4(S(71));
  Set(71, r);
  for (unsigned k = 77; k <= 89; ++k) Set(k, Round4(S(k)));
  for (unsigned k = 72; k <= 75; ++k) Set(k, std::int64_t{r} + Round4(S(k)));
  Set(76, std::int64_t{r} + Round4(S(76)));
  // Fit the tap pairs into their delay lines.
  const std::int64_t old78 = S(78), old80 = S(80), old82 = S(82);
  {
    const std::int64_t L44 = S(44);
    const std::int64_t m = std::max(S(77), S(78));
    if (L44 < m) {
      Set(77, Round4(TruncF(static_cast<float>(S(77)) * static_cast<float>(L44) / static_cast<float>(m))));
      Set(78, Round4(TruncF(static_cast<float>(S(78)) * static_cast<float>(L44) / static_cast<float>(m))));
    }
  }
  auto fit = [&](unsigned a, std::int64_t old, std::int64_t length) {
    const std::int64_t m = std::max(S(a), S(a + 1)) - old;
    if (length < m) {
      for (unsigned k = a; k <= a + 1; ++k) {
        Set(k, Round4(TruncF(static_cast<float>(S(k) - old) * static_cast<float>(length) / static_cast<float>(m))));
      }
    } else {
      Set(a, S(a) - old);
      Set(a + 1, S(a + 1) - old);
    }
  };
  fit(79, old78, S(46));
  fit(81, old80, S(48));
  fit(83, old82, S(50));
  // Taps no longer than their lines.
  for (unsigned j = 0; j < 4; ++j) Set(85 + j, std::min(S(85 + j), S(52 + 2 * j)));
  Set(89, std::min(S(89), S(68)));
  // Diffusion coefficients within 24 bits.
  for (unsigned k = 90; k <= 97; ++k) Set(k, std::clamp(S(k), -0x7FFFFF, 0x7FFFFF));
  // Sample counts to byte offsets.
  for (unsigned k = 71; k <= 89; ++k) W[k] *= 4;
}

}  // namespace zov::audio

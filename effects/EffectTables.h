#pragma once
// The static effect tables: the 101 effect names, the emitter presets and the effect specs.
// They are the look of the game's effects; the factory (EffectDefFactory) reads them.
#include <array>
#include <cstdint>
#include <vector>

namespace zov::game {

// One emitter parameter record. The three values are 32-bit words: floats for most codes,
// a signed integer for codes 7 and 23, and a 0/1 flag in the low byte for codes 10, 11, 16,
// 21 and 25. `text` names a texture (code 15) or an effect node (code 22), else null.
struct EmitterParam {
  std::int32_t code = 0;
  std::uint32_t values[3] = {0, 0, 0};
  const char* text = nullptr;

  // A record whose values take the form the code reads: integer codes store a, b and c
  // truncated to integers, the others store them as floats.
  static EmitterParam Make(std::int32_t code, float a = 0.0f, float b = 0.0f, float c = 0.0f);
  static EmitterParam Text(std::int32_t code, const char* text);

  float FloatAt(int i) const;
  std::int32_t IntAt(int i) const { return static_cast<std::int32_t>(values[i]); }
  std::uint8_t LowByte() const { return static_cast<std::uint8_t>(values[0] & 0xFF); }
};

struct EffectPreset {
  std::int32_t index;
  std::int32_t isMesh;      // 0 sprite emitter, 1 mesh emitter
  const char* name;         // the emitter Def's name
  const char* texture;      // sprite texture; null for mesh emitters
  std::vector<EmitterParam> params;  // applied in order
};

enum class EffectSpecKind : std::int32_t { Impact = 0, Splash = 1, Shockwave = 2, Liquid = 3, Ripple = 4 };

struct EffectSpec {
  std::int32_t index;
  EffectSpecKind kind;
  const char* defName;
  const char* sceneName;  // template node (impact, splash, shock wave), texture (ripple), null (liquid)
  float a;                // liquid rows: the liquid kind, read as an integer
  float b;
  std::int32_t flag;
  std::int32_t cycle;     // -1, or the controller cycle override of an impact
};

inline constexpr int kEffectNameCount = 101;
extern const std::array<const char*, kEffectNameCount> EffectNames;
// Built before main, row by row; never changed afterwards.
extern const std::array<EffectPreset, 37> EffectPresets;
extern const std::array<EffectSpec, 55> EffectSpecs;

}  // namespace zov::game

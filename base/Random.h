#pragma once
#include <cstdint>

namespace zov::game {

// The game's one random generator, a linear congruential generator with state 1 at start:
// x = x * 214013 + 2531011; the value is (x >> 16) & 0x7fff.
int Random();
void SeedRandom(std::uint32_t seed);
std::uint32_t RandomState();

// A draw from Random() scaled to 0..1.
inline float RandomUnit() { return static_cast<float>(Random()) / 32767.0f; }

}  // namespace zov::game

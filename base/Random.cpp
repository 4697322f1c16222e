/*
 * Steps one unlocked state shared by all callers; seeding with an earlier RandomState() value
 * resumes the sequence there.
 */
#include "base/Random.h"

namespace zov::game {
namespace {
std::uint32_t g_state = 1;
}

int Random() {
  g_state = g_state * 214013u + 2531011u;
  return static_cast<int>((g_state >> 16) & 0x7fff);
}

void SeedRandom(std::uint32_t seed) { g_state = seed; }

std::uint32_t RandomState() { return g_state; }

}  // namespace zov::game

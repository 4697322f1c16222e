#pragma once

// Compares the whole visible state of two DSP56300 cores: registers, accumulators, system
// stack, PC, instruction count, fault and the three memories.

#include <cstdint>
#include <cstdio>
#include <string>

#include "audio/dsp/Dsp56300.h"

namespace zov::audio::dsp {

// Empty when the two cores agree, else the first difference found.
inline std::string FirstStateDifference(Dsp56300& a, Dsp56300& b) {
  char text[160];
  auto differs = [&](const char* what, unsigned index, uint64_t va, uint64_t vb) {
    if (va == vb) return false;
    std::snprintf(text, sizeof text, "%s %u: %llX vs %llX", what, index,
                  static_cast<unsigned long long>(va), static_cast<unsigned long long>(vb));
    return true;
  };
  // Every register code that reads without side effects (A and B read through the limiter).
  static constexpr uint8_t kCodes[] = {4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 16, 17, 18, 19,
                                       20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33,
                                       34, 35, 36, 37, 38, 39, 57, 58, 62, 63};
  for (uint8_t code : kCodes)
    if (differs("register", code, a.ReadRegister(code), b.ReadRegister(code))) return text;
  for (unsigned i = 0; i < 2; ++i)
    if (differs("accumulator", i, a.Accumulator(i), b.Accumulator(i))) return text;
  if (differs("PC", 0, a.Pc(), b.Pc()) || differs("SP", 0, a.StackPointer(), b.StackPointer()) ||
      differs("count", 0, a.InstructionCount(), b.InstructionCount()) ||
      differs("faulted", 0, a.Faulted(), b.Faulted()))
    return text;
  for (unsigned i = 0; i < 16; ++i)
    if (differs("SSH", i, a.StackHigh(i), b.StackHigh(i)) ||
        differs("SSL", i, a.StackLow(i), b.StackLow(i)))
      return text;
  if (a.FaultMessage() != b.FaultMessage()) return a.FaultMessage() + " vs " + b.FaultMessage();
  for (uint32_t i = 0; i < a.XSize() && i < b.XSize(); ++i)
    if (differs("X", i, a.XMemory()[i], b.XMemory()[i])) return text;
  for (uint32_t i = 0; i < a.YSize() && i < b.YSize(); ++i)
    if (differs("Y", i, a.YMemory()[i], b.YMemory()[i])) return text;
  for (uint32_t i = 0; i < a.PSize() && i < b.PSize(); ++i)
    if (differs("P", i, a.PMemory()[i], b.PMemory()[i])) return text;
  return {};
}

}  // namespace zov::audio::dsp

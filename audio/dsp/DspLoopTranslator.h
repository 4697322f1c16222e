#pragma once

#include <cstdint>
#include <vector>

#include "audio/dsp/Dsp56300.h"

namespace zov::audio::dsp {

// What translated loop code takes on entry and leaves on exit. It holds the registers of the
// body's moves and multiplies; everything else of the core stays where it is.
struct DspTranslatedFrame {
  uint64_t acc[2] = {};   // A and B shifted up 8 bits, so that bit 63 is their sign
  uint32_t data[4] = {};  // X0, X1, Y0, Y1
  uint32_t r[8] = {};
  uint32_t n[8] = {};
  const uint32_t* x = nullptr;
  const uint32_t* y = nullptr;
  uint64_t passes = 0;  // passes still to run (at least one on entry), counted down
  // Where the code stopped: the index of the instruction whose X: or Y: address falls
  // outside the plain memories (nothing of it has run), or the body's length.
  uint32_t exitOp = 0;
  uint8_t v = 0;  // V of the latest multiply
  uint8_t l = 0;  // set once any multiply has overflowed
};
using DspTranslatedCode = void (*)(DspTranslatedFrame*);

// Translates the passes of a compiled loop body into host machine code: the accumulators,
// X0-Y1 and the address registers live in host registers for as long as the code runs.
// Only bodies made entirely of the fast multiply forms are taken, and only when the core
// found neither scaling, saturation nor a modifier on entry: then every instruction is a
// plain multiply and two plain reads, or the code stops before it. What the code leaves
// out (the condition codes) the core settles from the frame, as for its compiled bodies.
struct DspLoopTranslator {
  // The host's machine code, or empty when the host or a form of the body is not taken.
  static std::vector<uint8_t> Translate(const Dsp56300::LoopBody& body, uint32_t xWords,
                                        uint32_t yWords);
  // True when every instruction of the body has a translated form; `addressRegisters` gets
  // the address registers its moves use, one bit per register.
  static bool Takes(const Dsp56300::LoopBody& body, uint32_t& addressRegisters);

 private:
  static bool Translatable(const Dsp56300::BodyOp& op);
};

}  // namespace zov::audio::dsp

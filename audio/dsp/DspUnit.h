#pragma once

// Inline building blocks of the DSP56300 interpreter: operand access, effective addresses,
// the data-ALU operations and their condition codes. Shared by the parallel handlers and
// the executor of the other instructions, which is why they live in a header.

#include "audio/dsp/Dsp56300.h"

// The handlers are small; these pieces must fold into them with their constant arguments.
#define ZOV_DSP_INLINE inline __attribute__((always_inline))

namespace zov::audio::dsp {

// E, U and N of an unscaled result, indexed by its bits 55..46.
struct DspTopFlagTable {
  uint8_t bits[1024];
};
constexpr DspTopFlagTable MakeDspTopFlags() {
  DspTopFlagTable table{};
  for (uint32_t top = 0; top < 1024; ++top) {
    const uint32_t above = top >> 1;  // bits 55..47
    uint8_t f = 0;
    if (above != 0 && above != 0x1FF) f |= Dsp56300::kSrE;
    if (((top >> 1) & 1) == (top & 1)) f |= Dsp56300::kSrU;
    if (top & 0x200) f |= Dsp56300::kSrN;
    table.bits[top] = f;
  }
  return table;
}
inline constexpr DspTopFlagTable kDspTopFlags = MakeDspTopFlags();

struct DspUnit {
  using Core = Dsp56300;
  using Record = Dsp56300::DecodedInstruction;

  static constexpr uint32_t kM24 = Core::kWordMask;
  static constexpr uint64_t kM56 = Core::kAccMask;
  static constexpr uint32_t kCcrArith =
      Core::kSrC | Core::kSrV | Core::kSrZ | Core::kSrN | Core::kSrU | Core::kSrE;
  static constexpr uint64_t kSatPositive = 0x007FFFFFFFFFFFull;
  static constexpr uint64_t kSatNegative = 0xFF800000000000ull;
  static constexpr uint64_t kSatPositiveRounded = 0x007FFFFF000000ull;

  ZOV_DSP_INLINE static int64_t Sext24(uint32_t v) { return static_cast<int32_t>(v << 8) >> 8; }
  ZOV_DSP_INLINE static int64_t Sext56(uint64_t v) { return static_cast<int64_t>(v << 8) >> 8; }
  ZOV_DSP_INLINE static uint32_t& Sr(Core& c) { return c.reg_[Core::kSR]; }
  ZOV_DSP_INLINE static uint32_t* Registers(Core& c) { return c.reg_; }

  // Bit position of the scaling mode's limit: 47 none (and the reserved 11), 48 down, 46 up.
  static unsigned ScaleShift(uint32_t sr) {
    static constexpr uint8_t kShift[4] = {47, 48, 46, 47};
    return kShift[(sr >> 10) & 3];
  }

  // E, U, N and Z of a 56-bit result with no scaling: the limit is bit 47.
  ZOV_DSP_INLINE static uint32_t UnscaledFlags(uint64_t r) {
    // E, U and N depend only on bits 55..46.
    return kDspTopFlags.bits[(r >> 46) & 0x3FF] | (r == 0 ? Core::kSrZ : 0u);
  }

  // E, U, N and Z of a 56-bit result.
  ZOV_DSP_INLINE static uint32_t ResultFlags(uint64_t r, uint32_t sr) {
    if (!(sr & (Core::kSrS0 | Core::kSrS1))) [[likely]]
      return UnscaledFlags(r);
    const unsigned s = ScaleShift(sr);
    const int64_t top = Sext56(r) >> s;
    uint32_t f = 0;
    if (top != 0 && top != -1) f |= Core::kSrE;
    if ((((r >> s) ^ (r >> (s - 1))) & 1) == 0) f |= Core::kSrU;
    f |= static_cast<uint32_t>(r >> 52) & Core::kSrN;  // bit 55 lands on bit 3
    if (r == 0) f |= Core::kSrZ;
    return f;
  }

  // Arithmetic saturation (SM): a result outside 48 bits clamps; v gets V and L. A rounded
  // result (MPYR, MACR, RND) clamps to the rounded form of the positive limit, bits 23..0
  // clear; the negative limit has them clear already.
  ZOV_DSP_INLINE static uint64_t Saturate(uint64_t r, uint32_t& v, bool rounded = false) {
    const int64_t top = Sext56(r) >> 47;
    if (top == 0 || top == -1) return r;
    v = Core::kSrV | Core::kSrL;
    if (r >> 55) return kSatNegative;
    return rounded ? kSatPositiveRounded : kSatPositive;
  }

  ZOV_DSP_INLINE static bool Overflowed(uint64_t top, uint64_t bottom, bool sub, uint64_t r) {
    const uint64_t sameSign = sub ? (top ^ bottom) : ~(top ^ bottom);
    return ((sameSign & (top ^ r)) >> 55) & 1;
  }

  // An ALU source as a 56-bit operand: A, B, the 48-bit X or Y, or X0, X1, Y0, Y1 in 47..24.
  ZOV_DSP_INLINE static uint64_t Operand(Core& c, unsigned code) {
    if (code >= Core::kOperandX) {
      const unsigned hi = code == Core::kOperandX ? Core::kX1 : Core::kY1;
      const uint64_t v = (uint64_t{c.reg_[hi]} << 24) | c.reg_[hi - 1];
      return static_cast<uint64_t>(static_cast<int64_t>(v << 16) >> 16) & kM56;
    }
    if (code == Core::kA || code == Core::kB) return c.acc_[code - Core::kA];
    return static_cast<uint64_t>(Sext24(c.reg_[code]) << 24) & kM56;
  }

  static uint64_t ConvergentRound(Core& c, uint64_t r) {
    if (Sr(c) & (Core::kSrRM | Core::kSrS0 | Core::kSrS1))
      c.Fault("rounding with RM / a scaling mode (not modelled)");
    uint64_t out = (r + 0x800000) & ~uint64_t{0xFFFFFF};
    if ((r & 0xFFFFFF) == 0x800000) out &= ~(uint64_t{1} << 24);
    return out & kM56;
  }

  // Stores r with V (and L) from v, and E, U, N, Z; C untouched unless keepC is false.
  ZOV_DSP_INLINE static void StoreFlags(Core& c, uint64_t r, uint32_t v, uint32_t cBit, bool setC) {
    uint32_t& sr = Sr(c);
    const uint32_t clear =
        Core::kSrV | Core::kSrE | Core::kSrU | Core::kSrN | Core::kSrZ | (setC ? Core::kSrC : 0u);
    sr = (sr & ~clear) | v | cBit | ResultFlags(r, sr);
  }

  ZOV_DSP_INLINE static void Multiply(Core& c, uint32_t a, uint32_t b, unsigned dest, bool negate,
                                      bool accumulate, bool round) {
    int64_t p = Sext24(a) * Sext24(b) * 2;
    if (negate) p = -p;
    const uint64_t pu = static_cast<uint64_t>(p) & kM56;
    uint64_t& d = c.acc_[dest];
    uint32_t v = 0;
    uint64_t r = pu;
    if (accumulate) {
      r = (d + pu) & kM56;
      if (Overflowed(d, pu, false, r)) v = Core::kSrV | Core::kSrL;
    }
    if (round) r = ConvergentRound(c, r);
    uint32_t& sr = Sr(c);
    if (!(sr & (Core::kSrSM | Core::kSrS0 | Core::kSrS1))) [[likely]] {
      d = r;
      sr = (sr & ~(Core::kSrV | Core::kSrE | Core::kSrU | Core::kSrN | Core::kSrZ)) | v |
           UnscaledFlags(r);
      return;
    }
    if (sr & Core::kSrSM) r = Saturate(r, v, round);
    d = r;
    StoreFlags(c, r, v, 0, false);
  }

  ZOV_DSP_INLINE static void Add(Core& c, unsigned dest, uint64_t operand) {
    uint64_t& d = c.acc_[dest];
    const uint64_t sum = d + operand;
    uint64_t r = sum & kM56;
    uint32_t v = Overflowed(d, operand, false, r) ? (Core::kSrV | Core::kSrL) : 0;
    if (Sr(c) & Core::kSrSM) r = Saturate(r, v);
    const uint32_t carry = static_cast<uint32_t>(sum >> 56) & 1;
    d = r;
    StoreFlags(c, r, v, carry, true);
  }

  ZOV_DSP_INLINE static void Subtract(Core& c, unsigned dest, uint64_t operand, bool store) {
    uint64_t& d = c.acc_[dest];
    uint64_t r = (d - operand) & kM56;
    uint32_t v = Overflowed(d, operand, true, r) ? (Core::kSrV | Core::kSrL) : 0;
    const uint32_t carry = d < operand ? Core::kSrC : 0;
    if (store) {
      if (Sr(c) & Core::kSrSM) r = Saturate(r, v);
      d = r;
    }
    StoreFlags(c, r, v, carry, true);
  }

  ZOV_DSP_INLINE static void Logic(Core& c, unsigned dest, uint32_t operand, unsigned op) {
    uint64_t& d = c.acc_[dest];
    uint32_t mid = static_cast<uint32_t>(d >> 24) & kM24;
    if (op == Core::kAluAnd)
      mid &= operand;
    else if (op == Core::kAluOr)
      mid |= operand;
    else
      mid ^= operand;
    mid &= kM24;
    d = (d & ~(uint64_t{kM24} << 24)) | (uint64_t{mid} << 24);
    uint32_t& sr = Sr(c);
    sr &= ~(Core::kSrZ | Core::kSrN | Core::kSrV);
    if (mid == 0) sr |= Core::kSrZ;
    if (mid & 0x800000) sr |= Core::kSrN;
  }

  ZOV_DSP_INLINE static void Negate(Core& c, unsigned dest, bool absolute) {
    uint64_t& d = c.acc_[dest];
    const int64_t sd = Sext56(d);
    uint32_t v = d == (uint64_t{1} << 55) ? (Core::kSrV | Core::kSrL) : 0;
    uint64_t r = (absolute && sd > 0) ? d : (static_cast<uint64_t>(-sd) & kM56);
    if (Sr(c) & Core::kSrSM) r = Saturate(r, v);
    d = r;
    StoreFlags(c, r, v, 0, false);
  }

  ZOV_DSP_INLINE static void ShiftLeft1(Core& c, unsigned dest) {
    uint64_t& d = c.acc_[dest];
    const uint64_t operand = d;
    uint64_t r = (operand << 1) & kM56;
    uint32_t v = (((operand >> 55) ^ (operand >> 54)) & 1) ? (Core::kSrV | Core::kSrL) : 0;
    if (Sr(c) & Core::kSrSM) {
      const int64_t top = Sext56(operand << 1) >> 47;  // operand bits 54..46
      if (top != 0 && top != -1) {
        v = Core::kSrV | Core::kSrL;
        r = ((operand >> 54) & 1) ? kSatNegative : kSatPositive;
      }
    }
    d = r;
    StoreFlags(c, r, v, static_cast<uint32_t>(operand >> 55) & 1, true);
  }

  ZOV_DSP_INLINE static void ShiftRight1(Core& c, unsigned dest) {
    uint64_t& d = c.acc_[dest];
    const uint64_t operand = d;
    const uint64_t r = static_cast<uint64_t>(Sext56(operand) >> 1) & kM56;
    d = r;
    StoreFlags(c, r, 0, static_cast<uint32_t>(operand) & 1, true);
  }

  ZOV_DSP_INLINE static void Round(Core& c, unsigned dest) {
    uint64_t& d = c.acc_[dest];
    uint64_t r = ConvergentRound(c, d);
    uint32_t v = 0;
    if (Sr(c) & Core::kSrSM) r = Saturate(r, v, true);
    d = r;
    StoreFlags(c, r, v, 0, false);
  }

  ZOV_DSP_INLINE static void Clear(Core& c, unsigned dest) {
    c.acc_[dest] = 0;
    uint32_t& sr = Sr(c);
    sr = (sr & ~(Core::kSrE | Core::kSrN | Core::kSrV)) | Core::kSrU | Core::kSrZ;
  }

  ZOV_DSP_INLINE static void Test(Core& c, unsigned dest) {
    StoreFlags(c, c.acc_[dest], 0, 0, true);
  }

  // MAX A,B and MAXM A,B: B = A unless A is the smaller (C set then).
  ZOV_DSP_INLINE static void Max(Core& c, bool magnitude) {
    int64_t a = Sext56(c.acc_[0]);
    int64_t b = Sext56(c.acc_[1]);
    if (magnitude) {
      a = a < 0 ? -a : a;
      b = b < 0 ? -b : b;
    }
    uint32_t& sr = Sr(c);
    if (a < b) {
      sr |= Core::kSrC;
    } else {
      c.acc_[1] = c.acc_[0];
      sr &= ~Core::kSrC;
    }
  }

  // Alu<kMultiplyBase + kkk>: a multiply with its negate, accumulate and round bits fixed.
  static constexpr int kMultiplyBase = 0x100;

  // The operation of an ALU column on a decoded record.
  template <int Op>
  ZOV_DSP_INLINE static void Alu(Core& c, const Record& r) {
    if constexpr (Op >= kMultiplyBase) {
      Multiply(c, c.reg_[r.source], c.reg_[r.source2], r.destAcc, Op & 4, Op & 2, Op & 1);
    } else if constexpr (Op == Core::kAluMpy || Op == Core::kAluMac) {
      Multiply(c, c.reg_[r.source], c.reg_[r.source2], r.destAcc, r.negate, r.accumulate, r.round);
    } else if constexpr (Op == Core::kAluAdd) {
      Add(c, r.destAcc, Operand(c, r.source));
    } else if constexpr (Op == Core::kAluSub) {
      Subtract(c, r.destAcc, Operand(c, r.source), true);
    } else if constexpr (Op == Core::kAluCmp) {
      Subtract(c, r.destAcc, Operand(c, r.source), false);
    } else if constexpr (Op == Core::kAluTfr) {
      c.acc_[r.destAcc] = Operand(c, r.source);
    } else if constexpr (Op == Core::kAluClr) {
      Clear(c, r.destAcc);
    } else if constexpr (Op == Core::kAluTst) {
      Test(c, r.destAcc);
    } else if constexpr (Op == Core::kAluAbs || Op == Core::kAluNeg) {
      Negate(c, r.destAcc, Op == Core::kAluAbs);
    } else if constexpr (Op == Core::kAluAsl) {
      ShiftLeft1(c, r.destAcc);
    } else if constexpr (Op == Core::kAluAsr) {
      ShiftRight1(c, r.destAcc);
    } else if constexpr (Op == Core::kAluRnd) {
      Round(c, r.destAcc);
    } else if constexpr (Op == Core::kAluMax || Op == Core::kAluMaxm) {
      Max(c, Op == Core::kAluMaxm);
    } else if constexpr (Op == Core::kAluAnd || Op == Core::kAluOr || Op == Core::kAluEor) {
      Logic(c, r.destAcc, c.reg_[r.source], Op);
    }
  }

  // Rn-based effective address (modes 0-5, 7); updates Rn. Mode 4 ignores Mn.
  ZOV_DSP_INLINE static uint32_t RegisterAddress(Core& c, unsigned mode, unsigned reg) {
    uint32_t& rn = c.reg_[Core::kR0 + reg];
    const uint32_t a = rn;
    if (mode == Core::kEaNoUpdate) return a;
    if (mode > Core::kEaPreDec || mode == 6) {
      c.Fault("effective address mode %u", mode);
      return 0;
    }
    if (c.reg_[Core::kM0 + reg] != kM24) [[unlikely]]
      ModifierFault(c, reg);
    const uint32_t n = c.reg_[Core::kN0 + reg];
    switch (mode) {
      case Core::kEaPostMinusN:
        rn = (a - n) & kM24;
        return a;
      case Core::kEaPostPlusN:
        rn = (a + n) & kM24;
        return a;
      case Core::kEaPostDec:
        rn = (a - 1) & kM24;
        return a;
      case Core::kEaPostInc:
        rn = (a + 1) & kM24;
        return a;
      case Core::kEaIndexed:
        return (a + n) & kM24;
      default:
        rn = (a - 1) & kM24;
        return rn;  // -(Rn)
    }
  }

  static void ModifierFault(Core& c, unsigned reg) {
    c.Fault("address modifier M%u = %06X (modulo / bit-reverse not modelled)", reg,
            c.reg_[Core::kM0 + reg]);
  }

  // Address of a record's effective address (absolute forms take the extension).
  ZOV_DSP_INLINE static uint32_t Address(Core& c, unsigned mode, unsigned reg, uint32_t extension) {
    if (mode == Core::kEaAbsolute || mode == Core::kEaAbsoluteShort) return extension;
    return RegisterAddress(c, mode, reg);
  }

  ZOV_DSP_INLINE static uint32_t Load(Core& c, unsigned space, uint32_t address) {
    if (address < c.memSize_[space]) [[likely]]
      return c.mem_[space][address];
    return c.ReadMemorySlow(space, address);
  }

  // X or Y only: P writes must go through WriteMemory for the cache invalidation.
  ZOV_DSP_INLINE static void StoreXY(Core& c, unsigned space, uint32_t address, uint32_t value) {
    if (address < c.memSize_[space]) [[likely]] {
      c.mem_[space][address] = value & kM24;
      return;
    }
    c.WriteMemorySlow(space, address, value);
  }

  // The four address updates of an X:Y: move: (Rn), (Rn)+Nn, (Rn)-, (Rn)+.
  ZOV_DSP_INLINE static uint32_t XYAddress(Core& c, unsigned mode, unsigned reg) {
    uint32_t& rn = c.reg_[Core::kR0 + reg];
    const uint32_t a = rn;
    if (mode == Core::kEaNoUpdate) return a;
    if (c.reg_[Core::kM0 + reg] != kM24) [[unlikely]]
      ModifierFault(c, reg);
    const uint32_t step = mode == Core::kEaPostInc   ? 1u
                          : mode == Core::kEaPostDec ? kM24
                                                     : c.reg_[Core::kN0 + reg];
    rn = (a + step) & kM24;
    return a;
  }

  // Data registers of an X:Y: move: X0-Y1 are plain cells, A and B go through the
  // register operations (limiting, sign extension).
  ZOV_DSP_INLINE static uint32_t ReadDataReg(Core& c, unsigned code) {
    if (code < Core::kA0) [[likely]]
      return c.reg_[code];
    return c.ReadRegister(code);
  }
  ZOV_DSP_INLINE static void WriteDataReg(Core& c, unsigned code, uint32_t value) {
    if (code < Core::kA0) [[likely]] {
      c.reg_[code] = value;
      return;
    }
    c.WriteRegister(code, value);
  }

  ZOV_DSP_INLINE static uint32_t ReadReg(Core& c, unsigned code) {
    if (uint32_t* cell = c.direct_[code]) return *cell;
    return c.ReadRegister(code);
  }

  ZOV_DSP_INLINE static void WriteReg(Core& c, unsigned code, uint32_t value) {
    if (uint32_t* cell = c.direct_[code]) {
      *cell = value & kM24;
      return;
    }
    c.WriteRegister(code, value);
  }
};

}  // namespace zov::audio::dsp

// Non-parallel instructions: program control, loops, bit tests, immediate arithmetic and
// the moves that address memory in ways the parallel moves cannot.

#include "audio/dsp/Dsp56300.h"
#include "audio/dsp/DspUnit.h"

namespace zov::audio::dsp {

namespace {

constexpr uint32_t kM24 = Dsp56300::kWordMask;
// Adding a 6-bit field to this base reaches 0xFFFFC0-0xFFFFFF; the other base reaches the 64 words
// just below.
constexpr uint32_t kPeripheralPp = 0xFFFFC0;
constexpr uint32_t kPeripheralQq = 0xFFFF80;

// Accepts just the codes that ReadRegister and WriteRegister implement, so an unsupported register
// is rejected while decoding and not halfway through an instruction.
bool IsGeneral(unsigned code) {
  return (code >= 4 && code <= 39) || code == Dsp56300::kSR || code == Dsp56300::kOMR ||
         code == Dsp56300::kLA || code == Dsp56300::kLC;
}

// Moves the field's top bit to bit 31 and shifts back arithmetically, which also drops any bits
// above the field. With 7 bits, 0x7F becomes -1 and 0x3F stays 63.
int32_t SignExtend(uint32_t value, unsigned bits) {
  const unsigned shift = 32 - bits;
  return static_cast<int32_t>(value << shift) >> shift;
}

// MMM/RRR of a non-parallel move; false when the combination is not modelled.
bool DecodeEa(uint32_t opcode, uint32_t extension, bool sourceIsEa, bool allowImmediate,
              Dsp56300::DecodedInstruction& record) {
  const unsigned mmm = (opcode >> 11) & 7;
  const unsigned rrr = (opcode >> 8) & 7;
  // Values other than 6 equal the matching kEa constants, so the field is stored unchanged. Mode 6
  // uses RRR as a subtype and takes a second program word.
  if (mmm != 6) {
    record.eaMode = static_cast<uint8_t>(mmm);
    record.eaReg = static_cast<uint8_t>(rrr);
    return true;
  }
  if (rrr == 0) {
    record.eaMode = Dsp56300::kEaAbsolute;
  } else if (rrr == 4 && sourceIsEa && allowImmediate) {
    record.eaMode = Dsp56300::kEaImmediate;
  } else {
    return false;
  }
  record.extension = extension & kM24;
  record.length = 2;
  return true;
}

// The move-control encodings hold a 5-bit field added to kM0, which spans codes 32-63; only twelve
// of them name a register here.
bool IsControlRegister(unsigned code) {
  return (code >= Dsp56300::kM0 && code < Dsp56300::kM0 + 8) || code == Dsp56300::kSR ||
         code == Dsp56300::kOMR || code == Dsp56300::kLA || code == Dsp56300::kLC;
}

}  // namespace

// The first matching pattern wins. Branch targets are resolved here from the address, so a record
// is valid only where it was decoded. A pattern that matches but has an unsupported operand leaves
// kind at kNotModelled, and the reset at the end discards whatever fields it had set.
void Dsp56300::DecodeNonParallel(uint32_t address, uint32_t opcode, uint32_t extension,
                                 DecodedInstruction& r) {
  r.kind = kNotModelled;
  // The displacement counts from the instruction's own address, not the one after it: at 0x100 an
  // extension of 0xFFFFFE gives 0xFE.
  const uint32_t relative = (address + static_cast<uint32_t>(SignExtend(extension, 24))) & kM24;
  // The 9-bit displacement is split over opcode bits 9-6 and 4-0. In 0x050FDF both parts are all
  // ones, giving 0x1FF, which is -1: a branch to the word before.
  const uint32_t shortTarget =
      (address + static_cast<uint32_t>(SignExtend(((opcode >> 1) & 0x1E0) | (opcode & 0x1F), 9))) &
      kM24;
  const unsigned bit = opcode & 0x1F;
  const unsigned reg6 = (opcode >> 8) & 0x3F;
  uint8_t kind = kNotModelled;

  if (opcode == 0x000000) {
    kind = kNop;
  } else if (opcode == 0x00000C) {
    kind = kRts;
  } else if (opcode == 0x0BF080) {
    kind = kJsr, r.target = extension & kM24, r.length = 2;
  } else if (opcode == 0x0D10C0) {
    kind = kBra, r.target = relative, r.length = 2;
  } else if ((opcode & 0xFFFC20) == 0x050C00) {
    kind = kBra, r.target = shortTarget;
  } else if (opcode == 0x0D1080) {
    kind = kBsr, r.target = relative, r.length = 2;
  } else if ((opcode & 0xFFFC20) == 0x050800) {
    kind = kBsr, r.target = shortTarget;
  } else if ((opcode & 0xFFFFF0) == 0x0D1040) {
    kind = kBcc, r.condition = opcode & 0xF, r.target = relative, r.length = 2;
  } else if ((opcode & 0xFF0C20) == 0x050400) {
    kind = kBcc, r.condition = (opcode >> 12) & 0xF, r.target = shortTarget;
  } else if ((opcode & 0xFFC0F0) == 0x014080 || (opcode & 0xFFFFF0) == 0x0140C0) {
    const unsigned kkk = opcode & 7;
    // The accepted selectors are 0 add, 2 OR, 3 EOR, 4 subtract, 5 compare and 6 AND. regA is
    // borrowed as a flag for the long form, whose immediate is in the second word.
    if (kkk != 1 && kkk != 7) {
      kind = kAluImmediate;
      r.selector = static_cast<uint8_t>(kkk);
      r.destAcc = (opcode >> 3) & 1;
      if (opcode & 0x40) {
        r.regA = 1;
        r.immediate = static_cast<int32_t>(extension & kM24);
        r.length = 2;
      } else {
        r.immediate = static_cast<int32_t>((opcode >> 8) & 0x3F);
      }
    }
  } else if ((opcode & 0xFFFFC0) == 0x0141C0) {
    if ((opcode & 3) == 0) {
      static constexpr uint8_t kRegs[4] = {kX0, kY0, kX1, kY1};
      kind = kMpyi;
      r.source = kRegs[(opcode >> 4) & 3];
      r.destAcc = (opcode >> 3) & 1;
      r.negate = (opcode >> 2) & 1;
      r.immediate = SignExtend(extension & kM24, 24);
      r.length = 2;
    }
  } else if ((opcode & 0xFFFE00) == 0x0C1C00) {
    const unsigned count = (opcode >> 1) & 0x3F;
    // The bound also keeps the 55 - n and 56 - n shifts in Execute well above zero.
    if (count <= 40) {
      kind = kShiftImmediate;
      r.regA = (opcode & 0x100) ? 0 : 1;  // 0x0C1Cxx is ASR
      r.source = (opcode >> 7) & 1;
      r.destAcc = opcode & 1;
      r.selector = static_cast<uint8_t>(count);
    }
  } else if ((opcode & 0xFFFFF0) == 0x0C1FF0) {
    static constexpr uint8_t kSources[8] = {0, 0, 0, 0, kX0, kY0, kX1, kY1};
    const unsigned ggg = (opcode >> 1) & 7;
    // A field of 0 compares with the other accumulator, so a destination of A takes B as its
    // source. Fields 1-3 have no source register and are rejected.
    if (ggg == 0 || ggg >= 4) {
      kind = kCmpu;
      r.destAcc = opcode & 1;
      r.source = ggg == 0 ? (r.destAcc ? kA : kB) : kSources[ggg];
    }
  } else if ((opcode & 0xFF00BC) == 0x0000B8) {
    if (!(opcode & 2)) {
      // regA chooses the byte of SR, 1 for bits 7-0 and 0 for bits 15-8, and selector chooses OR
      // over AND.
      kind = kAndiOri;
      r.regA = opcode & 1;
      r.selector = (opcode >> 6) & 1;
      r.immediate = static_cast<int32_t>((opcode >> 8) & 0xFF);
    }
  } else if ((opcode & 0xFFC0C0) == 0x0AC040) {
    // Whole A and B are excluded because reading them limits the value and writing them clears the
    // low word, so a change of one bit would disturb the others.
    if (IsGeneral(reg6) && reg6 != kA && reg6 != kB) {
      kind = kBitChange;
      r.regA = static_cast<uint8_t>(reg6);
      r.condition = (opcode >> 5) & 1;
      r.selector = static_cast<uint8_t>(bit);
    }
  } else if ((opcode & 0xFFC080) == 0x0CC000 || (opcode & 0xFFC0C0) == 0x0CC080) {
    const bool registerForm = opcode & 0x80;
    if (!registerForm || IsGeneral(reg6)) {
      kind = kBitBranch;
      r.condition = (opcode >> 5) & 1;
      r.selector = static_cast<uint8_t>(bit);
      r.target = relative;
      r.length = 2;
      if (registerForm) {
        r.eaMode = kEaRegister;
        r.moveReg = static_cast<uint8_t>(reg6);
      } else {
        r.space = (opcode >> 6) & 1;
        r.extension = kPeripheralPp + reg6;
      }
    }
  } else if ((opcode & 0xFF40A0) == 0x0A0080) {
    // condition keeps the 0 of the fresh record, so the code shared with kBitBranch jumps when the
    // bit is clear. Opcode bit 15 selects a short peripheral address over one of the first 64
    // words.
    kind = kJclr;
    r.space = (opcode >> 6) & 1;
    r.extension = (opcode & 0x8000) ? kPeripheralPp + reg6 : reg6;
    r.selector = static_cast<uint8_t>(bit);
    r.target = extension & kM24;
    r.length = 2;
  } else if ((opcode & 0xFF00F0) == 0x060090 || (opcode & 0xFF00F0) == 0x0600A0) {
    kind = (opcode & 0xF0) == 0x90 ? kDor : kRep;
    // The 12-bit count has its high four bits in the opcode's lowest nibble: 0x0640A1 is a REP of
    // 0x140, or 320.
    r.immediate = static_cast<int32_t>(((opcode & 0xF) << 8) | ((opcode >> 8) & 0xFF));
  } else if ((opcode & 0xFFC0FF) == 0x06C010 || (opcode & 0xFFC0FF) == 0x06C020) {
    if (IsGeneral(reg6)) {
      kind = (opcode & 0xFF) == 0x10 ? kDor : kRep;
      r.selector = 1;
      r.regA = static_cast<uint8_t>(reg6);
    }
  } else if ((opcode & 0xFE0080) == 0x020080) {
    const unsigned code = opcode & 0xF;
    if (code >= 4) {
      kind = kMoveDisplaced;
      // Seven bits give a displacement of -64 to 63. The longer encoding below takes all 24 bits
      // from the extension word.
      r.immediate = SignExtend((((opcode >> 11) & 0x3F) << 1) | ((opcode >> 6) & 1), 7);
      r.eaReg = (opcode >> 8) & 7;
      r.space = (opcode >> 5) & 1;
      r.write = (opcode >> 4) & 1;
      r.moveReg = static_cast<uint8_t>(code);
    }
  } else if ((opcode & 0xFEF880) == 0x0A7080) {
    const unsigned code = opcode & 0x3F;
    if (IsGeneral(code)) {
      kind = kMoveDisplaced;
      r.immediate = SignExtend(extension & kM24, 24);
      r.eaReg = (opcode >> 8) & 7;
      r.space = (opcode >> 16) & 1;
      r.write = (opcode >> 6) & 1;
      r.moveReg = static_cast<uint8_t>(code);
      r.length = 2;
    }
  } else if ((opcode & 0xFFC000) == 0x040000) {
    kind = kLua;
    r.immediate = SignExtend((((opcode >> 11) & 7) << 4) | ((opcode >> 4) & 0xF), 7);
    r.eaReg = (opcode >> 8) & 7;
    r.regB = static_cast<uint8_t>(((opcode & 8) ? kN0 : kR0) + (opcode & 7));
  } else if ((opcode & 0xFF40A0) == 0x054020) {
    const unsigned control = kM0 + (opcode & 0x1F);
    // The direction must be known before DecodeEa runs, since an immediate is accepted only when
    // the addressed side is the source.
    r.write = (opcode >> 15) & 1;
    if (IsControlRegister(control) && DecodeEa(opcode, extension, r.write, true, r)) {
      kind = kMovec;
      r.regA = static_cast<uint8_t>(control);
      r.space = (opcode >> 6) & 1;
    }
  } else if ((opcode & 0xFF40E0) == 0x0440A0) {
    const unsigned control = kM0 + (opcode & 0x1F);
    if (IsControlRegister(control) && IsGeneral(reg6)) {
      kind = kMovec;
      r.selector = 1;
      r.write = (opcode >> 15) & 1;
      r.regA = static_cast<uint8_t>(control);
      r.regB = static_cast<uint8_t>(reg6);
    }
  } else if ((opcode & 0xFF40C0) == 0x074080) {
    const unsigned code = opcode & 0x3F;
    r.write = (opcode >> 15) & 1;
    if (IsGeneral(code) && DecodeEa(opcode, extension, r.write, false, r)) {
      kind = kMovem;
      r.space = kSpaceP;
      r.moveReg = static_cast<uint8_t>(code);
    }
  } else if ((opcode & 0xFF4080) == 0x074000) {
    r.write = (opcode >> 15) & 1;
    if (DecodeEa(opcode, extension, r.write, true, r)) {
      kind = kMovep;
      // For MOVEP, regA and target describe the peripheral side, while space and the address mode
      // describe the other side.
      r.regA = kSpaceX;
      r.target = kPeripheralQq + (opcode & 0x3F);
      r.space = (opcode >> 6) & 1;
    }
  } else if ((opcode & 0xFE4080) == 0x084080) {
    r.write = (opcode >> 15) & 1;
    if (DecodeEa(opcode, extension, r.write, true, r)) {
      kind = kMovep;
      r.regA = (opcode >> 16) & 1;
      r.target = kPeripheralPp + (opcode & 0x3F);
      r.space = (opcode >> 6) & 1;
    }
  } else if ((opcode & 0xFE40C0) == 0x084000) {
    if (IsGeneral(reg6)) {
      kind = kMovep;
      r.selector = 1;
      r.write = (opcode >> 15) & 1;
      r.regA = (opcode >> 16) & 1;
      r.target = kPeripheralPp + (opcode & 0x3F);
      r.moveReg = static_cast<uint8_t>(reg6);
    }
  }

  // Both the immediate and the register form arrive here. The target is the last word of the loop
  // body, not the word after it, because AtLoopEnd compares LA with the address just before the
  // fall-through.
  if (kind == kDor) {
    r.target = relative;
    r.length = 2;
  }
  // Clears partly filled fields, above all a length of 2 left by a rejected address mode, so an
  // unsupported word counts as one word.
  if (kind == kNotModelled) {
    const DecodedInstruction cleared;
    r = cleared;
  }
  r.kind = kind;
}

// nextPc holds the fall-through address on entry, and only control-flow cases change it. sr refers
// to the live register, so changes made by called helpers show through it.
void Dsp56300::Execute(Dsp56300& c, const DecodedInstruction& r, uint32_t address,
                       uint32_t& nextPc) {
  uint32_t& sr = c.reg_[kSR];
  switch (r.kind) {
    case kNop:
      return;
    case kRts: {
      if (c.sp_ == 0) {
        c.Fault("system stack underflow");
        nextPc = 0;
        return;
      }
      // Only the PC is restored; the SR saved by the call is dropped with the entry, so the
      // condition codes set in the subroutine reach the caller.
      nextPc = c.ssh_[c.sp_];
      --c.sp_;
      return;
    }
    case kJsr:
    case kBsr:
      // nextPc is still the return address here, so the push has to come before the branch target
      // replaces it.
      c.PushStack(nextPc, sr);
      nextPc = r.target;
      return;
    case kBra:
      nextPc = r.target;
      return;
    case kBcc:
      if (ConditionHolds(r.condition, sr)) nextPc = r.target;
      return;
    case kAluImmediate: {
      // The immediate lines up with the accumulator's middle word: a short 0x3F becomes
      // 0x3F000000, a long 0xFFFFFF becomes 0xFFFFFFFF000000.
      const uint32_t raw = static_cast<uint32_t>(r.immediate) & kM24;
      switch (r.selector) {
        case 0:
        case 4:
        case 5: {
          // Short immediates are unsigned and sit in 29..24; long ones sign-extend.
          const uint64_t operand =
              r.regA ? static_cast<uint64_t>(DspUnit::Sext24(raw) * (int64_t{1} << 24)) & kAccMask
                     : uint64_t{raw} << 24;
          if (r.selector == 0)
            DspUnit::Add(c, r.destAcc, operand);
          else
            DspUnit::Subtract(c, r.destAcc, operand, r.selector == 4);
          return;
        }
        case 2:
          DspUnit::Logic(c, r.destAcc, raw, kAluOr);
          return;
        case 3:
          DspUnit::Logic(c, r.destAcc, raw, kAluEor);
          return;
        default:
          DspUnit::Logic(c, r.destAcc, raw, kAluAnd);
          return;
      }
    }
    case kMpyi:
      DspUnit::Multiply(c, c.reg_[r.source], static_cast<uint32_t>(r.immediate) & kM24, r.destAcc,
                        r.negate, false, false);
      return;
    case kShiftImmediate: {
      const uint64_t s = c.acc_[r.source];
      const unsigned n = r.selector;
      uint64_t result;
      uint32_t v = 0;
      uint32_t carry = 0;
      if (r.regA) {
        result = static_cast<uint64_t>(DspUnit::Sext56(s) >> n) & kAccMask;
        // Carry is the last bit shifted out, bit n - 1. A shift by 0 leaves it clear, and the test
        // keeps n - 1 from wrapping.
        if (n) carry = static_cast<uint32_t>(s >> (n - 1)) & 1;
      } else {
        result = (s << n) & kAccMask;
        // Overflow means the sign bit changed at some point in the shift, so the top n + 1 bits
        // must all be equal. For n of 1 that compares bits 55 and 54.
        const int64_t top = DspUnit::Sext56(s) >> (55 - n);
        if (top != 0 && top != -1) v = kSrV | kSrL;
        if (sr & kSrSM) result = DspUnit::Saturate(result, v);
        if (n) carry = static_cast<uint32_t>(s >> (56 - n)) & 1;
      }
      c.acc_[r.destAcc] = result;
      DspUnit::StoreFlags(c, result, v, carry, true);
      return;
    }
    case kCmpu: {
      constexpr uint64_t kM48 = (uint64_t{1} << 48) - 1;
      // Both sides are cut to 48 bits, so the accumulators' top bytes play no part. A 24-bit
      // register is placed in bits 47-24 with zeros below it.
      const uint64_t d = c.acc_[r.destAcc] & kM48;
      const uint64_t s = (r.source == kA || r.source == kB) ? c.acc_[r.source - kA] & kM48
                                                            : uint64_t{c.reg_[r.source]} << 24;
      sr &= ~(kSrZ | kSrC | kSrN | kSrV);
      if (d == s) sr |= kSrZ;
      if (d < s) sr |= kSrC | kSrN;  // the unsigned borrow shows in N as well
      return;
    }
    case kAndiOri: {
      // The byte outside the chosen one is left as it was: an AND with 0xFE on the low byte clears
      // carry alone. LF lies in the high byte, which is why the loop end is refreshed afterwards.
      const unsigned shift = r.regA ? 0 : 8;
      const uint32_t value = (static_cast<uint32_t>(r.immediate) & 0xFF) << shift;
      if (r.selector)
        sr |= value;
      else
        sr &= value | ~(0xFFu << shift);
      c.RefreshLoopEnd();
      return;
    }
    case kBitChange: {
      uint32_t value = c.ReadRegister(r.regA);
      const uint32_t mask = 1u << r.selector;
      const uint32_t old = (value & mask) ? kSrC : 0;
      value = r.condition ? (value | mask) : (value & ~mask);
      c.WriteRegister(r.regA, value);
      // C receives the bit's old value after the write, so it lands in the new SR. When the target
      // is one of SR's own bits 0-7, C is left as the write made it.
      if (!(r.regA == kSR && r.selector < 8)) sr = (sr & ~kSrC) | old;
      return;
    }
    case kBitBranch:
    case kJclr: {
      const uint32_t value =
          r.eaMode == kEaRegister ? c.ReadRegister(r.moveReg) : c.ReadMemory(r.space, r.extension);
      if (((value >> r.selector) & 1) == r.condition) nextPc = r.target;
      return;
    }
    case kDor: {
      const uint32_t count =
          r.selector ? c.ReadRegister(r.regA) : static_cast<uint32_t>(r.immediate);
      if (count == 0) {
        c.Fault("DO with a count of 0 (SC-dependent, not modelled)");
        return;
      }
      // The order matches CheckLoopEnd, which unwinds PC/SR first and LA/LC second. SR is saved
      // before LF is set, so ending an inner loop restores the outer loop's LF, and ending the
      // outermost clears it. nextPc is the first instruction of the body.
      c.PushStack(c.reg_[kLA], c.reg_[kLC]);
      c.PushStack(nextPc, sr);
      sr |= kSrLF;
      c.reg_[kLA] = r.target;
      c.reg_[kLC] = count & kM24;
      c.RefreshLoopEnd();
      return;
    }
    case kRep:
      c.ExecuteRep(r, address, nextPc);
      return;
    case kLua: {
      // The sum below is plain 24-bit addition, which suits only a modifier of all ones; Rn itself
      // is not updated.
      if (c.reg_[kM0 + r.eaReg] != kM24) DspUnit::ModifierFault(c, r.eaReg);
      c.reg_[r.regB] = (c.reg_[kR0 + r.eaReg] + static_cast<uint32_t>(r.immediate)) & kM24;
      return;
    }
    case kMovec:
      if (r.selector) {
        if (r.write)
          c.WriteRegister(r.regA, c.ReadRegister(r.regB));
        else
          c.WriteRegister(r.regB, c.ReadRegister(r.regA));
      } else if (r.write) {
        const uint32_t value =
            r.eaMode == kEaImmediate
                ? r.extension
                : c.ReadMemory(r.space, DspUnit::Address(c, r.eaMode, r.eaReg, r.extension));
        c.WriteRegister(r.regA, value);
      } else {
        const uint32_t value = c.ReadRegister(r.regA);
        c.WriteMemory(r.space, DspUnit::Address(c, r.eaMode, r.eaReg, r.extension), value);
      }
      return;
    case kMovem: {
      // The address is worked out before the register is touched, so if both use the same Rn, any
      // update comes before the store reads it or the load replaces it.
      const uint32_t ea = DspUnit::Address(c, r.eaMode, r.eaReg, r.extension);
      if (r.write)
        c.WriteRegister(r.moveReg, c.ReadMemory(kSpaceP, ea));
      else
        c.WriteMemory(kSpaceP, ea, c.ReadRegister(r.moveReg));
      return;
    }
    case kMovep:
      // Only X space routes these high addresses to the Peripherals object; a Y address outside y_
      // faults in ReadMemory or WriteMemory.
      if (r.selector) {
        if (r.write)
          c.WriteMemory(r.regA, r.target, c.ReadRegister(r.moveReg));
        else
          c.WriteRegister(r.moveReg, c.ReadMemory(r.regA, r.target));
      } else if (r.write) {
        const uint32_t value =
            r.eaMode == kEaImmediate
                ? r.extension
                : c.ReadMemory(r.space, DspUnit::Address(c, r.eaMode, r.eaReg, r.extension));
        c.WriteMemory(r.regA, r.target, value);
      } else {
        const uint32_t value = c.ReadMemory(r.regA, r.target);
        c.WriteMemory(r.space, DspUnit::Address(c, r.eaMode, r.eaReg, r.extension), value);
      }
      return;
    default:
      c.Fault("instruction not modelled");
      return;
  }
}

// Runs the next instruction count times inside this one, so Run sees a single step and tests its
// instruction limit only afterwards.
void Dsp56300::ExecuteRep(const DecodedInstruction& r, uint32_t address, uint32_t& nextPc) {
  const uint32_t count = r.selector ? ReadRegister(r.regA) : static_cast<uint32_t>(r.immediate);
  if (count == 0) {
    Fault("REP with a count of 0 (not modelled)");
    return;
  }
  const uint32_t repeated = (address + 1) & kM24;
  DecodedInstruction& body = RecordAt(repeated);
  if (body.kind != kParallel || body.length != 1) {
    Fault("REP of an instruction that is not a 1-word parallel one");
    return;
  }
  const uint32_t savedLc = reg_[kLC];
  // Copied because an invalidation during the repeats would clear the record's handler and leave a
  // null call.
  const Handler handler = body.handler;
  for (uint32_t i = 0; i < count && !faulted_; ++i) {
    ++instructionCount_;
    uint32_t ignored = repeated + 1;
    handler(*this, body, repeated, ignored);
  }
  reg_[kLC] = savedLc;
  // Skips the repeated word, which has already run. AtLoopEnd ignores REP, so the check is made
  // here with the repeated instruction's address, in case it is the last of a hardware loop.
  nextPc = (address + 2) & kM24;
  CheckLoopEnd(repeated, nextPc);
}

void Dsp56300::MoveDisplaced(Dsp56300& c, const DecodedInstruction& r, uint32_t, uint32_t&) {
  // The sum wraps at 24 bits, so a base of 2 with displacement -3 gives 0xFFFFFF, in X the last
  // peripheral address. Rn keeps its value.
  const uint32_t address = (c.reg_[kR0 + r.eaReg] + static_cast<uint32_t>(r.immediate)) & kM24;
  if (c.reg_[kM0 + r.eaReg] != kM24) DspUnit::ModifierFault(c, r.eaReg);
  if (r.write)
    c.WriteRegister(r.moveReg, c.ReadMemory(r.space, address));
  else
    c.WriteMemory(r.space, address, c.ReadRegister(r.moveReg));
}

}  // namespace zov::audio::dsp

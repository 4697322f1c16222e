// Parallel instructions: the ALU byte, the move classes and the table of handlers that
// runs each (move class, ALU operation) pair as straight-line code.

#include <array>
#include <utility>

#include "audio/dsp/Dsp56300.h"
#include "audio/dsp/DspUnit.h"

namespace zov::audio::dsp {

using Core = Dsp56300;
using Record = Dsp56300::DecodedInstruction;

// Decoding turns an opcode into a record once, and the handlers then run from that record alone.
// DecodeParallel fills the record with help from DecodeAluOp, and SelectHandler reads the finished
// fields to pick one template instance. The handlers ignore the address and next-PC arguments, so
// none of them redirects the program. Those with a move share one order: sources are read, the ALU
// operation runs, then the move's results are written. A move therefore stores an accumulator as
// it was before the operation, and the operation uses the registers as they were before the load.
struct DspParallel {
  // Class 0: no move.
  template <int Op>
  static void NoMove(Core& c, const Record& r, uint32_t, uint32_t&) {
    DspUnit::Alu<Op>(c, r);
  }

  // Class 1: #xx to a register. Data registers take the byte as a fraction in 23..16.
  template <int Op>
  static void Immediate(Core& c, const Record& r, uint32_t, uint32_t&) {
    const unsigned dest = r.regB;
    const uint32_t byte = static_cast<uint32_t>(r.immediate) & 0xFF;
    // The byte 0x40 becomes 0x400000 (one half) in X0 or A, but stays 0x40 in an address register.
    const bool fraction = dest <= Core::kY1 || dest == Core::kA || dest == Core::kB;
    const uint32_t value = fraction ? byte << 16 : byte;
    DspUnit::Alu<Op>(c, r);
    DspUnit::WriteReg(c, dest, value);
  }

  // Class 2: register to register.
  template <int Op>
  static void RegisterMove(Core& c, const Record& r, uint32_t, uint32_t&) {
    // Reading first matters when the operation changes the source: a move out of A beside an ADD
    // into A delivers the old A.
    const uint32_t value = DspUnit::ReadReg(c, r.regA);
    DspUnit::Alu<Op>(c, r);
    DspUnit::WriteReg(c, r.regB, value);
  }

  // Class 3: IFcc runs the operation on the condition; without .U the SR comes back.
  template <int Op>
  static void Conditional(Core& c, const Record& r, uint32_t, uint32_t&) {
    // This is a copy, not a reference: it serves the condition test and also survives the
    // operation for the restore below. A false condition leaves accumulators and flags untouched.
    const uint32_t sr = DspUnit::Sr(c);
    if (!Core::ConditionHolds(r.condition, sr)) return;
    DspUnit::Alu<Op>(c, r);
    // The whole word goes back, so a sticky bit that the operation set is undone too.
    if (!r.updateCcr) DspUnit::Sr(c) = sr;
  }

  // Class 4: one X: or Y: memory move.
  template <int Op>
  static void MemoryMove(Core& c, const Record& r, uint32_t, uint32_t&) {
    // It stays 0 only for an immediate, which DecodeParallel accepts only with write set, so the
    // store below always has a computed address.
    uint32_t address = 0;
    uint32_t value;
    if (r.eaMode == Core::kEaImmediate) {
      value = r.extension;
    } else {
      address = DspUnit::Address(c, r.eaMode, r.eaReg, r.extension);
      value = r.write ? DspUnit::Load(c, r.space, address) : DspUnit::ReadReg(c, r.moveReg);
    }
    DspUnit::Alu<Op>(c, r);
    if (r.write)
      DspUnit::WriteReg(c, r.moveReg, value);
    else
      DspUnit::StoreXY(c, r.space, address, value);
  }

  // Class 5: X:Y: double move; all reads before the operation, all writes after.
  template <int Op>
  static void DoubleMove(Core& c, const Record& r, uint32_t, uint32_t&) {
    const uint32_t xAddress = DspUnit::XYAddress(c, r.eaMode, r.eaReg);
    const uint32_t xValue =
        r.write ? DspUnit::Load(c, Core::kSpaceX, xAddress) : DspUnit::ReadDataReg(c, r.moveReg);
    const uint32_t yAddress = DspUnit::XYAddress(c, r.yEaMode, r.yEaReg);
    const uint32_t yValue =
        r.yWrite ? DspUnit::Load(c, Core::kSpaceY, yAddress) : DspUnit::ReadDataReg(c, r.yReg);
    DspUnit::Alu<Op>(c, r);
    if (r.write)
      DspUnit::WriteDataReg(c, r.moveReg, xValue);
    else
      DspUnit::StoreXY(c, Core::kSpaceX, xAddress, xValue);
    // X and Y halves can both name A or B; if both load the same one, the Y value is written last
    // and stays.
    if (r.yWrite)
      DspUnit::WriteDataReg(c, r.yReg, yValue);
    else
      DspUnit::StoreXY(c, Core::kSpaceY, yAddress, yValue);
  }

  // The filter loops' shape: a multiply whose X:Y: move loads X0/X1 and Y0/Y1, with the
  // multiply variant (negate, accumulate, round) fixed at compile time, and with both
  // halves stepping (Rn)+ when PostInc is set.
  template <uint32_t Kkk, bool PostInc>
  static void MultiplyLoading(Core& c, const Record& r, uint32_t, uint32_t&) {
    // Direct indexing is enough because SelectHandler admits only destinations below kA0, and the
    // multiply sources are X0 to Y1 as well.
    uint32_t* reg = DspUnit::Registers(c);
    const unsigned xMode = PostInc ? Core::kEaPostInc : r.eaMode;
    const unsigned yMode = PostInc ? Core::kEaPostInc : r.yEaMode;
    const uint32_t xAddress = DspUnit::XYAddress(c, xMode, r.eaReg);
    const uint32_t xValue = DspUnit::Load(c, Core::kSpaceX, xAddress);
    const uint32_t yAddress = DspUnit::XYAddress(c, yMode, r.yEaReg);
    const uint32_t yValue = DspUnit::Load(c, Core::kSpaceY, yAddress);
    // Kkk has negate in bit 2, accumulate in bit 1 and round in bit 0, so 3 is a rounding MAC. The
    // factors must be read before the loads below, which often replace those same registers.
    DspUnit::Multiply(c, reg[r.source], reg[r.source2], r.destAcc, Kkk & 4, Kkk & 2, Kkk & 1);
    reg[r.moveReg] = xValue;
    reg[r.yReg] = yValue;
  }

  using Row = std::array<Core::Handler, Core::kAluOpCount>;

  template <int Op>
  struct Column {
    // MPY and MAC share one handler: the record's accumulate field tells them apart.
    static constexpr int kOp = Op == Core::kAluMac ? Core::kAluMpy : Op;
  };

  // The rows must stand in the order of the move class values, and the columns in that of the ALU
  // operations, because SelectHandler indexes with both numbers directly.
  template <size_t... Ops>
  static constexpr std::array<Row, Core::kMoveClassCount> Build(std::index_sequence<Ops...>) {
    return {{
        Row{&NoMove<Column<Ops>::kOp>...},
        Row{&Immediate<Column<Ops>::kOp>...},
        Row{&RegisterMove<Column<Ops>::kOp>...},
        Row{&Conditional<Column<Ops>::kOp>...},
        Row{&MemoryMove<Column<Ops>::kOp>...},
        Row{&DoubleMove<Column<Ops>::kOp>...},
    }};
  }

  // The multiply columns once more, one handler per negate/accumulate/round combination.
  using MultiplyRow = std::array<Core::Handler, 8>;
  template <size_t... Kkk>
  static constexpr std::array<MultiplyRow, Core::kMoveClassCount> BuildMultiply(
      std::index_sequence<Kkk...>) {
    // Adding Kkk to the base puts the variant in the operation number itself, in the same bit
    // order as SelectHandler's kkk.
    constexpr int kBase = DspUnit::kMultiplyBase;
    return {{
        MultiplyRow{&NoMove<kBase + Kkk>...},
        MultiplyRow{&Immediate<kBase + Kkk>...},
        MultiplyRow{&RegisterMove<kBase + Kkk>...},
        MultiplyRow{&Conditional<kBase + Kkk>...},
        MultiplyRow{&MemoryMove<kBase + Kkk>...},
        MultiplyRow{&DoubleMove<kBase + Kkk>...},
    }};
  }
};

constexpr std::array<DspParallel::Row, Core::kMoveClassCount> kParallelTable =
    DspParallel::Build(std::make_index_sequence<Core::kAluOpCount>{});
constexpr std::array<DspParallel::MultiplyRow, Core::kMoveClassCount> kMultiplyTable =
    DspParallel::BuildMultiply(std::make_index_sequence<8>{});

// Returns false for a byte it does not decode, with destAcc already written. The byte 0x00
// succeeds without touching aluOp, so the caller must pass a record whose aluOp is already
// kAluNone.
bool Dsp56300::DecodeAluOp(uint32_t aluByte, DecodedInstruction& record) {
  aluByte &= 0xFF;
  const uint8_t d = (aluByte >> 3) & 1;
  const unsigned kkk = aluByte & 7;
  record.destAcc = d;
  const uint8_t other = d ? kA : kB;
  // The layout is 1QQQdkkk: 0xD2 has QQQ 5, d 0 and kkk 2, which gives MAC Y0,X0,A.
  if (aluByte & 0x80) {
    static constexpr uint8_t kPairs[8][2] = {{kX0, kX0}, {kY0, kY0}, {kX1, kX0}, {kY1, kY0},
                                             {kX0, kY1}, {kY0, kX0}, {kX1, kY0}, {kY1, kX1}};
    const unsigned qqq = (aluByte >> 4) & 7;
    record.aluOp = (kkk & 2) ? kAluMac : kAluMpy;
    record.source = kPairs[qqq][0];
    record.source2 = kPairs[qqq][1];
    record.negate = (kkk >> 2) & 1;
    record.accumulate = (kkk >> 1) & 1;
    record.round = kkk & 1;
    return true;
  }
  const unsigned jjj = (aluByte >> 4) & 7;
  uint8_t op = kAluNone;
  uint8_t source = 0;
  switch (jjj) {
    case 0:
      if (kkk == 0 && d == 0) return true;  // the byte 0x00: move only
      if (kkk == 1)
        op = kAluTfr, source = other;
      else if (kkk == 3)
        op = kAluTst;
      else if (kkk == 5)
        op = kAluCmp, source = other;
      break;
    // With kkk 5, d chooses the operation and not the operand: 0x1D is MAX and 0x15 is MAXM, both
    // with A as source.
    case 1:
      if (kkk == 0)
        op = kAluAdd, source = other;
      else if (kkk == 1)
        op = kAluRnd;
      else if (kkk == 3)
        op = kAluClr;
      else if (kkk == 4)
        op = kAluSub, source = other;
      else if (kkk == 5)
        op = d ? kAluMax : kAluMaxm, source = kA;
      break;
    case 2:
    case 3: {
      // The two rows share ADD and SUB but differ in their one-operand forms: 0x26 is ABS A, while
      // 0x3E is NEG B.
      const uint8_t wide = jjj == 2 ? kOperandX : kOperandY;
      if (kkk == 0)
        op = kAluAdd, source = wide;
      else if (kkk == 2)
        op = jjj == 2 ? kAluAsr : kAluAsl;
      else if (kkk == 4)
        op = kAluSub, source = wide;
      else if (kkk == 6)
        op = jjj == 2 ? kAluAbs : kAluNeg;
      break;
    }
    // Rows 4 to 7 take one data register: 0x60 has jjj 6 and kkk 0, which gives ADD X1,A. A kkk of
    // 7 is refused.
    default: {
      static constexpr uint8_t kRegs[4] = {kX0, kY0, kX1, kY1};
      static constexpr uint8_t kOps[8] = {kAluAdd, kAluTfr, kAluOr,  kAluEor,
                                          kAluSub, kAluCmp, kAluAnd, kAluNone};
      op = kOps[kkk];
      source = kRegs[jjj - 4];
      break;
    }
  }
  if (op == kAluNone) return false;
  record.aluOp = op;
  record.source = source;
  return true;
}

void Dsp56300::DecodeParallel(uint32_t opcode, uint32_t extension, DecodedInstruction& record) {
  // Set first, so that every early return leaves the record to Execute even if some fields are
  // already filled. Only the last line makes it parallel.
  record.kind = kNotModelled;
  if (!DecodeAluOp(opcode, record)) return;
  const uint32_t upper = opcode >> 8;
  if (opcode < 0x200000) return;  // X:R and R:Y moves
  if (opcode < 0x400000) {
    // These are the top three bits of the register number, so an immediate always names register 4
    // or above: 0x244000 loads register 4 with byte 0x40.
    if (opcode & 0x1C0000) {
      record.moveClass = kMoveImmediate;
      record.regB = (opcode >> 16) & 0x1F;
      record.immediate = static_cast<int32_t>((opcode >> 8) & 0xFF);
    } else if (upper == 0x2000) {
      record.moveClass = kMoveNone;
    } else if ((upper & 0xFFE0) == 0x2040) {
      return;  // U: address-register update
    } else if ((upper & 0xFFE0) == 0x2020) {
      if (record.aluOp == kAluNone) return;
      record.moveClass = kMoveIfcc;
      // Bit 4 is the .U flag: an upper part of 0x203A means condition 10 with the flags kept,
      // 0x202A the same condition with the SR restored.
      record.condition = upper & 0xF;
      record.updateCcr = (upper >> 4) & 1;
    } else {
      // The forms tested above would read here as source numbers 0 to 2, so they have to come
      // first. 0x208E00 gives source 4 and destination 14.
      record.moveClass = kMoveRegister;
      record.regA = (opcode >> 13) & 0x1F;
      record.regB = (opcode >> 8) & 0x1F;
      if (record.regA < 4 || record.regB < 4) return;
    }
  } else if (opcode < 0x800000) {
    const unsigned dd = (opcode >> 20) & 3;
    if (dd == 0 && !(opcode & 0x040000)) return;  // L: moves
    record.moveClass = kMoveMemory;
    record.space = (opcode >> 19) & 1;
    // The register number is split around the space bit: 0x56D800 has dd 1 and low bits 6, so
    // register 14, loaded from X: memory.
    record.moveReg = static_cast<uint8_t>((dd << 3) | ((opcode >> 16) & 7));
    record.write = (opcode >> 15) & 1;
    if (opcode & 0x4000) {
      const unsigned mmm = (opcode >> 11) & 7;
      const unsigned rrr = (opcode >> 8) & 7;
      if (mmm == 6) {
        if (rrr == 0) {
          record.eaMode = kEaAbsolute;
        } else if (rrr == 4 && record.write) {
          // An immediate can only be a source; the same encoding with write clear is refused.
          record.eaMode = kEaImmediate;
        } else {
          return;
        }
        record.extension = extension & kWordMask;
        record.length = 2;
      } else {
        // The field is stored untranslated, so the kEa constants for these modes must equal the
        // encoding's own numbers.
        record.eaMode = static_cast<uint8_t>(mmm);
        record.eaReg = static_cast<uint8_t>(rrr);
      }
    } else {
      record.eaMode = kEaAbsoluteShort;
      record.extension = (opcode >> 8) & 0x3F;
    }
    if (record.moveReg < 4) return;
  } else {
    static constexpr uint8_t kModes[4] = {kEaNoUpdate, kEaPostPlusN, kEaPostDec, kEaPostInc};
    static constexpr uint8_t kXRegs[4] = {kX0, kX1, kA, kB};
    static constexpr uint8_t kYRegs[4] = {kY0, kY1, kA, kB};
    // In 0xF098D2, 0xF0 gives a Y: load of Y0 with (Rn)+ and X0 as the X: destination; 0x98 gives
    // an X: load through (R0)+ and rr 0, hence R4 for Y:.
    record.moveClass = kMoveXY;
    record.space = kSpaceX;
    record.write = (opcode >> 15) & 1;
    record.eaReg = (opcode >> 8) & 7;
    record.eaMode = kModes[(opcode >> 11) & 3];
    record.moveReg = kXRegs[(opcode >> 18) & 3];
    record.ySpace = kSpaceY;
    record.yWrite = (opcode >> 22) & 1;
    record.yEaMode = kModes[(opcode >> 20) & 3];
    record.yReg = kYRegs[(opcode >> 16) & 3];
    // Two bits suffice because the Y: address register comes from the other half of R0-R7, so the
    // two updates never hit the same register.
    const uint8_t rr = (opcode >> 13) & 3;
    record.yEaReg = record.eaReg < 4 ? rr + 4 : rr;
  }
  record.kind = kParallel;
}

// Call this after decoding is complete: the chosen handler has some fields built in, and changing
// those fields later would not change what it does.
void Dsp56300::SelectHandler(DecodedInstruction& record) {
  if (record.kind == kMoveDisplaced) {
    record.handler = &Dsp56300::MoveDisplaced;
    return;
  }
  if (record.kind != kParallel) {
    record.handler = &Dsp56300::Execute;
    return;
  }
  if (record.aluOp != kAluMpy && record.aluOp != kAluMac) {
    record.handler = kParallelTable[record.moveClass][record.aluOp];
    return;
  }
  // The table's multiply entries decide negate, accumulate and round as they run; these
  // handlers have them built in, which the filter loops feel.
  const unsigned kkk = record.negate << 2 | record.accumulate << 1 | record.round;
  // A and B are excluded because MultiplyLoading writes its destinations as plain register slots.
  // Stores, single loads and other moves take the general multiply table.
  if (record.moveClass == kMoveXY && record.write && record.yWrite && record.moveReg < kA0 &&
      record.yReg < kA0) {
    static constexpr Handler kLoading[2][8] = {
        {&DspParallel::MultiplyLoading<0, false>, &DspParallel::MultiplyLoading<1, false>,
         &DspParallel::MultiplyLoading<2, false>, &DspParallel::MultiplyLoading<3, false>,
         &DspParallel::MultiplyLoading<4, false>, &DspParallel::MultiplyLoading<5, false>,
         &DspParallel::MultiplyLoading<6, false>, &DspParallel::MultiplyLoading<7, false>},
        {&DspParallel::MultiplyLoading<0, true>, &DspParallel::MultiplyLoading<1, true>,
         &DspParallel::MultiplyLoading<2, true>, &DspParallel::MultiplyLoading<3, true>,
         &DspParallel::MultiplyLoading<4, true>, &DspParallel::MultiplyLoading<5, true>,
         &DspParallel::MultiplyLoading<6, true>, &DspParallel::MultiplyLoading<7, true>}};
    // Both halves must step (Rn)+, since the PostInc handlers ignore the record's modes. 0xF098D2
    // qualifies and, with kkk 2, selects kLoading[1][2].
    const bool postInc = record.eaMode == kEaPostInc && record.yEaMode == kEaPostInc;
    record.handler = kLoading[postInc][kkk];
  } else {
    record.handler = kMultiplyTable[record.moveClass][kkk];
  }
}

}  // namespace zov::audio::dsp

/*
 * Builds 24-bit instruction words by or-ing fields into a fixed opcode pattern. The ALU builders
 * give only the low byte of a parallel instruction, which the move builders take as `alu` and
 * combine with a data move; NoMove wraps a byte that has no move beside it. The non-parallel
 * builders return complete first words. Where an instruction takes a second word, the caller must
 * place it right after. Most fields are not range-checked, so a value that is too large changes
 * neighbouring bits.
 */
#pragma once

// Instruction-word builders for the DSP56300 tests. A sample of them is checked against an
// independent assembler in Dsp56300InstructionTest.cpp.

#include <cstdint>

namespace zov::audio::dsp::enc {

// Register codes.
constexpr uint32_t X0 = 4, X1 = 5, Y0 = 6, Y1 = 7, A0 = 8, B0 = 9, A2 = 10, B2 = 11, A1 = 12,
                   B1 = 13, A = 14, B = 15, R0 = 16, N0 = 24, M0 = 32, SR = 57, OMR = 58, LA = 62,
                   LC = 63;

// Effective-address modes MMM.
constexpr uint32_t kPostMinusN = 0, kPostPlusN = 1, kPostDec = 2, kPostInc = 3, kNoUpdate = 4,
                   kIndexed = 5, kPreDec = 7;

constexpr uint32_t kSpaceX = 0, kSpaceY = 1;

// ---- ALU bytes (d: 0 = A, 1 = B) ----

// Multiplier source pairs QQQ.
constexpr uint32_t kX0X0 = 0, kY0Y0 = 1, kX1X0 = 2, kY1Y0 = 3, kX0Y1 = 4, kY0X0 = 5, kX1Y0 = 6,
                   kY1X1 = 7;

// Bit 7 marks a multiply, QQQ sits in bits 4-6, the destination in bit 3 and the sign in bit 2.
// Mpy(kX1Y0, 1) is 0x80 | 0x60 | 8 = 0xE8. The two low bits stay clear for the variants below: 1
// rounds, 2 accumulates, 3 does both.
constexpr uint32_t Mpy(uint32_t qqq, uint32_t d, bool negate = false) {
  return 0x80 | qqq << 4 | d << 3 | (negate ? 4 : 0);
}
constexpr uint32_t Mpyr(uint32_t qqq, uint32_t d, bool negate = false) {
  return Mpy(qqq, d, negate) | 1;
}
constexpr uint32_t Mac(uint32_t qqq, uint32_t d, bool negate = false) {
  return Mpy(qqq, d, negate) | 2;
}
constexpr uint32_t Macr(uint32_t qqq, uint32_t d, bool negate = false) {
  return Mpy(qqq, d, negate) | 3;
}

// JJJ sources of the non-multiply operations.
constexpr uint32_t kOther = 1, kWideX = 2, kWideY = 3, kJX0 = 4, kJY0 = 5, kJX1 = 6, kJY1 = 7;

// With jjj at most 7 the result stays below 0x80, so it cannot collide with a multiply.
constexpr uint32_t AluJ(uint32_t jjj, uint32_t d, uint32_t kkk) { return jjj << 4 | d << 3 | kkk; }
constexpr uint32_t Add(uint32_t jjj, uint32_t d) { return AluJ(jjj, d, 0); }
constexpr uint32_t Sub(uint32_t jjj, uint32_t d) { return AluJ(jjj, d, 4); }
// The other accumulator is source 0 here, not 1, because row 1 is taken: Tfr(kOther, 0) is 0x01,
// while 0x11 is Rnd(0). Cmp needs the same change, as row 1 with kkk 5 gives 0x15 and 0x1D, the
// two max operations.
constexpr uint32_t Tfr(uint32_t jjj, uint32_t d) { return AluJ(jjj == kOther ? 0 : jjj, d, 1); }
constexpr uint32_t Cmp(uint32_t jjj, uint32_t d) { return AluJ(jjj == kOther ? 0 : jjj, d, 5); }
// And, Or and Eor need a jjj of 4 to 7. The lower rows with these kkk values are one-operand
// operations: And(2, d) would be Abs(d), and Eor(1, d) would be Clr(d).
constexpr uint32_t And(uint32_t jjj, uint32_t d) { return AluJ(jjj, d, 6); }
constexpr uint32_t Or(uint32_t jjj, uint32_t d) { return AluJ(jjj, d, 2); }
constexpr uint32_t Eor(uint32_t jjj, uint32_t d) { return AluJ(jjj, d, 3); }
constexpr uint32_t Clr(uint32_t d) { return AluJ(1, d, 3); }
constexpr uint32_t Tst(uint32_t d) { return AluJ(0, d, 3); }
constexpr uint32_t Rnd(uint32_t d) { return AluJ(1, d, 1); }
constexpr uint32_t Abs(uint32_t d) { return AluJ(2, d, 6); }
constexpr uint32_t Neg(uint32_t d) { return AluJ(3, d, 6); }
constexpr uint32_t Asr(uint32_t d) { return AluJ(2, d, 2); }
constexpr uint32_t Asl(uint32_t d) { return AluJ(3, d, 2); }
// These are whole ALU bytes with the destination bit already in them, to be passed as `alu`
// unchanged.
constexpr uint32_t kMaxAB = 0x1D, kMaxmAB = 0x15;

// ---- parallel instruction words ----

constexpr uint32_t NoMove(uint32_t alu) { return 0x200000 | alu; }
// `reg` must be below 32, since bit 5 would fall on the opcode bit 0x200000. MoveImm(5, X0) is
// 0x240500.
constexpr uint32_t MoveImm(uint32_t byte, uint32_t reg, uint32_t alu = 0) {
  return 0x200000 | reg << 16 | (byte & 0xFF) << 8 | alu;
}
constexpr uint32_t MoveReg(uint32_t from, uint32_t to, uint32_t alu = 0) {
  return 0x200000 | from << 13 | to << 8 | alu;
}
constexpr uint32_t IfCc(uint32_t cc, bool update, uint32_t alu) {
  return 0x202000 | (update ? 0x1000 : 0) | cc << 8 | alu;
}
// X: or Y: move through Rn; toReg: memory to register.
constexpr uint32_t MoveMem(uint32_t space, uint32_t mode, uint32_t rn, bool toReg, uint32_t reg,
                           uint32_t alu = 0) {
  // The register code is split around the space bit: its low three bits go to bits 16-18 and the
  // rest from bit 20 up. Reading X:(R1)+ into A (14) gives 0x56D900.
  return 0x400000 | (reg >> 3) << 20 | space << 19 | (reg & 7) << 16 | (toReg ? 0x8000 : 0) |
         0x4000 | mode << 11 | rn << 8 | alu;
}
constexpr uint32_t MoveShort(uint32_t space, uint32_t address, bool toReg, uint32_t reg,
                             uint32_t alu = 0) {
  // With 0x4000 clear, bits 8-13 hold a six-bit address in place of mode and register.
  return 0x400000 | (reg >> 3) << 20 | space << 19 | (reg & 7) << 16 | (toReg ? 0x8000 : 0) |
         (address & 0x3F) << 8 | alu;
}
// Two words: the absolute address follows.
constexpr uint32_t MoveAbs(uint32_t space, bool toReg, uint32_t reg, uint32_t alu = 0) {
  // Mode 6 uses no address register. Its rn field tells what the second word is: 0 for an address,
  // 4 for an immediate.
  return MoveMem(space, 6, 0, toReg, reg, alu);
}
// Two words: #xxxxxx to a register.
constexpr uint32_t MoveLongImm(uint32_t reg, uint32_t alu = 0) {
  return MoveMem(kSpaceX, 6, 4, true, reg, alu);
}
// X:Y: move. xReg: 0 X0, 1 X1, 2 A, 3 B; yReg: 0 Y0, 1 Y1, 2 A, 3 B; mm: 0 (Rn), 1 (Rn)+Nn,
// 2 (Rn)-, 3 (Rn)+; rr: the Y half's register in the other bank.
constexpr uint32_t MoveXY(uint32_t xMm, uint32_t xRn, bool xToReg, uint32_t xReg, uint32_t yMm,
                          uint32_t rr, bool yToReg, uint32_t yReg, uint32_t alu = 0) {
  // Only two bits of rr are stored because the Y half uses the bank xRn is not in. With xRn = 1,
  // an rr of 5 or 1 gives the same word and means R5.
  return 0x800000 | (yToReg ? 0x400000 : 0) | yMm << 20 | xReg << 18 | yReg << 16 |
         (xToReg ? 0x8000 : 0) | (rr & 3) << 13 | xMm << 11 | xRn << 8 | alu;
}
constexpr uint32_t kXYRn = 0, kXYPlusN = 1, kXYDec = 2, kXYInc = 3;

// ---- non-parallel words ----

constexpr uint32_t kNop = 0x000000, kRts = 0x00000C, kJsr = 0x0BF080, kBraLong = 0x0D10C0,
                   kBsrLong = 0x0D1080;
// Splits a nine-bit displacement around bit 5, which stays clear: -1 is 0x1FF and becomes 0x3DF.
// The range is -256 to 255; anything outside wraps silently through the mask.
constexpr uint32_t ShortDisp(int32_t disp) {
  const uint32_t d = static_cast<uint32_t>(disp) & 0x1FF;
  return (d & 0x1E0) << 1 | (d & 0x1F);
}
constexpr uint32_t Bra(int32_t disp) { return 0x050C00 | ShortDisp(disp); }
constexpr uint32_t Bsr(int32_t disp) { return 0x050800 | ShortDisp(disp); }
constexpr uint32_t Bcc(uint32_t cc, int32_t disp) { return 0x050400 | cc << 12 | ShortDisp(disp); }
constexpr uint32_t BccLong(uint32_t cc) { return 0x0D1040 | cc; }
// kkk: 0 ADD, 4 SUB, 5 CMP, 2 OR, 3 EOR, 6 AND.
constexpr uint32_t AluShortImm(uint32_t kkk, uint32_t imm6, uint32_t d) {
  return 0x014080 | (imm6 & 0x3F) << 8 | d << 3 | kkk;
}
// Two words: the immediate follows, as it does for Mpyi.
constexpr uint32_t AluLongImm(uint32_t kkk, uint32_t d) { return 0x0140C0 | d << 3 | kkk; }
constexpr uint32_t Mpyi(uint32_t qq, uint32_t d, bool negate = false) {
  return 0x0141C0 | qq << 4 | d << 3 | (negate ? 4 : 0);
}
// `count` must stay below 64, because 64 << 1 lands on the source bit. AslImm(4, 0, 1) is
// 0x0C1D09.
constexpr uint32_t AslImm(uint32_t count, uint32_t s, uint32_t d) {
  return 0x0C1D00 | s << 7 | count << 1 | d;
}
constexpr uint32_t AsrImm(uint32_t count, uint32_t s, uint32_t d) {
  return 0x0C1C00 | s << 7 | count << 1 | d;
}
constexpr uint32_t Cmpu(uint32_t ggg, uint32_t d) { return 0x0C1FF0 | ggg << 1 | d; }
// `ccr` picks the low byte of SR; false picks MR, the byte above it. `imm` is not masked and must
// fit in eight bits.
constexpr uint32_t Andi(uint32_t imm, bool ccr) { return 0x0000B8 | imm << 8 | (ccr ? 1 : 0); }
constexpr uint32_t Ori(uint32_t imm, bool ccr) { return 0x0000F8 | imm << 8 | (ccr ? 1 : 0); }
// `bit` must be below 32: bit 5 is what tells Bset from Bclr.
constexpr uint32_t Bclr(uint32_t bit, uint32_t reg) { return 0x0AC040 | reg << 8 | bit; }
constexpr uint32_t Bset(uint32_t bit, uint32_t reg) { return 0x0AC060 | reg << 8 | bit; }
// Two words: the displacement follows.
constexpr uint32_t BrclrPp(uint32_t bit, uint32_t space, uint32_t pp) {
  // The mask lets callers pass either the offset or the full address: 5 and 0xFFFFC5 give the same
  // word.
  return 0x0CC000 | (pp & 0x3F) << 8 | space << 6 | bit;
}
constexpr uint32_t BrsetReg(uint32_t bit, uint32_t reg) { return 0x0CC0A0 | reg << 8 | bit; }
// Two words: the target follows.
constexpr uint32_t JclrPp(uint32_t bit, uint32_t space, uint32_t pp) {
  return 0x0A8080 | (pp & 0x3F) << 8 | space << 6 | bit;
}
constexpr uint32_t JclrShort(uint32_t bit, uint32_t space, uint32_t aa) {
  return 0x0A0080 | (aa & 0x3F) << 8 | space << 6 | bit;
}
// Two words: the loop address minus the DOR's address follows.
constexpr uint32_t Dor(uint32_t count) {
  // The 12-bit count is stored low byte first, in bits 8-15, with its top four bits in bits 0-3:
  // 0x123 gives 0x062391. Rep splits its count the same way.
  return 0x060090 | (count & 0xFF) << 8 | (count >> 8 & 0xF);
}
constexpr uint32_t DorReg(uint32_t reg) { return 0x06C010 | reg << 8; }
constexpr uint32_t kDoImmediate = 0x060080;  // DO #xxx,expr: outside the model
constexpr uint32_t Rep(uint32_t count) {
  return 0x0600A0 | (count & 0xFF) << 8 | (count >> 8 & 0xF);
}
constexpr uint32_t RepReg(uint32_t reg) { return 0x06C020 | reg << 8; }
constexpr uint32_t MoveDisp(uint32_t space, int32_t disp7, uint32_t rn, bool toReg, uint32_t reg) {
  // A signed seven-bit displacement, -64 to 63, with its lowest bit stored apart in bit 6. `reg`
  // must be below 16, since bit 4 is the direction.
  const uint32_t d = static_cast<uint32_t>(disp7) & 0x7F;
  return 0x020080 | (d >> 1) << 11 | (d & 1) << 6 | rn << 8 | space << 5 | (toReg ? 0x10 : 0) | reg;
}
constexpr uint32_t MoveDispLong(uint32_t space, uint32_t rn, bool toReg, uint32_t reg) {
  return 0x0A7080 | space << 16 | rn << 8 | (toReg ? 0x40 : 0) | reg;
}
constexpr uint32_t Lua(int32_t disp7, uint32_t rn, uint32_t dest) {
  const uint32_t d = static_cast<uint32_t>(disp7) & 0x7F;
  // The four-bit code numbers R0-R7 as 0-7 and N0-N7 as 8-15, so N2 (26) becomes 10. `dest` must
  // be one of these sixteen registers.
  const uint32_t code = dest >= N0 ? 8 | (dest - N0) : dest - R0;
  return 0x040000 | (d >> 4) << 11 | rn << 8 | (d & 0xF) << 4 | code;
}
constexpr uint32_t MovecEa(uint32_t space, uint32_t mode, uint32_t rn, bool toControl,
                           uint32_t control) {
  // `control` must be at least 32, or the subtraction wraps. The 0x20 in the pattern puts the 32
  // back, so SR shows as 57 in the low six bits.
  return 0x054020 | (toControl ? 0x8000 : 0) | mode << 11 | rn << 8 | space << 6 | (control - 32);
}
constexpr uint32_t MovecImm(uint32_t control) { return MovecEa(0, 6, 4, true, control); }
constexpr uint32_t MovecReg(uint32_t reg, bool toControl, uint32_t control) {
  return 0x0440A0 | (toControl ? 0x8000 : 0) | reg << 8 | (control - 32);
}
constexpr uint32_t Movem(uint32_t mode, uint32_t rn, bool toReg, uint32_t reg) {
  return 0x074080 | (toReg ? 0x8000 : 0) | mode << 11 | rn << 8 | reg;
}
// MOVEP between X/Y:pp (0xFFFFC0 + pp) and an effective address; toPeripheral = W.
constexpr uint32_t MovepEa(uint32_t ppSpace, uint32_t pp, uint32_t eaSpace, uint32_t mode,
                           uint32_t rn, bool toPeripheral) {
  return 0x084080 | ppSpace << 16 | (toPeripheral ? 0x8000 : 0) | mode << 11 | rn << 8 |
         eaSpace << 6 | (pp & 0x3F);
}
constexpr uint32_t MovepReg(uint32_t ppSpace, uint32_t pp, uint32_t reg, bool toPeripheral) {
  return 0x084000 | ppSpace << 16 | (toPeripheral ? 0x8000 : 0) | reg << 8 | (pp & 0x3F);
}
// This form has no peripheral space parameter: the qq window is reached in X only.
constexpr uint32_t MovepQq(uint32_t qq, uint32_t eaSpace, uint32_t mode, uint32_t rn,
                           bool toPeripheral) {
  return 0x074000 | (toPeripheral ? 0x8000 : 0) | mode << 11 | rn << 8 | eaSpace << 6 | (qq & 0x3F);
}

}  // namespace zov::audio::dsp::enc

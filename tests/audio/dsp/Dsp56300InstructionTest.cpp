// DSP56300 instructions: parallel moves, program control, loops, bit tests and the special
// moves; a filter program end to end; and our encodings against an independent assembler.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/audio/dsp/DspEncoding.h"
#include "tests/audio/dsp/DspTestCore.h"
#include "tests/fixtures/TempDir.h"

namespace zov::audio::dsp {
namespace {

using namespace enc;

// Puts instruction words into program memory, steps or runs the core over them, and checks
// registers, memories, status register, system stack and fault text. Many tests share the
// fixture's core within one test body, so state carries over from one step to the next, and tests
// that load a second program set the program counter back themselves. Tests of faults mostly build
// a new core for each case. The last two parts check a complete FIR program against a plain C++
// model, and the encoding helpers against the words an external assembler produces.
constexpr uint32_t kC = 0x01, kZ = 0x04, kN = 0x08;

// ---- parallel moves ----

TEST_F(DspTest, EmptyParallelWordIsAOneWordNop) {
  Load({0x200000});
  core.Step();
  EXPECT_EQ(core.Pc(), 1u);
  // 0xC00300 is the SR value that many later tests start from and add flags to.
  EXPECT_EQ(Sr(), 0xC00300u);
  EXPECT_FALSE(core.Faulted());
}

// The 8-bit immediate is a fraction for X and Y registers, landing in bits 23:16 (0x80 becomes
// 0x800000), but a plain integer for R, N and the accumulator parts (0x80 stays 0x80).
TEST_F(DspTest, ImmediateShortMoveFormsItsValueByDestination) {
  struct Case {
    uint32_t reg;
    uint32_t expected;  // read back through the register code
  };
  // A2 is 8 bits wide and reads back sign-extended, so 0x80 shows as 0xFFFF80.
  const Case cases[] = {{X0, 0x800000}, {Y1, 0x7F0000}, {R0, 0x80}, {N0 + 5, 0x80},
                        {A1, 0x80},     {A2, 0xFFFF80}, {B0, 0x80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reg);
    Load({MoveImm(c.reg == Y1 ? 0x7F : 0x80, c.reg)});
    core.SetPc(0);
    core.Step();
    EXPECT_EQ(Reg(c.reg), c.expected);
  }
  Load({MoveImm(0x80, A)});
  core.SetPc(0);
  core.Step();
  // A whole accumulator takes the byte as a fraction too, then fills the extension with its sign
  // and clears the low word.
  EXPECT_EQ(core.Accumulator(0), 0xFF800000000000ull);
}

TEST_F(DspTest, MoveReadsBeforeTheAluAndWritesAfter) {
  // MAC X0,Y0,A A,X:(R0)+ stores A as it was, limited.
  core.SetAccumulator(0, 0x01000000000000ull);
  core.WriteRegister(X0, 0x400000);
  core.WriteRegister(Y0, 0x400000);
  core.WriteRegister(R0, 0x10);
  Load({MoveMem(kSpaceX, kPostInc, 0, false, A, Mac(kY0X0, 0))});
  core.Step();
  // A holds 2.0, beyond what a 24-bit fraction can show, so the store gets the largest positive
  // value instead.
  EXPECT_EQ(core.XMemory()[0x10], 0x7FFFFFu);
  EXPECT_EQ(Reg(R0), 0x11u);
  // Limiting affects the stored copy, not A itself: 0.5 times 0.5 adds 0x00200000000000 to the
  // full 0x01000000000000.
  EXPECT_EQ(core.Accumulator(0), 0x01200000000000ull);
  EXPECT_TRUE(Sr() & 0x40);  // L from the limited read

  // When the move and the operation write the same accumulator, the move wins.
  core.XMemory()[0x20] = 0x123456;
  core.WriteRegister(R0 + 1, 0x20);
  Load({MoveMem(kSpaceX, kNoUpdate, 1, true, A, Clr(0)), MoveReg(A, X1, Add(kJX0, 0))});
  core.SetPc(0);
  core.Step();
  EXPECT_EQ(core.Accumulator(0), 0x00123456000000ull);
  // ADD X0,A A,X1: X1 gets A before the addition.
  core.Step();
  EXPECT_EQ(Reg(X1), 0x123456u);
  // X0 still holds 0x400000 from the first part, and 0x123456 + 0x400000 = 0x523456.
  EXPECT_EQ(core.Accumulator(0), 0x00523456000000ull);
}

// Moving A or B out sets the sticky S bit when the value has grown past a quarter of the
// range; only a write to SR or CCR takes it away again.
TEST(Dsp56300Scaling, AccumulatorMovesSetTheStickyScalingBit) {
  // The steps share one core and must run in this order: where srIn is 0, SR comes from the step
  // before, which is how stickiness is tested.
  struct Step {
    const char* name;
    uint32_t word;
    uint64_t a, b;
    uint32_t srIn;  // 0: as the previous step left it
    uint32_t srOut;
  };
  // S is bit 7 (0x80), set when bits 46 and 45 of the moved accumulator differ. A1 = 0x400000 has
  // 1 and 0 there and sets it; 0x600000 has 1 and 1 and leaves it alone.
  const Step steps[] = {
      {"move a,x:(r0)+ b,y:(r4)+", 0xBB1800, 0x004A4B4C000000ull, 0x005A5B5C000000ull, 0xC00314,
       0xC00394},
      {"move a,x:(r0) with bits 46 and 45 equal", 0x566000, 0x00600000000000ull, 0, 0xC00300,
       0xC00300},
      {"move a,x:(r0)", 0x566000, 0x00400000000000ull, 0, 0xC00300, 0xC00380},
      {"then with bits 46 and 45 equal", 0x566000, 0x00600000000000ull, 0, 0, 0xC00380},
      {"clr a a,x:(r0): the operation keeps S", MoveMem(kSpaceX, kNoUpdate, 0, false, A, Clr(0)),
       0x00600000000000ull, 0, 0, 0xC00394},
      {"andi #$7f,ccr clears it", Andi(0x7F, true), 0, 0, 0, 0xC00314},
  };
  Dsp56300 core(4096, 2048, 4096, nullptr);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    core.WriteProgram(0x100, step.word);
    core.SetAccumulator(0, step.a);
    core.SetAccumulator(1, step.b);
    if (step.srIn) core.WriteRegister(SR, step.srIn);
    core.SetPc(0x100);
    // ASSERT, because later steps build on the SR this one leaves. The run ends when the program
    // counter reaches P:101, after one instruction.
    ASSERT_TRUE(core.Run(0x101, 10)) << core.FaultMessage();
    EXPECT_EQ(core.ReadRegister(SR), step.srOut) << std::hex << core.ReadRegister(SR);
  }
  // The first step stores to address 0 in both memories and moves R0 and R4 to 1. The later stores
  // go to X:1 without an update, so X:1 ends with what the CLR step stored.
  EXPECT_EQ(core.XMemory()[0], 0x4A4B4Cu);
  EXPECT_EQ(core.YMemory()[0], 0x5A5B5Cu);
  EXPECT_EQ(core.XMemory()[1], 0x600000u);  // A before the CLR
  EXPECT_EQ(core.ReadRegister(R0), 1u);
  EXPECT_EQ(core.ReadRegister(R0 + 4), 1u);
}

TEST_F(DspTest, DoubleMoveUsesBothBanksOfAddressRegisters) {
  core.XMemory()[5] = 0x111111;
  core.YMemory()[5] = 0x222222;
  core.WriteRegister(R0, 5);
  core.WriteRegister(R0 + 4, 5);
  Load({MoveXY(kXYInc, 0, true, 0, kXYInc, 0, true, 0)});  // X:(R0)+,X0 Y:(R4)+,Y0
  core.Step();
  EXPECT_EQ(Reg(X0), 0x111111u);
  EXPECT_EQ(Reg(Y0), 0x222222u);
  EXPECT_EQ(Reg(R0), 6u);
  EXPECT_EQ(Reg(R0 + 4), 6u);

  // rr = 2 names R6 beside R2 and R2 beside R6.
  for (uint32_t xRn : {2u, 6u}) {
    // The Y move names its register within a bank, and the bank is the one the X move does not
    // use. Code 2 therefore means R6 when X uses R2, and R2 when X uses R6.
    const uint32_t yRn = xRn == 2 ? 6 : 2;
    // Equal start values make the chosen register visible: the Y pointer drops to 0x3F while the X
    // pointer stays at 0x40.
    for (int r = 0; r < 8; ++r) core.WriteRegister(R0 + r, 0x40);
    Load({MoveXY(kXYRn, xRn, true, 1, kXYDec, 2, true, 1)});  // X:(Rx),X1 Y:(Ry)-,Y1
    core.SetPc(0);
    core.Step();
    EXPECT_EQ(Reg(R0 + yRn), 0x3Fu);
    EXPECT_EQ(Reg(R0 + xRn), 0x40u);
  }
  EXPECT_FALSE(core.Faulted());
}

TEST_F(DspTest, AbsoluteAndPeripheralMoves) {
  core.XMemory()[0x3F] = 0x800001;
  core.SetAccumulator(1, 0x00123456789ABCull);
  // Four instructions in seven words, since the absolute and long-immediate forms each carry an
  // extension word; hence the stop address 7 below.
  Load({MoveShort(kSpaceX, 0x3F, true, A), MoveAbs(kSpaceX, false, B), 0xFFFFC5,
        MoveAbs(kSpaceY, true, X1), 0x7FF, MoveLongImm(R0 + 3), 0xABCDEF});
  core.YMemory()[0x7FF] = 0x654321;
  EXPECT_TRUE(RunFromStart(7));
  EXPECT_EQ(core.Accumulator(0), 0xFF800001000000ull);
  // An address this high goes to the peripherals object instead of X memory. The value is the high
  // word of B; its low 24 bits are dropped.
  ASSERT_EQ(peripherals.writes.size(), 1u);
  EXPECT_EQ(peripherals.writes[0].first, 0xFFFFC5u);
  EXPECT_EQ(peripherals.writes[0].second, 0x123456u);
  EXPECT_EQ(Reg(X1), 0x654321u);
  EXPECT_EQ(Reg(R0 + 3), 0xABCDEFu);
}

// N is set beside Z as a marker: an addition that gives zero clears N, so finding it afterwards
// proves that the old flags came back.
TEST_F(DspTest, ConditionalAluOperation) {
  struct Case {
    uint32_t ccr;
    bool update;
    uint64_t expectA;
    uint32_t expectCcr;
  };
  // IFEQ ADD X0,A with A = -X0 makes A zero and carries out of bit 55.
  const Case cases[] = {
      {0, false, 0xFFFFFF80000000ull, 0},  // Z clear: nothing happens
      {kZ | kN, false, 0, kZ | kN},        // runs; SR comes back
      {kZ | kN, true, 0, kC | kZ | 0x10},  // .U keeps the new flags
  };
  for (const Case& c : cases) {
    // Condition 10 is EQ, so Z decides whether the addition runs.
    Load({IfCc(10, c.update, Add(kJX0, 0))});
    core.SetAccumulator(0, 0xFFFFFF80000000ull);
    core.WriteRegister(X0, 0x000080);
    core.WriteRegister(SR, 0xC00300 | c.ccr);
    core.SetPc(0);
    core.Step();
    EXPECT_EQ(core.Accumulator(0), c.expectA);
    EXPECT_EQ(Sr(), 0xC00300 | c.expectCcr);
  }
}

TEST_F(DspTest, ConditionCodes) {
  // One row per condition: an SR for which it holds and one for which it does not.
  struct Case {
    uint32_t cc;
    uint32_t holds;
    uint32_t fails;
  };
  constexpr uint32_t C = 1, V = 2, Z = 4, N = 8, U = 16, E = 32, L = 64;
  // Codes 8 to 15 are the opposites of 0 to 7. Code 1 holds when N equals V, so N | V passes and N
  // alone fails; code 9 turns that round and holds on V alone.
  const Case cases[] = {
      {0, 0, C},  {1, N | V, N}, {2, 0, Z},  {3, 0, N},     {4, U, 0},  {5, 0, E},
      {6, 0, L},  {7, N | V, Z}, {8, C, 0},  {9, V, N | V}, {10, Z, 0}, {11, N, 0},
      {12, 0, U}, {13, E, 0},    {14, L, 0}, {15, V, 0},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Dsp56300::ConditionHolds(c.cc, c.holds)) << c.cc;
    EXPECT_FALSE(Dsp56300::ConditionHolds(c.cc, c.fails)) << c.cc;
  }
  // Code 4 wants Z clear and U or E set. E is set here, so it is Z alone that makes the condition
  // fail.
  EXPECT_FALSE(Dsp56300::ConditionHolds(4, Z | E));  // NN needs Z clear
  EXPECT_TRUE(Dsp56300::ConditionHolds(12, Z | E));  // NR holds on Z
}

TEST_F(DspTest, ParallelFormsOutsideTheModelFault) {
  const uint32_t words[] = {
      0x204000 | Add(kJX0, 0),            // U: (R0)-N0
      0x100000 | Add(kJX0, 0),            // X:R move
      0x408000,                           // L: move
      IfCc(10, false, 0),                 // IFcc without an operation
      MoveReg(X0, 2),                     // a register code below 4
      MoveMem(kSpaceX, 6, 1, true, X0),   // MMM = 110 with RRR = 001
      MoveMem(kSpaceX, 6, 4, false, X0),  // an immediate as a destination
      kDoImmediate,
      0x06C000,  // DO #, DO S
      0x000004,
      0x00008C,
      0x000087,
      0x000086,  // RTI, ENDDO, STOP, WAIT
      0x000005,
      0x000006,  // ILLEGAL, TRAP
      0x0C0010,
      0x0E2010,
      0x0F2010,
      0x0D0010,  // JMP, Jcc, JScc, JSR short
      0x0D1000,
      0x0AF080,  // BScc, JMP long
      0x0141C1,
      0x014081,
      AslImm(41, 0, 0),  // MPYRI, immediate kkk 001, ASL #41
      Cmpu(1, 0),
      0x0000BA,
      Bclr(1, A),                                // CMPU ggg 001, ANDI EOM, BCLR on A
      MovecEa(kSpaceX, kNoUpdate, 0, true, 59),  // MOVEC to SP
      Movem(6, 4, true, X0),                     // MOVEM immediate
      0x084040,                                  // MOVEP P:ea
      0x0A00A0,                                  // JSET
  };
  for (uint32_t word : words) {
    SCOPED_TRACE(testing::Message() << std::hex << word);
    Dsp56300 dsp(64, 64, 64, nullptr);
    dsp.WriteProgram(0, word);
    dsp.Step();
    char tail[64];
    // The expected text is built from the word under test, so a fault for another reason, such as
    // a bad address, does not pass.
    std::snprintf(tail, sizeof tail, "instruction not modelled (P:0000, word %06X)", word);
    EXPECT_EQ(dsp.FaultMessage(), tail);
  }
}

// ---- program control ----

TEST_F(DspTest, BranchTargets) {
  struct Case {
    uint32_t at;
    std::vector<uint32_t> words;
    uint32_t ccr;
    uint32_t target;
  };
  // Branch displacements count from the branch itself, not from the word after it: at P:10, -1
  // leads to P:0F and 0xFFFFF0 (-16) to P:0. JSR takes an absolute address. A branch not taken
  // continues after its own words, at 0x11 for one word and 0x12 for two.
  const Case cases[] = {
      {0x10, {Bra(-1)}, 0, 0x0F},
      {0x10, {Bra(0xFF)}, 0, 0x10F},
      {0x10, {kBraLong, 0xFFFFF0}, 0, 0x00},
      {0x10, {Bcc(10, 5)}, kZ, 0x15},  // BEQ taken
      {0x10, {Bcc(10, 5)}, 0, 0x11},   // BEQ not taken
      {0x10, {BccLong(0), 0x100}, 0, 0x110},
      {0x10, {BccLong(0), 0x100}, kC, 0x12},
      {0x10, {kJsr, 0x345}, 0, 0x345},
      {0, {Bra(-1)}, 0, 0xFFFFFF},  // targets wrap at 24 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.words[0]);
    Dsp56300 dsp(64, 64, 1024, nullptr);
    for (size_t i = 0; i < c.words.size(); ++i) dsp.WriteProgram(c.at + i, c.words[i]);
    dsp.WriteRegister(SR, 0xC00300 | c.ccr);
    dsp.SetPc(c.at);
    // A single step runs the branch but not the instruction at its target, so the target may lie
    // outside program memory, as FFFFFF does.
    dsp.Step();
    EXPECT_EQ(dsp.Pc(), c.target);
  }
}

TEST_F(DspTest, SubroutineCallAndReturn) {
  // P:0 calls P:3, which sets C and returns to P:1.
  Load({Bsr(3), kNop, kNop, Ori(kC, true), kRts});
  const uint32_t srBefore = Sr();
  core.SetPc(0);
  core.Step();
  EXPECT_EQ(core.Pc(), 3u);
  EXPECT_EQ(core.StackPointer(), 1u);
  // A call pushes one pair: the return address in the high half, SR in the low half. The first
  // entry is number 1, so a pointer of 0 means an empty stack.
  EXPECT_EQ(core.StackHigh(1), 1u);
  EXPECT_EQ(core.StackLow(1), srBefore);
  // Stopping at P:2 covers the ORI, the RTS and the NOP at the return address.
  EXPECT_TRUE(core.Run(2, 10));
  EXPECT_EQ(core.StackPointer(), 0u);
  EXPECT_EQ(Sr(), srBefore | kC);  // RTS does not restore SR

  core.SetPc(4);
  EXPECT_FALSE(core.Run(0x100, 10));  // RTS with an empty stack
  EXPECT_EQ(core.FaultMessage(), "system stack underflow (P:0004, word 00000C)");
  // With nothing to pull, the return goes to address 0; the fault text still names the RTS at P:4.
  EXPECT_EQ(core.Pc(), 0u);
}

TEST_F(DspTest, SixteenNestedCallsOverflowTheStack) {
  // P:n is JSR n+2, so each call nests one deeper.
  for (uint32_t i = 0; i < 16; ++i) Load({kJsr, 2 * i + 2}, 2 * i);
  EXPECT_FALSE(RunFromStart(0x100));
  // The fifteen calls from P:0 to P:1C fill the stack. The sixteenth, at P:1E, finds no room, and
  // the pointer stays at 15.
  EXPECT_EQ(core.FaultMessage(), "system stack overflow (P:001E, word 0BF080)");
  EXPECT_EQ(core.StackPointer(), 15u);
}

TEST_F(DspTest, AndiOriChangeOneByteOfSr) {
  // The flag picks the byte: false is MR (bits 15:8), true is CCR (bits 7:0). The other bytes must
  // come through unchanged, as the 0xC0 at the top does.
  Load({Andi(0xFC, false), Ori(0x21, true), Andi(0xFE, true)});
  core.WriteRegister(SR, 0xC00300);
  EXPECT_TRUE(RunFromStart(3));
  EXPECT_EQ(Sr(), 0xC00020u);  // MR lost bits 9:8; CCR got E and C, then lost C
}

TEST_F(DspTest, BitSetAndClear) {
  struct Case {
    uint32_t word;
    uint32_t reg;
    uint32_t before;
    uint32_t after;
    uint32_t ccrAfter;
  };
  // C normally takes the bit as it was before the change: setting bit 23 of 0x800000 gives C = 1,
  // and setting it in 0x000001 gives C = 0.
  const Case cases[] = {
      {Bset(3, SR), SR, 0xC00301, 0xC00309, kC | kN},  // C stays: the CCR write stands
      {Bset(23, X0), X0, 0x800000, 0x800000, kC},
      {Bset(23, X0), X0, 0x000001, 0x800001, 0},
      {Bclr(0, R0 + 7), R0 + 7, 0x000003, 0x000002, kC},
      {Bclr(4, A1), A1, 0x000000, 0x000000, 0},
      {Bset(30, Y1), Y1, 0, 0, 0},  // bits above 23 do not exist
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.word);
    Load({c.word});
    // C starts set, so a row that expects 0 proves that the instruction cleared it.
    core.WriteRegister(SR, 0xC00300 | kC);
    core.WriteRegister(c.reg, c.before);
    core.SetPc(0);
    core.Step();
    EXPECT_EQ(Reg(c.reg), c.after);
    EXPECT_EQ(Sr() & 0x7F, c.ccrAfter);
    EXPECT_FALSE(core.Faulted());
  }
}

TEST_F(DspTest, BitTestBranches) {
  struct Case {
    std::vector<uint32_t> words;
    uint32_t peripheral;  // X:$FFFFC5
    uint32_t target;
  };
  // JCLR jumps to the absolute address in its second word, while BRCLR and BRSET add that word to
  // their own address: 0x10 + 0x30 = 0x40. When the test fails, both words are skipped and
  // execution continues at 0x12.
  const Case cases[] = {
      {{JclrPp(0, kSpaceX, 0x05), 0x200}, 0x000000, 0x200},
      {{JclrPp(0, kSpaceX, 0x05), 0x200}, 0x000001, 0x12},
      {{JclrShort(2, kSpaceX, 0x3F), 0x200}, 0, 0x12},  // X:$3F holds 4
      {{JclrShort(3, kSpaceX, 0x3F), 0x200}, 0, 0x200},
      {{BrclrPp(1, kSpaceX, 0x05), 0x30}, 0x000002, 0x12},
      {{BrclrPp(1, kSpaceX, 0x05), 0x30}, 0x000000, 0x40},
      {{BrsetReg(23, X1), 0xFFFFF0}, 0, 0x00},  // X1 = 0x800000
  };
  // The value 4 has bit 2 set and bit 3 clear, which gives one row of each outcome.
  core.XMemory()[0x3F] = 4;
  core.WriteRegister(X1, 0x800000);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.words[0]);
    // The short peripheral operand is an offset from 0xFFFFC0, so 0x05 in the rows reads this
    // address.
    peripherals.values[0xFFFFC5] = c.peripheral;
    Load({c.words[0], c.words[1]}, 0x10);
    core.SetPc(0x10);
    core.Step();
    EXPECT_EQ(core.Pc(), c.target);
  }
  EXPECT_FALSE(core.Faulted());
}

TEST_F(DspTest, DorCountOfZeroFaultsWithoutEnteringTheLoop) {
  // The second DOR word is the distance from the DOR to the last word of the loop, so 2 makes P:2
  // the whole body.
  Load({Dor(0), 2, AluShortImm(0, 1, 0), kNop});
  EXPECT_FALSE(RunFromStart(4));
  EXPECT_EQ(core.FaultMessage(),
            "DO with a count of 0 (SC-dependent, not modelled) (P:0000, word 060090)");
  // The ADD in the body did not run, and no loop state was left on the stack.
  EXPECT_EQ(core.Accumulator(0), 0u);
  EXPECT_EQ(core.StackPointer(), 0u);
}

TEST_F(DspTest, DorTakesItsCountFromARegister) {
  core.WriteRegister(N0 + 2, 5);
  Load({DorReg(N0 + 2), 2, AluShortImm(0, 1, 1), kNop});
  EXPECT_TRUE(RunFromStart(4));
  // The short immediate adds at bit 24, the lowest bit of B1, so five passes give 5 there.
  EXPECT_EQ(core.Accumulator(1), 5ull << 24);
}

TEST_F(DspTest, RepRepeatsTheNextParallelInstruction) {
  core.WriteRegister(X0, 0x100000);
  core.WriteRegister(Y0, 0x080000);
  core.WriteRegister(LC, 0x1234);
  Load({Rep(4), NoMove(Mac(kY0X0, 0)), kNop});
  EXPECT_TRUE(RunFromStart(2));
  // A fractional multiply doubles the integer product, hence the factor 2; the leading 4 is the
  // repeat count.
  EXPECT_EQ(core.Accumulator(0), 4 * (uint64_t{0x100000} * 0x080000 * 2));
  // LC must come back unchanged, or a REP inside a hardware loop would spoil that loop's count.
  EXPECT_EQ(Reg(LC), 0x1234u);
  // One for the REP and one for each of the four repeats.
  EXPECT_EQ(core.InstructionCount(), 5u);
}

TEST_F(DspTest, RepAsTheLastInstructionOfALoop) {
  core.WriteRegister(X0, 3);
  Load({Dor(2), 3, Rep(3), NoMove(Add(kJX0, 0)), kNop});
  EXPECT_TRUE(RunFromStart(4));
  // The repeated word is also the loop's last, so the loop end may take effect only after the
  // final repeat. Two passes of three additions of 3 make 18.
  EXPECT_EQ(core.Accumulator(0), 6ull * 3 << 24);
  EXPECT_EQ(core.StackPointer(), 0u);
}

TEST_F(DspTest, RepFaults) {
  struct Case {
    std::vector<uint32_t> words;
    const char* message;
  };
  // The refused words are a two-word absolute move and NOP, which is not a parallel instruction.
  // In the last row X0 is still 0 on a new core, so the register form gets a zero count.
  const Case cases[] = {
      {{Rep(0), kNop}, "REP with a count of 0 (not modelled) (P:0000, word 0600A0)"},
      {{Rep(2), MoveAbs(kSpaceX, true, X0), 5},
       "REP of an instruction that is not a 1-word parallel one (P:0000, word 0602A0)"},
      {{Rep(2), kNop},
       "REP of an instruction that is not a 1-word parallel one (P:0000, word 0602A0)"},
      {{RepReg(X0), kNop}, "REP with a count of 0 (not modelled) (P:0000, word 06C420)"},
  };
  for (const Case& c : cases) {
    Dsp56300 dsp(64, 64, 64, nullptr);
    for (size_t i = 0; i < c.words.size(); ++i) dsp.WriteProgram(i, c.words[i]);
    EXPECT_FALSE(dsp.Run(0x20, 10));
    EXPECT_EQ(dsp.FaultMessage(), c.message);
  }
}

// ---- special moves ----

TEST_F(DspTest, MovecLoadsControlRegisters) {
  core.YMemory()[0x10] = 0x000300;
  core.WriteRegister(R0 + 1, 0x10);
  core.WriteRegister(X1, 0x123);
  // The flag true makes the control register the destination. The load of SR also steps R1 to
  // 0x11, which is where the final store puts M0.
  Load({MovecImm(M0), 0xFFFF, MovecEa(kSpaceY, kPostInc, 1, true, SR), MovecReg(X1, true, LC),
        MovecReg(Y0, false, LC), MovecEa(kSpaceX, kNoUpdate, 1, false, M0)});
  EXPECT_TRUE(RunFromStart(6));
  EXPECT_EQ(Reg(M0), 0xFFFFu);
  // MOVEC replaces all of SR, so the 0xC0 in its top byte is gone as well.
  EXPECT_EQ(Sr(), 0x300u);
  EXPECT_EQ(Reg(R0 + 1), 0x11u);
  EXPECT_EQ(Reg(LC), 0x123u);
  EXPECT_EQ(Reg(Y0), 0x123u);
  EXPECT_EQ(core.XMemory()[0x11], 0xFFFFu);

  // M0 is no longer linear: the next (R0)+ faults.
  Load({MoveMem(kSpaceX, kPostInc, 0, true, X0)}, 6);
  core.Step();
  EXPECT_EQ(core.FaultMessage().rfind("address modifier M0 = 00FFFF", 0), 0u);
}

TEST_F(DspTest, MovemWritesProgramMemoryAndDecodesAgain) {
  Load({Movem(6, 0, false, X0), 3, kNop, MoveImm(0x11, X1)});
  // P:3 runs once before it is overwritten, so the core has already met the old word. After the
  // store it must execute the new one, not a remembered decoding.
  core.SetPc(3);
  core.Step();
  EXPECT_EQ(Reg(X1), 0x110000u);

  // X0 carries a complete instruction word, which the MOVEM at P:0 stores to P:3.
  core.WriteRegister(X0, MoveImm(0x22, X1));
  core.SetPc(0);
  core.Step();
  core.SetPc(3);
  core.Step();
  EXPECT_EQ(Reg(X1), 0x220000u);

  // MOVEM P:(R2)+,Y1 reads program words; past the end it faults and gives 0.
  core.WriteRegister(R0 + 2, 3);
  Load({Movem(kPostInc, 2, true, Y1)}, 0x10);
  core.SetPc(0x10);
  core.Step();
  EXPECT_EQ(Reg(Y1), MoveImm(0x22, X1));
  EXPECT_EQ(Reg(R0 + 2), 4u);
  core.WriteRegister(R0 + 2, 0x1000);
  core.SetPc(0x10);
  core.Step();
  EXPECT_EQ(Reg(Y1), 0u);
  EXPECT_EQ(core.FaultMessage().rfind("P:001000 read out of range", 0), 0u);
}

TEST_F(DspTest, MovepReachesThePeripherals) {
  peripherals.values[0xFFFFC5] = 0x0000AB;
  // The two short peripheral forms have different bases: offset 5 means 0xFFFFC5 in one and
  // 0xFFFF85 in the other. Different values here expose a mix-up.
  peripherals.values[0xFFFF85] = 0x0000CD;
  core.WriteRegister(R0, 0x20);
  core.WriteRegister(Y0, 0x777);
  core.XMemory()[0x30] = 0x999;
  core.WriteRegister(R0 + 3, 0x30);
  Load({MovepReg(kSpaceX, 0x05, X0, false),                       // X:$FFFFC5 -> X0
        MovepEa(kSpaceX, 0x05, kSpaceY, kPostInc, 0, false),      // X:$FFFFC5 -> Y:(R0)+
        MovepReg(kSpaceX, 0x06, Y0, true),                        // Y0 -> X:$FFFFC6
        MovepEa(kSpaceX, 0x07, kSpaceX, kNoUpdate, 3, true),      // X:(R3) -> X:$FFFFC7
        MovepQq(0x05, kSpaceX, kNoUpdate, 0, false),              // X:$FFFF85 -> X:(R0)
        MovepEa(kSpaceX, 0x08, kSpaceX, 6, 4, true), 0x5A5A5A});  // #$5A5A5A -> X:$FFFFC8
  EXPECT_TRUE(RunFromStart(7));
  EXPECT_EQ(Reg(X0), 0xABu);
  EXPECT_EQ(core.YMemory()[0x20], 0xABu);
  // R0 began at 0x20 and the earlier store to Y memory incremented it, so this one lands at 0x21.
  EXPECT_EQ(core.XMemory()[0x21], 0xCDu);
  // The log holds the stores to peripherals in program order; moves that read a peripheral add
  // nothing to it.
  ASSERT_EQ(peripherals.writes.size(), 3u);
  EXPECT_EQ(peripherals.writes[0], (std::pair<uint32_t, uint32_t>{0xFFFFC6, 0x777}));
  EXPECT_EQ(peripherals.writes[1], (std::pair<uint32_t, uint32_t>{0xFFFFC7, 0x999}));
  EXPECT_EQ(peripherals.writes[2], (std::pair<uint32_t, uint32_t>{0xFFFFC8, 0x5A5A5A}));

  // Y:pp lies outside Y memory.
  Load({MovepReg(kSpaceY, 0x05, X0, false)});
  core.SetPc(0);
  core.Step();
  EXPECT_EQ(core.FaultMessage().rfind("Y:FFFFC5 read out of range", 0), 0u);
}

TEST_F(DspTest, DisplacedMovesAndLua) {
  core.WriteRegister(R0 + 5, 0x100);
  core.YMemory()[0x0FD] = 0x00ABCD;
  core.XMemory()[0x140] = 0x800000;
  core.WriteRegister(Y1, 0x121212);
  // The short displacement is a signed 7-bit number, and 63 here and -64 in the LUA test both
  // ends: 0x100 + 63 = 0x13F and 0x100 - 64 = 0x0C0.
  Load({MoveDisp(kSpaceY, -3, 5, true, X0),       // Y:(R5-3) -> X0
        MoveDisp(kSpaceX, 63, 5, false, Y1),      // Y1 -> X:(R5+63)
        MoveDispLong(kSpaceX, 5, true, B), 0x40,  // X:(R5+$40) -> B
        Lua(-64, 5, N0 + 1), Lua(7, 5, R0 + 2)});
  EXPECT_TRUE(RunFromStart(6));
  EXPECT_EQ(Reg(X0), 0x00ABCDu);
  EXPECT_EQ(core.XMemory()[0x13F], 0x121212u);
  EXPECT_EQ(core.Accumulator(1), 0xFF800000000000ull);
  EXPECT_EQ(Reg(N0 + 1), 0x0C0u);
  EXPECT_EQ(Reg(R0 + 2), 0x107u);
  EXPECT_EQ(Reg(R0 + 5), 0x100u);  // Rn is never changed
}

// ---- a filter program end to end ----

constexpr int kTaps = 16;
constexpr int kOutputs = 24;

// y[n] = sum h[k] * x[n + k], each product doubled (fractional), accumulated in 56 bits,
// rounded convergently and read back limited: computed here without the core.
uint32_t ReferenceFilterOutput(const std::vector<uint32_t>& x, const std::vector<uint32_t>& h,
                               int n) {
  // Moves bit 23 up to the sign bit and shifts back, so 0x800000 becomes -2^23.
  auto sext = [](uint32_t v) { return static_cast<int64_t>(static_cast<int32_t>(v << 8) >> 8); };
  // Masking after each addition makes the sum wrap at 56 bits, as the accumulator does.
  const uint64_t mask = (uint64_t{1} << 56) - 1;
  uint64_t acc = 0;
  for (int k = 0; k < kTaps; ++k)
    acc = (acc + static_cast<uint64_t>(2 * sext(x[n + k]) * sext(h[k]))) & mask;
  // Kept before rounding, because the next line clears these bits and the tie test needs them.
  const uint64_t low = acc & 0xFFFFFF;
  acc = (acc + 0x800000) & ~uint64_t{0xFFFFFF} & mask;
  // Adding half always rounds a tie up; clearing bit 24 then makes the result even. 0x00800000
  // first becomes 0x01000000 and then 0, while 0x01800000 becomes 0x02000000 and stays.
  if (low == 0x800000) acc &= ~(uint64_t{1} << 24);
  // Carries bit 55 into the top byte so that the range tests below compare signed values.
  const int64_t value = static_cast<int64_t>(acc << 8) >> 8;
  if (value >= (int64_t{1} << 47)) return 0x7FFFFF;
  if (value < -(int64_t{1} << 47)) return 0x800000;
  return static_cast<uint32_t>(acc >> 24) & 0xFFFFFF;
}

TEST_F(DspTest, FirFilterProgramMatchesReference) {
  // The program also loads x[n + kTaps], which its sum does not use. For the last output that is
  // x[39], so x needs all 40 entries.
  std::vector<uint32_t> x(kOutputs + kTaps), h(kTaps);
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so they are shifted out. The
    // fixed seed makes a failure repeatable.
    return (seed >> 4) & 0xFFFFFF;
  };
  for (uint32_t& v : x) v = next();
  for (uint32_t& v : h) v = next();
  // This meets x[7] at output 4, where -1 times -1 gives +1, a product that does not fit a 24-bit
  // fraction.
  h[3] = 0x800000;  // -1.0
  x[7] = 0x800000;
  for (size_t i = 0; i < x.size(); ++i) core.XMemory()[0x100 + i] = x[i];
  for (size_t i = 0; i < h.size(); ++i) core.YMemory()[0x40 + i] = h[i];

  core.WriteRegister(R0, 0x100);
  // After one output R0 stands 16 past its start, so -15 leaves it one sample further on for the
  // next. R4 goes back the full 16, to the first coefficient.
  core.WriteRegister(N0, static_cast<uint32_t>(-(kTaps - 1)) & 0xFFFFFF);
  core.WriteRegister(R0 + 4, 0x40);
  core.WriteRegister(N0 + 4, static_cast<uint32_t>(-kTaps) & 0xFFFFFF);
  core.WriteRegister(R0 + 1, 0x400);
  // Each multiply uses the pair loaded by the word before it while its own move loads the next,
  // relying on the ALU reading X0 and Y0 before the move writes them. CLR loads pair 0, the 15
  // MACs use pairs 0 to 14, and MACR adds pair 15 and rounds.
  Load({Dor(kOutputs), 7,                                               // P:0 outer, ends at P:7
        MoveXY(kXYInc, 0, true, 0, kXYInc, 0, true, 0, Clr(0)),         // P:2 CLR A, load
        Dor(kTaps - 1), 2,                                              // P:3 inner, P:5 only
        MoveXY(kXYInc, 0, true, 0, kXYInc, 0, true, 0, Mac(kY0X0, 0)),  // P:5 MAC
        MoveXY(kXYPlusN, 0, true, 0, kXYPlusN, 0, true, 0, Macr(kY0X0, 0)),  // P:6 MACR, rewind
        MoveMem(kSpaceX, kPostInc, 1, false, A),                             // P:7 store
        kNop});
  EXPECT_TRUE(RunFromStart(8));
  for (int n = 0; n < kOutputs; ++n)
    EXPECT_EQ(core.XMemory()[0x400 + n], ReferenceFilterOutput(x, h, n)) << "output " << n;
  // One outer DOR, then for each output CLR, the inner DOR, 15 MACs, MACR and the store, which is
  // 19 or kTaps + 3.
  EXPECT_EQ(core.InstructionCount(), 1u + kOutputs * (kTaps + 3));
  EXPECT_EQ(core.StackPointer(), 0u);
}

// ---- encodings against an independent assembler ----

struct AssemblerLine {
  const char* source;
  // What our helpers give for the line, including any extension word.
  std::vector<uint32_t> words;
};

TEST(Dsp56300Encoding, MatchesAnIndependentAssembler) {
  // The assembler is an external program, so its absence skips the test instead of failing it.
  if (std::system("command -v a56 >/dev/null 2>&1") != 0) GTEST_SKIP() << "a56 is not installed";
  // The instructions the 56000 shares with the 56300, in the assembler's syntax.
  const AssemblerLine lines[] = {
      {"move #$80,x0", {MoveImm(0x80, X0)}},
      {"move #$80,r0", {MoveImm(0x80, R0)}},
      {"tfr x0,a a,x1", {MoveReg(A, X1, Tfr(kJX0, 0))}},
      {"move x:(r0)+,x0", {MoveMem(kSpaceX, kPostInc, 0, true, X0)}},
      {"move y:-(r3),b1", {MoveMem(kSpaceY, kPreDec, 3, true, B1)}},
      {"move x1,y:(r2+n2)", {MoveMem(kSpaceY, kIndexed, 2, false, X1)}},
      {"move x:$1234,a", {MoveAbs(kSpaceX, true, A), 0x1234}},
      {"move #$123456,x0", {MoveLongImm(X0), 0x123456}},
      {"add x0,a x:(r0)+n0,x1", {MoveMem(kSpaceX, kPostPlusN, 0, true, X1, Add(kJX0, 0))}},
      {"sub y,b", {NoMove(Sub(kWideY, 1))}},
      {"add x,a", {NoMove(Add(kWideX, 0))}},
      {"add a,b r0,n1", {MoveReg(R0, N0 + 1, Add(kOther, 1))}},
      {"cmp a,b", {NoMove(Cmp(kOther, 1))}},
      {"cmp y0,a", {NoMove(Cmp(kJY0, 0))}},
      {"clr a", {NoMove(Clr(0))}},
      {"tst b", {NoMove(Tst(1))}},
      {"abs a", {NoMove(Abs(0))}},
      {"neg b", {NoMove(Neg(1))}},
      {"asl a", {NoMove(Asl(0))}},
      {"asr b", {NoMove(Asr(1))}},
      {"rnd a", {NoMove(Rnd(0))}},
      {"and x0,a", {NoMove(And(kJX0, 0))}},
      {"or y1,b", {NoMove(Or(kJY1, 1))}},
      {"eor x1,a", {NoMove(Eor(kJX1, 0))}},
      {"tfr b,a", {NoMove(Tfr(kOther, 0))}},
      {"mpy x0,x0,a", {NoMove(Mpy(kX0X0, 0))}},
      {"mpy y1,x1,b", {NoMove(Mpy(kY1X1, 1))}},
      {"mpyr -y1,x1,b", {NoMove(Mpyr(kY1X1, 1, true))}},
      {"macr x1,y0,a", {NoMove(Macr(kX1Y0, 0))}},
      {"mac -x0,y1,b", {NoMove(Mac(kX0Y1, 1, true))}},
      {"mac x0,y0,a x:(r0)+,x0 y:(r4)+,y0",
       {MoveXY(kXYInc, 0, true, 0, kXYInc, 0, true, 0, Mac(kY0X0, 0))}},
      {"mac x0,y0,a x:(r2)+n2,x1 y:(r6)-,y1",
       {MoveXY(kXYPlusN, 2, true, 1, kXYDec, 2, true, 1, Mac(kY0X0, 0))}},
      {"move a,x:(r5) b,y:(r1)+", {MoveXY(kXYRn, 5, false, 2, kXYInc, 1, false, 3)}},
      {"rts", {kRts}},
      {"nop", {kNop}},
      {"jsr $123", {kJsr, 0x123}},
      {"jclr #0,x:$ffffc5,$10", {JclrPp(0, kSpaceX, 5), 0x10}},
      {"jclr #7,y:$3f,$20", {JclrShort(7, kSpaceY, 0x3F), 0x20}},
      {"andi #$fe,ccr", {Andi(0xFE, true)}},
      {"ori #3,mr", {Ori(3, false)}},
      {"bset #3,sr", {Bset(3, SR)}},
      {"bclr #23,x0", {Bclr(23, X0)}},
      {"rep #4", {Rep(4)}},
      {"rep #$123", {Rep(0x123)}},
      {"rep x0", {RepReg(X0)}},
      {"movec #$ffff,m0", {MovecImm(M0), 0xFFFF}},
      {"movec x:(r1)+,sr", {MovecEa(kSpaceX, kPostInc, 1, true, SR)}},
      {"movec y:(r2)-n2,la", {MovecEa(kSpaceY, kPostMinusN, 2, true, LA)}},
      {"movec m1,x0", {MovecReg(X0, false, M0 + 1)}},
      {"movec a,lc", {MovecReg(A, true, LC)}},
      {"movem p:(r0)+,x0", {Movem(kPostInc, 0, true, X0)}},
      {"movem x0,p:$10", {Movem(6, 0, false, X0), 0x10}},
      {"movep x:(r0),x:$ffffc5", {MovepEa(kSpaceX, 5, kSpaceX, kNoUpdate, 0, true)}},
      {"movep x:$ffffc6,y:(r3)+", {MovepEa(kSpaceX, 6, kSpaceY, kPostInc, 3, false)}},
      {"movep x0,x:$ffffc5", {MovepReg(kSpaceX, 5, X0, true)}},
      {"movep y:$ffffc4,a1", {MovepReg(kSpaceY, 4, A1, false)}},
  };
  fixtures::TempDir dir;
  // Starting at P:0 lets each output address be compared with an index into the word list.
  std::string source = "\torg p:0\n";
  std::vector<uint32_t> expected;
  for (const AssemblerLine& line : lines) {
    source += std::string("\t") + line.source + "\n";
    expected.insert(expected.end(), line.words.begin(), line.words.end());
  }
  fixtures::WriteFile(dir / "t.a56", source);
  // Runs inside the temporary directory because the command names no output file, and a56.out is
  // then read from there.
  const std::string command = "cd '" + dir.Path().string() + "' && a56 t.a56 > listing.txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << "a56 rejected the source";
  std::ifstream out(dir / "a56.out");
  std::vector<uint32_t> assembled;
  std::string space;
  unsigned address = 0, word = 0;
  std::string text;
  while (std::getline(out, text)) {
    std::istringstream fields(text);
    // Takes lines made of a memory space, an address and a word, and ignores the rest. The hex
    // setting stays on for the word too.
    if (fields >> space >> std::hex >> address >> word && space == "P") {
      // Addresses must rise from 0 without gaps, or the index would no longer identify the source
      // line.
      ASSERT_EQ(address, assembled.size());
      assembled.push_back(word);
    }
  }
  // ASSERT, because the loop below indexes assembled without a bounds check.
  ASSERT_EQ(assembled.size(), expected.size());
  size_t at = 0;
  // Walks the source lines again instead of the flat list, so that a mismatch can name its
  // instruction.
  for (const AssemblerLine& line : lines) {
    for (uint32_t w : line.words) {
      EXPECT_EQ(assembled[at], w) << line.source << std::hex << " word " << at;
      ++at;
    }
  }
}

}  // namespace
}  // namespace zov::audio::dsp

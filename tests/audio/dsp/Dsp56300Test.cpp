// Machine state of the DSP56300 core: run loop, faults, registers, memories, decode cache,
// system stack, hardware loops and address generation.

#include <gtest/gtest.h>

#include <string>

#include "audio/dsp/Dsp56300.h"
#include "tests/audio/dsp/DspEncoding.h"
#include "tests/audio/dsp/DspTestCore.h"

namespace zov::audio::dsp {
namespace {

using namespace enc;

// The size check must come first: for a tail longer than the text the subtraction would wrap
// around, and compare would throw on a start past the end.
bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Run compares the PC with the stop address before it executes, so even a branch to itself at P:0
// is never entered when the stop is 0.
TEST_F(DspTest, RunAtTheStopAddressExecutesNothing) {
  Load({Bra(0)});
  EXPECT_TRUE(RunFromStart(0));
  EXPECT_EQ(core.InstructionCount(), 0u);

  // A recorded fault outranks the stop address: Run now fails although the PC is already at 0, and
  // a run towards another stop executes nothing either.
  core.Fault("boom");
  EXPECT_FALSE(RunFromStart(0));
  EXPECT_FALSE(core.Run(5, 100));
  EXPECT_EQ(core.InstructionCount(), 0u);
}

// The count is checked after an instruction has run. With limit 0 the NOP at P:0 executes, the
// count of 1 exceeds the limit, and the fault names P:0001 as the place where execution would have
// gone on.
TEST_F(DspTest, InstructionLimitAllowsLimitPlusOneInstructions) {
  Load({kNop, kNop, kNop});
  EXPECT_FALSE(RunFromStart(3, 0));
  EXPECT_EQ(core.InstructionCount(), 1u);
  EXPECT_EQ(core.FaultMessage(), "instruction limit reached (P:0001, word 000000)");
  EXPECT_EQ(core.Pc(), 1u);  // the instruction that did not run
}

// The displacement counts from the branch's own address, so 0 keeps the PC at P:0 and only the
// limit can end the run: limit 10 gives 11 instructions.
TEST_F(DspTest, BranchToItselfRunsUntilTheLimit) {
  Load({Bra(0)});
  EXPECT_FALSE(RunFromStart(1, 10));
  EXPECT_EQ(core.InstructionCount(), 11u);
  EXPECT_EQ(core.FaultMessage(), "instruction limit reached (P:0000, word 050C00)");
}

// A fault raised between instructions reports the last one executed, P:0123, not the PC, which is
// already 0x124. Later messages are dropped so that the first cause stays readable, and only Run
// honours the fault; Step goes on.
TEST_F(DspTest, FirstFaultStaysAndStepRunsEvenWhenFaulted) {
  core.SetPc(0x123);
  core.Step();  // a NOP at P:0123
  EXPECT_EQ(core.Pc(), 0x124u);
  core.Fault("first %d", 1);
  core.Fault("second");
  EXPECT_TRUE(core.Faulted());
  EXPECT_EQ(core.FaultMessage(), "first 1 (P:0123, word 000000)");
  core.Step();
  EXPECT_EQ(core.Pc(), 0x125u);
}

// P:1000 is the first address past program memory. Its word reads as 000000, the encoding of a
// NOP, yet it must fault instead of running as one; the PC still moves past it.
TEST_F(DspTest, ExecutionBeyondProgramMemoryFaults) {
  core.SetPc(0x1000);
  EXPECT_FALSE(core.Run(0, 10));
  EXPECT_EQ(core.FaultMessage(), "instruction not modelled (P:1000, word 000000)");
  EXPECT_EQ(core.Pc(), 0x1001u);
}

// X:$1800 lies just past the alias window. X0 starts nonzero so that the 0 found afterwards must
// come from the failed read, and the PC of 2 shows that both words of the move were consumed.
TEST_F(DspTest, FaultInsideAnInstructionFinishesItAndStopsAfter) {
  Load({MoveAbs(kSpaceX, true, X0), 0x1800, kNop});
  core.WriteRegister(X0, 0x123456);
  EXPECT_FALSE(RunFromStart(3));
  EXPECT_EQ(core.FaultMessage(), "X:001800 read out of range (P:0000, word 44F000)");
  EXPECT_EQ(Reg(X0), 0u);  // the failed read gave 0
  EXPECT_EQ(core.Pc(), 2u);
  EXPECT_EQ(core.InstructionCount(), 1u);
}

// One read of a 56-bit accumulator: bits 55-48 are the extension (A2), 47-24 are A1 and 23-0 are
// A0.
struct AccumulatorRead {
  uint64_t value;
  uint32_t scaling;  // S1:S0
  int code;
  uint32_t expected;
  bool limited;
  bool scaled;  // S: the two bits below the limit bit differ (full A and B reads only)
};

// A full read gives A1 after scaling, or the nearest 24-bit limit if the value does not fit. For
// 0x00200000800000 scaled up, the shift left moves the top bit of A0 into A1: 0x200000 becomes
// 0x400001. Reads of A2, A1 and A0 neither limit nor scale, and A2 is sign-extended.
TEST_F(DspTest, AccumulatorReadsLimitScaleAndSignExtend) {
  const AccumulatorRead cases[] = {
      {0x007FFFFFFFFFFFull, 0, A, 0x7FFFFF, false, false},
      {0x01000000000000ull, 0, A, 0x7FFFFF, true, false},
      {0xFF000000000000ull, 0, A, 0x800000, true, false},
      {0xFF800000000000ull, 0, A, 0x800000, false, false},
      {0x00123456ABCDEFull, 0, A, 0x123456, false, false},
      {0x00400000000000ull, 0, A, 0x400000, false, true},  // bits 46, 45
      {0xFFA00000000000ull, 0, A, 0xA00000, false, true},
      {0x00C00000000000ull, 0, A, 0x7FFFFF, true, true},  // limited and scaled at once
      {0x00800000000000ull, 1, A, 0x400000, false, true},  // scaling down: bits 47, 46
      {0x01000000000000ull, 1, A, 0x7FFFFF, true, false},
      {0x00200000800000ull, 2, A, 0x400001, false, true},  // scaling up: bits 45, 44
      {0x00400000000000ull, 2, A, 0x7FFFFF, true, false},
      {0xFFBFFFFF000000ull, 2, A, 0x800000, true, false},
      {0x80000000000000ull, 0, A2, 0xFFFF80, false, false},
      {0x7F000000000000ull, 0, A2, 0x00007F, false, false},
      {0x12345678ABCDEFull, 0, A1, 0x345678, false, false},
      {0x12345678ABCDEFull, 0, A0, 0xABCDEF, false, false},
  };
  for (const AccumulatorRead& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.value << " scaling " << c.scaling);
    // S1:S0 sit in bits 11 and 10. The low byte is written as 0 so that an L or S left by an
    // earlier read cannot satisfy the checks below.
    core.WriteRegister(SR, 0xC00300 | c.scaling << 10);
    core.SetAccumulator(0, c.value);
    // The read itself sets L and S, so it has to come before the status checks.
    EXPECT_EQ(Reg(c.code), c.expected);
    EXPECT_EQ((Sr() & Dsp56300::kSrL) != 0, c.limited);
    EXPECT_EQ((Sr() & Dsp56300::kSrS) != 0, c.scaled);
    // B reads the same way.
    core.WriteRegister(SR, 0xC00300 | c.scaling << 10);
    core.SetAccumulator(1, c.value);
    EXPECT_EQ(Reg(c.code + 1), c.expected);
    EXPECT_EQ((Sr() & Dsp56300::kSrS) != 0, c.scaled);
    EXPECT_FALSE(core.Faulted());
  }
}

// S1:S0 = 3 has no defined shift, so the read reports a fault and still returns plain A1.
TEST_F(DspTest, ReservedScalingModeFaultsAndReadsUnscaled) {
  core.WriteRegister(SR, 0xC00300 | 3 << 10);
  core.SetAccumulator(0, 0x00123456000000ull);
  EXPECT_EQ(Reg(A), 0x123456u);
  // rfind with position 0 can match only at the start, which makes this a prefix test that leaves
  // the address and word open.
  EXPECT_EQ(core.FaultMessage().rfind("reserved scaling mode (P:", 0), 0u);
}

// Writing A as a whole fills A1, extends the sign into A2 and clears A0; writing A2, A1 or A0
// changes that field alone. That is why the 0x23 in A2 survives the write to A1, whose bits above
// 24 are dropped.
TEST_F(DspTest, AccumulatorWritesFillTheirFields) {
  core.WriteRegister(A, 0x800000);
  EXPECT_EQ(core.Accumulator(0), 0xFF800000000000ull);
  core.WriteRegister(A2, 0x123);  // only the low 8 bits land
  EXPECT_EQ(core.Accumulator(0), 0x23800000000000ull);
  core.WriteRegister(A1, 0xFFABCDEF);
  core.WriteRegister(A0, 0x654321);
  EXPECT_EQ(core.Accumulator(0), 0x23ABCDEF654321ull);
  core.WriteRegister(B, 0x400000);
  EXPECT_EQ(core.Accumulator(1), 0x00400000000000ull);
}

TEST_F(DspTest, RegistersOutsideTheModelFault) {
  EXPECT_EQ(core.ReadRegister(59), 0u);  // SP is reached only by the stack operations
  EXPECT_EQ(core.FaultMessage().rfind("register 3B read (P:", 0), 0u);

  // A fresh core is needed because the first one would keep its read fault as the message.
  Dsp56300 other(16, 16, 16, nullptr);
  other.WriteRegister(0x3C, 5);
  EXPECT_EQ(other.FaultMessage(), "register 3C write (P:0000, word 000000)");
}

// 0xFFFFFF in a modifier register selects linear addressing, so address updates work without any
// setup after reset.
TEST_F(DspTest, ResetState) {
  EXPECT_EQ(Sr(), 0xC00300u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Reg(M0 + i), 0xFFFFFFu);
  EXPECT_EQ(Reg(OMR), 0u);
  EXPECT_EQ(core.StackPointer(), 0u);
}

// X:$1400-$17FF is a window onto X:$0C00-$0FFF: $1400 reads what was written at $0C00, and $17FF
// lands on $0FFF. Values are cut to 24 bits in both directions, for memory and peripherals alike.
TEST_F(DspTest, MemoryMapRoutesAliasesAndPeripherals) {
  core.WriteMemory(0, 0x0C00, 0x1ABCDEF);
  EXPECT_EQ(core.ReadMemory(0, 0x1400), 0xABCDEFu);
  core.WriteMemory(0, 0x17FF, 7);
  EXPECT_EQ(core.XMemory()[0xFFF], 7u);

  peripherals.values[0xFFFFC5] = 0xFF123456;
  EXPECT_EQ(core.ReadMemory(0, 0xFFFFC5), 0x123456u);
  core.WriteMemory(0, 0xFFFF80, 0x1000002);
  ASSERT_EQ(peripherals.writes.size(), 1u);
  EXPECT_EQ(peripherals.writes[0].first, 0xFFFF80u);
  EXPECT_EQ(peripherals.writes[0].second, 2u);
  // This check must precede the Y read below, which faults on purpose.
  EXPECT_FALSE(core.Faulted());

  // Y has no window and no peripherals.
  EXPECT_EQ(core.ReadMemory(1, 0x1400), 0u);
  EXPECT_EQ(core.FaultMessage().rfind("Y:001400 read out of range", 0), 0u);
}

// The addresses sit right at the edges: X:$1800 follows the window, X:$FFFF7F is one below the
// peripherals, and Y:$0800 and P:$1000 equal the sizes of their memories.
TEST_F(DspTest, OutOfRangeAccessesFaultWithTheirSpace) {
  struct Case {
    int space;
    uint32_t address;
    bool write;
    const char* message;
  };
  const Case cases[] = {
      {0, 0x1800, false, "X:001800 read out of range"},
      {0, 0xFFFF7F, true, "X:FFFF7F write out of range"},
      {1, 0x0800, true, "Y:000800 write out of range"},
      {2, 0x1000, false, "P:001000 read out of range"},
      {2, 0x1000, true, "P:001000 write out of range"},
  };
  for (const Case& c : cases) {
    // Each case gets its own core, since a core keeps only its first fault.
    Dsp56300 dsp(4096, 2048, 4096, nullptr);
    dsp.SetAliasWindow(0x1400, 0x400, 0xC00);
    if (c.write)
      dsp.WriteMemory(c.space, c.address, 1);
    else
      EXPECT_EQ(dsp.ReadMemory(c.space, c.address), 0u);
    EXPECT_TRUE(EndsWith(dsp.FaultMessage(), " (P:0000, word 000000)"));
    EXPECT_EQ(dsp.FaultMessage().rfind(c.message, 0), 0u) << dsp.FaultMessage();
  }
  // Without a peripherals object the space reads 0 and ignores writes.
  Dsp56300 bare(16, 16, 16, nullptr);
  EXPECT_EQ(bare.ReadMemory(0, 0xFFFFC5), 0u);
  bare.WriteMemory(0, 0xFFFFC5, 1);
  EXPECT_FALSE(bare.Faulted());
}

// A decoded record can hold the word after its own address as an immediate. A write to P:20 must
// therefore also drop the record of P:1F, or the second step would load 0x111111 again.
TEST_F(DspTest, ProgramWritesInvalidateTheWordAndTheOneBefore) {
  // P:1F is a two-word move whose immediate is P:20.
  Load({MoveLongImm(X0), 0x111111}, 0x1F);
  core.SetPc(0x1F);
  core.Step();
  EXPECT_EQ(Reg(X0), 0x111111u);

  core.WriteProgram(0x20, 0x222222);
  core.SetPc(0x1F);
  core.Step();
  EXPECT_EQ(Reg(X0), 0x222222u);

  // P:0 has no record before it.
  Load({MoveImm(0x10, X1)});
  core.SetPc(0);
  core.Step();
  // The step before this left a decoded record for P:0, which the write has to drop without
  // reaching for a predecessor. The short immediate lands in the top byte of X1, so 0x30 reads
  // back as 0x300000.
  core.WriteProgram(0, MoveImm(0x30, X1));
  core.SetPc(0);
  core.Step();
  EXPECT_EQ(Reg(X1), 0x300000u);

  core.WriteProgram(0x1000, 1);  // beyond P: ignored, no fault
  EXPECT_FALSE(core.Faulted());
}

TEST_F(DspTest, SystemStackHoldsFifteenEntries) {
  // Bit 24 is set in each high word to show that entries keep 24 bits: entry 15 reads back as 15.
  // Entries are numbered from 1, and a stack pointer of 0 means empty.
  for (uint32_t i = 1; i <= 15; ++i) core.PushStack(0x1000000 | i, i << 8);
  EXPECT_FALSE(core.Faulted());
  EXPECT_EQ(core.StackPointer(), 15u);
  EXPECT_EQ(core.StackHigh(15), 15u);
  // The sixteenth push faults and leaves the pointer where it was.
  core.PushStack(99, 99);
  EXPECT_EQ(core.StackPointer(), 15u);
  EXPECT_EQ(core.FaultMessage().rfind("system stack overflow (P:", 0), 0u);

  Dsp56300 other(16, 16, 16, nullptr);
  // Nonzero starting values prove that the failed pop really writes 0 to both.
  uint32_t high = 5, low = 5;
  other.PopStack(high, low);
  EXPECT_EQ(high, 0u);
  EXPECT_EQ(low, 0u);
  EXPECT_EQ(other.FaultMessage(), "system stack underflow (P:0000, word 000000)");
}

// Each loop end is given relative to its own DOR, so 5 - 0 and 5 - 2 both name P:5. The inner loop
// makes three passes, adding 1 to A1 and B1 each time, then execution falls through to P:6.
TEST_F(DspTest, NestedLoopsSharingTheirLastInstruction) {
  Load({Dor(2), 5 - 0,         // outer loop: P:2-P:5
        Dor(3), 5 - 2,         // inner loop: P:4-P:5
        AluShortImm(0, 1, 0),  // ADD #1,A
        AluShortImm(0, 1, 1),  // ADD #1,B
        kNop});
  EXPECT_TRUE(RunFromStart(6));
  // The shared end closes only the inner loop; the outer one is still running.
  EXPECT_EQ(core.Accumulator(0), 3ull << 24);
  EXPECT_EQ(core.Accumulator(1), 3ull << 24);
  EXPECT_TRUE(Sr() & Dsp56300::kSrLF);
  EXPECT_EQ(Reg(LA), 5u);
  // The outer count is still 2 because its end was never evaluated, and the two stack entries left
  // are the ones its DOR pushed.
  EXPECT_EQ(Reg(LC), 2u);
  EXPECT_EQ(core.StackPointer(), 2u);
}

// DOR saves the old LA and LC on the stack, and the end of the last pass brings them back, clears
// LF and empties the stack. The count of 4 is the DOR plus three passes.
TEST_F(DspTest, LoopRestoresItsStateWhenDone) {
  core.WriteRegister(LA, 0x77);
  core.WriteRegister(LC, 0x66);
  Load({Dor(3), 2, AluShortImm(0, 1, 0), kNop});
  EXPECT_TRUE(RunFromStart(3));
  EXPECT_EQ(core.Accumulator(0), 3ull << 24);
  EXPECT_EQ(core.InstructionCount(), 4u);
  EXPECT_EQ(Reg(LA), 0x77u);
  EXPECT_EQ(Reg(LC), 0x66u);
  EXPECT_FALSE(Sr() & Dsp56300::kSrLF);
  EXPECT_EQ(core.StackPointer(), 0u);
}

// The limit has to be checked on every pass of a one-instruction loop. With limit 2, the DOR and
// two passes make 3 instructions; LC has gone from 5 to 3, the PC stays on the body, and the
// loop's stack entries remain.
TEST_F(DspTest, OneInstructionLoopStopsAtTheLimit) {
  core.WriteRegister(X0, 1);
  Load({Dor(5), 2, NoMove(Add(kJX0, 0)), kNop});
  EXPECT_FALSE(RunFromStart(3, 2));
  EXPECT_EQ(core.FaultMessage(), "instruction limit reached (P:0002, word 200040)");
  EXPECT_EQ(core.InstructionCount(), 3u);
  EXPECT_EQ(core.Accumulator(0), 2ull << 24);
  EXPECT_EQ(core.Pc(), 2u);
  EXPECT_EQ(Reg(LC), 3u);
  EXPECT_EQ(core.StackPointer(), 2u);
}

// The add uses X0 as it was before the parallel move loads it, so the passes add 0, 1 and 2. The
// third pass reads X:$1000, past the end of X memory, yet completes: X0 becomes 0, R0 advances to
// 4097 and LC drops to 2 before the loop stops.
TEST_F(DspTest, OneInstructionLoopStopsAfterAFaultingPass) {
  core.WriteRegister(R0, 4094);
  core.XMemory()[4094] = 1;
  core.XMemory()[4095] = 2;
  Load({Dor(5), 2, MoveMem(kSpaceX, kPostInc, 0, true, X0, Add(kJX0, 0)), kNop});
  EXPECT_FALSE(RunFromStart(3));
  EXPECT_EQ(core.FaultMessage(), "X:001000 read out of range (P:0002, word 44D840)");
  EXPECT_EQ(core.InstructionCount(), 4u);
  EXPECT_EQ(Reg(R0), 4097u);
  EXPECT_EQ(Reg(X0), 0u);
  EXPECT_EQ(core.Accumulator(0), 3ull << 24);  // 0 + 1 + 2 before the failed read's pass
  EXPECT_EQ(core.Pc(), 2u);
  EXPECT_EQ(Reg(LC), 2u);
}

// The address the move should access (used) and what Rn should hold afterwards (after), for a
// given mode, Rn and Nn.
struct AddressCase {
  uint32_t mode;
  uint32_t r;
  uint32_t n;
  uint32_t used;
  uint32_t after;
};

TEST_F(DspTest, LinearAddressGeneration) {
  const AddressCase cases[] = {
      {kPostMinusN, 0x10, 3, 0x10, 0x0D},       {kPostPlusN, 0x10, 3, 0x10, 0x13},
      {kPostPlusN, 0x10, 0xFFFFFE, 0x10, 0x0E},                                 // Nn is signed
      {kPostDec, 0x10, 3, 0x10, 0x0F},          {kPostDec, 0, 3, 0, 0xFFFFFF},  // wraps at 24 bits
      {kPostInc, 0x10, 3, 0x10, 0x11},          {kNoUpdate, 0x10, 3, 0x10, 0x10},
      {kIndexed, 0x10, 3, 0x13, 0x10},          {kPreDec, 0x10, 3, 0x0F, 0x0F},
  };
  // Every cell holds 0x500 plus its own address, so the value loaded into X0 tells which address
  // was used.
  for (uint32_t i = 0; i < 0x20; ++i) core.XMemory()[i] = 0x500 + i;
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " R " << c.r);
    Load({MoveMem(kSpaceX, c.mode, 3, true, X0)});
    core.WriteRegister(R0 + 3, c.r);
    core.WriteRegister(N0 + 3, c.n);
    core.SetPc(0);
    core.Step();
    EXPECT_EQ(Reg(X0), c.used < 0x20 ? 0x500 + c.used : 0);
    EXPECT_EQ(Reg(R0 + 3), c.after);
    EXPECT_FALSE(core.Faulted());
  }
}

// Only updating modes consult the modifier. With M2 = 0xFFFF, which is not the linear 0xFFFFFF,
// the post-increment faults, but R2 still advances linearly from 0x40 to 0x41.
TEST_F(DspTest, NonLinearModifierFaultsButStillUpdates) {
  core.WriteRegister(M0 + 2, 0xFFFF);
  core.WriteRegister(R0 + 2, 0x40);
  Load({MoveMem(kSpaceX, kNoUpdate, 2, true, X0),  // (R2) does not look at M2
        MoveMem(kSpaceX, kPostInc, 2, true, X0)});
  core.SetPc(0);
  core.Step();
  EXPECT_FALSE(core.Faulted());
  core.Step();
  EXPECT_EQ(
      core.FaultMessage(),
      "address modifier M2 = 00FFFF (modulo / bit-reverse not modelled) (P:0001, word 44DA00)");
  EXPECT_EQ(Reg(R0 + 2), 0x41u);
}

}  // namespace
}  // namespace zov::audio::dsp

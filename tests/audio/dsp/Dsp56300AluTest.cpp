// Data-ALU arithmetic of the DSP56300 core: results and condition codes, one instruction
// per case.

#include <gtest/gtest.h>

#include <string>

#include "tests/audio/dsp/DspEncoding.h"
#include "tests/audio/dsp/DspTestCore.h"

namespace zov::audio::dsp {
namespace {

using namespace enc;

// Runs single data-ALU instructions, each on a fresh core, and compares both accumulators and the
// status register with expected values. Each table row holds the input state of one instruction
// and the state it must leave, so a new edge case is a new row. Two further tests step words that
// have to fault: rounding under a mode the core does not support, and ALU bytes outside its table.
// The letters are condition-code masks that rows combine with |, so a letter left out of an
// expectation asserts that the flag is clear.
constexpr uint32_t C = 0x01, V = 0x02, Z = 0x04, N = 0x08, U = 0x10, E = 0x20, L = 0x40;
// Mode bits lie above the condition codes, so a row can combine both in srIn. Scaling shifts the
// bits that E and U look at: TST of 0x00800000000000 gives E unscaled, no flag scaling down, and E
// | U scaling up.
constexpr uint32_t kSm = 1u << 20, kRm = 1u << 21, kScaleDown = 1u << 10, kScaleUp = 1u << 11;

// Rows fill the fields by position, so a new field has to be added to every row in the same place.
struct AluCase {
  const char* name;
  uint32_t word;
  // Written to P:1 in every row. It matters for the long-immediate and MPYI forms, which take a
  // second word; the other rows leave it 0.
  uint32_t extension;
  // 56-bit values: 8 extension bits, then 24 high and 24 low bits, 14 hex digits in all.
  uint64_t a, b;
  // The multiplies read these as signed fractions: 0x800000 is -1 and 0x400000 is 0.5. So -1 times
  // -1 gives +1, 0x00800000000000, which needs the extension bits (E); in saturation mode it
  // becomes 0x007FFFFFFFFFFF with V and L.
  uint32_t x0, x1, y0, y1;
  // Flags set here show what an instruction keeps: TFR starts with C | V and must end with both,
  // while TST starts with the same pair and must clear it.
  uint32_t srIn;  // CCR bits and mode bits on top of the reset SR
  // Both are given even when the instruction writes one, so a write to the wrong accumulator
  // shows.
  uint64_t expectA, expectB;
  uint32_t expectCcr;
};

// clang-format off
const AluCase kCases[] = {
    {"MPY X0,X0,A of -1", NoMove(Mpy(kX0X0, 0)), 0, 0, 0, 0x800000, 0, 0, 0, 0,
     0x00800000000000ull, 0, E},
    {"MPY X0,X0,A of -1 saturating", NoMove(Mpy(kX0X0, 0)), 0, 0, 0, 0x800000, 0, 0, 0, kSm,
     0x007FFFFFFFFFFFull, 0, V | L},
    {"MPY -X1,X0,A", NoMove(Mpy(kX1X0, 0, true)), 0, 0, 0, 0x400000, 0x400000, 0, 0, 0,
     0xFFE00000000000ull, 0, N | U},
    {"MAC overflow wraps", NoMove(Mac(kX0X0, 0)), 0, 0x7FFFFFFFFFFFFFull, 0, 0x400000, 0, 0, 0, 0,
     0x801FFFFFFFFFFFull, 0, V | L | N | E | U},
    {"MACR tie with bit 24 clear rounds down", NoMove(Macr(kY0X0, 0)), 0, 0x00000000800000ull, 0,
     0, 0, 0, 0, 0, 0, 0, Z | U},
    {"MACR tie with bit 24 set rounds up", NoMove(Macr(kY0X0, 0)), 0, 0x00000001800000ull, 0,
     0, 0, 0, 0, 0, 0x00000002000000ull, 0, U},
    {"MACR below the tie", NoMove(Macr(kY0X0, 0)), 0, 0x000000027FFFFFull, 0, 0, 0, 0, 0, 0,
     0x00000002000000ull, 0, U},
    {"ADD X,A", NoMove(Add(kWideX, 0)), 0, 0, 0, 2, 1, 0, 0, 0, 0x00000001000002ull, 0, U},
    {"ADD overflow wraps", NoMove(Add(kJX0, 0)), 0, 0x7FFFFFFFFFFFFFull, 0, 0x400000, 0, 0, 0, 0,
     0x803FFFFFFFFFFFull, 0, V | L | N | E | U},
    {"ADD overflow saturates", NoMove(Add(kJX0, 0)), 0, 0x7FFFFFFFFFFFFFull, 0, 0x400000, 0, 0, 0,
     kSm, 0xFF800000000000ull, 0, V | L | N},
    {"ADD carry out of bit 55", NoMove(Add(kOther, 0)), 0, 0xFFFFFFFFFFFFFFull,
     0x00000000000001ull, 0, 0, 0, 0, 0, 0, 1, C | Z | U},
    {"SUB X0,A borrows", NoMove(Sub(kJX0, 0)), 0, 0, 0, 1, 0, 0, 0, 0, 0xFFFFFFFF000000ull, 0,
     C | N | U},
    {"CMP X0,A stores nothing", NoMove(Cmp(kJX0, 0)), 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, C | N | U},
    {"TFR X0,B", NoMove(Tfr(kJX0, 1)), 0, 0, 0, 0x800000, 0, 0, 0, C | V, 0,
     0xFF800000000000ull, C | V},
    {"CLR keeps C and L", NoMove(Clr(0)), 0, 0x12345678ABCDEFull, 0, 0, 0, 0, 0,
     C | L | V | N | E, 0, 0, C | L | U | Z},
    {"TST B", NoMove(Tst(1)), 0, 0, 0, 0, 0, 0, 0, C | V, 0, 0, Z | U},
    {"ABS A", NoMove(Abs(0)), 0, 0xFFFFFFFF000000ull, 0, 0, 0, 0, 0, C | V,
     0x00000001000000ull, 0, C | U},
    {"NEG of the most negative value", NoMove(Neg(1)), 0, 0, 0x80000000000000ull, 0, 0, 0, 0, 0,
     0, 0x80000000000000ull, V | L | N | E | U},
    {"ASL A", NoMove(Asl(0)), 0, 0x40000000000000ull, 0, 0, 0, 0, 0, 0, 0x80000000000000ull, 0,
     V | L | N | E | U},
    {"ASL A saturating takes the sign of bit 54", NoMove(Asl(0)), 0, 0x40000000000000ull, 0, 0,
     0, 0, 0, kSm, 0xFF800000000000ull, 0, V | L | N},
    {"ASR B", NoMove(Asr(1)), 0, 0, 0x80000000000003ull, 0, 0, 0, 0, 0, 0,
     0xC0000000000001ull, C | N | E | U},
    {"RND A tie rounds to even", NoMove(Rnd(0)), 0, 0x00123456800000ull, 0, 0, 0, 0, 0, 0,
     0x00123456000000ull, 0, U},
    {"MAX A,B with A = B", NoMove(kMaxAB), 0, 0x00100000000000ull, 0x00100000000000ull, 0, 0, 0,
     0, C, 0x00100000000000ull, 0x00100000000000ull, 0},
    {"MAX A,B with A < B", NoMove(kMaxAB), 0, 0xFF000000000000ull, 0x00100000000000ull, 0, 0, 0,
     0, 0, 0xFF000000000000ull, 0x00100000000000ull, C},
    {"MAXM A,B compares magnitudes", NoMove(kMaxmAB), 0, 0xFF000000000000ull,
     0x00100000000000ull, 0, 0, 0, 0, C, 0xFF000000000000ull, 0xFF000000000000ull, 0},
    {"AND X0,A touches only A1", NoMove(And(kJX0, 0)), 0, 0x123456789ABCDEull, 0, 0x0F0F0F, 0, 0,
     0, C | V | U | E | L, 0x120406089ABCDEull, 0, C | U | E | L},
    {"OR Y1,B", NoMove(Or(kJY1, 1)), 0, 0, 0, 0, 0, 0, 0x800000, 0, 0, 0x00800000000000ull, N},
    {"EOR X1,A", NoMove(Eor(kJX1, 0)), 0, 0x00F0F0F0000000ull, 0, 0, 0xF0F0F0, 0, 0, 0, 0, 0, Z},
    {"TST A unscaled", NoMove(Tst(0)), 0, 0x00800000000000ull, 0, 0, 0, 0, 0, 0,
     0x00800000000000ull, 0, E},
    {"TST A scaling down", NoMove(Tst(0)), 0, 0x00800000000000ull, 0, 0, 0, 0, 0, kScaleDown,
     0x00800000000000ull, 0, 0},
    {"TST A scaling up", NoMove(Tst(0)), 0, 0x00800000000000ull, 0, 0, 0, 0, 0, kScaleUp,
     0x00800000000000ull, 0, E | U},
    // Non-parallel ALU forms.
    {"ADD #5,A", AluShortImm(0, 5, 0), 0, 0, 0, 0, 0, 0, 0, 0, 0x00000005000000ull, 0, U},
    {"SUB #$3F,B", AluShortImm(4, 0x3F, 1), 0, 0, 0x0000003F000000ull, 0, 0, 0, 0, 0, 0, 0, Z | U},
    {"ADD #$800000,A sign-extends", AluLongImm(0, 0), 0x800000, 0, 0, 0, 0, 0, 0, 0,
     0xFF800000000000ull, 0, N},
    {"CMP #$800000,A", AluLongImm(5, 0), 0x800000, 0xFF800000000000ull, 0, 0, 0, 0, 0, 0,
     0xFF800000000000ull, 0, Z | U},
    {"AND #$0F,A", AluShortImm(6, 0x0F, 0), 0, 0x123456FFABCDEFull, 0, 0, 0, 0, 0, 0,
     0x1200000FABCDEFull, 0, 0},
    {"OR #$800000,B", AluLongImm(2, 1), 0x800000, 0, 0, 0, 0, 0, 0, 0, 0, 0x00800000000000ull, N},
    {"EOR #1,A", AluShortImm(3, 1, 0), 0, 0x00000001000000ull, 0, 0, 0, 0, 0, 0, 0, 0, Z},
    {"MPYI #$400000,X0,A", Mpyi(0, 0), 0x400000, 0, 0, 0x400000, 0, 0, 0, C,
     0x00200000000000ull, 0, C | U},
    {"MPYI -#$400000,Y1,B", Mpyi(3, 1, true), 0x400000, 0, 0, 0, 0, 0, 0x400000, 0, 0,
     0xFFE00000000000ull, N | U},
    {"ASL #0,A,B copies", AslImm(0, 0, 1), 0, 0x123456789ABCDEull, 0, 0, 0, 0, 0, C | V,
     0x123456789ABCDEull, 0x123456789ABCDEull, E | U},
    {"ASL #8,A,A", AslImm(8, 0, 0), 0, 0x00FF0000000001ull, 0, 0, 0, 0, 0, 0,
     0xFF000000000100ull, 0, V | L | N | E | U},
    {"ASR #4,A,B", AsrImm(4, 0, 1), 0, 0x80000000000018ull, 0, 0, 0, 0, 0, 0,
     0x80000000000018ull, 0xF8000000000001ull, C | N | E | U},
    {"CMPU A,B ignores the extension bits", Cmpu(0, 1), 0, 0x12000001000000ull,
     0x34000001000000ull, 0, 0, 0, 0, N | V | E, 0x12000001000000ull, 0x34000001000000ull, Z | E},
    {"CMPU B,A unsigned below sets N with C", Cmpu(0, 0), 0, 0x00000001000000ull,
     0x00000002000000ull, 0, 0, 0, 0, V, 0x00000001000000ull, 0x00000002000000ull, C | N},
    {"CMPU A,B above the signed range", Cmpu(0, 1), 0, 0x00800000000000ull, 0x00400000000000ull,
     0, 0, 0, 0, U | Z, 0x00800000000000ull, 0x00400000000000ull, U | N | C},
    {"CMPU Y0,B", Cmpu(5, 1), 0, 0, 0x00400000000000ull, 0, 0, 0xC00000, 0, U, 0,
     0x00400000000000ull, U | N | C},
    {"CMPU X0,A", Cmpu(4, 0), 0, 0xFF800000000000ull, 0, 0x800000, 0, 0, 0, 0,
     0xFF800000000000ull, 0, Z},
    // A rounded result saturates to the rounded limit, one without rounding to the full one.
    {"RND A saturating", NoMove(Rnd(0)), 0, 0x007FFFFF800000ull, 0, 0, 0, 0, 0, kSm,
     0x007FFFFF000000ull, 0, V | L},
    {"MACR Y0,X0,B saturating", NoMove(Macr(kY0X0, 1)), 0, 0, 0x00810000000000ull, 0x800000, 0,
     0x800000, 0, kSm, 0, 0x007FFFFF000000ull, V | L},
    {"MAC Y0,X0,A saturating", NoMove(Mac(kY0X0, 0)), 0, 0, 0x00810000000000ull, 0x800000, 0,
     0x800000, 0, kSm, 0x007FFFFFFFFFFFull, 0x00810000000000ull, V | L},
};
// clang-format on

TEST_F(DspTest, AluOperationsAndConditionCodes) {
  for (const AluCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new core per row keeps flags and accumulators of one row out of the next.
    Dsp56300 dsp(64, 64, 64, nullptr);
    dsp.WriteProgram(0, c.word);
    dsp.WriteProgram(1, c.extension);
    dsp.SetAccumulator(0, c.a);
    dsp.SetAccumulator(1, c.b);
    dsp.WriteRegister(X0, c.x0);
    dsp.WriteRegister(X1, c.x1);
    dsp.WriteRegister(Y0, c.y0);
    dsp.WriteRegister(Y1, c.y1);
    dsp.WriteRegister(SR, 0xC00300 | c.srIn);
    dsp.Step();
    // Checked separately because a faulting instruction can still leave the right result, as the
    // rounding test below shows.
    EXPECT_FALSE(dsp.Faulted()) << dsp.FaultMessage();
    EXPECT_EQ(dsp.Accumulator(0), c.expectA) << std::hex << dsp.Accumulator(0);
    EXPECT_EQ(dsp.Accumulator(1), c.expectB) << std::hex << dsp.Accumulator(1);
    const uint32_t sr = dsp.ReadRegister(SR);
    // 0x7F takes the flags C to L. Bit 7, the sticky scaling bit, falls under the next comparison
    // instead and must stay as srIn gave it.
    EXPECT_EQ(sr & 0x7F, c.expectCcr) << std::hex << sr;
    EXPECT_EQ(sr & ~0x7Fu, (0xC00300 | c.srIn) & ~0x7Fu);  // mode bits untouched
  }
}

// The fault reports the mode but does not cancel the instruction: the accumulator still gets the
// ordinary convergent result. 0x01800000 is an exact tie with bit 24 set, so it goes up to the
// even 0x02000000.
TEST_F(DspTest, RoundingWithAModeSetFaultsButStillRounds) {
  for (uint32_t mode : {kRm, kScaleDown}) {
    Dsp56300 dsp(64, 64, 64, nullptr);
    dsp.WriteProgram(0, NoMove(Rnd(0)));
    dsp.SetAccumulator(0, 0x00000001800000ull);
    dsp.WriteRegister(SR, 0xC00300 | mode);
    dsp.Step();
    // The whole text is compared, which also pins the reported address and the instruction word.
    EXPECT_EQ(dsp.FaultMessage(),
              "rounding with RM / a scaling mode (not modelled) (P:0000, word 200011)");
    EXPECT_EQ(dsp.Accumulator(0), 0x00000002000000ull);
  }
}

TEST_F(DspTest, AluBytesOutsideTheModelFaultWhenRun) {
  // ADDR, the byte 0x08, and the unassigned cells of the ALU table.
  for (uint32_t alu : {0x02u, 0x08u, 0x0Au, 0x16u, 0x21u, 0x3Fu, 0x47u}) {
    SCOPED_TRACE(alu);
    Dsp56300 dsp(64, 64, 64, nullptr);
    dsp.WriteProgram(0, NoMove(alu));
    dsp.Step();
    // rfind with position 0 can match nowhere but at the start, so this is a prefix test. The word
    // is left out because it differs for each byte.
    EXPECT_EQ(dsp.FaultMessage().rfind("instruction not modelled (P:0000, word ", 0), 0u);
  }
}

}  // namespace
}  // namespace zov::audio::dsp

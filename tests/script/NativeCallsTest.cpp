/*
 * Pins down the script operators, the dispatch of natives and the table that describes them.
 * Operators run through the fixture, which writes operands into cells of the game heap, passes a
 * stack top just past them and reads the result from the lowest cell. Results are mostly compared
 * as raw 32-bit patterns, so the sign of a zero or the payload of a NaN counts. Later tests call
 * natives through the dispatcher and check where the stack top ends, and the last one walks the
 * whole table.
 */
#include "script/NativeCalls.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "base/Random.h"
#include "script/MemoryManager.h"
#include "script/natives/NativeContext.h"

namespace zov::script {
namespace {

// Cells are untyped, so expected values are given as bits. This also lets a NaN be compared
// exactly, since as a float it never equals itself.
std::uint32_t F(float f) { return std::bit_cast<std::uint32_t>(f); }
std::uint32_t I(std::int32_t i) { return static_cast<std::uint32_t>(i); }

// Two argument cells in the game heap, as a thread's stack would hold them.
class NativeCallsTest : public ::testing::Test {
 protected:
  // Room for four cells, of which the tests use the first two; the block comes from the game heap
  // so that it has a 32-bit script address.
  void SetUp() override { cells_ = ToVmAddr(MemoryManager::Alloc(16)); }
  void TearDown() override { MemoryManager::Free(FromVmAddr(cells_)); }

  std::uint32_t Cell(int i) const {
    std::uint32_t v;
    std::memcpy(&v, FromVmAddr(cells_ + 4 * i), 4);
    return v;
  }
  void SetCell(int i, std::uint32_t v) { std::memcpy(FromVmAddr(cells_ + 4 * i), &v, 4); }
  // The caller must free the copy; the extra byte holds the terminator.
  std::uint32_t String(const char* text) {
    std::uint32_t a = ToVmAddr(MemoryManager::Alloc(static_cast<std::int32_t>(std::strlen(text) + 1)));
    std::strcpy(static_cast<char*>(FromVmAddr(a)), text);
    return a;
  }
  // Runs a binary (args 8) or unary (args 4) operator; returns the result cell.
  std::uint32_t Run(std::uint32_t index, std::uint32_t l, std::uint32_t r, bool binary) {
    SetCell(0, l);
    SetCell(1, r);
    // The top points past the last argument: cells_ + 8 for two operands, cells_ + 4 for one. One
    // result cell replaces the arguments, so both cases must end at cells_ + 4.
    std::uint32_t top = cells_ + (binary ? 8 : 4);
    EXPECT_TRUE(RunOperator(index, &top));
    EXPECT_EQ(top, cells_ + 4) << "index " << index;
    if (!binary) {
      EXPECT_EQ(Cell(1), r) << "a unary operator leaves the cell above";
    }
    return Cell(0);
  }

  std::uint32_t cells_ = 0;
  NativeContext natives_;  // natives without a level
};

TEST_F(NativeCallsTest, OperatorTable) {
  struct Case {
    std::uint32_t index, l, r, expected;
  };
  const float inf = INFINITY;
  // Integer arithmetic wraps, and index 25 divides toward zero, giving 0 for a zero divisor and
  // for INT32_MIN / -1. Indices 33 and 34 compare only the low byte: 0x1ff equals 0x2ff but not
  // 0x2fe. Comparisons of two floats (13 to 18) yield 1.0f, while the mixed ones (40 to 45, 50 to
  // 55) yield the integer 1. In index 50, 16777217 would round to 16777216 as a float and wrongly
  // compare equal.
  const Case binary[] = {
      {25, I(7), I(-2), I(-3)},
      {25, I(INT32_MIN), I(-1), 0},
      {25, I(12345), 0, 0},
      {23, I(INT32_MAX), 1, I(INT32_MIN)},
      {24, I(INT32_MIN), 1, I(INT32_MAX)},
      {26, 0x10000, 0x10000, 0},
      {27, 1, 1, 1},
      {28, 1, 1, 0},
      {29, I(-1), 0, 0},
      {30, I(-1), 0, 1},
      {31, I(-1), I(-2), 1},
      {32, I(-1), 0, 1},
      {33, 0x1ff, 0x2ff, 1},
      {34, 0x1ff, 0x2fe, 1},
      {9, F(1.5f), F(2.25f), F(3.75f)},
      {10, F(16777216.0f), F(-1.0f), F(16777216.0f)},
      {11, F(1.0f), F(0.0f), F(inf)},
      {12, F(3.0f), F(-0.5f), F(-1.5f)},
      {13, F(1.0f), F(1.0f), F(1.0f)},
      {14, F(1.0f), F(1.0f), 0},
      {15, F(2.0f), F(2.0f), F(1.0f)},
      {16, F(3.0f), F(2.0f), 0},
      {17, F(3.0f), F(2.0f), F(1.0f)},
      {18, F(2.0f), F(3.0f), F(1.0f)},
      {13, 0x7fc00000, 0x7fc00000, 0},
      {14, 0x7fc00000, F(1.0f), F(1.0f)},
      {15, 0x7fc00000, F(1.0f), 0},
      {36, F(1.5f), I(2), F(3.5f)},
      {37, F(1.5f), I(-2), F(3.5f)},
      {38, F(1.0f), 0, F(inf)},
      {39, F(0.5f), I(-6), F(-3.0f)},
      {40, F(3.0f), 3, 1},
      {41, 0x7fc00000, 3, 1},
      {42, F(3.5f), 3, 1},
      {43, F(3.5f), 3, 0},
      {44, F(3.5f), 3, 1},
      {45, 0x7fc00000, 3, 0},
      {46, I(2), F(0.5f), F(2.5f)},
      {47, I(5), F(0.5f), F(4.5f)},
      {48, I(1), F(4.0f), F(0.25f)},
      {49, I(-3), F(0.5f), F(-1.5f)},
      {50, I(16777217), F(16777216.0f), 0},  // compared exactly in double
      {51, I(16777217), F(16777216.0f), 1},
      {52, I(16777217), F(16777216.0f), 1},
      {53, I(2), F(2.0f), 1},
      {54, I(2), F(2.0f), 0},
      {55, I(2), F(2.5f), 1},
  };
  for (const Case& c : binary) EXPECT_EQ(Run(c.index, c.l, c.r, true), c.expected) << "index " << c.index;
  // Index 6 truncates toward zero and keeps the low 32 bits: 5000000000 - 4294967296 = 705032704.
  // -9.3e18 is below the 64-bit minimum and gives 0. Index 20 rewrites only the low byte, so 0x200
  // becomes 0x201. Negation and absolute value touch just the sign bit, even of a NaN. Index 57
  // returns 1e19, which is above 2^63, unchanged, and does not quiet a signaling NaN.
  const Case unary[] = {
      {6, F(3.99f), 0, 3},
      {6, F(-3.99f), 0, I(-3)},
      {6, F(5e9f), 0, 705032704},  // low 32 bits of 5000000000
      {6, 0x7fc00000, 0, 0},
      {6, F(-9.3e18f), 0, 0},
      {7, F(1.0f), 0, F(-1.0f)},
      {7, 0x7fc00000, 0, 0xffc00000},
      {8, F(-0.0f), 0, 1},
      {8, F(0.5f), 0, 0},
      {8, 0x7fc00000, 0, 0},
      {19, I(16777217), 0, F(16777216.0f)},
      {19, I(-7), 0, F(-7.0f)},
      {20, 0x200, 0, 0x201},
      {20, 0x100, 0, 0x101},
      {20, 0, 0, 0},
      {21, I(INT32_MIN), 0, I(INT32_MIN)},
      {21, 5, 0, I(-5)},
      {22, 0, 0, 1},
      {22, 5, 0, 0},
      {35, 0xabcdef12, 0, 0x12},
      {56, F(4.0f), 0, F(2.0f)},
      {57, F(inf), 0, 0xffc00000},
      {58, F(-inf), 0, 0xffc00000},
      {57, 0x7f800005, 0, 0x7f800005},
      {57, F(1e19f), 0, F(1e19f)},
      {57, F(0.0f), 0, F(0.0f)},
      {58, F(0.0f), 0, F(1.0f)},
      {59, F(-2.0f), 0, F(2.0f)},
      {59, 0xffc00000, 0, 0x7fc00000},
  };
  // The second operand is a marker that Run expects to find intact above the result.
  for (const Case& c : unary) EXPECT_EQ(Run(c.index, c.l, 0xdeadbeef, false), c.expected) << "index " << c.index;
  EXPECT_TRUE(std::isnan(std::bit_cast<float>(Run(56, F(-1.0f), 0, false))));
}

TEST_F(NativeCallsTest, NaNPicksOfFloatArithmetic) {
  struct Case {
    std::uint32_t l, r, expected;
  };
  // Quieting sets bit 22 and keeps the rest: 0x7f800001 becomes 0x7fc00001. The significands are
  // compared only when both are quiet or both signaling, so 0x7fc00001 wins over 0x7f800005.
  const Case cases[] = {
      {0x7fc00001, F(1.0f), 0x7fc00001},      // lone NaN, left
      {F(1.0f), 0x7f800001, 0x7fc00001},      // lone signaling NaN, quieted
      {0x7f800005, 0x7fc00001, 0x7fc00001},   // the quiet one of two
      {0x7fc00001, 0x7fc00002, 0x7fc00002},   // larger significand
      {0x7f800002, 0x7f800001, 0x7fc00002},   // both signaling: larger significand
      {0x7fc00003, 0xffc00003, 0x7fc00003},   // equal: left, its sign clear
      {0xffc00003, 0x7fc00003, 0x7fc00003},   // equal, left sign set: right
      {0xffc00003, 0xffc00003, 0xffc00003},
  };
  // Addition, subtraction, division and multiplication share one rule; subtraction must not flip
  // the sign of a NaN on its right.
  for (std::uint32_t index : {9u, 10u, 11u, 12u}) {
    for (const Case& c : cases) {
      EXPECT_EQ(Run(index, c.l, c.r, true), c.expected) << std::hex << c.l << " " << c.r;
    }
  }
}

TEST_F(NativeCallsTest, StringOperators) {
  // abc1 and abc2 hold the same text at different addresses, so equality has to look at the
  // contents.
  std::uint32_t abc1 = String("abcabc"), abc2 = String("abcabc"), ca = String("ca"), x = String("x");
  EXPECT_EQ(Run(3, abc1, abc2, true), 1u);
  EXPECT_EQ(Run(3, abc1, abc1, true), 1u);
  EXPECT_EQ(Run(3, 0, 0, true), 1u);
  EXPECT_EQ(Run(3, 0, abc1, true), 0u);
  EXPECT_EQ(Run(3, abc1, ca, true), 0u);
  EXPECT_EQ(Run(4, abc1, abc2, true), 0u);
  EXPECT_EQ(Run(4, abc1, 0, true), 1u);
  // The result is an address inside the left string, here its first "ca" at offset 2, so there is
  // no new string to free. No match or a null operand gives 0.
  EXPECT_EQ(Run(5, abc1, ca, true), abc1 + 2);
  EXPECT_EQ(Run(5, abc1, x, true), 0u);
  EXPECT_EQ(Run(5, 0, ca, true), 0u);
  EXPECT_EQ(Run(5, abc1, 0, true), 0u);
  for (std::uint32_t a : {abc1, abc2, ca, x}) MemoryManager::Free(FromVmAddr(a));
}

TEST_F(NativeCallsTest, CompareStringsAndFloats) {
  std::uint32_t abc = String("abc"), abd = String("abd"), high = String("\xff");
  EXPECT_EQ(CompareStrings(0, 0), 0);
  EXPECT_EQ(CompareStrings(abc, 0), 1);
  // One null gives 1 in either order, so the result tells equal from different but cannot order a
  // null against a string.
  EXPECT_EQ(CompareStrings(0, abc), 1);
  EXPECT_EQ(CompareStrings(abc, abd), -1);
  EXPECT_EQ(CompareStrings(abd, abc), 1);
  EXPECT_EQ(CompareStrings(high, abc), 1) << "bytes compare unsigned";
  for (std::uint32_t a : {abc, abd, high}) MemoryManager::Free(FromVmAddr(a));
  // Four outcomes: 0 less, 1 equal, 2 greater, 3 unordered.
  EXPECT_EQ(CompareFloats(1.0, 2.0), 0);
  EXPECT_EQ(CompareFloats(2.0, 2.0), 1);
  EXPECT_EQ(CompareFloats(3.0, 2.0), 2);
  EXPECT_EQ(CompareFloats(NAN, 2.0), 3);
}

TEST_F(NativeCallsTest, RandDrawsFromTheGameGenerator) {
  // The generator's state is shared by the whole program, so it is seeded for a known first draw.
  game::SeedRandom(1);
  float v = std::bit_cast<float>(Run(60, F(0.0f), F(1.0f), true));
  EXPECT_FLOAT_EQ(v, 41.0f / 32767.0f) << "the first draw from state 1 is 41";
  std::uint32_t before = game::RandomState();
  // The result is fixed at 10 whatever is drawn, but the draw must still advance the generator, or
  // all later random numbers would shift.
  EXPECT_EQ(Run(60, F(10.0f), F(10.0f), true), F(10.0f));
  EXPECT_NE(game::RandomState(), before) << "equal bounds still draw";
}

TEST_F(NativeCallsTest, NativesWithoutCodeAreReportedOnceAndYieldZeroes) {
  std::uint32_t top = cells_ + 4;
  SetCell(0, 0x1234);
  testing::internal::CaptureStderr();
  InvokeNative(natives_, 0, 75, &top);  // ZsIsPickupPickupable: 4 argument bytes, 4 result bytes
  EXPECT_EQ(top, cells_ + 4);
  EXPECT_EQ(Cell(0), 0u);
  SetCell(0, 0x1234);
  // Four bytes go and four come back, so the top is already right for a second call. The capture
  // spans both calls and must hold a single report.
  InvokeNative(natives_, 0, 75, &top);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "NOT PORTED native 0:75 ZsIsPickupPickupable\n");

  top = cells_ + 8;
  testing::internal::CaptureStderr();
  InvokeNative(natives_, 0, 62, &top);  // the two-argument ZsLookAt has no code
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "NOT PORTED native 0:62 ZsLookAt\n");
  // Its eight argument bytes are popped although it has no code, and with no result the top
  // returns to cells_.
  EXPECT_EQ(top, cells_);

  top = cells_ + 8;
  testing::internal::CaptureStderr();
  // Without a table row the argument size is unknown, so nothing can be popped.
  InvokeNative(natives_, 0, 61, &top);
  InvokeNative(natives_, 3, 3, &top);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "illegal native 0:61\nillegal native 3:3\n");
  EXPECT_EQ(top, cells_ + 8) << "the stack is left untouched";

  top = cells_ + 8;
  SetCell(0, 2);
  SetCell(1, 3);
  // Operators can be reached through the dispatcher too: index 23 adds 2 and 3.
  InvokeNative(natives_, 0, 23, &top);
  EXPECT_EQ(top, cells_ + 4);
  EXPECT_EQ(Cell(0), 5u);
}

TEST(NativeTableTest, RowsFollowTheTableLayout) {
  // The null top shows that indices on either side of 3 to 60 are refused before the stack is
  // touched.
  EXPECT_FALSE(RunOperator(2, nullptr));
  EXPECT_FALSE(RunOperator(61, nullptr));
  int operators = 0;
  std::map<std::uint32_t, int> perClass;
  for (const NativeInfo* row = NativeTableBegin(); row != NativeTableEnd(); ++row) {
    ++perClass[row->cls];
    if (row->cls == 0 && row->index >= 3 && row->index <= 60) {
      ++operators;
      EXPECT_EQ(row->retBytes, 4u);
      EXPECT_TRUE(row->argBytes == 4 || row->argBytes == 8);
    }
    // This also proves that no class and index pair occurs twice: the lookup would return one row
    // for both, and the other would fail here.
    EXPECT_EQ(FindNative(row->cls, row->index), row);
  }
  EXPECT_EQ(operators, 58);
  EXPECT_EQ(NativeTableEnd() - NativeTableBegin(), 473);
  // The class counts add up to the 473 rows above.
  EXPECT_EQ(perClass, (std::map<std::uint32_t, int>{{0, 386}, {10, 3}, {11, 6}, {14, 45}, {15, 27}, {16, 6}}));
  for (std::uint32_t none : {61u, 83u, 163u, 167u, 312u, 394u}) EXPECT_EQ(FindNative(0, none), nullptr) << none;
  // Points and AI profiles stay on the stack as results; the profile setter pops one.
  EXPECT_EQ(FindNative(0, 67)->retBytes, 12u);
  EXPECT_EQ(FindNative(0, 84)->retBytes, 12u);
  EXPECT_EQ(FindNative(0, 370)->retBytes, 104u);
  EXPECT_EQ(FindNative(0, 371)->retBytes, 104u);
  EXPECT_EQ(FindNative(0, 372)->argBytes, 104u);
  EXPECT_STREQ(FindNative(0, 142)->name, "") << "rows named by index carry no name";
  // Names are not unique: index 62 is also ZsLookAt, with two arguments instead of the 16 bytes
  // here, so natives are told apart by class and index.
  EXPECT_STREQ(FindNative(0, 63)->name, "ZsLookAt");
  EXPECT_EQ(FindNative(0, 63)->argBytes, 16u);
  EXPECT_STREQ(FindNative(0, 393)->name, "__detach__");
}

}  // namespace
}  // namespace zov::script

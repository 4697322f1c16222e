/*
 * Checks the native version of the EP's PCM mixing: finding its coefficients inside default.xbe,
 * translating addresses to file offsets, rounding a sum and mixing channels. The XBE files are
 * synthetic ones from XbeBuilder, so each failure differs from a good file in a chosen way.
 * Coefficients are 24-bit fractions in which 0x400000 is 0.5.
 */
#include "audio/dsp/EpPcm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fixtures/XbeBuilder.h"

namespace {

using namespace zov::audio::dsp;
using zov::fixtures::XbeBuilder;

TEST(EpPcm, FindsBothModulesWithTheirCoefficients) {
  EpPcmState state;
  std::string error;
  ASSERT_TRUE(FindEpPcmModules(state, XbeBuilder().PlaceEpModules().Build(), error));
  EXPECT_TRUE(state.found);
  EXPECT_EQ(state.coefficients[0], 0x400000);
  EXPECT_EQ(state.coefficients[7], -0x100000);
  EXPECT_EQ(state.coefficients[12], 0x300000);
}

TEST(EpPcm, RefusesModulesThatDoNotMatch) {
  const std::vector<std::int32_t> ten(10, 0x100);
  std::vector<std::int32_t> eleven(11, 0x100);  // stores coefficient 10
  struct Case {
    const char* name;
    std::vector<std::uint8_t> xbe;
  };
  std::vector<Case> cases;
  // Only a module at another address is placed, so nothing is found where module 6 is looked for.
  cases.push_back({"absent", XbeBuilder().PlaceEpModule(0x3172E8, 5, std::vector<std::int32_t>(5, 1)).Build()});
  cases.push_back({"coefficient 10", XbeBuilder().PlaceEpModule(0x3175D8, 6, eleven).Build()});
  cases.push_back({"one missing", XbeBuilder().PlaceEpModule(0x3175D8, 6, std::vector<std::int32_t>(9, 1)).Build()});
  // Address and coefficient count are right here; only the number differs.
  cases.push_back({"wrong module number", XbeBuilder().PlaceEpModule(0x3175D8, 5, ten).Build()});
  for (const Case& c : cases) {
    std::int32_t coefficients[10];
    EXPECT_FALSE(ReadEpModule(c.xbe, kEpModule6Address, 6, coefficients, 10)) << c.name;
  }
  EpPcmState state;
  // Set beforehand to prove that a failed search clears it.
  state.found = true;
  std::string error;
  EXPECT_FALSE(FindEpPcmModules(state, cases[0].xbe, error));
  EXPECT_FALSE(state.found);
  EXPECT_EQ(error, "default.xbe: EP PCM modules 5 / 6 not found");
}

TEST(EpPcm, XbeFileOffsetChecksTheRawData) {
  const std::vector<std::uint8_t> xbe = XbeBuilder().AddSection(0x10000, std::vector<std::uint8_t>(100, 7)).Build();
  const std::uint64_t at = XbeFileOffset(xbe, 0x10000, 100);
  ASSERT_NE(at, 0u);
  // The section holds 100 bytes, so 84 remain after the first 16. One byte more must give 0, the
  // value for "not in the file".
  EXPECT_EQ(XbeFileOffset(xbe, 0x10010, 84), at + 0x10);
  EXPECT_EQ(XbeFileOffset(xbe, 0x10010, 85), 0u);
  EXPECT_EQ(XbeFileOffset(xbe, 0xFFF0, 4), 0u);
  // A length that would wrap in 32 bits.
  EXPECT_EQ(XbeFileOffset(xbe, 0x10010, 0xFFFFFFF0), 0u);
  EXPECT_EQ(XbeFileOffset(std::vector<std::uint8_t>(600, 0), 0x10000, 4), 0u);
}

TEST(EpPcm, OutRoundsTiesToEvenAndSaturates) {
  // One output unit is 1 << 23 in the sum, so this is half a unit.
  constexpr std::int64_t kHalf = std::int64_t{1} << 22;  // 2a has 0x800000 in its low bits
  struct Case {
    std::int64_t sum;
    std::int32_t out;
  };
  // Full scale is 1 << 46, which is 0x800000 output units. The last case lies just below it but
  // rounds up to 0x800000, so the clamp must come after the rounding.
  const Case cases[] = {
      {0, 0},
      {std::int64_t{5} << 23, 5},                 // exactly 5 in the output's units
      {(std::int64_t{4} << 23) + kHalf, 4},       // 4.5 rounds to even 4
      {(std::int64_t{5} << 23) + kHalf, 6},       // 5.5 rounds to even 6
      {(std::int64_t{5} << 23) + kHalf + 1, 6},   // above half rounds up
      {-(std::int64_t{3} << 23) - kHalf, -4},     // -3.5 rounds to even -4
      {std::int64_t{3} << 45, 0x7FFFFF},          // 1.5 saturates
      {-(std::int64_t{3} << 45), -0x800000},
      {(std::int64_t{1} << 46) - 1, 0x7FFFFF},
  };
  for (const Case& c : cases) EXPECT_EQ(EpOut(c.sum), c.out) << c.sum;
}

TEST(EpPcm, MixesChannelsZeroToFourOnly) {
  EpPcmState state;
  for (int i = 0; i < 15; ++i) state.coefficients[i] = 0x400000;  // 0.5 each
  std::vector<std::int32_t> ch[5];
  for (int c = 0; c < 5; ++c) ch[c].assign(32, 1000 * (c + 1));
  // Exactly five entries: a mixer that used a sixth channel would read past the array.
  const std::int32_t* pointers[5] = {ch[0].data(), ch[1].data(), ch[2].data(), ch[3].data(), ch[4].data()};
  std::int32_t left[32], right[32], mono[32];
  EpPcmStereo(state, pointers, 32, left, right);
  EpPcmMono(state, pointers, 32, mono);
  // 0.5 * (1000 + 2000 + 3000 + 4000 + 5000) = 7500.
  EXPECT_EQ(left[0], 7500);
  EXPECT_EQ(right[31], 7500);
  EXPECT_EQ(mono[5], 7500);
}

}  // namespace

// Compiled loop bodies against the main loop: the same programs on two cores, one of them
// taking every instruction through the main loop, must leave the same state behind.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "audio/dsp/Dsp56300.h"
#include "audio/dsp/GpHost.h"
#include "tests/audio/dsp/DspEncoding.h"
#include "tests/audio/dsp/DspStateCompare.h"
#include "tests/fixtures/EffectsImageBuilder.h"
#include "tests/fixtures/XbeBuilder.h"

namespace zov::audio::dsp {
namespace {

using namespace enc;

// Answers from the core's own state (so a peripheral read sees every condition code and the
// instruction count as they are), and rewrites a program word on a write to X:$FFFFC1.
class ObservingPeripherals : public Dsp56300::Peripherals {
 public:
  explicit ObservingPeripherals(uint32_t programWords) : programWords_(programWords) {}
  uint32_t Read(uint32_t address) override {
    return (static_cast<uint32_t>(core->InstructionCount()) * 0x9E3779u ^
            core->ReadRegister(Dsp56300::kSR) ^ address) &
           0xFFFFFF;
  }
  void Write(uint32_t address, uint32_t value) override {
    if (address == 0xFFFFC1) core->WriteProgram(value % programWords_, 0x200000 | (value & 0xFF));
  }
  Dsp56300* core = nullptr;

 private:
  uint32_t programWords_;
};

struct Program {
  std::vector<uint32_t> words;
  uint32_t stop = 0;
  uint64_t limit = 0;
};

class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }
  bool OneIn(uint32_t n) { return Below(n) == 0; }

  // Registers, status and data as a loop of an effects program may find them, now and then
  // with what a body cannot foresee: scaling or saturation, a modifier, a peripheral address.
  void Prepare(Dsp56300& core, uint32_t seed) {
    std::mt19937 rng(seed);
    for (uint32_t i = 0; i < core.XSize(); ++i) core.XMemory()[i] = rng() & 0xFFFFFF;
    for (uint32_t i = 0; i < core.YSize(); ++i) core.YMemory()[i] = rng() & 0xFFFFFF;
    for (uint32_t code = X0; code <= Y1; ++code) core.WriteRegister(code, rng() & 0xFFFFFF);
    // Accumulators anywhere, or close to the 56-bit limits so that sums overflow (V, L).
    for (int i = 0; i < 2; ++i) {
      const uint64_t bits = uint64_t{rng()} << 32 | rng();
      const uint64_t near = bits & ((uint64_t{1} << 49) - 1);
      static constexpr uint64_t kTop = uint64_t{1} << 55;
      const uint32_t kind = rng() % 3;
      core.SetAccumulator(i, kind == 0 ? bits >> (rng() % 16) : kind == 1 ? kTop - 1 - near : kTop + near);
    }
    for (uint32_t n = 0; n < 8; ++n) {
      core.WriteRegister(R0 + n, 0x180 + rng() % 0x100);
      static constexpr uint32_t kSteps[4] = {1, 2, 3, 0xFFFFFF};
      core.WriteRegister(N0 + n, kSteps[rng() % 4]);
    }
    uint32_t sr = 0xC00300 | (rng() & 0xFF);
    if (rng() % 4 != 0) sr &= ~Dsp56300::kSrL;
    if (rng() % 6 == 0) sr |= Dsp56300::kSrSM;
    if (rng() % 12 == 0) sr |= rng() % 2 ? Dsp56300::kSrS0 : Dsp56300::kSrS1;
    core.WriteRegister(SR, sr);
    if (rng() % 16 == 0) core.WriteRegister(M0 + rng() % 8, 0x7);
    if (rng() % 6 == 0) core.WriteRegister(R0 + rng() % 4, 0xFFFFC0 + rng() % 3);
  }

  uint32_t MultiplyByte() {
    const uint32_t qqq = Below(8), d = Below(2);
    const bool negate = OneIn(3);
    switch (Below(8)) {
      case 0:
        return Mpy(qqq, d, negate);
      case 1:
        return OneIn(2) ? Mpyr(qqq, d, negate) : Macr(qqq, d, negate);
      default:
        return Mac(qqq, d, negate);
    }
  }

  uint32_t AluByte() {
    if (Below(3) != 0) return MultiplyByte();
    static constexpr uint32_t kOthers[] = {Add(kOther, 0), Sub(kJX0, 1),  Tfr(kJY1, 0), Cmp(kWideX, 1),
                                           Asl(0),         Asr(1),        Clr(0),       Tst(1),
                                           Rnd(0),         Abs(1),        Neg(0),       And(kJX1, 1),
                                           Or(kJY0, 0),    Eor(kJX0, 1),  kMaxAB,       Add(kWideY, 1)};
    return kOthers[Below(16)];
  }

  // One instruction of a loop body, mostly the filter shapes; a few non-parallel ones keep
  // their loop in the main loop.
  void BodyInstruction(std::vector<uint32_t>& w) {
    switch (Below(12)) {
      case 0:
      case 1:
      case 2:
      case 3:  // multiply loading X0/X1 and Y0/Y1
        w.push_back(MoveXY(Below(4), Below(4), true, Below(2), Below(4), Below(4), true, Below(2),
                           MultiplyByte()));
        return;
      case 4:
        w.push_back(MoveXY(Below(4), Below(8), !OneIn(4), Below(4), Below(4), Below(4),
                           !OneIn(4), Below(4), AluByte()));
        return;
      case 5:
        w.push_back(NoMove(MultiplyByte()));
        return;
      case 6:
        w.push_back(NoMove(AluByte()));
        return;
      case 7: {
        static constexpr uint32_t kModes[] = {kPostMinusN, kPostPlusN, kPostDec, kPostInc, kNoUpdate,
                                              kIndexed, kPreDec};
        static constexpr uint32_t kRegs[] = {X0, X1, Y0, Y1, A, B, A1, R0 + 2, N0 + 3};
        w.push_back(MoveMem(Below(2), kModes[Below(7)], Below(8), OneIn(2), kRegs[Below(9)], AluByte()));
        return;
      }
      case 8:  // two words: an absolute address, at times the program-rewriting peripheral
        w.push_back(MoveAbs(kSpaceX, OneIn(2), X0 + Below(4), AluByte()));
        w.push_back(OneIn(3) ? 0xFFFFC1 : Below(0x1000));
        return;
      case 9:
        w.push_back(OneIn(2) ? MoveImm(Below(256), X0 + Below(12), AluByte())
                             : MoveReg(X0 + Below(12), X0 + Below(12), AluByte()));
        return;
      case 10:
        w.push_back(IfCc(Below(16), OneIn(2), AluByte()));
        return;
      default:
        w.push_back(OneIn(3) ? AluShortImm(0, Below(64), Below(2)) : NoMove(Mac(Below(8), Below(2))));
        return;
    }
  }

  // A hardware loop (at times inside another), a NOP after it, and where to stop.
  Program Make() {
    Program p;
    std::vector<uint32_t>& w = p.words;
    const bool nested = OneIn(4);
    if (nested) w.insert(w.end(), {Dor(1 + Below(4)), 0});
    const size_t inner = w.size();
    w.insert(w.end(), {Dor(1 + Below(40)), 0});
    const uint32_t length = 1 + Below(6);
    for (uint32_t i = 0; i < length; ++i) BodyInstruction(w);
    w[inner + 1] = static_cast<uint32_t>(w.size() - 1 - inner);
    if (nested) {
      w.push_back(NoMove(Add(kOther, 0)));
      w[1] = static_cast<uint32_t>(w.size() - 1);
    }
    w.push_back(kNop);
    p.stop = static_cast<uint32_t>(w.size());
    if (OneIn(10)) p.stop = Below(p.stop);
    p.limit = OneIn(4) ? Below(400) : 100000;
    return p;
  }

 private:
  std::mt19937 rng_;
};

TEST(Dsp56300LoopBody, RandomLoopsMatchTheMainLoop) {
  uint64_t compiled = 0;
  for (uint32_t seed = 1; seed <= 800; ++seed) {
    Generator generator(seed);
    const Program program = generator.Make();
    ObservingPeripherals peripherals[2] = {ObservingPeripherals(24), ObservingPeripherals(24)};
    Dsp56300 fast(1024, 1024, 64, &peripherals[0]);
    Dsp56300 reference(1024, 1024, 64, &peripherals[1]);
    reference.SetLoopBodies(false);
    for (int i = 0; i < 2; ++i) {
      Dsp56300& core = i == 0 ? fast : reference;
      peripherals[i].core = &core;
      generator.Prepare(core, seed);
      for (uint32_t at = 0; at < program.words.size(); ++at) core.WriteProgram(at, program.words[at]);
      core.Run(program.stop, program.limit);
      for (int step = 0; step < 3; ++step) core.Step();
    }
    const std::string difference = FirstStateDifference(fast, reference);
    ASSERT_EQ(difference, "") << "seed " << seed;
    EXPECT_EQ(reference.CompiledPasses(), 0u);
    compiled += fast.CompiledPasses();
  }
  // Most of the loops above run compiled.
  EXPECT_GT(compiled, 5000u);
}

// The GP executive with an image whose effects run filter loops: every frame's output and
// the whole core agree.
TEST(Dsp56300LoopBody, GpFramesMatchTheMainLoop) {
  fixtures::EffectsImageBuilder builder;
  builder.AddEffect(fixtures::MixbinsToChannelsEffect(136));
  builder.AddEffect(fixtures::DelayEffect(builder.NextStateX()));
  builder.AddEffect(fixtures::BusyEffect(3001));
  const std::vector<uint8_t> image = builder.Build();
  const std::vector<uint8_t> xbe = fixtures::XbeBuilder().PlaceSoundParts().Build();
  GpHost hosts[2];
  for (GpHost& host : hosts) {
    std::string error;
    ASSERT_TRUE(host.Load(image, xbe, error)) << error;
  }
  hosts[1].Gp().Core()->SetLoopBodies(false);
  std::mt19937 rng(7);
  std::vector<int32_t> mixbins(32 * 32);
  const int32_t* pointers[32];
  for (unsigned b = 0; b < 32; ++b) pointers[b] = b < 11 ? mixbins.data() + 32 * b : nullptr;
  for (int frame = 0; frame < 6; ++frame) {
    for (int32_t& s : mixbins) s = static_cast<int32_t>(rng() % 0x1000000) - 0x800000;
    int32_t rows[2][GpHost::kOutputRows * 32] = {};
    ASSERT_TRUE(hosts[0].RunFrame(pointers, rows[0]));
    ASSERT_TRUE(hosts[1].RunFrame(pointers, rows[1]));
    for (unsigned i = 0; i < GpHost::kOutputRows * 32; ++i) ASSERT_EQ(rows[0][i], rows[1][i]) << i;
    ASSERT_EQ(FirstStateDifference(*hosts[0].Gp().Core(), *hosts[1].Gp().Core()), "") << frame;
  }
  EXPECT_GT(hosts[0].Gp().Core()->CompiledPasses(), 4000u);
}

}  // namespace
}  // namespace zov::audio::dsp

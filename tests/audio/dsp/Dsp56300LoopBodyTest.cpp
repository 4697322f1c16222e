// Compiled and translated loop bodies against the main loop: the same programs on three
// cores, one taking every instruction through the main loop, one running its loop bodies
// compiled and one running them as host machine code where it can, must leave the same
// state behind.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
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

  // A filter's loop instruction: a multiply loading X0/X1 and Y0/Y1 or without a move, now
  // and then rounding or loading an accumulator (forms that keep a body compiled).
  void FilterInstruction(std::vector<uint32_t>& w) {
    const uint32_t qqq = Below(8), d = Below(2);
    const bool negate = OneIn(3);
    const uint32_t alu = OneIn(40) ? Macr(qqq, d, negate) : OneIn(3) ? Mpy(qqq, d, negate) : Mac(qqq, d, negate);
    if (OneIn(5)) {
      w.push_back(NoMove(alu));
      return;
    }
    const uint32_t xDest = OneIn(40) ? 2 : Below(2);
    w.push_back(MoveXY(Below(4), Below(4), true, xDest, Below(4), Below(4), true, Below(2), alu));
  }

  // Registers as a filter's loop may find them, now and then at the end of a memory, so that
  // its reads leave the plain memories in the middle of the loop.
  void PrepareFilter(Dsp56300& core, uint32_t seed) {
    Prepare(core, seed);
    std::mt19937 rng(seed * 31 + 7);
    for (uint32_t n = 0; n < 8; ++n)
      if (rng() % 5 == 0) core.WriteRegister(R0 + n, rng() % 2 ? 1024 - rng() % 12 : rng() % 6);
  }

  // A hardware loop (at times inside another), a NOP after it, and where to stop. Filter
  // programs' bodies are made of filter instructions.
  Program Make(bool filter = false) {
    Program p;
    std::vector<uint32_t>& w = p.words;
    const bool nested = OneIn(4);
    if (nested) w.insert(w.end(), {Dor(1 + Below(4)), 0});
    const size_t inner = w.size();
    w.insert(w.end(), {Dor(1 + Below(40)), 0});
    const uint32_t length = 1 + Below(6);
    for (uint32_t i = 0; i < length; ++i) {
      if (filter)
        FilterInstruction(w);
      else
        BodyInstruction(w);
    }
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

// The paths a core can take through a loop body.
enum Path { kTranslated, kCompiled, kMainLoop, kPathCount };

void SetPath(Dsp56300& core, int path) {
  core.SetLoopBodies(path != kMainLoop);
  core.SetTranslation(path == kTranslated);
}

struct PassCounts {
  uint64_t compiled = 0;
  uint64_t translated = 0;
};

// Runs one generated program on a core of every path; the first difference from the main
// loop's, or empty.
std::string RunOnEveryPath(uint32_t seed, bool filter, PassCounts& counts) {
  Generator generator(seed);
  const Program program = generator.Make(filter);
  ObservingPeripherals peripherals[kPathCount] = {ObservingPeripherals(24), ObservingPeripherals(24),
                                                  ObservingPeripherals(24)};
  std::vector<std::unique_ptr<Dsp56300>> cores;
  for (int path = 0; path < kPathCount; ++path) {
    cores.push_back(std::make_unique<Dsp56300>(1024, 1024, 64, &peripherals[path]));
    Dsp56300& core = *cores.back();
    SetPath(core, path);
    peripherals[path].core = &core;
    if (filter)
      generator.PrepareFilter(core, seed);
    else
      generator.Prepare(core, seed);
    for (uint32_t at = 0; at < program.words.size(); ++at) core.WriteProgram(at, program.words[at]);
    core.Run(program.stop, program.limit);
    for (int step = 0; step < 3; ++step) core.Step();
  }
  for (int path : {kTranslated, kCompiled}) {
    const std::string difference = FirstStateDifference(*cores[path], *cores[kMainLoop]);
    if (!difference.empty()) return (path == kTranslated ? "translated: " : "compiled: ") + difference;
  }
  if (cores[kMainLoop]->CompiledPasses() != 0 || cores[kCompiled]->TranslatedPasses() != 0)
    return "a path ran passes it must not run";
  counts.compiled += cores[kCompiled]->CompiledPasses();
  counts.translated += cores[kTranslated]->TranslatedPasses();
  return {};
}

TEST(Dsp56300LoopBody, RandomLoopsMatchTheMainLoop) {
  PassCounts counts;
  for (uint32_t seed = 1; seed <= 800; ++seed) ASSERT_EQ(RunOnEveryPath(seed, false, counts), "") << "seed " << seed;
  // Most of the loops above run compiled.
  EXPECT_GT(counts.compiled, 5000u);
}

// Loops of filter instructions, the bodies the translator takes, with their reads leaving
// the plain memories in the middle of a pass, overflowing sums, scaling, saturation,
// modifiers and instruction limits.
TEST(Dsp56300LoopBody, RandomFilterLoopsMatchTheMainLoop) {
  PassCounts counts;
  for (uint32_t seed = 1; seed <= 800; ++seed) ASSERT_EQ(RunOnEveryPath(seed, true, counts), "") << "seed " << seed;
  EXPECT_GT(counts.compiled, 5000u);
#if defined(__x86_64__)
  EXPECT_GT(counts.translated, 3000u);
#endif
}

// A program write between two runs of a loop: its translated code goes, the new words run.
TEST(Dsp56300LoopBody, ProgramWriteRetiresTranslatedCode) {
  Dsp56300 cores[kPathCount] = {Dsp56300(256, 256, 64, nullptr), Dsp56300(256, 256, 64, nullptr),
                                Dsp56300(256, 256, 64, nullptr)};
  const std::vector<uint32_t> program = {Dor(20), 3, MoveXY(kXYInc, 0, true, 0, kXYInc, 0, true, 0, Mac(kY0X0, 0)),
                                         NoMove(Mac(kX1Y0, 1)), kNop};
  for (int path = 0; path < kPathCount; ++path) {
    Dsp56300& core = cores[path];
    SetPath(core, path);
    for (uint32_t i = 0; i < 256; ++i) {
      core.XMemory()[i] = (i * 0x9E3779u) & 0xFFFFFF;
      core.YMemory()[i] = (i * 0x7F4A7Cu) & 0xFFFFFF;
    }
    for (uint32_t at = 0; at < program.size(); ++at) core.WriteProgram(at, program[at]);
    for (int run = 0; run < 2; ++run) {
      core.WriteRegister(R0, 0x10);
      core.WriteRegister(R0 + 4, 0x20);
      core.SetPc(0);
      ASSERT_TRUE(core.Run(4, 100000)) << core.FaultMessage();
      // The second run multiplies negatively, from other registers and into B, and its X:
      // reads walk down past X:0 into the peripheral space.
      core.WriteProgram(2, MoveXY(kXYDec, 0, true, 1, kXYInc, 0, true, 1, Mpy(kY1X1, 1, true)));
    }
  }
  for (int path : {kTranslated, kCompiled})
    EXPECT_EQ(FirstStateDifference(cores[path], cores[kMainLoop]), "") << path;
#if defined(__x86_64__)
  // The first pass of a loop runs in the main loop; the second run's 18th pass reads X:$FFFFFF.
  EXPECT_EQ(cores[kTranslated].TranslatedPasses(), 19u + 16u);
#endif
}

// A multiply overflows right before a read outside X memory, or two passes earlier: the
// translated code stops before the read with L set, and the faulting instruction's own
// multiply clears V, as in the main loop.
TEST(Dsp56300LoopBody, OverflowBeforeAReadOutsideMemory) {
  constexpr uint64_t kProduct = uint64_t{0x7FFFFF} * 0x7FFFFF * 2;
  constexpr uint64_t kTop = uint64_t{1} << 55;
  // The body's second instruction reads X:$FD, $FE, $FF, then X:$100 in the fourth pass.
  for (uint32_t overflowPass : {4u, 2u}) {
    Dsp56300 cores[kPathCount] = {Dsp56300(256, 256, 64, nullptr), Dsp56300(256, 256, 64, nullptr),
                                  Dsp56300(256, 256, 64, nullptr)};
    const std::vector<uint32_t> program = {Dor(8), 3, MoveXY(kXYRn, 0, true, 0, kXYRn, 0, true, 0, Mac(kY0X0, 0)),
                                           MoveXY(kXYInc, 1, true, 1, kXYRn, 1, true, 1, Mpy(kY1X1, 1)), kNop};
    for (int path = 0; path < kPathCount; ++path) {
      Dsp56300& core = cores[path];
      SetPath(core, path);
      core.XMemory()[0] = core.YMemory()[0] = 0x7FFFFF;
      core.WriteRegister(X0, 0x7FFFFF);
      core.WriteRegister(Y0, 0x7FFFFF);
      core.WriteRegister(R0 + 1, 0xFD);
      core.SetAccumulator(0, kTop - 1 - (overflowPass - 1) * kProduct - kProduct / 2);
      for (uint32_t at = 0; at < program.size(); ++at) core.WriteProgram(at, program[at]);
      core.Run(4, 1000);
    }
    EXPECT_TRUE(cores[kMainLoop].Faulted());
    const uint32_t vl = Dsp56300::kSrV | Dsp56300::kSrL;
    EXPECT_EQ(cores[kMainLoop].ReadRegister(SR) & vl, Dsp56300::kSrL) << overflowPass;
    for (int path : {kTranslated, kCompiled})
      EXPECT_EQ(FirstStateDifference(cores[path], cores[kMainLoop]), "") << overflowPass << " " << path;
#if defined(__x86_64__)
    EXPECT_EQ(cores[kTranslated].TranslatedPasses(), 2u);
#endif
  }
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
  GpHost hosts[kPathCount];
  for (int path = 0; path < kPathCount; ++path) {
    std::string error;
    ASSERT_TRUE(hosts[path].Load(image, xbe, error)) << error;
    SetPath(*hosts[path].Gp().Core(), path);
  }
  std::mt19937 rng(7);
  std::vector<int32_t> mixbins(32 * 32);
  const int32_t* pointers[32];
  for (unsigned b = 0; b < 32; ++b) pointers[b] = b < 11 ? mixbins.data() + 32 * b : nullptr;
  for (int frame = 0; frame < 6; ++frame) {
    for (int32_t& s : mixbins) s = static_cast<int32_t>(rng() % 0x1000000) - 0x800000;
    int32_t rows[kPathCount][GpHost::kOutputRows * 32] = {};
    for (int path = 0; path < kPathCount; ++path) ASSERT_TRUE(hosts[path].RunFrame(pointers, rows[path]));
    for (int path : {kTranslated, kCompiled}) {
      for (unsigned i = 0; i < GpHost::kOutputRows * 32; ++i) ASSERT_EQ(rows[path][i], rows[kMainLoop][i]) << i;
      ASSERT_EQ(FirstStateDifference(*hosts[path].Gp().Core(), *hosts[kMainLoop].Gp().Core()), "") << frame;
    }
  }
  EXPECT_GT(hosts[kCompiled].Gp().Core()->CompiledPasses(), 4000u);
#if defined(__x86_64__)
  EXPECT_GT(hosts[kTranslated].Gp().Core()->TranslatedPasses(), 4000u);
#endif
}

}  // namespace
}  // namespace zov::audio::dsp

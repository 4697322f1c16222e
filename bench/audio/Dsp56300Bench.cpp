// Interpreter speed of the DSP56300 core on one host core, in emulated instructions per
// second ("items_per_second"). The audio processor needs 88,875 cycles per 32-sample frame
// at 133 MHz; one instruction per cycle is the worst case the emulation must keep up with.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "audio/dsp/Dsp56300.h"
#include "tests/audio/dsp/DspEncoding.h"

namespace {

using zov::audio::dsp::Dsp56300;
using namespace zov::audio::dsp::enc;

void SetBodies(Dsp56300& core, int64_t bodies) {
  core.SetLoopBodies(bodies != 0);
  core.SetTranslation(bodies == 2);
}

void Load(Dsp56300& core, const std::vector<uint32_t>& words) {
  for (uint32_t i = 0; i < words.size(); ++i) core.WriteProgram(i, words[i]);
}

// A 64-tap FIR over 32 samples: the inner loop is one MAC with an X:Y: double move, the
// shape of an effects program's filters. Argument: loop bodies through the main loop (0),
// compiled (1), or compiled and translated to host machine code where they can be (2).
void BM_DspFirLoop(benchmark::State& state) {
  constexpr uint32_t kTaps = 64, kOutputs = 32;
  Dsp56300 core(4096, 2048, 4096, nullptr);
  SetBodies(core, state.range(0));
  for (uint32_t i = 0; i < 512; ++i) core.XMemory()[0x100 + i] = (i * 0x9E3779u) & 0xFFFFFF;
  for (uint32_t i = 0; i < 128; ++i) core.YMemory()[0x40 + i] = (i * 0x7F4A7Cu) & 0x0FFFFF;
  Load(core, {Dor(kOutputs), 7, MoveXY(kXYInc, 0, true, 0, kXYInc, 0, true, 0, Clr(0)),
              Dor(kTaps - 1), 2, MoveXY(kXYInc, 0, true, 0, kXYInc, 0, true, 0, Mac(kY0X0, 0)),
              MoveXY(kXYPlusN, 0, true, 0, kXYPlusN, 0, true, 0, Macr(kY0X0, 0)),
              MoveMem(kSpaceX, kPostInc, 1, false, A), kNop});
  uint64_t executed = 0;
  for (auto _ : state) {
    core.WriteRegister(R0, 0x100);
    core.WriteRegister(N0, (0x1000000 - (kTaps - 1)) & 0xFFFFFF);
    core.WriteRegister(R0 + 4, 0x40);
    core.WriteRegister(N0 + 4, (0x1000000 - kTaps) & 0xFFFFFF);
    core.WriteRegister(R0 + 1, 0x800);
    core.SetPc(0);
    const uint64_t before = core.InstructionCount();
    if (!core.Run(8, 1u << 30)) state.SkipWithError(core.FaultMessage().c_str());
    executed += core.InstructionCount() - before;
  }
  state.SetItemsProcessed(static_cast<int64_t>(executed));
}
BENCHMARK(BM_DspFirLoop)->ArgName("bodies")->Arg(2)->Arg(1)->Arg(0);

// The loop of the synthetic effects image's busy effect: four multiply-accumulates, three of
// them loading X and Y with (Rn)+, (Rn)- and (Rn). Argument as above.
void BM_DspMacBody(benchmark::State& state) {
  constexpr uint32_t kPasses = 2000;
  Dsp56300 core(4096, 2048, 4096, nullptr);
  SetBodies(core, state.range(0));
  for (uint32_t i = 0; i < 2048; ++i) core.XMemory()[i] = (i * 0x9E3779u) & 0xFFFFFF;
  for (uint32_t i = 0; i < 2048; ++i) core.YMemory()[i] = (i * 0x7F4A7Cu) & 0x0FFFFF;
  Load(core, {Dor(kPasses), 5, MoveXY(kXYInc, 0, true, 0, kXYInc, 0, true, 0, Mac(kY0X0, 0)),
              MoveXY(kXYDec, 0, true, 1, kXYDec, 0, true, 1, Mac(kY1X1, 1)),
              MoveXY(kXYRn, 0, true, 0, kXYRn, 0, true, 0, Mac(kX1Y0, 0, true)),
              NoMove(Mac(kY0X0, 1)), kNop});
  uint64_t executed = 0;
  for (auto _ : state) {
    core.WriteRegister(R0, 0x100);
    core.WriteRegister(R0 + 4, 0x100);
    core.SetPc(0);
    const uint64_t before = core.InstructionCount();
    if (!core.Run(6, 1u << 30)) state.SkipWithError(core.FaultMessage().c_str());
    executed += core.InstructionCount() - before;
  }
  state.SetItemsProcessed(static_cast<int64_t>(executed));
}
BENCHMARK(BM_DspMacBody)->ArgName("bodies")->Arg(2)->Arg(1)->Arg(0);

// Control code: a countdown with compares, conditional branches, a subroutine call, a
// peripheral-style bit test and displaced moves, looped with a backward branch.
void BM_DspControlLoop(benchmark::State& state) {
  Dsp56300 core(4096, 2048, 4096, nullptr);
  core.XMemory()[0x10] = 1;
  Load(core, {
                 MoveLongImm(B), 2000,            // P:0  B = loop count
                 AluShortImm(4, 1, 1),            // P:2  SUB #1,B
                 Bcc(10, 12),                     // P:3  BEQ P:15
                 AluShortImm(5, 7, 1),            // P:4  CMP #7,B
                 Bcc(15, 3),                      // P:5  BLE P:8
                 AluShortImm(0, 1, 0),            // P:6  ADD #1,A
                 Bra(2),                          // P:7  BRA P:9
                 AluShortImm(4, 1, 0),            // P:8  SUB #1,A
                 JclrShort(0, kSpaceX, 0x10), 2,  // P:9  JCLR #0,X:$10,P:2
                 Bsr(3),                          // P:11 BSR P:14
                 Bra(-10),                        // P:12 BRA P:2
                 kNop,                            // P:13
                 kRts,                            // P:14
                 kNop,                            // P:15 stop
             });
  uint64_t executed = 0;
  for (auto _ : state) {
    core.SetPc(0);
    const uint64_t before = core.InstructionCount();
    if (!core.Run(15, 1u << 30)) state.SkipWithError(core.FaultMessage().c_str());
    executed += core.InstructionCount() - before;
  }
  state.SetItemsProcessed(static_cast<int64_t>(executed));
}
BENCHMARK(BM_DspControlLoop);

}  // namespace

// Runs arbitrary program words on the DSP56300 core: the effects programs come from the
// player's game files, so no word sequence may crash the interpreter or reach outside its
// memories. Every third byte group is one 24-bit word (little-endian), loaded at P:0.
// The same words also run on a core that runs its loop bodies compiled but never as host
// machine code, and on one that takes every instruction through the main loop: all three
// must end in the same state.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "audio/dsp/Dsp56300.h"
#include "tests/audio/dsp/DspStateCompare.h"

namespace {

using zov::audio::dsp::Dsp56300;

// Answers from the core's own state, and rewrites program memory on a write to X:$FFFFC1,
// so that what a loop body cannot foresee happens in the middle of one.
class ObservingPeripherals : public Dsp56300::Peripherals {
 public:
  uint32_t Read(uint32_t address) override {
    return static_cast<uint32_t>(core->InstructionCount()) * 0x9E3779u ^
           core->ReadRegister(Dsp56300::kSR) ^ address;
  }
  void Write(uint32_t address, uint32_t value) override {
    if (address == 0xFFFFC1) core->WriteProgram((value >> 12) & 0x3FF, value);
  }
  Dsp56300* core = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ObservingPeripherals peripherals[3];
  Dsp56300 translated(1024, 512, 1024, &peripherals[0]);
  Dsp56300 compiled(1024, 512, 1024, &peripherals[1]);
  Dsp56300 reference(1024, 512, 1024, &peripherals[2]);
  compiled.SetTranslation(false);
  reference.SetLoopBodies(false);
  peripherals[0].core = &translated;
  peripherals[1].core = &compiled;
  peripherals[2].core = &reference;
  const size_t words = size / 3 < 1024 ? size / 3 : 1024;
  for (Dsp56300* core : {&translated, &compiled, &reference}) {
    core->SetAliasWindow(0x1400, 0x400, 0x200);  // reaches past X memory: must fault, not overrun
    for (size_t i = 0; i < words; ++i)
      core->WriteProgram(static_cast<uint32_t>(i),
                         data[3 * i] | data[3 * i + 1] << 8 | uint32_t{data[3 * i + 2]} << 16);
    core->Run(0xFFFFFF, 20000);
    // A faulted core keeps running single steps without harm.
    for (int i = 0; i < 4; ++i) core->Step();
    if (core->Faulted() && core->FaultMessage().back() != ')') std::abort();
  }
  for (Dsp56300* core : {&translated, &compiled}) {
    const std::string difference = zov::audio::dsp::FirstStateDifference(*core, reference);
    if (!difference.empty()) {
      std::fprintf(stderr, "%s loop bodies differ from the main loop: %s\n",
                   core == &translated ? "translated" : "compiled", difference.c_str());
      std::abort();
    }
  }
  return 0;
}

// Runs arbitrary program words on the DSP56300 core: the effects programs come from the
// player's game files, so no word sequence may crash the interpreter or reach outside its
// memories. Every third byte group is one 24-bit word (little-endian), loaded at P:0.

#include <cstdint>
#include <cstdlib>

#include "audio/dsp/Dsp56300.h"

namespace {

class NullPeripherals : public zov::audio::dsp::Dsp56300::Peripherals {
 public:
  uint32_t Read(uint32_t address) override { return address * 0x9E3779u; }
  void Write(uint32_t, uint32_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using zov::audio::dsp::Dsp56300;
  NullPeripherals peripherals;
  Dsp56300 core(1024, 512, 1024, &peripherals);
  core.SetAliasWindow(0x1400, 0x400, 0x200);  // reaches past X memory: must fault, not overrun
  const size_t words = size / 3 < 1024 ? size / 3 : 1024;
  for (size_t i = 0; i < words; ++i)
    core.WriteProgram(static_cast<uint32_t>(i),
                      data[3 * i] | data[3 * i + 1] << 8 | uint32_t{data[3 * i + 2]} << 16);
  core.Run(0xFFFFFF, 20000);
  // A faulted core keeps running single steps without harm.
  for (int i = 0; i < 4; ++i) core.Step();
  if (core.Faulted() && core.FaultMessage().back() != ')') std::abort();
  return 0;
}

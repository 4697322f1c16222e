#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

#include "audio/dsp/Dsp56300.h"

namespace zov::audio::dsp {

// Peripheral space that answers from a table and records every access.
class RecordingPeripherals : public Dsp56300::Peripherals {
 public:
  uint32_t Read(uint32_t address) override {
    reads.push_back(address);
    const auto it = values.find(address);
    return it == values.end() ? 0 : it->second;
  }
  void Write(uint32_t address, uint32_t value) override { writes.emplace_back(address, value); }

  std::map<uint32_t, uint32_t> values;
  std::vector<uint32_t> reads;
  std::vector<std::pair<uint32_t, uint32_t>> writes;
};

// A core laid out as the audio global processor uses it: 4096 X, 2048 Y and 4096 P words,
// with X:0x1400-0x17FF mirroring X:0x0C00-0x0FFF.
class DspTest : public ::testing::Test {
 protected:
  DspTest() { core.SetAliasWindow(0x1400, 0x400, 0xC00); }

  void Load(std::initializer_list<uint32_t> words, uint32_t at = 0) {
    for (uint32_t w : words) core.WriteProgram(at++, w);
  }
  // Runs from P:0 until the PC reaches stop.
  bool RunFromStart(uint32_t stop, uint64_t limit = 100000) {
    core.SetPc(0);
    return core.Run(stop, limit);
  }
  uint32_t Sr() { return core.ReadRegister(Dsp56300::kSR); }
  uint32_t Reg(int code) { return core.ReadRegister(code); }

  RecordingPeripherals peripherals;
  Dsp56300 core{4096, 2048, 4096, &peripherals};
};

}  // namespace zov::audio::dsp

// Reads the audio tables and EP modules out of arbitrary default.xbe files (the player's
// game copy): section headers whose offsets and sizes wrap 32 bits must never reach outside
// the file.

#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/Ds3dModel.h"
#include "audio/dsp/EpPcm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::uint8_t> xbe(data, data + size);
  zov::audio::XbeAudioTables tables;
  if (zov::audio::Ds3dModel::LoadXbeTables(tables, xbe)) {
    if (tables.hrtfGrid.size() != 1891 || tables.hrtfRecords.size() != 71104) __builtin_trap();
  }
  // A few addresses and lengths taken from the input, beside the fixed ones.
  std::uint32_t probe[2] = {0x263BE0, 1484};
  if (size >= 8) std::memcpy(probe, data + size - 8, 8);
  const std::uint64_t at = zov::audio::dsp::XbeFileOffset(xbe, probe[0], probe[1]);
  if (at != 0 && at + probe[1] > size) __builtin_trap();
  std::vector<std::uint8_t> out(probe[1] < 0x10000 ? probe[1] : 0x10000);
  zov::audio::ReadXbeRange(xbe, probe[0], static_cast<std::uint32_t>(out.size()), out.data());
  std::int32_t coefficients[10];
  zov::audio::dsp::ReadEpModule(xbe, 0x3175D8, 6, coefficients, 10);
  return 0;
}

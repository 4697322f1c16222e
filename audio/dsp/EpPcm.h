#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zov::audio::dsp {

// The mixing coefficients of the EP PCM modules 6 (0-9: a stereo downmix) and 5 (10-14: a
// mono mix) of GP output channels 0-4, read out of their DSP code and applied natively.
struct EpPcmState {
  std::int32_t coefficients[15] = {};  // signed 24-bit
  bool found = false;
};

inline constexpr std::uint32_t kEpModule6Address = 0x3175D8;
inline constexpr std::uint32_t kEpModule5Address = 0x3172E8;

// The file offset of `length` bytes at virtual address `address` of an XBE file; 0 when no
// section holds them or the file is not an XBE file.
std::uint64_t XbeFileOffset(const std::vector<std::uint8_t>& xbe, std::uint32_t address, std::uint32_t length);
// Reads the `count` coefficients that module `module` at `address` stores.
bool ReadEpModule(const std::vector<std::uint8_t>& xbe, std::uint32_t address, std::uint32_t module,
                  std::int32_t* coefficients, std::uint32_t count);
bool FindEpPcmModules(EpPcmState& state, const std::vector<std::uint8_t>& xbe, std::string& error);

// A DSP56300 fractional multiply-accumulate sum moved out of the accumulator: convergent
// rounding to 24 bits and saturation.
std::int32_t EpOut(std::int64_t sum);
// channels: GP output channels 0-4, `samples` each.
void EpPcmStereo(const EpPcmState& state, const std::int32_t* const* channels, unsigned samples, std::int32_t* left,
                 std::int32_t* right);
void EpPcmMono(const EpPcmState& state, const std::int32_t* const* channels, unsigned samples, std::int32_t* out);

}  // namespace zov::audio::dsp

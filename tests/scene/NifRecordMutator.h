#pragma once
// The scene-file fuzzers' mutator: it knows the file's records. For half the inputs it
// takes a number inside one record (a count, a link, an index) and moves it by a little,
// to a bound or to another number of the same record, which turns a valid index into the
// first one past its list far more often than byte changes do; the other half goes to
// libFuzzer's own mutations.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include "scene/NiStream.h"

namespace zov::ni::fuzz {

// Where each record's fields start and end: after its class name, when the name is one the
// reader knows, up to the next such name. Records are not delimited otherwise; a name is
// found by its length prefix.
inline std::vector<std::pair<std::size_t, std::size_t>> FindNifRecords(const std::uint8_t* data, std::size_t size) {
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at + 4 < size; ++at) {
    std::uint32_t length;
    std::memcpy(&length, data + at, 4);
    if (length < 5 || length > 40 || at + 4 + length > size) continue;
    const std::string_view name(reinterpret_cast<const char*>(data + at + 4), length);
    if (!name.starts_with("Ni") || !NiStream::FindCreateFunction(name)) continue;
    starts.push_back(at + 4 + length);
    at += 3 + length;
  }
  std::vector<std::pair<std::size_t, std::size_t>> records;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : size;
    if (end > starts[i]) records.emplace_back(starts[i], end);
  }
  return records;
}

// Moves one 16- or 32-bit number of one record; 0 when the input has no record to change.
inline std::size_t MutateNifNumber(std::uint8_t* data, std::size_t size, unsigned seed) {
  std::minstd_rand random(seed);
  const auto records = FindNifRecords(data, size);
  if (records.empty()) return 0;
  const auto [begin, end] = records[random() % records.size()];
  const std::size_t width = (random() & 1) ? 2 : 4;
  if (end - begin < width) return 0;
  const std::size_t at = begin + random() % (end - begin - width + 1);
  std::uint32_t value = 0;
  std::memcpy(&value, data + at, width);
  switch (random() % 6) {
    case 0:
      value += 1 + random() % 4;
      break;
    case 1:
      value -= 1 + random() % 4;
      break;
    case 2:
      value = static_cast<std::uint32_t>(random() % 64);
      break;
    case 3:
      value = (random() & 1) ? 0xFFFFFFFFu : (width == 2 ? 0x7FFFu : 0x7FFFFFFFu);
      break;
    default: {
      // Another number of the same record: a count put where an index stands, or the reverse.
      const std::size_t from = begin + random() % (end - begin - width + 1);
      std::uint32_t other = 0;
      std::memcpy(&other, data + from, width);
      value = other + static_cast<std::uint32_t>(random() % 3);
      break;
    }
  }
  std::memcpy(data + at, &value, width);
  return size;
}

}  // namespace zov::ni::fuzz

// Present in the fuzzing build only; the seed runner never calls the mutator.
extern "C" __attribute__((weak)) std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size,
                                                              std::size_t maxSize);

// The entry libFuzzer takes in place of its own mutations; include this header in one
// source of a fuzzer.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
  if ((seed & 1) && size > 0) {
    if (const std::size_t mutated = zov::ni::fuzz::MutateNifNumber(data, size, seed >> 1)) return mutated;
  }
  return LLVMFuzzerMutate ? LLVMFuzzerMutate(data, size, maxSize) : size;
}

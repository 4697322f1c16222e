// The character sweep's typed sort against the game's general sort: the same records must
// end in the same order, equal keys included.
#include "world/KeyQSort.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "base/QSort.h"

namespace zov::phys {
namespace {

struct Record {
  std::uint32_t key;
  std::uint32_t id;
};

int CompareKeys(const void* a, const void* b) {
  std::uint32_t ka;
  std::uint32_t kb;
  std::memcpy(&ka, a, 4);
  std::memcpy(&kb, b, 4);
  return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

TEST(KeyQSortTest, LeavesEveryRecordWhereTheGeneralSortLeavesIt) {
  std::mt19937 rng(24);
  // Few distinct keys give long runs of ties; the top byte exercises the unsigned order.
  const std::uint32_t keySpreads[] = {1, 3, 40, 0xFFFFFFFFu};
  for (std::uint32_t spread : keySpreads) {
    for (std::size_t count = 0; count < 90; count += (count < 20 ? 1 : 7)) {
      std::vector<Record> records(count);
      std::uniform_int_distribution<std::uint32_t> key(0, spread);
      for (std::size_t i = 0; i < count; ++i) {
        records[i] = {spread == 0xFFFFFFFFu ? key(rng) : key(rng) << 24, std::uint32_t(i)};
      }
      std::vector<Record> expected = records;
      QSort(expected.data(), expected.size(), sizeof(Record), CompareKeys);
      KeyQSort(records.data(), records.size());
      for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(records[i].id, expected[i].id) << "spread " << spread << " count " << count << " at " << i;
      }
    }
  }
}

}  // namespace
}  // namespace zov::phys

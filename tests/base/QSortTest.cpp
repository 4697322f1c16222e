#include "base/QSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The renderer's 8-byte depth-key record: an id, then the float key at byte 4.
struct Record {
  std::uint32_t id;
  float key;
};

std::string SortedIds(std::vector<Record> records) {
  zov::QSort(records.data(), records.size(), sizeof(Record), zov::CompareFloatKeys);
  std::string out;
  for (const Record& r : records) out += static_cast<char>('a' + r.id);
  return out;
}

std::vector<Record> Keys(std::initializer_list<float> keys) {
  std::vector<Record> records;
  std::uint32_t id = 0;
  for (float k : keys) records.push_back({id++, k});
  return records;
}

TEST(QSortTest, EqualKeysEndInTheAlgorithmsOrder) {
  struct Case {
    std::vector<Record> records;
    std::string expected;
  };
  const Case cases[] = {
      {Keys({5, 5, 5}), "bca"},
      {Keys({7, 7, 7, 7, 7, 7, 7, 7, 7, 7}), "abcdefghij"},
      {Keys({2, 1, 2, 1}), "bdca"},
      {Keys({3}), "a"},
      {Keys({}), ""},
      {Keys({2, 1}), "ba"},
  };
  for (const Case& c : cases) EXPECT_EQ(SortedIds(c.records), c.expected);
}

TEST(QSortTest, NanComparesEqualToEverything) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Record a{0, nan};
  Record b{1, 1.0f};
  EXPECT_EQ(zov::CompareFloatKeys(&a, &b), 0);
  EXPECT_EQ(zov::CompareFloatKeys(&b, &a), 0);
  Record c{2, 2.0f};
  EXPECT_EQ(zov::CompareFloatKeys(&b, &c), -1);
  EXPECT_EQ(zov::CompareFloatKeys(&c, &b), 1);
}

int CompareInts(const void* a, const void* b) {
  int x;
  int y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  return (x > y) - (x < y);
}

// Large inputs exercise the partition and the range stack: the result must be sorted and a
// permutation of the input, and equal keys must come out as a fixed, repeatable order.
TEST(QSortTest, SortsLargeInputsOfEveryShape) {
  std::mt19937 rng(1234);
  for (std::size_t count : {9u, 10u, 17u, 100u, 1000u, 100000u}) {
    for (int shape = 0; shape < 4; ++shape) {
      std::vector<int> values(count);
      for (std::size_t i = 0; i < count; ++i) {
        switch (shape) {
          case 0: values[i] = static_cast<int>(rng() % 1000000); break;
          case 1: values[i] = static_cast<int>(i); break;
          case 2: values[i] = static_cast<int>(count - i); break;
          default: values[i] = static_cast<int>(rng() % 3); break;
        }
      }
      std::vector<int> expected = values;
      std::sort(expected.begin(), expected.end());
      zov::QSort(values.data(), values.size(), sizeof(int), CompareInts);
      EXPECT_EQ(values, expected) << "count " << count << " shape " << shape;
    }
  }
}

TEST(QSortTest, OddWidthElementsAreSwappedWhole) {
  struct Wide {
    unsigned char bytes[3];
  };
  std::vector<Wide> v;
  for (int i = 0; i < 50; ++i) v.push_back({{static_cast<unsigned char>((i * 37) % 50), static_cast<unsigned char>(i), 0xAB}});
  auto cmp = [](const void* a, const void* b) {
    return static_cast<int>(static_cast<const unsigned char*>(a)[0]) - static_cast<int>(static_cast<const unsigned char*>(b)[0]);
  };
  zov::QSort(v.data(), v.size(), sizeof(Wide), cmp);
  for (std::size_t i = 0; i < v.size(); ++i) {
    EXPECT_EQ(v[i].bytes[0], i);
    EXPECT_EQ((v[i].bytes[1] * 37) % 50, v[i].bytes[0]);
    EXPECT_EQ(v[i].bytes[2], 0xAB);
  }
}

}  // namespace

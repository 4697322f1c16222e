/*
 * Checks the reading of lip-sync key files and the questions asked of them over time. Load takes
 * two versions of the format and fills lists of phoneme keys, mouth shapes, raw blocks and eye
 * curve points. FindKey, ActiveShapes and CurveAt then each look up one of those lists for a given
 * time. Most tests write a file from a content description and load it back, while others damage
 * the bytes or the key times to show that reading and searching still end.
 */
#include "hud/LipSyncKeyFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/fixtures/LipSyncFiles.h"

namespace zov::game {
namespace {

using fixtures::KeyFileContent;

// Uses EXPECT, not ASSERT, so a failed load is reported but the caller still gets an object to
// look at.
ni::NiPointer<LipSyncKeyFile> Load(const std::vector<std::uint8_t>& bytes) {
  ni::NiPointer<LipSyncKeyFile> file = new LipSyncKeyFile;
  EXPECT_TRUE(file->Load(bytes));
  return file;
}

TEST(LipSyncKeyFileTest, ReadsBothVersionsAndRefusesOthers) {
  KeyFileContent content;
  content.keys = {{'A', 0.0f, 1.0f}, {'O', 0.5f, 0.5f}};
  content.shapes = {{'E', 1.0f, 1.0f, 0.1f, 0.2f, 0.4f}};
  content.blocks = {{7, 8, {1, 2, 3}}};
  content.curve = {{0.1f, 0.2f, 0.0f}};
  auto v13 = Load(fixtures::WriteLipSyncKeyFile(content));
  // The stored version is a small number, not the text: 2 for v1.3 and 1 for v1.2.
  EXPECT_EQ(v13->version, 2);
  ASSERT_EQ(v13->keys.size(), 2u);
  EXPECT_EQ(v13->keys[1].phoneme, 'O');
  EXPECT_FLOAT_EQ(v13->keys[1].time, 0.5f);
  ASSERT_EQ(v13->shapes.size(), 1u);
  EXPECT_FLOAT_EQ(v13->shapes[0].release, 0.4f);
  ASSERT_EQ(v13->blocks.size(), 1u);
  EXPECT_EQ(v13->blocks[0].b, 8u);
  EXPECT_EQ(v13->blocks[0].bytes, (std::vector<std::uint8_t>{1, 2, 3}));
  ASSERT_EQ(v13->curve.size(), 1u);

  content.v13 = false;
  // The content still has its curve point, but the older format has no place for it.
  auto v12 = Load(fixtures::WriteLipSyncKeyFile(content));
  EXPECT_EQ(v12->version, 1);
  EXPECT_TRUE(v12->curve.empty());
  // A v1.2 file has no curve: the eyes stay at (0, 0).
  EXPECT_EQ(v12->CurveAt(0.5f), (std::pair<float, float>{0.0f, 0.0f}));

  std::vector<std::uint8_t> other = fixtures::WriteLipSyncKeyFile(content);
  // The 19 characters replace just the version text, without a terminating zero. Loading goes into
  // an object that already holds data, to show that a refused file leaves it as it was.
  std::memcpy(other.data(), "LipSyncKeyFile v1.4", 19);
  EXPECT_FALSE(v12->Load(other));
  EXPECT_EQ(v12->version, 1);  // unchanged
  EXPECT_EQ(v12->keys.size(), 2u);
}

TEST(LipSyncKeyFileTest, ShortAndHostileFilesReadZerosAndStopAtTheEnd) {
  std::vector<std::uint8_t> header(32, 0);
  std::memcpy(header.data(), "LipSyncKeyFile v1.3", 19);
  // The file ends right after the 32-byte header, so each count is read as zero.
  auto empty = Load(header);
  EXPECT_TRUE(empty->keys.empty() && empty->shapes.empty() && empty->blocks.empty() && empty->curve.empty());

  // A key count of two billion with one and a half records behind it: two keys are made,
  // the second read as zeros where the file ends.
  std::vector<std::uint8_t> hostile = header;
  // Lowest byte first this is 0x77359400, the two billion.
  for (std::uint8_t b : {0x00, 0x94, 0x35, 0x77}) hostile.push_back(b);
  KeyFileContent one;
  one.keys = {{'M', 0.25f, 1.0f}};
  std::vector<std::uint8_t> record = fixtures::WriteLipSyncKeyFile(one);
  // A key record starts at byte 36, after 32 bytes of header and 4 of count, and takes 9 bytes:
  // the phoneme and two floats. The second copy stops after 4 bytes, so it keeps its phoneme but
  // has no weight.
  hostile.insert(hostile.end(), record.begin() + 36, record.begin() + 45);
  hostile.insert(hostile.end(), record.begin() + 36, record.begin() + 40);
  auto cut = Load(hostile);
  ASSERT_EQ(cut->keys.size(), 2u);
  EXPECT_EQ(cut->keys[0].phoneme, 'M');
  EXPECT_EQ(cut->keys[1].phoneme, 'M');
  EXPECT_EQ(cut->keys[1].weight, 0.0f);
}

TEST(LipSyncKeyFileTest, FindKeyPicksTheKeyInForce) {
  KeyFileContent content;
  content.keys = {{'A', 0.0f, 1.0f}, {'B', 0.5f, 1.0f}, {'C', 1.0f, 1.0f}};
  auto file = Load(fixtures::WriteLipSyncKeyFile(content));
  // The key in force is the last one whose time is not after t: a key counts from its exact time,
  // -1 means before the first, and the last key holds for good.
  const std::pair<float, int> cases[] = {{-0.1f, -1}, {0.0f, 0}, {0.25f, 0}, {0.5f, 1}, {0.7f, 1}, {1.0f, 2}, {5.0f, 2}};
  for (auto [t, key] : cases) EXPECT_EQ(file->FindKey(t), key) << t;

  // Many keys, searched by halving steps.
  KeyFileContent many;
  for (int i = 0; i < 37; ++i) many.keys.push_back({'A', i * 0.1f, 1.0f});
  auto big = Load(fixtures::WriteLipSyncKeyFile(many));
  // Asking half way between keys keeps float rounding of i * 0.1 from deciding the answer.
  for (int i = 0; i < 36; ++i) EXPECT_EQ(big->FindKey(i * 0.1f + 0.05f), i) << i;
}

TEST(LipSyncKeyFileTest, FindKeyEndsOnUnorderedTimes) {
  KeyFileContent content;
  // The times go up and down, and each comparison with the NaN is false, so no particular key is
  // expected, only an end to the search and an index from -1 to 4.
  content.keys = {{'A', 0.0f, 1.0f}, {'B', 3.0f, 1.0f}, {'C', std::nanf(""), 1.0f}, {'D', 1.0f, 1.0f}, {'E', 9.0f, 1.0f}};
  auto file = Load(fixtures::WriteLipSyncKeyFile(content));
  for (float t : {0.5f, 2.0f, 4.0f}) {
    int k = file->FindKey(t);
    EXPECT_GE(k, -1);
    EXPECT_LT(k, 5);
  }
}

TEST(LipSyncKeyFileTest, ShapesRiseHoldAndFall) {
  // The values fit a curve of two mirrored parabolas: 2 x 0.25 x 0.25 = 0.125 below the middle,
  // and 1 - 0.125 = 0.875 above it.
  EXPECT_DOUBLE_EQ(LipSyncEase(0.25), 0.125);
  EXPECT_DOUBLE_EQ(LipSyncEase(0.75), 0.875);
  EXPECT_DOUBLE_EQ(LipSyncEase(0.5), 0.5);

  KeyFileContent content;
  // After the id, time and weight come the hold on each side of that time, the rise and the fall.
  // Here the shape rises from 0.7 to 0.9 s, holds to 1.1 s and falls to nothing at 1.5 s.
  content.shapes = {{'E', 1.0f, 1.0f, 0.1f, 0.2f, 0.4f}};
  auto file = Load(fixtures::WriteLipSyncKeyFile(content));
  std::uint8_t ids[10];
  float weights[10];
  ASSERT_EQ(file->ActiveShapes(1.05f, ids, weights, 10), 1);
  EXPECT_EQ(ids[0], 'E');
  EXPECT_FLOAT_EQ(weights[0], 1.0f);
  ASSERT_EQ(file->ActiveShapes(0.8f, ids, weights, 10), 1);
  // 0.8 s is half way up the rise, and easing leaves 0.5 at 0.5.
  EXPECT_NEAR(weights[0], 0.5f, 1e-5f);
  EXPECT_EQ(file->ActiveShapes(0.7f, ids, weights, 10), 0);
  EXPECT_EQ(file->ActiveShapes(1.5f, ids, weights, 10), 0);
  // The end of the shape's fall, 1.0 + 0.1 + 0.4, as there are no keys here.
  EXPECT_FLOAT_EQ(file->Length(), 1.5f);
}

TEST(LipSyncKeyFileTest, ShapesOfOneIdAddUpAndTheCapacityStopsTheList) {
  KeyFileContent content;
  content.shapes = {{'E', 1.0f, 0.25f, 0.5f, 0.1f, 0.1f}, {'Q', 1.0f, 1.0f, 0.5f, 0.1f, 0.1f},
                 {'E', 1.0f, 0.5f, 0.5f, 0.1f, 0.1f}, {'W', 1.0f, 1.0f, 0.5f, 0.1f, 0.1f}};
  auto file = Load(fixtures::WriteLipSyncKeyFile(content));
  std::uint8_t ids[10];
  float weights[10];
  // Four shapes but three ids: the second 'E' adds its 0.5 to the 0.25 in the first slot instead
  // of taking a new one.
  ASSERT_EQ(file->ActiveShapes(1.0f, ids, weights, 10), 3);
  EXPECT_EQ(ids[0], 'E');
  EXPECT_FLOAT_EQ(weights[0], 0.75f);
  // 'E' and 'Q' fill both places and 'W' is left out; the capacity must not exceed the size of the
  // two arrays.
  EXPECT_EQ(file->ActiveShapes(1.0f, ids, weights, 2), 2);
}

TEST(LipSyncKeyFileTest, CurveInterpolatesBetweenPoints) {
  KeyFileContent content;
  // A curve point gives its two values first and its time last, so these points lie at 1 s and 2
  // s.
  content.curve = {{0.0f, 0.0f, 1.0f}, {1.0f, -2.0f, 2.0f}};
  auto file = Load(fixtures::WriteLipSyncKeyFile(content));
  // Before the first point its values hold, as the last point's do after the end; there is no
  // extrapolation.
  EXPECT_EQ(file->CurveAt(0.5f), (std::pair<float, float>{0.0f, 0.0f}));
  auto mid = file->CurveAt(1.5f);
  EXPECT_FLOAT_EQ(mid.first, 0.5f);
  EXPECT_FLOAT_EQ(mid.second, -1.0f);
  EXPECT_EQ(file->CurveAt(3.0f), (std::pair<float, float>{1.0f, -2.0f}));
}

}  // namespace
}  // namespace zov::game

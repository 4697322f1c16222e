/*
 * Checks how the App takes in, hands out and edits its options record. ApplyOptions reads an
 * OptionsBlock into the App and SaveOptions writes the state back as bytes, so the tests can
 * compare whole records. Setters are checked through optionsDirty, and OptionsSamplePlayer through
 * the fake sound's log. Tests clear host.log just before the call under test, because it also
 * holds what earlier calls recorded.
 */
#include "shell/OptionsBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "AppTestHost.h"
#include "base/Random.h"
#include "shell/OptionsSamplePlayer.h"

namespace zov::game::app {
namespace {

using testing::AppHost;
using testing::Log;

// A canonical record: every field set away from the defaults, flags 0 or 1, zero tail.
OptionsBlock CanonicalBlock() {
  OptionsBlock block;
  // The block is later compared as raw bytes, so the bytes that no field below sets, the tail
  // among them, must be zero too.
  std::memset(&block, 0, sizeof block);
  block.speechVolume = 0.5f;
  block.musicVolume = 0.25f;
  block.effectsVolume = 0.95f;
  block.screenOffsetX = -12.0f;
  block.screenOffsetY = 12.0f;
  block.flags[0] = 1;
  block.flags[1] = 1;
  block.flags[2] = 0;
  block.flags[3] = 1;
  for (int i = 0; i < kLevelRecordCount; ++i) {
    // Gives stage100 to stage120; eight characters and the terminator take 9 of the name's 12
    // bytes, and the rest stay zero from the memset.
    std::string name = "stage" + std::to_string(100 + i);
    std::memcpy(block.levelRecords[i].name, name.c_str(), name.size() + 1);
    block.levelRecords[i].value = i * 7;
    block.levelRecords[i].target = 1000 + i;
    block.levelRecords[i].count = i;
  }
  return block;
}

std::vector<std::uint8_t> Bytes(const OptionsBlock& block) {
  std::vector<std::uint8_t> bytes(sizeof block);
  std::memcpy(bytes.data(), &block, sizeof block);
  return bytes;
}

TEST(AppOptionsTest, ACanonicalRecordRoundTripsByteForByte) {
  AppHost host;
  ASSERT_TRUE(host.Init());
  OptionsBlock block = CanonicalBlock();
  host.log.clear();
  EXPECT_TRUE(host.app->ApplyOptions(block));
  // The gains go out in the order effects, music, speech, under the category numbers 0, 2 and 1;
  // std::to_string gives six decimals.
  EXPECT_EQ(host.log, (Log{"volume 0 0.950000", "volume 2 0.250000", "volume 1 0.500000"}));
  EXPECT_FALSE(host.app->vibration);
  EXPECT_FALSE(host.app->padSet.rumbleAllowed);
  std::vector<std::uint8_t> out;
  // A null vector asks for the size alone. 532 is 20 bytes of floats, 4 flags, 21 records of 24
  // bytes and a 4-byte tail.
  EXPECT_EQ(host.app->SaveOptions(nullptr), 532u);
  EXPECT_EQ(host.app->SaveOptions(&out), 532u);
  EXPECT_EQ(out, Bytes(block));
}

TEST(AppOptionsTest, OutOfRangeValuesResetEverything) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // One bad field is enough to reject the block. CanonicalBlock's 0.95 and -12 are accepted, while
  // 0.96 and -12.5 lie just outside.
  struct Case {
    const char* what;
    int field;  // 0..4: speech, music, effects, offset x, offset y
    float value;
  } cases[] = {
      {"speech 0.96", 0, 0.96f},    {"music below 0", 1, -0.01f}, {"effects NaN", 2, nan},
      {"offset x -12.5", 3, -12.5f}, {"offset y NaN", 4, nan},     {"offset y infinite", 4, INFINITY},
  };
  for (const Case& c : cases) {
    AppHost host;
    ASSERT_TRUE(host.Init());
    // A loaded block first, with vibration off: the reset turns it back on, which is no
    // change the player made.
    ASSERT_TRUE(host.app->ApplyOptions(CanonicalBlock()));
    OptionsBlock block = CanonicalBlock();
    (&block.speechVolume)[c.field] = c.value;
    host.log.clear();
    EXPECT_FALSE(host.app->ApplyOptions(block)) << c.what;
    EXPECT_TRUE(host.log.empty()) << c.what;  // no gains pushed
    EXPECT_FALSE(host.app->optionsDirty) << c.what;
    EXPECT_TRUE(host.app->padSet.rumbleAllowed) << c.what;
    AppHost fresh;
    ASSERT_TRUE(fresh.Init());
    std::vector<std::uint8_t> got, defaults;
    host.app->SaveOptions(&got);
    fresh.app->SaveOptions(&defaults);
    EXPECT_EQ(got, defaults) << c.what;
  }
}

TEST(AppOptionsTest, DefaultsFlagsAndNames) {
  AppHost host;
  ASSERT_TRUE(host.Init());
  const App& app = *host.app;
  EXPECT_EQ(app.speechVolume, 0.75f);
  EXPECT_TRUE(app.vibration);
  EXPECT_TRUE(app.padSet.rumbleAllowed);
  EXPECT_FALSE(app.optionsDirty);
  EXPECT_STREQ(app.levelRecords[0].name, "level1-1");
  EXPECT_STREQ(app.levelRecords[13].name, "level3-2");
  EXPECT_EQ(app.levelRecords[17].target, 5123);
  EXPECT_EQ(app.levelRecords[17].count, 53);
  EXPECT_EQ(app.levelRecords[20].value, 0);

  // Flag bytes other than 0 or 1 read as true and are written as 1; names are always ended.
  OptionsBlock block = CanonicalBlock();
  block.flags[2] = 0x7F;
  // Fills all 12 bytes and leaves no terminator; the App is expected to keep 11 characters and end
  // the name in the twelfth byte.
  std::memset(block.levelRecords[3].name, 'x', sizeof block.levelRecords[3].name);
  ASSERT_TRUE(host.app->ApplyOptions(block));
  EXPECT_TRUE(app.vibration);
  EXPECT_STREQ(app.levelRecords[3].name, "xxxxxxxxxxx");
  std::vector<std::uint8_t> out;
  host.app->SaveOptions(&out);
  EXPECT_EQ(out[22], 1);
  // Records start at byte 24 and take 24 bytes each; record 3 starts at 96, and the last byte of
  // its name is 107.
  EXPECT_EQ(out[24 + 3 * 24 + 11], 0);
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + 528, out.end()), std::vector<std::uint8_t>(4, 0));
}

TEST(AppOptionsTest, SettersMarkChanges) {
  AppHost host;
  ASSERT_TRUE(host.Init());
  App& app = *host.app;
  app.SetMusicVolume(0.75f);
  app.SetVibration(true);
  app.SetScreenOffset(3.0f, 4.0f);
  EXPECT_FALSE(app.optionsDirty);
  app.SetEffectsVolume(0.5f);
  EXPECT_TRUE(app.optionsDirty);

  // The result is not always the plain sum: 5 moved by 5 ends at 12 and -5 by -5 at -12, while 11
  // by -1 gives 10. From 12 a further step up stays at 12, and the flag is still expected to be
  // set.
  struct Case {
    float start, step, result;
  } cases[] = {{5, 5, 12}, {0, 5, 5}, {-5, -5, -12}, {11, -1, 10}, {12, 1, 12}};
  for (const Case& c : cases) {
    app.optionsDirty = false;
    app.SetScreenOffset(c.start, c.start);
    app.MoveScreenOffsetX(c.step);
    app.MoveScreenOffsetY(c.step);
    EXPECT_EQ(app.screenOffsetX, c.result) << c.start << " " << c.step;
    EXPECT_EQ(app.screenOffsetY, c.result) << c.start << " " << c.step;
    EXPECT_TRUE(app.optionsDirty);
  }
}

TEST(AppOptionsTest, SamplePlayerPlaysThePreloadedSampleAndLoadsTheNext) {
  AppHost host;
  ASSERT_TRUE(host.Init());
  OptionsSamplePlayer player(host.app.get());
  EXPECT_EQ(player.effectPaths[9], "sounds/localized/English/menu/sfx/6fr8-10.wav");
  EXPECT_EQ(player.speechPaths[4], "sounds/localized/English/menu/voice/6pf1-01.wav");

  // A fixed seed makes the fifty picks repeatable.
  SeedRandom(1);
  int last = player.PickEffect();
  for (int i = 0; i < 50; ++i) {
    int pick = player.PickEffect();
    EXPECT_NE(pick, last);
    EXPECT_LT(pick, 10);
    last = pick;
  }
  // The preload the options panel makes when it opens.
  player.nextEffectSample = host.app->sound->LoadSound(player.effectPaths[player.PickEffect()], false);
  ASSERT_NE(player.nextEffectSample, 0u);
  const auto preloaded = player.nextEffectSample;
  host.log.clear();
  EXPECT_TRUE(player.PlayEffect());
  ASSERT_EQ(host.log.size(), 3u);
  // No effect has played yet, so the handle to unload is still 0; the fake's own handles start at
  // 1.
  EXPECT_EQ(host.log[0], "unload 0");
  EXPECT_EQ(host.log[1].rfind("load sounds/localized/English/menu/sfx/6fr8-", 0), 0u);
  EXPECT_EQ(host.log[2], "play " + std::to_string(preloaded));
  // The fake now reports any voice as playing, so PlayEffect must refuse to start a second one.
  host.sound.playing = true;
  EXPECT_FALSE(player.PlayEffect());
  EXPECT_TRUE(player.IsEffectPlaying());
  host.sound.playing = false;
  host.log.clear();
  EXPECT_TRUE(player.PlaySpeech());
  EXPECT_EQ(host.log.back(), "speech 0");
}

}  // namespace
}  // namespace zov::game::app

/*
 * Drives cheat entry through a simulated gamepad and checks what reaches the game's state. An Xbox
 * executable image is built in memory with short known codes and two save texts, the app is
 * pointed at it, and the tests press buttons tick by tick through a shared rig. A digit is
 * appended when its button is released, and Back submits the entry. The results show up in the
 * pending progress text, the unlock and intermission flags, or a fake level's player, lives and
 * camera. Several tests type codes back to back, which relies on a submit leaving the entry empty.
 */
#include "shell/CheatInput.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AppTestHost.h"
#include "app/ExtrasCatalogue.h"
#include "gamedata/XbeImage.h"
#include "tests/fixtures/XbeBuilder.h"

namespace zov::game::app {
namespace {

using testing::AppHost;
using testing::FakeLevel;

constexpr std::uint32_t kCodeTexts = 0x2D7000;
constexpr std::uint32_t kSaveTexts = 0x2D8000;

// Codes: warp 0 is "12", warp 1 is "5", action 22 is "3", 23 is "41", 24 is "34", 25 is
// "62", 26 is "90", 28 is "78"; the rest of the table is left unmapped.
platform::XbeImage CheatImage(bool pal = false) {
  // Entries 0 to 28, the same bound as the loop below; an empty string marks an entry that gets no
  // text.
  std::vector<std::string> codes(29);
  codes[0] = "12";
  codes[1] = "5";
  codes[22] = "3";
  codes[23] = "41";
  codes[24] = "34";
  codes[25] = "62";
  codes[26] = "90";
  codes[28] = "78";
  fixtures::XbeBuilder builder;
  std::uint32_t text = kCodeTexts;
  for (int n = 0; n < 29; ++n) {
    if (codes[n].empty()) continue;
    // Each entry is placed as a table of one string, at 4 bytes per index, so action 22 sits at
    // offset 88. The texts are packed by mapped codes, not by index: "12" lies at 0x2D7000, "5" at
    // 0x2D7010 and "3" at 0x2D7020. A code has to fit in its 16 bytes.
    builder.PlaceStringTable(kCheatCodeTable + 4u * n, 4, text, {codes[n]});
    text += 16;
  }
  // Text n belongs to warp n, so "12" brings the first and "5" the second. The second has no Level
  // line, which the warp test depends on.
  builder.PlaceStringTable(kCheatSaveTextTable, kCheatSaveTextStride, kSaveTexts,
                           {"Lives=3\nLevel=level2-4\nScore=10\n", "Score=1\n"});
  platform::XbeImage image;
  std::string error;
  // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
  // value; a failed load is recorded and the image is still returned.
  EXPECT_TRUE(image.Load(pal ? builder.BuildPalTwin() : builder.Build(), &error)) << error;
  return image;
}

// A host in the front end with cheat entry open and the left trigger held.
struct CheatRig {
  explicit CheatRig(bool pal = false) : image(CheatImage(pal)) {
    host.app->xbe = &image;
    EXPECT_TRUE(host.Init());
    host.app->cheatInput.enabled = true;  // as the level context enables it in play
    host.pad.analog[input::kPadLeftTrigger] = 255;
    host.Tick();
  }
  // Changes only the pad's state; nothing is noticed until the next Tick, so a test can put
  // several buttons into one tick.
  void SetButton(int button, bool down) {
    switch (button) {
      case input::kButtonY: host.pad.analog[input::kPadY] = down ? 255 : 0; break;
      case input::kButtonB: host.pad.analog[input::kPadB] = down ? 255 : 0; break;
      case input::kButtonA: host.pad.analog[input::kPadA] = down ? 255 : 0; break;
      case input::kButtonX: host.pad.analog[input::kPadX] = down ? 255 : 0; break;
      case input::kButtonWhite: host.pad.analog[input::kPadWhite] = down ? 255 : 0; break;
      case input::kButtonBlack: host.pad.analog[input::kPadBlack] = down ? 255 : 0; break;
      case input::kButtonRightTrigger: host.pad.analog[input::kPadRightTrigger] = down ? 255 : 0; break;
      // Back and Start are bits of a shared mask, so the other bits are kept, while the buttons
      // above each have an analog value of their own.
      case input::kButtonBack: host.pad.buttons = down ? host.pad.buttons | input::kPadBack : host.pad.buttons & ~input::kPadBack; break;
      case input::kButtonStart: host.pad.buttons = down ? host.pad.buttons | input::kPadStart : host.pad.buttons & ~input::kPadStart; break;
      // FAIL returns from the function, which is why this has to stay a void method.
      default: FAIL() << button;
    }
  }
  // Takes two ticks: the first arms the button, the second sees it released and enters the digit.
  void Press(int button) {
    SetButton(button, true);
    host.Tick();
    SetButton(button, false);
    host.Tick();
  }
  // Digits 1..4 plain, 5..8 with the right trigger, 9 and 0 on White and Black; then submit.
  void Type(const std::string& digits, bool submit = true) {
    for (char c : digits) {
      // The text may hold only the characters 0 to 9, since the value is used as an index without
      // a check.
      int d = c - '0';
      static const int kPlain[] = {input::kButtonBlack, input::kButtonY, input::kButtonB, input::kButtonA, input::kButtonX};
      if (d == 9) {
        Press(input::kButtonWhite);
      } else if (d <= 4) {
        Press(kPlain[d]);
      } else {
        // The trigger goes down and up in ticks of its own, so it is held through both the press
        // and the release of the digit. For 7 the index is 7 - 4 = 3, which is A, the button for a
        // plain 3.
        SetButton(input::kButtonRightTrigger, true);
        host.Tick();
        Press(kPlain[d - 4]);
        SetButton(input::kButtonRightTrigger, false);
        host.Tick();
      }
    }
    if (submit) Press(input::kButtonBack);
  }
  std::string Digits() const { return host.app->cheatInput.digits; }

  // Declared before the host so that it is built first and destroyed last, as the app keeps a
  // plain pointer to it. Copying a rig would leave that pointer on the old rig's image.
  platform::XbeImage image;
  AppHost host;
};

TEST(CheatInputTest, DigitsFollowTheButtonsAndTheRightTrigger) {
  CheatRig rig;
  rig.Type("1234567890", false);
  EXPECT_EQ(rig.Digits(), "1234567890");
  EXPECT_EQ(rig.host.app->cheatInput.length, 10);
  // Letting go of the left trigger discards the entry.
  rig.host.pad.analog[input::kPadLeftTrigger] = 0;
  rig.host.Tick();
  EXPECT_EQ(rig.Digits(), "");
  rig.host.pad.analog[input::kPadLeftTrigger] = 255;
  rig.Type("12", false);
  rig.Press(input::kButtonStart);  // a button without a digit cancels
  EXPECT_EQ(rig.Digits(), "");
}

TEST(CheatInputTest, TheFortyFirstDigitClearsTheEntry) {
  CheatRig rig;
  rig.Type(std::string(40, '1'), false);
  EXPECT_EQ(rig.host.app->cheatInput.length, 40);
  // The digit that overflows is dropped along with the forty before it: the length becomes 0, not
  // 1.
  rig.Type("2", false);
  EXPECT_EQ(rig.host.app->cheatInput.length, 0);
}

TEST(CheatInputTest, TwoButtonsInOneTickArmTheLowerIndex) {
  CheatRig rig;
  rig.SetButton(input::kButtonY, true);  // index 6
  rig.SetButton(input::kButtonB, true);  // index 5
  rig.host.Tick();
  EXPECT_EQ(rig.host.app->cheatInput.armedButton, input::kButtonB);
  rig.SetButton(input::kButtonY, false);
  // Releasing Y enters nothing because B is the armed button; only B's own release, further down,
  // adds its digit.
  rig.host.Tick();
  EXPECT_EQ(rig.Digits(), "");
  rig.SetButton(input::kButtonB, false);
  rig.host.Tick();
  EXPECT_EQ(rig.Digits(), "2");
}

TEST(CheatInputTest, ALevelWarpFromTheFrontEndStartsTheLevel) {
  CheatRig rig;
  App& app = *rig.host.app;
  app.current = app.frontendContext;
  rig.Type("12");
  EXPECT_EQ(app.current, app.ingameContext);
  EXPECT_STREQ(app.pendingLevel, "level2-4");
  ASSERT_TRUE(app.progressText.pending);
  EXPECT_EQ(*app.progressText.pending, "Lives=3\nLevel=level2-4\nScore=10\n");
  EXPECT_EQ(rig.host.flow.frontend->updates > 0, true);

  // From inside a level only the pending level and text change.
  rig.Type("5");
  EXPECT_EQ(app.current, app.ingameContext);
  EXPECT_EQ(*app.progressText.pending, "Score=1\n");
  // The text of warp 1 names no level, so the one set by the first warp stays pending.
  EXPECT_STREQ(app.pendingLevel, "level2-4");
}

TEST(CheatInputTest, ThePalBuildReadsTheSameTables) {
  CheatRig rig(true);
  // Stops here if the image was not recognised as PAL; otherwise the rest would only repeat the
  // checks on the ordinary build.
  ASSERT_TRUE(rig.image.IsPal());
  rig.Type("5");
  ASSERT_TRUE(rig.host.app->progressText.pending);
  EXPECT_EQ(*rig.host.app->progressText.pending, "Score=1\n");
  rig.Type("78");
  EXPECT_TRUE(rig.host.app->intermission.forceDone);
}

TEST(CheatInputTest, UnmappedEntriesNeverMatch) {
  CheatRig rig;
  rig.Type("");  // a bare submit would match the first unmapped entry's empty code
  rig.Type("99");
  EXPECT_FALSE(rig.host.app->progressText.pending);
  EXPECT_FALSE(rig.host.app->extras->unlockAll);
  EXPECT_FALSE(rig.host.app->intermission.forceDone);
}

TEST(CheatInputTest, LevelActionsFlashTheCamera) {
  CheatRig rig;
  App& app = *rig.host.app;
  // Without a level: 22 and 24 do nothing; 26 and 28 still toggle their flags.
  rig.Type("3");
  rig.Type("90");
  rig.Type("78");
  // This entry leaves the flag true, which decides the order of the two toggles at the end of the
  // test.
  EXPECT_TRUE(app.extras->unlockAll);
  EXPECT_TRUE(app.intermission.forceDone);

  FakeLevel level;
  fixtures::StandInPlayer player;
  auto camera = std::make_shared<Camera>(&level.data);
  level.data.Player = &player;
  level.data.CameraRef = camera;
  rig.host.flow.ingame->loadedLevel = &level;  // the level the in-game context would have loaded
  // Each action flashes its colour at half strength: 0.1 s in, 0.2 s held, 0.2 s out.
  const auto flashed = [&](float r, float g, float b) {
    const ni::NiColorA target = camera->GetFadeTarget();
    EXPECT_EQ(target.r, r);
    EXPECT_EQ(target.g, g);
    EXPECT_EQ(target.b, b);
    EXPECT_EQ(target.a, 0.5f);
    // The times are compared with a small tolerance, as 0.1 and 0.2 have no exact binary form; the
    // colours and the 0.5 above do, so they are compared exactly.
    EXPECT_FLOAT_EQ(camera->GetFadeTimes()[0], 0.1f);
    EXPECT_FLOAT_EQ(camera->GetFadeTimes()[1], 0.2f);
    EXPECT_FLOAT_EQ(camera->GetFadeTimes()[2], 0.2f);
    EXPECT_EQ(camera->GetFadeClock(), 0.0f);
  };
  player.health = 20.0f;
  rig.Type("3");
  EXPECT_EQ(player.health, 100.0f);
  flashed(0, 0, 1);
  rig.Type("34");
  EXPECT_EQ(level.data.Lives, 10);
  flashed(1, 1, 1);
  // Two below the maximum, so that adding more than 2 without a limit would overflow a signed int.
  level.data.Lives = INT32_MAX - 2;  // what a save's "Lives=1e30" less two lost lives leaves
  rig.Type("34");
  EXPECT_EQ(level.data.Lives, INT32_MAX) << "the count stops at the top of its range";
  // One slot starts from a different count, so the loop below shows that the code sets each of the
  // five slots to 999 and does not add to what is there.
  player.SetAmmo(2, 7);
  rig.Type("41");
  for (int slot = 0; slot < 5; ++slot) EXPECT_EQ(player.GetAmmo(slot), 999) << slot;
  player.chargeLevel = 1.5f;
  rig.Type("62");
  EXPECT_EQ(player.chargeLevel, 4.0f) << "the charge fills to its cap";
  flashed(0, 1, 1);
  // The flag was already true from the entry made without a level, so this first use in the level
  // turns it off and the second turns it on again. Health and flash colour change with each use:
  // 55555 and green, then 100 and red.
  rig.Type("90");
  EXPECT_EQ(player.health, 55555.0f);
  EXPECT_FALSE(app.extras->unlockAll);
  flashed(0, 1, 0);
  rig.Type("90");
  EXPECT_EQ(player.health, 100.0f);
  EXPECT_TRUE(app.extras->unlockAll);
  flashed(1, 0, 0);
}

TEST(CheatInputTest, EntryNeedsTheFlagAndAnActivePad) {
  CheatRig rig;
  rig.host.app->cheatInput.enabled = false;  // as the level context disables it off play
  // Typed without a submit, so an empty entry means that the digit was never taken, not that a
  // submit cleared it.
  rig.Type("1", false);
  EXPECT_EQ(rig.Digits(), "");
}

}  // namespace
}  // namespace zov::game::app

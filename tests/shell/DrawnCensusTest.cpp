// The drawn census over played levels (DrawnCensus): the whole program on the synthetic copy,
// driven through RunGame by a scripted pad, and at chosen frames the frame drawn again by the
// game's renderer without each object a player should see there. An object whose own draw
// changes no pixel is a finding, named with where it stood.
//
// The route takes the roads where a picture goes wrong unseen by any state: the levels'
// first views, a shot into a wall and one into the floor (their scorch marks and impacts),
// a liquid under a fixture after the camera looked away for a frame and back.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "characters/Player.h"
#include "effects/Weapon.h"
#include "scene/NiAVObject.h"
#include "scene/NiCamera.h"
#include "script/MemoryManager.h"
#include "script/Program.h"
#include "shell/App.h"
#include "tests/app/DrawnCensus.h"
#include "tests/fixtures/CourseArmsLevel.h"
#include "tests/fixtures/FlowGameCopy.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/TestGameCopy.h"
#include "tests/fixtures/TestLevel.h"
#include "tests/render/GoldenImage.h"
#include "tests/shell/HeadlessSdl.h"
#include "tests/shell/PresentedFrame.h"
#include "tests/shell/ScriptedPad.h"
#include "world/Camera.h"
#include "world/DefScene.h"
#include "world/LevelData.h"

namespace zov::testing {
namespace {

using game::app::App;

std::string LevelName(App& app) {
  game::LevelData* level = app.GetCurrentLevelData();
  return level != nullptr ? level->Name : std::string();
}

bool PlayingLevel(App& app, const std::string& name) {
  return Playing(app) && LevelName(app) == name && FirstPlayer(app) != nullptr;
}

game::Weapon* InHand(App& app) {
  game::Player* p = FirstPlayer(app);
  return p != nullptr ? dynamic_cast<game::Weapon*>(p->GetCurrentWeapon()) : nullptr;
}

// A rotation whose first column (the way a shot flies, a Player faces) is `d`, the second
// as near to up as it can be.
ni::NiMatrix3 Facing(ni::NiPoint3 d) {
  d = d * (1.0f / std::sqrt(d.Dot(d)));
  const ni::NiPoint3 up{0.0f, 1.0f, 0.0f};
  ni::NiPoint3 y = up - d * d.Dot(up);
  y = y * (1.0f / std::sqrt(y.Dot(y)));
  ni::NiMatrix3 m;
  m.SetColumn(0, d);
  m.SetColumn(1, y);
  m.SetColumn(2, d.Cross(y));
  return m;
}

// Fires the gun in the Player's hand from its muzzle along `direction`.
void FireTheGunInHand(App& app, const ni::NiPoint3& direction) {
  game::Weapon* gun = InHand(app);
  game::Player* p = FirstPlayer(app);
  ni::NiPoint3 muzzle = p->GetTranslate() + ni::NiPoint3{0.0f, 2.5f, 0.0f};
  if (gun->heldModel) {
    if (ni::NiAVObject* tip = game::FindObjectByName(gun->heldModel.Get(), "tip")) muzzle = tip->world.translation;
  }
  gun->Fire(muzzle, Facing(direction), 0, 0.0f);
}

// One run of the route with the census at its frames.
class CensusRoute {
 public:
  CensusRoute() : joystick_(pad_.Joystick()) {}

  int Run(const std::string& game, const std::filesystem::path& saves) {
    platform::GameRunHooks hooks = pad_.Hooks();
    hooks.skipIntro = true;
    return RunGameInSmallWindow(game, saves, hooks);
  }
  bool Finished() const { return pad_.Finished(); }

  // Taps A (down every twentieth frame) until the level plays.
  void NewGame() {
    auto frames = std::make_shared<int>(0);
    pad_.Then([this, frames](App& app) {
      const int f = (*frames)++;
      if (PlayingLevel(app, "Level1-1") || f > 4000) {
        SDL_SetJoystickVirtualButton(joystick_, SDL_GAMEPAD_BUTTON_SOUTH, false);
        EXPECT_LE(f, 4000) << "no new game";
        return true;
      }
      SDL_SetJoystickVirtualButton(joystick_, SDL_GAMEPAD_BUTTON_SOUTH, f % 20 == 10);
      return false;
    });
  }
  // The level asked for as a level's script asks for the next, then played.
  void GoTo(const std::string& name) {
    pad_.Then([name](App& app) {
      game::LevelData* level = app.GetCurrentLevelData();
      if (level != nullptr && level->PendingLevelCallback) level->PendingLevelCallback(name.c_str());
      return true;
    });
    pad_.Until(("level " + name + " plays").c_str(), [name](App& app) { return PlayingLevel(app, name); }, 4000);
  }
  void Wait(int frames) { pad_.Wait(frames); }
  void Do(std::function<void(App&)> what) {
    pad_.Then([what](App& app) {
      what(app);
      return true;
    });
  }
  void Until(const char* what, std::function<bool(App&)> done, int limit) { pad_.Until(what, std::move(done), limit); }
  // The census of the next frame: the liquids' targets blanked before it, the frame drawn
  // again after it.
  void Census(const std::string& where) {
    Do([this](App& app) {
      if (game::LevelData* level = app.GetCurrentLevelData()) census_.Prime(*level);
    });
    Do([this, where](App& app) {
      game::LevelData* level = app.GetCurrentLevelData();
      if (level == nullptr || !Playing(app)) {
        ADD_FAILURE() << "no level plays for the census " << where;
        return;
      }
      for (CensusFinding& finding : census_.Take(*level, where)) findings.push_back(std::move(finding));
      if (const char* folder = std::getenv("ZOV_CENSUS_DUMP")) {
        std::string error, file = std::string(folder) + "/" + std::to_string(census_.frames) + ".png";
        render::test::WritePng(file, census_.lastFrame, error);
        render::test::WritePng(file + ".presented.png", Presented(app), error);
        std::printf("census %d: %s -> %s\n", census_.frames, where.c_str(), file.c_str());
        for (const std::string& line : census_.log) std::printf("  %s\n", line.c_str());
      }
    });
  }

  std::vector<CensusFinding> findings;
  DrawnCensus& Tally() { return census_; }

 private:
  ScriptedPad pad_;
  SDL_Joystick* joystick_;
  DrawnCensus census_;
};

// Runs the route on the copy and fails once for each object and reason the censuses found,
// with every census that found it and where the object stood there.
void RunAndReport(CensusRoute& route, const std::filesystem::path& copy, int censuses) {
  fixtures::TempDir saves;
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(route.Run(copy.string(), saves.Path()), 0);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  EXPECT_TRUE(route.Finished());
  const DrawnCensus& tally = route.Tally();
  std::printf("drawn census: %.1f s, %d frames, %d objects judged; passed over:", seconds, tally.frames, tally.judged);
  for (const auto& [reason, count] : tally.passed) std::printf(" %s %d;", reason.c_str(), count);
  std::printf("\n");
  EXPECT_EQ(tally.frames, censuses);
  // One failure per object and reason, with the censuses that found it.
  std::map<std::pair<std::string, std::string>, std::vector<const CensusFinding*>> found;
  for (const CensusFinding& finding : route.findings) found[{finding.object, finding.reason}].push_back(&finding);
  for (const auto& [key, list] : found) {
    std::string where;
    for (const CensusFinding* f : list) where += "\n  " + f->where + ": " + f->place;
    ADD_FAILURE() << key.first << ": " << key.second << ", in " << list.size() << " censuses:" << where;
  }
}

// A suite of censuses over one game copy, written once for the suite.
class CensusSuite : public ::testing::Test {
 protected:
  static void StartWithCopy(const fixtures::TestGameCopyOptions& options) {
    ASSERT_TRUE(StartHeadlessSdl());
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    copyDir = WriteSuiteGameCopy(options);
    ASSERT_NE(copyDir, nullptr);
  }
  static void TearDownTestSuite() {
    delete copyDir;
    copyDir = nullptr;
  }
  static fixtures::TempDir* copyDir;
};

fixtures::TempDir* CensusSuite::copyDir = nullptr;

class DrawnCensusTest : public CensusSuite {
 protected:
  static void SetUpTestSuite() {
    fixtures::TestGameCopyOptions options;
    options.flow.courseLevel = true;
    StartWithCopy(options);
  }
};

// The course's levels: each first view, then in the level of arms the machine gun taken up, a
// look away from the lava pool and back, a shot into the wall ahead and one into the floor.
TEST_F(DrawnCensusTest, WhatThePlayerShouldSeeIsDrawn) {
  CensusRoute route;
  route.NewGame();
  route.Wait(60);
  route.Census("the first level's start");
  route.GoTo("Level6-1");
  route.Wait(60);
  route.Census("the course's first level at its start");

  route.GoTo(fixtures::kCourseArmsLevel);
  route.Wait(60);
  route.Census("the level of arms at its start");
  // The Player put on the machine gun as a script's snap puts him; he takes it up. Then put
  // ten before the stone wall to the south, facing it. (Its bolts leave an impact each; the
  // shotgun's pellets stack theirs, the railgun's beam leaves none.)
  route.Do([](App& app) {
    game::Player* p = FirstPlayer(app);
    const float y = p->GetTranslate().y;
    p->SetTranslate({fixtures::kCourseArmsPickups[4].x, y, fixtures::kCourseArmsPickups[4].z});
  });
  route.Until("the machine gun in hand", [](App& app) { return InHand(app) != nullptr; }, 600);
  route.Do([](App& app) {
    game::Player* p = FirstPlayer(app);
    p->SetTranslate({fixtures::kCourseArmsPickups[4].x, p->GetTranslate().y, -10.0f});
    p->SetRotate(Facing({0.0f, 0.0f, -1.0f}));
    app.GetCurrentLevelData()->CameraRef->SnapChase();
  });
  route.Wait(90);
  route.Census("the lava pool before a look away");
  // The camera looks the other way for one frame, as a script's static camera does, and
  // then follows the Player again.
  route.Do([](App& app) {
    game::LevelData* level = app.GetCurrentLevelData();
    ni::NiCamera& camera = *level->SceneCamera;
    const ni::NiPoint3 eye = camera.world.translation;
    const ni::NiMatrix3 away = Facing({-camera.worldDirection.x, 0.0f, -camera.worldDirection.z});
    level->CameraRef->SetStatic(&eye, &away);
  });
  route.Wait(1);
  route.Do([](App& app) {
    game::LevelData* level = app.GetCurrentLevelData();
    level->CameraRef->SetChaseTarget(FirstPlayer(app));
    level->CameraRef->SnapChase();
  });
  route.Wait(10);
  route.Census("the lava pool after a look away and back");

  // A shot into the wall ahead and one into the floor before the Player, fired by the gun
  // in his hand from its muzzle; each looked at as its impact plays and after.
  for (const auto& [what, way] : {std::pair{"a shot into the wall", ni::NiPoint3{0.0f, 0.0f, -1.0f}},
                                  std::pair{"a shot into the floor", ni::NiPoint3{0.0f, -1.0f, -1.5f}}}) {
    const ni::NiPoint3 direction = way;
    route.Do([direction](App& app) { FireTheGunInHand(app, direction); });
    route.Wait(2);
    route.Census(std::string(what) + ", its first frames");
    route.Wait(20);
    route.Census(std::string(what) + ", a third of a second on");
  }

  RunAndReport(route, *copyDir / "copy", 9);
}

// The walk's level: "Level1-1" of the flow copy, whose stages come and go. Its script does
// what the word kFlowScriptAsk asks, as the game-flow walk asks it.
class DrawnCensusWalkLevelTest : public CensusSuite {
 protected:
  static void SetUpTestSuite() {
    fixtures::TestGameCopyOptions options;
    options.flow.levelLoop = true;
    options.flow.streamingLevel = true;
    StartWithCopy(options);
  }
};

// Asks the level's script for `ask` through its asking word, as the walk does.
void AskTheScript(App& app, fixtures::FlowStreamingAsk ask) {
  game::LevelData* level = app.GetCurrentLevelData();
  ASSERT_TRUE(level != nullptr && level->Script != nullptr && level->Script->globals != 0);
  const auto value = static_cast<std::uint32_t>(ask);
  std::memcpy(script::FromVmAddr(level->Script->globals + fixtures::kFlowScriptAsk), &value, 4);
}

// The walk's level at its first view; then the pistol made and taken up, the Player put
// before StageB's stone wall across the split, and a bolt of the pistol into the wall,
// looked at from the Player and from StageB's room as its mark and smoke play and after.
TEST_F(DrawnCensusWalkLevelTest, WhatThePlayerShouldSeeIsDrawn) {
  CensusRoute route;
  route.NewGame();
  route.Wait(60);
  route.Census("the walk's level at its start");
  route.Do([](App& app) { AskTheScript(app, fixtures::FlowStreamingAsk::kArm); });
  route.Until("the pistol in hand", [](App& app) { return InHand(app) != nullptr; }, 600);
  route.Do([](App& app) { AskTheScript(app, fixtures::FlowStreamingAsk::kPlayerAtTheWallB); });
  route.Wait(60);
  route.Census("before StageB's wall");
  route.Do([](App& app) { FireTheGunInHand(app, {1.0f, 0.0f, 0.0f}); });
  route.Wait(2);
  route.Census("a bolt into StageB's wall, its first frames");
  // The mark and the smoke lie in StageB's room, which the eye's room (StageA's) does not
  // see: a static camera in StageB's room, before the wall, looks at them.
  route.Do([](App& app) {
    const ni::NiPoint3 eye{21.5f, 3.5f, 14.0f};
    const ni::NiMatrix3 facing = Facing({1.0f, -0.1f, 0.0f});
    app.GetCurrentLevelData()->CameraRef->SetStatic(&eye, &facing);
  });
  route.Wait(2);
  route.Census("a bolt into StageB's wall, seen from StageB's room");
  route.Wait(20);
  route.Census("a bolt into StageB's wall, a third of a second on");
  // StageB's vent (its floor's centre and 10, 0, 5 on) and its steam, from within its room.
  route.Do([](App& app) {
    const ni::NiPoint3 eye{34.0f, 3.0f, 5.0f};
    const ni::NiMatrix3 facing = Facing({1.0f, -0.2f, 0.0f});
    app.GetCurrentLevelData()->CameraRef->SetStatic(&eye, &facing);
  });
  route.Wait(2);
  route.Census("StageB's vent, seen from its room");
  RunAndReport(route, *copyDir / "copy", 6);
}

}  // namespace
}  // namespace zov::testing

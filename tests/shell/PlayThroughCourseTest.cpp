// The play-through course: the whole program on the synthetic game copy, driven by the pad
// script course.pad through RunGame's scripted pad and frame clock, at 60 and at 30 fps. At
// each named check point the game's own state is asserted.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "characters/CharacterDef.h"
#include "characters/Player.h"
#include "app/BreakdownScreen.h"
#include "shell/App.h"
#include "shell/GameMain.h"
#include "platform/d3d11/D3D11.h"
#include "render/nixbox/NiXBoxRenderer.h"
#include "render/xd3d/D3D11Device.h"
#include "tests/fixtures/GoldenImage.h"
#include "tests/fixtures/TempDir.h"
#include "tests/render/D3D11TestSupport.h"
#include "tests/fixtures/TestGameCopy.h"
#include "tests/shell/CourseCheckPoints.h"
#include "tests/shell/CourseScript.h"
#include "tests/shell/HeadlessSdl.h"
#include "tests/shell/PresentedFrame.h"
#include "tests/shell/ScriptedPad.h"
#include "world/Camera.h"
#include "world/LevelData.h"
#include "world/LoadedLevel.h"
#include "world/Session.h"

namespace zov::testing {
namespace {

using game::app::App;

const fixtures::GoldenImageSet kCourseGoldens{ZOV_COURSE_GOLDEN_DIR, ZOV_COURSE_GOLDEN_ACTUAL_DIR,
                                              fixtures::GoldenImageSet::Manifest::kNameSizeSha1, 2};

}  // namespace

game::Player* CoursePlayer(App& app) { return FirstPlayer(app); }

// Gives an empty name when no level is loaded, so callers can compare without a null check.
std::string LevelName(App& app) {
  game::LevelData* level = app.GetCurrentLevelData();
  return level != nullptr ? level->Name : std::string();
}

bool PlayingLevel(App& app, const char* name) { return Playing(app) && LevelName(app) == name; }

// Distance across the floor: Y is height and is left out, so points 3 apart in X and 4 in Z are 5
// apart whatever their heights.
float Horizontal(const ni::NiPoint3& a, const ni::NiPoint3& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

std::string Point(const ni::NiPoint3& p) {
  char text[64];
  std::snprintf(text, sizeof text, "(%.2f, %.2f, %.2f)", p.x, p.y, p.z);
  return text;
}

// The text put into failure messages and the progress log. The missing Player is handled first
// because everything after it reads from the Player; the level name still tells where the run
// stood.
std::string Describe(App& app) {
  game::Player* p = CoursePlayer(app);
  if (p == nullptr) return "no Player (level '" + LevelName(app) + "')";
  const ni::NiPoint3 f = p->GetTranslate();
  char text[256];
  std::snprintf(text, sizeof text, "feet (%.2f, %.2f, %.2f), health %.1f, onLadder %d, fromTop %d, topExit %d", f.x, f.y,
                f.z, p->health, p->onLadder, p->ladderFromTop, p->ladderTopExit);
  std::string s = std::string(app.breakdownScreen && app.breakdownScreen->visible ? "breakdown shown, " : "") +
                  "level '" + LevelName(app) + (Playing(app) ? "' playing, " : "' not playing, ") + text;
  s += ", animations";
  // Lists the indexes from 0 to 247 that are playing.
  for (int i = 0; i < 248; ++i) {
    if (p->IsAnimationPlaying(i)) s += " " + std::to_string(i);
  }
  return s;
}

// An empty string means success, the same convention CourseRun expects of a check point's verify.
// The state is described only on failure, so a check that holds does not pay for it.
std::string Unless(bool ok, App& app, const std::string& what) { return ok ? std::string() : what + "; " + Describe(app); }

void ExpectCourseGolden(App& app, const char* name) { kCourseGoldens.Expect(name, Presented(app)); }

namespace {

// Built once, at the first call, and constant from then on. The parser gets its names from this
// table and CourseRun looks its points up in it, so a name the parser accepts is sure to be found.
const CheckPointTable& CheckPoints() {
  static const CheckPointTable points = [] {
    CheckPointTable table;
    AddMoveCheckPoints(table);
    AddCombatCheckPoints(table);
    AddScriptedCheckPoints(table);
    AddHeroCheckPoints(table);
    AddReachCheckPoints(table);
    AddWalkerCheckPoints(table);
    AddArmsCheckPoints(table);
    AddPauseCheckPoints(table);
    AddHeardCheckPoints(table);
    AddFollowCheckPoints(table);
    AddSightCheckPoints(table);
    return table;
  }();
  return points;
}

std::set<std::string> CheckPointNames() {
  std::set<std::string> names;
  for (const auto& [name, point] : CheckPoints()) names.insert(name);
  return names;
}

// The buttons and axes of the virtual pad, by the course's button index.
void SetPad(SDL_Joystick* joystick, const CourseLine& line) {
  // The position in this table is the bit number in CourseLine::buttons, so the order must agree
  // with the parser's. Bits 6 and 7 are the triggers, which SDL treats as axes; they are left
  // invalid here and set below.
  static constexpr SDL_GamepadButton kButtons[] = {
      SDL_GAMEPAD_BUTTON_SOUTH,     SDL_GAMEPAD_BUTTON_EAST,           SDL_GAMEPAD_BUTTON_WEST,
      SDL_GAMEPAD_BUTTON_NORTH,     SDL_GAMEPAD_BUTTON_LEFT_SHOULDER,  SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER,
      SDL_GAMEPAD_BUTTON_INVALID,   SDL_GAMEPAD_BUTTON_INVALID,        SDL_GAMEPAD_BUTTON_START,
      SDL_GAMEPAD_BUTTON_BACK,      SDL_GAMEPAD_BUTTON_DPAD_UP,        SDL_GAMEPAD_BUTTON_DPAD_DOWN,
      SDL_GAMEPAD_BUTTON_DPAD_LEFT, SDL_GAMEPAD_BUTTON_DPAD_RIGHT,     SDL_GAMEPAD_BUTTON_RIGHT_STICK};
  for (int i = 0; i < kCourseButtonCount; ++i) {
    const bool down = (line.buttons >> i & 1u) != 0;
    if (kButtons[i] != SDL_GAMEPAD_BUTTON_INVALID) SDL_SetJoystickVirtualButton(joystick, kButtons[i], down);
  }
  // Maps -1..1 to -32767..32767, rounding to the nearest: 0.5 becomes 16384.
  auto axis = [](float v) { return static_cast<Sint16>(std::lround(v * 32767.0f)); };
  // A released trigger is -32768, not 0: the virtual axis spans the full signed range, and 0 would
  // be a half pull.
  SDL_SetJoystickVirtualAxis(joystick, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, (line.buttons >> 6 & 1u) != 0 ? 32767 : -32768);
  SDL_SetJoystickVirtualAxis(joystick, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, (line.buttons >> 7 & 1u) != 0 ? 32767 : -32768);
  SDL_SetJoystickVirtualAxis(joystick, SDL_GAMEPAD_AXIS_LEFTX, axis(line.stick[0]));
  // The script counts up as positive and SDL counts down as positive, hence the minus on both Y
  // axes.
  SDL_SetJoystickVirtualAxis(joystick, SDL_GAMEPAD_AXIS_LEFTY, axis(-line.stick[1]));
  SDL_SetJoystickVirtualAxis(joystick, SDL_GAMEPAD_AXIS_RIGHTX, axis(line.look[0]));
  SDL_SetJoystickVirtualAxis(joystick, SDL_GAMEPAD_AXIS_RIGHTY, axis(-line.look[1]));
}

// The stick that walks the Player towards the line's point as the camera shows the floor:
// up is the camera's view across the floor, right is its right.
CourseLine Steered(App& app, CourseLine line) {
  game::Player* p = CoursePlayer(app);
  game::LevelData* level = app.GetCurrentLevelData();
  // The length of the line's own stick sets how hard to push: `stick 0 0.5` walks at half
  // deflection, and a line without a stick walks at full.
  const float length = line.stick[0] != 0.0f || line.stick[1] != 0.0f ? std::hypot(line.stick[0], line.stick[1]) : 1.0f;
  // Zeroed first, so the early returns below leave the Player standing.
  line.stick[0] = line.stick[1] = 0.0f;
  if (p == nullptr || level == nullptr || !level->CameraRef) return line;
  const ni::NiPoint3 eye = level->CameraRef->GetPosition();
  const ni::NiPoint3 at = level->CameraRef->GetLookAt();
  float fx = at.x - eye.x, fz = at.z - eye.z;
  const float f = std::hypot(fx, fz);
  const ni::NiPoint3 foot = p->GetTranslate();
  float dx = line.target[0] - foot.x, dz = line.target[1] - foot.z;
  const float d = std::hypot(dx, dz);
  // A camera looking straight down has no direction across the floor, and within 0.2 of the target
  // the Player has arrived. Leaving here also keeps the divisions below away from zero.
  if (f < 1e-4f || d < 0.2f) return line;
  fx /= f, fz /= f, dx /= d, dz /= d;
  // Projects the direction to the target onto the view direction (fx, fz) and onto its right,
  // (-fz, fx). With the view along +Z and the target along +X this gives stick (-1, 0): the target
  // is to the left. The clamp catches rounding and lengths above 1.
  line.stick[1] = std::clamp((dx * fx + dz * fz) * length, -1.0f, 1.0f);
  line.stick[0] = std::clamp((dx * -fz + dz * fx) * length, -1.0f, 1.0f);
  return line;
}

// Uses the same numbering as SetPad's table: 8 is Start and 1 is East. Other indexes tap South.
SDL_GamepadButton TapButton(int index) {
  return index == 8 ? SDL_GAMEPAD_BUTTON_START : index == 1 ? SDL_GAMEPAD_BUTTON_EAST : SDL_GAMEPAD_BUTTON_SOUTH;
}

// One run of the course; the failures name their check point and line.
class CourseRun {
 public:
  CourseRun(const std::vector<CourseLine>& lines, int ticksPerFrame) : ticksPerFrame_(ticksPerFrame) {
    // Set for runs at 60 fps and not for those at 30.
    state_.golden = ticksPerFrame == 1;
    joystick_ = pad_.Joystick();
    for (const CourseLine& line : lines) Add(line);
  }

  int Run(const std::string& game, const std::filesystem::path& saves, bool skipIntro, bool wide) {
    platform::GameRunHooks hooks = pad_.Hooks();
    hooks.ticksPerFrame = ticksPerFrame_;
    hooks.skipIntro = skipIntro;
    return RunGameInSmallWindow(game, saves, hooks, wide ? "16:9" : "");
  }
  bool Finished() const { return pad_.Finished(); }
  std::vector<std::string> passed;

 private:
  // Rounds up, so a short hold never vanishes: 5 ticks at 2 ticks per frame make 3 frames.
  int Frames(int ticks) const { return (ticks + ticksPerFrame_ - 1) / ticksPerFrame_; }

  // Queues the steps for one line. A step is called once per frame; returning true ends it and
  // false keeps it for the next frame.
  void Add(const CourseLine& line) {
    // Updated while the queue is built. A check copies it at that moment and so gets the hold
    // written before it, not the last one of the course.
    if (line.kind == CourseLine::Kind::kHold) lastHold_ = line;
    if (line.kind == CourseLine::Kind::kHold && line.toward) {
      // The counter lives on the heap because a non-mutable lambda cannot change a captured int,
      // and copies of the step have to share one count.
      auto left = std::make_shared<int>(Frames(line.ticks));
      pad_.Then([this, line, left](App& app) {
        SetPad(joystick_, Steered(app, line));
        return --*left <= 0;
      });
    } else if (line.kind == CourseLine::Kind::kHold) {
      pad_.Then([this, line](App&) {
        SetPad(joystick_, line);
        return true;
      });
      // The step above already takes one frame, so 30 ticks at 2 ticks per frame become that frame
      // and 14 more.
      pad_.Wait(Frames(line.ticks) - 1);
    } else if (line.kind == CourseLine::Kind::kLevel) {
      // A new game starts at "Level1-1"; the course's level is asked for the way a level's
      // script asks for the next.
      pad_.Then([line](App& app) {
        game::LevelData* level = app.GetCurrentLevelData();
        // Without a level or its callback nothing is asked for and the step still ends; a check
        // point further on then reports that it was not reached.
        if (level != nullptr && level->PendingLevelCallback) level->PendingLevelCallback(line.name.c_str());
        return true;
      });
    } else {
      // Cannot fail for a parsed course, since the parser refuses unknown names. Part lines do not
      // come this way either, because CoursePart leaves them out.
      const CheckPoint& point = CheckPoints().at(line.name);
      auto frames = std::make_shared<int>(0);
      // The pad stays as the last hold left it; one that steers goes on steering.
      const CourseLine held = lastHold_;
      pad_.Then([this, line, point, frames, held](App& app) {
        const int f = (*frames)++;
        if (held.toward) SetPad(joystick_, Steered(app, held));
        if (getenv("COURSE_TRACE") != nullptr) std::printf("  %s %d: %s\n", line.name.c_str(), f, Describe(app).c_str());
        // Asked in each frame until it holds; verify then runs once, in that same frame, and may
        // be absent. A wrong result fails the test but ends the step like a good one, so the later
        // check points still get their turn.
        if (point.reached(app, state_)) {
          const std::string wrong = point.verify ? point.verify(app, state_) : std::string();
          if (wrong.empty()) {
            passed.push_back(line.name);
            const double at = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin_).count();
            std::printf("course: %s after %d frames (%.1f s in): %s\n", line.name.c_str(), f, at, Describe(app).c_str());
          } else {
            ADD_FAILURE() << "check point " << line.name << " (course line " << line.line << "): " << wrong;
          }
          // The next step may be another check, which does not set the pad, so a tapped button
          // left down would stay down.
          if (line.tapping >= 0) SDL_SetJoystickVirtualButton(joystick_, TapButton(line.tapping), false);
          return true;
        }
        // Counted from 0 and tested after `reached`: 90 ticks at 2 ticks per frame allow frames 0
        // to 45, and a point reached in the last of them still passes.
        if (f >= Frames(line.ticks)) {
          ADD_FAILURE() << "check point " << line.name << " (course line " << line.line << ") not reached within "
                        << line.ticks << " ticks; " << Describe(app);
          if (line.tapping >= 0) SDL_SetJoystickVirtualButton(joystick_, TapButton(line.tapping), false);
          return true;
        }
        // Presses for one frame in twenty (10, 30, 50 and so on), which gives the game separate
        // presses rather than one long hold. It has to follow the steering above, because SetPad
        // would release the button again.
        if (line.tapping >= 0) SDL_SetJoystickVirtualButton(joystick_, TapButton(line.tapping), f % 20 == 10);
        return false;
      });
    }
  }

  int ticksPerFrame_;
  std::chrono::steady_clock::time_point begin_ = std::chrono::steady_clock::now();
  CourseLine lastHold_;
  ScriptedPad pad_;
  SDL_Joystick* joystick_ = nullptr;
  // One state per run, handed to the reached and verify functions of all its check points.
  CourseState state_;
};

std::string ReadCourseFile() {
  std::ifstream in(ZOV_COURSE_FILE);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(CourseScriptTest, ReadsHoldsChecksAndLevels) {
  std::vector<CourseLine> lines;
  std::string error;
  ASSERT_TRUE(ParseCourse("# start\n\n30 a lt rs stick 0.5 -1 look 0 1  # on\ncheck walking within 90 tapping start\n"
                          "level Level6-1\n4 toward -12.5 30\n",
                          CheckPointNames(), lines, error))
      << error;
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].kind, CourseLine::Kind::kHold);
  // Comments and blank lines count, so the number matches what an editor shows for the course
  // file.
  EXPECT_EQ(lines[0].line, 3);
  EXPECT_EQ(lines[0].ticks, 30);
  EXPECT_EQ(lines[0].buttons, 1u << 0 | 1u << 6 | 1u << 14);
  EXPECT_FLOAT_EQ(lines[0].stick[0], 0.5f);
  EXPECT_FLOAT_EQ(lines[0].stick[1], -1.0f);
  EXPECT_FLOAT_EQ(lines[0].look[1], 1.0f);
  EXPECT_EQ(lines[1].kind, CourseLine::Kind::kCheck);
  EXPECT_EQ(lines[1].name, "walking");
  EXPECT_EQ(lines[1].ticks, 90);
  EXPECT_EQ(lines[1].tapping, 8);
  EXPECT_EQ(lines[2].kind, CourseLine::Kind::kLevel);
  EXPECT_EQ(lines[2].name, "Level6-1");
  EXPECT_TRUE(lines[3].toward);
  EXPECT_FLOAT_EQ(lines[3].target[0], -12.5f);
  EXPECT_FLOAT_EQ(lines[3].target[1], 30.0f);
  EXPECT_FALSE(lines[0].toward);
}

// A fault on a line is reported as "number: message", while faults of the course as a whole carry
// no number. A failed parse leaves the output empty, so half a course cannot be run by mistake.
TEST(CourseScriptTest, ABadLineIsNamedWithItsNumber) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"30 a\njump\n", "2: 'jump' is neither a count of ticks nor check or level"},
      {"0 a\n", "1: '0' is neither a count of ticks nor check or level"},
      {"-5\n", "1: '-5' is neither a count of ticks nor check or level"},
      {"30 z\n", "1: no button named 'z'"},
      {"30 stick 0\n", "1: 'stick' takes two values from -1 to 1"},
      {"30 stick 2 0\n", "1: 'stick' takes two values from -1 to 1"},
      {"30 look 0 nan\n", "1: 'look' takes two values from -1 to 1"},
      {"30 toward 4\n", "1: 'toward' takes a point's x and z"},
      {"30 toward 4 z\n", "1: 'toward' takes a point's x and z"},
      {"check\n", "1: check without a name"},
      {"check flying\n", "1: no check point named 'flying'"},
      {"check walking within\n", "1: 'within' without its value"},
      {"check walking within 1x\n", "1: '1x' is not a count of ticks"},
      {"check walking tapping q\n", "1: no button named 'q'"},
      {"check walking soon 4\n", "1: unknown word 'soon' in a check"},
      {"30 ls\n", "1: no button named 'ls'"},
      {"level\n", "1: level takes one name"},
      {"part\n", "1: part takes one name"},
      {"part a-b\nlevel L\n", "1: 'a-b' is no part name"},
      {"part a tall\nlevel L\n", "1: unknown word 'tall' in a part"},
      {"part a wide b\nlevel L\n", "1: part takes one name"},
      {"part a\n30\n", "2: part 'a' does not begin with a level line"},
      {"part a\nlevel L\npart a\nlevel L\n", "3: a second part named 'a'"},
      {"30\npart a\n", "part 'a' has no line"},
      {"# nothing\n", "the course has no line"},
  };
  for (const auto& c : cases) {
    std::vector<CourseLine> lines;
    std::string error;
    EXPECT_FALSE(ParseCourse(c.text, CheckPointNames(), lines, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_TRUE(lines.empty()) << c.text;
  }
}

// One run: a part of the course at a frame rate (ticks per frame).
struct CourseRunParam {
  std::string part;
  int ticksPerFrame = 1;
};

// Gives two runs per part, at 1 and 2 ticks per frame. GoogleTest calls it while registering the
// tests, before the suite is set up, so it may depend on the course file but not on SDL or the
// game copy.
std::vector<CourseRunParam> CourseRuns() {
  std::vector<CourseRunParam> runs;
  for (const std::string& part : CoursePartNames(ReadCourseFile())) {
    for (int ticks : {1, 2}) runs.push_back({part, ticks});
  }
  return runs;
}

// Each part runs after the way into the game and up to the next part, whatever its place.
TEST(CourseScriptTest, APartRunsAfterTheLinesBeforeTheFirst) {
  const std::string text = "check walking\npart one\nlevel L1\n5\npart two_2 wide # the second\nlevel L2\n7\n";
  std::vector<CourseLine> lines;
  std::string error;
  ASSERT_TRUE(ParseCourse(text, CheckPointNames(), lines, error)) << error;
  EXPECT_EQ(CoursePartNames(text), (std::vector<std::string>{"one", "two_2"}));
  const struct {
    const char* part;
    std::vector<int> lines;
  } cases[] = {{"one", {1, 3, 4}}, {"two_2", {1, 6, 7}}, {"three", {}}};
  // The second part runs on a 16:9 screen.
  std::vector<bool> wide;
  for (const CourseLine& line : lines) {
    if (line.kind == CourseLine::Kind::kPart) wide.push_back(line.wide);
  }
  EXPECT_EQ(wide, (std::vector<bool>{false, true}));
  for (const auto& c : cases) {
    std::vector<int> numbers;
    for (const CourseLine& line : CoursePart(lines, c.part)) numbers.push_back(line.line);
    EXPECT_EQ(numbers, c.lines) << c.part;
  }
}

// The game copy is written once and shared by all runs of the suite. What a run saves goes into a
// folder of its own.
class PlayThroughCourseTest : public ::testing::TestWithParam<CourseRunParam> {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(StartHeadlessSdl());
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    fixtures::TestGameCopyOptions options;
    options.flow.courseLevel = true;
    copyDir = WriteSuiteGameCopy(options);
    ASSERT_NE(copyDir, nullptr);
  }
  static void TearDownTestSuite() {
    delete copyDir;
    copyDir = nullptr;
  }
  static fixtures::TempDir* copyDir;
};

fixtures::TempDir* PlayThroughCourseTest::copyDir = nullptr;

TEST_P(PlayThroughCourseTest, EveryCheckPointHolds) {
  std::vector<CourseLine> lines;
  std::string error;
  // The error starts with its line number, so the message reads like "course.pad:12: ...".
  ASSERT_TRUE(ParseCourse(ReadCourseFile(), CheckPointNames(), lines, error)) << "course.pad:" << error;
  // Kept because CoursePart drops the part lines, and the wide flag is stored on them.
  const std::vector<CourseLine> allLines = lines;
  lines = CoursePart(lines, GetParam().part);
  ASSERT_FALSE(lines.empty());
  // A new folder for each run, so that no run starts with another's saves.
  fixtures::TempDir saves;
  CourseRun run(lines, GetParam().ticksPerFrame);
  const auto begin = std::chrono::steady_clock::now();
  // The intro's screens and movies play in the first part at each rate; the later parts begin
  // where the intro leaves, at the front end, and go on from there as the first does.
  const bool firstPart = GetParam().part == CoursePartNames(ReadCourseFile()).front();
  bool wide = false;
  for (const CourseLine& line : allLines) {
    if (line.kind == CourseLine::Kind::kPart && line.name == GetParam().part) wide = line.wide;
  }
  EXPECT_EQ(run.Run((*copyDir / "copy").string(), saves.Path(), !firstPart, wide), 0);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  // An exit code of 0 does not prove that the script got to its end; the game could have closed
  // before the last step.
  EXPECT_TRUE(run.Finished());
  std::string passed;
  for (const std::string& name : run.passed) passed += " " + name;
  std::printf("course part %s at %d fps: %.1f s; passed:%s\n", GetParam().part.c_str(), 60 / GetParam().ticksPerFrame,
              seconds, passed.c_str());
}

INSTANTIATE_TEST_SUITE_P(Parts, PlayThroughCourseTest, ::testing::ValuesIn(CourseRuns()),
                         [](const ::testing::TestParamInfo<CourseRunParam>& info) {
                           // Gives names such as one_60fps. GoogleTest accepts only letters,
                           // digits and underscores here, which fits the parser's refusal of a
                           // part called 'a-b'.
                           return info.param.part + "_" + std::to_string(60 / info.param.ticksPerFrame) + "fps";
                         });

}  // namespace
}  // namespace zov::testing

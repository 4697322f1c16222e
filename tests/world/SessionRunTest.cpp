#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "audio/sound/SoundVoice.h"
#include "audio/sound/XboxSound.h"
#include "base/GameGlobals.h"
#include "base/Random.h"
#include "effects/Destructable.h"
#include "effects/MarkInstance.h"
#include "effects/ScorchMark.h"
#include "hud/Hud.h"
#include "hud/HudElement.h"
#include "npcs/AiGroup.h"
#include "scene/NiBSPNode.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiRoom.h"
#include "scene/NiRoomGroup.h"
#include "scene/StreamService.h"
#include "characters/Player.h"
#include "scene/NiBsp.h"
#include "script/MemoryManager.h"
#include "script/NativeInfo.h"
#include "script/Program.h"
#include "shell/Pad.h"
#include "shell/PadSet.h"
#include "tests/fixtures/ScriptImageBuilder.h"
#include "tests/fixtures/StandInPlayer.h"
#include "tests/audio/sound/RecordingBackend.h"
#include "tests/fixtures/TestLevel.h"
#include "tests/fixtures/WavBuilder.h"
#include "tests/scene/SceneTestObjects.h"
#include "tests/world/PlayedLevel.h"
#include "tests/world/SessionTestKit.h"
#include "world/Camera.h"
#include "world/Def.h"
#include "world/DialoguePresenter.h"
#include "world/GameObject.h"
#include "world/Intermission.h"
#include "world/LevelData.h"
#include "world/CharBody.h"
#include "world/DefScene.h"
#include "world/LMSource.h"
#include "world/LightManager.h"
#include "world/LoadLevel.h"
#include "world/Physic.h"
#include "world/Stage.h"

namespace zov::game::test {
namespace {

using fixtures::ScriptImageBuilder;
constexpr float kFrame = 1.0f / 60.0f;

// Counts what each frame asked of the renderer.
class FrameRenderer : public ni::test::RecordingRenderer {
 public:
  void ClearBuffer(const float*, std::uint32_t flags) override {
    clears.push_back(flags);
    clearedBlack.push_back(background == ni::NiColor{});
  }
  void DisplayFrame() override { ++displays; }
  void SetBackgroundColor(const ni::NiColor& color) override { background = color; }
  void NextFrame() {
    clears.clear();
    clearedBlack.clear();
    displays = 0;
  }
  std::vector<std::uint32_t> clears;
  std::vector<bool> clearedBlack;
  int displays = 0;
  ni::NiColor background{1.0f, 1.0f, 1.0f};
};

// A word in the game heap that a script writes to.
struct Probe {
  Probe() : memory(script::MemoryManager::Alloc(4)) { std::memset(memory, 0, 4); }
  ~Probe() { script::MemoryManager::Free(memory); }
  std::uint32_t Address() const { return script::ToVmAddr(memory); }
  std::uint32_t Value() const {
    std::uint32_t v;
    std::memcpy(&v, memory, 4);
    return v;
  }
  void* memory;
};

// The main thread stores `first`, waits `seconds`, then stores `second`.
std::vector<std::uint8_t> WaitingScript(const Probe& probe, std::uint32_t first, float seconds, std::uint32_t second) {
  ScriptImageBuilder b;
  b.GlobalsSize(4);
  for (std::uint32_t value : {first, second}) {
    b.PushInt(value);
    b.PushInt(probe.Address());
    b.Pop(ScriptImageBuilder::Mode::kPopped, 0);
    if (value == first) {
      b.PushFloat(seconds);
      b.Wait();
    }
  }
  b.End();
  return b.File();
}

// --- TestLv from its files, one Tick and one Draw per frame ---

struct FrameState {
  bool loadingScreen;
  bool faderUp;
  float alpha;
  bool playable;
  int displays;
  std::size_t clears;
  float ageSeconds;
  std::uint32_t probe;
};

class SessionEndToEndTest : public ::testing::Test {
 protected:
  bool Load(fixtures::TestLevelOptions options) {
    options.replaceFiles["scripts\\TestLv.Zul"] = WaitingScript(probe, 1, 0.5f, 2);
    files = fixtures::WriteTestLevel(options);
    LevelLoadOptions load;
    load.readFile = files.MakeReader();
    load.renderer = &renderer;
    load.sound = &sound;
    const bool ok = LoadLevel("TestLv", load, loaded);
    if (!ok) ADD_FAILURE() << loaded.error;
    return ok;
  }
  // A level of its own whose script is `script`, loaded; null after a failure.
  std::unique_ptr<LoadedLevel> LoadOwnLevel(std::vector<std::uint8_t> script) {
    fixtures::TestLevelOptions options;
    options.replaceFiles["scripts\\TestLv.Zul"] = std::move(script);
    files = fixtures::WriteTestLevel(options);
    LevelLoadOptions load;
    load.readFile = files.MakeReader();
    load.renderer = &renderer;
    load.sound = &sound;
    auto level = std::make_unique<LoadedLevel>();
    if (!LoadLevel("TestLv", load, *level)) {
      ADD_FAILURE() << level->error;
      return nullptr;
    }
    return level;
  }
  // Runs frames until `until` holds after a frame (at most `limit` frames).
  template <typename Until>
  void Run(int limit, Until until) {
    Session& session = *loaded.GetSession();
    for (int n = 0; n < limit; ++n) {
      renderer.NextFrame();
      session.Tick();
      session.Draw(kFrame);
      frames.push_back({session.LoadingScreenUp(), session.fader.up, session.fader.alpha, session.IsPlayable(),
                        renderer.displays, renderer.clears.size(), session.ageSeconds, probe.Value()});
      if (until(session)) return;
    }
    FAIL() << "no end after " << limit << " frames";
  }
  // The first frame index from `from` on whose state satisfies `test`.
  template <typename Test>
  int First(int from, Test test) const {
    for (int n = from; n < static_cast<int>(frames.size()); ++n) {
      if (test(frames[static_cast<std::size_t>(n)])) return n;
    }
    return -1;
  }

  Probe probe;
  fixtures::TestLevelFiles files;
  FrameRenderer renderer;
  FakeSound sound;
  LoadedLevel loaded;
  std::vector<FrameState> frames;
};

TEST_F(SessionEndToEndTest, LoadingScreenAndTitleFaderRunTheirTimelineBeforePlay) {
  ASSERT_TRUE(Load({}));
  Session& session = *loaded.GetSession();
  Run(600, [](Session& s) { return s.phase == Session::kRunning; });
  const int running = static_cast<int>(frames.size()) - 1;
  ASSERT_TRUE(session.fader.up);
  EXPECT_FALSE(session.IsPlayable());

  Run(600, [](Session& s) { return !s.fader.up; });
  const int end = static_cast<int>(frames.size()) - 1;
  const int screenGone = First(running, [](const FrameState& f) { return !f.loadingScreen; });
  EXPECT_NEAR(screenGone - running, 60, 1) << "the one-second fade of the loading screen";
  const int fadeIn = First(running, [](const FrameState& f) { return f.alpha > 0.0f; });
  const int shown = First(fadeIn, [](const FrameState& f) { return f.alpha >= 1.0f; });
  const int fadeOut = First(shown, [](const FrameState& f) { return f.alpha < 1.0f; });
  EXPECT_NEAR(fadeIn - running, 45, 1) << "0.75 s wait";
  EXPECT_NEAR(shown - fadeIn, 60, 1) << "1.0 s fade in";
  EXPECT_NEAR(fadeOut - shown, 45, 1) << "0.75 s hold";
  EXPECT_NEAR(end - fadeOut, 60, 1) << "1.0 s fade out";

  // While the fader shows over a black screen, each frame clears once and presents nothing
  // itself; its last frame presents two black frames.
  EXPECT_EQ(frames[static_cast<std::size_t>(end - 1)].displays, 0);
  EXPECT_EQ(frames[static_cast<std::size_t>(end - 1)].clears, 1u);
  EXPECT_EQ(renderer.displays, 2);
  ASSERT_EQ(renderer.clears.size(), 3u);
  EXPECT_EQ(renderer.clears[1], 1u);
  EXPECT_EQ(renderer.clears[2], 1u);
  EXPECT_TRUE(renderer.clearedBlack[1] && renderer.clearedBlack[2]);

  for (int n = 0; n < end; ++n) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(frames[static_cast<std::size_t>(n)].playable);
    EXPECT_EQ(frames[static_cast<std::size_t>(n)].ageSeconds, 0.0f) << "the play clocks wait";
  }
  EXPECT_TRUE(frames.back().playable);
  EXPECT_EQ(probe.Value(), 1u) << "the script ran up to its wait, with no time passing";

  // Playable: the clocks advance and the half-second wait ends 30 ticks on.
  int ticks = 0;
  Run(100, [&ticks](Session&) { return ++ticks == 29; });
  EXPECT_EQ(probe.Value(), 1u);
  EXPECT_NEAR(session.ageSeconds, 29 * kFrame, 1e-4);
  EXPECT_EQ(session.levelSeconds, session.ageSeconds);
  Run(1, [](Session&) { return true; });
  EXPECT_EQ(probe.Value(), 2u) << "woken on the 30th tick of play";
}

TEST_F(SessionEndToEndTest, WithoutTheTitleImageTheLevelPlaysOnceTheLoadingScreenIsGone) {
  fixtures::TestLevelOptions options;
  options.dropFiles = {"images\\levels\\TestLv.nif"};
  ASSERT_TRUE(Load(options));
  Run(600, [](Session& s) { return s.phase == Session::kRunning; });
  const int running = static_cast<int>(frames.size()) - 1;
  Run(600, [](Session& s) { return s.IsPlayable(); });
  const int playable = static_cast<int>(frames.size()) - 1;
  EXPECT_FALSE(frames[static_cast<std::size_t>(playable)].loadingScreen);
  EXPECT_TRUE(frames[static_cast<std::size_t>(playable - 1)].loadingScreen);
  EXPECT_NEAR(playable - running, 60, 1);
  EXPECT_FALSE(frames[static_cast<std::size_t>(running)].faderUp) << "a fader with nothing to show ends unseen";
}

// A script without an exit label runs its main code again as its exit code when the level
// goes: here that asks for the next level. The ask made in play reaches the App's callback;
// the one made while the level is torn down reaches no Session, which has gone by then.
TEST_F(SessionEndToEndTest, ALevelChangeAskedByTheExitCodeIsDroppedWhenTheLevelGoes) {
  ScriptImageBuilder b;
  b.GlobalsSize(4);
  b.PushString("Level2-1");
  b.Native(0, 161);
  b.PushFloat(100.0f);
  b.Wait();
  b.End();
  auto level = LoadOwnLevel(b.File());
  ASSERT_NE(level, nullptr);
  std::vector<std::string> asked;
  level->level->LevelFinishedCallback = [&asked](const char* next, int) { asked.emplace_back(next); };
  Session& session = *level->GetSession();
  for (int n = 0; n < 1200 && asked.empty(); ++n) {
    session.Tick();
    session.Draw(kFrame);
  }
  ASSERT_EQ(asked, (std::vector<std::string>{"Level2-1"}));
  level.reset();
  EXPECT_EQ(asked.size(), 1u);
}

// The exit code runs late in the level's teardown, after the progress slot that outlives the
// level has been settled. What it asks of the host then (a replay, the death context once the
// lives run out, a level) must reach no one, and the slot must stay settled: a replay flag
// left in it would hand the next level's starting state to the level after that.
TEST_F(SessionEndToEndTest, TheExitCodesRequestsToTheHostComeToNothing) {
  ScriptImageBuilder b;
  b.GlobalsSize(4);
  const ScriptImageBuilder::Label tick = b.Here();
  b.PushFloat(0.0f);
  b.Wait();
  b.Jump(tick);
  const ScriptImageBuilder::Label exit = b.NewLabel();
  b.Bind(exit);
  b.Native(0, 160);  // ZsReplayLevel
  b.Native(0, 329);  // ZsDeductLives, below 0
  b.PushString("Level2-1");
  b.Native(0, 161);  // ZsChangeLevel
  b.End();
  b.Exit(exit);
  ProgressTextSlot slot;  // the host's, which outlives the level
  slot.applied = "started with";
  auto level = LoadOwnLevel(b.File());
  ASSERT_NE(level, nullptr);
  std::vector<std::string> asked;
  LevelData& data = *level->level;
  data.ProgressText = &slot;
  data.Lives = 0;
  data.PendingLevelCallback = [&asked](const char* next) { asked.push_back(std::string("next ") + next); };
  data.SwitchContextCallback = [&asked](const char* context) { asked.push_back(std::string("context ") + context); };
  data.LevelFinishedCallback = [&asked](const char* next, int) { asked.push_back(std::string("finish ") + next); };
  Session& session = *level->GetSession();
  for (int n = 0; n < 10; ++n) session.Tick();
  ASSERT_TRUE(asked.empty());
  level.reset();
  EXPECT_TRUE(asked.empty()) << asked.front();
  EXPECT_FALSE(slot.replay);
  EXPECT_FALSE(slot.applied.has_value());
  EXPECT_FALSE(slot.pending.has_value());
}

// --- The world update, the draw's branches and the stage streaming on a bare level ---

class LoggingCharacter : public LoggedCharacter {
 public:
  LoggingCharacter(LevelData* level, CharacterDef* def, std::string tag, Log* log, bool diesInPhase1 = false)
      : LoggedCharacter(level, def, std::move(tag), log), diesInPhase1(diesInPhase1) {}
  using LoggedCharacter::Update;
  bool Update(float dt, int phase) override {
    EXPECT_EQ(dt, TickLength);
    std::string line = tag + " " + std::to_string(phase);
    // The ticks the watched AI group has run by now.
    if (group != nullptr) line += " ai " + std::to_string(std::lround(group->roleTimer / TickLength));
    log->push_back(line);
    return !(phase == 1 && diesInPhase1);
  }
  bool PostUpdate() override {
    log->push_back("post " + tag);
    return keepAfterFrame;
  }
  bool diesInPhase1;
  bool keepAfterFrame = true;
  const AiGroup* group = nullptr;
};

class LoggingObject : public TestObject {
 public:
  LoggingObject(LevelData* level, Def* def, std::string tag, Log* log, bool keep = true)
      : TestObject(level, def, std::move(tag), log), keep(keep) {}
  bool Update() override {
    log->push_back("update " + tag);
    return keep;
  }
  bool PostUpdate() override {
    log->push_back("post " + tag);
    return keep;
  }
  bool keep;
};

class LoggingDialogue : public DialoguePresenter {
 public:
  explicit LoggingDialogue(Log* log) : log(log) {}
  bool Play(Dialogue*) override { return false; }
  void Stop() override {}
  void Reset() override {}
  void CreateSubtitles(const FileReader&, ni::NiRenderer*) override {}
  void DrawSubtitles() override {}
  void Update(float dt) override {
    EXPECT_EQ(dt, TickLength);
    log->push_back("dialogue");
  }
  Log* log;
};

// A HUD whose one element logs when the Hud updates and draws it.
class LoggingElement : public HudElement {
 public:
  LoggingElement(Hud* hud, Log* log) : HudElement(hud, "logging"), log(log) {}
  void Update() override { log->push_back("hud"); }
  void Draw() override { log->push_back("hud draw"); }
  Log* log;
};

std::shared_ptr<Hud> LoggingHud(Log* log) {
  auto hud = std::make_shared<Hud>(nullptr, Hud::FileReader{});
  hud->ownedElements.push_back(std::make_unique<LoggingElement>(hud.get(), log));
  return hud;
}

class SessionRunTest : public ::testing::Test {
 protected:
  SessionRunTest() {
    level().Renderer = &renderer;
    rig.session().phase = Session::kRunning;  // its load done
  }
  ~SessionRunTest() override {
    level().HudRef.reset();
    level().DialogueRef.reset();
  }
  LevelData& level() { return rig.level(); }
  Session& session() { return rig.session(); }
  // Makes the level run `bytes` as its script.
  // An active AI group of the level, which runs while the level has a player.
  AiGroup& ActiveGroup() {
    level().Player = &player;
    auto group = std::make_shared<AiGroup>("squad");
    group->active = true;
    level().AiGroups.push_back(group);
    return *group;
  }
  void SetScript(const std::vector<std::uint8_t>& bytes) {
    auto* program = new (script::MemoryManager::Alloc(sizeof(script::Program))) script::Program();
    ASSERT_TRUE(program->Load(bytes.data(), bytes.size()));
    program->Start();
    level().Script = program;
  }

  Log log;
  FrameRenderer renderer;
  TestDef def{"Thing"};
  TestCharacterDef figure{"figure", nullptr};
  fixtures::StandInPlayer player;
  SessionLevel rig;
};

TEST_F(SessionRunTest, UpdateRunsItsStepsInOrder) {
  const AiGroup& group = ActiveGroup();
  (new LoggingCharacter(&level(), &figure, "A", &log, true))->group = &group;
  new LoggingCharacter(&level(), &figure, "B", &log);
  (new LoggingObject(&level(), &def, "o1", &log, false))->SetOwner(&level());
  (new LoggingObject(&level(), &def, "o2", &log))->SetOwner(&level());
  level().DialogueRef = std::make_shared<LoggingDialogue>(&log);
  level().HudRef = LoggingHud(&log);
  input::PadSet pads;
  input::Pad pad(&pads, 0);
  pads.pads[0] = &pad;
  pad.buttons[0].lockCount = 3;
  level().Pads = &pads;
  level().PhysicRef = std::make_shared<phys::Physic>();
  Probe probe;
  SetScript(WaitingScript(probe, 1, 10.0f, 2));
  log.clear();

  session().Update();
  EXPECT_EQ(log, (Log{"A 0 ai 1", "B 0", "update o1", "object o1", "update o2", "dialogue", "A 1 ai 1", "character A",
                      "B 1", "hud"}))
      << "an object or character that answers false goes at once and the walk goes on";
  EXPECT_EQ(level().Characters.size(), 1u);
  EXPECT_EQ(pad.buttons[0].lockCount, 2) << "pad 0 stands in for a missing active pad";
  EXPECT_EQ(probe.Value(), 1u);
  EXPECT_EQ(session().ageSeconds, TickLength);
  EXPECT_EQ(session().levelSeconds, TickLength);
  level().Pads = nullptr;
}

TEST_F(SessionRunTest, TheClocksCarryIntoTheHour) {
  // The clocks as a long play leaves them, a moment before the hour.
  session().ageSeconds = 3599.99f;
  session().levelSeconds = 3599.99f;
  session().levelHours = 4;
  session().Update();
  EXPECT_EQ(session().ageHours, 1);
  EXPECT_EQ(session().levelHours, 5);
  EXPECT_GT(session().ageSeconds, 0.0f);
  EXPECT_LT(session().ageSeconds, 0.01f);
}

TEST_F(SessionRunTest, WhileTheFaderIsUpOnlyTheScriptsRunWithoutTime) {
  const AiGroup& group = ActiveGroup();
  Probe probe;
  SetScript(WaitingScript(probe, 1, 0.1f, 2));
  session().fader.up = true;  // the title up, as the session raises it with its image
  session().fader.shown = true;
  session().fader.StartFadeIn();
  for (int n = 0; n < 100; ++n) session().Tick();
  EXPECT_EQ(probe.Value(), 1u) << "the thread ran to its wait and sleeps on";
  EXPECT_EQ(group.roleTimer, 0.0f) << "the AI group did not run";
  EXPECT_EQ(session().ageSeconds, 0.0f);
  EXPECT_EQ(session().levelSeconds, 0.0f);
  EXPECT_NEAR(session().fader.delay, 0.75f - 100 * TickLength, 1e-4) << "the fader's wait counts down by ticks";

  session().fader.Destroy();
  for (int n = 0; n < 7; ++n) session().Tick();
  EXPECT_EQ(probe.Value(), 2u);
  EXPECT_NEAR(group.roleTimer, 7 * TickLength, 1e-5f);
}

TEST_F(SessionRunTest, AnIntermissionFrameIsFollowedByFiveBlackFrames) {
  Intermission intermission;
  level().IntermissionRef = &intermission;
  level().HudRef = LoggingHud(&log);
  (new LoggingObject(&level(), &def, "o1", &log))->SetOwner(&level());
  intermission.Prepare("movie.avi");
  intermission.Start();
  log.clear();

  session().Draw(kFrame);
  EXPECT_EQ(session().blackFrames, 5);
  EXPECT_TRUE(log.empty()) << "only the intermission's camera";
  intermission.Reset();
  for (int n = 0; n < 5; ++n) {
    SCOPED_TRACE(n);
    renderer.NextFrame();
    session().Draw(kFrame);
    EXPECT_EQ(renderer.clears, (std::vector<std::uint32_t>{1u}));
    EXPECT_TRUE(renderer.clearedBlack[0]);
  }
  EXPECT_TRUE(log.empty());
  renderer.NextFrame();
  session().Draw(kFrame);
  EXPECT_EQ(log, (Log{"post o1", "hud draw"}));
  EXPECT_EQ(renderer.clears, (std::vector<std::uint32_t>{FrameClearFlags}));
}

TEST_F(SessionRunTest, FrameObjectsWaitWhilePausedAndOnlyCharactersGo) {
  (new LoggingObject(&level(), &def, "o1", &log, false))->SetOwner(&level());
  auto* character = new LoggingCharacter(&level(), &figure, "c", &log);
  character->keepAfterFrame = false;
  character->SetOwner(&level());
  (new LoggingObject(&level(), &def, "o2", &log))->SetOwner(&level());
  log.clear();
  bool paused = true;
  rig.loaded.options.isPaused = [&paused] { return paused; };
  session().Draw(kFrame);
  EXPECT_TRUE(log.empty());
  paused = false;
  session().Draw(kFrame);
  EXPECT_EQ(log, (Log{"post o1", "post c", "character c", "post o2"}));
  EXPECT_TRUE(level().Characters.empty());
  log.clear();
  session().Draw(kFrame);
  EXPECT_EQ(log, (Log{"post o1", "post o2"})) << "an object that is no character stays";
}

// --- Stage streaming: four chained stages, each in a room of its own along x ---

ni::NiPointer<ni::NiAVObject> Wall(float nx, float d) {
  ni::NiPointer<ni::NiWall> wall = ni::NiNew<ni::NiWall>();
  wall->worldPlane.normal = ni::NiPoint3{nx, 0.0f, 0.0f};
  wall->worldPlane.constant = d;
  return ni::NiPointer<ni::NiAVObject>(wall.Get());
}

struct StreamCase {
  const char* name;
  const char* level;
  const char* current;        // before the move
  float cameraX;               // room k spans x from 10k to 10k + 10
  float playerX;               // < -100: no player
  const char* respawn;         // stage name or ""
  const char* respawnPointIn;  // stage whose room holds a respawn point, or ""
  std::vector<const char*> loaded;  // stages there before the move
  const char* currentAfter;
  std::vector<std::string> trace;
  std::vector<std::string> stagesAfter;
};

class StreamingTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamingTest, KeepsTheStagesAroundTheCamera) {
  const StreamCase& c = GetParam();
  const char* names[] = {"StageA", "StageB", "StageC", "StageD"};
  std::vector<std::string> trace;
  fixtures::TestLevelOptions options;
  options.chainedStages = {"StageB", "StageC", "StageD"};
  const fixtures::TestLevelFiles files = fixtures::WriteTestLevel(options);
  stream::Service service(files.MakeReader(), &trace);
  stream::Service* previous = stream::CurrentService();
  stream::CurrentService() = &service;
  {
    LoadedLevel loaded;
    loaded.session = std::make_unique<Session>(&loaded.options, &loaded, &service);
    LevelData& level = *loaded.level;
    level.Name = c.level;
    ni::NiPointer<ni::NiCamera> sceneCamera = ni::NiNew<ni::NiCamera>();
    level.CameraRef = std::make_shared<Camera>(&level);
    level.CameraRef->SetNiCamera(sceneCamera.Get());
    const ni::NiPoint3 cameraPoint{c.cameraX, 0.0f, 0.0f};
    level.CameraRef->SetStatic(&cameraPoint, nullptr);
    fixtures::StandInPlayer player;
    player.SetTranslate(ni::NiPoint3{c.playerX, 0.0f, 0.0f});
    if (c.playerX > -100.0f) level.Player = &player;

    level.Rooms = ni::NiNew<ni::NiRoomGroup>();
    std::vector<ni::NiPointer<ni::NiRoom>> rooms;
    for (int k = 0; k < 4; ++k) {
      ni::NiPointer<ni::NiRoom> room = ni::NiNew<ni::NiRoom>();
      room->walls = {Wall(1.0f, 10.0f * static_cast<float>(k)), Wall(-1.0f, -10.0f * static_cast<float>(k + 1))};
      level.Rooms->rooms.push_back(room);
      rooms.push_back(room);
    }
    for (const char* name : c.loaded) {
      Stage* stage = level.CreateStage(name);
      const int k = static_cast<int>(std::find(std::begin(names), std::end(names), std::string(name)) - names);
      stage->FilledRooms.push_back(rooms[static_cast<std::size_t>(k)]);
      stage->LinkEnd = k < 3 ? names[k + 1] : "";
      stage->LinkStart = k > 0 ? names[k - 1] : "";
    }
    level.CurrentStage = level.FindStage(c.current);
    level.RespawnStage = level.PreviousRespawnStage = level.FindStage(c.respawn);
    auto triggers = std::make_shared<FakeTriggerManager>();
    Waypoint spot{{}, 0.0f, "Respawn"};
    if (c.respawnPointIn[0] != '\0') {
      auto point = std::make_unique<Trigger>();
      point->bound = &spot;  // its waypoint, as the trigger manager binds a respawn point
      const int k = static_cast<int>(std::find(std::begin(names), std::end(names), std::string(c.respawnPointIn)) - names);
      triggers->positions[point.get()] = ni::NiPoint3{10.0f * static_cast<float>(k) + 5.0f, 0.0f, 0.0f};
      level.RespawnPoints.push_back(point.get());
      triggers->entries.push_back(std::move(point));
    }
    level.TriggerManagerRef = triggers;

    loaded.session->StreamStages();
    ASSERT_NE(level.CurrentStage, nullptr);
    EXPECT_EQ(level.CurrentStage->Name, c.currentAfter);
    std::vector<std::string> streaming;
    for (const std::string& line : trace) {
      if (line.rfind("STAGE ", 0) == 0 || line.rfind("UNLOAD ", 0) == 0) streaming.push_back(line);
    }
    EXPECT_EQ(streaming, c.trace);
    std::vector<std::string> after;
    for (const auto& stage : level.Stages) after.push_back(stage->Name);
    EXPECT_EQ(after, c.stagesAfter);
    level.Player = nullptr;
    level.RespawnPoints.clear();
  }
  stream::CurrentService() = previous;
}

INSTANTIATE_TEST_SUITE_P(
    Session, StreamingTest,
    ::testing::Values(
        StreamCase{"the stage left goes", "TestLv", "StageB", 25.0f, -200.0f, "", "", {"StageA", "StageB", "StageC"},
                   "StageC", {"STAGE StageD c43e8 0", "UNLOAD StageA 0", "UNLOAD StageB 0"},
                   {"StageC", "StageD"}},
        StreamCase{"the respawn stage stays", "TestLv", "StageB", 25.0f, -200.0f, "StageB", "",
                   {"StageA", "StageB", "StageC"}, "StageC", {"STAGE StageD c43e8 0", "UNLOAD StageA 0"},
                   {"StageB", "StageC", "StageD"}},
        StreamCase{"a respawn stage one further back keeps the stage between", "TestLv", "StageB", 25.0f, -200.0f,
                   "StageA", "", {"StageA", "StageB", "StageC"}, "StageC", {"STAGE StageD c43e8 0"},
                   {"StageA", "StageB", "StageC", "StageD"}},
        StreamCase{"unless a respawn point lies in it", "TestLv", "StageB", 25.0f, -200.0f, "StageA", "StageB",
                   {"StageA", "StageB", "StageC"}, "StageC", {"STAGE StageD c43e8 0", "UNLOAD StageB 0"},
                   {"StageA", "StageC", "StageD"}},
        StreamCase{"a camera outside every room changes nothing", "TestLv", "StageB", -50.0f, -200.0f, "", "",
                   {"StageA", "StageB", "StageC"}, "StageB", {}, {"StageA", "StageB", "StageC"}},
        StreamCase{"Level4-1 follows the player", "level4-1", "StageA", 25.0f, 15.0f, "", "",
                   {"StageA", "StageB", "StageC"}, "StageB", {"STAGE StageD c44a5 0", "UNLOAD StageA 0"},
                   {"StageB", "StageC", "StageD"}}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return "Case" + std::to_string(info.index); });

// --- A stage streamed out and back in, as the camera moves ---

// The Player stands in the water of StageB (its own collision); a script turns a static
// camera, as a cutscene would, far into StageC's room (StageB streams out while the Player
// sleeps, far from the camera), far into StageA's (StageB streams back in) and near the
// Player in StageB's room (StageC streams in, the Player wakes in the new load's water),
// three times over.
std::vector<std::uint8_t> FarCameraScript() {
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  auto call = [&b](std::uint32_t index, const std::vector<std::string>& names, const std::vector<float>& numbers) {
    for (const std::string& name : names) b.PushString(name);
    for (float number : numbers) b.PushFloat(number);
    b.Native(0, index);
    const script::NativeInfo* row = script::FindNative(0, index);
    if (row != nullptr && row->retBytes > 0) b.PopBlock(ScriptImageBuilder::kGlobals, 0, row->retBytes);
  };
  call(326, {"Start"}, {});  // ZsSetRespawnStageFromTargetable: StageA stays throughout
  CarryThePlayerIntoStageB(b);  // into the pool
  WaitSeconds(b, 1.0f);
  for (int round = 0; round < 3; ++round) {
    for (const char* spot : {"FarC", "FarA", "NearB"}) {
      call(237, {spot}, {});  // ZsSetStaticCam
      WaitSeconds(b, 1.0f);
    }
  }
  b.End();
  return b.File();
}

TEST(StageStreamingTest, AStageBackThreeTimesHoldsOneLoadsContentAndNoBodyNamesItsOldTree) {
  fixtures::TestLevelOptions options;
  options.floorPatches = true;  // the surface classes, water among them
  options.fullEffects = true;
  options.chainedStages = {"StageB", "StageC"};
  options.stageRooms = true;
  options.chainedStageContent = true;
  // The far ones lie each more than the Player's draw distance (250) from the pool at
  // (40, 0, 0); from the near one in StageB's room the Player stands in the pool awake.
  options.triggerPlaces = {{"FarA", 0.0f, 5.0f, -300.0f}, {"FarC", 90.0f, 5.0f, 300.0f}, {"NearB", 40.0f, 5.0f, 30.0f}};
  options.replaceFiles["scripts\\TestLv.Zul"] = FarCameraScript();
  const fixtures::TestLevelFiles files = fixtures::WriteTestLevel(options);
  FakeSound sound;
  PlayedLevel played(files, sound);
  ASSERT_TRUE(played.Ok());
  LevelData& level = played.Level();
  ASSERT_NE(level.Player, nullptr);

  auto lampsB = [&level] {
    int n = 0;
    const float x = fixtures::kStageRoomSplits[0] + 20.0f + fixtures::kChainedLamp[0];
    for (LMSource* source = level.LightManagerRef->FirstSource; source != nullptr; source = source->NextSource) {
      n += source->local.translation == ni::NiPoint3{x, fixtures::kChainedLamp[1], fixtures::kChainedLamp[2]};
    }
    return n;
  };
  auto namesDeadTree = [&level] {
    const phys::CharBody& body = *level.Player->body;
    for (int i = 0; i < phys::CharBody::kContactSlots && body.contactFlagBytes[i] != phys::CharBody::kEmptySlot; ++i) {
      const ni::NiBsp* named = body.contactSlots[i].bsp;
      if (named == nullptr) continue;
      bool alive = false;
      for (const ni::NiBsp* tree = ni::NiBsp::GetListHead(); tree != nullptr; tree = tree->next) alive = alive || tree == named;
      if (!alive) return true;
    }
    return false;
  };

  const phys::CharBody& body = *level.Player->body;
  int loads = 0, unloads = 0;
  bool wasIn = true;
  bool inItsWater = false;    // at the last frame's end: a water contact on StageB's tree
  int wentUnderThePlayer = 0;  // unloads while the Player stood in StageB's water
  int asleepAfter = 0;         // ... and slept the frame after
  bool justWent = false;
  for (int n = 0; n < 12 * 60; ++n) {
    played.Frame();
    asleepAfter += justWent && !body.active;
    const Stage* b = level.FindStage("StageB");
    const bool in = b != nullptr && b->Loaded;
    loads += in && !wasIn;
    unloads += wasIn && !in;
    justWent = wasIn && !in && inItsWater;
    wentUnderThePlayer += justWent;
    wasIn = in;
    inItsWater = in && body.contactFlagBytes[0] == 2 && body.contactSlots[0].bsp == b->Bsp.Get();
    const int expected = in ? 1 : 0;
    ASSERT_EQ(played.Count("effect_PowerCordSparks"), expected) << "frame " << n << ", StageB loads " << loads;
    ASSERT_EQ(played.Count("effect_SteamEmitter"), expected) << "frame " << n << ", StageB loads " << loads;
    ASSERT_EQ(lampsB(), expected) << "frame " << n << ", StageB loads " << loads;
    ASSERT_FALSE(namesDeadTree()) << "frame " << n << ", StageB unloads " << unloads;
  }
  EXPECT_EQ(wentUnderThePlayer, 3) << "each time StageB went, the Player stood in its water";
  EXPECT_EQ(asleepAfter, 3) << "and slept, far from the camera";
  EXPECT_EQ(unloads, 3);
  EXPECT_EQ(loads, 3);
}


// The camera goes round StageB's room, StageC's and StageA's, as long as a level is played:
// StageC streams in as the camera reaches StageB's room (the stage after it), StageB streams
// out in StageC's and in again in StageA's (the respawn stage, which stays), as StageC goes:
// StageB and StageC load by turns, 600 loads in all. Every load's collision tree takes a
// triangle ID range of its own: no two loaded trees' ranges meet, and the collected
// triangles' range below the lowest tree stays above 0. (The streaming lets the stage beyond
// go in the pass that asks for the other, before its file arrives, so each load finds the
// same trees loaded.)
TEST(StageStreamingTest, SixHundredStageLoadsByTurnsKeepTheTreesTriangleIdsApart) {
  ScriptImageBuilder script;
  script.GlobalsSize(16);
  script.PushString("Start");
  script.Native(0, 326);  // ZsSetRespawnStageFromTargetable: StageA stays throughout
  script.End();
  fixtures::TestLevelOptions options;
  options.chainedStages = {"StageB", "StageC"};
  options.stageRooms = true;
  options.replaceFiles["scripts\\TestLv.Zul"] = script.File();
  const fixtures::TestLevelFiles files = fixtures::WriteTestLevel(options);
  FakeSound sound;
  PlayedLevel played(files, sound);
  ASSERT_TRUE(played.Ok());
  LevelData& level = played.Level();
  ASSERT_TRUE(level.CameraRef);
  auto loaded = [&level](const char* name) {
    const Stage* stage = level.FindStage(name);
    return stage != nullptr && stage->Loaded;
  };
  struct Spot {
    ni::NiPoint3 at;
    bool b, c;  // which of StageB and StageC the streaming leaves loaded there
  };
  const Spot spots[3] = {{{40.0f, 5.0f, 30.0f}, true, true}, {{90.0f, 5.0f, 300.0f}, false, true},
                         {{0.0f, 5.0f, -300.0f}, true, false}};
  int loads = 0;
  bool wasB = loaded("StageB"), wasC = loaded("StageC");
  std::string wrong;
  for (int move = 0; loads < 600 && wrong.empty(); ++move) {
    const Spot& spot = spots[move % 3];
    level.CameraRef->SetStatic(&spot.at, nullptr);  // as a script's static camera
    int frames = 0;
    for (; frames < 60 && !(loaded("StageB") == spot.b && loaded("StageC") == spot.c); ++frames) {
      played.Frame();
      const bool b = loaded("StageB"), c = loaded("StageC");
      loads += (b && !wasB) + (c && !wasC);
      wasB = b;
      wasC = c;
      std::vector<std::uint32_t> bases;
      for (const ni::NiBsp* tree = ni::NiBsp::GetListHead(); tree != nullptr; tree = tree->next) bases.push_back(tree->triangleIdBase);
      std::sort(bases.begin(), bases.end());
      for (std::size_t i = 0; i < bases.size() && wrong.empty(); ++i) {
        if (bases[i] < 0x400000u || (i > 0 && bases[i] - bases[i - 1] < 0x400000u)) {
          wrong = "load " + std::to_string(loads) + ": a tree's IDs from " + std::to_string(bases[i]);
        }
      }
      if (wrong.empty() && !bases.empty() && ni::NiBsp::ComputeCollectedIdBase(0) >= bases.front()) {
        wrong = "load " + std::to_string(loads) + ": the collected triangles' IDs wrap below 0";
      }
    }
    if (frames == 60) wrong = "move " + std::to_string(move) + ": the stages did not stream as the camera asked";
  }
  EXPECT_EQ(wrong, "");
  EXPECT_GE(loads, 600);
}

// --- What a stage holds on each road by which it lets go: its respawn, its stream-out ---

// StageB of the test above with the places a script acts on: the trigger node "HumB" and
// the waypoint "SpotB" on its floor.
fixtures::TestLevelOptions CyclingStageOptions(std::vector<std::uint8_t> script) {
  fixtures::TestLevelOptions options;
  options.fullEffects = true;  // the Defs of the marker effects
  options.chainedStages = {"StageB", "StageC"};
  options.stageRooms = true;
  options.chainedStageContent = true;
  const float b = fixtures::kStageRoomSplits[0] + 20.0f;
  options.chainedTriggerPlaces = {{"HumB", b, 3.0f, 10.0f}};
  options.chainedWaypoints = {{"SpotB", b, 0.0f, -10.0f}};
  options.triggerPlaces = {{"FarA", 0.0f, 5.0f, -300.0f}, {"FarC", 90.0f, 5.0f, 300.0f}, {"NearB", b, 5.0f, 30.0f}};
  options.replaceFiles["scripts\\TestLv.Zul"] = std::move(script);
  return options;
}

// The level of those options in play.
class CyclingStageLevel : public PlayedLevel {
 public:
  using PlayedLevel::PlayedLevel;
  bool StageBIn() const {
    const Stage* b = Level().FindStage("StageB");
    return b != nullptr && b->Loaded;
  }
};

// After `first`, the script puts the Player on StageB's floor (the camera follows: StageB is
// the current stage, StageC comes in), then its camera takes StageB out (far into StageC's
// room) and back in (far into StageA's, then near StageB) `rounds` times, as the test above
// does; `whileIn` runs each time StageB is in, followed by half a second: a second after
// the Player's move and after each return. Global 0 takes what the natives return.
std::vector<std::uint8_t> CyclingStageScript(int rounds, const std::function<void(ScriptImageBuilder&)>& whileIn,
                                             const std::function<void(ScriptImageBuilder&)>& first = {}) {
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  if (first) first(b);
  auto staticCam = [&](const char* spot) {
    b.PushString(spot);
    b.Native(0, 237);  // ZsSetStaticCam
    WaitSeconds(b, 1.0f);
  };
  b.PushString("Start");
  b.Native(0, 326);  // ZsSetRespawnStageFromTargetable: StageA stays throughout
  CarryThePlayerIntoStageB(b);
  WaitSeconds(b, 1.0f);
  for (int round = 0; round <= rounds; ++round) {
    whileIn(b);
    WaitSeconds(b, 0.5f);
    if (round == rounds) break;
    for (const char* spot : {"FarC", "FarA", "NearB"}) staticCam(spot);
  }
  b.End();
  return b.File();
}

TEST(StageStreamingTest, AStagesRespawnKeepsItsMarkerEffectsAndItsUnloadStillTakesThem) {
  Probe respawns;  // the script counts its respawns of StageB here
  int made = 0;
  // Twice on the first load (the kept effects respawned again), once on each later one.
  std::vector<std::uint8_t> script = CyclingStageScript(2, [&](ScriptImageBuilder& b) {
    const int times = made == 0 ? 2 : 1;
    for (int k = 0; k < times; ++k) {
      b.PushString("StageB");
      b.Native(0, 321);  // ZsRespawnStage
      b.PopBlock(ScriptImageBuilder::kGlobals, 0, 4);
      b.PushInt(static_cast<std::uint32_t>(++made));
      b.PushInt(respawns.Address());
      b.Pop(ScriptImageBuilder::Mode::kPopped, 0);
      b.PushFloat(0.5f);
      b.Wait();
    }
  });
  const fixtures::TestLevelFiles files = fixtures::WriteTestLevel(CyclingStageOptions(std::move(script)));
  FakeSound sound;
  CyclingStageLevel level(files, sound);
  ASSERT_TRUE(level.Ok());

  int loads = 0, unloads = 0;
  bool wasIn = level.StageBIn();
  ASSERT_TRUE(wasIn);
  std::uint32_t seen = 0;
  for (int n = 0; n < 14 * 60; ++n) {
    level.Frame();
    const bool in = level.StageBIn();
    loads += in && !wasIn;
    unloads += wasIn && !in;
    wasIn = in;
    if (respawns.Value() != seen) {
      seen = respawns.Value();
      ASSERT_TRUE(in) << "respawn " << seen << " came while StageB was out";
    }
    const int expected = in ? 1 : 0;
    ASSERT_EQ(level.Count("effect_PowerCordSparks"), expected) << "frame " << n << ", StageB loads " << loads
                                                               << ", respawns " << seen;
    ASSERT_EQ(level.Count("effect_SteamEmitter"), expected) << "frame " << n << ", StageB loads " << loads
                                                            << ", respawns " << seen;
  }
  EXPECT_EQ(seen, 4u);
  EXPECT_EQ(unloads, 2);
  EXPECT_EQ(loads, 2);
}

// The hum the placed-loop tests loop: a tenth of a second of silence in the level's files,
// loaded by the script's first word into global 4 and looped on a place by name.
void AddTheHum(fixtures::TestLevelOptions& options) {
  options.replaceFiles["Sounds\\Hum.wav"] = fixtures::WavBuilder::Pcm16(1, 22050, std::vector<std::int16_t>(2205, 0));
}

void LoadTheHum(ScriptImageBuilder& b) {
  b.PushString("Sounds\\Hum.wav");
  b.PushInt(0);
  b.Native(0, 85);  // ZsLoadSound, not streamed, into global 4
  b.PopBlock(ScriptImageBuilder::kGlobals, 4, 4);
}

void LoopTheHumOn(ScriptImageBuilder& b, const char* place) {
  b.Push(ScriptImageBuilder::kGlobals, 4);  // the sample
  b.PushString(place);
  b.PushInt(1);
  b.Native(0, 91);  // ZsPlay3DSFX, looped
  b.PopBlock(ScriptImageBuilder::kGlobals, 0, 4);
}

TEST(StageStreamingTest, AStagesUnloadEndsTheLoopsAScriptPlacedOnItsTriggerNodeAndWaypoint) {
  // At every stream-in the script starts a loop on StageB's trigger node and on its waypoint.
  std::vector<std::uint8_t> script = CyclingStageScript(
      3,
      [](ScriptImageBuilder& b) {
        for (const char* place : {"HumB", "SpotB"}) LoopTheHumOn(b, place);
      },
      [](ScriptImageBuilder& b) {
        LoadTheHum(b);
      });
  fixtures::TestLevelOptions options = CyclingStageOptions(std::move(script));
  AddTheHum(options);
  const fixtures::TestLevelFiles files = fixtures::WriteTestLevel(options);
  sound::RecordingBackend backend;
  sound::XboxSound xbox(&backend, files.MakeReader());
  CyclingStageLevel level(files, xbox);
  ASSERT_TRUE(level.Ok());
  LevelData& data = level.Level();

  // Live loops of the entry named `place`; `onNode` is set when one follows a node.
  bool onNode = false;
  auto loops = [&](const char* place) {
    const Trigger* entry = data.TriggerManagerRef->Find(place);
    int n = 0;
    for (const sound::SoundVoice* voice : xbox.Engine().Voices()) {
      if (entry == nullptr || voice->owner != entry || voice->loop == 0 || voice->finished != 0) continue;
      ++n;
      onNode = onNode || voice->node;
    }
    return n;
  };
  int loads = 0, unloads = 0;
  std::map<std::string, int> heardIn;  // frames a loop played on the place while StageB was in
  bool wasIn = level.StageBIn();
  ASSERT_TRUE(wasIn);
  for (int n = 0; n < 14 * 60; ++n) {
    level.Frame();
    const bool in = level.StageBIn();
    loads += in && !wasIn;
    unloads += wasIn && !in;
    wasIn = in;
    for (const char* place : {"HumB", "SpotB"}) {
      if (in) {
        onNode = false;
        const int playing = loops(place);
        ASSERT_LE(playing, 1) << "frame " << n << ", StageB loads " << loads << ": loops on " << place;
        heardIn[place] += playing;
        // The trigger node's loop follows the node; the waypoint's plays at its point.
        if (playing > 0) {
          ASSERT_EQ(onNode, std::string(place) == "HumB") << "frame " << n << ": " << place;
        }
      } else {
        ASSERT_EQ(loops(place), 0) << "frame " << n << ", StageB unloads " << unloads
                                   << ": loops on " << place << " while StageB is out";
      }
    }
  }
  EXPECT_GT(heardIn["HumB"], 0) << "the script's loop on the trigger node never played";
  EXPECT_GT(heardIn["SpotB"], 0) << "the script's loop on the waypoint never played";
  EXPECT_EQ(unloads, 3);
  EXPECT_EQ(loads, 3);
}


// A stage's respawn and its unload end the loops a script placed on its own places, and no
// other stage's: the trigger table binds a name to the first stage that has a node of it, so
// with a "HumB" in StageA too, a loop on "HumB" plays on StageA's node, and StageB's respawn
// or stream-out leaves it playing.
struct PlacedLoopCase {
  const char* what;
  bool humInA;    // StageA holds a trigger node "HumB" too; the script loops on it at once
  int rounds;     // times StageB streams out and back in
  bool loopsOnB;  // each time StageB is in, the script loops on its HumB and SpotB ...
  bool respawnB;  // ... and then, half a second on, respawns StageB
};

void PlayPlacedLoopCase(const PlacedLoopCase& c) {
  Probe respawns;  // the script counts its respawns of StageB here
  std::uint32_t made = 0;
  std::vector<std::uint8_t> script = CyclingStageScript(
      c.rounds,
      [&](ScriptImageBuilder& b) {
        if (c.loopsOnB) {
          for (const char* place : {"HumB", "SpotB"}) LoopTheHumOn(b, place);
          WaitSeconds(b, 0.5f);
        }
        if (c.respawnB) {
          b.PushString("StageB");
          b.Native(0, 321);  // ZsRespawnStage
          b.PopBlock(ScriptImageBuilder::kGlobals, 0, 4);
          b.PushInt(++made);
          b.PushInt(respawns.Address());
          b.Pop(ScriptImageBuilder::Mode::kPopped, 0);
        }
      },
      [&](ScriptImageBuilder& b) {
        LoadTheHum(b);
        if (c.humInA) LoopTheHumOn(b, "HumB");
      });
  fixtures::TestLevelOptions options = CyclingStageOptions(std::move(script));
  if (c.humInA) options.triggerPlaces.push_back({"HumB", 5.0f, 3.0f, 10.0f});
  AddTheHum(options);
  const fixtures::TestLevelFiles files = fixtures::WriteTestLevel(options);
  sound::RecordingBackend backend;
  sound::XboxSound xbox(&backend, files.MakeReader());
  CyclingStageLevel level(files, xbox);
  ASSERT_TRUE(level.Ok());
  LevelData& data = level.Level();
  const Trigger* hum = data.TriggerManagerRef->Find("HumB");
  ASSERT_NE(hum, nullptr);
  // Live loops of the entry of the name (made by the script's first word of it); `on` takes
  // the node the last one follows.
  const ni::NiAVObject* on = nullptr;
  auto loops = [&](const char* name) {
    const Trigger* entry = data.TriggerManagerRef->Find(name);
    if (entry == nullptr) return 0;
    int n = 0;
    for (const sound::SoundVoice* voice : xbox.Engine().Voices()) {
      if (voice->owner != entry || voice->loop == 0 || voice->finished != 0) continue;
      ++n;
      on = voice->node.Get();
    }
    return n;
  };
  const Stage* stageA = data.FindStage("StageA");
  ASSERT_NE(stageA, nullptr);
  int unloads = 0;
  int heardOnA = 0;     // frames the loop played on StageA's node
  int heardOnB = 0;     // frames both loops played on StageB's places
  bool wasIn = level.StageBIn();
  std::uint32_t seen = respawns.Value();
  for (int n = 0; n < 8 * 60; ++n) {
    level.Frame();
    const bool in = level.StageBIn();
    unloads += wasIn && !in;
    wasIn = in;
    const bool respawned = respawns.Value() != seen;
    seen = respawns.Value();
    if (c.humInA && (heardOnA > 0 || loops("HumB") > 0)) {
      ASSERT_EQ(loops("HumB"), 1) << "frame " << n << ", StageB unloads " << unloads << ", respawns " << seen;
      ASSERT_TRUE(on != nullptr && on == hum->bound) << "frame " << n << ": the loop follows the bound node";
      for (const ni::NiAVObject* up = on; up != stageA->Node.Get(); up = up->GetParent()) {
        ASSERT_NE(up, nullptr) << "frame " << n << ": the loop follows a node outside StageA";
      }
      ++heardOnA;
    }
    if (c.loopsOnB) {
      const int onHum = loops("HumB");
      const int onSpot = loops("SpotB");
      if (respawned) {
        ASSERT_EQ(onHum + onSpot, 0) << "frame " << n << ": loops on StageB's places after its respawn " << seen;
      }
      ASSERT_LE(onHum, 1) << "frame " << n;
      ASSERT_EQ(onHum, onSpot) << "frame " << n << ": the node's and the waypoint's loops start and end together";
      heardOnB += onHum;
    }
  }
  EXPECT_EQ(unloads, c.rounds);
  EXPECT_EQ(seen, c.respawnB ? static_cast<std::uint32_t>(c.rounds + 1) : 0u);
  if (c.humInA) {
    EXPECT_GT(heardOnA, 6 * 60) << "the loop on StageA's node played on";
  }
  if (c.loopsOnB) {
    EXPECT_GE(heardOnB, 25) << "the loops played for the half second before the respawn";
  }
}

TEST(StageStreamingTest, AStagesRespawnAndUnloadEndTheLoopsOnItsOwnPlacesAndNoOtherStages) {
  const PlacedLoopCase cases[] = {
      {"StageB's unload beside a loop on StageA's node of the same name", true, 1, false, false},
      {"StageB's respawn beside a loop on StageA's node of the same name", true, 0, false, true},
      {"StageB's respawn after loops on its own node and waypoint", false, 0, true, true},
  };
  for (const PlacedLoopCase& c : cases) {
    SCOPED_TRACE(c.what);
    PlayPlacedLoopCase(c);
  }
}

// A pickup's recharge icon climbs above the Player for a second, following him. Picked up
// just before a script carries him into StageB's room (the camera follows him there, and
// StageA, behind, streams out), it goes on above him there, in his room, StageB holding it.
TEST(StageStreamingTest, ARechargeIconFollowsThePlayerIntoTheNextStagesRoom) {
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  WaitSeconds(b, 1.0f);
  for (const char* arg : {"ammo1", "ammo_pistol", "AmmoSpot"}) b.PushString(arg);
  b.Native(0, 72);  // ZsCreateInstance: pistol ammo beside the Player, who takes it
  WaitSeconds(b, 0.25f);
  CarryThePlayerIntoStageB(b);
  SetScriptGlobal(b, 0, 1);  // carried
  b.End();
  fixtures::TestLevelOptions options = CyclingStageOptions(b.File());
  options.breakables = true;  // the ammo
  options.placeNpcsAndBreakables = false;
  options.triggerPlaces.push_back({"AmmoSpot", 2.0f, 0.0f, 0.0f});
  const fixtures::TestLevelFiles files = fixtures::WriteTestLevel(options);
  FakeSound sound;
  CyclingStageLevel level(files, sound);
  ASSERT_TRUE(level.Ok());
  LevelData& data = level.Level();
  auto carried = [&level] { return level.ScriptGlobal(0) == 1; };
  Def* iconDef = data.Defs->Find("RechargeEff");
  ASSERT_NE(iconDef, nullptr);

  int framesShown = 0;
  int framesCarried = 0;  // frames the icon showed after the script carried the Player
  bool stageAWentUnderIt = false;
  std::string wrong;  // the first frame the icon stood apart from the Player or outside his room
  for (int n = 0; n < 4 * 60; ++n) {
    level.Frame();
    GameObject* icon = iconDef->FirstInstance;
    if (icon == nullptr) {
      if (framesShown > 0) break;
      continue;
    }
    ++framesShown;
    stageAWentUnderIt = stageAWentUnderIt || data.FindStage("StageA") == nullptr;
    const ni::NiPoint3 at = icon->GetTranslate();
    const ni::NiPoint3 foot = data.Player->GetTranslate();
    auto* room = dynamic_cast<ni::NiRoom*>(icon->Node->GetParent());
    const Stage* holder = data.StageHoldingRoom(data.Rooms->FindRoom(foot + ni::NiPoint3{0.0f, 0.1f, 0.0f}));
    if (!wrong.empty() || !carried()) continue;
    ++framesCarried;
    if (at.x != foot.x || at.z != foot.z) {
      wrong = "frame " + std::to_string(n) + ": drawn at x " + std::to_string(at.x) + ", the Player at " +
              std::to_string(foot.x);
    } else if (holder != nullptr && icon->OwnerRef != holder) {
      wrong = "frame " + std::to_string(n) + ": held by another stage than the one of his room";
    } else if (room != nullptr && !holder->HasRoom(room)) {
      wrong = "frame " + std::to_string(n) + ": in another room than his";
    }
  }
  ASSERT_GT(framesShown, 0) << "the Player took the ammo";
  EXPECT_GT(framesCarried, 0) << "the script carried the Player while the icon showed";
  EXPECT_EQ(wrong, "");
  EXPECT_TRUE(stageAWentUnderIt) << "StageA streamed out while the icon showed";
  EXPECT_GE(framesShown, 58) << "the icon shows its whole second (its age runs at twice the tick rate to 2)";
}

// What a broken crate throws comes down where its flight takes it: a drop or a piece that
// lands in the next stage's room goes into that room and to that stage, so that it lies there
// until that stage goes, not the one it came from. A script puts a crate against the split,
// turned so that its pieces fly +x (its z axis), with four drops (one of them thrown +x); a
// blow breaks it; then the script carries the Player into StageB's room, the camera follows
// him there and StageA, behind, streams out.
TEST(StageStreamingTest, WhatABrokenCrateThrowsIntoTheNextStagesRoomStaysWithThatRoom) {
  SeedRandom(1);  // the pieces' spread and speed are drawn: the same draws whatever ran before
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  WaitSeconds(b, 1.0f);
  for (const char* arg : {"crateS", "TestCrate", "NearSplit"}) b.PushString(arg);
  b.Native(0, 72);  // ZsCreateInstance
  b.PushString("crateS");
  for (float v : {19.0f, -5.0f, -10.0f}) b.PushFloat(v);
  b.Native(0, 63);  // ZsLookAt along -z: its z axis +x
  for (int i = 0; i < 4; ++i) {
    b.PushString("crateS");
    b.PushString("ammo_pistol");
    b.PushInt(0);
    b.Native(0, 76);  // ZsAddDrop
  }
  SetScriptGlobal(b, 0, 1);  // ready to break
  WaitSeconds(b, 3.0f);
  CarryThePlayerIntoStageB(b);
  SetScriptGlobal(b, 0, 2);  // carried
  b.End();
  fixtures::TestLevelOptions options = CyclingStageOptions(b.File());
  options.breakables = true;  // the crate, its pieces and the ammo
  options.placeNpcsAndBreakables = false;
  options.triggerPlaces.push_back({"NearSplit", 19.0f, 0.0f, 0.0f});
  const fixtures::TestLevelFiles files = fixtures::WriteTestLevel(options);
  FakeSound sound;
  CyclingStageLevel level(files, sound);
  ASSERT_TRUE(level.Ok());
  LevelData& data = level.Level();
  auto step = [&level] { return level.ScriptGlobal(0); };
  for (int n = 0; n < 3 * 60 && step() == 0; ++n) level.Frame();
  ASSERT_EQ(step(), 1u);
  Trigger* entry = data.TriggerManagerRef->Find("crateS");
  ASSERT_NE(entry, nullptr);
  auto* crate = dynamic_cast<Destructable*>(static_cast<GameObject*>(entry->bound));
  ASSERT_NE(crate, nullptr);
  ASSERT_EQ(crate->OwnerRef, data.FindStage("StageA"));
  crate->ApplyDamage(25.0f);  // a blow, as a punch or a shot deals it
  ASSERT_TRUE(crate->exploded);

  // Where each thrown thing lies once StageA is gone: on the floor of StageB's room, StageB
  // holding it and its node in that room, or astray.
  struct Thrown {
    std::string what;
    int inB = 0;
    int astray = 0;
  };
  Thrown drops{"drops"}, pieces{"pieces"};
  for (int n = 0; n < 6 * 60 && (step() != 2 || data.FindStage("StageA") != nullptr); ++n) level.Frame();
  ASSERT_EQ(step(), 2u);
  ASSERT_EQ(data.FindStage("StageA"), nullptr) << "StageA streamed out";
  for (int n = 0; n < 10; ++n) level.Frame();
  const Stage* stageB = data.FindStage("StageB");
  ASSERT_NE(stageB, nullptr);
  for (const char* defName : {"ammo_pistol", "CratePart"}) {
    Thrown& thrown = std::string(defName) == "CratePart" ? pieces : drops;
    for (GameObject* o = data.Defs->Find(defName)->FirstInstance; o != nullptr; o = o->NextInstance) {
      if (o->OwnerRef != nullptr && o->OwnerRef->IsKind(4)) continue;  // taken
      const Stage* holder = data.StageHoldingRoom(data.Rooms->FindRoom(o->GetTranslate() + ni::NiPoint3{0.0f, 0.1f, 0.0f}));
      auto* room = dynamic_cast<ni::NiRoom*>(o->Node->GetParent());
      const bool down = o->GetTranslate().y < 2.0f;  // on the floor: the flight went on
      if (down && holder == stageB && o->OwnerRef == stageB && room != nullptr && stageB->HasRoom(room)) {
        ++thrown.inB;
      } else {
        ++thrown.astray;
      }
    }
  }
  for (const Thrown* thrown : {&drops, &pieces}) {
    EXPECT_GT(thrown->inB, 0) << "the " << thrown->what << " that came down in StageB's room lie there still";
    EXPECT_EQ(thrown->astray, 0) << thrown->what << " lying elsewhere, or held by another stage";
  }
}


// --- What stands in a room while the stages that fill it come and go ---

// Records what each frame drew (the shapes and particle sets the cull pass handed over) and
// the geometry handed to each group (each group an address of its own).
class DrawnRenderer : public ni::test::RecordingRenderer {
 public:
  void RenderShape(ni::NiGeometry* shape) override { drawn.push_back(shape); }
  void RenderParticles(ni::NiParticles* particles) override { drawn.push_back(particles); }
  ni::NiGeometryGroup* CreateGeometryGroup(std::uint32_t) override {
    return reinterpret_cast<ni::NiGeometryGroup*>(&groups[nextGroup++ % std::size(groups)]);
  }
  void CreateGeometryData(ni::NiGeometryGroup* group, ni::NiGeometryData* data) override {
    handed.emplace_back(group, data);
  }
  // Whether the frame drew anything below `node`.
  bool DrewBelow(const ni::NiAVObject* node) const {
    for (const ni::NiAVObject* object : drawn) {
      for (const ni::NiAVObject* up = object; up != nullptr; up = up->GetParent()) {
        if (up == node) return true;
      }
    }
    return false;
  }
  std::vector<const ni::NiAVObject*> drawn;
  std::vector<std::pair<const ni::NiGeometryGroup*, const ni::NiGeometryData*>> handed;
  char groups[64] = {};
  std::size_t nextGroup = 0;
};

// Whether a shape at or below `object` draws `data`.
bool HoldsData(const ni::NiAVObject* object, const ni::NiGeometryData* data) {
  if (object == nullptr) return false;
  if (const auto* geometry = dynamic_cast<const ni::NiGeometry*>(object); geometry != nullptr && geometry->data.Get() == data) {
    return true;
  }
  if (const auto* node = dynamic_cast<const ni::NiNode*>(object)) {
    for (const ni::NiPointer<ni::NiAVObject>& child : node->GetChildren()) {
      if (HoldsData(child.Get(), data)) return true;
    }
  }
  return false;
}

// Whether the object's node hangs in `room` and the room in the level's scene.
bool StandsInRoom(const LevelData& level, const GameObject& object, const ni::NiRoom* room) {
  if (object.Node->GetParent() != room) return false;
  for (const ni::NiAVObject* up = room; up != nullptr; up = up->GetParent()) {
    if (up == level.SceneRoot.Get()) return true;
  }
  return false;
}

// StageB and StageC both fill "RoomD" as they stream in and out (the camera's three rounds
// through StageC's, StageA's and StageB's rooms): the room holds the sparks of each loaded
// stage's cord, and the spark fountain StageC's record names is the level's, made once.
TEST(StageStreamingTest, TheRoomTwoStagesFillHoldsEachLoadedStagesSparksAndTheLevelsFountainOnce) {
  fixtures::TestLevelOptions options;
  options.fullEffects = true;
  options.chainedStages = {"StageB", "StageC"};
  options.stageRooms = true;
  options.chainedStageContent = true;
  options.chainedLevelObjects = true;
  options.sharedRoom = true;
  options.triggerPlaces = {{"FarA", 0.0f, 5.0f, -300.0f}, {"FarC", 90.0f, 5.0f, 300.0f}, {"NearB", 40.0f, 5.0f, 30.0f}};
  options.replaceFiles["scripts\\TestLv.Zul"] = FarCameraScript();
  const fixtures::TestLevelFiles files = fixtures::WriteTestLevel(options);
  FakeSound sound;
  PlayedLevel played(files, sound);
  ASSERT_TRUE(played.Ok());
  LevelData& level = played.Level();
  auto* roomD = dynamic_cast<ni::NiRoom*>(FindObjectByName(level.Rooms.Get(), "RoomD"));
  ASSERT_NE(roomD, nullptr);
  Def* sparksDef = level.Defs->Find("effect_PowerCordSparks");
  ASSERT_NE(sparksDef, nullptr);
  auto loaded = [&level](const char* name) {
    const Stage* stage = level.FindStage(name);
    return stage != nullptr && stage->Loaded ? 1 : 0;
  };
  int loadsOfC = loaded("StageC"), wasC = loaded("StageC");
  std::string wrong;
  for (int n = 0; n < 12 * 60 && wrong.empty(); ++n) {
    played.Frame();
    const int inC = loaded("StageC");
    loadsOfC += inC != 0 && wasC == 0;
    wasC = inC;
    int sparks = 0, fountains = 0;
    for (GameObject* o = sparksDef->FirstInstance; o != nullptr; o = o->NextInstance) sparks += StandsInRoom(level, *o, roomD);
    for (GameObject* o = level.NextObject(nullptr); o != nullptr; o = level.NextObject(o)) {
      fountains += o->InstanceName && *o->InstanceName == "fountainD";
    }
    const std::string when = "frame " + std::to_string(n) + ", StageC loads " + std::to_string(loadsOfC) + ": ";
    if (sparks != loaded("StageB") + inC) {
      wrong = when + std::to_string(sparks) + " sparks in the room with StageB " + (loaded("StageB") ? "in" : "out") +
              " and StageC " + (inC ? "in" : "out");
    } else if (fountains != (loadsOfC > 0 ? 1 : 0)) {
      wrong = when + std::to_string(fountains) + " fountains";
    }
  }
  EXPECT_EQ(wrong, "");
  EXPECT_GE(loadsOfC, 3);
}

// What the level owns in StageB's room stands there while StageB streams out and back in,
// three times: the spark fountain made from StageB's record (once, at its first load), a
// scorch mark on its floor and a coin a script puts there while StageB is out. Each stays
// under the room every frame, is drawn whenever the camera looks at it from the room's end,
// and is none of StageB's loads' to hand to its geometry group. Last, ZsCleanRoom empties the
// room of its fixtures, one rebuild each: the three, StageB's lamp and its sparks stay.
TEST(StageStreamingTest, WhatTheLevelOwnsInAStagesRoomStaysThereWhileTheStageComesAndGoes) {
  SeedRandom(1);  // the mark's lifetime and the sparks are drawn: the same draws whatever ran before
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  b.PushString("Start");
  b.Native(0, 326);  // ZsSetRespawnStageFromTargetable: StageA stays throughout
  CarryThePlayerIntoStageB(b);
  WaitSeconds(b, 1.0f);
  SetScriptGlobal(b, 0, 1);  // StageB in, the chase camera behind the Player
  WaitSeconds(b, 0.5f);
  for (int round = 0; round < 3; ++round) {
    for (const char* spot : {"FarC", "FarA", "ViewB"}) {
      b.PushString(spot);
      b.Native(0, 237);  // ZsSetStaticCam
      WaitSeconds(b, 1.0f);
      if (round == 0 && std::string(spot) == "FarC") {
        // StageB is out: the level holds what is made in its room.
        for (const char* arg : {"coinB", "Coin", "CoinSpot"}) b.PushString(arg);
        b.Native(0, 72);  // ZsCreateInstance
        SetScriptGlobal(b, 0, 2);
      }
    }
  }
  b.PushString("RoomB");
  b.Native(0, 218);  // ZsCleanRoom
  SetScriptGlobal(b, 0, 3);
  WaitSeconds(b, 0.5f);
  SetScriptGlobal(b, 0, 4);
  b.End();
  fixtures::TestLevelOptions options = CyclingStageOptions(b.File());
  options.chainedLevelObjects = true;
  const float mid = fixtures::kStageRoomSplits[0] + 20.0f;  // StageB's floor centre
  // A camera at the west end of StageB's room looks east (+x) along a row: the fountain
  // (kChainedFountain), the mark and the coin.
  options.triggerPlaces.push_back({"ViewB", mid - 19.0f, 4.0f, fixtures::kChainedFountain[2]});
  options.triggerPlaces.push_back({"CoinSpot", mid + 15.0f, 0.0f, fixtures::kChainedFountain[2]});
  const fixtures::TestLevelFiles files = fixtures::WriteTestLevel(options);
  FakeSound sound;
  DrawnRenderer renderer;
  CyclingStageLevel level(files, sound, &renderer);
  ASSERT_TRUE(level.Ok());
  LevelData& data = level.Level();
  auto* roomB = dynamic_cast<ni::NiRoom*>(FindObjectByName(data.Rooms.Get(), "RoomB"));
  ASSERT_NE(roomB, nullptr);
  auto* marks = dynamic_cast<MarkInstance*>(data.MarkEffect.get());
  ASSERT_NE(marks, nullptr);
  auto step = [&level] { return level.ScriptGlobal(0); };
  for (int n = 0; n < 3 * 60 && step() == 0; ++n) level.Frame();
  ASSERT_EQ(step(), 1u);
  ASSERT_TRUE(level.StageBIn());
  // A shot's hit on StageB's floor leaves its mark as Projectile::Explode and Laser's hit do
  // (the level has no gun aimed there); the mark is the level's and finds its room itself.
  ASSERT_TRUE(marks->AddMarkOnSurface(0, {mid + 5.0f, 0.0f, fixtures::kChainedFountain[2]}, {0.0f, 1.0f, 0.0f}));
  ASSERT_NE(marks->Slots[0], nullptr);
  GameObject* mark = marks->Slots[0];
  GameObject* fountain = nullptr;
  for (GameObject* o = data.NextObject(nullptr); o != nullptr; o = data.NextObject(o)) {
    if (o->InstanceName && *o->InstanceName == "fountainB") fountain = o;
  }
  ASSERT_NE(fountain, nullptr) << "StageB's record made the level's fountain";
  GameObject* coin = nullptr;
  Def* coinDef = data.Defs->Find("Coin");
  ASSERT_NE(coinDef, nullptr);

  // Per load of StageB (0: the first), the frames each was drawn with the camera near.
  // Per load of StageB (0: the first), the frames with the camera near while each had
  // something to draw (a mark's quad goes after its lifetime of 4 to 10 seconds), and of
  // those the frames it was drawn.
  struct Tracked {
    const char* what;
    GameObject* object;
    std::map<int, int> nearPerLoad;
    std::map<int, int> drawnPerLoad;
  };
  std::vector<Tracked> tracked = {{"the fountain", fountain, {}, {}}, {"the mark", mark, {}, {}}, {"the coin", nullptr, {}, {}}};
  const ni::NiPoint3 near{mid - 19.0f, 4.0f, fixtures::kChainedFountain[2]};
  int loads = 0, unloads = 0;
  bool wasIn = true;
  auto sparksInRoom = [&] {
    int n = 0;
    for (GameObject* o = data.Defs->Find("effect_PowerCordSparks")->FirstInstance; o != nullptr; o = o->NextInstance) {
      n += StandsInRoom(data, *o, roomB);
    }
    return n;
  };
  std::map<std::string, std::string> firstOut;  // the first frame each stood out of the room
  std::map<std::string, std::string> handedToB;  // ... and the first its geometry went to StageB's group
  for (int n = 0; n < 14 * 60 && step() != 4; ++n) {
    renderer.drawn.clear();
    level.Frame();
    const bool in = level.StageBIn();
    loads += in && !wasIn;
    unloads += wasIn && !in;
    wasIn = in;
    if (coin == nullptr && coinDef->FirstInstance != nullptr) {
      coin = coinDef->FirstInstance;
      tracked[2].object = coin;
      ASSERT_EQ(coin->OwnerRef, static_cast<Owner*>(&data)) << "made while StageB was out";
    }
    const ni::NiPoint3 eye = data.CameraRef->GetPosition();
    const bool cameraNear = in && (eye - near).Dot(eye - near) < 1.0f;
    const std::string when = "frame " + std::to_string(n) + ", StageB loads " + std::to_string(loads) +
                             ", unloads " + std::to_string(unloads) + ", script step " + std::to_string(step());
    for (Tracked& t : tracked) {
      if (t.object == nullptr) continue;
      if (!StandsInRoom(data, *t.object, roomB) && firstOut.count(t.what) == 0) firstOut[t.what] = when;
      const auto* scorch = dynamic_cast<const ScorchMark*>(t.object);
      if (!cameraNear || (scorch != nullptr && !scorch->Quad)) continue;
      ++t.nearPerLoad[loads];
      if (renderer.DrewBelow(t.object->Node.Get())) ++t.drawnPerLoad[loads];
    }
    ASSERT_EQ(coinDef->FirstInstance == nullptr ? 0 : 1, coin == nullptr ? 0 : 1);
    // StageB's load hands its own geometry to its group, not that of what stands in its room.
    const Stage* stageB = data.FindStage("StageB");
    for (const auto& [group, handedData] : renderer.handed) {
      if (stageB == nullptr || group != stageB->GeometryGroup) continue;
      for (const Tracked& t : tracked) {
        if (t.object != nullptr && HoldsData(t.object->Node.Get(), handedData) && handedToB.count(t.what) == 0) {
          handedToB[t.what] = when;
        }
      }
    }
    renderer.handed.clear();
    if (step() == 3 && in) {
      ASSERT_TRUE(roomB->fixtures.empty()) << "ZsCleanRoom took the fixtures";
      if (sparksInRoom() != 1 && firstOut.count("StageB's sparks") == 0) firstOut["StageB's sparks"] = when;
    }
  }
  EXPECT_EQ(firstOut, (std::map<std::string, std::string>{})) << "the first frame each stood out of StageB's room";
  EXPECT_EQ(handedToB, (std::map<std::string, std::string>{})) << "the first frame StageB's group took each one's geometry";
  ASSERT_EQ(step(), 4u);
  EXPECT_EQ(unloads, 3);
  EXPECT_EQ(loads, 3);
  EXPECT_EQ(level.Count("emitterUp_effect_SparkFountain"), 0) << "the record makes an effect, not a static";
  int fountains = 0;
  for (GameObject* o = data.NextObject(nullptr); o != nullptr; o = data.NextObject(o)) {
    fountains += o->InstanceName && *o->InstanceName == "fountainB";
  }
  EXPECT_EQ(fountains, 1) << "made once for the level";
  // StageB's lamp hangs in its room after the clean-up, the light manager's one of StageB.
  int lampsInB = 0;
  for (const ni::NiPointer<ni::NiAVObject>& child : roomB->GetChildren()) {
    lampsInB += dynamic_cast<LMSource*>(child.Get()) != nullptr;
  }
  EXPECT_EQ(lampsInB, 1);
  // The camera comes near at StageB's loads 1 to 3 (at the first, the chase camera follows
  // the Player).
  EXPECT_EQ(tracked[0].nearPerLoad.size(), 3u) << "the fountain near the camera at each load";
  EXPECT_GE(tracked[1].nearPerLoad.size(), 1u) << "the mark near the camera at the first return at least";
  EXPECT_EQ(tracked[2].nearPerLoad.size(), 3u) << "the coin near the camera at each load after its making";
  for (const Tracked& t : tracked) {
    for (const auto& [load, frames] : t.nearPerLoad) {
      EXPECT_GT(t.drawnPerLoad.count(load) ? t.drawnPerLoad.at(load) : 0, 0)
          << t.what << " never drawn in " << frames << " frames near the camera at StageB's load " << load;
    }
  }
}


// A coin StageA holds, which a script moves into StageB's room, rests there: StageB takes it
// (the room check hands it over) and its node stands in that room, not under StageB's node
// where the hand-over hangs it, until StageB goes and takes it with it.
TEST(StageStreamingTest, AnObjectAScriptMovesIntoAnotherStagesRoomRestsInThatRoom) {
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  b.PushString("Start");
  b.Native(0, 326);  // ZsSetRespawnStageFromTargetable: StageA stays throughout
  WaitSeconds(b, 1.0f);
  for (const char* arg : {"coinA", "Coin", "CoinSpotA"}) b.PushString(arg);
  b.Native(0, 72);  // ZsCreateInstance
  SetScriptGlobal(b, 0, 1);
  WaitSeconds(b, 0.5f);
  const float mid = fixtures::kStageRoomSplits[0] + 20.0f;  // StageB's floor centre
  b.PushString("coinA");
  for (float v : {mid + 15.0f, 0.0f, -15.0f}) b.PushFloat(v);
  b.Native(0, 66);  // ZsSetTranslate
  SetScriptGlobal(b, 0, 2);
  WaitSeconds(b, 1.0f);
  CarryThePlayerIntoStageB(b);  // he sleeps there, far from the camera, as StageB goes
  WaitSeconds(b, 0.5f);
  b.PushString("FarC");
  b.Native(0, 237);  // ZsSetStaticCam: StageB goes
  WaitSeconds(b, 1.0f);
  SetScriptGlobal(b, 0, 3);
  b.End();
  fixtures::TestLevelOptions options = CyclingStageOptions(b.File());
  options.triggerPlaces.push_back({"CoinSpotA", 5.0f, 0.0f, -15.0f});
  const fixtures::TestLevelFiles files = fixtures::WriteTestLevel(options);
  FakeSound sound;
  CyclingStageLevel level(files, sound);
  ASSERT_TRUE(level.Ok());
  LevelData& data = level.Level();
  auto step = [&level] { return level.ScriptGlobal(0); };
  Def* coinDef = data.Defs->Find("Coin");
  ASSERT_NE(coinDef, nullptr);
  auto* roomA = dynamic_cast<ni::NiRoom*>(FindObjectByName(data.Rooms.Get(), "RoomA"));
  auto* roomB = dynamic_cast<ni::NiRoom*>(FindObjectByName(data.Rooms.Get(), "RoomB"));
  ASSERT_NE(roomA, nullptr);
  ASSERT_NE(roomB, nullptr);
  for (int n = 0; n < 3 * 60 && step() != 1; ++n) level.Frame();
  ASSERT_EQ(step(), 1u);
  GameObject* coin = coinDef->FirstInstance;
  ASSERT_NE(coin, nullptr);
  EXPECT_EQ(coin->OwnerRef, data.FindStage("StageA"));
  EXPECT_TRUE(StandsInRoom(data, *coin, roomA));
  int restingFrames = 0;
  for (int n = 0; n < 4 * 60 && step() != 3; ++n) {
    level.Frame();
    if (step() != 2 || !level.StageBIn()) continue;
    ASSERT_EQ(coinDef->FirstInstance, coin);
    ASSERT_EQ(coin->OwnerRef, data.FindStage("StageB")) << "frame " << n;
    ASSERT_TRUE(StandsInRoom(data, *coin, roomB)) << "frame " << n << ": under "
                                                  << (coin->Node->GetParent() ? coin->Node->GetParent()->name : "nothing");
    ++restingFrames;
  }
  ASSERT_EQ(step(), 3u);
  EXPECT_GT(restingFrames, 30);
  EXPECT_FALSE(level.StageBIn());
  EXPECT_EQ(coinDef->FirstInstance, nullptr) << "StageB took its coin with it";
}

// --- The tick's and the frame's passes over the owners' lists ---

// The counter's definition: of no kind, so that nothing of the level takes its objects for
// another's.
class CounterDef : public Def {
 public:
  using Def::Def;
  std::string_view GetTypeName() const override { return "CounterDef"; }
};

// An object that counts its turns and, at the turn it is told, in its update or its
// post-update, crosses into another stage's room, as a drop flung through a doorway does, or
// joins another owner. The shipped objects that change stage during a pass (a drop, debris,
// the recharge icon) step by what they read, so that a second turn shows in nothing they
// keep: this one counts its turns.
class TurnCounter : public GameObject {
 public:
  TurnCounter(LevelData* level, Def* def, bool* gone) : GameObject(level, def), gone_(gone) {}
  ~TurnCounter() override { *gone_ = true; }
  void Init() override {}
  bool Update() override {
    ++updates;
    if (updates == crossInUpdate) Cross();
    GameObject::Update();
    return updates != goInUpdate;
  }
  bool PostUpdate() override {
    ++postUpdates;
    if (postUpdates == crossInPostUpdate) Cross();
    return true;
  }
  int updates = 0;
  int postUpdates = 0;
  int crossInUpdate = 0;      // 0: never
  int crossInPostUpdate = 0;  // 0: never
  int goInUpdate = 0;         // the update that answers false; 0: never
  ni::NiPoint3 crossTo;
  Owner* joins = nullptr;  // the owner it joins as it crosses; null: the stage of the room

 private:
  void Cross() {
    if (joins != nullptr) SetOwner(joins);
    SetTranslate(crossTo);
  }
  bool* gone_;
};

// The Session runs StageA's objects before StageB's, and in a tick the level's own after the
// stages', in a frame before them. An object that crosses in its own turn into a room of a
// stage the pass has still to walk is handed to that stage, one that joins the level's list
// to it; one that crosses back into an earlier stage's room has run already. Whichever owner
// it joins, it runs once a tick and once a frame; one that crosses and goes in the same
// update is deleted once.
TEST(SessionPassTest, AnObjectRunsOnceATickAndOnceAFrameWhicheverOwnerItJoinsDuringThePass) {
  fixtures::TestLevelOptions options;
  options.chainedStages = {"StageB", "StageC"};
  options.stageRooms = true;
  const fixtures::TestLevelFiles files = fixtures::WriteTestLevel(options);
  constexpr std::size_t kCases = 8;
  // Both outlive the level, whose owners delete the counters left.
  bool gone[kCases] = {};
  CounterDef def("Counter");
  FakeSound sound;
  PlayedLevel played(files, sound);
  ASSERT_TRUE(played.Ok());
  LevelData& level = played.Level();
  Stage* stageA = level.FindStage("StageA");
  Stage* stageB = level.FindStage("StageB");
  ASSERT_NE(stageA, nullptr);
  ASSERT_TRUE(stageB != nullptr && stageB->Loaded) << "StageB stands beside the Player's stage";

  const ni::NiPoint3 inA{10.0f, 1.0f, 5.0f};
  const ni::NiPoint3 inB{fixtures::kStageRoomSplits[0] + 20.0f, 1.0f, 5.0f};
  struct Case {
    const char* what;
    Owner* from;
    ni::NiPoint3 at, to;
    Owner* joins;
    int crossInUpdate, crossInPostUpdate, goInUpdate;
    Owner* endsWith;  // null: deleted
  };
  const Case cases[] = {
      {"onward in its update", stageA, inA, inB, nullptr, 10, 0, 0, stageB},
      {"onward in its post-update", stageA, inA, inB, nullptr, 0, 10, 0, stageB},
      {"back in its update", stageB, inB, inA, nullptr, 10, 0, 0, stageA},
      {"back in its post-update", stageB, inB, inA, nullptr, 0, 10, 0, stageA},
      {"from StageA to the level in its update", stageA, inA, inA, &level, 10, 0, 0, &level},
      {"from the level to StageB in its post-update", &level, inA, inB, stageB, 0, 10, 0, stageB},
      {"onward in its update, and gone in it", stageA, inA, inB, nullptr, 10, 0, 10, nullptr},
      {"nowhere", stageA, inA, inA, nullptr, 0, 0, 0, stageA},
  };
  static_assert(std::size(cases) == kCases);
  TurnCounter* counters[kCases] = {};
  for (std::size_t i = 0; i < kCases; ++i) {
    const Case& c = cases[i];
    // Made by hand, as a spawn makes an object: given its owner, then placed.
    auto* counter = new TurnCounter(&level, &def, &gone[i]);
    counter->crossInUpdate = c.crossInUpdate;
    counter->crossInPostUpdate = c.crossInPostUpdate;
    counter->goInUpdate = c.goInUpdate;
    counter->crossTo = c.to;
    counter->joins = c.joins;
    counter->SetOwner(c.from);
    counter->SetTranslate(c.at);
    counters[i] = counter;
  }
  std::string wrong[kCases];  // each case's first fault
  float age = 0.0f;           // summed as the ticks sum it
  for (int frame = 1; frame <= 20; ++frame) {
    played.Frame();
    age += TickLength;
    for (std::size_t i = 0; i < kCases; ++i) {
      const Case& c = cases[i];
      if (!wrong[i].empty()) continue;
      const std::string when = "frame " + std::to_string(frame) + ": ";
      if (c.goInUpdate != 0 && frame >= c.goInUpdate) {
        if (!gone[i]) wrong[i] = when + "not deleted";
        continue;
      }
      const TurnCounter& counter = *counters[i];
      if (gone[i]) {
        wrong[i] = when + "deleted";
      } else if (counter.updates != frame || counter.Age != age) {
        wrong[i] = when + std::to_string(counter.updates) + " updates, age " + std::to_string(counter.Age);
      } else if (counter.postUpdates != frame) {
        wrong[i] = when + std::to_string(counter.postUpdates) + " post-updates";
      }
    }
  }
  for (std::size_t i = 0; i < kCases; ++i) {
    EXPECT_EQ(wrong[i], "") << cases[i].what;
    if (cases[i].endsWith != nullptr && wrong[i].empty()) {
      EXPECT_EQ(counters[i]->OwnerRef, cases[i].endsWith) << cases[i].what;
    }
  }
}

// A pickup the Player takes runs in its stage's list, then joins his inventory, which his own
// update walks later in the same tick: it runs once in that tick all the same. Two gems made
// in one step of the script, one beside the Player (he takes it) and one far from him, live
// the same ticks and age alike.
TEST(SessionPassTest, APickupTakenIntoTheInventoryRunsOnceInTheTickItIsTaken) {
  ScriptImageBuilder b;
  b.GlobalsSize(16);
  WaitSeconds(b, 0.5f);
  for (const auto& [name, spot] : {std::pair{"gemNear", "NearSpot"}, std::pair{"gemFar", "FarSpot"}}) {
    b.PushString(name);
    b.PushString("gem");
    b.PushString(spot);
    b.Native(0, 72);  // ZsCreateInstance
  }
  SetScriptGlobal(b, 0, 1);  // made
  b.End();
  fixtures::TestLevelOptions options;
  options.breakables = true;  // the gem
  options.placeNpcsAndBreakables = false;
  options.triggerPlaces = {{"NearSpot", 2.0f, 0.0f, 0.0f}, {"FarSpot", -15.0f, 0.0f, 15.0f}};
  options.replaceFiles["scripts\\TestLv.Zul"] = b.File();
  const fixtures::TestLevelFiles files = fixtures::WriteTestLevel(options);
  FakeSound sound;
  PlayedLevel played(files, sound);
  ASSERT_TRUE(played.Ok());
  LevelData& level = played.Level();
  for (int n = 0; n < 60 && played.ScriptGlobal(0) != 1; ++n) played.Frame();
  ASSERT_EQ(played.ScriptGlobal(0), 1u);
  auto gem = [&level](const char* name) -> GameObject* {
    for (GameObject* o = level.Defs->Find("gem")->FirstInstance; o != nullptr; o = o->NextInstance) {
      if (o->InstanceName == name) return o;
    }
    return nullptr;
  };
  GameObject* nearGem = gem("gemNear");
  GameObject* farGem = gem("gemFar");
  ASSERT_NE(nearGem, nullptr);
  ASSERT_NE(farGem, nullptr);
  ASSERT_EQ(nearGem->Age, farGem->Age) << "made in the same tick";
  bool taken = false;
  for (int n = 0; n < 30; ++n) {
    played.Frame();
    taken = taken || nearGem->OwnerRef == level.Player->GetInventory();
    ASSERT_EQ(nearGem->Age, farGem->Age) << "frame " << n << (taken ? ", taken" : ", not taken yet");
  }
  EXPECT_TRUE(taken) << "the Player took the gem beside him";
  EXPECT_EQ(farGem->OwnerRef, level.FindStage("StageA")) << "and left the far one";
  EXPECT_GT(farGem->Age, 0.5f);
}

}  // namespace
}  // namespace zov::game::test

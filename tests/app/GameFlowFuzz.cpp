// The whole game flow as a walk, on the game flow (the real contexts, the flow game copy, the
// real sound engine over SDL's dummy driver, the host save folder, the renderer over a device
// that keeps its resources and draws nothing): each input is one walk from a fresh program,
// its steps read from the input two bytes at a time. A step taps or holds a button as a
// player does, rests (long enough for the idle fade and the attract movie when it asks),
// decides how the next movie goes (it plays for a while, or it fails to open) or ends the
// one playing, turns the save folder's disk bad as the save-flows harness does, has the
// running level's script do what a game's script does (the player's last life goes, the
// level ends naming the copy's level, its second level or one the copy does not hold, a
// cutscene movie starts), or puts a press (or the pad's unplugging) in the
// very tick one of those things happens: a level event, a movie's end, the attract movie's
// start. In the level, whose stages come and go as the camera moves, a step also holds the
// stick, presses the view's toggle, or has the script move the camera near or far, put the
// Player in the second stage's water, delete the floating prop, save a checkpoint, kill the
// Player (who respawns), bring him back in the respawn glow, respawn the second stage or
// loop a sound on its trigger node or on a node of a name both stages hold, hide or show the
// HUD, make a quest item at the Player or at rest in the second stage's room (and put that one
// in the first stage's room), clean that room, put the Player before the second stage's stone
// wall (a bolt leaves a scorch mark on it), make wasps and blow one up, or end the level with
// a cutscene or naming the walker's level, where Vek rides the walker. In the second level the
// Player is Krosso, whose view hides the HUD. The save folder a walk starts with may hold a
// save of a level the copy does not hold, and the copy it reads may lack an extras scene.
//
// The program never ends by itself: a walk whose program ends fails, naming the step and the
// screen it started on. Then three kinds of check, by cost:
// - Every frame, rules that need no reference and read a handful of fields: a paused voice
//   is listed once, a looping voice a level started ends with the level and stays paused
//   under the pause menu, the dialog box shows only while a flow runs it (or the pause
//   menu's quit question or the end-of-level screen's confirmation asks), a box shown has
//   its sounds, a prompt waiting in the front end holds the idle time and a held idle time
//   stays at nothing, the music's gain is the options' music volume (but while the idle fade
//   runs), the pause menu is open only in a level that plays, an options page binds every
//   part its scene has; and where the program goes: each context hands over to the one a
//   fresh program's does, the end-of-level screen names the level its level's end named, and
//   its choice leads there (continue), to the same level (replay) or to the front end (quit).
//   In a level that plays, what a fresh level holds: the second stage's marker effects once
//   while it is in (also after a script's respawn of it) and none while it is out, in the room
//   the second and third stages share the sparks of each loaded one's own cord alone, no lamp
//   in a room but a loaded stage's, no loop
//   placed on its trigger node while it is out nor after its respawn, a loop on the first
//   stage's node of a name the second also holds playing on as the second streams out, the
//   Player shown in third person but in the respawn glow's first half, no lit piece of a
//   hidden HUD element and every element no one hides shown, every live object's node in the
//   scene (and in the room at its point where its room check hung it in one), every object
//   a stage holds that stands in a room the stage holds hung in that room, no object run
//   twice in a tick (its age against the ticks), a living wasp's body shown and its broken
//   pieces hidden, a dead character's model fading by its distance as a living one animates,
//   no hide of the Player let go while its holder holds it nor held with its holder gone,
//   the walker holding its rider's body apart, every live object's node and all under it
//   turned by a rotation, a Quibbet counted once and never standing again once collected,
//   the Player held in the interaction while a lever's, button's or wheel's move plays on
//   him; and the level's own things (see
//   CheckLevelThings).
// - After every step, what a fresh program holds on the same screen: the menu sounds
//   loaded, the paused voices, the idle hold, MenuMode, the front end's menu, the pad's
//   consumed and locked buttons, the rumble (on or off, and the motors), the options page's
//   parts, the extras catalogue's thumbnails, and where no memory-card flow runs the strings
//   on the save panel's title, the front end's samples (a front end reached by any road
//   holds what a fresh one holds) and, outside a level, the App's progress slot. The fresh
//   values are not written here: they are recorded from real fresh programs, which walk the
//   reference routes below once per process, on the first stay in each context (a context
//   entered for the second time is no longer fresh).
// - At every return to the front end, every fresh session of a level and every stage of a
//   playing level coming in, what the long-lived owners and the level hold (Counts), nodes
//   and their child slots alike, compared only across rounds of one road (the places passed
//   since the point's visit before): from the third visit by one road on, the same as the
//   visit before it; at a stage's coming in, which play goes on around, no growth at each of
//   two loads in a row.
//
// GAME_FLOW_TRACE=1 prints each step, the screen it ends on, the counts taken and the
// references recorded.
#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/AttractContext.h"
#include "app/BreakdownScreen.h"
#include "app/ExtrasCatalogue.h"
#include "app/FrontendExtrasList.h"
#include "app/FrontendLoadPanel.h"
#include "app/FrontendMainMenu.h"
#include "app/FrontendOptionsPanel.h"
#include "app/FlowState.h"
#include "app/FlowStateIds.h"
#include "app/FrontendSceneContext.h"
#include "app/GameFlow.h"
#include "app/HostSaveStorage.h"
#include "app/IngameContext.h"
#include "app/MemcardManager.h"
#include "app/MenuMode.h"
#include "app/MenuScene.h"
#include "app/MusicList.h"
#include "app/PauseLoadPanel.h"
#include "app/PauseMenu.h"
#include "app/PauseMenuList.h"
#include "app/PauseOptionsPanel.h"
#include "app/SaveBlock.h"
#include "app/ThumbGrid.h"
#include "audio/sdl/SdlSoundBackend.h"
#include "audio/sound/SoundSample.h"
#include "audio/sound/SoundVoice.h"
#include "audio/sound/XboxSound.h"
#include "base/CaseInsensitiveCompare.h"
#include "characters/Cannon.h"
#include "characters/ChickenWalker.h"
#include "characters/Player.h"
#include "characters/XbeAnimationName.h"
#include "gamedata/XbeImage.h"
#include "effects/Destructable.h"
#include "effects/EffectInstance.h"
#include "effects/EmitterInstance.h"
#include "effects/Explosion.h"
#include "effects/Impact.h"
#include "effects/RespawnEffect.h"
#include "hud/Font.h"
#include "hud/Hud.h"
#include "hud/HudChickenWalker.h"
#include "hud/HudCounters.h"
#include "hud/HudElement.h"
#include "hud/HudGauges.h"
#include "hud/HudHead.h"
#include "hud/HudIcons.h"
#include "hud/HudScreenPieces.h"
#include "movies/MoviePlayer.h"
#include "npcs/Quibbet.h"
#include "npcs/SimpleNpc.h"
#include "render/nixbox/NiXBoxRenderer.h"
#include "render/xd3d/XD3DDevice.h"
#include "scene/NiBsp.h"
#include "scene/NiPixelData.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiRoom.h"
#include "scene/NiRoomGroup.h"
#include "scene/NiScreenPolygon.h"
#include "scene/NiSourceTexture.h"
#include "script/GameHeap.h"
#include "script/MemoryManager.h"
#include "script/Program.h"
#include "shell/App.h"
#include "shell/GamepadState.h"
#include "shell/Pad.h"
#include "shell/PadSet.h"
#include "tests/app/FuzzDisk.h"
#include "tests/fixtures/FlowGameCopy.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/RenderTables.h"
#include "tests/fixtures/XbeBuilder.h"
#include "world/Camera.h"
#include "world/CharBody.h"
#include "world/Def.h"
#include "world/DefScene.h"
#include "world/GameObject.h"
#include "world/Intermission.h"
#include "world/LMSource.h"
#include "world/LevelData.h"
#include "world/LoadedLevel.h"
#include "world/Physic.h"
#include "world/ProgressTextSlot.h"
#include "world/Session.h"
#include "world/Stage.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZOV_WALK_HEAP_BYTES 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZOV_WALK_HEAP_BYTES 1
#endif
#ifdef ZOV_WALK_HEAP_BYTES
#include <sanitizer/allocator_interface.h>
#endif

namespace {

using namespace zov::game::app;
using zov::game::app::testing::FuzzDisk;
namespace fs = std::filesystem;
namespace input = zov::input;

// A walk's time is its cost: most of it goes to idle ticks. Two minutes of play hold a
// level's load and a few screens of it, or two trips to the attract movie.
constexpr int kWalkTicks = 7200;  // ticks of a walk's steps
constexpr int kWalkSteps = 48;
constexpr int kWalkLongRests = 2;  // a third trip to the attract movie finds nothing the second did not
// A rest brings no input, so its frames may hold several ticks, as a host drawing at twelve
// frames a second has them (the App catches up at most six a frame): the ticks stay the
// same, the draws between them are fewer. A rest does this on the front end's started
// menus, whose draw only animates the backdrop; so does the screen's answer after a tap,
// the pad at rest again. A level's session that plays (with a cutscene over it or not)
// runs its ticks three a frame, rests and holds alike, as a host drawing at twenty frames a
// second has them: what moves on in the draw does so by the frame's time, and the ticks
// between stay the same. Under the pause menu or the end-of-level screen the session does
// not tick and the menu moves on by its own ticks: five a frame there, as on the front
// end's menus.
// Elsewhere a frame holds one tick: loads go a step a frame, the death screen's picture and
// the front end move on in their draw, and a memory-card flow, the tick before a pending
// level and a level's leave keep their own ticks.
constexpr int kRestTicksPerFrame = 5;
constexpr int kLevelRestTicksPerFrame = 3;
// The respawn glow hides the Player until its age passes 1: its tick shows him when it finds
// the age past 1, which a tick's step of age (two ticks' length) may have left a little
// above 1.
constexpr float kGlowHidesUpTo = 1.0f + 2.5f / 60.0f;
// The level the copy holds, which a new game starts and the level's end names.
constexpr const char* kCopysLevel = "Level1-1";

[[noreturn]] void Fail(const std::string& what, const std::string& where) {
  std::fprintf(stderr, "game flow: %s; on '%s'\n", what.c_str(), where.c_str());
  std::fflush(stderr);
  std::abort();
}

const bool kTrace = std::getenv("GAME_FLOW_TRACE") != nullptr;

// How the walk wants the next movie to go. The headless flow has no device to show a movie
// on, so the App's movie player is this script of one: a movie opens or fails to open as
// the walk said, plays for its ticks and ends, unless a context stops it first (a skip).
struct MovieScript {
  bool opens = true;
  int ticks = 90;
  // The walk's ticks so far: a movie plays for a time, however many frames show it.
  int now = 0;
  // The last movie asked for did not open: the game sound stays paused then, until a movie
  // that plays ends.
  bool failed = false;
};

class WalkMovie : public MoviePlayer {
 public:
  explicit WalkMovie(MovieScript& script) : script_(script) {}
  bool AcquireDevice() override { return true; }
  bool Open(const char*) override {
    script_.failed = !script_.opens;
    if (!script_.opens) return false;
    end_ = script_.now + script_.ticks;
    finished = false;
    return true;
  }
  void Update() override {
    if (!finished && script_.now >= end_) finished = true;
  }
  void End() { finished = true; }
  // Ends in the tick that runs at the walk's tick `tick`.
  void EndAt(int tick) { end_ = tick; }

 private:
  MovieScript& script_;
  int end_ = 0;
};

class WalkFlow : public GameFlow {
 public:
  MoviePlayer* CreateMoviePlayer(App*, zov::platform::MovieService*) override { return new WalkMovie(script); }
  MovieScript script;
};

// The program's executable image: the render test's tables, and of the characters'
// animation names only the pistol's charge (its start, loop and release), which the flow
// copy's Vek plays by their slots, and the spin the second level's Krosso plays by its slot
// (its length times his spin's impact); no other sequence of the copy takes a slot by its name.
void LoadWalkXbe() {
  zov::fixtures::XbeBuilder xbe;
  zov::fixtures::RenderTables::Typical().PlaceInto(xbe);
  std::vector<std::string> names(zov::game::kXbeAnimationCount);
  for (unsigned index : {144u, 145u, 185u, 223u}) names[index] = zov::fixtures::XbeBuilder::AnimationName(index);
  xbe.PlaceStringTable(zov::game::kXbeAnimationNameTable, 4, zov::game::kXbeAnimationNameTable + 4 * zov::game::kXbeAnimationCount, names);
  std::string error;
  if (!zov::platform::LoadXbeImage(xbe.Build(), &error)) Fail("the executable image does not load: " + error, "start");
}

// What the process makes once: the flow game copy and the SDL audio subsystem.
struct Shared {
  Shared() {
    SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
    reader = copy.MakeReader();
    LoadWalkXbe();
  }
  // The level starts its own looping ambience, a voice that must end with the level, the
  // menus' sounds last long enough for the next press to come while one sounds, and the
  // extras catalogue holds a thumbnail while the front end is up.
  zov::fixtures::TestLevelFiles copy = zov::fixtures::WriteFlowGameCopy([] {
    zov::fixtures::FlowGameCopyOptions options;
    options.levelLoop = true;
    options.streamingLevel = true;
    options.quarterSecondMenuSounds = true;
    options.spareThumbnail = true;
    return options;
  }());
  zov::fixtures::TestLevelFiles::Reader reader;
  // Held for the whole process (the set-up is never freed): removed at its exit or on a
  // signal that ends it, or by the next run after a crash.
  bool removedOnSignals = (zov::fixtures::RemoveHeldFoldersOnSignals(), true);
  zov::fixtures::TempDir root{"game-flow", zov::fixtures::MemoryFolder()};
};

// What the save folder holds before the program starts, by the bits of the input's first
// byte (bit 0 chooses the intro): a game save (of the copy's level, or of a level the copy
// does not hold), the options, the extras' unlocks (or a damaged file of them). The two high
// bits take an extras scene each out of the copy this program reads: the grid's, the
// tracks'.
enum Layout : std::uint8_t {
  kFullIntro = 1,
  kGameSave = 2,
  kOptionsSave = 4,
  kExtrasSave = 8,
  kDamagedExtras = 16,
  kSaveOfAMissingLevel = 32,
  kNoExtrasGrid = 64,
  kNoExtrasTracks = 128
};

void SeedFolder(const fs::path& saves, const zov::fixtures::TestLevelFiles::Reader& reader, std::uint8_t layout) {
  HostSaveStorage storage(saves);
  storage.SetFileReader(reader);
  auto put = [&storage](const std::wstring& container, const std::string& file, const std::vector<std::uint8_t>& bytes) {
    std::string root;
    storage.CreateSaveGame(container, OpenAlways, root);
    const std::uint32_t h = storage.CreateFile(root + file, CreateAlways);
    storage.WriteFile(h, bytes.data(), static_cast<std::uint32_t>(bytes.size()), 7);
    storage.CloseHandle(h);
    WriteCompletion done;
    while (storage.PollWriteCompletion(done)) {
    }
  };
  auto block = [&storage](const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> out;
    BuildSaveBlock(storage, payload, out);
    return out;
  };
  if ((layout & (kGameSave | kSaveOfAMissingLevel)) != 0) {
    const std::string level = (layout & kSaveOfAMissingLevel) != 0 ? zov::fixtures::kFlowMissingLevel : "Level1-1";
    const std::string text = "Level=" + level + "\nLives=3\n";
    put(L"Save 0", "Zentrova.dat", block(std::vector<std::uint8_t>(text.begin(), text.end())));
  }
  if ((layout & kOptionsSave) != 0) put(L"Zentrova Options", "Options.dat", block(std::vector<std::uint8_t>(76, 0)));
  if ((layout & kExtrasSave) != 0) {
    put(L"Zentrova Extras", "Unlock.dat", block(std::vector<std::uint8_t>(120, 0)));
  } else if ((layout & kDamagedExtras) != 0) {
    put(L"Zentrova Extras", "Unlock.dat", std::vector<std::uint8_t>(SaveBlockSize, 0x11));
  }
}

// One fresh program over a save folder laid out as the walk asks.
struct Program {
  Program(Shared& shared, std::uint8_t layout) : saves(shared.root / "saves") {
    std::error_code ec;
    fs::remove_all(saves, ec);
    fs::create_directories(saves, ec);
    SeedFolder(saves, shared.reader, layout);
    const bool fullIntro = (layout & kFullIntro) != 0;
    backend = std::make_unique<zov::platform::SdlSoundBackend>(zov::platform::SdlBackendConfig{0, 1});
    if (!backend->InitAudio()) Fail(std::string("no audio: ") + SDL_GetError(), "start");
    sound = std::make_unique<zov::sound::XboxSound>(backend.get(), shared.reader);
    zov::game::Font::Registry().clear();
    zov::game::Font::LoadDefault(shared.reader);
    storage = std::make_unique<HostSaveStorage>(saves, &disk);
    storage->SetFileReader(shared.reader);
    device.SetBackBufferSize(640, 480);
    renderer = std::make_unique<zov::render::nixbox::NiXBoxRenderer>(&device);
    AppServices services;
    services.readFile = shared.reader;
    // The copy this program reads may lack an extras scene: the front end's load finds it
    // missing and goes on without that screen.
    const bool noGrid = (layout & kNoExtrasGrid) != 0, noTracks = (layout & kNoExtrasTracks) != 0;
    if (noGrid || noTracks) {
      services.readFile = [reader = shared.reader, noGrid, noTracks](const std::string& path,
                                                                     std::vector<std::uint8_t>& out) {
        if ((noGrid && path == "menu/extras/Extra_A.nif") || (noTracks && path == "menu/extras/Extra_B.nif")) return false;
        return reader(path, out);
      };
    }
    services.getPadState = [this](unsigned index) { return index == 0 ? &pad : nullptr; };
    // The walk unplugs the pad for a tick and plugs it back in.
    services.takePadChanges = [this](unsigned& connected, unsigned& disconnected) {
      if (padChange == 0) return false;
      (padChange < 0 ? disconnected : connected) = 1;
      padChange = 0;
      return true;
    };
    services.sound = sound.get();
    services.renderer = renderer.get();
    services.saveStorage = storage.get();
    services.timerFrequency = 1000000;
    app = std::make_unique<App>(std::move(services));
    // The intro's screens and movies take twelve seconds; most walks begin where they end.
    flow.skipIntroScreens = !fullIntro;
    app->flow = &flow;
    if (!app->Init(nullptr)) Fail("the program does not start", "start");
  }
  ~Program() {
    app.reset();
    renderer.reset();
    zov::game::Font::Registry().clear();
    storage.reset();
    sound.reset();
    backend.reset();
  }

  fs::path saves;
  FuzzDisk disk;
  std::unique_ptr<zov::platform::SdlSoundBackend> backend;
  std::unique_ptr<zov::sound::XboxSound> sound;
  std::unique_ptr<HostSaveStorage> storage;
  WalkFlow flow;
  // The device keeps every resource on the CPU side and draws nothing: the renderer makes and
  // frees what it does on a screen, at little cost.
  zov::render::xd3d::XD3DDevice device;
  std::unique_ptr<zov::render::nixbox::NiXBoxRenderer> renderer;
  input::GamepadState pad{};
  int padChange = 0;  // -1: unplugged before the next tick, 1: plugged back in
  double clock = 0.0;
  std::unique_ptr<App> app;
};

// What a screen holds of the shared things, as the checks compare it.
struct Snapshot {
  std::set<std::string> sounds;  // the menu sounds loaded, by owner and role
  bool pausedEmpty = true;
  bool idleHeld = false;
  int menuMode = 0;
  int currentMenu = -1;  // the front end's; -1 elsewhere
  std::uint32_t consumed = 0, locks = 0;
  int optionsParts = -1;  // the bound parts of the options page shown; -1 when none is
  // The strings on the save panel's title: every label set writes it there (the front end's,
  // the pause menu's, the save panel's own) and takes it away with its other labels. No road
  // deletes the pause menu's or the save panel's label set while it holds text: the pause
  // menu is made once a program (by the intro, or by the first level when none was) and the
  // save panel with the memory-card manager at start-up, and both go only with the App at the
  // program's end, after which nothing of their scenes is left to look at. What their labels
  // leave is seen while they live, here; the front end's label set goes with every visit.
  int saveTitles = -1;
  // The samples loaded, on the front end's screens: a front end reached by any road holds
  // what a fresh one holds (a level, the death screen and the attract movie take theirs).
  long long frontendSamples = -1;
  // The rumble: on (vibration allowed, and enabled or coming back on a second after a
  // cutscene), and the levels the pad's motors run at from its next update (see Take);
  // whether an options page's trial rumble runs, which sets both for a second.
  bool rumbleOn = false;
  int motorLow = 0, motorHigh = 0;
  bool rumbleTrial = false;
  // The thumbnails the extras catalogue holds; -1 on the intro's screens and while the front
  // end loads (its load adds them, a step at a time).
  long long thumbnails = -1;
  // The App's progress slot, outside a level and where no memory-card flow runs (a load
  // writes it for the level it starts): bit 0 a progress pending, bit 1 one applied, bit 2
  // a replay asked; -1 where not read.
  int progress = -1;
};

// The reference: each screen as a fresh program first showed it.
std::map<std::string, Snapshot>& References() {
  static auto* references = new std::map<std::string, Snapshot>;
  return *references;
}

FrontendSceneContext* Frontend(App& app) {
  return app.current == app.frontendContext ? dynamic_cast<FrontendSceneContext*>(app.frontendContext) : nullptr;
}

bool MoviePlaying(const App& app) { return app.moviePlayer && !app.moviePlayer->finished; }

zov::game::Session* PlayableSession(App& app) {
  zov::game::LoadedLevel* level = app.GetCurrentLoadedLevel();
  zov::game::Session* session = level != nullptr ? level->GetSession() : nullptr;
  return session != nullptr && session->IsPlayable() ? session : nullptr;
}

bool Moving(const PanelBase* panel) { return panel != nullptr && (panel->appearing || panel->disappearing); }

// The screen shown, from what is on it; "+busy" marks a screen between two (a fold or a
// camera move runs), where the menus' own state is not compared.
std::string ScreenKey(App& app) {
  std::string key = app.current != nullptr ? app.current->name : "-";
  bool busy = false;
  if (MoviePlaying(app)) key += "/movie";
  if (FrontendSceneContext* fe = Frontend(app)) {
    if (fe->loading) {
      key += "/loading";
    } else if (!fe->started) {
      key += "/unstarted";
    } else {
      if (fe->ownMainMenu && fe->ownMainMenu->active) key += "/main";
      if (fe->extrasList && fe->extrasList->active) key += "/extras";
      if (fe->extrasList && (fe->extrasList->opening || fe->extrasList->closing)) busy = true;
      if (fe->thumbGrid && fe->thumbGrid->visible) key += "/grid";
      if (fe->musicList && fe->musicList->visible) key += "/tracks";
      if (fe->optionsPanel && fe->optionsPanel->active) key += "/options";
      if (fe->ownLoadPanel && fe->ownLoadPanel->active) key += "/load";
      busy = busy || fe->cameraMoving || Moving(fe->optionsPanel.get()) || Moving(fe->ownLoadPanel.get());
    }
  }
  if (app.current == app.ingameContext) {
    key += PlayableSession(app) != nullptr ? "/play" : "/loading";
    // The tick between the end-of-level screen's quit and the level's leave: the screen has
    // closed, its sounds and the paused voices go with the level, and no press is taken.
    if (const auto* ingame = dynamic_cast<const IngameContext*>(app.current); ingame != nullptr && ingame->leave) {
      key += "/leaving";
    }
    // The tick between the end-of-level screen's close (a replay, the next level) or the
    // pause menu's load and the level's load: the old level shows with the voices the screen
    // paused and without the samples it unloaded, which the load takes; no press is taken.
    const bool screenShown = app.breakdownScreen && app.breakdownScreen->visible;
    if (app.pendingLevel[0] != '\0' && !screenShown) key += "/next";
    if (app.intermission.running) key += "/intermission";
    if (app.pauseMenu && app.pauseMenu->open) {
      key += "/pause";
      const PauseMenu& pause = *app.pauseMenu;
      if (pause.list != nullptr && pause.list->active) key += "/list";
      if (pause.list != nullptr && pause.list->quitState != PauseMenuList::kNoQuestion) key += "/quit";
      if (pause.optionsPanel != nullptr && pause.optionsPanel->active) key += "/options";
      if (pause.loadPanel != nullptr && pause.loadPanel->active) key += "/load";
      busy = busy || pause.fadingIn || pause.fadingOut || Moving(pause.optionsPanel) || Moving(pause.loadPanel) ||
             (pause.list != nullptr && (pause.list->opening || pause.list->closing));
    }
    if (app.breakdownScreen && app.breakdownScreen->visible) {
      key += "/breakdown";
      if (app.breakdownScreen->confirm != BreakdownScreen::kNoConfirm) key += "/confirm";
    }
  }
  if (MemcardManager* manager = GetMemcardManager(app); manager != nullptr && manager->active) {
    key += manager->dialog.visible ? "/prompt" : "/flow";
    busy = busy || !manager->dialog.IsIdle() || manager->dialog.opening;
  }
  return busy ? key + "+busy" : key;
}

// Where the program is, for the count points' roads: the context and what is over it (a
// movie, the load panel, a level's load, a cutscene, the pause menu, the end-of-level screen,
// the level's leave), without the menus' own pages, prompts and folds.
std::string Place(App& app) {
  std::string place = app.current != nullptr ? app.current->name : "-";
  if (MoviePlaying(app)) place += "/movie";
  if (FrontendSceneContext* fe = Frontend(app); fe != nullptr && fe->ownLoadPanel && fe->ownLoadPanel->active) {
    place += "/load";
  }
  if (app.current == app.ingameContext) {
    place += PlayableSession(app) != nullptr ? "/play" : "/loading";
    if (app.intermission.running) place += "/cutscene";
    if (app.pauseMenu && app.pauseMenu->open) place += "/pause";
    if (app.breakdownScreen && app.breakdownScreen->visible) place += "/breakdown";
    if (const auto* ingame = dynamic_cast<const IngameContext*>(app.current); ingame != nullptr && ingame->leave) {
      place += "/leaving";
    }
  }
  return place;
}

// The menu sounds that exist now, by owner and role, with their handles.
std::vector<std::pair<std::string, zov::sound::GameSound::SampleHandle>> MenuSounds(App& app) {
  std::vector<std::pair<std::string, zov::sound::GameSound::SampleHandle>> out;
  if (MemcardManager* m = GetMemcardManager(app)) {
    out.insert(out.end(), {{"box open", m->dialogOpenSound}, {"box close", m->dialogCloseSound},
                           {"box scroll", m->dialog.scrollSound}, {"box limit", m->dialog.limitSound},
                           {"box select", m->dialog.selectSound}, {"save panel scroll", m->savePanel.scrollSound},
                           {"save panel limit", m->savePanel.limitSound},
                           {"save panel select", m->savePanel.selectSound}});
  }
  if (app.pauseMenu && app.pauseMenu->list != nullptr) {
    const PauseMenuList& l = *app.pauseMenu->list;
    out.insert(out.end(), {{"pause scroll", l.scrollSound}, {"pause select", l.selectSound},
                           {"pause fold up", l.foldUpSound}, {"pause limit", l.limitSound},
                           {"pause fold down", l.foldDownSound}});
  }
  if (app.pauseMenu && app.pauseMenu->optionsPanel != nullptr) {
    const OptionsPanel& o = *app.pauseMenu->optionsPanel;
    out.insert(out.end(), {{"pause options scroll", o.scrollSound}, {"pause options select", o.selectSound}});
  }
  if (FrontendSceneContext* fe = Frontend(app)) {
    if (fe->ownMainMenu) {
      out.insert(out.end(), {{"main scroll", fe->ownMainMenu->scrollSound},
                             {"main select", fe->ownMainMenu->selectSound},
                             {"main go to", fe->ownMainMenu->goToSound}});
    }
    if (fe->extrasList) {
      out.insert(out.end(), {{"extras go to", fe->extrasList->goToSound},
                             {"extras go back", fe->extrasList->goBackSound},
                             {"extras scroll", fe->extrasList->scrollSound}});
    }
    if (fe->optionsPanel) {
      out.insert(out.end(), {{"options scroll", fe->optionsPanel->scrollSound},
                             {"options select", fe->optionsPanel->selectSound},
                             {"options fold in", fe->optionsPanel->foldInSound}});
    }
    if (fe->ownLoadPanel) out.emplace_back("load fold in", fe->ownLoadPanel->foldInSound);
  }
  return out;
}

int OptionsParts(const OptionsPanel& panel) {
  int parts = panel.screenCamera ? 1 : 0;
  for (const auto& slider : panel.sliders) parts += slider ? 1 : 0;
  for (const auto& item : panel.items) parts += item ? 1 : 0;
  parts += panel.vibrationSwitch ? 1 : 0;
  parts += panel.secondSwitch ? 1 : 0;
  return parts;
}

Snapshot Take(App& app, zov::sound::XboxSound& sound) {
  Snapshot s;
  for (const auto& [role, handle] : MenuSounds(app)) {
    if (handle != 0 && sound.IsLoaded(handle)) s.sounds.insert(role);
  }
  s.pausedEmpty = sound.Engine().PausedIds().empty();
  FrontendSceneContext* fe = Frontend(app);
  s.idleHeld = fe != nullptr && fe->idleSuspended;
  s.menuMode = MenuMode;
  s.currentMenu = fe != nullptr ? static_cast<int>(fe->currentMenu) : -1;
  if (const input::Pad* pad = app.pads[0].get()) {
    for (unsigned i = 0; i < input::kPadButtonCount; ++i) {
      // A button consumed while it is up lets go at the pad's next read (a script's switch of
      // the controls consumes the jump and the action, pressed or not): only a held one keeps it.
      if (pad->buttons[i].consumed != 0 && pad->IsDownRaw(i)) s.consumed |= 1u << i;
      if (pad->buttons[i].lockCount != 0) s.locks |= 1u << i;
    }
  }
  if (fe != nullptr && fe->optionsPanel && fe->optionsPanel->active) s.optionsParts = OptionsParts(*fe->optionsPanel);
  if (app.current == app.ingameContext && app.pauseMenu && app.pauseMenu->open && app.pauseMenu->optionsPanel &&
      app.pauseMenu->optionsPanel->active) {
    s.optionsParts = OptionsParts(*app.pauseMenu->optionsPanel);
  }
  const input::PadSet& pads = app.padSet;
  s.rumbleOn = pads.rumbleAllowed && (pads.rumbleEnabled || pads.rumbleResumeTimer > 0.0f);
  // The pad is handed its motors' levels at its update, at the start of a frame: what a
  // screen changed in the frame it showed (the end-of-level screen switches the rumble off
  // as it fills) reaches the pad a frame later, and the levels it was handed last are the
  // play's until then. Where a change waits, the levels it is to be handed.
  if (const input::Pad* pad = app.pads[0].get()) {
    const bool enabled = pad->owner == nullptr || pad->owner->rumbleEnabled;
    s.motorLow = !pad->rumbleDirty ? pad->sentLow : enabled ? static_cast<int>(pad->motorLow * 65535.0f) : 0;
    s.motorHigh = !pad->rumbleDirty ? pad->sentHigh : enabled ? static_cast<int>(pad->motorHigh * 65535.0f) : 0;
  }
  s.rumbleTrial = (fe != nullptr && fe->optionsPanel && fe->optionsPanel->rumbleClock > 0.0f) ||
                  (app.pauseMenu && app.pauseMenu->optionsPanel && app.pauseMenu->optionsPanel->rumbleClock > 0.0f);
  // The front end's load adds them, also under the intro's last screens: the intro shows
  // them before the load, during it or after it.
  const auto* frontend = dynamic_cast<const FrontendSceneContext*>(app.frontendContext);
  if (app.extras && app.current != app.introContext && (frontend == nullptr || !frontend->loading)) {
    s.thumbnails = static_cast<long long>(app.extras->thumbnails.size());
  }
  // While a memory-card flow runs, its save panel and box come and go at its own pace.
  MemcardManager* manager = GetMemcardManager(app);
  if (manager == nullptr || manager->active) return s;
  if (fe != nullptr) s.frontendSamples = static_cast<long long>(sound.Engine().Samples().size());
  if (app.current != app.ingameContext) {
    const zov::game::ProgressTextSlot& slot = app.progressText;
    s.progress = (slot.pending ? 1 : 0) | (slot.applied ? 2 : 0) | (slot.replay ? 4 : 0);
  }
  if (auto* title = FindMenuNode<zov::ni::NiNode>(manager->savePanel.root.Get(), "Text_savegame")) {
    s.saveTitles = static_cast<int>(title->GetChildCount());
  }
  return s;
}

std::string ProgressText(int progress) {
  if (progress == 0) return "nothing";
  std::string text;
  for (const auto& [bit, what] : {std::pair{1, "a pending progress"}, {2, "an applied one"}, {4, "a replay"}}) {
    if ((progress & bit) != 0) text += (text.empty() ? "" : ", ") + std::string(what);
  }
  return text;
}

std::string Names(const std::set<std::string>& roles) {
  std::string text;
  for (const std::string& role : roles) text += (text.empty() ? "" : ", ") + role;
  return text;
}

// What the long-lived owners hold: the device's live resources, the sound engine's samples,
// voices and paused list, the App's stream queue, the scene nodes of the menus that outlive a
// screen, the shared texture and pixel registries, the level's physics bodies, the script
// heap's blocks, and the host heap's bytes.
struct Counts {
  std::vector<std::pair<const char*, long long>> values;
  long long heapBytes = 0;
};

// The host heap may differ by this much between two visits of one point (a round of front
// end, level and quit differs by about half a kilobyte: strings and map nodes that settle). A
// round that keeps a render target's surfaces, a texture or a scene grows it by far more: the
// Player's shadow target alone is some 300 KB.
constexpr long long kHeapSlack = 16 * 1024;

// The nodes under a menu's root and the child slots they keep: a node whose strings come and
// go may keep its children's count while its slots grow.
struct Nodes {
  long long nodes = 0;
  long long slots = 0;
};

void AddNodesUnder(zov::ni::NiAVObject* object, Nodes& out) {
  if (object == nullptr) return;
  ++out.nodes;
  if (auto* node = dynamic_cast<zov::ni::NiNode*>(object)) {
    out.slots += static_cast<long long>(node->GetChildren().size());
    for (const auto& child : node->GetChildren()) AddNodesUnder(child.Get(), out);
  }
}

long long HeapBytes() {
#ifdef ZOV_WALK_HEAP_BYTES
  return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
  return 0;
#endif
}

// What a level holds over its own rounds: the objects it owns and those its loaded stages own
// (an effect's with it), the effects and emitters among them, and its physics bodies.
struct LevelTally {
  long long objects = 0, effects = 0, emitters = 0;
};

void TallyObjects(const zov::game::Owner& owner, LevelTally& t) {
  for (zov::game::GameObject* o = owner.NextObject(nullptr); o != nullptr; o = owner.NextObject(o)) {
    ++t.objects;
    if (dynamic_cast<const zov::game::EmitterInstance*>(o) != nullptr) ++t.emitters;
    if (auto* effect = dynamic_cast<zov::game::EffectInstance*>(o)) {
      ++t.effects;
      TallyObjects(effect->OwnChildren, t);
    }
  }
}

void AddLevelCounts(zov::game::LevelData& data, Counts& c) {
  LevelTally own, staged;
  TallyObjects(data, own);
  for (const std::shared_ptr<zov::game::Stage>& stage : data.Stages) {
    if (stage && stage->Loaded) TallyObjects(*stage, staged);
  }
  c.values.emplace_back("level objects", own.objects);
  c.values.emplace_back("stage objects", staged.objects);
  c.values.emplace_back("effects", own.effects + staged.effects);
  c.values.emplace_back("emitters", own.emitters + staged.emitters);
  if (data.PhysicRef) c.values.emplace_back("physics bodies", data.PhysicRef->bodyCount);
}

Counts TakeCounts(App& app, Program& program) {
  Counts c;
  const zov::sound::SoundEngine& engine = program.sound->Engine();
  auto add = [&c](const char* name, std::size_t value) { c.values.emplace_back(name, static_cast<long long>(value)); };
  add("device resources", program.device.GetResourceCount());
  add("samples", engine.Samples().size());
  add("voices", engine.Voices().size());
  add("paused voices", engine.PausedIds().size());
  add("stream requests", app.streamService.GetQueueLength());
  const auto addNodes = [&c](const char* nodesName, const char* slotsName, zov::ni::NiAVObject* root) {
    Nodes n;
    AddNodesUnder(root, n);
    c.values.emplace_back(nodesName, n.nodes);
    c.values.emplace_back(slotsName, n.slots);
  };
  if (MemcardManager* manager = GetMemcardManager(app)) {
    addNodes("save panel nodes", "save panel slots", manager->savePanel.root.Get());
    addNodes("box nodes", "box slots", manager->dialog.root.Get());
  }
  if (app.pauseMenu) addNodes("pause menu nodes", "pause menu slots", app.pauseMenu->root.Get());
  if (app.breakdownScreen) {
    addNodes("end-of-level screen nodes", "end-of-level screen slots", app.breakdownScreen->root.Get());
  }
  // A dying texture or pixel block empties its entry and leaves the list as long: the live
  // entries are what is held.
  const auto live = [](const auto& entries) {
    return static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), [](const auto* e) { return e != nullptr; }));
  };
  add("shared textures", live(zov::ni::NiSourceTexture::GetSharingRegistry()));
  add("shared pixel data", live(zov::ni::NiPixelData::GetSharingRegistry()));
  if (zov::game::LoadedLevel* level = app.GetCurrentLoadedLevel(); level != nullptr && level->GetLevelData() != nullptr) {
    AddLevelCounts(*level->GetLevelData(), c);
  }
  add("script heap blocks", zov::script::MemoryManager::Heap().LiveBlocks());
  c.heapBytes = HeapBytes();
  return c;
}

// The parts of an options page its scene has: the camera it shows the alignment picture on,
// and under the menu's root the eight rows, the two switches and the three sliders.
int ScenePartsOfOptions(zov::ni::NiCamera* camera, zov::ni::NiAVObject* root) {
  static constexpr const char* kRows[] = {"main_options_soundvolume", "main_options_musicvolume",
                                          "main_options_speechvolume", "main_options_vibrations",
                                          "main_options_vibrations1", "main_options_adjustscreen",
                                          "main_options_restoredefaultconfig", "main_options_apply",
                                          "main_options_onoff", "main_options_onoff2"};
  static constexpr const char* kSliders[] = {"slider_soundvolume:Animation (Translational)",
                                             "slider_speechvolume:Animation (Translational)",
                                             "slider_mucisvolume:Animation (Translational)"};
  int parts = camera != nullptr ? 1 : 0;
  for (const char* name : kRows) parts += FindMenuNode<zov::ni::NiSwitchNode>(root, name) != nullptr ? 1 : 0;
  for (const char* name : kSliders) parts += FindMenuNode<zov::ni::NiNode>(root, name) != nullptr ? 1 : 0;
  return parts;
}

// One walk of one fresh program. `record` makes it a reference walk: the screens of each
// context's first stay become the fresh program's values.
class Walk {
 public:
  Walk(Shared& shared, std::uint8_t layout, bool record) : program_(shared, layout), record_(record) {
    Visit();
  }

  bool RecordedLast() const { return recordedLast_; }
  void Run(const std::uint8_t* data, std::size_t size) {
    std::size_t pos = 0;
    for (int step = 0; step < kWalkSteps && pos + 1 < size && ticks_ < kWalkTicks && !ended_; ++step) {
      const std::uint8_t op = data[pos], arg = data[pos + 1];
      pos += 2;
      Step(op, arg);
      if (ended_) break;
      Check();
    }
  }

 private:
  App& A() { return *program_.app; }

  // One frame of one tick, as the host runs it.
  void Tick() { Frame(1); }
  // One frame of `ticks` ticks (at most kRestTicksPerFrame).
  void Frame(int ticks) {
    if (ended_) return;
    program_.clock += ticks * 1000000.0 / 60.0;
    A().elapsed = static_cast<std::int64_t>(program_.clock + 0.5);
    ++A().frameIndex;
    ticks_ += ticks;
    program_.flow.script.now = ticks_;
    program_.renderer->BeginFrame();
    const bool running = A().Frame();
    program_.renderer->EndFrame();
    if (!running) {
      // Every context done: the program has ended. A fresh program ends on no screen, whatever
      // the presses: each context that finishes names the next (the intro and the death
      // screen the front end, the front end a level or the attract movie, the attract movie
      // the screen it came from, a level the front end or the death screen, also when the
      // level cannot load), and only the program's host ends it (its window closed, a quit
      // signal), which no walk does.
      ended_ = true;
      Fail("the program ended in the step '" + StepText() + "', where a fresh program goes on", stepScreen_);
    }
    Visit();
    ++frames_;
    if (record_) return;
    CheckFrame();
    CheckLevelThings();
    CheckWhereItLeads();
    CountPoint();
  }
  // `n` ticks with the pad as it is: in a level that plays, three a frame or five under its
  // menus (see kLevelRestTicksPerFrame), elsewhere one.
  void Ticks(int n) {
    while (n > 0 && !ended_) {
      const int ticks = LevelPlays() ? std::min(n, LevelFrameTicks()) : 1;
      Frame(ticks);
      n -= ticks;
    }
  }
  void Rest(int n) {
    while (n > 0 && !ended_) {
      const int ticks = MenusIdle() ? std::min(n, kRestTicksPerFrame) : LevelPlays() ? std::min(n, LevelFrameTicks()) : 1;
      Frame(ticks);
      n -= ticks;
    }
  }
  // A level's session plays, with no memory-card flow over it, no leave and no pending level
  // but the one the end-of-level screen names while it shows.
  bool LevelPlays() {
    App& app = A();
    if (app.current != app.ingameContext || PlayableSession(app) == nullptr) return false;
    if (app.pendingLevel[0] != '\0' && !(app.breakdownScreen && app.breakdownScreen->visible)) return false;
    if (const auto* ingame = dynamic_cast<const IngameContext*>(app.current); ingame == nullptr || ingame->leave) return false;
    if (MemcardManager* manager = GetMemcardManager(app); manager != nullptr && manager->active) return false;
    return true;
  }
  // The ticks of a frame in a level that plays: five under the pause menu or the
  // end-of-level screen, three elsewhere.
  int LevelFrameTicks() {
    App& app = A();
    const bool menuOver = (app.pauseMenu && app.pauseMenu->open) || (app.breakdownScreen && app.breakdownScreen->visible);
    return menuOver ? kRestTicksPerFrame : kLevelRestTicksPerFrame;
  }
  bool MenusIdle() {
    const FrontendSceneContext* fe = Frontend(A());
    return fe != nullptr && fe->started && !fe->loading && A().streamService.IsIdle();
  }
  // The front end's menus are up, with no movie over them: its idle time runs toward the
  // attract movie, or a prompt or panel holds it.
  bool MenusShown() {
    FrontendSceneContext* fe = Frontend(A());
    return fe != nullptr && fe->started && !fe->loading && !MoviePlaying(A());
  }
  // The front end's idle time runs toward the attract movie.
  bool IdleRuns() {
    FrontendSceneContext* fe = Frontend(A());
    return fe != nullptr && fe->started && !fe->loading && !fe->idleSuspended && !MoviePlaying(A());
  }

  void Visit() {
    if (A().current == lastContext_) return;
    lastContext_ = A().current;
    if (lastContext_ != nullptr) ++visits_[lastContext_];
  }

  // A press of one tick, then the screen's answer with the pad at rest: a rest's frames.
  void Tap(std::uint16_t bits, int analog, int idle) {
    Press(bits, analog);
    Tick();
    Release();
    Rest(idle);
  }
  void Press(std::uint16_t bits, int analog) {
    program_.pad.buttons = bits;
    if (analog >= 0) program_.pad.analog[analog] = 255;
  }
  void Release() { program_.pad = input::GamepadState{}; }

  // The buttons of a tap, by number: A, B, Start, the pad's four directions, Back.
  static constexpr std::uint16_t kBits[] = {0, 0, input::kPadStart, input::kPadDpadUp, input::kPadDpadDown,
                                            input::kPadDpadLeft, input::kPadDpadRight, input::kPadBack};
  static constexpr int kAnalog[] = {input::kPadA, input::kPadB, -1, -1, -1, -1, -1, -1};

  // The step running and the screen it started on, as a failure names them.
  std::string StepText() const {
    static constexpr const char* kKinds[] = {"tap A", "tap B", "tap Start", "tap up", "tap down", "tap left",
                                             "tap right", "hold", "rest", "long rest", "movie", "disk",
                                             "level event", "level event with a press", "press on a start",
                                             "level thing"};
    return std::string(kKinds[stepOp_ % 16]) + " (byte " + std::to_string(stepArg_) + "), step " + std::to_string(steps_);
  }

  void Step(std::uint8_t op, std::uint8_t arg) {
    static constexpr float kLongRests[] = {56.5f, 57.5f, 58.5f, 59.0f, 59.5f, 60.2f, 61.0f, 64.0f};
    const int kind = op % 16;
    stepOp_ = op;
    stepArg_ = arg;
    ++steps_;
    stepScreen_ = ScreenKey(A());
    std::string what;
    switch (kind) {
      case 0: case 1: case 2: case 3: case 4: case 5: case 6: {
        // A tap, then the screen's answer.
        Tap(kBits[kind], kAnalog[kind], 1 + arg % 60);
        what = "tap " + std::to_string(kind) + ", " + std::to_string(1 + arg % 60);
        break;
      }
      case 7: {
        // A hold: a direction held scrolls, a button held is one press.
        const int b = arg & 7;
        const int ticks = 5 + (arg >> 3) * 4;
        Press(kBits[b], kAnalog[b]);
        Ticks(ticks);
        Release();
        Tick();
        what = "hold " + std::to_string(b) + " for " + std::to_string(ticks);
        break;
      }
      case 8:
        Rest(1 + arg * 4);
        what = "rest " + std::to_string(1 + arg * 4);
        break;
      case 9: {
        // Long enough for the idle fade and the attract movie, where the front end's idle
        // time counts toward them or a prompt or panel holds it: nothing else in the program
        // waits a minute. Elsewhere, and past the walk's share, a short rest.
        if (!MenusShown() || ++longRests_ > kWalkLongRests) {
          Rest(1 + arg % 60);
          what = "rest " + std::to_string(1 + arg % 60);
          break;
        }
        const int ticks = static_cast<int>(kLongRests[arg % 8] * 60.0f);
        Rest(ticks);
        what = "long rest " + std::to_string(ticks);
        break;
      }
      case 10: {
        MovieScript& movie = program_.flow.script;
        if (arg == 255) {
          if (auto* playing = dynamic_cast<WalkMovie*>(A().moviePlayer.get())) playing->End();
          what = "the movie ends";
        } else {
          movie.opens = (arg & 1) != 0;
          movie.ticks = 1 + (arg >> 1) * 4;
          what = movie.opens ? "movies play " + std::to_string(movie.ticks) : "movies fail to open";
        }
        Tick();
        break;
      }
      case 11: {
        const auto mode = static_cast<FuzzDisk::Mode>(arg % 6);
        if (!program_.disk.Dead()) program_.disk.Set(mode, 1 + (arg >> 3) % 40);
        what = "disk " + std::to_string(arg % 6);
        Tick();
        break;
      }
      case 12:
        what = LevelEvent(arg);
        Tick();
        break;
      case 13:
        what = EventWithPress(arg);
        break;
      case 15:
        what = LevelThing(arg);
        break;
      default:
        what = PressOnAStart(arg);
        break;
    }
    if (kTrace) {
      const FrontendSceneContext* fe = Frontend(A());
      const input::PadSet& pads = A().padSet;
      std::printf("  %5d %-28s -> %s%s%s\n", ticks_, what.c_str(), ScreenKey(A()).c_str(),
                  fe != nullptr && fe->idleSuspended ? " (idle time held)" : "",
                  pads.rumbleAllowed && (pads.rumbleEnabled || pads.rumbleResumeTimer > 0.0f) ? " (rumble on)" : "");
    }
  }

  // Asks the running level's script for what a game's script does (its word is read in the
  // next tick's script run): the player's last life goes (the walk takes the others, as play
  // would have), the level ends (naming the copy's level, or one the copy does not hold), a
  // cutscene movie starts. Empty when the script does not run.
  std::string AskLevelScript(std::uint8_t event) {
    zov::game::LoadedLevel* level = A().GetCurrentLoadedLevel();
    if (PlayableSession(A()) == nullptr || level == nullptr || A().current != A().ingameContext) return "";
    // The script runs only while the level plays: not under the pause menu, a cutscene or
    // the end-of-level screen.
    if (A().pauseMenu && A().pauseMenu->open) return "";
    if (A().intermission.running || (A().breakdownScreen && A().breakdownScreen->visible)) return "";
    zov::game::LevelData* data = level->GetLevelData();
    if (data->Script == nullptr || data->Script->globals == 0) return "";
    // The fourth, the fifth and the sixth: the level ends naming a level the copy does not
    // hold, the copy's second level or the walker's level, asked through the level's asking
    // word.
    using Ask = zov::fixtures::FlowStreamingAsk;
    static constexpr std::uint32_t kWords[] = {zov::fixtures::kFlowScriptDeath, zov::fixtures::kFlowScriptLevelEnd,
                                               zov::fixtures::kFlowScriptCutscene, zov::fixtures::kFlowScriptAsk,
                                               zov::fixtures::kFlowScriptAsk, zov::fixtures::kFlowScriptAsk};
    static constexpr const char* kWhat[] = {"the player dies", "the level ends", "a cutscene starts",
                                            "the level ends naming a level the copy lacks",
                                            "the level ends naming the copy's second level",
                                            "the level ends naming the walker's level",
                                            "the script pulls a lever with the Player",
                                            "the script pushes a button with the Player",
                                            "the script turns a wheel with the Player"};
    const int kind = event % 6;
    if (kind == 0) data->Lives = 0;
    if (kind == 1) endNamed_ = kCopysLevel;
    if (kind == 2) cutsceneAsked_ = true;
    if (kind == 3) endNamed_ = zov::fixtures::kFlowMissingLevel;
    if (kind == 4) endNamed_ = zov::fixtures::kFlowSecondLevel;
    if (kind == 5) endNamed_ = zov::fixtures::kFlowWalkerLevel;
    const auto ask = kind == 3   ? static_cast<std::uint32_t>(Ask::kEndInAMissingLevel)
                     : kind == 4 ? static_cast<std::uint32_t>(Ask::kEndInTheSecondLevel)
                     : kind == 5 ? static_cast<std::uint32_t>(Ask::kEndInTheWalkerLevel)
                                 : 1u;
    std::memcpy(zov::script::FromVmAddr(data->Script->globals + kWords[kind]), &ask, 4);
    return kWhat[kind];
  }

  std::string LevelEvent(std::uint8_t arg) {
    const std::string what = AskLevelScript(arg);
    return what.empty() ? "no level event" : what;
  }

  // In the level whose stages come and go: the script asks of FlowStreamingAsk (the low four
  // bits below 9 ask for the camera moves up to the level's end; with the high bit set, 0 to
  // 3 for the fight's asks past it, 4 for the pistol, 5 to 8 hold the charge, see
  // HoldTheCharge), or the left stick held up, down, left or right (the Player walks from
  // the camera, toward it, to its left or right) for 10 to 190 ticks (the high four bits;
  // the low four bits 9 to 12). The low four bits 13 press the view's toggle (ToggleTheView),
  // 14 ask of the asks after kEndInAMissingLevel (SecondPageAsk), 15 have the script work a
  // machine with the Player (ThirdPageAsk); they held the stick up, down and left before,
  // which no seed asked.
  std::string LevelThing(std::uint8_t arg) {
    using Ask = zov::fixtures::FlowStreamingAsk;
    static constexpr const char* kAsks[] = {"",
                                            "the camera goes far into StageC's room",
                                            "the camera goes far into StageA's room",
                                            "the camera comes near StageB's water",
                                            "the camera follows the Player",
                                            "the Player is put in StageB's water",
                                            "the float is deleted",
                                            "a checkpoint is saved",
                                            "the Player dies",
                                            "the level ends with a cutscene",
                                            "the goon, the crate and the mines are made",
                                            "the goon is hit hard",
                                            "the Player is put before the crate",
                                            "the Player is put beside the mines",
                                            "the pistol is made under the Player",
                                            "the checkpoint is loaded",
                                            "the level ends naming a level the copy lacks",
                                            "StageB is respawned",
                                            "a loop plays on StageB's trigger node",
                                            "the Player comes back at the start in the respawn glow",
                                            "the script hides the HUD",
                                            "the script shows the HUD",
                                            "a quest item is made at the Player",
                                            "the wasps are made",
                                            "wasp1 is hit hard",
                                            "the camera goes far from the wasps",
                                            "the level ends naming the copy's second level",
                                            "a quest item is made at rest in StageB's room",
                                            "the script cleans StageB's room",
                                            "a loop plays on the trigger node StageA and StageB both name",
                                            "the Player is put in StageD's room",
                                            "the script takes the Player's controls and makes a plant at him",
                                            "the Player is put before StageB's stone wall",
                                            "the quest item at rest in StageB's room is put in StageA's",
                                            "the level ends naming the walker's level",
                                            "the script pulls a lever with the Player",
                                            "the script pushes a button with the Player",
                                            "the script turns a wheel with the Player"};
    static_assert(std::size(kAsks) == static_cast<std::size_t>(Ask::kCount));
    const int what = arg & 15;
    const int asks = static_cast<int>(Ask::kEndWithACutscene);
    if (what < asks) {
      constexpr int kFirstFightAsk = static_cast<int>(Ask::kEndWithACutscene) + 1;
      constexpr int kFightAsks = static_cast<int>(Ask::kArm) - kFirstFightAsk;
      if ((arg & 0x80) != 0 && what > kFightAsks) return HoldTheCharge(what - kFightAsks - 1, arg >> 4 & 7);
      const auto ask = static_cast<Ask>((arg & 0x80) != 0 ? kFirstFightAsk + what : what + 1);
      const bool asked = AskScriptWord(zov::fixtures::kFlowScriptAsk, static_cast<std::uint32_t>(ask));
      if (asked && ask == Ask::kEndWithACutscene) {
        cutsceneAsked_ = true;
        endNamed_ = kCopysLevel;
      }
      Tick();
      return asked ? kAsks[static_cast<int>(ask)] : "no level thing";
    }
    if (what == 13) return ToggleTheView(arg >> 4);
    if (what == 14) return SecondPageAsk(arg >> 4, kAsks);
    if (what == 15) return ThirdPageAsk(arg >> 4, kAsks);
    static constexpr const char* kWays[] = {"up", "down", "left", "right"};
    const int way = (what - asks) % 4;
    const int ticks = 10 + (arg >> 4) * 12;
    program_.pad.leftX = static_cast<std::int16_t>(way == 2 ? -32767 : way == 3 ? 32767 : 0);
    program_.pad.leftY = static_cast<std::int16_t>(way == 0 ? 32767 : way == 1 ? -32767 : 0);
    Ticks(ticks);
    Release();
    Tick();
    std::string where;
    if (zov::game::LevelData* level = A().GetCurrentLevelData(); kTrace && level != nullptr && level->Player != nullptr) {
      const zov::ni::NiPoint3 p = level->Player->GetTranslate();
      where = " (the Player at " + std::to_string(static_cast<int>(p.x)) + ", " + std::to_string(static_cast<int>(p.y)) +
              ", " + std::to_string(static_cast<int>(p.z)) + ", lives " + std::to_string(level->Lives) + ")";
    }
    return std::string("the stick held ") + kWays[way] + " for " + std::to_string(ticks) + where;
  }

  // The view's toggle (the right stick's click) tapped, then 2 to 62 ticks (`length`) with
  // the pad as it is. It takes the Player into the view from his eyes or out of it: Vek keeps
  // the HUD there, the second level's Krosso hides it.
  std::string ToggleTheView(int length) {
    const int ticks = 2 + length * 4;
    Press(input::kPadRightThumb, -1);
    Tick();
    Release();
    Rest(ticks);
    const zov::game::LevelData* level = A().GetCurrentLevelData();
    const bool view = level != nullptr && level->CameraRef && level->CameraRef->GetMode() == zov::game::Camera::kPlayerView;
    return "the view's toggle, then " + std::to_string(ticks) + (view ? " (from the eyes)" : "");
  }

  // The asks after kEndInAMissingLevel, by `which` (0 to 15; past the last, nothing).
  std::string SecondPageAsk(int which, const char* const* names) {
    using Ask = zov::fixtures::FlowStreamingAsk;
    static constexpr Ask kPage[] = {Ask::kRespawnStageB, Ask::kLoopOnStageB,      Ask::kRespawnWithTheGlow,
                                    Ask::kHudHidden,     Ask::kHudShown,          Ask::kItemAtThePlayer,
                                    Ask::kWasps,         Ask::kHitTheWasp,        Ask::kCameraFarFromTheWasps,
                                    Ask::kBookInB,       Ask::kCleanRoomB,        Ask::kLoopOnTwin,
                                    // 12: the second level's Krosso into StageD's room; 13: the plant's
                                    // grab under the script's lock.
                                    Ask::kPlayerIntoStageD, Ask::kGrabUnderTheLock,
                                    // 14: before StageB's stone wall, where a bolt leaves a scorch mark.
                                    Ask::kPlayerAtTheWallB,
                                    // 15: the quest item made in StageB's room put in StageA's.
                                    Ask::kBookIntoA};
    const bool asked = which < static_cast<int>(std::size(kPage)) &&
                       AskScriptWord(zov::fixtures::kFlowScriptAsk, static_cast<std::uint32_t>(kPage[which]));
    // The script respawns StageB in the tick that follows, if it is loaded: what was placed
    // on its places before must not play after it.
    if (asked && kPage[which] == Ask::kRespawnStageB) {
      placedBeforeRespawn_ = Voices("Hum.wav", true);
      respawnAskedAt_ = frames_;
    }
    Tick();
    return asked ? names[static_cast<int>(kPage[which])] : "no level thing";
  }

  // The asks of a machine worked by the level's script, by `which` (0 the lever, 1 the button,
  // 2 the wheel; past the last, nothing), then the move's length and a tick with the pad as it
  // is (the Player held in the interaction meanwhile).
  std::string ThirdPageAsk(int which, const char* const* names) {
    using Ask = zov::fixtures::FlowStreamingAsk;
    static constexpr Ask kPage[] = {Ask::kPullTheLever, Ask::kPushTheButton, Ask::kTurnTheWheel};
    const bool asked = which < static_cast<int>(std::size(kPage)) &&
                       AskScriptWord(zov::fixtures::kFlowScriptAsk, static_cast<std::uint32_t>(kPage[which]));
    Tick();
    if (asked) Ticks(static_cast<int>(zov::fixtures::kFlowMachineSeconds * 60.0f) + 1);
    return asked ? names[static_cast<int>(kPage[which])] : "no level thing";
  }

  // The charge's trigger (X, Vek's second control) held for 10 to 150 ticks (`length`) and
  // let go, and by `how`: 0 nothing more; 1 the Player killed by the script halfway, the
  // trigger held on through the death and the respawn a quarter second later; 2 the same
  // with the last life's death asked of the script (the death screen); 3 the checkpoint loaded
  // halfway (a respawn of the living Player), the trigger held on.
  std::string HoldTheCharge(int how, int length) {
    const int ticks = 10 + length * 20;
    static constexpr const char* kHow[] = {"", ", the Player killed halfway", ", the last life lost halfway",
                                           ", the checkpoint loaded halfway"};
    Press(0, input::kPadX);
    Ticks(ticks / 2);
    bool asked = true;
    if (how == 1) asked = AskScriptWord(zov::fixtures::kFlowScriptAsk, static_cast<std::uint32_t>(zov::fixtures::FlowStreamingAsk::kPlayerDies));
    if (how == 2) asked = !AskLevelScript(0).empty();
    if (how == 3 && (asked = AskScriptWord(zov::fixtures::kFlowScriptAsk, static_cast<std::uint32_t>(
                                               zov::fixtures::FlowStreamingAsk::kBackToTheCheckpoint)))) {
      CutTheCharge("came back at the checkpoint");
    }
    Ticks(ticks - ticks / 2);
    Release();
    Tick();
    std::string held;
    if (zov::game::LevelData* level = A().GetCurrentLevelData(); kTrace && level != nullptr && level->Player != nullptr) {
      held = " (the Player's gun " + std::to_string(level->Player->WeaponKind()) + ", its ammo " +
             std::to_string(level->Player->GetAmmo(0)) + ")";
    }
    return "the charge held for " + std::to_string(ticks) + (asked ? kHow[how] : "") + held;
  }

  // Sets a word of the running level's script, read in its next tick's run; false where the
  // script does not run (see AskLevelScript).
  bool AskScriptWord(std::uint32_t word, std::uint32_t value) {
    zov::game::LoadedLevel* level = A().GetCurrentLoadedLevel();
    if (PlayableSession(A()) == nullptr || level == nullptr || A().current != A().ingameContext) return false;
    if (A().pauseMenu && A().pauseMenu->open) return false;
    if (A().intermission.running || (A().breakdownScreen && A().breakdownScreen->visible)) return false;
    zov::game::LevelData* data = level->GetLevelData();
    if (data->Script == nullptr || data->Script->globals == 0) return false;
    std::memcpy(zov::script::FromVmAddr(data->Script->globals + word), &value, 4);
    return true;
  }

  // What the level's things must not do, every frame in the level: the end-of-level screen
  // shows alone (no pause menu or cutscene under it); a level starts with no cutscene of the last one;
  // a stage's marker effects are there once while it is loaded and gone with it; what a
  // script placed on a stage's places ends with its unload and its respawn, and with no other
  // stage's; a deleted float's idle loop is silent; no body keeps a contact on a collision
  // tree that is gone; what should be seen is seen (CheckTheHud, CheckObjectsInTheScene).
  void CheckLevelThings() {
    App& app = A();
    auto fail = [&app](const std::string& what) { Fail(what, ScreenKey(app)); };
    if (app.breakdownScreen && app.breakdownScreen->visible) {
      if (app.pauseMenu && app.pauseMenu->open) fail("the pause menu is open under the end-of-level screen");
      if (app.intermission.running || app.intermission.movie) fail("a cutscene runs under the end-of-level screen");
    }
    zov::game::Session* session = app.current == app.ingameContext ? PlayableSession(app) : nullptr;
    if (session == nullptr) return;
    if (session != checkedSession_) {
      checkedSession_ = session;
      sessionTicks_ = 0;
      cutsceneAsked_ = false;
      corpses_.clear();
      explosions_.clear();
      brokenAges_.clear();
      cutLoops_.clear();
      wasDead_ = wasHeld_ = false;
      placedBeforeRespawn_.clear();
      twins_.clear();
      followed_.clear();
      ages_.clear();
    }
    // A cutscene the level's script did not start in its first seconds came from the last
    // level (the walk asks for cutscenes only while the level plays).
    if (++sessionTicks_ <= 90 && !cutsceneAsked_ && (app.intermission.running || app.intermission.movie)) {
      fail("a cutscene runs in a level that has just started");
    }
    zov::game::LevelData* level = app.GetCurrentLoadedLevel()->GetLevelData();
    if (level == nullptr) return;
    int sparks = 0, steam = 0, floats = 0, marks = 0;
    // The sparks standing in the room StageB and StageC share ("RoomD", beyond kSharedRoom.z),
    // held by StageB, by StageC and by any other owner.
    int sharedSparks[3] = {0, 0, 0};
    bool glowHides = false;
    std::vector<zov::game::Explosion*> explosions;
    auto inOwner = [&](const zov::game::Owner& owner, int who) {
      for (zov::game::GameObject* o = owner.NextObject(nullptr); o != nullptr; o = owner.NextObject(o)) {
        const std::string& name = o->DefRef->Name;
        const zov::ni::NiNode* room = o->Node ? o->Node->GetParent() : nullptr;
        if (name == "effect_PowerCordSparks" && room != nullptr && room->name == "RoomD") {
          ++sharedSparks[who];
          continue;
        }
        sparks += name == "effect_PowerCordSparks";
        steam += name == "effect_SteamEmitter";
        floats += name == "Float";
        marks += name == "Scorch_Mark";
        if (auto* explosion = dynamic_cast<zov::game::Explosion*>(o)) explosions.push_back(explosion);
        // The glow hides the Player until its age passes 1, which the tick after shows.
        if (dynamic_cast<const zov::game::RespawnEffect*>(o) != nullptr && o->Age <= kGlowHidesUpTo) glowHides = true;
      }
    };
    inOwner(*level, 2);
    for (const auto& stage : level->Stages) inOwner(*stage, stage->Name == "StageB" ? 0 : stage->Name == "StageC" ? 1 : 2);
    const zov::game::Stage* b = level->FindStage("StageB");
    const int markers = b != nullptr && b->Loaded ? 1 : 0;
    bool floatLoop = false;
    int hums = 0;
    for (const zov::sound::SoundVoice* voice : program_.sound->Engine().Voices()) {
      if (voice->finished != 0 || voice->sample == nullptr) continue;
      // A voice placed on StageB's trigger node, paused or not.
      hums += voice->sample->name.find("Hum.wav") != std::string::npos;
      if (voice->paused != 0) continue;
      floatLoop = floatLoop || voice->sample->name.find("Box-Idle_loop") != std::string::npos;
    }
    const int markersBefore = tracedMarkers_;
    if (kTrace) {
      std::string loadedNow;
      for (const auto& stage : level->Stages) loadedNow += stage && stage->Loaded ? stage->Name + " " : "";
      if (loadedNow != tracedStages_) std::printf("  stages loaded: %s\n", loadedNow.c_str());
      tracedStages_ = loadedNow;
    }
    if (kTrace && (markers != tracedMarkers_ || floatLoop != tracedFloatLoop_ || hums != tracedHums_)) {
      std::printf("  StageB %s (sparks %d, steam %d), the float's loop %s, hums %d\n", markers != 0 ? "in" : "out",
                  sparks, steam, floatLoop ? "plays" : "silent", hums);
    }
    tracedMarkers_ = markers;
    tracedFloatLoop_ = floatLoop;
    tracedHums_ = hums;
    if (kTrace && marks != tracedMarks_) std::printf("  scorch marks %d\n", marks);
    tracedMarks_ = marks;
    // What StageB's load makes, a fresh level holds while it is in, also after a script's
    // respawn of it, and not at all while it is out.
    if (sparks != markers || steam != markers) {
      fail(std::to_string(sparks) + " sparks and " + std::to_string(steam) + " steam effects with StageB " +
           (markers != 0 ? "loaded" : "unloaded"));
    }
    // In the room two stages fill, each loaded stage holds the sparks of its own cord alone
    // (its load prepares its own fixtures there, not the other's), and no one else holds any.
    for (int i = 0; i < 2; ++i) {
      const char* name = i == 0 ? "StageB" : "StageC";
      const zov::game::Stage* stage = level->FindStage(name);
      const int own = stage != nullptr && stage->Loaded ? 1 : 0;
      if (sharedSparks[i] != own) {
        fail(std::string(name) + " holds " + std::to_string(sharedSparks[i]) + " sparks in the room it shares, its own cord's " +
             std::to_string(own));
      }
    }
    if (sharedSparks[2] != 0) {
      fail("another owner than StageB and StageC holds " + std::to_string(sharedSparks[2]) +
           " sparks in the room they share");
    }
    // A stage's unload ends the voices on its own places alone: a loop on StageA's "Twin"
    // plays on as StageB, which holds a node of that name too, streams out.
    const std::set<std::uint32_t> twins = Voices("Twin.wav", true);
    if (markers == 0 && markersBefore != 0 && level->FindStage("StageA") != nullptr &&
        level->FindStage("StageA")->Loaded) {
      for (std::uint32_t id : twins_) {
        if (twins.count(id) == 0) fail("a loop on StageA's trigger node ends as StageB, which names one alike, streams out");
      }
    }
    twins_ = twins;
    if (markers == 0 && hums != 0) {
      fail(std::to_string(hums) + " loop(s) placed on StageB's trigger node play with StageB unloaded");
    }
    // A stage's respawn ends what was placed on its places before it, as its unload does:
    // the respawn runs in the script's run of the tick after the ask.
    if (!placedBeforeRespawn_.empty() && frames_ > respawnAskedAt_) {
      const std::set<std::uint32_t> still = Voices("Hum.wav", true);
      for (std::uint32_t id : placedBeforeRespawn_) {
        if (still.count(id) != 0) fail("a loop placed on StageB's trigger node before its respawn plays after it");
      }
      placedBeforeRespawn_.clear();
    }
    if (floats == 0 && floatLoop) fail("the float's idle loop plays with no float");
    CheckThePlayersHiddenBit(*level, glowHides, fail);
    CheckTheHides(*level, fail);
    CheckTheRide(*level, fail);
    CheckTheControls(*level, fail);
    if (level->HudRef) {
      // The view from the eyes holds the HUD hidden for every kind but Vek's.
      const bool viewHolds = level->CameraRef && level->CameraRef->GetMode() == zov::game::Camera::kPlayerView &&
                             (level->Player == nullptr || level->Player->characterType != 1);
      CheckTheHud(*level->HudRef, viewHolds || app.intermission.running, fail);
    }
    CheckTheWasps(*level, fail);
    CheckObjectsInTheScene(*level, fail);
    CheckStageObjectsInTheirRooms(*level, fail);
    CheckTheTurns(*level, fail);
    CheckTheRotations(*level, fail);
    CheckTheQuibbets(*level, fail);
    CheckTheInteraction(*level, fail);
    // Under the end-of-level screen the session's ticks stand while its frames go on.
    if (!(app.breakdownScreen && app.breakdownScreen->visible)) CheckTheDeadFade(*level, fail);
    CheckWhatFollowsACharacter(*level, fail);
    CheckTheLamps(*level, fail);
    CheckCorpsesAndBreaks(*level, std::move(explosions), fail);
    if (level->Player != nullptr) CheckTheCharge(*level->Player, fail);
    for (zov::phys::PhysObject* body = zov::phys::PhysObject::GetListHead(); body != nullptr; body = body->next) {
      const auto* character = dynamic_cast<const zov::phys::CharBody*>(body);
      if (character == nullptr) continue;
      for (int i = 0; i < zov::phys::CharBody::kContactSlots; ++i) {
        const zov::ni::NiBsp* named = character->contactSlots[i].bsp;
        if (character->contactFlagBytes[i] == zov::phys::CharBody::kEmptySlot || named == nullptr) continue;
        bool alive = false;
        for (const zov::ni::NiBsp* tree = zov::ni::NiBsp::GetListHead(); tree != nullptr && !alive; tree = tree->next) {
          alive = tree == named;
        }
        if (!alive) fail("a body keeps a contact on a collision tree that is gone");
      }
    }
  }

  // Where the program goes next, every frame: a context hands over as a fresh program's does
  // (a level to the death screen when its last life went, else to the front end; the death
  // screen and the intro to the front end; the attract movie to the screen it came from).
  // The end-of-level screen names
  // the level its level's end named, and its choice leads there (continue: the level's load
  // begins, and when the copy does not hold that level, the front end follows once the load
  // finds a file missing, or at once), to the same level again (replay) or to the front end
  // (quit).
  void CheckWhereItLeads() {
    App& app = A();
    auto fail = [&app](const std::string& what) { Fail(what, ScreenKey(app)); };
    if (app.current != seenContext_) {
      const Context* from = seenContext_;
      const Context* to = nullptr;
      if (from == app.ingameContext) to = app.lives < 0 ? app.deathContext : app.frontendContext;
      if (from == app.deathContext || from == app.introContext) to = app.frontendContext;
      if (from == app.attractContext) to = contextBefore_;
      if (from != nullptr && to != nullptr && app.current != nullptr && app.current != to) {
        fail("the " + from->name + " context hands over to " + app.current->name + ", a fresh program's to " + to->name);
      }
      contextBefore_ = from;
      seenContext_ = app.current;
    }
    if (app.current != app.ingameContext) {
      endNamed_.clear();
      screenShown_ = false;
      const bool cannotLoad = lead_ && zov::EqualsIgnoreCase(lead_->level, zov::fixtures::kFlowMissingLevel) &&
                              app.current == app.frontendContext;
      if (lead_ && !lead_->toFrontEnd && !cannotLoad) {
        fail("the end-of-level screen's " + lead_->why + " leads to the " + (app.current ? app.current->name : "-") +
             " context, where it names the level '" + lead_->level + "'");
      }
      lead_.reset();
      return;
    }
    const BreakdownScreen* screen = app.breakdownScreen.get();
    const bool shown = screen != nullptr && screen->visible;
    zov::game::LevelData* level = app.GetCurrentLevelData();
    if (shown && !screenShown_) {
      screenNamed_ = app.pendingLevel;
      if (!endNamed_.empty() && !zov::EqualsIgnoreCase(screenNamed_, endNamed_)) {
        fail("the end-of-level screen leads to '" + screenNamed_ + "', where the level's end named '" + endNamed_ + "'");
      }
      endNamed_.clear();
    }
    if (shown) {
      screenChoice_ = screen->choice;
      screenLevel_ = level != nullptr ? level->Name : std::string();
      screenSession_ = PlayableSession(app);
    } else if (screenShown_) {
      // Closed by its choice.
      lead_.reset();
      if (screenChoice_ == BreakdownScreen::kQuit) lead_ = Lead{true, "", "quit", nullptr};
      if (screenChoice_ == BreakdownScreen::kReplay) lead_ = Lead{false, screenLevel_, "replay", screenSession_};
      if (screenChoice_ == BreakdownScreen::kContinue) lead_ = Lead{false, screenNamed_, "continue", screenSession_};
    }
    screenShown_ = shown;
    // Where the choice led: looked at once the level's leave or its next load has begun.
    const auto* ingame = dynamic_cast<const IngameContext*>(app.current);
    if (!lead_ || shown || (ingame != nullptr && ingame->leave) || app.pendingLevel[0] != '\0') return;
    zov::game::LoadedLevel* loaded = app.GetCurrentLoadedLevel();
    const zov::game::Session* session = loaded != nullptr ? loaded->GetSession() : nullptr;
    if (lead_->toFrontEnd) {
      fail("the end-of-level screen's " + lead_->why + " leads to a level (" + (level ? level->Name : "-") +
           "), a fresh program's to the front end");
    } else if (session != nullptr && session == lead_->from && session->IsPlayable()) {
      fail("the level under the end-of-level screen plays on after its " + lead_->why + ", which names the level '" +
           lead_->level + "'");
    } else if (level == nullptr || !zov::EqualsIgnoreCase(level->Name, lead_->level)) {
      fail("the end-of-level screen's " + lead_->why + " leads to the level '" + (level ? level->Name : "") +
           "', where it names '" + lead_->level + "'");
    }
    lead_.reset();
  }

  // The Player shows in third person, as in a fresh level: only the view from his eyes and
  // the respawn glow's first half hide him here (no script of the walk hides him, no gun
  // mounts him), in either order, however the two overlap.
  template <typename Fail>
  void CheckThePlayersHiddenBit(zov::game::LevelData& level, bool glowHides, const Fail& fail) {
    zov::game::Player* player = level.Player;
    if (player == nullptr || !player->Node || !level.CameraRef) return;
    const bool view = level.CameraRef->GetMode() == zov::game::Camera::kPlayerView;
    const bool hidden = (player->Node->flags & zov::ni::NiAVObject::kAppCulled) != 0;
    if (kTrace && (hidden != tracedHidden_ || view != tracedView_)) {
      std::printf("  the Player %s, the camera %s%s\n", hidden ? "hidden" : "shown",
                  view ? "from his eyes" : "in third person", glowHides ? ", the glow hiding him" : "");
    }
    tracedHidden_ = hidden;
    tracedView_ = view;
    if (hidden && !view && !glowHides) fail("the Player is hidden in third person, with no respawn glow hiding him");
  }

  // No hide is let go of while its holder still holds it, and none is held with its holder
  // gone: the respawn glow holds the Player's hide through its first half (its age up to 1,
  // which its tick after shows; a respawn or a quick load meanwhile keeps it), the camera
  // while it looks from his eyes, a mounted gun while he is at it. And the Player is hidden
  // exactly while a hide holds: one shown under a hold is as wrong as one hidden with none.
  template <typename Fail>
  void CheckTheHides(zov::game::LevelData& level, const Fail& fail) {
    zov::game::Player* player = level.Player;
    if (player == nullptr || !player->Node) return;
    using GO = zov::game::GameObject;
    const std::uint8_t holds = player->HiddenHolds;
    // The youngest glow: a younger one took the hide again as it was made.
    const zov::game::RespawnEffect* glow = nullptr;
    const auto findGlow = [&](const zov::game::Owner& owner) {
      for (zov::game::GameObject* o = owner.NextObject(nullptr); o != nullptr; o = owner.NextObject(o)) {
        if (const auto* effect = dynamic_cast<const zov::game::RespawnEffect*>(o); effect != nullptr && (glow == nullptr || effect->Age < glow->Age)) {
          glow = effect;
        }
      }
    };
    findGlow(level);
    for (const auto& stage : level.Stages) {
      if (stage && stage->Loaded) findGlow(*stage);
    }
    // The glow's tick lets go once it finds its age past 1 (a step of two ticks' length).
    if (glow != nullptr && glow->Age <= 1.0f && (holds & GO::kHiddenByRespawn) == 0) {
      fail("the respawn glow at age " + std::to_string(glow->Age) + " no longer hides the Player");
    }
    if ((holds & GO::kHiddenByRespawn) != 0 && (glow == nullptr || glow->Age > kGlowHidesUpTo)) {
      fail("the Player is held hidden by a respawn glow that is gone or past its first half");
    }
    const bool view = level.CameraRef && level.CameraRef->GetMode() == zov::game::Camera::kPlayerView &&
                      level.CameraRef->GetViewObject() == player;
    if (view != ((holds & GO::kHiddenByView) != 0)) {
      fail(view ? "the camera looks from the Player's eyes without his hide" : "the Player is held hidden by a view that has ended");
    }
    const bool mounted = player->cannon != nullptr && player->cannon->IsMounted();
    if (mounted != ((holds & GO::kHiddenByRide) != 0)) {
      fail(mounted ? "the Player at a mounted gun is not held hidden" : "the Player is held hidden by a gun he has left");
    }
    const bool hidden = (player->Node->flags & zov::ni::NiAVObject::kAppCulled) != 0;
    if (!hidden && holds != 0) fail("the Player is shown while a hide holds (holds " + std::to_string(holds) + ")");
  }

  // While the Player rides the walker his body is kept out of the models and the other bodies
  // for the whole ride: the tick's clear of the flag leaves it to the ride.
  template <typename Fail>
  void CheckTheRide(zov::game::LevelData& level, const Fail& fail) {
    zov::game::Player* player = level.Player;
    const bool rides = player != nullptr && player->walker != nullptr && player->walker->IsActive();
    if (kTrace && rides != tracedRides_) std::printf("  the Player %s the walker\n", rides ? "rides" : "is out of");
    tracedRides_ = rides;
    if (!rides || !player->body) return;
    if (!player->body->excludeOwnerModel) fail("the Player rides the walker with his body not held apart");
  }

  // Every object a loaded stage holds that stands in a room the stage holds hangs in that room
  // (its point as the room check reads it), when it hangs in a room or under a stage's node at
  // all: what hangs under another object's node (a weapon in a hand, an effect at a fixture)
  // goes where that node goes, and an impact, which takes no room, hangs under its stage's node
  // wherever it stands (one following a character goes where he goes). An object handed to a
  // stage by its room check was hung under the stage's node by the hand-over and must be hung
  // in the room again.
  template <typename Fail>
  void CheckStageObjectsInTheirRooms(zov::game::LevelData& level, const Fail& fail) {
    if (!level.Rooms) return;
    const auto underAStage = [&level](const zov::ni::NiAVObject* parent) {
      return parent == level.SceneRoot.Get() ||
             std::any_of(level.Stages.begin(), level.Stages.end(), [parent](const auto& s) { return s && s->Node.Get() == parent; });
    };
    for (const auto& stage : level.Stages) {
      if (!stage || !stage->Loaded) continue;
      for (zov::game::GameObject* o = stage->NextObject(nullptr); o != nullptr; o = stage->NextObject(o)) {
        if (!o->Node || o->DefRef->IsKind(2) || dynamic_cast<const zov::game::Impact*>(o) != nullptr) continue;
        const zov::ni::NiAVObject* parent = o->Node->GetParent();
        if (parent == nullptr) continue;
        const auto* hungIn = dynamic_cast<const zov::ni::NiRoom*>(parent);
        if (hungIn == nullptr && !underAStage(parent)) continue;
        zov::ni::NiPoint3 point = o->GetTranslate();
        if (o->DefRef->IsKind(1)) {
          point = o->GetTargetPoint();
        } else {
          point.y += 0.1f;
        }
        const zov::ni::NiRoom* room = level.Rooms->FindRoom(point);
        if (room == nullptr || room == hungIn || !stage->HasRoom(room)) continue;
        fail(o->DefRef->Name + (o->InstanceName ? "(" + *o->InstanceName + ")" : "") + " of " + stage->Name +
             " stands in " + room->name + ", a room " + stage->Name + " holds, and hangs " +
             (hungIn != nullptr ? "in " + hungIn->name : "under " + std::string(parent->name)));
      }
    }
  }

  // No object runs twice in a tick: an object's age grows by a tick's length at each run of
  // its tick (its Update), so over a frame it grows by no more than the frame's ticks, also
  // when it changed owners inside one (a pickup taken into an inventory, a drop that came
  // down in another stage's room). Read over the level's objects, the loaded stages', their
  // effects' and the characters' inventories. The respawn glow runs its clock at twice the
  // ticks' speed.
  template <typename Fail>
  void CheckTheTurns(zov::game::LevelData& level, const Fail& fail) {
    std::unordered_map<const zov::game::GameObject*, float> ages;
    const float frame = static_cast<float>(ticks_ - agesAtTick_) * zov::game::TickLength;
    std::function<void(const zov::game::Owner&, const std::string&)> each = [&](const zov::game::Owner& owner,
                                                                                const std::string& who) {
      for (zov::game::GameObject* o = owner.NextObject(nullptr); o != nullptr; o = owner.NextObject(o)) {
        ages[o] = o->Age;
        if (auto before = ages_.find(o); before != ages_.end()) {
          const float rate = dynamic_cast<const zov::game::RespawnEffect*>(o) != nullptr ? 2.0f : 1.0f;
          if (o->Age - before->second > frame * rate + 1e-4f) {
            fail(o->DefRef->Name + (o->InstanceName ? "(" + *o->InstanceName + ")" : "") + " of " + who + " aged " +
                 std::to_string(o->Age - before->second) + " s in a frame of " + std::to_string(ticks_ - agesAtTick_) +
                 " tick(s): it ran more than once a tick");
          }
        }
        if (auto* effect = dynamic_cast<zov::game::EffectInstance*>(o)) each(effect->OwnChildren, who + "'s effect");
      }
    };
    each(level, "the level");
    for (const auto& stage : level.Stages) {
      if (stage && stage->Loaded) each(*stage, stage->Name);
    }
    for (zov::game::Character* character : level.Characters) {
      if (character != nullptr) each(character->inventory, character->DefRef->Name + "'s inventory");
    }
    ages_ = std::move(ages);
    agesAtTick_ = ticks_;
  }

  // Every live object's node turns by a rotation, and so does all that hangs under it (its
  // geometry, bones, cards and billboards): the world rotation's columns are of unit length and
  // its determinant is +1 (a mirror draws a card's back face, a flat matrix collapses it to a
  // line), within the float rounding of a chain of rotations. Read over the level's objects,
  // the loaded stages' and their effects'.
  template <typename Fail>
  void CheckTheRotations(zov::game::LevelData& level, const Fail& fail) {
    constexpr float kTolerance = 2e-3f;
    const auto bad = [](const zov::ni::NiMatrix3& m, std::string& why) {
      const zov::ni::NiPoint3 c0 = m.GetColumn(0), c1 = m.GetColumn(1), c2 = m.GetColumn(2);
      const float det = c0.Dot(c1.Cross(c2));
      const float l0 = std::sqrt(c0.Dot(c0)), l1 = std::sqrt(c1.Dot(c1)), l2 = std::sqrt(c2.Dot(c2));
      if (std::fabs(det - 1.0f) <= kTolerance && std::fabs(l0 - 1.0f) <= kTolerance && std::fabs(l1 - 1.0f) <= kTolerance &&
          std::fabs(l2 - 1.0f) <= kTolerance) {
        return false;
      }
      why = "determinant " + std::to_string(det) + ", columns of length " + std::to_string(l0) + ", " +
            std::to_string(l1) + ", " + std::to_string(l2);
      return true;
    };
    std::function<const zov::ni::NiAVObject*(const zov::ni::NiAVObject*, std::string&)> first =
        [&](const zov::ni::NiAVObject* node, std::string& why) -> const zov::ni::NiAVObject* {
      if (node == nullptr) return nullptr;
      if (bad(node->world.rotation, why)) return node;
      if (const auto* parent = dynamic_cast<const zov::ni::NiNode*>(node)) {
        for (const auto& child : parent->GetChildren()) {
          if (const zov::ni::NiAVObject* found = first(child.Get(), why)) return found;
        }
      }
      return nullptr;
    };
    std::function<void(const zov::game::Owner&, const std::string&)> each = [&](const zov::game::Owner& owner,
                                                                                const std::string& who) {
      for (zov::game::GameObject* o = owner.NextObject(nullptr); o != nullptr; o = owner.NextObject(o)) {
        std::string why;
        if (const zov::ni::NiAVObject* node = first(o->Node.Get(), why)) {
          fail(o->DefRef->Name + (o->InstanceName ? "(" + *o->InstanceName + ")" : "") + " of " + who + ": its node '" +
               node->name + "' is turned by no rotation (" + why + ")");
        }
        if (auto* effect = dynamic_cast<zov::game::EffectInstance*>(o)) each(effect->OwnChildren, who + "'s effect");
      }
    };
    each(level, "the level");
    for (const auto& stage : level.Stages) {
      if (stage && stage->Loaded) each(*stage, stage->Name);
    }
  }

  // A Quibbet counts once: the Quibbets found never pass the level's total, and no Quibbet
  // whose instance the level has taken as collected stands in the level again (a respawn, a
  // stage streamed out and in, a quick load).
  template <typename Fail>
  void CheckTheQuibbets(zov::game::LevelData& level, const Fail& fail) {
    if (level.QuibbetsFound > 0 && static_cast<std::uint32_t>(level.QuibbetsFound) > level.QuibbetTotal) {
      fail(std::to_string(level.QuibbetsFound) + " Quibbets found of the level's " + std::to_string(level.QuibbetTotal));
    }
    if (level.CollectedQuibbets.empty()) return;
    const auto look = [&](const zov::game::Owner& owner) {
      for (zov::game::GameObject* o = owner.NextObject(nullptr); o != nullptr; o = owner.NextObject(o)) {
        auto* quibbet = dynamic_cast<zov::game::Quibbet*>(o);
        if (quibbet == nullptr || quibbet->InstanceId == 0 || quibbet->health <= 0.0f) continue;
        const auto& taken = level.CollectedQuibbets;
        // The one collected is still on its way out while it teleports away.
        if (std::count(taken.begin(), taken.end(), quibbet->InstanceId) == 0 || quibbet->teleportTime >= 0.0f) continue;
        fail("the collected Quibbet " + quibbet->InstanceName.value_or("(unnamed)") + " (instance " +
             std::to_string(quibbet->InstanceId) + ") stands again");
      }
    };
    look(level);
    for (const auto& stage : level.Stages) {
      if (stage && stage->Loaded) look(*stage);
    }
  }

  // While a lever's, a button's or a wheel's move plays on the Player (the natives that work a
  // machine start it), he is held in the interaction: it holds him still, takes his gun and
  // attacks away and keeps a grabber off, until the move ends.
  template <typename Fail>
  void CheckTheInteraction(zov::game::LevelData& level, const Fail& fail) {
    zov::game::Player* player = level.Player;
    if (player == nullptr || player->health <= 0.0f) return;
    // A move that has run through lets go (it stands at its last key until the next choice).
    const bool ranThrough = player->finished;
    for (const char* move : zov::game::Player::kInteractionMoves) {
      if (player->IsSequencePlaying(move) && !ranThrough && player->interacting == 0) {
        fail(std::string("the Player plays '") + move + "' out of the interaction");
      }
    }
  }

  // A dead character with its model fades out by the visibility pass its distance to the
  // camera earns, as a living one animates by it: within the draw distance its model's alpha
  // follows 1 - fade, behind it by no more than the ticks its credit takes to reach a pass
  // (the distance x 0.04, at least 1) and a frame, at the fade's fastest (a wasp's two ticks'
  // length a tick). The Player and the kinds that keep their model never fade. Not read under
  // the end-of-level screen: the session's ticks, which earn the credit, stand there, while the
  // frames go on, and a wasp's fade goes on by the frame.
  template <typename Fail>
  void CheckTheDeadFade(zov::game::LevelData& level, const Fail& fail) {
    if (!level.CameraRef) return;
    const zov::ni::NiPoint3 eye = level.CameraRef->GetPosition();
    for (zov::game::Character* character : level.Characters) {
      if (character == nullptr || character == level.Player || character->health > 0.0f || !character->model) continue;
      const std::uint32_t type = character->characterType;
      if (type == 11 || type == 12 || type == 14 || character->fade <= 0.0f) continue;
      const zov::ni::NiPoint3 d = eye - character->GetTranslate();
      const float distance = std::sqrt(d.Dot(d));
      if (distance >= character->drawDistance - 1.0f) continue;
      const float lod = std::max(1.0f, distance * 0.04f);
      const float lag = (std::ceil(lod) + static_cast<float>(kRestTicksPerFrame) + 1.0f) * 2.0f * zov::game::TickLength;
      const float shown = std::max(0.0f, 1.0f - character->fade);
      if (character->alpha > shown + lag) {
        fail("the dead " + character->InstanceName.value_or(character->DefRef->Name) + " " + std::to_string(distance) +
             " from the camera shows at alpha " + std::to_string(character->alpha) + " with its fade at " +
             std::to_string(character->fade));
      }
    }
  }

  // Who holds the Player's controls, read as the holds are kept: the level's switch (a
  // script's ZsCharacterControllable, the deadly fall) by its bit, a grab by the grabber he
  // hangs from. While either holds them he is not controllable, whatever the other did
  // meanwhile (a grab's release under a script's lock gives back the grab's hold alone), and
  // once neither does he is. The level's lock (no blow hurts him) is the script's switch's:
  // while it is on, the switch's bit is held.
  template <typename Fail>
  void CheckTheControls(zov::game::LevelData& level, const Fail& fail) {
    zov::game::Player* player = level.Player;
    if (player == nullptr) return;
    const bool script = (player->controlHolds & zov::game::Character::kControlOffByLevel) != 0;
    const bool held = player->GetGrabber() != nullptr;
    if (kTrace && (script != tracedScriptHolds_ || held != tracedGrabHolds_)) {
      std::printf("  the Player's controls: %s, %s (controllable %d, his gun %d)\n",
                  script ? "the script's switch off" : "the switch on", held ? "grabbed" : "not grabbed",
                  player->controllable ? 1 : 0, player->WeaponKind());
    }
    tracedScriptHolds_ = script;
    tracedGrabHolds_ = held;
    if (script && player->controllable) fail("the Player is controllable while the level's script holds his controls");
    if (held && player->controllable) fail("the Player is controllable while a grabber holds him");
    if (!script && !held && !player->controllable) fail("the Player is not controllable with no one holding his controls");
    if (level.PlayerLocked && !script) fail("the level's lock is on with the script's switch of the controls on");
  }

  // A hidden element lights none of its pieces: a fresh level's hidden HUD shows nothing,
  // whatever its elements were animating when the hide came (a pickup's glow, a pop-up) or
  // were sent while hidden. And an element that no one hides is shown: hidden it is only
  // while its own callers last asked it hidden (a script's hide, the spawn's hides by kind,
  // a counter's own), the camera looks from the eyes of a Player who is not Vek (the view's
  // hold; `viewOrCut`) or a cutscene runs (`viewOrCut` too).
  template <typename Fail>
  void CheckTheHud(zov::game::Hud& hud, bool viewOrCut, const Fail& fail) {
    bool allHidden = !hud.elements.empty();
    for (zov::game::HudElement* element : hud.elements) {
      allHidden = allHidden && !element->visible;
      if (!element->visible && element->asked && !viewOrCut) {
        fail(std::string("the element '") + element->name + "' is hidden with no one hiding it");
      }
      if (element->visible) continue;
      const std::string lit = LitPiece(*element);
      if (!lit.empty()) {
        fail(std::string("the hidden element '") + element->name + "' lights its " + lit +
             (hud.hiddenHolds != 0 ? " (the view holds the HUD hidden)" : ""));
      }
    }
    if (kTrace && allHidden != tracedHudHidden_) std::printf("  the HUD %s\n", allHidden ? "hidden" : "shown");
    tracedHudHidden_ = allHidden;
  }
  static float AlphaOf(const zov::ni::NiScreenPolygon* polygon) {
    if (polygon == nullptr) return 0.0f;
    for (const auto& property : polygon->properties) {
      if (auto* material = dynamic_cast<const zov::ni::NiMaterialProperty*>(property.Get())) return material->alpha;
    }
    return 0.0f;
  }
  // The first piece of the element that reaches the screen (alpha above 0), by what it is;
  // empty when none does.
  static std::string LitPiece(zov::game::HudElement& element) {
    std::string lit;
    const auto piece = [&lit](const zov::ni::NiScreenPolygon* polygon, const char* what) {
      if (lit.empty() && AlphaOf(polygon) > 0.0f) lit = std::string(what) + " at " + std::to_string(AlphaOf(polygon));
    };
    const auto glow = [&piece](const std::unique_ptr<zov::game::HudGlow>& g) {
      if (!g) return;
      for (const auto& quad : g->quads) piece(quad.Get(), "glow");
    };
    using namespace zov::game;
    if (auto* e = dynamic_cast<HudWeapons*>(&element)) {
      piece(e->backdrop.Get(), "backdrop");
      if (e->current) piece(e->current->quad.Get(), "icon");
      if (e->previous) piece(e->previous->quad.Get(), "fading icon");
      glow(e->glow);
    } else if (auto* e = dynamic_cast<HudItems*>(&element)) {
      piece(e->icon.Get(), "icon");
      glow(e->glow);
    } else if (auto* e = dynamic_cast<HudLives*>(&element)) {
      piece(e->icon.Get(), "icon");
      glow(e->glow);
    } else if (auto* e = dynamic_cast<HudCounter*>(&element)) {
      piece(e->icon.Get(), "icon");
    } else if (auto* e = dynamic_cast<HudHealth*>(&element)) {
      piece(e->quad.Get(), "gauge");
    } else if (auto* e = dynamic_cast<HudCharge*>(&element)) {
      for (const auto& pip : e->pips) piece(pip.Get(), "pip");
    } else if (auto* e = dynamic_cast<HudTimerElement*>(&element)) {
      for (const auto& bar : e->barPieces) piece(bar.Get(), "bar");
      piece(e->fill.Get(), "bar's fill");
    } else if (auto* e = dynamic_cast<HudChickenWalker*>(&element)) {
      for (const auto& bar : e->bars) {
        piece(bar->fill.Get(), "bar");
        piece(bar->background.Get(), "bar's background");
      }
      for (const HudIndicator& indicator : e->indicators) piece(indicator.polygon.Get(), "hit mark");
      piece(e->rocketIcon.Get(), "rocket icon");
    } else if (auto* e = dynamic_cast<HudHead*>(&element)) {
      piece(e->background.Get(), "background");
    }
    return lit;
  }

  // Every live object has its node in the scene, under the room it stands in where it
  // stands in one, as in a fresh level: a room's rebuild, a stage's load or unload in a room
  // it shares with the level's objects, a script's clean of a room take none of them out.
  template <typename Fail>
  void CheckObjectsInTheScene(zov::game::LevelData& level, const Fail& fail) {
    const zov::ni::NiNode* root = level.SceneRoot.Get();
    if (root == nullptr) return;
    const auto under = [](const zov::ni::NiAVObject* node, const zov::ni::NiAVObject* above) {
      for (const zov::ni::NiAVObject* n = node; n != nullptr; n = n->GetParent()) {
        if (n == above) return true;
      }
      return false;
    };
    // Every object out of the scene in the frame is named, in the owners' order: a rebuild
    // that drops what others hung in a room drops all of it at once.
    std::vector<std::string> out;
    const auto check = [&](zov::game::GameObject* o, const std::string& owner) {
      if (!o->Node) return;
      const auto name = [&] {
        return o->DefRef->Name + (o->InstanceName ? "(" + *o->InstanceName + ")" : "") + " of " + owner;
      };
      if (!under(o->Node.Get(), root)) {
        // An effect hung at a stage's own fixture (the steam below its vent) goes out of view
        // with the fixture, which a script's clean of the room takes out.
        const zov::ni::NiAVObject* top = o->Node.Get();
        while (top->GetParent() != nullptr) top = top->GetParent();
        const bool atAFixture = top != o->Node.Get() && std::any_of(level.Stages.begin(), level.Stages.end(), [top](const auto& stage) {
          return stage && std::any_of(stage->RoomObjects.begin(), stage->RoomObjects.end(),
                                      [top](const auto& fixture) { return fixture.Get() == top; });
        });
        if (!atAFixture) out.push_back(name());
        return;
      }
      // One that its room check hung in a room hangs in the room at its point.
      const auto* hungIn = dynamic_cast<const zov::ni::NiRoom*>(o->Node->GetParent());
      if (hungIn == nullptr || !level.Rooms) return;
      zov::ni::NiPoint3 point = o->GetTranslate();
      if (o->DefRef->IsKind(zov::game::DefKind::Character)) {
        point = o->GetTargetPoint();
      } else {
        point.y += 0.1f;
      }
      const zov::ni::NiRoom* room = level.Rooms->FindRoom(point);
      if (room != nullptr && room != hungIn) {
        fail(name() + " stands in " + room->name + " and hangs in " + hungIn->name);
      }
    };
    std::function<void(const zov::game::Owner&, const std::string&)> each = [&](const zov::game::Owner& owner,
                                                                                const std::string& who) {
      for (zov::game::GameObject* o = owner.NextObject(nullptr); o != nullptr; o = owner.NextObject(o)) {
        check(o, who);
        if (auto* effect = dynamic_cast<zov::game::EffectInstance*>(o)) each(effect->OwnChildren, who + "'s effect");
      }
    };
    each(level, "the level");
    for (const auto& stage : level.Stages) {
      if (stage && stage->Loaded) each(*stage, stage->Name);
    }
    if (out.empty()) return;
    std::string names = out.front();
    for (std::size_t i = 1; i < out.size(); ++i) names += (i + 1 == out.size() ? " and " : ", ") + out[i];
    fail(names + (out.size() == 1 ? " is" : " are") + " out of the scene");
  }
  // A lamp hangs in a room only while a loaded stage holds it (`Stage::Lamps`): a stage's
  // unload takes its own down, in a room it fills alone or shares, as the room's rebuild
  // keeps what it did not place. Only a stage's lamps hang in rooms (the other lights hang
  // under their object's node, or nowhere).
  template <typename Fail>
  void CheckTheLamps(zov::game::LevelData& level, const Fail& fail) {
    if (!level.Rooms) return;
    for (const auto& room : level.Rooms->rooms) {
      if (!room) continue;
      for (const auto& child : room->GetChildren()) {
        if (dynamic_cast<const zov::game::LMSource*>(child.Get()) == nullptr) continue;
        const bool held = std::any_of(level.Stages.begin(), level.Stages.end(), [&child](const auto& stage) {
          return stage && stage->Loaded &&
                 std::any_of(stage->Lamps.begin(), stage->Lamps.end(), [&child](const auto& lamp) { return lamp == child; });
        });
        if (!held) fail("a lamp hangs in " + room->name + " that no loaded stage holds");
      }
    }
  }
  // What follows a character goes where it goes: an impact stuck to a character (its follow
  // node the character's node or under it), live and not at its end, that a stage holds is
  // held by the stage whose room holds the character (its point a unit up, as the carry
  // reads it), where a stage holds that room; else the stage it was made in takes it at its
  // stream-out while the character still spins or burns. A character moved since its own
  // tick (a script moves it after the characters' turn) is read after its next tick, which
  // carries what follows it; a Player in a grabber's hold is carried by the grabber. And
  // since a stream-out may come in the frame of that tick: such an impact seen in one frame
  // while its character stood in a room another stage holds (a script had just moved him)
  // does not go with its stage's stream-out in the next while he lives there, out of any
  // grabber's hold, unless its own time ran out in that frame.
  template <typename Fail>
  void CheckWhatFollowsACharacter(zov::game::LevelData& level, const Fail& fail) {
    if (!level.Rooms) return;
    const auto follows = [](const zov::game::Impact& impact, const zov::game::Character& character) {
      for (const zov::ni::NiAVObject* n = impact.Follow.Get(); n != nullptr; n = n->GetParent()) {
        if (n == character.Node.Get()) return true;
      }
      return false;
    };
    const auto roomHolder = [&level](zov::game::Character& character) {
      return level.StageHoldingRoom(level.Rooms->FindRoom(character.GetTranslate() + zov::ni::NiPoint3{0.0f, 1.0f, 0.0f}));
    };
    std::vector<Followed> followed;
    for (const auto& stage : level.Stages) {
      if (!stage) continue;
      for (zov::game::GameObject* o = stage->NextObject(nullptr); o != nullptr; o = stage->NextObject(o)) {
        auto* impact = dynamic_cast<zov::game::Impact*>(o);
        if (impact == nullptr || impact->Ended || !impact->Follow) continue;
        for (zov::game::Character* character : level.Characters) {
          if (character == nullptr || !character->Node || !follows(*impact, *character)) continue;
          const float left = impact->Hold != 0 || !(impact->Speed > 0.0f)
                                 ? 1e9f
                                 : (impact->Duration - impact->Speed * impact->Age) / impact->Speed;
          followed.push_back({impact, character, stage.get(), roomHolder(*character), impact->DefRef->Name, stage->Name, left});
        }
      }
    }
    // The first part, on this frame's impacts: each with the stage of its character's room.
    for (const Followed& now : followed) {
      zov::game::Character& character = *now.character;
      if (character.GetGrabber() != nullptr) continue;
      const zov::ni::NiPoint3 at = character.GetTranslate();
      const zov::ni::NiPoint3& placed = character.Node->local.translation;
      if (at.x != placed.x || at.y != placed.y || at.z != placed.z) continue;
      if (now.holderThen != nullptr && now.holderThen != now.stage) {
        fail(now.def + " following " + character.DefRef->Name + " is " + now.stageName + "'s, where " +
             now.holderThen->Name + " holds the room he stands in");
      }
    }
    const float frameSeconds = static_cast<float>(ticks_ - followedAtTick_) * zov::game::TickLength;
    for (const Followed& was : followed_) {
      if (std::any_of(followed.begin(), followed.end(), [&was](const Followed& now) { return now.impact == was.impact; })) {
        continue;
      }
      const bool stageWent = std::none_of(level.Stages.begin(), level.Stages.end(), [&was](const auto& stage) {
        return stage.get() == was.stage && stage->Loaded;
      });
      const bool lives = std::find(level.Characters.begin(), level.Characters.end(), was.character) != level.Characters.end() &&
                         was.character->health > 0.0f && was.character->GetGrabber() == nullptr;
      if (!stageWent || !lives || was.secondsLeft <= frameSeconds) continue;
      const zov::game::Stage* holding = roomHolder(*was.character);
      if (holding != nullptr && holding != was.stage && was.holderThen != nullptr && was.holderThen != was.stage) {
        fail(was.def + " following " + was.character->DefRef->Name + " went with " + was.stageName +
             "'s stream-out while he stood in " + holding->Name + "'s room");
      }
    }
    followed_ = std::move(followed);
    followedAtTick_ = ticks_;
    if (kTrace) {
      std::string following;
      for (const auto& stage : level.Stages) {
        for (zov::game::GameObject* o = stage->NextObject(nullptr); o != nullptr; o = stage->NextObject(o)) {
          if (auto* impact = dynamic_cast<zov::game::Impact*>(o); impact != nullptr && impact->Follow) {
            following += impact->DefRef->Name + " of " + stage->Name + (impact->Ended ? " (ended) " : " ");
          }
        }
      }
      if (following != tracedFollowing_) std::printf("  following: %s\n", following.empty() ? "none" : following.c_str());
      tracedFollowing_ = following;
    }
  }
  // A living wasp shows its body and not its broken pieces, as a fresh level's wasp does,
  // on whatever model the definition handed it (one an exploded wasp let go).
  template <typename Fail>
  void CheckTheWasps(zov::game::LevelData& level, const Fail& fail) {
    const auto hidden = [](const zov::ni::NiAVObject* node) {
      return node != nullptr && (node->flags & zov::ni::NiAVObject::kAppCulled) != 0;
    };
    int models = 0;
    for (zov::game::SimpleNpc* wasp : level.SimpleNpcs) {
      if (wasp->WaspDef().kind != 0 || !wasp->model) continue;
      ++models;
      if (wasp->health <= 0.0f) continue;
      const std::string name = wasp->InstanceName.value_or("wasp");
      if (hidden(zov::game::FindObjectByName(wasp->model.Get(), "kamikaze"))) {
        fail("the living " + name + " flies with its body hidden");
      }
      const zov::ni::NiAVObject* parts = zov::game::FindObjectByName(wasp->model.Get(), "kamikaze_parts");
      if (parts != nullptr && !hidden(parts)) fail("the living " + name + " flies with its broken pieces shown");
    }
    if (kTrace && (models != tracedWaspModels_ || level.SimpleNpcs.size() != tracedWasps_)) {
      std::printf("  wasps %zu, with a model %d\n", level.SimpleNpcs.size(), models);
    }
    tracedWaspModels_ = models;
    tracedWasps_ = level.SimpleNpcs.size();
  }

  // A corpse bursts no more: no explosion new since the frame before stands where a character
  // lay dead at that frame, unless a character that lived then died there since (a wasp
  // bursts where it meets the Player, where another may lie already). A broken destructable
  // breaks no more: its age, which its break sets back to 0, only grows. Both cost a pass
  // over the level's few characters, destructables and explosions.
  template <typename Fail>
  void CheckCorpsesAndBreaks(zov::game::LevelData& level, std::vector<zov::game::Explosion*> explosions,
                             const Fail& fail) {
    std::vector<std::pair<std::string, zov::ni::NiPoint3>> corpses, deaths;
    for (zov::game::Character* character : level.Characters) {
      if (character == level.Player || character->health > 0.0f || !character->InstanceName) continue;
      const std::string& name = *character->InstanceName;
      corpses.emplace_back(name, character->GetTranslate());
      const bool before = std::any_of(corpses_.begin(), corpses_.end(), [&name](const auto& c) { return c.first == name; });
      if (!before) deaths.push_back(corpses.back());
    }
    const auto near = [](const zov::ni::NiPoint3& at, const zov::ni::NiPoint3& lay) {
      const float dx = at.x - lay.x, dz = at.z - lay.z;
      return dx * dx + dz * dz < 1.0f;
    };
    std::sort(explosions.begin(), explosions.end());
    for (zov::game::Explosion* explosion : explosions) {
      if (corpses_.empty()) break;
      if (std::binary_search(explosions_.begin(), explosions_.end(), explosion)) continue;
      const zov::ni::NiPoint3 at = explosion->GetTranslate();
      if (std::any_of(deaths.begin(), deaths.end(), [&](const auto& death) { return near(at, death.second); })) continue;
      for (const auto& [name, lay] : corpses_) {
        if (near(at, lay)) fail("the dead " + name + " bursts again");
      }
    }
    explosions_ = std::move(explosions);
    corpses_ = std::move(corpses);
    std::map<const zov::game::Destructable*, float> broken;
    for (const zov::game::Destructable* d = level.Destructables; d != nullptr; d = d->NextDestructable) {
      if (!d->exploded) continue;
      broken[d] = d->Age;
      const auto before = brokenAges_.find(d);
      if (before != brokenAges_.end() && d->Age < before->second) {
        fail("the broken " + d->InstanceName.value_or("destructable") + " breaks again");
      }
      if (kTrace && before == brokenAges_.end()) {
        std::printf("  %s breaks\n", d->InstanceName.value_or("a destructable").c_str());
      }
    }
    brokenAges_ = std::move(broken);
  }

  // The voices of a sample whose name holds `sample` that have not finished; paused too,
  // with `paused`.
  std::set<std::uint32_t> Voices(const char* sample, bool paused) {
    std::set<std::uint32_t> ids;
    for (const zov::sound::SoundVoice* voice : program_.sound->Engine().Voices()) {
      if (voice->finished != 0 || (voice->paused != 0 && !paused) || voice->sample == nullptr) continue;
      if (voice->sample->name.find(sample) != std::string::npos) ids.insert(voice->id);
    }
    return ids;
  }

  // The charge's loop voices playing.
  std::set<std::uint32_t> ChargeLoops() {
    std::set<std::uint32_t> loops;
    for (const zov::sound::SoundVoice* voice : program_.sound->Engine().Voices()) {
      if (voice->finished != 0 || voice->paused != 0 || voice->sample == nullptr) continue;
      if (voice->sample->name.find("charged - loop") != std::string::npos) loops.insert(voice->id);
    }
    return loops;
  }
  // The charge is cut short (`how`): the loops playing now must end by the next frame.
  void CutTheCharge(const char* how) {
    cutLoops_ = ChargeLoops();
    cutHow_ = how;
    cutFrame_ = frames_;
  }

  // A charge cut short ends its loop: a loop voice that played as the Player died, was grabbed
  // or came back at the checkpoint plays no more a frame later (the trigger is not read while
  // he is dead or held, and no release comes to end it: the controls end it in the first tick
  // they run after the cut, a respawn at once; a death or a grab in the script's or the NPCs'
  // run comes after the controls in its tick). A new charge starts a voice of its own.
  template <typename Fail>
  void CheckTheCharge(zov::game::Player& player, const Fail& fail) {
    const std::set<std::uint32_t> loops = ChargeLoops();
    if (kTrace && loops.empty() == tracedChargeLoop_) std::printf("  the charge's loop %s\n", loops.empty() ? "ends" : "plays");
    tracedChargeLoop_ = !loops.empty();
    if (!cutLoops_.empty() && frames_ > cutFrame_) {
      for (std::uint32_t id : cutLoops_) {
        if (loops.count(id) != 0) fail(std::string("the charge's loop plays on after the Player ") + cutHow_);
      }
      cutLoops_.clear();
    }
    const bool dead = player.health <= 0.0f, held = player.GetGrabber() != nullptr;
    if (dead && !wasDead_) CutTheCharge("died");
    if (held && !wasHeld_) CutTheCharge("was grabbed");
    wasDead_ = dead;
    wasHeld_ = held;
  }

  // A press of Start, or the pad unplugged, in the very tick a level event happens: the
  // in-game context opens the pause menu first, and the script's call comes after it in the
  // same tick.
  std::string EventWithPress(std::uint8_t arg) {
    const std::string event = AskLevelScript(arg);
    if (event.empty()) {
      Tick();
      return "no level event";
    }
    const bool unplug = ((arg / 3) & 1) != 0;
    if (unplug) {
      program_.padChange = -1;
    } else {
      Press(input::kPadStart, -1);
    }
    Tick();
    Release();
    if (unplug) program_.padChange = 1;
    Tick();
    return event + (unplug ? " as the pad is unplugged" : " as Start is pressed");
  }

  // A press in the very tick a movie ends (the one playing), or the tick the attract movie
  // starts (a long rest on the idle front end, up to that tick).
  std::string PressOnAStart(std::uint8_t arg) {
    const int b = arg & 7;
    if (auto* playing = dynamic_cast<WalkMovie*>(A().moviePlayer.get()); playing != nullptr && MoviePlaying(A())) {
      playing->EndAt(ticks_ + 1);
      Press(kBits[b], kAnalog[b]);
      Tick();
      Release();
      Tick();
      return "press " + std::to_string(b) + " as the movie ends";
    }
    if (!IdleRuns() || ++longRests_ > kWalkLongRests) {
      Tick();
      return "no movie to press on";
    }
    // The front end asks for the attract movie in the first tick it finds the idle time past
    // its mark; until a tick before it, a rest as long as any.
    FrontendSceneContext* fe = Frontend(A());
    const float mark = FrontendSceneContext::kIdleAttractSeconds;
    while (!ended_ && fe == Frontend(A()) && IdleRuns() && fe->idleSeconds <= mark - 6.0f / 60.0f) Frame(MenusIdle() ? 5 : 1);
    while (!ended_ && fe == Frontend(A()) && IdleRuns() && fe->idleSeconds <= mark) Tick();
    if (ended_ || fe != Frontend(A())) return "the front end left before the attract movie";
    Press(kBits[b], kAnalog[b]);
    Tick();
    Release();
    Tick();
    return "press " + std::to_string(b) + " as the attract movie starts";
  }

  // The rules that need no reference, every frame: each reads a few fields.
  void CheckFrame() {
    App& app = A();
    zov::sound::XboxSound& sound = *program_.sound;
    zov::sound::SoundEngine& engine = sound.Engine();
    const bool pauseOpen = app.pauseMenu && app.pauseMenu->open;
    const bool breakdownShown = app.breakdownScreen && app.breakdownScreen->visible;
    const bool inLevel = app.current == app.ingameContext;
    auto fail = [&app](const std::string& what) { Fail(what, ScreenKey(app)); };

    // The paused voices: each once.
    const std::vector<std::uint32_t>& paused = engine.PausedIds();
    for (std::size_t i = 0; i < paused.size(); ++i) {
      for (std::size_t j = i + 1; j < paused.size(); ++j) {
        if (paused[i] == paused[j]) fail("a voice is listed paused twice (" + std::to_string(paused.size()) + " ids)");
      }
    }
    // A looping voice a level started ends with the level: the loops that play while the
    // level runs (no menu over it) are the level's. Under the pause menu they stay paused.
    const bool levelRuns = inLevel && PlayableSession(app) != nullptr && !app.intermission.running && !pauseOpen &&
                           !breakdownShown;
    if (levelRuns) {
      for (const zov::sound::SoundVoice* voice : engine.Voices()) {
        if (voice->loop != 0 && voice->finished == 0 && voice->paused == 0) levelLoops_.insert(voice->id);
      }
    }
    if (!inLevel || (pauseOpen && !app.pauseMenu->fadingOut)) {
      for (std::uint32_t id : levelLoops_) {
        const zov::sound::SoundVoice* voice = engine.FindVoice(id);
        if (voice == nullptr || voice->finished != 0) continue;
        if (!inLevel) {
          fail(std::string("a loop the level started is still ") + (voice->paused != 0 ? "paused" : "playing") +
               " after the level was left");
        }
        if (voice->paused == 0) fail("a loop the level started plays under the pause menu");
      }
    } else if (app.GetCurrentLoadedLevel() == nullptr || PlayableSession(app) == nullptr) {
      // A level loading again unloaded the last one's sounds.
      levelLoops_.clear();
    }
    // The pause menu opens over a level that plays, and goes with it.
    if (pauseOpen && (!inLevel || PlayableSession(app) == nullptr)) {
      fail("the pause menu is open outside a level that plays");
    }

    MemcardManager* manager = GetMemcardManager(app);
    if (manager != nullptr && manager->dialog.visible && manager->dialog.IsIdle()) {
      // The dialog box: only while a flow runs, the pause menu asks whether to quit or the
      // end-of-level screen asks to confirm a choice (a box folding away is not shown).
      const bool quitQuestion = inLevel && pauseOpen && app.pauseMenu->list != nullptr &&
                                app.pauseMenu->list->quitState != PauseMenuList::kNoQuestion;
      const bool confirmation = breakdownShown && app.breakdownScreen->confirm != BreakdownScreen::kNoConfirm;
      const bool flowRuns = manager->active && (manager->current != nullptr || manager->pending != nullptr);
      if (!quitQuestion && !confirmation && !flowRuns) fail("the dialog box is shown with no flow running");
      // A box shown has its sounds, whoever opened it.
      const std::pair<const char*, zov::sound::GameSound::SampleHandle> sounds[] = {
          {"box open", manager->dialogOpenSound}, {"box close", manager->dialogCloseSound},
          {"box scroll", manager->dialog.scrollSound}, {"box limit", manager->dialog.limitSound},
          {"box select", manager->dialog.selectSound}};
      for (const auto& [role, handle] : sounds) {
        if (handle == 0 || !sound.IsLoaded(handle)) fail(std::string("the box shown has no sound '") + role + "'");
      }
      // A prompt waiting in the front end is no idle time toward the attract movie (one
      // answered leaves in its state's exit, the next tick).
      FrontendSceneContext* frontend = Frontend(app);
      const bool answered = manager->current != nullptr && manager->current->phase == FlowState::kExit;
      if (frontend != nullptr && frontend->started && !frontend->loading && flowRuns && !answered &&
          !frontend->idleSuspended) {
        fail("a prompt waits in the front end while its idle time runs");
      }
    }
    // The pause list shown has its sounds.
    if (pauseOpen && app.pauseMenu->list != nullptr && app.pauseMenu->list->active && !app.pauseMenu->fadingOut) {
      const PauseMenuList& l = *app.pauseMenu->list;
      for (zov::sound::GameSound::SampleHandle handle :
           {l.scrollSound, l.selectSound, l.foldUpSound, l.limitSound, l.foldDownSound}) {
        if (handle == 0 || !sound.IsLoaded(handle)) fail("the pause list shown has a sound unloaded");
      }
    }

    // The idle time a prompt or panel holds stays at nothing: the front end sets it back each
    // tick it finds the hold. A tick that sets the hold inside the front end's update (a flow
    // that starts the next as it ends) adds one more, and a hold let go and taken again inside
    // a frame a few: a held idle time never reaches half a second.
    FrontendSceneContext* fe = Frontend(app);
    const bool idleHeld = fe != nullptr && fe->started && !fe->loading && fe->idleSuspended;
    if (idleHeld && idleHeldBefore_ && fe->idleSeconds >= 0.5f) {
      fail("the front end's idle time runs (" + std::to_string(fe->idleSeconds) + " s) while it is held");
    }
    idleHeldBefore_ = idleHeld;

    // The music plays at the options' music volume, but while the front end's idle fade runs
    // and in the tick that finds it stopped (a press ends the idle time at the end of its
    // tick; the next tick gives the gain back).
    const bool fadeRunning = fe != nullptr && !fe->idleSuspended && fe->idleSeconds > FrontendSceneContext::kIdleFadeSeconds;
    const float gain = sound.GetCategoryVolume(zov::sound::GameSound::kMusic);
    if (!fadeRunning && !fadeRan_ && gain != app.musicVolume) {
      fail("the music's gain is " + std::to_string(gain) + " with the options' " + std::to_string(app.musicVolume));
    }
    fadeRan_ = fadeRunning;

    // Nothing waits on a movie that does not play, past the tick that finds it ended.
    const char* waiting = nullptr;
    if (app.current == app.attractContext && !MoviePlaying(app)) waiting = "the attract mode waits on no movie";
    if (fe != nullptr && fe->thumbGrid && fe->thumbGrid->movie && !MoviePlaying(app)) {
      waiting = "the extras grid waits on no movie";
    }
    if (waiting != nullptr && waitedOnNoMovie_) fail(waiting);
    waitedOnNoMovie_ = waiting != nullptr;
  }

  // The roads: each frame's place (the context and what is over it), logged as it changes.
  // A count point's road is the set of places passed since its visit before, so that a
  // point's counts are compared only across rounds of one road: two roads may rightly hold
  // different things (a level quit from the pause menu has made the pause menu's pages, a
  // return from the attract movie has not).
  void FollowRoad() {
    const std::string place = Place(A());
    if (places_.empty() || places_.back() != place) places_.push_back(place);
  }
  std::string RoadSince(std::size_t& mark) {
    const std::set<std::string> passed(places_.begin() + static_cast<std::ptrdiff_t>(std::min(mark, places_.size())),
                                       places_.end());
    mark = places_.size() > 0 ? places_.size() - 1 : 0;  // the place of the visit starts the next road
    std::string road;
    for (const std::string& place : passed) road += (road.empty() ? "" : " ") + place;
    return road;
  }

  // The count points: a return to the front end (its menus started), a level's fresh session
  // (its first tick of play) and a stage of a level that plays coming in. At the first two,
  // from the third visit by one road on, every count equals the visit before's. A stage comes
  // in while the level plays on, and what play makes comes and goes (a shot's spark, a broken
  // crate's debris): there a count may not grow at each of two loads in a row by one road.
  void CountPoint() {
    App& app = A();
    FollowRoad();
    if (FrontendSceneContext* fe = Frontend(app); fe != nullptr && fe->started && !fe->loading) {
      const int visit = visits_[app.frontendContext];
      if (visit != countedFrontendVisit_) {
        countedFrontendVisit_ = visit;
        Count("the front end", TakeCounts(app, program_), false);
      }
    }
    zov::game::Session* session = app.current == app.ingameContext ? PlayableSession(app) : nullptr;
    zov::game::LevelData* data = session != nullptr ? app.GetCurrentLevelData() : nullptr;
    std::set<const zov::game::Stage*> loaded;
    if (data != nullptr) {
      for (const std::shared_ptr<zov::game::Stage>& stage : data->Stages) {
        if (stage && stage->Loaded) loaded.insert(stage.get());
      }
    }
    if (session != nullptr && (!levelPlayed_ || session != lastSession_)) {
      Count("level " + (data != nullptr ? data->Name : std::string("?")), TakeCounts(app, program_), false);
    } else if (data != nullptr) {
      for (const zov::game::Stage* stage : loaded) {
        if (loadedStages_.count(stage) != 0) continue;
        Counts now = TakeCounts(app, program_);
        LevelTally own;
        TallyObjects(*stage, own);
        now.values.emplace_back("the stage's objects", own.objects);
        now.values.emplace_back("the stage's effects", own.effects);
        now.values.emplace_back("the stage's emitters", own.emitters);
        Count("level " + data->Name + ", stage " + stage->Name + " in", std::move(now), true);
      }
    }
    loadedStages_ = std::move(loaded);
    levelPlayed_ = session != nullptr;
    if (session != nullptr) lastSession_ = session;
  }

  void Count(const std::string& point, Counts now, bool growth) {
    App& app = A();
    const std::string road = RoadSince(roadMarks_[point]);
    CountVisits& v = counts_[point + " by " + road];
    ++v.visits;
    if (kTrace) {
      std::printf("  counts at %s, visit %d by %s:", point.c_str(), v.visits, road.c_str());
      for (const auto& [name, value] : now.values) std::printf(" %s %lld,", name, value);
      std::printf(" heap %lld\n", now.heapBytes);
    }
    const auto valueIn = [](const Counts& counts, const char* name, long long& value) {
      for (const auto& [n, x] : counts.values) {
        if (std::strcmp(n, name) != 0) continue;
        value = x;
        return true;
      }
      return false;
    };
    std::string differ;
    const auto note = [&differ](const std::string& text) { differ += (differ.empty() ? "" : "; ") + text; };
    if (v.visits >= 3) {
      for (const auto& [name, value] : now.values) {
        long long last = 0, before = 0;
        if (!valueIn(v.last, name, last)) continue;
        if (!growth && value != last) {
          note(std::string(name) + " " + std::to_string(value) + ", the visit before " + std::to_string(last));
        }
        if (growth && valueIn(v.before, name, before) && value > last && last > before) {
          note(std::string(name) + " " + std::to_string(value) + ", at the two loads before " + std::to_string(last) +
               " and " + std::to_string(before));
        }
      }
      const long long grown = now.heapBytes - v.last.heapBytes;
      if (grown > kHeapSlack && (!growth || v.last.heapBytes - v.before.heapBytes > kHeapSlack)) {
        note("the heap holds " + std::to_string(grown) + " bytes more than at the visit before");
      }
    }
    if (!differ.empty()) Fail(point + ", visit " + std::to_string(v.visits) + " by one road: " + differ, ScreenKey(app));
    v.before = std::move(v.last);
    v.last = std::move(now);
  }

  // At a step's end: the screen against a fresh program's, and the options page against its
  // scene.
  void Check() {
    App& app = A();
    if (record_) {
      Record();
      return;
    }
    zov::sound::XboxSound& sound = *program_.sound;
    const std::string key = ScreenKey(app);
    const Snapshot now = Take(app, sound);
    const bool busy = key.find("+busy") != std::string::npos;

    // A menu shown has its sounds.
    for (const auto& [role, handle] : MenuSounds(app)) {
      const bool shown = (role.rfind("pause options", 0) == 0 && key.find("/pause/options") != std::string::npos) ||
                         (role.rfind("pause ", 0) == 0 && role.rfind("pause options", 0) != 0 &&
                          key.find("/pause/list") != std::string::npos) ||
                         (role.rfind("box", 0) == 0 && key.find("/prompt") != std::string::npos);
      if (shown && !(handle != 0 && sound.IsLoaded(handle))) Fail("the menu shown has no sound '" + role + "'", key);
    }
    // An options page binds every part its scene has.
    if (!busy && now.optionsParts >= 0) {
      FrontendSceneContext* fe = Frontend(app);
      const int parts = fe != nullptr ? ScenePartsOfOptions(fe->camera.Get(), fe->root.Get())
                                      : ScenePartsOfOptions(app.pauseMenu->camera.Get(), app.pauseMenu->root.Get());
      if (now.optionsParts != parts) {
        Fail("the options page has " + std::to_string(now.optionsParts) + " parts bound of the " +
                 std::to_string(parts) + " its scene has",
             key);
      }
    }

    // The fresh program's values.
    std::map<std::string, Snapshot>& refs = References();
    auto found = refs.find(key);
    if (found == refs.end()) return;
    const Snapshot& ref = found->second;

    std::set<std::string> missing;
    std::set_difference(ref.sounds.begin(), ref.sounds.end(), now.sounds.begin(), now.sounds.end(),
                        std::inserter(missing, missing.end()));
    // Only the sounds of owners that exist now and of menus that can open on this screen; an
    // owner not made yet loads its own. The pause menu opens only in a level that plays (a
    // level's load unloads every sound and gives the pause menu its own back partway), and the
    // box and the save panel load theirs as their flow starts (the check of a shown menu above
    // holds them to it).
    std::set<std::string> existing;
    for (const auto& [role, handle] : MenuSounds(app)) existing.insert(role);
    const bool levelPlays = key.rfind("Ingame/play", 0) == 0;
    const auto loadsOnOpen = [&](const std::string& role) {
      return (role.rfind("pause", 0) == 0 && !levelPlays) || role.rfind("box", 0) == 0 ||
             role.rfind("save panel", 0) == 0;
    };
    for (auto it = missing.begin(); it != missing.end();) {
      it = existing.count(*it) != 0 && !loadsOnOpen(*it) ? std::next(it) : missing.erase(it);
    }
    if (!missing.empty()) Fail("menu sounds unloaded that a fresh program has here: " + Names(missing), key);

    if (ref.pausedEmpty && !now.pausedEmpty && !program_.flow.script.failed) {
      std::string names;
      for (std::uint32_t id : sound.Engine().PausedIds()) {
        const zov::sound::SoundVoice* voice = sound.Engine().FindVoice(id);
        names += std::string(names.empty() ? "" : ", ") +
                 (voice != nullptr && voice->sample != nullptr ? voice->sample->name : std::to_string(id));
      }
      Fail(std::to_string(sound.Engine().PausedIds().size()) + " voice(s) paused where a fresh program has none (" +
               names + ")",
           key);
    }
    if (!busy && now.optionsParts >= 0 && ref.optionsParts >= 0 && now.optionsParts != ref.optionsParts) {
      Fail("the options page has " + std::to_string(now.optionsParts) + " parts bound, a fresh one " +
               std::to_string(ref.optionsParts),
           key);
    }
    if (now.thumbnails >= 0 && ref.thumbnails >= 0 && now.thumbnails != ref.thumbnails) {
      Fail("the extras catalogue holds " + std::to_string(now.thumbnails) + " thumbnail(s), a fresh program's " +
               std::to_string(ref.thumbnails),
           key);
    }
    if (now.progress >= 0 && ref.progress >= 0 && now.progress != ref.progress) {
      Fail("the App's progress slot holds " + ProgressText(now.progress) + ", a fresh program's " +
               ProgressText(ref.progress),
           key);
    }
    if (busy) return;
    // The rumble is on where a fresh program's is (unless the options turned vibration off),
    // and the motors were handed what a fresh program's were, but where an options page's
    // trial rumble runs. A level's load turns the rumble on as its last step ends, a while
    // before it plays, and the program starts with it on until the front end's enter (under
    // the intro's last screens) turns it off, so a fresh program's loading screen and intro
    // have it on or not by how far they had gone (the motors they hand are still there
    // either way); where the level plays with nothing over it, the motors are the play's.
    if (!now.rumbleTrial && !ref.rumbleTrial) {
      const bool on = ref.rumbleOn && app.padSet.rumbleAllowed;
      const bool switchVaries = key.rfind("Ingame/loading", 0) == 0 || key.rfind("Intro", 0) == 0;
      if (!switchVaries && now.rumbleOn != on) {
        Fail(std::string("the rumble is ") + (now.rumbleOn ? "on" : "off") + " where a fresh program's is " +
                 (on ? "on" : "off"),
             key);
      }
      if (key != "Ingame/play" && (now.motorLow != ref.motorLow || now.motorHigh != ref.motorHigh)) {
        Fail("the pad's motors run at " + std::to_string(now.motorLow) + "/" + std::to_string(now.motorHigh) +
                 ", a fresh program's at " + std::to_string(ref.motorLow) + "/" + std::to_string(ref.motorHigh),
             key);
      }
    }
    if (now.frontendSamples >= 0 && ref.frontendSamples >= 0 && now.frontendSamples != ref.frontendSamples) {
      Fail(std::to_string(now.frontendSamples) + " samples loaded, a fresh program's " +
               std::to_string(ref.frontendSamples),
           key);
    }
    if (now.saveTitles >= 0 && ref.saveTitles >= 0 && now.saveTitles != ref.saveTitles) {
      Fail("the save panel's title has " + std::to_string(now.saveTitles) + " strings, a fresh program's " +
               std::to_string(ref.saveTitles),
           key);
    }
    if (now.idleHeld != ref.idleHeld) {
      Fail(std::string("the idle time ") + (now.idleHeld ? "is held" : "runs") + " where a fresh program's " +
               (ref.idleHeld ? "is held" : "runs"),
           key);
    }
    // MenuMode marks the menu that owns the input where one is shown; in play it keeps the
    // last menu's value, as in a fresh program.
    const bool menuShown = app.current == app.frontendContext || key.find("/pause/") != std::string::npos;
    if (menuShown && now.menuMode != ref.menuMode) {
      Fail("MenuMode " + std::to_string(now.menuMode) + ", a fresh program's " + std::to_string(ref.menuMode), key);
    }
    if (now.currentMenu != ref.currentMenu) {
      Fail("the front end's menu is " + std::to_string(now.currentMenu) + ", a fresh program's " +
               std::to_string(ref.currentMenu),
           key);
    }
    if (now.consumed != ref.consumed || now.locks != ref.locks) {
      Fail("the pad's consumed/locked buttons " + std::to_string(now.consumed) + "/" + std::to_string(now.locks) +
               ", a fresh program's " + std::to_string(ref.consumed) + "/" + std::to_string(ref.locks),
           key);
    }
  }

  // A reference walk records the screens of each context's first stay, and checks nothing.
  void Record() {
    App& app = A();
    recordedLast_ = false;
    if (app.current == nullptr || visits_[app.current] != 1) return;
    const std::string key = ScreenKey(app);
    if (References().count(key) != 0) return;
    References()[key] = Take(app, *program_.sound);
    recordedLast_ = true;
    if (kTrace) std::printf("  reference '%s'\n", key.c_str());
  }

  Program program_;
  bool record_;
  bool recordedLast_ = false;  // a reference walk's last step recorded a screen
  bool ended_ = false;
  int ticks_ = 0;
  int longRests_ = 0;
  Context* lastContext_ = nullptr;
  std::map<const Context*, int> visits_;
  std::set<std::uint32_t> levelLoops_;
  bool waitedOnNoMovie_ = false;  // the last frame ended with a screen waiting on no movie
  bool fadeRan_ = false;          // the last frame ended with the idle fade running
  // The count points: the front end's visit last counted, the level's session last seen
  // playing, and each point's visits and its last counts.
  int countedFrontendVisit_ = 0;
  bool levelPlayed_ = false;
  const zov::game::Session* lastSession_ = nullptr;
  std::set<const zov::game::Stage*> loadedStages_;
  // The places passed, each point's mark in them at its last visit, and each point's visits
  // by each road with the counts of the last two.
  std::vector<std::string> places_;
  std::map<std::string, std::size_t> roadMarks_;
  struct CountVisits {
    int visits = 0;
    Counts last, before;
  };
  std::map<std::string, CountVisits> counts_;
  // The level's things: the session last checked, its ticks of play so far, and whether the
  // walk asked its script for a cutscene.
  const zov::game::Session* checkedSession_ = nullptr;
  int sessionTicks_ = 0;
  bool cutsceneAsked_ = false;
  int tracedMarkers_ = 0;
  std::string tracedStages_;
  std::string tracedFollowing_;
  // The impacts that followed a character at the last frame's check, and its tick.
  struct Followed {
    const zov::game::Impact* impact;
    zov::game::Character* character;
    const zov::game::Stage* stage;
    const zov::game::Stage* holderThen;  // the stage of the character's room at that frame
    std::string def, stageName;
    float secondsLeft;
  };
  std::vector<Followed> followed_;
  int followedAtTick_ = 0;
  // Each object's age at the last frame's check, and its tick.
  std::unordered_map<const zov::game::GameObject*, float> ages_;
  int agesAtTick_ = 0;
  bool tracedFloatLoop_ = false;
  int tracedHums_ = 0;
  int tracedMarks_ = 0;
  bool tracedHidden_ = false, tracedView_ = false, tracedHudHidden_ = false;
  bool tracedScriptHolds_ = false, tracedGrabHolds_ = false, tracedRides_ = false;
  int tracedWaspModels_ = 0;
  std::size_t tracedWasps_ = 0;
  // The characters that lay dead at the frame before (name, place), the explosions then, and
  // the broken destructables' ages.
  std::vector<std::pair<std::string, zov::ni::NiPoint3>> corpses_;
  std::vector<zov::game::Explosion*> explosions_;  // the level's explosions at the frame before, in order
  std::map<const zov::game::Destructable*, float> brokenAges_;
  // The loop voices of the charge last cut short, how, and the frame of the cut; whether the
  // Player was dead or held at the frame before.
  std::set<std::uint32_t> cutLoops_;
  const char* cutHow_ = "";
  int cutFrame_ = 0;
  bool wasDead_ = false, wasHeld_ = false;
  bool tracedChargeLoop_ = false;
  // The loops placed on StageB's places when the walk asked for its respawn, and the frame
  // of the ask.
  std::set<std::uint32_t> placedBeforeRespawn_;
  // The loops on "Twin" at the frame before.
  std::set<std::uint32_t> twins_;
  int respawnAskedAt_ = 0;
  int frames_ = 0;
  // The step running, the steps so far and the screen the step started on.
  std::uint8_t stepOp_ = 0, stepArg_ = 0;
  int steps_ = 0;
  std::string stepScreen_;
  // The front end's idle time was held at the frame before.
  bool idleHeldBefore_ = false;
  // Where the program goes: the context last seen and the one before it; the level the walk
  // asked the level's end to name, until the end-of-level screen shows; the screen shown at
  // the frame before, the level it names, its choice, the level under it and that level's
  // session; and where the choice leads (the front end, or a level), until the program gets
  // there.
  const Context* seenContext_ = nullptr;
  const Context* contextBefore_ = nullptr;
  std::string endNamed_;
  bool screenShown_ = false;
  std::string screenNamed_, screenLevel_;
  std::int32_t screenChoice_ = 0;
  const zov::game::Session* screenSession_ = nullptr;
  struct Lead {
    bool toFrontEnd;
    std::string level, why;
    const zov::game::Session* from;
  };
  std::optional<Lead> lead_;
};

// The reference routes, as walks are read (the layout byte, then steps of two bytes each): a
// fresh program each, down the roads a new player takes. Their screens on each context's
// first stay are the fresh values every walk is compared with.
// A level loads in about 320 ticks: its routes wait 522 for it to play (the screens it
// records are the same as after a longer wait). Each route ends at the step that shows its
// last screen not recorded before: nothing after it would be recorded.
enum Op : std::uint8_t { kA = 0, kB = 1, kStart = 2, kUp = 3, kDown = 4, kLeft = 5, kRight = 6, kHold = 7, kRest = 8,
                         kLongRest = 9, kMovie = 10, kDisk = 11, kLevel = 12, kEventWithPress = 13,
                         kPressOnAStart = 14, kLevelThing = 15 };
const std::vector<std::vector<std::uint8_t>>& Routes() {
  static const std::vector<std::vector<std::uint8_t>> routes = {
      // The front end's menus, panels and extras.
      {0, kRest, 60, kB, 40, kB, 40, kDown, 40, kA, 59, kRest, 20, kB, 59, kRest, 40, kDown, 30, kA, 59, kRest, 40, kA,
       59, kRest, 40, kDown, 30, kA, 59, kRest, 30, kA, 59, kRest, 60, kB, 59, kRest, 30, kDown, 30, kA, 59},
      // A new game: the level, the pause menu, its pages and its quit question.
      {0, kRest, 60, kB, 40, kB, 40, kA, 59, kRest, 80, kRest, 50, kStart, 59, kDown, 30, kA, 59, kRest,
       20, kB, 59, kRest, 20, kDown, 30, kA, 59, kRest, 40, kA, 59, kRest, 40, kDown, 30, kA, 59},
      // A new game played to its end: the end-of-level screen, its memory-card flow and
      // prompt, and a confirmation asked.
      {0, kRest, 60, kB, 40, kB, 40, kA, 59, kRest, 80, kRest, 50, kLevel, 1, kRest, 150, kDown, 30,
       kA, 59, kRest, 30, kRight, 30, kA, 59, kRest, 30, kDown, 30, kA, 59, kRest, 30, kRight, 30, kA, 59},
      // A new game and a death.
      {0, kRest, 60, kB, 40, kB, 40, kA, 59, kRest, 80, kRest, 50, kLevel, 0},
      // The full intro, its movies starting.
      {kFullIntro, kMovie, 61},
      // A damaged extras save: its prompt over the main menu, answered.
      {kDamagedExtras, kRest, 60, kRest, 60, kA, 59},
  };
  return routes;
}

void RecordReferences(Shared& shared) {
  for (std::size_t i = 0; i < Routes().size(); ++i) {
    if (kTrace) std::printf("reference route %zu\n", i);
    const std::vector<std::uint8_t>& route = Routes()[i];
    Walk walk(shared, route[0], true);
    walk.Run(route.data() + 1, route.size() - 1);
    // A route's steps after its last new screen would cost every process their time.
    if (!walk.RecordedLast()) Fail("reference route " + std::to_string(i) + " records nothing at its last step", "");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Shared* shared = [] {
    if (kTrace) std::setvbuf(stdout, nullptr, _IONBF, 0);
    auto* made = new Shared;
    RecordReferences(*made);
    return made;
  }();
  if (kTrace) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::printf("walk of %zu bytes\n", size);
  }
  // The first byte: the whole intro or the front end at once, and the saves there are.
  Walk walk(*shared, size > 0 ? data[0] : 0, false);
  if (size > 1) walk.Run(data + 1, size - 1);
  return 0;
}

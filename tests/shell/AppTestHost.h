/*
 * Lets tests run a real App without hardware. AppHost creates the App and hands it a FakeFlow,
 * whose Create methods build fakes that write a line to one shared Log for the calls tests care
 * about. A test then calls Init, sets fields on the fakes such as running or playing, and advances
 * time with Frame or Tick. Because the fakes share the log, it shows the order of calls across
 * contexts, sound, memory card, subtitles and movies.
 */
#pragma once
// A headless host for the App: recording fakes of the game-flow objects and sound, a fake
// performance counter and a scripted pad 0.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "app/AppFlow.h"
#include "app/BreakdownScreen.h"
#include "app/ErrorOverlayBase.h"
#include "app/FrontendContext.h"
#include "app/IngameContext.h"
#include "app/MemcardManagerBase.h"
#include "audio/GameSound.h"
#include "tests/fixtures/StandInPlayer.h"
#include "world/DialoguePresenter.h"
#include "movies/MoviePlayer.h"
#include "scene/NiStream.h"
#include "scene/StreamRequest.h"
#include "shell/App.h"
#include "world/Camera.h"
#include "world/LevelData.h"
#include "world/LoadedLevel.h"
#include "world/Session.h"

namespace zov::game::app::testing {

using Log = std::vector<std::string>;

// Update returns `running` (the front end's own keepRunning flag for the front end).
template <typename Base>
class FakeContext : public Base {
 public:
  // Passes on whatever the base constructor takes, such as an App and a name for NamedContext; the
  // log pointer comes first and is borrowed.
  template <typename... Args>
  FakeContext(Log* log, Args&&... args) : Base(std::forward<Args>(args)...), log(log) {}
  bool Update() override {
    ++updates;
    log->push_back("update " + this->name);
    return KeepRunning();
  }
  void Draw(float frameDelta) override {
    // Keeping each delta lets tests count the draws as well as check the times.
    draws.push_back(frameDelta);
    log->push_back("draw " + this->name);
  }
  bool Enter() override {
    log->push_back("enter " + this->name);
    return enterResult;
  }
  void Leave() override { log->push_back("leave " + this->name); }

  // The choice is made at compile time, so a base without keepRunning still compiles. Clearing
  // running has no effect on a front-end fake; its own flag decides.
  bool KeepRunning() {
    if constexpr (std::is_base_of_v<FrontendContext, Base>) {
      return this->keepRunning;
    } else {
      return running;
    }
  }

  Log* log;
  int updates = 0;
  std::vector<float> draws;
  // False makes Enter refuse, though the call is still logged.
  bool enterResult = true;
  bool running = true;
};

// A base for contexts that need nothing beyond their name, which the log lines then show.
struct NamedContext : Context {
  NamedContext(App* app, const char* name) : Context(app, name) {}
};

class FakeMemcard : public MemcardManagerBase {
 public:
  explicit FakeMemcard(Log* log) : log(log) {}
  void Init() override { log->push_back("memcard init"); }
  void Update() override { log->push_back("memcard update"); }
  void Draw() override { log->push_back("memcard draw"); }
  Log* log;
};

class FakeErrorOverlay : public ErrorOverlayBase {
 public:
  explicit FakeErrorOverlay(Log* log) : log(log) {}
  void Draw() override { log->push_back("error overlay draw"); }
  Log* log;
};

// Play refuses whatever it is given, so no dialogue starts through this presenter and the subtitle
// calls are what tests see.
class FakeDialogue : public DialoguePresenter {
 public:
  explicit FakeDialogue(Log* log) : log(log) {}
  bool Play(Dialogue*) override { return false; }
  void Update(float) override {}
  void Stop() override {}
  void CreateSubtitles(const FileReader&, ni::NiRenderer*) override { log->push_back("subtitles created"); }
  void DrawSubtitles() override { log->push_back("subtitles draw"); }
  void Reset() override { log->push_back("subtitles reset"); }
  Log* log;
};

class FakeMovie : public MoviePlayer {
 public:
  explicit FakeMovie(Log* log) : log(log) {}
  bool AcquireDevice() override { return true; }
  bool Open(const char* name) override {
    log->push_back(std::string("movie open ") + name);
    // Open clears finished, and nothing else in this fake sets it: a movie runs until the test
    // sets the flag.
    finished = false;
    return true;
  }
  void Update() override { log->push_back("movie update"); }
  Log* log;
};

class FakeSound : public sound::GameSound {
 public:
  explicit FakeSound(Log* log) : log(log) {}
  SampleHandle LoadSound(const std::string& name, bool) override {
    log->push_back("load " + name);
    // Handles count up from 1, so 0 stays free to mean no sample, and loading one name twice gives
    // two handles.
    return ++lastHandle;
  }
  SampleHandle LoadSoundFromFileObject(const ni::NiVKTFileObject&) override { return 0; }
  void UnloadSound(SampleHandle sample) override { log->push_back("unload " + std::to_string(sample)); }
  bool IsSamplePlaying(SampleHandle) override { return false; }
  float GetSoundLength(SampleHandle) override { return 0.0f; }
  VoiceId PlaySound(SampleHandle sample, bool) override {
    log->push_back("play " + std::to_string(sample));
    return 1;
  }
  VoiceId PlayMusic(SampleHandle, bool) override { return 0; }
  VoiceId PlaySpeech(SampleHandle sample, bool) override {
    log->push_back("speech " + std::to_string(sample));
    return 2;
  }
  VoiceId PlaySoundAt(SampleHandle, const ni::NiPoint3&, bool) override { return 0; }
  VoiceId PlaySoundOn(SampleHandle, ni::NiAVObject*, bool) override { return 0; }
  VoiceId PlaySoundOnTarget(SampleHandle, const void*, bool, TargetFunction) override { return 0; }
  // The voice id is ignored, so a test switches playing for the whole fake at once.
  bool IsPlaying(VoiceId) override { return playing; }
  void PlayResume(VoiceId, bool) override {}
  void StopSound(VoiceId) override {}
  void PauseSound(VoiceId) override {}
  void SetPitch(VoiceId, float) override {}
  void SetPan(VoiceId, float) override {}
  float GetVolume(VoiceId) override { return 0.0f; }
  void SetVolume(VoiceId, float) override {}
  void SetRadius(VoiceId, float) override {}
  void SetMinRadius(VoiceId, float) override {}
  void SetFade(VoiceId, float) override {}
  void StopAllSounds() override {}
  void StopSample(SampleHandle) override {}
  void StopAllOfOwner(const void*) override { log->push_back("stop owner"); }
  void StopAllOnTarget(const void*, OwnerFunction) override {}
  void PauseAll() override { log->push_back("pause all"); }
  void ResumeAll() override { log->push_back("resume all"); }
  void SetReverb(const char*) override {}
  void UnloadAll() override {}
  void SetListenerNode(ni::NiAVObject*) override {}
  float GetCategoryVolume(std::uint32_t) override { return 1.0f; }
  void SetCategoryVolume(std::uint32_t category, float gain) override {
    // A gain of 0.95 on category 0 becomes "volume 0 0.950000". Nothing is stored;
    // GetCategoryVolume answers 1 whatever was set.
    log->push_back("volume " + std::to_string(category) + " " + std::to_string(gain));
  }
  // The listener's place, set every tick; logged only when a test asks for it.
  void Update(const ni::NiPoint3* position, const ni::NiMatrix3*) override {
    if (!logsListener) return;
    // The casts drop the fraction, so whole coordinates suit the tests; a null position is logged
    // as no listener.
    log->push_back(position == nullptr ? std::string("listener none")
                                       : "listener at " + std::to_string(static_cast<int>(position->x)) + " " +
                                             std::to_string(static_cast<int>(position->y)) + " " +
                                             std::to_string(static_cast<int>(position->z)));
  }
  Log* log;
  SampleHandle lastHandle = 0;
  bool playing = false;
  bool logsListener = false;
};

// A level that never loaded: its world and a Session the tests set up by hand.
class FakeLevel : public LoadedLevel {
 public:
  // data refers to the LevelData that the base's level points to, so the base must have created it
  // by the time this constructor runs.
  FakeLevel() : data(*level) { session = std::make_unique<Session>(&options, this, nullptr); }
  LevelData& data;
};

// The front end's camera moves end at once unless a test holds them.
class FakeFrontend : public FakeContext<FrontendContext> {
 public:
  using FakeContext::FakeContext;
  // A move asked for while one is under way is logged but refused. With holdCameraMoves set,
  // cameraMoving stays true after the call until something else clears it; otherwise the move
  // counts as done at once.
  bool StartCameraMove(int index) override {
    this->log->push_back("camera move " + std::to_string(index));
    if (this->cameraMoving) return false;
    this->cameraMoving = holdCameraMoves;
    return true;
  }
  void FocusMainMenu() override { this->log->push_back("focus main menu"); }
  bool holdCameraMoves = false;
};
using FakeIngame = FakeContext<IngameContext>;
using FakeNamed = FakeContext<NamedContext>;

// Creates the objects the App asks for and remembers the latest of several kinds, so tests can
// reach them. The flow does not delete them; its pointers are null until the matching Create call
// and hold no ownership. The error overlay, dialogue and movie player are not remembered; tests
// reach a movie through the App.
class FakeFlow : public AppFlow {
 public:
  explicit FakeFlow(Log* log) : log(log) {}
  Context* CreateLanguageSelectContext(App* app) override { return languageSelect = new FakeNamed(log, app, "LanguageSelect"); }
  Context* CreateIntroContext(App* app) override { return intro = new FakeNamed(log, app, "Intro"); }
  FrontendContext* CreateFrontendContext(App* app) override { return frontend = new FakeFrontend(log, app); }
  Context* CreateAttractContext(App* app) override { return attract = new FakeNamed(log, app, "Attract"); }
  IngameContext* CreateIngameContext(App* app) override { return ingame = new FakeIngame(log, app); }
  Context* CreateDeathContext(App* app) override { return death = new FakeNamed(log, app, "Death"); }
  ErrorOverlayBase* CreateErrorOverlay(App*) override { return new FakeErrorOverlay(log); }
  MemcardManagerBase* CreateMemcardManager(App*) override { return memcard = new FakeMemcard(log); }
  BreakdownScreen* CreateBreakdownScreen(App* app) override { return breakdown = new BreakdownScreen(app); }
  std::shared_ptr<DialoguePresenter> CreateDialogueDisplay() override { return std::make_shared<FakeDialogue>(log); }
  MoviePlayer* CreateMoviePlayer(App*, platform::MovieService*) override { return new FakeMovie(log); }

  Log* log;
  FakeNamed* languageSelect = nullptr;
  FakeNamed* intro = nullptr;
  FakeFrontend* frontend = nullptr;
  FakeNamed* attract = nullptr;
  FakeIngame* ingame = nullptr;
  FakeNamed* death = nullptr;
  FakeMemcard* memcard = nullptr;
  BreakdownScreen* breakdown = nullptr;  // real; without its scene it draws nothing
};

// An App on the fakes. Frames advance the fake counter by whole frame periods of the given
// display rate (rounded to the counter).
struct AppHost {
  // The default frequency makes one count a microsecond. Init is left to the test, which can
  // change app->services or app->flow first.
  explicit AppHost(std::uint64_t frequency = 1000000, bool pal = false)
      : frequency(frequency), pal(pal), flow(&log), sound(&log) {
    app = std::make_unique<App>(Services());
    app->flow = &flow;
  }
  // The services an App of this host is made with.
  AppServices Services() {
    AppServices services;
    services.timerFrequency = frequency;
    services.isPal = pal;
    services.sound = &sound;
    // Pad 0 is the only one with a state; the others get null.
    services.getPadState = [this](unsigned index) { return index == 0 ? &pad : nullptr; };
    services.readFile = [this](const std::string& name, std::vector<std::uint8_t>& out) {
      out.clear();
      return std::find(files.begin(), files.end(), name) != files.end();
    };
    return services;
  }
  bool Init(const char* startLevel = nullptr) { return app->Init(startLevel); }
  // Runs one frame `seconds` after the last one.
  bool Frame(double seconds) {
    // The clock keeps the fraction and only elapsed is rounded, so the error does not build up: at
    // 60 Hz and 1000000 counts a second, elapsed goes 16667, 33333, 50000.
    clock += seconds * static_cast<double>(app->ticksPerSecond);
    app->elapsed = static_cast<std::int64_t>(clock + 0.5);
    ++app->frameIndex;
    return app->Frame();
  }
  // One frame of exactly one tick.
  bool Tick() { return Frame(1.0 / 60.0); }

  std::uint64_t frequency;
  bool pal;
  // Declared before flow and sound, which take its address; app comes last so that it is destroyed
  // first, while the fakes it points to still exist.
  Log log;
  FakeFlow flow;
  FakeSound sound;
  input::GamepadState pad{};
  std::vector<std::string> files;  // readable, each empty
  double clock = 0.0;
  std::unique_ptr<App> app;
};

}  // namespace zov::game::app::testing

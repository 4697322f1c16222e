/*
 * Runs the game as a chain of contexts, one current at a time, on ticks cut from the host's
 * counter. Init builds the objects and enters the first context; after that each Frame calls Step,
 * which delivers loads, runs as many ticks as the elapsed time allows and draws once. A context
 * ends by returning false from Update, and the one stored in `pending` takes over, or the program
 * stops if there is none. `flow` must be set before Init, and `elapsed` must be brought up to date
 * before each Frame, since both the ticks and the draw time are measured from it.
 */
#include "shell/App.h"

#include <cstdio>
#include <cstring>

#include "app/AppFlow.h"
#include "app/BreakdownScreen.h"
#include "app/Context.h"
#include "app/ErrorOverlayBase.h"
#include "app/ExtrasCatalogue.h"
#include "app/FrontendContext.h"
#include "app/IngameContext.h"
#include "app/MemcardManagerBase.h"
#include "app/MenuMode.h"
#include "app/PauseMenu.h"
#include "audio/GameSound.h"
#include "base/CaseInsensitiveCompare.h"
#include "base/GameGlobals.h"
#include "gamedata/TextDatabase.h"
#include "gamedata/XbeImage.h"
#include "hud/IngameVoiceQueue.h"
#include "movies/MoviePlayer.h"
#include "scene/NiPixelData.h"
#include "scene/NiRenderer.h"
#include "scene/NiSourceTexture.h"
#include "scene/NiStream.h"
#include "world/LevelData.h"
#include "world/LoadedLevel.h"
#include "world/Session.h"
#include "world/SoundListener.h"

namespace zov::game::app {

namespace {

// Stands in when the host supplies no pad reader: pad 0 is at rest and the others give null. The
// state is static, so the returned pointer stays valid.
const input::GamepadState* NoPadState(unsigned index) {
  static const input::GamepadState kIdle{};
  return index == 0 ? &kIdle : nullptr;
}

}  // namespace

bool EnterContext(Context* context) { return context != nullptr && context->Enter(); }

// The argument is moved from at once, so everything after it reads `services`, which must stay
// declared ahead of streamService in the class. The load callback keeps `this`, which holds
// because an App can't be copied.
App::App(AppServices servicesIn)
    : services(std::move(servicesIn)),
      streamService(services.readFile, nullptr,
                    [this](stream::Request& request, std::unique_ptr<ni::NiStream>& loaded) {
                      DeliverLoad(request, loaded);
                    }),
      xbe(&platform::GetXbeImage()) {
  if (!services.getPadState) services.getPadState = NoPadState;
  sound = services.sound;
  isNtsc = !services.isPal;
  // A host that reports no frequency is taken to count microseconds; a zero would make the next
  // line divide by zero.
  ticksPerSecond = services.timerFrequency != 0 ? services.timerFrequency : 1000000;
  secondsPerTick = 1.0f / static_cast<float>(ticksPerSecond);
  extras = std::make_unique<ExtrasCatalogue>();
  InitLevelProgress(levelProgress);
  MenuMode = 0;
  OptionsLoadState = 0;
  ExtrasLoadState = 0;
  BootCheckState = 0;
}

void App::PumpEventFiles(LevelData* levelData, int sessionPhase) {
  PumpIngameVoiceQueue(levelData, sessionPhase, services.readEventFile);
}

void App::UpdateSoundListener(LevelData* levelData) { UpdateLevelSoundListener(sound, levelData); }

App::~App() {
  moviePlayer.reset();
  // These pointers don't own their contexts. They are nulled before the contexts die, so a context
  // that asks for the current level while being destroyed gets null and not a half-destroyed
  // object.
  current = pending = nullptr;
  introContext = languageSelectContext = attractContext = deathContext = nullptr;
  frontendContext = nullptr;
  ingameContext = nullptr;
  // Resetting one by one destroys the contexts in creation order; clear() alone leaves the order
  // to the library.
  for (std::unique_ptr<Context>& context : contexts) context.reset();
  contexts.clear();
  pauseMenu.reset();
  progressText = ProgressTextSlot{};
  extras.reset();
  breakdownScreen.reset();
  memcardManager.reset();
  errorOverlay.reset();
  textDatabase.reset();
  dialogueDisplay.reset();
  intermission = Intermission{};
  for (std::unique_ptr<input::Pad>& pad : pads) pad.reset();
  padSet.rumbleCallback = nullptr;
}

bool App::Init(const char* startLevel) {
  // The App owns the pads, while padSet holds plain pointers to them.
  for (int n = 0; n < 4; ++n) {
    pads[n] = std::make_unique<input::Pad>(&padSet, n);
    padSet.pads[n] = pads[n].get();
  }
  pads[0]->present = true;
  pads[0]->Clear();

  ni::NiRenderer* renderer = services.renderer;
  if (renderer != nullptr) renderer->SetBackgroundColor(ni::NiColor{0.0f, 0.0f, 0.0f});

  textDatabase = std::make_unique<TextDatabase>(services.readFile);
  textDatabase->SetLanguage("English");
  isNtsc = !services.isPal;
  // The system language counts for PAL only; NTSC stays with the English set above. Without a
  // language service the id is 1.
  int languageId = services.getSystemLanguage ? services.getSystemLanguage() : 1;
  if (!isNtsc) textDatabase->SetLanguage(LanguageName(languageId));

  // The overlays' own textures must not enter the sharing registries.
  ni::NiSourceTexture::SetSharingEnabled(false);
  ni::NiPixelData::SetSharingEnabled(false);
  if (flow != nullptr) {
    errorOverlay.reset(flow->CreateErrorOverlay(this));
    memcardManager.reset(flow->CreateMemcardManager(this));
    if (memcardManager) memcardManager->Init();
  }
  // Sharing must be back on before the contexts are made, or the textures they load would stay out
  // of the registries too.
  ni::NiSourceTexture::SetSharingEnabled(true);
  ni::NiPixelData::SetSharingEnabled(true);

  TickLength = 1.0f / 60.0f;

  for (LevelRecord& record : levelRecords) record = LevelRecord{};
  ResetOptions();
  // Cleared after ResetOptions, so that setting the defaults doesn't count as a change by the
  // player.
  optionsDirty = false;
  // The sound categories play at the options' volumes from the start, as they do once a
  // stored record is applied: the volume an options panel shows is the one heard.
  if (sound != nullptr) {
    sound->SetCategoryVolume(sound::GameSound::kEffects, effectsVolume);
    sound->SetCategoryVolume(sound::GameSound::kMusic, musicVolume);
    sound->SetCategoryVolume(sound::GameSound::kSpeech, speechVolume);
  }
  std::snprintf(pendingLevel, sizeof pendingLevel, "%s", "Level1-1");

  // Takes ownership, skips a null from the factory and makes the first context added the current
  // one. The order of the calls below thus picks the opening screen: language selection on PAL,
  // the intro on NTSC.
  auto add = [this](Context* context) {
    if (context == nullptr) return;
    contexts.emplace_back(context);
    if (current == nullptr) current = context;
  };
  if (flow != nullptr) {
    if (!isNtsc) {
      textDatabase->SetLanguage(LanguageName(languageId));
      languageSelectContext = flow->CreateLanguageSelectContext(this);
      add(languageSelectContext);
    }
    introContext = flow->CreateIntroContext(this);
    add(introContext);
    frontendContext = flow->CreateFrontendContext(this);
    add(frontendContext);
    attractContext = flow->CreateAttractContext(this);
    add(attractContext);
    ingameContext = flow->CreateIngameContext(this);
    add(ingameContext);
    deathContext = flow->CreateDeathContext(this);
    add(deathContext);
    if (!dialogueDisplay) {
      dialogueDisplay = flow->CreateDialogueDisplay();
      if (dialogueDisplay) dialogueDisplay->CreateSubtitles(services.readFile, renderer);
    }
  }

  intermission.padSet = &padSet;
  intermission.renderer = renderer;
  intermission.playMovie = [this](const char* name) { return PlayMovie(name); };
  intermission.isMoviePlaying = [this] { return IsMoviePlaying(); };
  intermission.clock = [this] { return elapsed; };
  intermission.ticksPerSecond = ticksPerSecond;

  if (startLevel != nullptr) {
    SetPendingLevel(startLevel);
    // This overrides the first context added. If no in-game context was made, current becomes null
    // and Init fails just below.
    current = ingameContext;
  }
  if (current == nullptr || !current->Enter()) return false;
  // Both clocks start from the present count. Left at 0, a counter already at 3 seconds would look
  // like a backlog in the first Step.
  lastStepTime = elapsed;
  fpsWindowStart = elapsed;
  return true;
}

bool App::Frame() {
  ni::NiRenderer* renderer = services.renderer;
  if (renderer != nullptr) renderer->ClearBuffer(nullptr, FrameClearFlags);
  if (IsMoviePlaying()) moviePlayer->Update();
  // The queue is current during Step alone. The previous one is put back before the result is
  // tested, so it returns even when the game ends.
  stream::Service* previous = stream::CurrentService();
  stream::CurrentService() = &streamService;
  bool running = Step();
  stream::CurrentService() = previous;
  if (!running) return false;
  // The overlays are drawn after the context's picture and so lie on top of it; DisplayFrame must
  // come last to show them.
  if (memcardManager && memcardManager->active) memcardManager->Draw();
  if (errorOverlay) errorOverlay->Draw();
  if (renderer != nullptr) renderer->DisplayFrame();
  return true;
}

bool App::Step() {
  if (current == nullptr) return false;
  streamService.Pump();

  {
    LevelData* levelData = nullptr;
    int phase = 0;
    LoadedLevel* level = GetCurrentLoadedLevel();
    if (level != nullptr && level->GetSession() != nullptr) {
      levelData = level->GetLevelData();
      phase = level->GetSession()->phase;
    }
    PumpEventFiles(levelData, phase);
  }

  std::int64_t now = elapsed;
  ++fpsFrames;
  float window = static_cast<float>(now - fpsWindowStart) * secondsPerTick;
  // The rate is averaged over a little more than a second: 61 frames in 1.02 seconds give about
  // 59.8.
  if (window > 1.0f) {
    fps = static_cast<float>(fpsFrames) / window;
    fpsFrames = 0;
    fpsWindowStart = now;
  }

  // The backlog is clamped so that a stalled frame never makes the game race to catch up.
  std::int64_t backlog = now - lastStepTime;
  float limit = 6.0f * TickLength;
  if (static_cast<float>(backlog) * secondsPerTick > limit) {
    // At a million counts a second the limit of six ticks is about 100000 counts. After a stall of
    // half a second, the other 400000 are dropped for good, because lastStepTime is set from the
    // clamped value.
    backlog = static_cast<std::int64_t>(static_cast<float>(ticksPerSecond) * limit);
  }
  // Truncated to whole counts: a million a second gives 16666 a tick. A backlog of 50000 then runs
  // three ticks and leaves 2 counts.
  std::int64_t counterTicksPerTick = static_cast<std::int64_t>(static_cast<float>(ticksPerSecond) * TickLength);
  ticksThisFrame = 0;
  // The cap also ends the loop when the frequency is below 60 and the counts per tick truncate to
  // 0, as the backlog would then never shrink.
  for (int i = 0; i < 100 && static_cast<float>(backlog) * secondsPerTick >= TickLength; ++i) {
    // Input is read before the context's update, so each tick acts on the pads' state of that
    // tick, also when one frame runs several.
    padSet.ApplyConnectionChanges(services.takePadChanges);
    padSet.Update(TickLength, services.getPadState);
    UpdateSoundListener(GetCurrentLevelData());
    if (memcardManager) memcardManager->Update();
    cheatInput.Update(*this);
    ++ticksThisFrame;
    if (!RunContextUpdate()) return false;
    backlog -= counterTicksPerTick;
  }
  // The unused remainder is carried into the next frame, so the game's speed doesn't drift with
  // the frame rate.
  lastStepTime = now - backlog;

  // Makes the first frameDelta 0 instead of the whole time since the counter started.
  if (!drawClockStarted) {
    drawClockStarted = true;
    lastDrawTime = now;
  }
  frameDelta = static_cast<float>(now - lastDrawTime) * secondsPerTick;
  lastDrawTime = now;
  // Unlike the ticks, drawing gets the real time since the last draw, unclamped. current can't be
  // null here: RunContextUpdate gives false in that case and Step has already returned.
  current->Draw(frameDelta);
  if (dialogueDisplay) dialogueDisplay->DrawSubtitles();
  return true;
}

// The current context's tick; a context that is done hands over to the pending one in the
// same tick. False when nothing is left to run.
bool App::RunContextUpdate() {
  if (current->Update()) return true;
  current->Leave();
  ClearScreen();
  current = pending;
  // Emptied before Enter, so a request made by the new context while it enters is kept.
  pending = nullptr;
  if (current == nullptr || !current->Enter()) return false;
  // The pads are read again, so the new context's first tick doesn't run on the reading that ended
  // the old one.
  padSet.Update(TickLength, services.getPadState);
  current->Update();
  return true;
}

Context* App::FindContext(const char* name) const {
  if (name == nullptr) return nullptr;
  for (const std::unique_ptr<Context>& context : contexts) {
    if (EqualsIgnoreCase(context->name, name)) return context.get();
  }
  return nullptr;
}

// The last valid request wins. An unknown name gives false and leaves an earlier request in place.
bool App::RequestContext(const char* name) {
  Context* context = FindContext(name);
  if (context == nullptr) return false;
  pending = context;
  return true;
}

void App::SetPendingLevel(const char* name) {
  if (name == nullptr) return;
  // strncpy writes no terminator when the name fills all 8 characters, as "Level1-1" does. The
  // ninth byte, zeroed here, ends the string.
  std::memset(pendingLevel, 0, sizeof pendingLevel);
  std::strncpy(pendingLevel, name, 8);
}

bool App::PlayMovie(const char* name) {
  // The old player goes before a new one is made, so two never compete for the device.
  moviePlayer.reset();
  if (name == nullptr) {
    ResumeSoundAfterMovie();
    return false;
  }
  if (flow != nullptr) moviePlayer.reset(flow->CreateMoviePlayer(this, services.movieService));
  // The game's sounds are paused only once the device is held, so a movie that can't get it leaves
  // them playing.
  if (moviePlayer && moviePlayer->AcquireDevice()) {
    char movieName[256];
    std::snprintf(movieName, sizeof movieName, "%s-%s", name, isNtsc ? "NTSC" : "PAL");
    if (sound != nullptr) sound->PauseAll();
    if (moviePlayer->Open(movieName)) return true;
  }
  moviePlayer.reset();
  return false;
}

// More than a query: the first call after the movie's end deletes the player and gives the sound
// back. Frame polls it, so this happens even if nobody else asks.
bool App::IsMoviePlaying() {
  if (!moviePlayer) return false;
  if (!moviePlayer->finished) return true;
  moviePlayer.reset();
  ResumeSoundAfterMovie();
  return false;
}

void App::ResumeSoundAfterMovie() {
  // A cutscene that started on the tick the pause menu opened ends under the menu: the
  // level's sounds stay paused until the menu closes and gives them back.
  if (pauseMenu != nullptr && pauseMenu->open) return;
  if (sound != nullptr) sound->ResumeAll();
}

void App::ClearScreen() {
  ni::NiRenderer* renderer = services.renderer;
  if (renderer == nullptr) return;
  renderer->SetBackgroundColor(ni::NiColor{0.0f, 0.0f, 0.0f});
  // Several buffers may be queued behind the one shown: clear them all.
  for (int i = 0; i < 8; ++i) {
    renderer->ClearBuffer(nullptr, 1);
    renderer->DisplayFrame();
  }
  // The screen is cleared when a context or level goes away: what the renderer last drew
  // may be gone with it, so it keeps no pointer to it.
  renderer->currentPropertyState = nullptr;
  renderer->currentEffectState = nullptr;
}

void App::FormatLanguagePath(std::string& out, const char* pattern) const {
  // Before Init and late in the destructor there is no text database; a temporary one formats the
  // path instead.
  out = textDatabase ? textDatabase->FormatPath(pattern) : TextDatabase().FormatPath(pattern);
}

// The level data and the camera are reached through here, so without an in-game context they are
// null as well.
LoadedLevel* App::GetCurrentLoadedLevel() const {
  return ingameContext != nullptr ? ingameContext->loadedLevel : nullptr;
}

Camera* App::GetCurrentCamera() const {
  LevelData* levelData = GetCurrentLevelData();
  return levelData != nullptr ? levelData->CameraRef.get() : nullptr;
}

LevelData* App::GetCurrentLevelData() const {
  LoadedLevel* level = GetCurrentLoadedLevel();
  return level != nullptr ? level->GetLevelData() : nullptr;
}

void App::FinishLevel(LevelData* levelData, const char* nextLevel, int result) {
  if (levelData != nullptr) {
    int slot = LevelSlot(levelData->Name.c_str());
    if (slot >= 0) {
      LevelProgress::Slot& progress = levelProgress.slots[slot];
      // The first test keeps a level without any from counting as complete through 0 == 0, and it
      // also rules out a negative count before the cast.
      if (levelData->QuibbetsFound > 0 && static_cast<std::uint32_t>(levelData->QuibbetsFound) == levelData->QuibbetTotal) {
        progress.allCollected = 1;
      }
      // A lower result is better and -1 means none yet: with a best of 90, a result of 75 replaces
      // it and 120 does not.
      if (progress.best == -1 || progress.best > result) progress.best = result;
    }
  }
  if (nextLevel != nullptr) SetPendingLevel(nextLevel);
  // The end-of-level screen comes alone: a pause menu opened on the level's last tick and a
  // cutscene started with its end go first.
  if (ingameContext != nullptr) ingameContext->CloseLevelHolds();
  // Made at the first finished level and then shown again for later ones.
  if (!breakdownScreen && flow != nullptr) breakdownScreen.reset(flow->CreateBreakdownScreen(this));
  if (breakdownScreen) {
    breakdownScreen->Show();
    breakdownScreen->visible = true;
  }
}

int App::GetLevelProgress(const LevelProgress& progress, const char* level) {
  int slot = LevelSlot(level);
  // -1 stands both for a level without a slot and for one that has no result yet.
  return slot < 0 ? -1 : progress.slots[slot].best;
}

bool App::IsLevelAvailable(const LevelProgress& progress, const char* condition) {
  if (condition == nullptr) return false;
  if (EqualsIgnoreCase(condition, "always")) return true;
  int slot = LevelSlot(condition);
  // Any condition other than "always" is a level's name, met once everything in that level has
  // been collected. A name without a slot is never met.
  return slot >= 0 && progress.slots[slot].allCollected != 0;
}

// The front end takes what it needs during its own delivery call; a stream left in
// `loaded` is destroyed by the queue.
void App::DeliverLoad(stream::Request& request, std::unique_ptr<ni::NiStream>& loaded) {
  if (request.GetKind() == "Frontend") return;
  // If the level is gone by the time its load arrives, nobody takes the stream and it stays in
  // `loaded`.
  if (LoadedLevel* level = GetCurrentLoadedLevel()) level->OnRequestDone(request, std::move(loaded));
}

}  // namespace zov::game::app

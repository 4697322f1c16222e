/*
 * Runs the start-up sequence as a state machine that Update moves on by at most one state per
 * tick. The numbers do not follow the running order: 0, 1, 2, 3, 4, 5, 8, 9, 7, 6, then 10, which
 * lands in the default branch and requests the front end. ShowImage and PlayMovieStep return true
 * while their image or movie is up, so their states wait for the first false. Enter has to come
 * before the first Update because it sets the clock that ticks are measured from.
 */
#include "app/IntroContext.h"

#include "app/FrontendContext.h"
#include "app/ImageScreen.h"
#include "app/PauseMenu.h"
#include "scene/NiCamera.h"
#include "scene/NiRenderer.h"
#include "shell/App.h"
#include "shell/Pad.h"

namespace zov::game::app {

namespace {
constexpr int kLegalTicks = 21;         // the pause menu is built on the 21st tick
constexpr float kReleaseIdle = 0.33f;   // seconds of every pad idle that release the active pad
constexpr std::uint32_t kClearColourAndDepth = 5;
}  // namespace

IntroContext::IntroContext(App* appIn) : Context(appIn, "Intro") {
  if (app->services.renderer != nullptr) {
    camera = ni::NiNew<ni::NiCamera>();
    camera->renderer = app->services.renderer;
  }
}

IntroContext::~IntroContext() = default;

bool IntroContext::Enter() {
  done = false;
  legalTicks = 0;
  // Starting the clock here keeps the time before Enter out of the first tick's length.
  lastClock = app->elapsed;
  return true;
}

void IntroContext::Leave() { image.reset(); }

std::string IntroContext::LegalPath() const {
  std::string path;
  app->FormatLanguagePath(path, app->isNtsc ? "images\\%s\\legal-NTSC.nif" : "images\\%s\\legal.nif");
  return path;
}

bool IntroContext::ShowImage(const std::string& path, float minimum, float maximum) {
  // While an image is held, the path and times passed in are ignored. State 1 therefore carries on
  // with the legal screen that state 0 put up instead of starting it again.
  if (!image) image = std::make_unique<ImageScreen>(*app, path, minimum, maximum, camera.Get());
  if (image->Update(*app, tickSeconds)) return true;
  image.reset();
  return false;
}

bool IntroContext::PlayMovieStep(const char* name, int step) {
  if (app->IsMoviePlaying()) return true;
  // With no movie playing, a matching step means this one was already started and is over. Two
  // movies in a row need different step numbers, and 0 is taken as the initial value of
  // lastMovieStep.
  if (step == lastMovieStep) return false;
  app->PlayMovie(name);
  lastMovieStep = step;
  return true;
}

bool IntroContext::Update() {
  tickSeconds = static_cast<float>(app->elapsed - lastClock) * app->secondsPerTick;
  lastClock = app->elapsed;
  FrontendContext* frontend = app->frontendContext;
  switch (state) {
    case 0:
      if (!skipScreens) ShowImage(LegalPath(), 6.0f, 6.0f);
      // The count goes up before the test: the 20th tick gives 20 and stays, the 21st gives 21 and
      // moves on. With skipScreens the first tick passes.
      if (skipScreens || ++legalTicks >= kLegalTicks) {
        app->pauseMenu = std::make_unique<PauseMenu>(app);
        app->pauseMenu->Load();
        app->padSet.active = nullptr;
        state = skipScreens ? 9 : 1;
      }
      break;
    case 1:
      if (!ShowImage(LegalPath(), 6.0f, 6.0f)) state = 2;
      break;
    case 2:
      if (!PlayMovieStep("pav", 2)) state = 3;
      break;
    case 3:
      if (!PlayMovieStep(app->isNtsc ? "qir" : "jom", 3)) state = 4;
      break;
    case 4:
      if (!PlayMovieStep("vkt", 4)) state = 5;
      break;
    case 5:
      if (!ShowImage(app->isNtsc ? "images\\english\\NI_Splash_NTSC.nif" : "images\\english\\NI_Splash_PAL.nif", 1.5f,
                     5.0f)) {
        state = 8;
      }
      break;
    case 8:
      state = 9;
      break;
    case 9:
      if (frontend != nullptr) {
        frontend->introPreload = true;
        frontend->Enter();
      }
      state = 7;
      break;
    case 7:
      // One LoadStep per tick leaves room for Draw between the steps. Without a front end the
      // state passes straight to 6.
      if (frontend != nullptr && frontend->IsLoading()) {
        frontend->LoadStep();
      } else {
        state = 6;
      }
      break;
    case 6:
      // Passed through with skipScreens too: the front end's preload comes before this movie.
      if (skipScreens || !PlayMovieStep("intro", 6)) state = 10;
      break;
    default:
      done = true;
      app->RequestContext("Frontend");
      if (app->services.renderer != nullptr) app->services.renderer->ClearBuffer(nullptr, kClearColourAndDepth);
      if (frontend != nullptr) frontend->StartFromIntro();
      break;
  }

  // This runs after the switch in every state. Pad 0 stands in while no pad is active, which is
  // the case again once the pads have been idle for longer than kReleaseIdle.
  input::Pad* pad = app->padSet.active != nullptr ? app->padSet.active : app->pads[0].get();
  if (pad != nullptr && pad->WasPressed(input::kButtonStart)) {
    pad->Consume(input::kButtonStart);
    app->PlayMovie(nullptr);
  } else if (pad != nullptr && pad->WasPressed(input::kButtonA)) {
    pad->Consume(input::kButtonA);
    app->PlayMovie(nullptr);
  }
  if (app->padSet.idleTime > kReleaseIdle) app->padSet.active = nullptr;
  return !done;
}

void IntroContext::Draw(float frameDelta) {
  FrontendContext* frontend = app->frontendContext;
  if (state == 7 && frontend != nullptr && frontend->IsLoading()) frontend->Draw(frameDelta);
}

}  // namespace zov::game::app

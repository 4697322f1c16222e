#include "app/DeathContext.h"

#include <string>

#include "app/ImageScreen.h"
#include "base/GameGlobals.h"
#include "scene/NiCamera.h"
#include "shell/App.h"
#include "shell/Pad.h"

namespace zov::game::app {

DeathContext::DeathContext(App* appIn) : Context(appIn, "Death") {
  if (app->services.renderer != nullptr) {
    camera = ni::NiNew<ni::NiCamera>();
    camera->renderer = app->services.renderer;
  }
}

DeathContext::~DeathContext() = default;

bool DeathContext::Enter() {
  image.reset();
  imageEnded = false;
  done = false;
  state = 0;
  lastClock = app->elapsed;
  tickSeconds = 0.0f;
  drawSeconds = 0.0f;
  pressedSinceDraw = false;
  FrameClearFlags = 4;  // depth only
  return true;
}

void DeathContext::Leave() {
  if (app->sound != nullptr && gameOverVoice != 0) app->sound->UnloadSound(gameOverVoice);
  gameOverVoice = 0;
}

bool DeathContext::ShowImage() {
  if (!image) {
    imageEnded = false;
    std::string path;
    app->FormatLanguagePath(path, "images\\%s\\Death.nif");
    image = std::make_unique<ImageScreen>(*app, path, 2.5f, 3.0f, camera.Get());
  }
  if (!imageEnded) return true;
  image.reset();
  return false;
}

bool DeathContext::Update() {
  tickSeconds = static_cast<float>(app->elapsed - lastClock) * app->secondsPerTick;
  lastClock = app->elapsed;
  drawSeconds += tickSeconds;
  if (state == 0) {
    ShowImage();
    if (app->sound != nullptr) {
      std::string voice;
      app->FormatLanguagePath(voice, "Sounds\\Localized\\%s\\menu\\voice\\GameOver.wav");
      gameOverVoice = app->sound->LoadSound(voice, false);
    }
    state = 1;
  } else if (state == 1) {
    if (!ShowImage()) state = 2;
  } else {
    done = true;
    app->RequestContext("Frontend");
  }
  input::Pad* pad = app->padSet.active != nullptr ? app->padSet.active : app->pads[0].get();
  if (pad != nullptr && (pad->WasPressed(input::kButtonStart) || pad->WasPressed(input::kButtonA))) {
    pressedSinceDraw = true;
    app->PlayMovie(nullptr);
  }
  return !done;
}

// The image advances by the App clock's time since the last draw: the first tick of a
// frame carries the whole frame's time and the others none, and a frame may have no tick.
// A press seen on any of the frame's ticks reaches the image: the pads change between
// frames, so a press shows only on the first tick of the frame it falls in.
void DeathContext::Draw(float /*frameDelta*/) {
  const float seconds = drawSeconds;
  const bool pressed = pressedSinceDraw;
  drawSeconds = 0.0f;
  pressedSinceDraw = false;
  if (image && !image->Update(*app, seconds, pressed)) imageEnded = true;
}

}  // namespace zov::game::app

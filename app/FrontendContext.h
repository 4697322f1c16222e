#pragma once
#include "app/Context.h"
#include "audio/GameSound.h"
#include "shell/App.h"
#include "world/SoundListener.h"

namespace zov::game::app {

class FrontendLoadPanel;
class FrontendMainMenu;

// The title menus ("Frontend").
class FrontendContext : public Context {
 public:
  explicit FrontendContext(App* app) : Context(app, "Frontend") {}

  // Plays camera sequence `index` (4 to the load panel, 5 back); false while one runs.
  virtual bool StartCameraMove(int index) = 0;
  // Makes the main menu the menu that has the focus.
  virtual void FocusMainMenu() = 0;

  // The front end's looping music, which the extras screens stop around their own
  // movies and tracks.
  void StartMusic() {
    if (app->sound == nullptr) return;
    musicInstance = app->sound->PlayMusic(musicSample, true);
    app->UpdateSoundListener(app->GetCurrentLevelData());
  }
  void StopMusic() {
    if (musicInstance == 0) return;
    if (app->sound != nullptr) app->sound->StopSound(musicInstance);
    musicInstance = 0;
  }

  // What the intro asks of the front end while it preloads it: Enter with `introPreload`
  // set starts the load, LoadStep runs one step of it, and StartFromIntro starts the music,
  // the voice, the options load and the menu once the intro has ended.
  virtual bool IsLoading() const { return false; }
  virtual void LoadStep() {}
  virtual void StartFromIntro() {}

  bool introPreload = false;   // Enter only loads; the intro starts the front end later
  bool keepRunning = true;     // what Update returns; clearing it leaves the front end
  bool idleSuspended = false;  // holds the idle time toward the attract mode at zero
  bool cameraMoving = false;   // a camera sequence runs
  float idleSeconds = 0.0f;    // toward the attract mode
  sound::GameSound::SampleHandle musicSample = 0;
  sound::GameSound::VoiceId musicInstance = 0;
  FrontendMainMenu* mainMenu = nullptr;    // the front end's own
  FrontendLoadPanel* loadPanel = nullptr;  // the front end's own
};

}  // namespace zov::game::app

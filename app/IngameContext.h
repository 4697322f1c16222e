#pragma once
#include <memory>
#include <string>

#include "app/Context.h"
#include "shell/App.h"
#include "world/LevelLoadOptions.h"

namespace zov::game {
class LoadedLevel;
}

namespace zov::game::app {

// The context that plays levels ("Ingame"): it loads the pending level, ticks its Session,
// runs intermissions, opens the pause menu (start, an unplugged pad, 30 minutes idle) and
// hands the ticks to the pause menu and the breakdown screen while they are up.
class IngameContext : public Context {
 public:
  explicit IngameContext(App* app);
  // The slots forward to functions of their own, so that the class has no key function:
  // the App core, which links below the menus, then finds its type record wherever it
  // needs it.
  ~IngameContext() override { DeleteLevel(); }
  bool Update() override { return Tick(); }
  void Draw(float frameDelta) override { DrawLevel(frameDelta); }
  bool Enter() override { return EnterLevel(); }
  void Leave() override { LeaveLevel(); }

  bool Tick();
  void DrawLevel(float frameDelta);
  bool EnterLevel();
  void LeaveLevel();

  // Unloads the current level and starts loading `name`; the App's stream service loads it
  // over the following frames. False when the name is empty or the load cannot start.
  bool LoadLevel(const char* name);
  // Carries the lives into the App, stops the rumble and deletes the level.
  void UnloadLevel();
  // Closes what the level holds open over the App when it ends, by any road (its end, game
  // over, a quit, a replay, the next level): the pause menu, without giving back the sound
  // it paused, and a cutscene, prepared, started or playing.
  void CloseLevelHolds();

  // Leaves the level for the context of that name once the current tick is over.
  void RequestLeave(const char* next) {
    app->RequestContext(next);
    leave = true;
  }

  LoadedLevel* loadedLevel = nullptr;  // null when no level is loaded
  bool leave = false;                  // Update returns false while set
  float idleSeconds = 0.0f;            // every present pad idle, toward opening the pause menu
  bool intermissionStartReleased = false;  // start was let go since the last skip
  bool pauseStartReleased = false;         // start was let go since the pause menu could open
  LevelHost host;

 private:
  input::Pad* ActivePad() const;
  void OpenPauseMenu();
  // The level's name and why it failed, once per level on stderr.
  void ReportFailure(const std::string& name);
  bool Answer() const { return !leave; }

  void DeleteLevel();
  LoadedLevel* ownedLevel = nullptr;  // what LoadLevel made (owned); loadedLevel points to it
  bool reportedFailure = false;             // the failed level name went to stderr once
};

}  // namespace zov::game::app

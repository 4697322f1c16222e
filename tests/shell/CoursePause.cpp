// The course's look stick and saves: the first-person view turned by the right stick
// ("Level6-1"), the in-game save to the memory card from the end-of-level screen and a save
// over it ("Level6-2", ended with a life lost and the pistol's ammo), and the pause menu's
// load of that save, which brings back the lives, the ammo and the play clock it held.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/BreakdownScreen.h"
#include "app/DialogMenu.h"
#include "app/FlowState.h"
#include "app/FlowStateIds.h"
#include "app/HostSaveStorage.h"
#include "app/MemcardManager.h"
#include "app/PauseMenu.h"
#include "app/PauseMenuList.h"
#include "app/SaveBlock.h"
#include "base/GameGlobals.h"
#include "characters/Player.h"
#include "hud/TextObject.h"
#include "shell/App.h"
#include "tests/fixtures/FlowGameCopy.h"
#include "tests/fixtures/MenuScenes.h"
#include "tests/shell/CourseCheckPoints.h"
#include "world/Camera.h"
#include "world/LevelData.h"
#include "world/LoadedLevel.h"
#include "world/Session.h"

namespace zov::testing {

using game::app::App;
using game::app::BreakdownScreen;
using game::app::MemcardManager;

// A named namespace of its own keeps the file's helpers apart in unity builds.
namespace course_pause {
namespace {

bool Living(game::Player* p) { return p != nullptr && p->health > 0.0f; }

// The heading of the camera's view over the floor, in radians (its rotation's first column
// is where it looks).
float ViewHeading(App& app) {
  const ni::NiMatrix3& r = app.GetCurrentLevelData()->CameraRef->GetRotation();
  return std::atan2(r.m[2][0], r.m[0][0]);
}

// The pitch of the camera's view, in radians.
float ViewPitch(App& app) {
  const ni::NiMatrix3& r = app.GetCurrentLevelData()->CameraRef->GetRotation();
  return -std::asin(std::fmax(-1.0f, std::fmin(1.0f, r.m[1][0])));
}

// The angle from `from` to `to`, within (-pi, pi].
float Turn(float from, float to) { return std::remainder(to - from, 6.2831853f); }

// The memory-card flow's state now, or 0 when no flow runs.
std::uint32_t FlowStateNow(App& app) {
  MemcardManager* m = game::app::GetMemcardManager(app);
  return m != nullptr && m->active && m->current ? m->current->stateId : 0;
}

// The dialog box shows `key`'s prompt: the box is open and done animating, its prompt is the
// copy's text of that key, and its text object holds it.
bool DialogShows(App& app, const char* key) {
  MemcardManager* m = game::app::GetMemcardManager(app);
  if (m == nullptr || !m->dialog.IsIdle() || m->dialog.mainTextId == 0 || !m->dialog.mainText) return false;
  const std::string text = fixtures::MemcardText(key);
  const std::u16string want(text.begin(), text.end());
  if (want.empty()) return false;
  if (m->dialog.promptText != want) return false;
  for (const auto& s : m->dialog.mainText->strings) {
    if (s.id == m->dialog.mainTextId && s.shape) return true;
  }
  return false;
}

// What the save panel shows: the names of the save-list entries whose rows its text object
// holds, from the top row down; the new-save entry reads "new".
std::vector<std::string> SavePanelRows(App& app) {
  std::vector<std::string> rows;
  MemcardManager* m = game::app::GetMemcardManager(app);
  if (m == nullptr || m->top == nullptr || !m->savePanel.rowText) return rows;
  std::size_t index = 0;
  while (index < m->saveList.size() && m->saveList[index].get() != m->top) ++index;
  for (int i = 0; i < 3 && index < m->saveList.size(); ++i, ++index) {
    bool shown = false;
    for (const auto& s : m->savePanel.rowText->strings) shown = shown || (s.id == m->savePanel.rowTextIds[i] && s.shape);
    if (!shown || m->savePanel.rowTextIds[i] == 0) break;
    const game::app::SaveListEntry& entry = *m->saveList[index];
    rows.push_back(entry.IsNewSave() ? std::string("new") : std::string(entry.name.begin(), entry.name.end()));
  }
  return rows;
}

std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return "[" + text + "]";
}

// A game save in the host save folder as a fresh storage reads it back.
struct StoredSave {
  std::string id;  // its container's, the name of its folder
  std::string name;
  std::string text;  // the payload up to its NUL
  bool loads = false;
};

// The game saves the program wrote, read from its save folder by a storage of their own.
bool StoredSaves(App& app, std::vector<StoredSave>& out, std::string& error) {
  MemcardManager* m = game::app::GetMemcardManager(app);
  auto* host = m != nullptr ? dynamic_cast<game::app::HostSaveStorage*>(&m->Storage()) : nullptr;
  if (host == nullptr) {
    error = "the program keeps no host save folder";
    return false;
  }
  game::app::HostSaveStorage storage(host->Root());
  if (!storage.Loaded()) {
    error = "the save folder does not load: " + storage.LoadError();
    return false;
  }
  game::app::SaveGameFindData found;
  const std::uint32_t handle = storage.FindFirstSaveGame(found);
  for (bool more = handle != game::app::InvalidSaveHandle; more; more = storage.FindNextSaveGame(handle, found)) {
    if (MemcardManager::IsSettingsSave(found.name)) continue;
    StoredSave save;
    save.id = found.id;
    save.name.assign(found.name.begin(), found.name.end());
    std::vector<std::uint8_t> payload;
    save.loads = game::app::LoadSaveBlock(storage, found.path + "Zentrova.dat", payload) ==
                 game::app::SaveBlockLoad::Loaded;
    save.text.assign(payload.begin(), payload.end());
    save.text.resize(std::strlen(save.text.c_str()));
    out.push_back(save);
  }
  if (handle != game::app::InvalidSaveHandle) storage.FindClose(handle);
  return true;
}

// When the game save file of the container `id` was last written, as the host folder tells.
std::filesystem::file_time_type SaveWritten(App& app, const std::string& id) {
  MemcardManager* m = game::app::GetMemcardManager(app);
  auto* host = m != nullptr ? dynamic_cast<game::app::HostSaveStorage*>(&m->Storage()) : nullptr;
  std::error_code error;
  if (host == nullptr) return {};
  const std::filesystem::file_time_type written =
      std::filesystem::last_write_time(host->Root() / id / "Zentrova.dat", error);
  return error ? std::filesystem::file_time_type{} : written;
}

// The value of a "key=value" line of a save text, or empty.
std::string SaveValue(const std::string& text, const std::string& key) {
  const std::string line = "\n" + key + "=";
  const std::size_t at = ("\n" + text).find(line);
  if (at == std::string::npos) return {};
  const std::size_t begin = at + line.size() - 1;
  return text.substr(begin, text.find('\n', begin) - begin);
}

// The pistol's ammo a save text holds: its first "Ammo" line is slot 0's, "0|<count>".
int SavedPistolAmmo(const std::string& text) {
  const std::string ammo = SaveValue(text, "Ammo");
  if (ammo.rfind("0|", 0) != 0) return -1;
  return static_cast<int>(std::strtod(ammo.c_str() + 2, nullptr));
}

// The one game save of the folder: it loads, and holds the level after the end screen with
// the lives, the ammo and the play clock of the level's end. Empty when so; `name` and `id`
// get its name and its container's.
std::string OneStoredSave(App& app, int lives, int ammo, float age, std::string* name, std::string* id) {
  std::vector<StoredSave> saves;
  std::string error;
  if (!StoredSaves(app, saves, error)) return Unless(false, app, error);
  std::string names;
  for (const StoredSave& s : saves) names += " '" + s.name + "'";
  if (saves.size() != 1) return Unless(false, app, std::to_string(saves.size()) + " game saves stored:" + names);
  const StoredSave& save = saves.front();
  if (name != nullptr) *name = save.name;
  if (id != nullptr) *id = save.id;
  if (!save.loads) return Unless(false, app, "the save '" + save.name + "' does not load");
  if (SaveValue(save.text, "Level") != fixtures::kCourseScriptedNextLevel ||
      SaveValue(save.text, "Lives") != std::to_string(lives) || SavedPistolAmmo(save.text) != ammo ||
      std::fabs(std::strtof(SaveValue(save.text, "AgeSeconds").c_str(), nullptr) - age) > 0.02f) {
    return Unless(false, app, "the save holds '" + save.text + "', not level " + fixtures::kCourseScriptedNextLevel +
                                  " with " + std::to_string(lives) + " lives, " + std::to_string(ammo) +
                                  " pistol ammo at " + std::to_string(age) + " s");
  }
  return {};
}

// The level's play clock, seconds below the hour; the saves carry it.
float PlayClock(App& app) {
  game::LoadedLevel* level = app.GetCurrentLoadedLevel();
  game::Session* session = level != nullptr ? level->GetSession() : nullptr;
  return session != nullptr ? session->ageSeconds : -1.0f;
}

std::string DescribeFlow(App& app) {
  MemcardManager* m = game::app::GetMemcardManager(app);
  if (m == nullptr) return "no memory-card manager";
  std::string prompt(m->dialog.promptText.begin(), m->dialog.promptText.end());
  char state[32];
  std::snprintf(state, sizeof state, "0x%X", FlowStateNow(app));
  return std::string("flow state ") + state + ", prompt '" + prompt + "'" + (m->dialog.IsIdle() ? "" : " animating") +
         ", panel rows " + Joined(SavePanelRows(app));
}

bool PauseMenuOn(App& app, int item) {
  return app.pauseMenu && app.pauseMenu->open && app.pauseMenu->list != nullptr && app.pauseMenu->list->active &&
         app.pauseMenu->list->selection == item;
}

}  // namespace
}  // namespace course_pause

void AddPauseCheckPoints(CheckPointTable& table) {
  using namespace course_pause;
  table.insert({
      {"pause_course_start",
       {[](App& app, CourseState&) { return PlayingLevel(app, "Level6-1") && CoursePlayer(app) != nullptr; }, {}}},
      {"pause_first_person",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && p->firstPerson;
        },
        [](App& app, CourseState& s) {
          game::Camera& camera = *app.GetCurrentLevelData()->CameraRef;
          s.pause.heading = ViewHeading(app);
          s.pause.pitch = ViewPitch(app);
          return Unless(camera.GetMode() == 3, app, "camera mode " + std::to_string(camera.GetMode()));
        }}},
      // The right stick full right: its horizontal look axis reads 1 (past the dead zone 0.4,
      // gained 1.3 and capped at 1). The held ticks are counted on the Player's clock, from
      // the frame the axis reads 1 to the frame it reads 0 again (the script holds it 30, the
      // checks' own frames add a few).
      {"look_stick_pushed",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && p->lookInputX > 0.0f;
        },
        [](App& app, CourseState& s) {
          game::Player* p = CoursePlayer(app);
          s.pause.lookClock = p->clock;
          return Unless(p->lookInputX == 1.0f && p->lookInputY == 0.0f, app,
                        "the look axes read " + std::to_string(p->lookInputX) + ", " + std::to_string(p->lookInputY));
        }}},
      {"look_stick_let_go",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && p->lookInputX == 0.0f;
        },
        [](App& app, CourseState& s) {
          s.pause.lookTicks = static_cast<int>(std::lround((CoursePlayer(app)->clock - s.pause.lookClock) / game::TickLength));
          return Unless(s.pause.lookTicks >= 30, app,
                        "the look stick held " + std::to_string(s.pause.lookTicks) + " ticks");
        }}},
      // Each tick the view's heading rate is half the last plus an eighth of the filtered
      // axis, which gains 0.04 of the axis and keeps three quarters of itself; let go, the
      // filter drops to nothing and the rate halves away, adding as much again as its last.
      // For 30 ticks held, 1.0800 rad; the view neither rises nor sinks.
      {"look_stick_turned_the_view",
       {[](App&, CourseState&) { return true; },
        [](App& app, CourseState& s) {
          double filtered = 0.0, rate = 0.0, expected = 0.0;
          for (int i = 0; i < s.pause.lookTicks; ++i) {
            filtered = std::min(filtered * 0.75 + 0.04, 1.5);
            rate = rate * 0.5 + filtered * 0.125;
            expected += rate;
          }
          expected += rate;
          const float turned = Turn(s.pause.heading, ViewHeading(app));
          const float rise = ViewPitch(app) - s.pause.pitch;
          s.pause.heading = ViewHeading(app);
          return Unless(std::fabs(turned - expected) < 2e-3 && std::fabs(rise) < 1e-3f, app,
                        "the view turned " + std::to_string(turned) + " rad in " + std::to_string(s.pause.lookTicks) +
                            " ticks, not " + std::to_string(expected) + ", and rose " + std::to_string(rise));
        }}},
      // Leaving the view, the Player faces where it looked, after the turn.
      {"pause_first_person_left",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return p != nullptr && !p->firstPerson;
        },
        [](App& app, CourseState& s) {
          const ni::NiPoint3 facing = CoursePlayer(app)->rotation.GetColumn(0);
          const float off = Turn(s.pause.heading, std::atan2(facing.z, facing.x));
          return Unless(std::fabs(off) < 1e-2f, app, "facing " + std::to_string(off) + " rad off the view");
        }}},

      // On the combat level: the pistol's ammo by its start, then a death on its deadly floor,
      // which costs a life. The scripted level after it carries both.
      {"pause_combat_start",
       {[](App& app, CourseState&) { return PlayingLevel(app, "Level6-2") && Living(CoursePlayer(app)); },
        [](App& app, CourseState& s) {
          s.pause.livesBefore = app.GetCurrentLevelData()->Lives;
          return std::string();
        }}},
      {"pause_ammo_taken",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return Living(p) && p->GetAmmo(0) > 0;
        },
        {}}},
      {"pause_died_on_the_combat_level",
       {[](App& app, CourseState&) { return PlayingLevel(app, "Level6-2") && !Living(CoursePlayer(app)); }, {}}},
      {"pause_respawned_on_the_combat_level",
       {[](App& app, CourseState&) { return PlayingLevel(app, "Level6-2") && Living(CoursePlayer(app)); }, {}}},

      {"pause_in_the_exit_box",
       {[](App& app, CourseState&) {
          game::Player* p = CoursePlayer(app);
          return Living(p) && Horizontal(p->GetTranslate(), {fixtures::kCourseCombatExit[0], 0.0f,
                                                             fixtures::kCourseCombatExit[1]}) < 0.3f;
        },
        {}}},
      // The level ends in its exit box with a life less than a new game's 5 and the pistol's
      // ammo, so that a save or a load that dropped them cannot pass for one that kept them.
      {"pause_combat_level_end",
       {[](App& app, CourseState&) { return app.breakdownScreen && app.breakdownScreen->visible; },
        [](App& app, CourseState& s) {
          s.pause.lives = app.GetCurrentLevelData()->Lives;
          s.pause.ammo = CoursePlayer(app)->GetAmmo(0);
          if (LevelName(app) != "Level6-2" || std::strcmp(app.pendingLevel, fixtures::kCourseScriptedNextLevel) != 0) {
            return Unless(false, app, std::string("next level '") + app.pendingLevel + "'");
          }
          return Unless(s.pause.lives == s.pause.livesBefore - 1 && s.pause.lives != 5 && s.pause.ammo > 0, app,
                        "the level ended with " + std::to_string(s.pause.lives) + " lives and " +
                            std::to_string(s.pause.ammo) + " pistol ammo");
        }}},

      // The end-of-level screen's save: the save panel lists the new save alone while the
      // card holds none.
      {"end_screen_on_save",
       {[](App& app, CourseState&) {
          return app.breakdownScreen && app.breakdownScreen->visible && app.breakdownScreen->choice == BreakdownScreen::kSave;
        },
        [](App& app, CourseState& s) {
          s.pause.age = PlayClock(app);
          return Unless(s.pause.age > 5.0f, app, "the play clock at " + std::to_string(s.pause.age) + " s");
        }}},
      {"save_list_new_only",
       {[](App& app, CourseState&) { return FlowStateNow(app) == game::app::kIsSavegameListPrompt; },
        [](App& app, CourseState&) {
          const std::vector<std::string> rows = SavePanelRows(app);
          return Unless(rows == std::vector<std::string>{"new"}, app, "the panel shows " + Joined(rows));
        }}},
      {"saving_to_the_card",
       {[](App& app, CourseState&) { return DialogShows(app, "MEMCARD_005"); },
        [](App& app, CourseState&) {
          return Unless(FlowStateNow(app) == game::app::kIsSaving, app, DescribeFlow(app));
        }}},
      // Written: "MEMCARD_007", and one save in the folder that loads, of the next level with
      // the lives the level ended with.
      {"saved_to_the_card",
       {[](App& app, CourseState&) { return DialogShows(app, "MEMCARD_007"); },
        [](App& app, CourseState& s) {
          if (FlowStateNow(app) != game::app::kIsMessagePromptSaved) return Unless(false, app, DescribeFlow(app));
          const std::string wrong =
              OneStoredSave(app, s.pause.lives, s.pause.ammo, s.pause.age, &s.pause.saveName, &s.pause.saveId);
          s.pause.saveWritten = SaveWritten(app, s.pause.saveId);
          return wrong;
        }}},
      {"save_flow_over",
       {[](App& app, CourseState&) {
          MemcardManager* m = game::app::GetMemcardManager(app);
          return m != nullptr && !m->active;
        },
        [](App& app, CourseState&) {
          return Unless(app.breakdownScreen && app.breakdownScreen->visible && app.breakdownScreen->saved, app,
                        "the end screen does not count the level saved");
        }}},
      // Saving again: the new save and the stored one; down to the stored one, A asks whether
      // to save over it ("no" chosen first).
      {"save_list_with_the_save",
       {[](App& app, CourseState&) { return FlowStateNow(app) == game::app::kIsSavegameListPrompt; },
        [](App& app, CourseState& s) {
          const std::vector<std::string> rows = SavePanelRows(app);
          return Unless(rows == std::vector<std::string>{"new", s.pause.saveName}, app, "the panel shows " + Joined(rows));
        }}},
      {"overwrite_asked",
       {[](App& app, CourseState&) { return DialogShows(app, "MEMCARD_016"); },
        [](App& app, CourseState&) {
          MemcardManager* m = game::app::GetMemcardManager(app);
          return Unless(FlowStateNow(app) == game::app::kIsConfirmOverwritePrompt &&
                            m->dialog.selection == game::app::DialogMenu::kNo,
                        app, DescribeFlow(app));
        }}},
      {"overwrite_yes",
       {[](App& app, CourseState&) {
          MemcardManager* m = game::app::GetMemcardManager(app);
          return m != nullptr && m->dialog.selection == game::app::DialogMenu::kYes;
        },
        {}}},
      // Saved over: still one save in the folder, the new one, and it loads. The play clock
      // stands still on the end screen, so the new save takes the very name of the old; under
      // that name it is written over the old save, in its container, whose file is written
      // anew (a deletion and a new save would have made a container of the next id).
      {"saved_over_the_save",
       {[](App& app, CourseState&) { return DialogShows(app, "MEMCARD_007"); },
        [](App& app, CourseState& s) {
          if (FlowStateNow(app) != game::app::kIsMessagePromptSaved) return Unless(false, app, DescribeFlow(app));
          MemcardManager* m = game::app::GetMemcardManager(app);
          const std::string written(m->gameSaveName.begin(), m->gameSaveName.end());
          std::string name, id;
          const std::string wrong = OneStoredSave(app, s.pause.lives, s.pause.ammo, s.pause.age, &name, &id);
          if (!wrong.empty()) return wrong;
          if (name != written || name != s.pause.saveName) {
            return Unless(false, app, "the folder holds '" + name + "', not the save written, '" + written +
                                          "', named as the one it replaced, '" + s.pause.saveName + "'");
          }
          if (id != s.pause.saveId) {
            return Unless(false, app, "the new save is in the container " + id + ", not written over the old save's, " +
                                          s.pause.saveId);
          }
          return Unless(SaveWritten(app, id) > s.pause.saveWritten, app,
                        "the old save's file was not written again");
        }}},

      // Continued: the level the combat level's end asked for plays.
      {"pause_next_level_as_asked",
       {[](App& app, CourseState&) { return PlayingLevel(app, fixtures::kCourseScriptedNextLevel); },
        [](App& app, CourseState&) {
          return Unless(app.pendingLevel[0] == '\0' && CoursePlayer(app) != nullptr, app,
                        std::string("pending level '") + app.pendingLevel + "'");
        }}},
      // On the course level again, each death takes a life; the pause menu's load brings the
      // save's level back with the lives it held.
      {"pause_course_again",
       {[](App& app, CourseState&) { return PlayingLevel(app, "Level6-1") && Living(CoursePlayer(app)); },
        [](App& app, CourseState& s) {
          s.pause.livesBefore = app.GetCurrentLevelData()->Lives;
          return std::string();
        }}},
      {"pause_died_after_the_save",
       {[](App& app, CourseState&) { return PlayingLevel(app, "Level6-1") && !Living(CoursePlayer(app)); }, {}}},
      {"pause_respawned_after_the_save",
       {[](App& app, CourseState&) { return PlayingLevel(app, "Level6-1") && Living(CoursePlayer(app)); },
        [](App& app, CourseState& s) {
          const int lives = app.GetCurrentLevelData()->Lives;
          if (lives != s.pause.livesBefore - 1) {
            return Unless(false, app, "lives " + std::to_string(lives) + " after a death, not " +
                                          std::to_string(s.pause.livesBefore - 1));
          }
          return Unless(std::fabs(PlayClock(app) - s.pause.age) > 2.0f, app,
                        "the play clock at " + std::to_string(PlayClock(app)) + " s, already near the save's");
        }}},
      // A second death: the lives now stand below the save's, so that a load that kept
      // them, or gave a new game's, cannot pass for one that brought the save's back.
      {"pause_respawned_again_after_the_save",
       {[](App& app, CourseState&) { return PlayingLevel(app, "Level6-1") && Living(CoursePlayer(app)); },
        [](App& app, CourseState& s) {
          const int lives = app.GetCurrentLevelData()->Lives;
          return Unless(lives == s.pause.livesBefore - 2 && lives != s.pause.lives && lives != 5, app,
                        "lives " + std::to_string(lives) + " after two deaths from " +
                            std::to_string(s.pause.livesBefore) + "; the save holds " + std::to_string(s.pause.lives));
        }}},
      {"pause_menu_open",
       {[](App& app, CourseState&) { return PauseMenuOn(app, game::app::PauseMenuList::kResume); }, {}}},
      {"pause_menu_on_load",
       {[](App& app, CourseState&) { return PauseMenuOn(app, game::app::PauseMenuList::kLoad); }, {}}},
      {"load_list_shown",
       {[](App& app, CourseState&) { return FlowStateNow(app) == game::app::kLSavegameListPrompt; }, {}}},
      {"load_asked",
       {[](App& app, CourseState&) { return DialogShows(app, "MEMCARD_028"); },
        [](App& app, CourseState&) {
          return Unless(FlowStateNow(app) == game::app::kLLoadConfirmPrompt, app, DescribeFlow(app));
        }}},
      {"load_yes",
       {[](App& app, CourseState&) {
          MemcardManager* m = game::app::GetMemcardManager(app);
          return m != nullptr && m->dialog.selection == game::app::DialogMenu::kYes;
        },
        {}}},
      // The save's level, its lives, and its play clock going on from where it stood (a new
      // level's would stand near 0).
      {"loaded_save_plays",
       {[](App& app, CourseState&) {
          return PlayingLevel(app, fixtures::kCourseScriptedNextLevel) && Living(CoursePlayer(app));
        },
        [](App& app, CourseState& s) {
          const int lives = app.GetCurrentLevelData()->Lives;
          const int ammo = CoursePlayer(app)->GetAmmo(0);
          const float clock = PlayClock(app);
          return Unless(lives == s.pause.lives && ammo == s.pause.ammo && std::fabs(clock - s.pause.age) < 0.5f, app,
                        "lives " + std::to_string(lives) + ", pistol ammo " + std::to_string(ammo) +
                            " and the play clock at " + std::to_string(clock) + " s; the save holds " +
                            std::to_string(s.pause.lives) + " lives, " + std::to_string(s.pause.ammo) + " ammo at " +
                            std::to_string(s.pause.age) + " s");
        }}},
  });
}

}  // namespace zov::testing

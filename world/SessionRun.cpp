// The Session once loading has begun: the fixed tick, the world update, the frame's draw
// and the streaming of stages around the camera.
#include <algorithm>

#include "base/CaseInsensitiveCompare.h"
#include "base/GameGlobals.h"
#include "characters/Character.h"
#include "characters/Player.h"
#include "world/DialoguePresenter.h"
#include "hud/Hud.h"
#include "npcs/AiGroup.h"
#include "scene/NiBsp.h"
#include "scene/NiCamera.h"
#include "scene/NiNode.h"
#include "scene/NiRenderer.h"
#include "scene/NiRoomGroup.h"
#include "scene/NiScreenTexture.h"
#include "scene/StreamRequest.h"
#include "scene/StreamService.h"
#include "script/Program.h"
#include "script/natives/NativeContext.h"
#include "shell/Pad.h"
#include "shell/PadSet.h"
#include "world/Camera.h"
#include "world/Intermission.h"
#include "world/LevelAnimations.h"
#include "world/LevelData.h"
#include "world/LightManager.h"
#include "world/LoadedLevel.h"
#include "world/Physic.h"
#include "world/Session.h"
#include "world/Stage.h"

namespace zov::game {

namespace {

// Seconds below an hour and whole hours; a carry keeps the seconds below 3600.
void AdvanceClock(float& seconds, int& hours, float dt) {
  seconds += dt;
  // 3599.99 plus 0.02 gives 3600.01, which becomes one more hour and 0.01 seconds. A single carry
  // is enough as long as dt stays below an hour.
  if (seconds >= 3600.0f) {
    hours += 1;
    seconds -= 3600.0f;
  }
}

void ClearToBlack(ni::NiRenderer* renderer) {
  renderer->SetBackgroundColor(ni::NiColor{0.0f, 0.0f, 0.0f});
  renderer->ClearBuffer(nullptr, 1);
}

// The one level with streaming rules of its own: StreamStages also weighs the player's position
// there, and RequestNeighbourStages loads two stages ahead.
bool IsLevel41(const std::string& name) { return EqualsIgnoreCase(name, "Level4-1"); }

}  // namespace

void Session::Tick() {
  LevelData& level = *loadedLevel->level;
  // The delay runs on ticks, whereas Draw advances the fader by frame time.
  if (fader.up && fader.shown) fader.delay -= TickLength;
  if (phase == kLoading) {
    // Draw returns before its own StreamStages call while the level loads, so during that phase
    // the streaming is driven from here.
    StreamStages();
    UpdateLoading();
    return;
  }
  if (!LoadingScreenUp() && !fader.up) {
    Update();
    return;
  }
  if (level.Script != nullptr) level.Script->Update(0.0f, level.Natives.get());
}

void Session::Update() {
  LevelData& level = *loadedLevel->level;
  const float dt = TickLength;
  // The object walks below run under this pass number, which goes back to 0 before the script gets
  // its turn.
  level.TickPass = level.NextPass();

  loadedLevel->animations.Update(dt);
  // A copy: a group's update may make or drop groups.
  const std::vector<std::shared_ptr<AiGroup>> groups = level.AiGroups;
  for (const std::shared_ptr<AiGroup>& group : groups) group->Update(&level);
  for (std::size_t i = 0; i < level.Stages.size(); ++i) {
    // Holding the shared_ptr keeps the stage alive through its update even if the list drops it,
    // and the index copes with a list that grows.
    const std::shared_ptr<Stage> stage = level.Stages[i];
    stage->UpdatePickups();
  }
  if (level.Backdrop && !level.StaticBackdrop && level.CameraRef && level.SceneCamera) {
    // The moving backdrop is centred on the camera, so the player can never get closer to it.
    // UpdateDownward carries the new position into the world transforms.
    level.Backdrop->local.translation = level.SceneCamera->world.translation;
    level.Backdrop->UpdateDownward(0.0f, true);
  }
  // Characters are updated twice, with 0 before the physics step and with 1 after it. The result
  // of this first round is ignored; only the second decides whether a character is deleted.
  for (std::size_t i = 0; i < level.Characters.size(); ++i) level.Characters[i]->Update(dt, 0);
  for (GameObject* object = level.NextObject(nullptr); object != nullptr;) {
    // Fetched before the update, because the object may be deleted on the next line. One that does
    // not take its turn is neither updated nor deleted.
    GameObject* next = level.NextObject(object);
    if (object->TakesTickTurn() && !object->Update()) delete object;
    object = next;
  }
  if (level.PhysicRef) {
    level.PhysicRef->AddTime(dt);
    level.PhysicRef->Step();
  }
  if (level.DialogueRef) level.DialogueRef->Update(dt);
  // The index advances only past a character that stays; after a removal the next one has moved
  // into the same place.
  for (std::size_t i = 0; i < level.Characters.size();) {
    Character* character = level.Characters[i];
    if (character->Update(dt, 1)) {
      ++i;
      continue;
    }
    const std::size_t before = level.Characters.size();
    delete static_cast<GameObject*>(character);
    // A character leaves the list itself; one that did not is taken out here.
    if (level.Characters.size() == before) level.Characters.erase(level.Characters.begin() + static_cast<std::ptrdiff_t>(i));
  }
  if (level.CameraRef) level.CameraRef->Update(dt);
  if (level.HudRef) level.HudRef->Update();
  if (level.Pads != nullptr) {
    // The first pad stands in while none is active.
    input::Pad* pad = level.Pads->active != nullptr ? level.Pads->active : level.Pads->pads[0];
    if (pad != nullptr) pad->DecayLocks(1);
  }
  // The walks are done: what the script makes or moves is the next tick's.
  level.TickPass = 0;
  if (level.Script != nullptr) level.Script->Update(dt, level.Natives.get());
  // Both clocks advance only here, so play time stands still during loading and the title fader.
  AdvanceClock(ageSeconds, ageHours, dt);
  AdvanceClock(levelSeconds, levelHours, dt);
}

void Session::Draw(float frameTime) {
  LevelData& level = *loadedLevel->level;
  ni::NiRenderer* renderer = level.Renderer;

  ni::NiBsp::UpdateMovedMeshes();
  if (LoadingScreenUp()) {
    // A frame of 2 seconds counts as 0.1, so a long stall cannot swallow the fade.
    loadingScreen->Update(std::min(frameTime, 0.1f));
    // Both values above zero rule out a screen whose fade has not begun. The exact comparison
    // counts on the elapsed time stopping at fadeTime.
    if (loadingScreen->fadeTime > 0.0f && loadingScreen->fadeElapsed > 0.0f &&
        loadingScreen->fadeTime == loadingScreen->fadeElapsed) {
      loadingScreen.reset();
    }
  }
  if (fader.up) {
    if (!fader.shown) {
      // A title image that never loaded has nothing to fade: the fader ends unseen.
      fader.Destroy();
    } else {
      // Not cleared while the loading screen is up, since that has just had its turn on this
      // frame.
      if (!LoadingScreenUp() && renderer != nullptr) ClearToBlack(renderer);
      fader.Update(frameTime);
      // Direction 0 after the update means a fade has ended. With alpha above 0 it was the
      // fade-in, so the title now holds for 0.75 seconds and then fades out, its image starting
      // from full white. With alpha at 0 it was the fade-out, and the fader is finished.
      if (fader.alpha > 0.0f && fader.direction == 0.0f) {
        fader.delay = 0.75f;
        fader.duration = 1.0f;
        fader.elapsed = 0.0f;
        fader.direction = -1.0f;
        fader.alpha = 1.0f;
        if (fader.image) {
          for (ni::NiScreenTexture::Rect& rect : fader.image->rects) rect.color = {1.0f, 1.0f, 1.0f, 1.0f};
        }
      } else if (fader.alpha <= 0.0f && fader.direction == 0.0f) {
        if (renderer != nullptr) {
          // Clearing and showing twice leaves black in both buffers of a double-buffered renderer,
          // so no remnant of the title flashes up before the world is drawn.
          ClearToBlack(renderer);
          renderer->DisplayFrame();
          renderer->ClearBuffer(nullptr, 1);
          renderer->DisplayFrame();
        }
        fader.Destroy();
        return;
      }
    }
  }
  if (phase == kLoading || LoadingScreenUp() || fader.up) return;

  Intermission* intermission = level.IntermissionRef;
  if (intermission != nullptr && intermission->running && intermission->movie) {
    intermission->Draw();
    // Set again on every movie frame, so the count starts from 5 when the movie ends: five black
    // frames follow, each giving the script a turn with no time, and the sixth draws the world.
    blackFrames = 5;
    return;
  }
  if (blackFrames > 0) {
    --blackFrames;
    if (renderer != nullptr) ClearToBlack(renderer);
    if (level.Script != nullptr) level.Script->Update(0.0f, level.Natives.get());
    return;
  }

  StreamStages();
  if (level.SceneRoot) {
    // The children's bounds come first because the root's bound is built from them. Only children
    // of the exact class "NiNode" are refreshed, not those of derived classes.
    for (const ni::NiPointer<ni::NiAVObject>& child : level.SceneRoot->GetChildren()) {
      if (child && child->GetClassName() == "NiNode") child->UpdateWorldBound();
    }
    level.SceneRoot->UpdateWorldBound();
  }
  if (level.CameraRef) level.CameraRef->Apply();
  // A paused game skips the frame updates but is still drawn. Without a pause callback the game
  // counts as running.
  if (!(options != nullptr && options->isPaused && options->isPaused())) UpdateFrameObjects(frameTime);
  if (renderer != nullptr) renderer->ClearBuffer(nullptr, FrameClearFlags);
  if (level.CameraRef) level.CameraRef->DrawScene();
  if (level.HudRef) level.HudRef->Draw();
  if (level.CameraRef) level.CameraRef->DrawOverlay();
  if (level.Player != nullptr) level.Player->AdvanceViewOverlay(frameTime);
}

void Session::UpdateFrameObjects(float frameTime) {
  LevelData& level = *loadedLevel->level;
  level.FramePass = level.NextPass();
  if (level.CameraRef && level.SceneCamera) {
    LevelAnimations::View view{level.CameraRef->GetPosition(), level.SceneCamera->worldDirection};
    loadedLevel->animations.UpdateVisibility(&view);
  } else {
    loadedLevel->animations.UpdateVisibility(nullptr);
  }
  for (GameObject* object = level.NextObject(nullptr); object != nullptr;) {
    GameObject* next = level.NextObject(object);
    // The player is left out of this walk and gets its own update at the end, after the lights. A
    // false answer deletes characters only; for other objects it has no effect.
    if (dynamic_cast<Player*>(object) == nullptr && object->TakesFrameTurn()) {
      const bool keep = object->PostUpdate();
      if (!keep && dynamic_cast<Character*>(object) != nullptr) delete object;
    }
    object = next;
  }
  for (std::size_t i = 0; i < level.Stages.size(); ++i) {
    const std::shared_ptr<Stage> stage = level.Stages[i];
    stage->UpdateFrame();
  }
  level.FramePass = 0;
  if (level.LightManagerRef) level.LightManagerRef->Update(level, frameTime);
  if (level.Player != nullptr) level.Player->UpdateBeforeRender();
}

// --- Stage streaming ---

void Session::StreamStages() {
  LevelData& level = *loadedLevel->level;
  if (!level.CameraRef) return;
  const ni::NiPoint3 cameraPoint = level.CameraRef->GetPosition();
  const ni::NiPoint3 playerPoint = level.Player != nullptr ? level.Player->GetStreamPoint() : cameraPoint;
  const bool level41 = IsLevel41(level.Name);
  if (level.StreamDelay > 0.0f) level.StreamDelay -= TickLength;

  if (level.CurrentStage == nullptr) {
    if (level.Stages.empty()) return;
    level.CurrentStage = level.Stages.front().get();
  }
  // Done before the rooms are looked at, so the stages ahead get requested even where the camera
  // is in no known room.
  RequestNeighbourStages(level41);

  if (!level.Rooms) return;
  ni::NiRoom* cameraRoom = level.Rooms->FindRoom(cameraPoint);
  if (cameraRoom == nullptr) return;
  ni::NiRoom* playerRoom = level.Rooms->FindRoom(playerPoint);

  Stage* current = level.CurrentStage;
  // Nothing needs to change while the respawn stage is the same as at the last pass and the camera
  // is still inside a current stage that has a respawn point.
  if (level.RespawnStage == level.PreviousRespawnStage && level.StageHasRespawnPoint(current) &&
      current->HasRoom(cameraRoom)) {
    return;
  }
  Stage* cameraStage = nullptr;
  Stage* playerStage = nullptr;
  for (const std::shared_ptr<Stage>& stage : level.Stages) {
    if (stage->HasRoom(cameraRoom)) cameraStage = stage.get();
    if (stage->HasRoom(playerRoom)) playerStage = stage.get();
  }
  Stage* next = cameraStage;
  // With S1 current, the camera in S1 and the player in S2, S1 stays. Once the camera has left S1
  // while the two still differ, the player's stage is taken.
  if (level41 && cameraStage != playerStage) next = cameraStage == current ? current : playerStage;
  if (next == nullptr) return;
  level.PreviousRespawnStage = level.RespawnStage;
  level.CurrentStage = next;
  // Needed again for the new current stage: the lookups below find only stages that exist, so the
  // one ahead must have been created first.
  RequestNeighbourStages(level41);

  auto linked = [&level](Stage* from, bool start) -> Stage* {
    if (from == nullptr) return nullptr;
    const std::string& name = start ? from->LinkStart : from->LinkEnd;
    return name.empty() ? nullptr : level.FindStage(name);
  };
  // In a chain S1 to S5 with S3 as next, b1 is S2, b2 is S1, a1 is S4 and a2 is S5. Each is null
  // when the link is empty or its stage is not in the level.
  Stage* b1 = linked(next, true);
  Stage* b2 = linked(b1, true);
  Stage* a1 = linked(next, false);
  Stage* a2 = linked(a1, false);
  auto beingRead = [](const Stage* stage) {
    return stage != nullptr && stage->PendingRequest && stage->PendingRequest->GetState() == stream::Request::kRead;
  };

  for (std::size_t i = 0; i < level.Stages.size();) {
    Stage* e = level.Stages[i].get();
    bool keep;
    // These stay on every level: the current stage, the one ahead, and any stage whose file is in
    // the middle of being read.
    if (e == next || e == a1 || beingRead(e)) {
      keep = true;
    } else if (level41) {
      // Keeps three stages where the chain allows. In S1 to S4, standing in S1 keeps S1 to S3, and
      // standing in S2, S3 or S4 keeps S2 to S4: near the end, stages behind replace those that no
      // longer exist ahead.
      if (e == a2) {
        keep = true;
      } else if (a1 != nullptr) {
        keep = a2 == nullptr && !beingRead(a1) && a1->LinkEnd.empty() && e == b1;
      } else if (!next->LinkEnd.empty()) {
        keep = false;
      } else {
        keep = e == b2 || e == b1;
      }
    } else if (a1 == nullptr && e == b1 && b1->LinkStart.empty()) {
      // With no stage ahead, the one behind stays if it is the first of the chain, so a chain of
      // two stays loaded whole. The test of e against b1 comes before b1 is read, because b1 may
      // already have been removed.
      keep = true;
    } else if (e == level.RespawnStage) {
      keep = true;
    } else {
      // With the respawn stage S1 and next S3, S2 stays if it has no respawn point, so the way
      // from the respawn to the current stage has no gap.
      keep = level.RespawnStage != nullptr && level.RespawnStage == b2 && e == b1 && !level.StageHasRespawnPoint(e);
    }
    if (keep) {
      ++i;
      continue;
    }
    if (service != nullptr) service->Trace("UNLOAD " + e->Name);
    // Nothing may keep pointing at a stage that is gone.
    if (level.RespawnStage == e) level.RespawnStage = nullptr;
    // CurrentStage needs no such clearing, because it equals next, which is never unloaded.
    if (level.PreviousRespawnStage == e) level.PreviousRespawnStage = nullptr;
    const std::size_t before = level.Stages.size();
    level.RemoveStage(e);
    if (level.Stages.size() == before) ++i;  // not the level's: leave it be
  }
}

void Session::RequestNeighbourStages(bool level41) {
  LevelData& level = *loadedLevel->level;
  Stage* current = level.CurrentStage;
  if (current == nullptr) return;
  Stage* a1 = nullptr;
  if (!current->LinkEnd.empty()) {
    // Outside Level4-1 the stage ahead is held back while the respawn stage is another one and the
    // current stage has a respawn point of its own. It is requested once the respawn stage has
    // caught up.
    const bool keepBack = !level41 && level.RespawnStage != nullptr && level.RespawnStage != current &&
                          level.StageHasRespawnPoint(current);
    if (!keepBack) {
      a1 = level.FindStage(current->LinkEnd);
      // Requested only when the lookup finds nothing, so calling this on every frame does not
      // create the same stage twice.
      if (a1 == nullptr) a1 = RequestStage(current->LinkEnd, "c43e8");
    }
  }
  if (level41 && a1 != nullptr && !a1->LinkEnd.empty() && level.FindStage(a1->LinkEnd) == nullptr) {
    RequestStage(a1->LinkEnd, "c44a5");
  }
}

Stage* Session::RequestStage(const std::string& name, const char* marker) {
  LevelData& level = *loadedLevel->level;
  if (service != nullptr) service->Trace("STAGE " + name + " " + marker);
  Stage* stage = level.CreateStage(name);
  stage->Request();
  return stage;
}

bool Session::IsPlayable() const {
  const LevelData& level = *loadedLevel->level;
  if (level.Stages.empty()) return false;
  // Checked only before the level runs: later, streaming may add a stage whose rooms have not
  // arrived, and that must not make a running level unplayable.
  if (phase != kRunning) {
    for (const std::shared_ptr<Stage>& stage : level.Stages) {
      if (stage->RoomObjects.empty()) return false;
    }
  }
  return !LoadingScreenUp() && !fader.up;
}

int Session::PlayerDeaths() const {
  const LevelData& level = *loadedLevel->level;
  return level.Player != nullptr ? level.Player->deaths : 0;
}

}  // namespace zov::game

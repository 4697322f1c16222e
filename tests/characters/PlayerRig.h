#pragma once
// The rig every player test starts from: a level with a physics world, a camera looking
// along +x, one present pad without dead zones, and the player of the named definition
// (runspeed 15, walkspeed 10, sneakspeed 5, ladder climb speed 0.5) standing at `foot`
// facing +x.
#include <memory>
#include <string>

#include "characters/Player.h"
#include "characters/PlayerDef.h"
#include "scene/NiBsp.h"
#include "scene/NiCamera.h"
#include "shell/Pad.h"
#include "shell/PadSet.h"
#include "tests/characters/CharacterTestKit.h"
#include "world/Camera.h"
#include "world/LevelData.h"
#include "world/Physic.h"

namespace zov::game::test {

// The heroes' root bones, which their models are built under.
constexpr const char* kVekBone = "Vek_ROOTBONE:Animation (Translational)";
constexpr const char* kYsselBone = "Yssel_BONEROOT:Animation (Translational)";
constexpr const char* kKrossoBone = "K_ROOTBONE:Animation (Translational)";

struct PlayerRig {
  explicit PlayerRig(const std::string& defName = "vek", ni::NiPoint3 foot = {}) : def(defName), pad(&pads, 0) {
    LoadAnimationNames();
    level.Name = "TestLv";
    level.PhysicRef = std::make_shared<phys::Physic>();
    level.PhysicRef->enabled = true;
    sceneCamera = ni::NiNew<ni::NiCamera>();
    sceneCamera->UpdateWorldTransform();
    level.CameraRef = std::make_shared<Camera>(&level);
    level.CameraRef->SetNiCamera(sceneCamera.Get());
    pad.present = true;
    for (input::Pad::Stick& stick : pad.sticks) stick.deadZoneX = stick.deadZoneY = 0.0f;
    pads.pads[0] = &pad;
    pads.active = &pad;
    level.Pads = &pads;
    def.runSpeed = 15.0f;
    def.walkSpeed = 10.0f;
    def.sneakSpeed = 5.0f;
    def.ladderClimbSpeed = 0.5f;
    player = static_cast<Player*>(def.SpawnPlayer(level, &level, foot, ni::NiMatrix3(), nullptr));
  }
  ~PlayerRig() { ni::NiBsp::QueryExcludedSubtree = nullptr; }
  PlayerRig(const PlayerRig&) = delete;
  PlayerRig& operator=(const PlayerRig&) = delete;

  // A pad button by its index.
  void Press(int button, float value = 1.0f) { pad.buttons[button].value = value; }
  // The button the player's control map gives `entry`.
  void PressControl(int entry, float value = 1.0f) { pad.buttons[player->controlMap.current[entry]].value = value; }
  // The raw stick position that reads as (x, y): without a dead zone the pad's gain is 1.3.
  static float Raw(float v) { return v / 1.3f; }
  void Stick(float x, float y, int stick = 0) {
    pad.sticks[stick].x = Raw(x);
    pad.sticks[stick].y = Raw(y);
  }
  // One tick without the character tick's own work: movement, physics, animation.
  void Tick() {
    player->clock += TickLength;
    player->UpdateMovement(TickLength);
    level.PhysicRef->AddTime(TickLength);
    level.PhysicRef->Step();
    player->UpdateAnimation(TickLength);
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) Tick();
  }
  // One whole character tick as the Session runs it (phase 0, the physics step, phase 1), then
  // the frame's update of the Player's node at its clock, which poses the bones.
  void CharacterTick() {
    player->Update(TickLength, 0);
    level.PhysicRef->AddTime(TickLength);
    level.PhysicRef->Step();
    player->Update(TickLength, 1);
    player->Node->UpdateDownward(player->clock, true);
  }
  void CharacterTicks(int n) {
    for (int i = 0; i < n; ++i) CharacterTick();
  }
  ni::NiPoint3 Foot() { return player->GetTranslate(); }

  LevelData level;
  PlayerDef def;
  input::PadSet pads;
  input::Pad pad;
  ni::NiPointer<ni::NiCamera> sceneCamera;
  Player* player = nullptr;
};

}  // namespace zov::game::test

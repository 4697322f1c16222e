#pragma once
// What the player's combat tests share: a level with a physics world and a camera along +x,
// one pad, a player of the named definition with a model of the given sequences (and its
// char.cfg), and NPC targets with bodies.
#include <memory>
#include <string>
#include <vector>

#include "characters/GenericNPCDef.h"
#include "characters/Player.h"
#include "characters/PlayerDef.h"
#include "hud/Hud.h"
#include "scene/NiCamera.h"
#include "shell/Pad.h"
#include "shell/PadSet.h"
#include "tests/characters/CharacterTestKit.h"
#include "world/Camera.h"
#include "world/CharBody.h"
#include "world/LevelData.h"
#include "world/Physic.h"

namespace zov::game::test {

constexpr const char* kVekBone = "Vek_ROOTBONE:Animation (Translational)";
constexpr const char* kYsselBone = "Yssel_BONEROOT:Animation (Translational)";
constexpr const char* kKrossoBone = "K_ROOTBONE:Animation (Translational)";

// An NPC that other code may hit, hold or aim at.
class Target : public TestCharacter {
 public:
  using TestCharacter::TestCharacter;
  void Knockback() override { ++knockbacks; }
  int knockbacks = 0;
};

// A weapon stand-in: a level object whose Def answers as a weapon's.
class GunDef : public Def {
 public:
  using Def::Def;
  std::string_view GetTypeName() const override { return "GunDef"; }
  bool IsKind(int flags) const override { return MaskHolds(DefKind::Weapon | DefKind::Pickup, flags); }
};
class Gun : public GameObject {
 public:
  using GameObject::GameObject;
  void Init() override {}
};

// A HUD that records the numbers it is sent.
class NumberHud : public Hud {
 public:
  NumberHud() : Hud(nullptr, {}) {}
  void SendNumber(const char* element, const char* key, float value) override {
    log.push_back(std::string(element) + " " + key + " " + std::to_string(value));
  }
  std::vector<std::string> log;
};

struct CombatRig {
  // `sequences` become the player's model under the hero's own root bone (the model names
  // the type); `config` its char.cfg (may be empty; then only its anim lines make entries).
  explicit CombatRig(const std::string& defName, std::vector<CharacterArchiveBuilder::Sequence> sequences = {},
                     const std::string& config = "")
      : def(defName), pad(&pads, 0) {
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
    player = static_cast<Player*>(def.SpawnPlayer(level, &level, {}, ni::NiMatrix3(), nullptr));
    if (!sequences.empty()) {
      CharacterArchiveBuilder archive;
      const int type = PlayerTypeFromName(defName);
      archive.rootBone = type == 2 ? kYsselBone : type == 3 ? kKrossoBone : kVekBone;
      for (auto& s : sequences) archive.Add(std::move(s));
      if (!config.empty()) archive.AddFile("char.cfg", config);
      Deliver(def, archive.Build());
      def.ComputeVariantCounts();
      player->Init();
    }
    npcDef.maxHealth = 100.0f;
    Deliver(npcDef, CharacterArchiveBuilder().Add(Seq(Anim(0))).Add(Seq(Anim(49))).Build());
  }
  ~CombatRig() {
    targets.clear();
    ni::NiBsp::QueryExcludedSubtree = nullptr;
  }

  // A weapon in the player's inventory.
  Gun* AddGun() {
    auto* gun = new Gun(&level, &gunDef);
    gun->SetOwner(&player->inventory);
    return gun;
  }
  // An NPC standing at `foot` with a 1 x 2 x 1 body and the given health.
  Target* AddTarget(const ni::NiPoint3& foot, float health = 100.0f) {
    auto t = std::make_unique<Target>(&level, &npcDef);
    t->Init();
    t->CreateModel();
    t->health = health;
    t->maxHealth = 100.0f;
    t->boundCenter = 2.0f;
    t->body = std::make_unique<phys::CharBody>(1.0f, 2.0f, 1.0f, level.PhysicRef.get());
    t->body->owner = t.get();
    t->SetTranslate(foot);
    targets.push_back(std::move(t));
    return targets.back().get();
  }
  void Press(int entry, float value = 1.0f) { pad.buttons[player->controlMap.current[entry]].value = value; }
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

  LevelData level;
  PlayerDef def;
  GenericNPCDef npcDef{"grunt"};
  GunDef gunDef{"Gun"};
  input::PadSet pads;
  input::Pad pad;
  ni::NiPointer<ni::NiCamera> sceneCamera;
  Player* player = nullptr;
  std::vector<std::unique_ptr<Target>> targets;
};

// Control-map entries of the two attack controls.
constexpr int kAttack0 = 31;
constexpr int kAttack1 = 32;

}  // namespace zov::game::test

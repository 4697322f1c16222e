/*
 * Carries an NPC through its life in a level: construction enters it in the level's list, the
 * movement step drives it, and PostUpdate reports when its corpse may go. In each movement step
 * the agent runs first and leaves its wishes in the input fields, which are then turned into a
 * rotation and a velocity through ApplyMovement, with the particle step last. The draw distance
 * taken over in Init gates movement, sounds and the way a corpse is removed. The level's list
 * holds plain pointers, so the destructor has to take the NPC out again.
 */
#include "npcs/GenericNpc.h"

#include <algorithm>
#include <cmath>

#include "base/CaseInsensitiveCompare.h"
#include "base/GameGlobals.h"
#include "base/Random.h"
#include "characters/PhysicController.h"
#include "characters/Player.h"
#include "effects/DropList.h"
#include "effects/EffectDefs.h"
#include "effects/EmitterInstance.h"
#include "effects/Impact.h"
#include "scene/NiNode.h"
#include "world/Camera.h"
#include "world/DefLibrary.h"
#include "world/DefScene.h"
#include "world/LevelData.h"
#include "world/Stage.h"

namespace zov::game {
namespace {

// Counts up by one for each NPC constructed and is not reset here: after three NPCs with serials 0
// to 2, NextSerial answers 3 without using it up.
std::int32_t serialCounter = 0;

}  // namespace

std::int32_t GenericNpc::NextSerial() { return serialCounter; }

GenericNpc::GenericNpc(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position,
                       const ni::NiMatrix3& rotationArg)
    : Character(&level, &def) {
  // Clears the diagonal, so the first column holds no flight direction until one is written.
  shotOrientation.m[0][0] = shotOrientation.m[1][1] = shotOrientation.m[2][2] = 0.0f;
  level.GenericNpcs.push_back(this);
  body = std::make_unique<phys::CharBody>(def.boundWidth, def.boundHeight, def.boundDepth, level.PhysicRef.get());
  if (hasModelCollision) body->excludeOwnerModel = true;
  body->owner = this;
  SetTranslate(position);
  SetRotate(rotationArg);
  UpdateRoom();
  serial = serialCounter++;
  aiAgent = std::make_unique<AiAgent>(level, *this);
}

// Virtual calls made here no longer reach a derived kind, so each kind stops its own sounds in its
// own destructor. A held player is freed before the model goes, because the player may hang at one
// of its nodes.
GenericNpc::~GenericNpc() {
  StopLoopVoices();
  FreeHeldPlayer();
  ReleaseModel();
  dropList.reset();
  if (Level != nullptr) {
    auto& list = Level->GenericNpcs;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

void GenericNpc::FreeHeldPlayer() {
  if (Level == nullptr || Level->Player == nullptr) return;
  if (Level->Player->GetGrabber() != this) return;
  // The grabber is cleared first, so the Player lets go as for a grabber that vanished: no
  // release damage, facing +x, its node back under the level.
  Player& player = *Level->Player;
  player.grabber = nullptr;
  player.ReleaseGrab(true);
}

void GenericNpc::StopLoopVoices() {
  StopAndClearSound(&kindLoopVoice);
  StopAndClearSound(&moveLoopVoice);
  StopAndClearSound(&idleLoopVoice);
}

void GenericNpc::Init() {
  Character::Init();
  GenericNPCDef& def = NpcDef();
  if (def.rootMotionA || def.rootMotionB || def.rootMotionC) {
    if (physicController) Node->RemoveController(physicController.Get());
    physicController = ni::NiNew<PhysicController>(this);
    physicController->target = Node.Get();
    // The new controller goes to the end of the chain, behind the keyframe manager if there is
    // one. The old controller was taken off first, so a second Init does not leave two in the
    // chain.
    ni::NiTimeController* last = keyframeManager ? static_cast<ni::NiTimeController*>(keyframeManager.Get())
                                                 : Node->controllers.Get();
    while (last != nullptr && last->next) last = last->next.Get();
    if (last == nullptr) {
      Node->controllers = physicController;
    } else {
      last->next = physicController;
    }
  }
  const std::string& name = def.Name;
  // Names match in any letter case. The type decides about the corpse: PostUpdate may remove types
  // 10 and 12, but not 11 and 14. The kinds that call CreateModel here get their model at once,
  // whatever their distance.
  if (EqualsIgnoreCase(name, "pyrrik")) {
    characterType = 12;
    CreateModel();
  } else if (EqualsIgnoreCase(name, "destructor")) {
    characterType = 14;
    CreateModel();
  } else if (EqualsIgnoreCase(name, "tank")) {
    characterType = 11;
    CreateModel();
  } else if (EqualsIgnoreCase(name, "orlam_boss")) {
    CreateModel();
  } else if (EqualsIgnoreCase(name, "chickenwalker")) {
    characterType = 10;
  }
  drawDistance = def.alertRadius;
}

// ---- Movement ----

void GenericNpc::UpdateMovement(float) {
  GenericNPCDef& def = NpcDef();
  if (body) {
    if (def.staticFlag) {
      body->gravity = {};
      characterType = 7;
    } else {
      body->gravity = {0.0f, -100.0f, 0.0f};
      body->held = false;
    }
  }
  if (!model) return;
  shotRequestedThisTick = false;
  if (Frozen || distanceToCamera > drawDistance) return;
  UpdateAi();
  if (!Frozen && health > 0.0f && controllable) {
    ni::NiMatrix3 r = rotation;
    const float turn = moveInput.z;
    if (turn != 0.0f) {
      // An angle in radians for one tick: speed 3, full input and a tick of 0.02 s give 0.06.
      // Multiplying on the right turns the NPC about its own vertical axis.
      const float a = def.rotSpeed * turn * TickLength;
      ni::NiMatrix3 ry;
      ry.m[0][0] = std::cos(a), ry.m[0][2] = -std::sin(a);
      ry.m[2][0] = std::sin(a), ry.m[2][2] = std::cos(a);
      r = r * ry;
    }
    const float forward = moveInput.y;
    const float strafe = moveInput.x;
    ni::NiPoint3 move;
    if (forward == 0.0f && strafe == 0.0f) {
      // A grounded NPC without input is held and free of gravity. The top of the next step undoes
      // both, so it can fall once it is no longer grounded.
      if (body && body->grounded) {
        body->gravity = {};
        body->held = true;
      }
    } else {
      move = r * ni::NiPoint3{forward, 0.0f, strafe};
      // The length only selects a speed and does not scale it: forward 0.2 sneaks, 0.5 walks, and
      // forward 0.6 with strafe 0.8 has length 1 and runs. The cap at 1 guards against inputs that
      // add up to more.
      const float length = std::min(ni::NiPoint3::Normalize(move), 1.0f);
      const float speed = length <= 0.25f ? def.sneakSpeed : length <= 0.7f ? def.walkSpeed : def.runSpeed;
      move = move * speed;
    }
    ApplyMovement(move, r);
  }
  UpdateAttackParticles();
}

void GenericNpc::UpdateAi() {
  // The inputs are cleared because nothing will overwrite them now; otherwise the last requests
  // would stay in force.
  if (!aiAgent || health <= 0.0f) {
    moveInput = {};
    attackRequest0 = attackRequest1 = false;
    gestureRequestA = gestureRequestB = false;
    if (health <= 0.0f) return;
  }
  if (aiAgent) aiAgent->Update(TickLength);
}

void GenericNpc::ApplyMovement(const ni::NiPoint3& move, const ni::NiMatrix3& rotationArg) {
  SetRotate(rotationArg);
  static constexpr int kMovingAnimations[] = {13, 21, 25, 26, 22, 23};
  // The turn is always applied, but the move is dropped during any other animation, so an
  // attacking NPC is not pushed along by its inputs.
  if ((IsIdle() || IsPlayingAny(kMovingAnimations)) && body) body->velocity = body->velocity + move;
}

void GenericNpc::UpdateAttackParticles() {
  if (NpcDef().behaviourKind != 15 || health <= 0.0f) return;
  particleTimer += TickLength;
  if (particleTimer <= 1.0f) return;
  // Reset before the lookups, so a missing node or definition is tried again after a second and
  // not on every tick.
  particleTimer = 0.0f;
  if (!model || Level == nullptr || Level->Defs == nullptr) return;
  ni::NiAVObject* tip = FindObjectByName(model.Get(), "tip");
  ni::NiAVObject* sword = FindObjectByName(model.Get(), "sword2");
  Def* particles = Level->Defs->Find("skeleton_particles");
  if (tip == nullptr || sword == nullptr || particles == nullptr) return;
  GameObject* spawned = particles->SpawnEffect(*Level, tip->world.translation, {0.0f, 1.0f, 0.0f});
  if (auto* emitter = dynamic_cast<EmitterInstance*>(spawned)) {
    emitter->SpawnNodeA = tip;
    emitter->SpawnNodeB = sword;
  }
}

// ---- Sounds ----

void GenericNpc::UpdateSounds() {
  if (!model) return;
  GenericNPCDef& def = NpcDef();
  const float d = distanceToCamera;
  const float half = drawDistance * 0.5f;
  const bool idle = IsIdle();
  const bool moving = IsMoving();
  if (!idle || d > half) StopAndClearSound(&idleLoopVoice);
  if (!moving || d >= half) StopAndClearSound(&moveLoopVoice);
  // Beyond half the draw distance nothing below runs, so the idle call timer stands still as well.
  if (d > half) {
    StopAndClearSound(&kindLoopVoice);
    kindLoopVoice = 0;
    return;
  }
  if (idle && !IsSoundPlaying(idleLoopVoice)) {
    idleLoopVoice = PlaySoundEvent(20, nullptr, kRandomVariant | kLoop, 0, Node.Get());
    SetSoundRadius(idleLoopVoice, def.loopSoundRadius);
  }
  if (moving && !IsSoundPlaying(moveLoopVoice)) {
    moveLoopVoice = PlaySoundEvent(21, nullptr, kRandomVariant | kLoop, 0, Node.Get());
    SetSoundRadius(moveLoopVoice, def.loopSoundRadius);
  }
  const ni::NiPoint3 position = GetTranslate();
  idleCallTimer += TickLength;
  if (idleCallTimer > idleCallPeriod) {
    const std::uint32_t voice = PlaySoundEvent(16, &position, kRandomVariant, 0, nullptr);
    SetSoundRadius(voice, def.loopSoundRadius);
    idleCallTimer = 0.0f;
    // The draw gives steps of a hundredth, from 0 to 0.99: with limits 4 and 8, a draw of 50 gives
    // 6 s, and 8 itself is not reached.
    idleCallPeriod = def.soundIntervalMin +
                     static_cast<float>(Random() % 100) * 0.01f * (def.soundIntervalMax - def.soundIntervalMin);
  }
  // A touch of a rigid box blocks the contact: only another body counts.
  const bool touching = body && (body->contactFlags & phys::kCharTouchedBody) != 0 && body->lastContact != nullptr &&
                        !body->touchingBox;
  // The flag allows one sound per touch; it is armed again only after a tick without contact.
  if (!touching) {
    bumpPlayed = false;
  } else if (!bumpPlayed) {
    bumpPlayed = true;
    if (!IsSoundPlaying(bumpVoice)) {
      bumpVoice = PlaySoundEvent(17, &position, kRandomVariant, 0, nullptr);
      SetSoundRadius(bumpVoice, def.soundRadius);
    }
  }
}

// ---- Removal ----

bool GenericNpc::PostUpdate() {
  if (Level == nullptr || !Level->CameraRef) return true;
  // With decomposition off, the fade is set back on every call and cannot reach the 1 that both
  // removals below require.
  if (!DecomposeCorpses) fade = 0.0f;
  const bool removable = characterType == 0 || characterType == 7 || characterType == 10 || characterType == 12;
  if (drawDistance > distanceToCamera) {
    // Within the draw distance a corpse must also be out of action, and it leaves its drops.
    // Farther away, the faded corpse goes without them.
    if (health <= 0.0f && IsOutOfAction() && fade >= 1.0f && removable) {
      SpawnDrops();
      return false;
    }
  } else if (fade >= 1.0f && health <= 0.0f && removable) {
    return false;
  }
  UpdateVisibility();
  return true;
}

void GenericNpc::SetInstanceId(std::uint32_t id) {
  GameObject::SetInstanceId(id);
  if (NpcDef().countedEnemy && Level != nullptr) Level->AddEnemyId(static_cast<int>(id));
}

// ---- Model slots ----

void GenericNpc::CreateModel() {
  if (body && hasModelCollision) body->excludeOwnerModel = true;
  Character::CreateModel();
}

bool GenericNpc::ShouldReleaseModel() {
  // A held player may hang at a node of this model, so the model stays for as long as the grip
  // lasts.
  if (Level != nullptr && Level->Player != nullptr && Level->Player->GetGrabber() == this) return false;
  return Character::ShouldReleaseModel();
}

void GenericNpc::ReleaseModel() {
  StopLoopVoices();
  Character::ReleaseModel();
}

// ---- Revival and effects ----

bool GenericNpc::Resurrect() {
  // The first call starts the revival and answers false; once animation 99 plays, further calls
  // only report whether it has finished. The health is refilled at once, so the AI no longer
  // treats the NPC as dead.
  if (IsAnimationPlaying(99)) return finished;
  health = maxHealth;
  // The handle keeps a corpse hit again silent; raised, its next death gives its voice again.
  deathVoice = 0;
  reviveRequest = true;
  IngameEventTarget target;
  target.other = this;
  characterDef->ingameEvents.FireEvent(10, target, MakeIngameEventContext());
  return false;
}

void GenericNpc::SpawnQuibbetBoom() {
  if (Level == nullptr || Level->Defs == nullptr) return;
  Def* boom = Level->Defs->Find("Quibbet_Boom");
  if (boom == nullptr) return;
  // Without a current stage the level holds the boom, so it is updated and freed with it.
  Owner* owner = Level->CurrentStage != nullptr ? static_cast<Owner*>(Level->CurrentStage) : Level;
  GameObject* spawned = boom->Spawn(*Level, owner, GetTranslate(), Node->world.rotation, "bah");
  if (auto* impact = dynamic_cast<Impact*>(spawned)) impact->SetScale(1.0f);
}

void GenericNpc::SpawnHeadHalo(float scale) {
  if (Level == nullptr || Level->Defs == nullptr || !model) return;
  auto* halo = dynamic_cast<ImpactDef*>(Level->Defs->Find("Rotating_Gloria"));
  if (halo == nullptr) return;
  // The halo is handed to the NPC's own inventory, where the boom above goes to the stage or the
  // level.
  auto* spawned = dynamic_cast<Impact*>(halo->SpawnRandomRoll(*Level, &inventory, GetTargetPoint(), "AJAJAJ"));
  if (spawned == nullptr) return;
  spawned->SetScale(scale);
  StickImpact(*spawned, FindObjectByName(model.Get(), "Head"));
}

}  // namespace zov::game

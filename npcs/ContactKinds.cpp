// The LavaMan's heat cycle, burn and cooled stillness; the SewerTentacle's pipe machine.
#include "npcs/ContactKinds.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "base/CaseInsensitiveCompare.h"
#include "base/GameGlobals.h"
#include "base/Random.h"
#include "characters/CharacterAnimation.h"
#include "characters/Player.h"
#include "effects/EmitterDef.h"
#include "effects/EmitterInstance.h"
#include "effects/Liquid.h"
#include "script/TriggerManager.h"
#include "scene/NiGeometry.h"
#include "scene/NiNode.h"
#include "world/Camera.h"
#include "world/DefLibrary.h"
#include "world/DefScene.h"
#include "world/LevelData.h"
#include "world/LightManager.h"

namespace zov::game {
namespace {

constexpr std::uint32_t kContactRandomVariant = 0x2;

Def* FindContactLevelDef(const LevelData* level, const char* name) {
  return level != nullptr && level->Defs != nullptr ? level->Defs->Find(name) : nullptr;
}

// The material of the lava surface's fourth layer, which shows the creature's own texture.
ni::NiMaterialProperty* LavaGlowMaterial(const GenericNPCDef& def) {
  // The material is reached through the definition, so LavaMen of one definition write to the same
  // one. Fewer than four layers gives null because index 3 is read below.
  auto* liquid = dynamic_cast<Liquid*>(def.liquidObject);
  if (liquid == nullptr || !liquid->Resource || liquid->Resource->LayerCount < 4) return nullptr;
  return liquid->Resource->Materials[3].Get();
}

bool IsLavaAttackerPlayer(const Character* character) {
  return character != nullptr && character->characterDef != nullptr && character->characterDef->IsKind(DefKind::Player);
}

}  // namespace

// ---- LavaMan ----

LavaMan::LavaMan(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation)
    : GenericNpc(level, def, position, rotation) {}

LavaMan::~LavaMan() {
  StopLoopVoices();
  ReleaseModel();
  // The light also hangs below the scene node as a child, so it is taken out of its parent first;
  // clearing this pointer alone would leave it in the scene graph.
  if (attachedNode && attachedNode->GetParent() != nullptr) attachedNode->GetParent()->DetachChild(attachedNode.Get());
  attachedNode = nullptr;
  StopAndClearSound(&kindVoice);
}

void LavaMan::ReleaseModel() {
  GenericNpc::ReleaseModel();
  StopAndClearSound(&kindVoice);  // the fire sound
}

void LavaMan::CreateModel() {
  CreateModelWithRootNode("TM_Bones:Animation (Translational)");
  auto* liquid = dynamic_cast<Liquid*>(NpcDef().liquidObject);
  if (liquid == nullptr || !model) return;
  liquid->Surface = dynamic_cast<ni::NiGeometry*>(FindModelNode("TM_MeshShape:0"));
}

// GenericNpc::UpdateMovement calls this last, so the cycle stands still while the creature has no
// model, is frozen or is beyond its draw distance, but goes on after its death.
void LavaMan::UpdateAttackParticles() {
  if (!model || Level == nullptr) return;
  if (!attachedNode && Level->LightManagerRef) {
    Level->LightManagerRef->AddSource(attachedNode, *Level, {0.0f, 5.0f, 0.0f}, {1.0f, 0.25f, 0.0f}, 100.0f, 2, false);
    if (attachedNode && Node) {
      Node->AttachChild(attachedNode.Get());
      attachedNode->UpdateDownward(clock, false);
    }
  }
  ni::NiMaterialProperty* material = LavaGlowMaterial(NpcDef());
  if (material == nullptr) return;
  if (cooled) {
    heatTimer += TickLength;
    if (heatTimer >= kCoolTime) cooled = false, heatTimer = 0.0f;
  } else {
    // Heat builds up only while animation 13 or 21 plays; during any other the timer keeps its
    // value, so the 4 s may be spread over a longer time.
    if (IsAnimationPlaying(13) || IsAnimationPlaying(21)) heatTimer += TickLength;
    if (heatTimer >= kHeatTime) {
      StopAndClearSound(&kindVoice);
      cooled = true;
      heatTimer = 0.0f;
    } else if (!IsSoundPlaying(kindVoice)) {
      kindVoice = PlaySoundEvent(124, nullptr, kContactRandomVariant, 0, Node.Get());
      SetSoundRadius(kindVoice, NpcDef().soundRadius);
    }
  }
  // Cooled, the glow rises from 0 at half the cooling time; hot, it falls from 1 after
  // three quarters of the heating time.
  const float g = cooled ? (heatTimer / kCoolTime - 0.5f) * 2.0f : 2.0f - (heatTimer / kHeatTime - 0.5f) * 4.0f;
  // Hot, g equals 4 - heatTimer, so the glow falls to 0.25 at 3.75 s; cooled, g equals heatTimer /
  // 3 - 1 and passes 0.25 again at 3.75 s. The creature can thus be hurt from the last quarter
  // second of heating until 3.75 s into cooling. The clamp holds the ends: 1 s into heating, g is
  // 3 and the glow 1.
  glow = std::clamp(g, 0.0f, 1.0f);
  vulnerable = glow <= 0.25f;
  if (attachedNode) attachedNode->Range = (0.9f * glow + 0.1f) * 100.0f;
  material->alpha = 1.0f - glow;
  ++material->revision;
}

// Damage reaches Character::TakeDamage only while the creature is vulnerable, and damage without
// an attacker is ignored. The sounds at the end depend on the amount and the health alone, so a
// blow that does no harm is still heard.
void LavaMan::TakeDamage(float amount, Character* attacker) {
  if (attacker == nullptr) return;
  if (IsLavaAttackerPlayer(attacker) && !vulnerable &&
      attacker->IsContactAttackAnimation(attacker->FindAnimationEntry(attacker->currentSequence))) {
    attacker->TakeDamage(40.0f, this);
    auto* trail = dynamic_cast<SpriteEmitterDef*>(FindContactLevelDef(Level, "effect_firetrail"));
    if (trail != nullptr && Level != nullptr) {
      SpriteBlock& look = trail->LiveSprite;
      // The sizes belong to the definition, which other spawns use as well, so they are changed
      // for this one call and put back right after it.
      const float birth = look.sizeBirth;
      const float death = look.sizeDeath;
      look.sizeBirth = 0.5f;
      look.sizeDeath = 1.5f;
      GameObject* made = trail->SpawnEffect(*Level, attacker->GetTranslate(), {0.0f, 1.0f, 0.0f});
      look.sizeBirth = birth;
      look.sizeDeath = death;
      auto* emitter = dynamic_cast<EmitterInstance*>(made);
      if (emitter != nullptr && attacker->Node) {
        emitter->SpawnNodeA = FindObjectByName(attacker->Node.Get(), "tip");
        emitter->SpreadMin = 0.5f;
        emitter->SpreadMax = 1.5f;
        emitter->Infinite = 0;
      }
    }
  }
  if (vulnerable) {
    Character::TakeDamage(amount, attacker);
    if (aiAgent && IsLevelCharacter(attacker)) aiAgent->OnDamaged(amount, attacker);
  }
  if (amount <= 0.0f) return;
  const ni::NiPoint3 foot = GetTranslate();
  if (health > 0.0f) {
    PlayKindSoundAt(2, foot);
  } else {
    if (IsSoundPlaying(idleLoopVoice)) StopSound(&idleLoopVoice, false);
    if (deathVoice == 0) deathVoice = PlayKindSoundAt(0, foot);
  }
}

void LavaMan::ApplyMovement(const ni::NiPoint3& move, const ni::NiMatrix3& rotationArg) {
  ni::NiMatrix3 turn = rotationArg;
  ni::NiPoint3 delta = move;
  if (IsAnimationPlaying(79) || IsAnimationPlaying(80)) {
    if (finished) {
      EndRootMotion();
      if (body) body->gravity = {0.0f, -100.0f, 0.0f};
    } else {
      // Sinking into the lava: the death's root motion alone moves it.
      turn = ni::NiMatrix3();
      delta = {};
      if (body) body->velocity.y = 0.0f, body->gravity = {};
    }
  }
  SetRotate(turn);
  static constexpr int kLavaMoves[] = {13, 21, 25, 26, 22, 23};
  // UpdateAttackParticles runs after this in the movement step, so `vulnerable` is the value from
  // the step before. While it is set, the creature still turns but gains no speed.
  if ((IsIdle() || IsPlayingAny(kLavaMoves)) && body && !vulnerable) body->velocity = body->velocity + delta;
}

void LavaMan::UpdateAnimation(float dt) {
  if (model && health <= 0.0f) {
    if (!IsAnimationPlaying(77) && !IsAnimationPlaying(78)) {
      const std::uint32_t draw = Random();
      const int n = NpcDef().deathCount;
      if (n != 0) {
        // The remainder picks one of n animations counted from 77: with n = 2, a draw of 7 gives
        // 78. A count of 0 must be kept out, as it would divide by zero.
        const int index = 77 + static_cast<int>(draw % static_cast<std::uint32_t>(n));
        if (index <= 255) PlayOnce(index);
      }
      BeginRootMotion();
    }
    SuppressAutomaticChoice();
  }
  GenericNpc::UpdateAnimation(dt);
}

// ---- SewerTentacle ----

SewerTentacle::SewerTentacle(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position,
                             const ni::NiMatrix3& rotation)
    : GenericNpc(level, def, position, rotation) {
  SetScale(1.0f);
  // The node stands 4.5 units back along the first axis, and UpdateAnimation moves the model 4.5
  // forward again, so the model shows at the given place. Unrotated at x = 10, the node is at 5.5
  // and the model at 10. The two numbers must change together.
  SetTranslate(position - rotation.GetColumn(0) * 4.5f);
  if (level.LoadSound) retractSound = level.LoadSound("sounds/level1/npc/sewertentacle/retract.wav", 0);
}

// The ReleaseModel called here is the tentacle's own, which keeps the model. ~GenericNpc then
// frees a held player and runs the base version, which goes on to Character::ReleaseModel.
SewerTentacle::~SewerTentacle() {
  StopLoopVoices();
  ReleaseModel();
  StopAndClearSound(&kindVoice);
  retractSound = 0;
}

// The tentacle's model stays in the scene: only its sound stops.
void SewerTentacle::ReleaseModel() { StopAndClearSound(&kindVoice); }

bool SewerTentacle::HoldsPlayer() const {
  return Level != nullptr && Level->Player != nullptr && Level->Player->GetGrabber() == this;
}

void SewerTentacle::UpdateMovement(float) {
  if (body) {
    body->gravity = {};
    body->excludeOwnerModel = true;
    body->integrateWhenHeld = true;
  }
  characterType = 7;
  if (!model) return;
  shotRequestedThisTick = false;
  if (!Frozen && distanceToCamera <= drawDistance && body) {
    // The body is inactive during the reaction to a hit (71) and during 244. Frozen or out of
    // range, it keeps the state it had last.
    body->SetActive(!IsAnimationPlaying(71) && !IsAnimationPlaying(244));
  }
}

void SewerTentacle::UpdateAnimation(float) {
  if (!model) return;
  gestureRequestA = false;
  model->local.translation.x = 4.5f;
  model->local.translation.z = 0.0f;
  bool hit = false;
  // Damage does not add up from tick to tick: once a change is noted, the health is refilled. A
  // fall only sets `hit`, which brings reaction 71 if no attack is under way.
  if (health != previousHealth) {
    hurtCooldown = 0.0f;
    hit = health < previousHealth;
    health = maxHealth;
  }
  previousHealth = maxHealth;

  Player* player = Level != nullptr ? Level->Player : nullptr;
  if (IsAnimationPlaying(0) && player != nullptr && player->health > 0.0f && player->GetGrabber() == nullptr) {
    // Normalize makes d a unit vector and returns its old length. The absolute value accepts both
    // directions along the first axis, and 0.5 means within 60 degrees of it; very close up, the
    // direction no longer matters.
    ni::NiPoint3 d = player->GetTargetPoint() - GetTargetPoint();
    const float distance = ni::NiPoint3::Normalize(d);
    const bool inLine = std::fabs(d.Dot(rotation.GetColumn(0))) > 0.5f;
    if (distance < 12.0f && (inLine || distance < 5.2173915f) && attackCooldown <= 0.0f) {
      gestureRequestA = true;
      attackCooldown = 1.0f;
    }
    // This runs down only inside the block, so the wait passes only while animation 0 plays and a
    // living player hangs at no grabber.
    attackCooldown = std::max(attackCooldown - TickLength, 0.0f);
  }

  auto plays = [&](int index) { return IsAnimationPlaying(index); };
  const bool attacking = plays(47) || plays(48) || plays(49);
  if (pulled) {
    if (player != nullptr && player->GetGrabber() == this) {
      player->TakeDamage(player->maxHealth, this);
      player->deathKind = 2;
      if (player->Node) player->Node->flags = static_cast<std::uint16_t>(player->Node->flags | ni::NiAVObject::kAppCulled);
    }
    idleTime = 0.0f;
    SuppressAutomaticChoice();
    if (finished && !plays(47)) PlayOnce(244);
  } else if (AutomaticChoiceAllowed()) {
    // When attack 47 ends, 244 takes over and holds until idleTime, set to 0 when the attack was
    // chosen, passes 5 s. Only then does animation 0 return, and with it the chance of a new
    // attack.
    if ((plays(47) && finished) || plays(244)) {
      if (!plays(244)) PlayOnce(244);
      idleTime += TickLength;
      if (idleTime > 5.0f) PlayLooping(0, true);
      SuppressAutomaticChoice();
    } else if (attacking && !finished) {
      if (grabMissed) PlayOnce(plays(49) ? 243 : 242);
      SuppressAutomaticChoice();
    } else if (hit) {
      PlayOnce(71);
      SuppressAutomaticChoice();
    } else if (finished || IsIdle() || currentSequence == nullptr) {
      if (gestureRequestA) {
        idleTime = 0.0f;
        if (!attacking) {
          // 10, 60 and 30 per cent for the three attacks.
          const std::uint32_t k = Random() % 10;
          const int m = k < 1 ? 0 : k < 7 ? 1 : 2;
          primaryAttackCount = m;
          const int c = NpcDef().group47Count;
          // The pick wraps round the number of attacks the definition has: with 3, picks 0, 1 and
          // 2 give 47, 48 and 49; with 2, pick 2 gives 47 again.
          if (c != 0) PlayOnce(47 + m % c);
          PlayKindSoundAt(53, GetTranslate());
          SuppressAutomaticChoice();
        }
      } else {
        if (!IsIdle()) {
          idleTime = 0.0f;
          PlayLooping(0, true);
        }
        idleTime += TickLength;
      }
    }
  }
  // Cleared before the animation step, not after it, so a miss that OnAnimationEvent notes during
  // that step lasts until the next tick reads it.
  grabMissed = false;
  AdvanceAnimation();
}

void SewerTentacle::OnAnimationEvent(float, const char* key) {
  if (key == nullptr || Level == nullptr) return;
  Player* player = Level->Player;
  if (player == nullptr) return;
  const std::string_view k(key);
  const bool free = player->health > 0.0f && player->GetGrabber() == nullptr;
  Camera* camera = Level->CameraRef.get();
  // Takes the seconds first, whereas AddShake is given the amplitude first.
  auto shake = [&](float seconds, float amplitude) {
    if (camera != nullptr) camera->AddShake(amplitude, seconds);
  };
  if (EqualsIgnoreCase(k, "morph:grab")) {
    ni::NiPoint3 d = player->GetTargetPoint() - GetTargetPoint();
    const float distance = ni::NiPoint3::Normalize(d);
    const bool inLine = std::fabs(d.Dot(rotation.GetColumn(0))) > 0.6f;
    const ni::NiPoint3 foot = player->GetTranslate();
    const float height = player->GetTopPoint().y - foot.y;
    // The height gap from the tentacle's target point to the player's feet must be less than the
    // player's height: for a height of 6, a gap of 5 passes and one of 7 fails.
    const bool reachable = height > std::fabs(GetTargetPoint().y - foot.y);
    auto* tip = dynamic_cast<ni::NiNode*>(FindModelNode("tip"));
    if (distance < 12.0f && (inLine || distance < 4.8f) && reachable && free && tip != nullptr) {
      player->AttachToGrabber(this, tip);
      if (camera != nullptr) {
        Trigger* entry = nullptr;
        if (Level->TriggerManagerRef && InstanceName) entry = Level->TriggerManagerRef->GetOrCreate(InstanceName->c_str());
        const ni::NiPoint3 from = camera->GetPosition();
        camera->SetStaticLookAt(&from, entry, 0.98f);
        shake(2.0f, 0.5f);
      }
    } else {
      grabMissed = true;
    }
  } else if (EqualsIgnoreCase(k, "morph:hit")) {
    // The slap measures between the node positions, not the target points. The tentacle's node
    // lies 4.5 units behind its model, so these limits do not compare directly with those of the
    // grab.
    ni::NiPoint3 d = player->GetTranslate() - GetTranslate();
    const float distance = ni::NiPoint3::Normalize(d);
    const bool inLine = std::fabs(d.Dot(rotation.GetColumn(0))) > 0.75f;
    const CharacterAnimation* entry = FindAnimationEntry(currentSequence);
    if (distance < 12.0f && (inLine || distance < 6.0f) && free && entry != nullptr) {
      player->TakeDamage(entry->damage, this);
      const ni::NiPoint3 side = rotation.GetColumn(2);
      const float n = player->rotation.GetColumn(0).Dot(side);
      player->pushedRequest = n < 0.0f ? 2 : 1;
      const ni::NiPoint3 first = n <= 0.0f ? -side : side;
      ni::NiMatrix3 facing;
      facing.SetColumn(0, first);
      facing.SetColumn(1, {0.0f, 1.0f, 0.0f});
      // The cross product of the first column and the up axis, which keeps the matrix a rotation
      // while `first` is level: (0, 0, 1) gives (-1, 0, 0).
      facing.SetColumn(2, {-first.z, 0.0f, first.x});
      player->SetRotate(facing);
    }
  } else if (!HoldsPlayer()) {
    // The events below concern only a player in this tentacle's grip; without one, they end here
    // like unknown keys.
    return;
  } else if (EqualsIgnoreCase(k, "morph:punch")) {
    shake(0.4f, 0.5f);
    player->TakeDamage(2.0f, this);
  } else if (EqualsIgnoreCase(k, "morph:hit_head")) {
    player->TakeDamage(2.0f, this);
    shake(0.8f, 0.9f);
    PlayKindSoundAt(53, GetTranslate());
  } else if (EqualsIgnoreCase(k, "morph:release")) {
    player->ReleaseGrab(false);
  } else if (EqualsIgnoreCase(k, "morph:pull_through_pipe")) {
    pulled = true;
  }
}

}  // namespace zov::game

// The Quibbet's burst, reaction and teleport.
#include "npcs/Quibbet.h"

#include <algorithm>

#include "audio/GameSound.h"
#include "base/CaseInsensitiveCompare.h"
#include "base/GameGlobals.h"
#include "base/Random.h"
#include "characters/CharacterAnimation.h"
#include "characters/Player.h"
#include "effects/EffectDefs.h"
#include "npcs/NpcShots.h"
#include "scene/NiLight.h"
#include "scene/NiNode.h"
#include "scene/NiRenderStateProperties.h"
#include "world/DefLibrary.h"
#include "world/DefScene.h"
#include "world/LevelData.h"

namespace zov::game {
namespace {

constexpr std::uint32_t kQuibbetRandomVariant = 0x2;
constexpr std::uint32_t kQuibbetLoop = 0x4;
constexpr std::uint32_t kQuibbetCollectedBit = 0x2;  // the instance state's "collected"

void SetQuibbetNodeCulled(ni::NiAVObject* object, bool culled) {
  if (object == nullptr) return;
  object->flags = static_cast<std::uint16_t>(culled ? object->flags | ni::NiAVObject::kAppCulled
                                                    : object->flags & ~ni::NiAVObject::kAppCulled);
}

ni::NiAlphaProperty* FindQuibbetAlpha(ni::NiAVObject& object) {
  for (const ni::NiPointer<ni::NiProperty>& property : object.properties) {
    if (auto* alpha = dynamic_cast<ni::NiAlphaProperty*>(property.Get())) return alpha;
  }
  return nullptr;
}

// The light the teleport hangs under the mesh, or beside a mesh that is a geometry object.
ni::NiNode* TeleportLightHolder(ni::NiAVObject& mesh) {
  auto* holder = dynamic_cast<ni::NiNode*>(&mesh);
  return holder != nullptr ? holder : mesh.GetParent();
}

void RemoveTeleportLight(ni::NiAVObject& mesh) {
  ni::NiNode* holder = TeleportLightHolder(mesh);
  if (holder == nullptr) return;
  ni::NiPointer<ni::NiLight> light(dynamic_cast<ni::NiLight*>(FindObjectByName(holder, "QUIBBETLIGHT")));
  if (!light) return;
  light->RemoveAffectedNode(holder);
  if (ni::NiNode* parent = light->GetParent()) parent->DetachChild(light.Get());
  holder->UpdateEffects();
}

// A Quibbet is collected once for the rest of the level: its id joins the level's list, its
// pickup state is set (a script's spawn by name refuses it, after its stage's respawn) and
// its instance carries the collected bit (the load of its stage leaves it away after the
// stage streamed out, and a quick save keeps the bit). False when the instance was
// collected before: it does not count again.
bool MarkQuibbetCollected(LevelData& level, std::uint32_t id) {
  if (id != 0) {
    if (std::find(level.CollectedQuibbets.begin(), level.CollectedQuibbets.end(), id) != level.CollectedQuibbets.end()) {
      return false;
    }
    level.SetPickupState(static_cast<int>(id), 0, 1);
    if (id < level.InstanceCount && id < level.InstanceFlags.size()) level.InstanceFlags[id] |= kQuibbetCollectedBit;
  }
  level.CollectedQuibbets.push_back(id);
  return true;
}

float QuibbetDistanceSquared(const ni::NiPoint3& a, const ni::NiPoint3& b) {
  const ni::NiPoint3 d = a - b;
  return d.Dot(d);
}

}  // namespace

Quibbet::Quibbet(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation)
    : GenericNpc(level, def, position, rotation) {
  if (EqualsIgnoreCase(def.Name, "quibbet_4") || EqualsIgnoreCase(level.Name, "level4-1")) {
    mode = 1;
    if (body) body->SetActive(false);
    SetTranslate(position - ni::NiPoint3{0.0f, 4.5f, 0.0f});
  } else if (EqualsIgnoreCase(level.Name, "level1-6")) {
    mode = 2;
    if (body) body->excludeOwnerModel = true;
  } else if (EqualsIgnoreCase(level.Name, "level2-6")) {
    mode = 3;
  }
}

Quibbet::~Quibbet() {
  StopLoopVoices();
  ReleaseModel();
  StopAndClearSound(&kindVoice);
}

void Quibbet::CreateModel() {
  if (body && hasModelCollision) body->excludeOwnerModel = true;
  const bool hadModel = static_cast<bool>(model);
  Character::CreateModel();
  if (hadModel || !model) return;
  ni::NiAVObject* mesh = FindModelNode("Quibbet_MESH");
  SetQuibbetNodeCulled(mesh, false);
  if (body) body->halfExtents.y = NpcDef().boundHeight;
  // The definition hands a model out again once its quibbet has let it go: one that
  // teleported away left it lifted and with its faded light. It stands as first made.
  const ni::NiAVObject* made = characterDef->Model ? characterDef->Model->GetAt(modelVariant) : nullptr;
  if (made != nullptr && made != model.Get()) model->local.translation.y = made->local.translation.y;
  model->local.translation.x = 0.0f;
  model->local.translation.z = 0.0f;
  if (mesh != nullptr) {
    if (ni::NiAlphaProperty* alpha = FindQuibbetAlpha(*mesh)) alpha->flags = static_cast<std::uint16_t>(alpha->flags & ~1u);
    RemoveTeleportLight(*mesh);
  }
}

void Quibbet::ReleaseModel() {
  GenericNpc::ReleaseModel();
  StopAndClearSound(&kindVoice);  // the teleport sound
}

void Quibbet::TakeDamage(float, Character* attacker) {
  if (IsLevelCharacter(attacker) && attacker->characterDef != nullptr && attacker->characterDef->IsKind(DefKind::Player)) {
    touched = true;
  }
}

bool Quibbet::IsTargetable() { return !touched; }

void Quibbet::UpdateSounds() {
  if (IsAnimationPlaying(0)) {
    GenericNpc::UpdateSounds();
  } else {
    StopAndClearSound(&idleLoopVoice);
  }
}

void Quibbet::UpdateMovement(float dt) {
  if (mode == 1 && model && body && health > 0.0f) body->SetActive(false);  // waiting under the floor
  if (mode == 2 && body) body->excludeOwnerModel = true;
  GenericNpc::UpdateMovement(dt);
}

void Quibbet::ApplyMovement(const ni::NiPoint3&, const ni::NiMatrix3&) {
  if (!model) return;
  if (mode == 1) {
    SetQuibbetNodeCulled(FindModelNode("Plinth"), true);
    if (body) body->SetActive(false);
  } else if (mode == 2) {
    if (body) body->excludeOwnerModel = true;
  } else if (mode == 0 && teleportTime >= 1.0f) {
    if (body) {
      body->halfExtents.y = NpcDef().boundHeight;
      if (!placed) {
        ni::NiPoint3 centre;
        body->GetPosition(centre);
        body->SetPosition(centre - ni::NiPoint3{0.0f, 2.0f, 0.0f});
        placed = true;
      }
    }
    model->local.translation = {0.0f, 2.0f, 0.0f};
  }
}

void Quibbet::UpdateAnimation(float) {
  if (!model) return;
  Player* player = Level != nullptr ? Level->Player : nullptr;
  if (mode == 1 && !touched && player != nullptr) {
    const ni::NiPoint3 raised = GetTranslate() + ni::NiPoint3{0.0f, 3.0f, 0.0f};
    if (QuibbetDistanceSquared(player->GetTranslate(), raised) < 36.0f) {
      touched = true;
      PlaySoundEvent(121, nullptr, kQuibbetRandomVariant, 0, nullptr);
      SpawnQuibbetBoom();
      SetSoundRadius(PlaySoundEvent(0, nullptr, kQuibbetRandomVariant, 0, Node.Get()), NpcDef().soundRadius);
    }
  }
  if (touched) Teleport();
  if (AutomaticChoiceAllowed()) PlayLooping(0, false);
  AdvanceAnimation();
}

void Quibbet::Teleport() {
  auto plays = [&](int index) { return IsAnimationPlaying(index); };
  const bool reacting = plays(77) || plays(78) || plays(79) || IsSequencePlaying("teleport");
  if (!reacting && !plays(71)) {
    PlayOnce(71);
    SuppressAutomaticChoice();
    SpawnQuibbetBoom();
    SetSoundRadius(PlaySoundEvent(0, nullptr, kQuibbetRandomVariant, 0, Node.Get()), NpcDef().soundRadius);
    return;
  }
  if (plays(71)) {
    SuppressAutomaticChoice();
    if (!finished || animationStart <= 0.0f) return;
    const std::uint32_t draw = Random();
    const int n = NpcDef().deathCount;
    if (n != 0) {
      const int index = 77 + static_cast<int>(draw % static_cast<std::uint32_t>(n));
      if (index <= 255) PlayLooping(index, true);
    }
    // The freed loop starts once: a burst that no reaction follows stays on 71, and every
    // later tick comes back here.
    if (kindVoice == 0) {
      kindVoice = PlaySoundEvent(22, nullptr, kQuibbetLoop, 0, Node.Get());
      SetSoundRadius(kindVoice, NpcDef().soundRadius);
    }
    // Without a reaction to play it waits for the player as it would in one.
    if (!plays(71)) return;
  }
  SuppressAutomaticChoice();
  Player* player = Level != nullptr ? Level->Player : nullptr;
  ni::NiSequence* teleport = FindSequence("teleport");
  if (teleportTime < 0.0f) {
    if (mode == 0 && (player == nullptr || QuibbetDistanceSquared(player->GetTranslate(), GetTranslate()) >= 81.0f)) return;
    StopAndClearSound(&kindVoice);
    if (MarkQuibbetCollected(*Level, InstanceId)) {
      ++Level->QuibbetsFound;
      if (player != nullptr) {
        player->characterDef->ingameEvents.FireEvent(8, {this, nullptr}, player->MakeIngameEventContext());
      }
    }
    teleportTime = 0.0f;
    if (mode != 1) PlaySoundEvent(121, nullptr, kQuibbetRandomVariant, 0, nullptr);
    if (Level->Defs != nullptr) {
      if (auto* effect = dynamic_cast<ImpactDef*>(Level->Defs->Find("Quibbet_Teleport"))) {
        effect->Spawn(*Level, &inventory, GetTranslate(), FacingOrientation(rotation.GetColumn(0)), nullptr);
      }
    }
    PlayAnimation(teleport, true, false, true, 0.0f);
    return;
  }
  teleportTime += TickLength;
  const float duration = GetSequenceDuration(teleport);
  ni::NiAVObject* mesh = FindModelNode("Quibbet_MESH");
  if (teleportTime >= duration) {
    StopAndClearSound(&kindVoice);
    teleportTime = duration;
    SetQuibbetNodeCulled(mesh, true);
    return;
  }
  if (IsSoundPlaying(kindVoice) && Level->Sound != nullptr) Level->Sound->SetFade(kindVoice, 0.2f);
  if (mesh == nullptr) return;
  ni::NiAlphaProperty* alpha = FindQuibbetAlpha(*mesh);
  if (alpha == nullptr) {
    ni::NiPointer<ni::NiAlphaProperty> made = ni::NiNew<ni::NiAlphaProperty>();
    made->flags = 236;
    made->testReference = 0;
    mesh->properties.insert(mesh->properties.begin(), ni::NiPointer<ni::NiProperty>(made.Get()));
    mesh->UpdateProperties();
    alpha = made.Get();
  }
  alpha->flags = static_cast<std::uint16_t>((alpha->flags & 0xfe01) | 0x2001);
  // The light hangs under the mesh, or beside it when the mesh is a geometry object: it is
  // looked for where it is attached, else a new one would be made every tick.
  ni::NiNode* holder = TeleportLightHolder(*mesh);
  if (holder == nullptr) return;  // a mesh without a place for the light
  auto* light = dynamic_cast<ni::NiLight*>(FindObjectByName(holder, "QUIBBETLIGHT"));
  if (light == nullptr) {
    ni::NiPointer<ni::NiAmbientLight> made = ni::NiNew<ni::NiAmbientLight>();
    made->name = "QUIBBETLIGHT";
    made->ambient = made->diffuse = made->specular = {1.0f, 1.0f, 1.0f};
    holder->AttachChild(made.Get());
    holder->AttachEffect(made.Get());
    holder->UpdateEffects();
    light = made.Get();
  }
  // The light fades out over the teleport's last part.
  const float a = (2.0f - teleportTime) / duration;
  if (light->dimmer > a) {
    light->dimmer = a > 0.0f ? a : 0.0f;
    ++light->revision;
  }
}

}  // namespace zov::game

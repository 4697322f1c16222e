// A stage's instance records: reading them, the spawns at load, on respawn and by name,
// and the per-tick run of the stage's objects with the player's pickup collection.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/GameSound.h"
#include "base/CaseInsensitiveCompare.h"
#include "base/GameGlobals.h"
#include "base/ReportNotPorted.h"
#include "characters/Player.h"
#include "effects/EffectDefs.h"
#include "effects/EmitterInstance.h"
#include "effects/Impact.h"
#include "hud/Hud.h"
#include "scene/NiBsp.h"
#include "scene/NiExtraData.h"
#include "scene/NiNode.h"
#include "scene/NiVKTObjects.h"
#include "script/TriggerManager.h"
#include "world/Def.h"
#include "world/DefLibrary.h"
#include "world/DefScene.h"
#include "world/GameObject.h"
#include "world/LevelData.h"
#include "world/Stage.h"

namespace zov::game {

namespace {

constexpr std::uint32_t kGoneBits = 0x1b;
constexpr std::uint32_t kSpawned = 0x21;
constexpr std::size_t kMaxNodeName = 259;
constexpr std::size_t kMaxInstanceName = 31;

bool StartsWithIgnoreCase(const std::string& text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoreCase(std::string_view(text).substr(0, prefix.size()), prefix);
}

struct ParsedInstanceName {
  std::string def;
  std::uint32_t id = 0;
  std::string name;
};

// "<def>|<hex id>::<name>"; false without a '|' or an id.
bool ParseInstanceName(const std::string& full, ParsedInstanceName& out) {
  const std::string text = full.substr(0, kMaxNodeName);
  const std::size_t bar = text.find('|');
  if (bar == std::string::npos) return false;
  unsigned id = 0;
  if (std::sscanf(text.c_str() + bar + 1, "%4x", &id) != 1) return false;
  out.def = text.substr(0, bar);
  out.id = id;
  const std::size_t colon = text.find(':', bar + 1);
  if (colon == std::string::npos) {
    out.name = "(noname)";
  } else {
    // A name that would begin past the end of the text is empty.
    const std::size_t start = colon + 2;
    out.name = start < text.size() ? text.substr(start, kMaxInstanceName) : std::string();
  }
  return true;
}

void StopSoundsOf(LevelData& level, Trigger* entry) {
  if (entry != nullptr && level.Sound != nullptr) level.Sound->StopAllOfOwner(entry);
}

bool NameIn(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* candidate : names) {
    if (EqualsIgnoreCase(name, candidate)) return true;
  }
  return false;
}

}  // namespace

std::uint32_t Stage::GetInstanceState(std::uint32_t id) const {
  if (id == 0 || id >= Level->InstanceCount || id >= Level->InstanceFlags.size()) return 0;
  return Level->InstanceFlags[id];
}

void Stage::SetInstanceState(std::uint32_t id, std::uint32_t state) {
  if (id == 0 || id >= Level->InstanceCount || id >= Level->InstanceFlags.size()) return;
  Level->InstanceFlags[id] = state;
}

void Stage::ReadInstances(ni::NiNode* node) {
  if (Instances.empty()) {
    for (const ni::NiPointer<ni::NiAVObject>& child : node->GetChildren()) {
      if (dynamic_cast<ni::NiVKTNode*>(child.Get()) == nullptr) continue;
      ParsedInstanceName parsed;
      if (!ParseInstanceName(child->name, parsed) || Level->Defs == nullptr) continue;
      Def* def = Level->Defs->Find(parsed.def);
      if (def == nullptr) continue;
      InstanceRecord record;
      record.Position = child->local.translation;
      float pitch = 0.0f, roll = 0.0f;
      MatrixToAngles(child->local.rotation, record.Heading, pitch, roll);
      record.Name = parsed.name;
      record.InstanceId = parsed.id;
      record.DefRef = def;
      if (const auto* text = dynamic_cast<const ni::NiStringExtraData*>(child->extraData.Get())) record.DropList = text->text;
      Instances.push_back(std::move(record));
    }
  }

  for (InstanceRecord& record : Instances) {
    const std::uint32_t state = GetInstanceState(record.InstanceId);
    if ((state & kGoneBits) != 0) continue;
    Def& def = *record.DefRef;
    Owner* owner = this;
    bool wanted = (state & 0x20) != 0;
    if (def.IsKind(DefKind::Player)) {
      owner = Level;
      wanted = true;
    } else if (def.IsKind(DefKind::Liquid)) {
      wanted = true;
    }
    if (def.IsKind(DefKind::Static)) {
      if (StartsWithIgnoreCase(def.Name, "emitter") || def.Name.compare(0, 12, "SteamEmitter") == 0) {
        SpawnEmitterInstance(record);
        continue;
      }
      wanted = true;
    }
    if (!wanted) continue;
    GameObject* object = def.Spawn(*Level, owner, record.Position, HeadingRotation(record.Heading), record.Name.c_str());
    if (object == nullptr) continue;
    object->SetInstanceId(record.InstanceId);
    SetInstanceState(object->InstanceId, kSpawned);
  }
}

GameObject* Stage::SpawnInstance(InstanceRecord& record, bool checkState) {
  Def& def = *record.DefRef;
  if (checkState) {
    if ((GetInstanceState(record.InstanceId) & kGoneBits) != 0) return nullptr;
    if (StartsWithIgnoreCase(def.Name, "quibbet") && Level->GetPickupState(static_cast<int>(record.InstanceId), 0) != 0) {
      return nullptr;
    }
  }
  Owner* owner = def.IsKind(DefKind::Player) ? static_cast<Owner*>(Level) : this;
  GameObject* object = def.Spawn(*Level, owner, record.Position, HeadingRotation(record.Heading), record.Name.c_str());
  if (object == nullptr) return nullptr;
  if (def.IsKind(DefKind::Pickup)) object->SetIdNumbers(record.InstanceId, 0);
  if (checkState) {
    object->SetInstanceId(record.InstanceId);
    SetInstanceState(record.InstanceId, kSpawned);
  }
  object->SetDropList(record.DropList ? record.DropList->c_str() : nullptr);
  return object;
}

void Stage::SpawnNamedInstance(const char* name, bool checkState) {
  if (name == nullptr) return;
  for (InstanceRecord& record : Instances) {
    if (EqualsIgnoreCase(record.Name, name)) {
      SpawnInstance(record, checkState);
      return;
    }
  }
}

void Stage::ClearForRespawn() {
  DecomposeCorpses = true;
  for (GameObject* object = Level->NextObject(nullptr); object != nullptr;) {
    GameObject* next = Level->NextObject(object);
    if (object->DefRef->IsKind(DefKind::Projectile)) delete object;
    object = next;
  }
  TriggerManager* triggers = Level->TriggerManagerRef.get();
  for (GameObject* object = NextObject(nullptr); object != nullptr;) {
    GameObject* next = NextObject(object);
    const Def& def = *object->DefRef;
    if (!def.IsKind(DefKind::Player)) {
      if (triggers != nullptr) StopSoundsOf(*Level, triggers->FindByObject(object));
      const bool marker = std::find(MarkerEffects.begin(), MarkerEffects.end(), object) != MarkerEffects.end();
      // An impact that follows a character goes with the character: the Player's flame burns
      // on, and a character deleted here ends its own on its way out.
      const auto* impact = dynamic_cast<const Impact*>(object);
      const bool follows = impact != nullptr && impact->Follow;
      if (!def.IsKind(DefKind::Static) && !def.IsKind(DefKind::Liquid) && !marker && !follows) delete object;
    }
    object = next;
  }
  StopVoicesOnPlaces();
  for (InstanceRecord& record : Instances) {
    if (record.InstanceId == 0 || record.InstanceId >= Level->InstanceCount) continue;
    if ((GetInstanceState(record.InstanceId) & 0x01) == 0) SetInstanceState(record.InstanceId, 0);
  }
}

void Stage::StopVoicesOnPlaces() {
  TriggerManager* triggers = Level->TriggerManagerRef.get();
  if (triggers == nullptr) return;
  for (Waypoint& waypoint : Waypoints) {
    Trigger* entry = triggers->Find(waypoint.Name.c_str());
    if (entry != nullptr && entry->bound == &waypoint) StopSoundsOf(*Level, entry);
  }
  if (!Node) return;
  auto* holder = dynamic_cast<ni::NiNode*>(FindObjectByName(Node.Get(), "Triggers"));
  if (holder == nullptr) return;
  for (const ni::NiPointer<ni::NiAVObject>& child : holder->GetChildren()) {
    // The table binds a name to the first stage that has a node of it: a node of this stage
    // named like another stage's holds none of the voices placed on that name.
    auto* node = dynamic_cast<ni::NiNode*>(child.Get());
    if (node == nullptr) continue;
    const std::size_t colon = node->name.find(':');
    // Children are named "<kind>::<name>".
    if (colon == std::string::npos || colon + 1 >= node->name.size()) continue;
    const std::size_t start = colon + 2;
    const std::string entryName = start < node->name.size() ? node->name.substr(start) : std::string();
    Trigger* entry = triggers->Find(entryName.c_str());
    if (entry != nullptr && entry->bound == static_cast<void*>(node)) StopSoundsOf(*Level, entry);
  }
}

void Stage::Respawn() {
  ClearForRespawn();
  for (int mask : {DefKind::Pickup, DefKind::Destructable}) {
    for (InstanceRecord& record : Instances) {
      if (record.DefRef->IsKind(mask)) SpawnInstance(record, true);
    }
  }
  for (GameObject* object = NextObject(nullptr); object != nullptr; object = NextObject(object)) {
    if (object->DefRef->IsKind(DefKind::Static)) object->ResetMotion();
  }
}

void Stage::SpawnEmitterInstance(InstanceRecord& record) {
  const std::string& name = record.DefRef->Name;
  Def* effect = nullptr;
  bool side = false;
  bool sparkFountain = false;
  if (StartsWithIgnoreCase(name, "emitter")) {
    const std::size_t bar = name.size() >= 8 ? name.find('_', 7) : std::string::npos;
    if (bar == std::string::npos || bar - 7 > 4) return;
    const std::string direction = name.substr(7, bar - 7);
    if (EqualsIgnoreCase(direction, "side")) {
      side = true;
    } else if (!EqualsIgnoreCase(direction, "up")) {
      return;
    }
    const std::string effectName = name.substr(bar + 1);
    effect = Level->Defs != nullptr ? Level->Defs->Find(effectName) : nullptr;
    if (effect == nullptr || !effect->IsKind(DefKind::Emitter)) return;
    sparkFountain = effectName == "effect_SparkFountain";
  } else {
    effect = Level->Defs != nullptr ? Level->Defs->Find("effect_SteamEmitter") : nullptr;
    if (effect == nullptr) return;
    side = name.substr(12) == "Side";
  }
  const ni::NiPoint3 direction = side ? ni::NiPoint3{std::cos(record.Heading), 0.0f, std::sin(record.Heading)}
                                      : ni::NiPoint3{0.0f, 1.0f, 0.0f};
  GameObject* object = effect->SpawnEffect(*Level, record.Position, direction);
  if (object == nullptr) return;
  if (sparkFountain) {
    const std::uint32_t sound = Level->LoadSound ? Level->LoadSound("Sounds/Level1/Generic/ElecBox-Loop.wav", 0) : 0;
    if (auto* emitter = dynamic_cast<EmitterInstance*>(object)) {
      emitter->PlayLoopSound(sound, 40.0f, 30.0f);
    } else {
      ReportNotPorted("Stage: the spark fountain's loop sound on an object that is not an emitter");
    }
  }
  object->SetName(record.Name.c_str());
  object->SetInstanceId(record.InstanceId);
  SetInstanceState(record.InstanceId, kSpawned);
}

bool Stage::UpdatePickups() {
  if (RoomObjects.empty()) return true;
  for (std::unique_ptr<OccluderFade>& fade : OccluderFades) {
    Level->OcclusionDirty = true;
    fade->Time += TickLength;
  }
  if (Level->Player == nullptr) {
    Time += TickLength;
    return true;
  }
  for (GameObject* object = NextObject(nullptr); object != nullptr;) {
    GameObject* next = NextObject(object);
    // One that came into this stage's room from an earlier stage's in this tick ran there.
    if (object->TakesTickTurn()) {
      if (!object->Update()) {
        delete object;
      } else {
        CollectPickup(object);
      }
    }
    object = next;
  }
  Time += TickLength;
  return true;
}

bool Stage::CollectPickup(GameObject* object) {
  Player* player = Level->Player;
  if (player == nullptr || player->health <= 0.0f) return false;
  Def& def = *object->DefRef;
  if (!def.IsKind(DefKind::Pickup)) return false;
  PickupFacts pickup;
  if (!object->ReadPickupFacts(pickup) || !pickup.canBePickedUp) return false;
  Owner* inventory = player->GetInventory();

  const ni::NiPoint3 from = player->GetTranslate();
  const ni::NiPoint3 at = object->GetTranslate();
  const ni::NiPoint3 d{at.x - from.x, at.y - from.y, at.z - from.z};
  const float distanceSquared = d.x * d.x + d.z * d.z;
  object->StorePickupDistance(distanceSquared);
  if (!pickup.alwaysCollect) {
    if (!(d.y > -1.0f && d.y < 10.0f) || !(distanceSquared < 25.0f)) return false;
    // From the player towards and past the pickup's mirror point: the way back to the pickup.
    float reach = 1.0f;
    const ni::NiBsp::RayHit hit =
        ni::NiBsp::RayCast(from, {-d.x, 0.0f, -d.z}, reach, 0, ni::NiBsp::kRayStatic | ni::NiBsp::kRayMeshes);
    if (hit.IsHit()) return false;
  }

  auto play = [&](int event) {
    player->PlaySoundEvent(event, &from, 0, 0, nullptr);
  };
  Def* recharge = Level->Defs != nullptr ? Level->Defs->Find("RechargeEff") : nullptr;
  int rechargeKind = -1;
  if (def.IsKind(DefKind::Ammo)) {
    if (recharge != nullptr) {
      switch (pickup.amount) {
        case 25: play(114), rechargeKind = 3; break;
        case 50: play(115), rechargeKind = 4; break;
        case 100: play(115), rechargeKind = 5; break;
        default: play(114); break;
      }
    }
  } else if (def.IsKind(DefKind::Charge)) {
    if (player->chargeLevel >= 4.0f) return false;
    play(122);
  } else if (def.IsKind(DefKind::Powerup)) {
    if (player->health == player->GetMaxHealth() && player->walker == nullptr) return false;
    if (recharge != nullptr) {
      if (pickup.floatAmount < 30.0f) {
        play(119), rechargeKind = 0;
      } else if (pickup.floatAmount < 100.0f) {
        play(120), rechargeKind = 1;
      } else if (pickup.floatAmount == 100.0f) {
        play(120), rechargeKind = 2;
      } else {
        play(120);
      }
    }
  } else if (def.IsKind(DefKind::Weapon)) {
    bool held = false;
    if (inventory != nullptr) {
      for (GameObject* item = inventory->NextObject(nullptr); item != nullptr; item = inventory->NextObject(item)) {
        if (item->DefRef == &def) held = true;
      }
    }
    if (!held) {
      play(116);
      if (Level->HudRef) Level->HudRef->SendString("weapons", "run_cool_effect", "");
    }
  } else if (NameIn(def.Name, {"KrossoRuby", "YsselGoldbar", "VekCash", "Fish_skeleton_pickup"})) {
    play(118);
  } else if (NameIn(def.Name, {"Drill", "Cup", "Bucket", "Book", "Cog", "Calculator", "HairDryer", "FireExtinguisher",
                               "Pogostick", "PairOfPliers", "Jack", "Thing1", "propeller1"}) ||
             def.Name.find("keycard") != std::string::npos || def.Name.find("KeyCard") != std::string::npos) {
    play(117);
  }
  if (rechargeKind >= 0) {
    if (auto* effect = dynamic_cast<RechargeEffectDef*>(recharge)) {
      effect->SpawnAtPlayer(*Level, Level->CurrentStage, "Rechargeive", rechargeKind);
    }
  }
  object->SetOwner(inventory);
  if (def.IsKind(DefKind::Weapon)) object->TakeOut();
  return true;
}

void Stage::UpdateFrame() {
  for (GameObject* object = NextObject(nullptr); object != nullptr;) {
    GameObject* next = NextObject(object);
    if (object->TakesFrameTurn() && !object->PostUpdate() && object->DefRef->IsKind(DefKind::Character)) delete object;
    object = next;
  }
  for (std::unique_ptr<OccluderFade>& fade : OccluderFades) fade->Update(*Level);
}

}  // namespace zov::game

#include "effects/Destructable.h"

#include <cmath>
#include <string_view>
#include <vector>

#include "audio/GameSound.h"
#include "base/Random.h"
#include "base/ReportNotPorted.h"
#include "characters/Player.h"
#include "effects/ExplosionDef.h"
#include "effects/Moveable.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiTimeController.h"
#include "world/DefLibrary.h"
#include "world/DefScene.h"
#include "world/DestructableDef.h"
#include "world/LevelData.h"
#include "world/LightManager.h"
#include "world/Stage.h"

namespace zov::game {

namespace {

constexpr std::uint32_t kBrokenFlag = 0x8;
constexpr float kDestructableBoxMass = 5.0f;

void ShowNode(ni::NiAVObject* root, const char* name, bool shown) {
  ni::NiAVObject* node = FindObjectByName(root, name);
  if (node == nullptr) return;
  if (shown) {
    node->flags &= static_cast<std::uint16_t>(~ni::NiAVObject::kAppCulled);
  } else {
    node->flags |= ni::NiAVObject::kAppCulled;
  }
}

void ClampChain(ni::NiTimeController* controller) {
  for (; controller != nullptr; controller = controller->next.Get()) {
    if ((controller->flags & 0x6) == 0) controller->flags = static_cast<std::uint16_t>((controller->flags & ~0x2) | 0x4);
  }
}

// Mine blast damage to characters, by squared distance.
float CharacterBlastDamage(float s) {
  if (s <= 25.0f) return 80.0f;
  if (s <= 100.0f) return 60.0f;
  if (s <= 225.0f) return 40.0f;
  if (s <= 400.0f) return 20.0f;
  return 0.0f;
}

// Mine blast damage to other destructables, by squared distance.
float DestructableBlastDamage(float s) {
  if (s <= 100.0f) return 100.0f;
  if (s <= 400.0f) return 50.0f;
  if (s <= 1600.0f) return 25.0f;
  return 0.0f;
}

float SquaredDistance(const ni::NiPoint3& a, const ni::NiPoint3& b) {
  const ni::NiPoint3 d = a - b;
  return d.Dot(d);
}

}  // namespace

void ClampControllers(ni::NiAVObject* node) {
  if (node == nullptr) return;
  ClampChain(node->controllers.Get());
  for (const ni::NiPointer<ni::NiProperty>& property : node->properties) {
    if (auto* material = dynamic_cast<ni::NiMaterialProperty*>(property.Get())) ClampChain(material->controllers.Get());
  }
  if (auto* parent = dynamic_cast<ni::NiNode*>(node)) {
    for (const ni::NiPointer<ni::NiAVObject>& child : parent->GetChildren()) ClampControllers(child.Get());
  }
}

Destructable* SpawnDestructable(DestructableDef& def, LevelData& level, Owner* owner, const ni::NiPoint3& position,
                                const ni::NiMatrix3& rotation, const char* instanceName) {
  auto* object = new Destructable(&level, &def);
  object->SetOwner(owner);
  object->SetName(instanceName);
  object->SetTranslate(position);
  object->UpdateNode();
  object->SetRotate(rotation);
  if (def.Model) object->Init();
  return object;
}

Destructable::Destructable(LevelData* level, Def* def) : GameObject(level, def) {
  NextDestructable = level->Destructables;
  level->Destructables = this;
}

Destructable::~Destructable() {
  dropList.reset();
  box.reset();
  if (model) {
    Node->DetachChild(model.Get());
    model = nullptr;
  }
  for (Destructable** link = &Level->Destructables; *link != nullptr; link = &(*link)->NextDestructable) {
    if (*link == this) {
      *link = NextDestructable;
      break;
    }
  }
}

DestructableDef& Destructable::GetDef() const { return static_cast<DestructableDef&>(*DefRef); }

bool Destructable::ApplyDamage(float amount) {
  if (!model || exploded) return false;
  health -= amount;
  if (health >= 0.0f) return false;
  Explode();
  return true;
}

void Destructable::MoveTo(const ni::NiPoint3& p) {
  GameObject::SetTranslate(p);
  UpdateNode();
  // The body goes with the object: one left where the object was made would stop walkers and
  // shots there, and nothing would meet the object where it shows.
  if (box) {
    const DestructableDef& def = GetDef();
    box->SetPosition(p + ni::NiPoint3{def.BoxCenter[0], def.BoxCenter[1], def.BoxCenter[2]});
  }
}

void Destructable::SetRotate(const ni::NiMatrix3& m) {
  GameObject::SetRotate(m);
  // As the move: a body left at its first turn would stop shots and walkers where the object
  // no longer stands. The body takes the node's own rotation, as it did when it was made.
  if (box) box->rotation = m;
}

void Destructable::SetDropList(const char* text) {
  if (text == nullptr || std::char_traits<char>::length(text) <= 2) return;
  if (!dropList) {
    dropList = std::make_unique<DropList>();
    dropList->listId = static_cast<std::int32_t>(InstanceId);
  }
  dropList->Parse(text, *Level);
}

void Destructable::AddDrop(Def* def, const char* name) {
  if (def == nullptr || !def->IsKind(DefKind::Pickup)) return;
  if (!dropList) {
    dropList = std::make_unique<DropList>();
    dropList->listId = static_cast<std::int32_t>(InstanceId);
  }
  dropList->Add(def, name);
  dropList->mode = DropList::kModeAll;
}


void Destructable::Init() {
  DestructableDef& def = GetDef();
  if (def.MineMode == 3) ReportNotPorted("Destructable kind 3 (laser fan) 0x00063EB0");
  if (def.MineMode == 2) ReportNotPorted("Destructable kind 2 (trip wire) 0x00064820");
  if (def.MineMode != 0 && def.MineSound == 0 && Level->LoadSound) {
    def.MineSound = Level->LoadSound("Sounds/Mine_Activate.wav", 0);
  }
  health = def.Health;
  ni::NiPointer<ni::NiObject> clone = def.Model ? ni::NiObject::CreateClone(def.Model.Get()) : nullptr;
  model = dynamic_cast<ni::NiSwitchNode*>(clone.Get());
  if (!model) return;

  Node->AttachChild(model.Get());
  model->local.rotation = ni::NiMatrix3::Identity();
  model->local.translation = {};
  model->flags &= static_cast<std::uint16_t>(~0x000F);
  if (model->GetArrayCount() == 0) exploded = true;
  Node->UpdateProperties();
  Node->UpdateEffects();
  Node->UpdateDownward(model->GetArrayCount() == 1 ? 0.0f : Age, true);

  box = Level->CreateCollisionBox(def.BoxHalfExtents[0], def.BoxHalfExtents[1], def.BoxHalfExtents[2], kDestructableBoxMass);
  if (box) {
    box->SetPosition(Node->local.translation + ni::NiPoint3{def.BoxCenter[0], def.BoxCenter[1], def.BoxCenter[2]});
    box->rotation = Node->local.rotation;
    box->fixed = true;
    box->owner = this;
  }
  CreateLight();
  ResetLight();

  ShowNode(model.Get(), "Activated", false);
  ShowNode(model.Get(), "Dormant", true);
  if (def.MineMode == 1) ShowNode(model.Get(), "Mine_Explode", false);
  if (LightManager* lights = Level->LightManagerRef.get()) {
    ni::NiPointer<LMTarget> target;  // the node holds it
    lights->AddTarget(target, {}, Node.Get());
  }
}

bool Destructable::PostUpdate() {
  if (model) model->UpdateDownward(Age, true);
  if (exploded) return true;
  const DestructableDef& def = GetDef();
  if (def.MineMode == 3) ReportNotPorted("Destructable kind 3 update 0x000644E0");
  if (def.MineMode == 2) ReportNotPorted("Destructable kind 2 update 0x00063680");
  if (def.MineMode != 1) return true;
  if (!triggered) {
    const ni::NiPoint3 at = GetTranslate();
    for (Character* character : Level->Characters) {
      if (SquaredDistance(character->GetTranslate(), at) >= 100.0f) continue;
      Age = 0.0f;
      triggered = true;
      if (def.MineSound != 0 && Level->Sound != nullptr) Level->Sound->PlaySoundAt(def.MineSound, at, false);
      if (model) {
        ShowNode(model.Get(), "Activated", true);
        ShowNode(model.Get(), "Dormant", false);
        ClampControllers(FindObjectByName(model.Get(), "Mine_Explode"));
      }
      break;
    }
  } else if (Age > 0.5f) {
    Explode();
  }
  return true;
}

void Destructable::Explode() {
  // It breaks once, whoever breaks it: a blow on the broken object blasts and drops nothing.
  if (!model || exploded) return;
  DestructableDef& def = GetDef();
  if (InstanceId >= 1 && InstanceId < Level->InstanceCount && InstanceId < Level->InstanceFlags.size()) {
    Level->InstanceFlags[InstanceId] |= kBrokenFlag;
  }
  if (model->GetArrayCount() > 1) model->childIndex = 1;
  exploded = true;
  Age = 0.0f;
  model->UpdateDownward(0.0f, true);

  const ni::NiPoint3 p = Node->local.translation;
  const ni::NiMatrix3 r = Node->local.rotation;
  if (!def.ExplodeDefName.empty() && Level->Defs != nullptr) {
    if (Def* effect = Level->Defs->Find(def.ExplodeDefName)) effect->Spawn(*Level, Level, p, r, nullptr);
  }
  if (def.HasBreakSound && Level->Sound != nullptr) Level->Sound->PlaySoundAt(def.BreakSound, p, false);
  SpawnParts(model.Get(), 0);

  if (def.DamagesPlayer && Level->Player != nullptr) {
    const ni::NiPoint3 d = Level->Player->GetTranslate() - p;
    const float distance = std::sqrt(d.Dot(d));
    if (distance < def.DamageRadius) {
      Level->Player->TakeDamage((1.0f - distance / def.DamageRadius) * def.PlayerDamage, nullptr);
    }
  }
  box.reset();
  if (dropList) dropList->Spawn(*Level, OwnerRef, GetRotate(), GetTranslate());

  if (def.MineMode != 0) {
    const ni::NiPoint3 q = GetTranslate();
    if (Level->Defs != nullptr) {
      if (auto* explosion = dynamic_cast<ExplosionDef*>(Level->Defs->Cached[0])) {
        explosion->SpawnExplosion(*Level, Level, q, 0, nullptr, true);
      }
    }
    const std::vector<Character*> characters = Level->Characters;  // damage may remove some
    for (Character* character : characters) {
      character->TakeDamage(CharacterBlastDamage(SquaredDistance(q, character->GetTranslate())), nullptr);
    }
    for (Destructable* other = Level->Destructables; other != nullptr; other = other->NextDestructable) {
      const float damage = DestructableBlastDamage(SquaredDistance(q, other->Node->local.translation));
      if (other->GetDef().MineMode == 0 || !other->model || other->exploded) continue;
      other->health -= damage;
      if (other->health < 0.0f) other->Explode();
    }
  }
  ClampControllers(Node.Get());
}

int Destructable::SpawnParts(ni::NiAVObject* node, int partCount) {
  if (node == nullptr) return partCount;
  if (auto* parent = dynamic_cast<ni::NiNode*>(node)) {
    for (const ni::NiPointer<ni::NiAVObject>& child : parent->GetChildren()) {
      partCount = SpawnParts(child.Get(), partCount);
    }
  }
  if (std::string_view(node->name).substr(0, 4) != "Part") return partCount;

  const DestructableDef& def = GetDef();
  float jitter[3];
  for (float& j : jitter) j = (static_cast<float>(Random()) / 32767.0f - 0.5f) * 0.4f;
  const ni::NiMatrix3& m = node->world.rotation;
  ni::NiPoint3 direction{m.m[0][2] + jitter[1], m.m[1][2] + jitter[0], m.m[2][2] + jitter[2]};
  ni::NiPoint3::Normalize(direction);
  const float speed = (static_cast<float>(Random() % 100) * 0.01f + 1.0f) * 10.0f * 0.5f;
  const ni::NiPoint3 velocity = direction * speed;

  Stage* owner = Level->Stages.empty() ? nullptr : Level->Stages.front().get();
  const ni::NiPoint3 position = node->world.translation;
  if (!def.PartDefNames.empty()) {
    const std::string& name = def.PartDefNames[static_cast<std::size_t>(Random()) % def.PartDefNames.size()];
    Def* partDef = Level->Defs != nullptr ? Level->Defs->Find(name) : nullptr;
    if (partDef != nullptr) {
      GameObject* part = partDef->Spawn(*Level, owner, position, ni::NiMatrix3::Identity(), nullptr);
      if (auto* moveable = dynamic_cast<Moveable*>(part); moveable != nullptr && moveable->box) {
        moveable->box->SetVelocity(velocity);
      }
    }
  }
  if (Level->Defs != nullptr) {
    for (const std::string& name : def.SecondDefNames) {
      if (Def* effect = Level->Defs->Find(name)) effect->SpawnEffect(*Level, position, direction);
    }
    if (def.HasExtraNumber) {
      Def* named = Level->Defs->Find("ExplosionDef");
      if (auto* explosion = dynamic_cast<ExplosionDef*>(named)) {
        explosion->SpawnExplosion(*Level, Level, position, def.ExtraNumber, nullptr, partCount == 0);
      } else {
        ReportNotPorted("Destructable::SpawnParts: an \"ExplosionDef\" that is not the explosion definition");
      }
    }
  }
  return partCount + 1;
}

}  // namespace zov::game

#include "effects/Pickup.h"

#include "effects/Ammo.h"
#include "effects/Powerup.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>

#include "base/GameGlobals.h"
#include "scene/NiBsp.h"
#include "characters/Character.h"
#include "world/Camera.h"
#include "world/DefLibrary.h"
#include "world/LevelData.h"
#include "world/Owner.h"
#include "world/PickupDefs.h"

namespace zov::game {

namespace {

constexpr int kInventory = 4;
constexpr int kStage = 2;
constexpr std::uint32_t kTakenFlag = 0x2;

bool OwnedByInventory(const GameObject& object) {
  return object.OwnerRef != nullptr && object.OwnerRef->IsKind(kInventory);
}

void SetHidden(ni::NiAVObject& object, bool hidden) {
  if (hidden) {
    object.flags |= ni::NiAVObject::kAppCulled;
  } else {
    object.flags &= static_cast<std::uint16_t>(~ni::NiAVObject::kAppCulled);
  }
}

// The leading decimal digits of a short text (at most three here); 0 when there are none.
int LeadingNumber(const char* text) {
  int value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
  }
  return value;
}

// A collectable that came from a drop list or a script's throw is taken once for the rest of
// the level: its pickup state is set (the drop list and the throw give nothing for a state
// that is set, after its object's respawn too) and its value joins the level's list (a quick
// load keeps it counted, as the drop stays taken). False when it was taken before: it does not
// count again.
bool MarkDropTaken(LevelData& level, const std::string& id, std::int32_t value) {
  std::uint8_t& taken = level.PickupStates[id];
  if (taken != 0) return false;
  taken = 1;
  // A quick load gives back the inventory it saved without counting (the counter is locked);
  // those drops were marked when first taken.
  if (!level.CollectablesLocked) level.CollectedDrops.push_back(value);
  return true;
}

}  // namespace

Pickup::Pickup(LevelData* level, Def* def) : GameObject(level, def), range(FLT_MAX) {
  if (level != nullptr) level->PickupFlareDef = level->Defs != nullptr ? level->Defs->Find("effect_pickupflare") : nullptr;
}

Pickup::~Pickup() {
  idName.clear();
  UnloadModel();
}

Character* Pickup::InventoryCharacter() const {
  if (OwnerRef == nullptr || !OwnerRef->IsKind(kInventory)) return nullptr;
  for (Character* character : Level->Characters) {
    if (&character->inventory == OwnerRef) return character;
  }
  return nullptr;
}

void Pickup::UnloadModel() {
  if (!model) return;
  if (Node) Node->DetachChild(model.Get());
  model = nullptr;
}

void Pickup::Init() {
  if (model) return;
  auto* def = dynamic_cast<ObjectDef*>(DefRef);
  if (def == nullptr || !def->Model) return;
  ni::NiPointer<ni::NiObject> clone = ni::NiObject::CreateClone(def->Model.Get());
  model = dynamic_cast<ni::NiAVObject*>(clone.Get());
  if (!model) return;
  Node->AttachChild(model.Get());
  model->local.rotation = ni::NiMatrix3::Identity();
  model->local.translation = {};
  SetHidden(*model, OwnedByInventory(*this));
  Node->UpdateProperties();
  UpdateNode();
}

bool Pickup::Update() {
  if (model) {
    if (state == kLying) {
      flareTimer += TickLength;
    } else if (state == kDropping) {
      flareTimer += TickLength;
      stepTime += TickLength;
    }
  }
  Age += TickLength;
  return true;
}

bool Pickup::PostUpdate() {
  if (!model || (state != kLying && state != kDropping)) return true;
  const ni::NiPoint3 eye = Level->CameraRef ? Level->CameraRef->GetPosition() : ni::NiPoint3{};
  const ni::NiPoint3 d = GetTranslate() - eye;
  const float distanceSquared = d.Dot(d);
  SetHidden(*Node, distanceSquared < 40000.0f ? OwnedByInventory(*this) : true);
  if (Node->culledFrames < 10 && distanceSquared < 5625.0f && flareTimer > 1.1f) {
    if (Level->PickupFlareDef != nullptr) Level->PickupFlareDef->SpawnEffect(*Level, Node->worldBound.center, {0.0f, 1.0f, 0.0f});
    flareTimer = 0.0f;
  }
  if (state == kDropping) UpdateDrop();
  return true;
}

void Pickup::UpdateDrop() {
  const float dt = stepTime;
  const ni::NiPoint3 from = Node->local.translation;
  const float radius = Node->worldBound.radius;
  ni::NiPoint3 to = from + dropVelocity * dt;

  if (rising && dropVelocity.y <= 0.0f) rising = false;
  if (!rising) {
    ni::NiPoint3 direction = to - from;
    const float length = ni::NiPoint3::Normalize(direction);
    float reach = radius + length;
    const ni::NiBsp::RayHit hit =
        ni::NiBsp::RayCast(from, direction, reach, 1, ni::NiBsp::kRayStatic | ni::NiBsp::kRayMeshes);
    if (hit.IsHit()) {
      const ni::NiPoint3 n = ni::NiBsp::GetHitNormal(hit);
      ni::NiPoint3 bounce = direction - n * (2.0f * n.Dot(direction));
      ni::NiPoint3::Normalize(bounce);
      to = from + bounce * (reach - radius);
      const float speed = std::sqrt(dropVelocity.Dot(dropVelocity));
      ++bounces;
      dropVelocity = bounce * (speed * 0.5f);
      if (std::sqrt(dropVelocity.Dot(dropVelocity)) <= 0.5f) state = kLying;
    }
  }

  const float a = Age * 2.0f * std::numbers::pi_v<float> * 2.0f;
  const float c = std::cos(a);
  const float s = std::sin(a);
  ni::NiMatrix3& r = Node->local.rotation;
  r.m[0][0] = c, r.m[0][1] = 0.0f, r.m[0][2] = -s;
  r.m[1][0] = 0.0f, r.m[1][1] = 1.0f, r.m[1][2] = 0.0f;
  r.m[2][0] = s, r.m[2][1] = 0.0f, r.m[2][2] = c;
  Node->local.translation = to;
  Node->UpdateDownward(0.0f, true);
  // A drop thrown through a doorway comes down in the next room: it goes into that room, and
  // to the stage that holds it, as a moving object does, or it would go with the stage it
  // left. The handover's detach and attach end no flight and show nothing the distance hid;
  // the new owner hangs the node under its own, so the room is asked again.
  const std::int32_t flight = state;
  const bool hidden = (Node->flags & ni::NiAVObject::kAppCulled) != 0;
  if (UpdateRoom()) {
    UpdateRoom();
    state = flight;
    SetHidden(*Node, hidden);
  }

  dropVelocity.y -= dt * 35.0f;
  dropTime += dt;
  stepTime = 0.0f;
}

void Pickup::OnAttach() {
  if (OwnerRef == nullptr) return;
  const bool inventory = OwnerRef->IsKind(kInventory);
  if (inventory) {
    const bool listed = InstanceId >= 1 && InstanceId < Level->InstanceCount && InstanceId < Level->InstanceFlags.size();
    auto* def = dynamic_cast<PickupDef*>(DefRef);
    bool counts = !listed || (Level->InstanceFlags[InstanceId] & kTakenFlag) == 0;
    std::string id;
    if (def != nullptr && def->Value != 0 && GetId(id)) counts = MarkDropTaken(*Level, id, def->Value) && counts;
    if (counts && def != nullptr) Level->AddCollectables(def->Value);
    if (listed) Level->InstanceFlags[InstanceId] |= kTakenFlag;
  }
  SetHidden(*Node, inventory);
  state = OwnerRef->IsKind(kStage) ? kLying : kCarried;
  UpdateNode();
}

void Pickup::OnDetach() {
  if (OwnerRef == nullptr) return;
  SetHidden(*Node, true);
  state = kLying;
}

bool Pickup::ReadPickupFacts(PickupFacts& facts) const {
  facts.canBePickedUp = CanBePickedUp();
  facts.alwaysCollect = collectAnywhere;
  if (auto* ammo = dynamic_cast<const Ammo*>(this)) facts.amount = ammo->amount;
  if (auto* powerup = dynamic_cast<const Powerup*>(this)) facts.floatAmount = powerup->amount;
  return true;
}

bool Pickup::CanBePickedUp() const {
  return active && (state != kDropping || bounces > 0 || dropVelocity.y <= 0.0f);
}

void Pickup::SetId(const char* text) {
  if (text == nullptr) return;
  if (text[0] != '$') {
    idName = text;
    return;
  }
  // Exactly "$" and seven characters: "$012:345".
  for (int i = 1; i <= 7; ++i) {
    if (text[i] == '\0') return;
  }
  if (text[8] != '\0') return;
  const char first[4] = {text[1], text[2], text[3], '\0'};
  idNumbers[0] = LeadingNumber(first);
  idNumbers[1] = LeadingNumber(text + 5);
}

std::string Pickup::IdKey() const {
  if (!idName.empty()) return idName;
  char key[32];
  std::snprintf(key, sizeof key, "$%03d:%03d", idNumbers[0], idNumbers[1]);
  return key;
}

bool Pickup::GetId(std::string& out) const {
  if (!idName.empty()) {
    out = idName.substr(0, 63);
    return true;
  }
  if (idNumbers[0] == -1 || idNumbers[1] == -1) return false;
  out = IdKey();
  return true;
}

void Pickup::StoreState(std::uint8_t value) { Level->PickupStates[IdKey()] = value; }

}  // namespace zov::game

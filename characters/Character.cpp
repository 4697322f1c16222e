#include "characters/Character.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/CaseInsensitiveCompare.h"
#include "base/GameGlobals.h"
#include "characters/CharacterDef.h"
#include "characters/PhysicController.h"
#include "characters/XbeAnimationName.h"
#include "scene/NiBsp.h"
#include "scene/NiKeyframeManager.h"
#include "scene/NiNode.h"
#include "scene/NiSequence.h"
#include "scene/NiTextureEffect.h"
#include "scene/StreamService.h"
#include "world/Def.h"
#include "world/DefScene.h"
#include "world/Intermission.h"
#include "world/LevelData.h"
#include "world/LightManager.h"
#include "world/LMTarget.h"
#include "world/Stage.h"

namespace zov::game {
namespace {

// The four playable root bones; the first found sets the type to its place, 1 to 4.
constexpr const char* kRootBones[] = {
    "Vek_ROOTBONE:Animation (Translational)",
    "Yssel_BONEROOT:Animation (Translational)",
    "K_ROOTBONE:Animation (Translational)",
    "rootbone_plumgart:Animation (Translational)",
};

void RefreshNode(ni::NiNode* node, float time) {
  node->UpdateProperties();
  node->UpdateEffects();
  node->UpdateDownward(time, true);
}

ni::NiBsp* StageBsp(Owner* owner) {
  if (owner == nullptr || !owner->IsKind(2)) return nullptr;
  auto* stage = dynamic_cast<Stage*>(owner);
  return stage != nullptr ? stage->Bsp.Get() : nullptr;
}

}  // namespace

// ---- Inventory ----

void Character::Inventory::Attach(GameObject* obj) {
  if (obj == nullptr || obj->DefRef == nullptr || !obj->DefRef->IsKind(DefKind::Pickup)) return;
  character_->OnItemPickedUp(obj);
  if (obj->Node) {
    obj->Node->local.rotation = ni::NiMatrix3();
    obj->Node->local.translation = ni::NiPoint3();
  }
}

void Character::Inventory::Detach(GameObject* obj) {
  if (obj != nullptr && obj->Node && obj->Node->GetParent() != nullptr) obj->Node->GetParent()->DetachChild(obj->Node.Get());
}

ni::NiNode* Character::Inventory::GetAttachNode(GameObject*) { return character_->Node.Get(); }

// ---- Life ----

Character::Character(LevelData* level, CharacterDef* def) : GameObject(level, def), inventory(this), characterDef(def) {
  if (Level != nullptr) Level->Characters.push_back(this);
  char name[1024];
  std::snprintf(name, sizeof name, "character::%s", def->Name.c_str());
  Node = ni::NiNew<ni::NiNode>();
  Node->name = name;
  health = previousHealth = maxHealth = def->maxHealth;
  boundCenter = def->boundCenter;
  boundHeight = def->boundHeight;
  // A Player made anew starts unlocked. Any other character leaves the lock alone: one a
  // script brings on under its lock (a cutscene's enemy) must not lift it.
  if (Level != nullptr && def->IsKind(DefKind::Player)) Level->PlayerLocked = false;
}

void Character::Destroy() {
  StopAnimation();
  inventory.DeleteAll();
  if (Level != nullptr) {
    auto& list = Level->Characters;
    auto found = std::find(list.begin(), list.end(), this);
    if (found != list.end()) list.erase(found);
  }
  if (physicController) {
    Node->RemoveController(physicController.Get());
    physicController->character = nullptr;
    physicController = nullptr;
  }
  if (extraController) {
    Node->RemoveController(extraController.Get());
    extraController = nullptr;
  }
  if (shadowEffect) {
    shadowEffect->RemoveAllAffectedNodes();
    if (ni::NiNode* parent = shadowEffect->GetParent()) parent->DetachChild(shadowEffect.Get());
    shadowEffect = nullptr;
  }
  shadowRoom = nullptr;
  ReleaseCharacterModel();
  if (keyframeManager) {
    Node->RemoveController(keyframeManager.Get());
    keyframeManager = nullptr;
    Node->UpdateDownward(0.0f, true);
  }
  lipSync.Unload();
  hitList.clear();
  tipNodes.clear();
  ownedSequences.clear();
  sequences.clear();
  shadowAccumulator.reset();
  shadowCamera = nullptr;
  shadowTexture = nullptr;
  environmentEffect = nullptr;
  model = nullptr;
  body.reset();
  aiAgent.reset();
}

void Character::InitCharacter() {
  if (stream::Service* service = stream::CurrentService()) service->Trace("INIT " + characterDef->Name);
  if (model) return;
  CreateLight();
  keyframeManager = ni::NiNew<ni::NiKeyframeManager>(Node.Get());
  if (characterDef->lipSyncData) {
    CreateModel();
    lipSync.LoadFace(characterDef->lipSyncData.Get(), model.Get());
    characterDef->lipSyncData = nullptr;
  }
  if (characterDef->ingameEventFile) {
    const IngameEventContext context = MakeIngameEventContext();
    if (context.text != nullptr) {
      characterDef->ingameEvents.Load(characterDef->ingameEventFile->file,
                                      characterDef->IsKind(DefKind::Player) ? &lipSync : nullptr, context);
    }
    characterDef->ingameEventFile = nullptr;
  }
  if (Level != nullptr) Level->Owner::Attach(this);
  if (characterDef->IsKind(DefKind::Player)) {
    CreateModel();
    physicController = ni::NiNew<PhysicController>(this);
    // At the end of the chain: the pin runs after the keyframe manager has posed the bone.
    ni::NiTimeController* last = Node->controllers.Get();
    while (last != nullptr && last->next) last = last->next.Get();
    physicController->target = Node.Get();
    if (last == nullptr) {
      Node->controllers = physicController;
    } else {
      last->next = physicController;
    }
  }
  if (characterDef->IsKind(DefKind::Player)) InitShadow();
  previousHealth = health;
  RefreshNode(Node.Get(), 0.0f);
  characterType = static_cast<std::uint32_t>(characterDef->control);
  for (std::uint32_t i = 0; i < 4; ++i) {
    if (FindObjectByName(Node.Get(), kRootBones[i]) != nullptr) {
      characterType = i + 1;
      break;
    }
  }
  if (physicController && characterType >= 1 && characterType <= 4) {
    physicController->SetRootNode(characterType == 4 ? "parent" : kRootBones[characterType - 1]);
  }
  if (Level != nullptr && Level->LightManagerRef) {
    LightManager& manager = *Level->LightManagerRef;
    ni::NiPointer<LMTarget> target;
    manager.AddTarget(target, ni::NiPoint3(), Node.Get());
    lights.clear();
    if (target) {
      for (const ni::NiPointer<ni::NiPointLight>& light : target->PointLights) lights.emplace_back(light.Get());
      lights.emplace_back(target->Directional.Get());
      lights.emplace_back(manager.Directional.Get());
    }
  }
}

// ---- Model ----

void Character::CreateCharacterModel() {
  if (model) return;
  model = characterDef->InstantiateModel(modelVariant);
  if (model) {
    model->flags = static_cast<std::uint16_t>(model->flags & ~ni::NiAVObject::kAppCulled);
    Node->AttachChild(model.Get(), true);
    ni::NiPointer<ni::NiTextureEffect> effect;
    if (characterDef->textureEffect) {
      effect = ni::NiPointer<ni::NiTextureEffect>(
          dynamic_cast<ni::NiTextureEffect*>(ni::NiObject::CreateClone(characterDef->textureEffect.Get()).Get()));
    } else if (Level != nullptr && Level->ShadeEffect) {
      effect = Level->ShadeEffect;
    }
    environmentEffect = effect;
    if (effect) {
      if (auto* node = dynamic_cast<ni::NiNode*>(model.Get())) effect->AddAffectedNode(node);
      effect->UpdateProperties();
      effect->UpdateEffects();
      effect->UpdateDownward(0.0f, false);
      effect->on = 0;
    }
    if (sequences.empty()) {
      std::fill(std::begin(animationTable), std::end(animationTable), nullptr);
      for (const std::unique_ptr<CharacterAnimation>& entry : characterDef->animations) AddSequence(entry->sequence.Get());
    }
    RefreshNode(Node.Get(), 0.0f);
    if (hasModelCollision) AddModelCollision();
    if (body) body->stepHeight = characterDef->stepHeight;
    if (ni::NiSequence* saved = FindSequence(savedAnimationName.c_str())) {
      PlayAnimation(saved, true, true, true, 0.0f);
      if (currentSequence != nullptr) currentSequence->timeOffset = savedAnimationTime;
    }
    for (const auto& [hung, parentName] : hungOnModel) {
      bool stillOwned = false;
      for (GameObject* object = inventory.NextObject(nullptr); object != nullptr && !stillOwned;
           object = inventory.NextObject(object)) {
        stillOwned = object->Node == hung;
      }
      auto* parent = dynamic_cast<ni::NiNode*>(FindObjectByName(model.Get(), parentName.c_str()));
      if (stillOwned && parent != nullptr && hung->GetParent() == nullptr) {
        parent->AttachChild(hung.Get());
        parent->UpdateDownward(clock, true);
      }
    }
    hungOnModel.clear();
    ni::NiAVObject* tip = FindObjectByName(Node.Get(), "tip");
    if (tip == nullptr) tip = FindObjectByName(Node.Get(), "Tip");
    if (tip != nullptr) tipNodes.push_back(dynamic_cast<ni::NiNode*>(tip));
  }
  UpdateSelectiveFlagsTree(Node.Get());
}

void Character::AddSequence(ni::NiSequence* sequence) {
  if (sequence == nullptr || !keyframeManager) return;
  for (const ni::NiSequence* known : sequences) {
    if (known->name == sequence->name) return;
  }
  // The first model of a definition plays the definition's own sequences, later ones copies.
  ni::NiPointer<ni::NiSequence> played =
      sequence->GetRefCount() == 1 ? ni::NiPointer<ni::NiSequence>(sequence) : ni::NiSequence::CreateClone(sequence);
  if (!played) return;
  ownedSequences.push_back(played);
  sequences.push_back(played.Get());
  keyframeManager->AddSequence(played.Get(), true);
  // Appending keeps the table as a rebuild over all sequences would leave it: the slot of a
  // name's first matching index holds the last sequence of that name.
  const int index = FindXbeAnimationIndex(played->name);
  if (index >= 0) animationTable[index] = played.Get();
}

void Character::AddModelCollision() {
  if (!model) return;
  ni::NiBsp* bsp = StageBsp(OwnerRef);
  if (bsp == nullptr) return;
  struct Mesh {
    const char* node;
    std::uint16_t flags;
  };
  auto add = [&](std::initializer_list<Mesh> meshes) {
    for (const Mesh& mesh : meshes) {
      if (ni::NiAVObject* found = FindObjectByName(model.Get(), mesh.node)) bsp->AddMeshes(found, mesh.flags);
    }
  };
  const std::string& name = characterDef->Name;
  if (EqualsIgnoreCase(name, "patrol_guard")) {
    add({{"spikes", 6}, {"blades", 198}, {"bodyShape", 0}, {"head", 128}});
  } else if (EqualsIgnoreCase(name, "spinbot")) {
    add({{"Spikes", 6}, {"blades", 198}, {"bodyShape", 128}, {"head", 128}});
  } else if (EqualsIgnoreCase(name, "chickenwalker")) {
  } else if (EqualsIgnoreCase(name, "tentacle_dude")) {
    bsp->AddMeshes(model.Get(), 128);
  } else {
    bsp->AddMeshes(model.Get(), 8);
  }
}

void Character::RemoveModelCollision() {
  if (!model) return;
  if (ni::NiBsp* bsp = StageBsp(OwnerRef)) bsp->RemoveMeshes(model.Get());
}

void Character::RemoveImpactEffects() {
  for (GameObject* object = inventory.NextObject(nullptr); object != nullptr;) {
    GameObject* next = inventory.NextObject(object);
    if (object->DefRef != nullptr && object->DefRef->IsKind(DefKind::Impact)) delete object;
    object = next;
  }
  EndStuckImpacts();
}

void Character::ReleaseCharacterModel() {
  if (!model) return;
  RemoveImpactEffects();
  // The model goes back to the definition's pool, which hands it to the next character of
  // the definition: what this one's objects hung on it stays with this one.
  hungOnModel.clear();
  for (GameObject* object = inventory.NextObject(nullptr); object != nullptr; object = inventory.NextObject(object)) {
    ni::NiNode* parent = object->Node ? object->Node->GetParent() : nullptr;
    bool inModel = false;
    for (ni::NiAVObject* up = parent; up != nullptr && !inModel; up = up->GetParent()) inModel = up == model.Get();
    if (!inModel) continue;
    hungOnModel.emplace_back(object->Node, parent->name);
    parent->DetachChild(object->Node.Get());
  }
  tipNodes.clear();
  if (hasModelCollision) RemoveModelCollision();
  if (characterDef->Model) characterDef->Model->AttachChild(model.Get(), true);
  if (environmentEffect) {
    if (auto* node = dynamic_cast<ni::NiNode*>(model.Get())) environmentEffect->RemoveAffectedNode(node);
    environmentEffect = nullptr;
  }
  if (currentSequence != nullptr) {
    savedAnimationName = currentSequence->name;
    savedAnimationTime = currentSequence->timeOffset;
  } else {
    savedAnimationName = "none";
  }
  StopAnimation();
  if (extraController) {
    Node->RemoveController(extraController.Get());
    extraController = nullptr;
  }
  if (keyframeManager) keyframeManager->RemoveAllSequences();
  sequences.clear();
  ownedSequences.clear();
  std::fill(std::begin(animationTable), std::end(animationTable), nullptr);
  model->flags = static_cast<std::uint16_t>(model->flags | ni::NiAVObject::kAppCulled);
  model = nullptr;
  RefreshNode(Node.Get(), clock);
}

// ---- Transforms ----

float Character::CentreHeight() const { return characterType == 5 ? characterDef->boundCenter : boundCenter; }

ni::NiPoint3 Character::GetFootPosition() const {
  ni::NiPoint3 p = storedPosition;
  if (body) body->GetPosition(p);
  p.y -= CentreHeight();
  return p;
}

void Character::SetFootPosition(const ni::NiPoint3& foot) {
  const ni::NiPoint3 centre{foot.x, foot.y + CentreHeight(), foot.z};
  if (body) {
    body->SetPosition(centre);
  } else {
    storedPosition = centre;
  }
}

void Character::AddTickMove(const ni::NiPoint3& delta) {
  if (!body) return;
  ni::NiPoint3 v = body->velocity;
  v.x += delta.x / TickLength;
  v.y += delta.y / TickLength;
  v.z += delta.z / TickLength;
  // A move no finite speed covers in a tick (a script's 3e38) is none: the body keeps its
  // speed rather than flying off to infinity.
  if (!v.IsFinite()) return;
  body->velocity = v;
}

ni::NiPoint3 Character::GetTopPoint() {
  ni::NiPoint3 p = GetFootPosition();
  p.y += boundHeight + boundCenter;
  return p;
}

void Character::SetScale(float scale) {
  const float current = Node->local.scale;
  // A node of scale 0 has no size to divide by: the centre is taken from the definition.
  boundCenter = current != 0.0f ? scale / current * boundCenter : scale * characterDef->boundCenter;
  Node->local.scale = std::fabs(scale);
}

IngameEventContext Character::MakeIngameEventContext() {
  IngameEventContext context;
  context.level = Level;
  if (Level != nullptr) {
    context.text = Level->Text;
    context.fileExists = Level->FileExists;
    if (Level->IntermissionRef != nullptr) {
      if (Level->IntermissionRef->clock) {
        auto clock = Level->IntermissionRef->clock;
        context.clock = [clock] { return static_cast<std::uint64_t>(clock()); };
      }
      context.ticksPerSecond = Level->IntermissionRef->ticksPerSecond;
    }
  }
  return context;
}

bool InvertMatrix3(const ni::NiMatrix3& m, ni::NiMatrix3& out) {
  const auto& a = m.m;
  ni::NiMatrix3 adj;
  adj.m[0][0] = a[1][1] * a[2][2] - a[1][2] * a[2][1];
  adj.m[0][1] = a[0][2] * a[2][1] - a[0][1] * a[2][2];
  adj.m[0][2] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
  adj.m[1][0] = a[1][2] * a[2][0] - a[1][0] * a[2][2];
  adj.m[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
  adj.m[1][2] = a[0][2] * a[1][0] - a[0][0] * a[1][2];
  adj.m[2][0] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
  adj.m[2][1] = a[0][1] * a[2][0] - a[0][0] * a[2][1];
  adj.m[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
  const float det = a[0][0] * adj.m[0][0] + a[0][1] * adj.m[1][0] + a[0][2] * adj.m[2][0];
  out = adj;
  if (std::fabs(det) <= 0.000001f) return false;
  for (auto& row : out.m) {
    for (float& v : row) v /= det;
  }
  return true;
}

void UpdateSelectiveFlagsTree(ni::NiAVObject* root) {
  if (root == nullptr) return;
  bool selective = false;
  bool rigid = true;
  root->ComputeSelectiveFlags(selective, false, rigid);
}

}  // namespace zov::game

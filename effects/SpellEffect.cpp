/*
 * Runs a spell as two slots, each pairing an emitter with a lit node that serves as its birth
 * point. SpawnEffect places the spell and calls Init, which spawns the emitters and ties them to
 * the nodes; Update then moves the nodes and steps the effect's own children.
 */
#include "effects/SpellEffect.h"

#include <cmath>

#include "base/GameGlobals.h"
#include "effects/EmitterDef.h"
#include "effects/EmitterInstance.h"
#include "effects/SpellDef.h"
#include "world/LMSource.h"
#include "world/LevelData.h"
#include "world/LightManager.h"

namespace zov::game {

ni::NiNode* EffectInstance::Children::GetAttachNode(GameObject*) { return Effect->Node.Get(); }

bool EffectInstance::Update() {
  for (GameObject* child = OwnChildren.NextObject(nullptr); child != nullptr;) {
    // The next child is fetched before this one is updated, so the walk does not depend on the
    // child still being in the list afterwards.
    GameObject* next = OwnChildren.NextObject(child);
    child->Update();
    child = next;
  }
  Age += TickLength;
  return true;
}

GameObject* SpellDef::SpawnEffect(LevelData& level, const ni::NiPoint3& first, const ni::NiPoint3& second) {
  auto* spell = new SpellEffect(&level, this, first, second);
  spell->SetOwner(&level);
  spell->SetRotate(ni::NiMatrix3::Identity());
  spell->SetTranslate(first);
  spell->Init();
  return spell;
}

SpellEffect::SpellEffect(LevelData* level, SpellDef* def, const ni::NiPoint3& first, const ni::NiPoint3& second)
    : EffectInstance(level, def), SlotPositions{first, second} {
  for (int k = 0; k < 2; ++k) {
    SlotDefs[k] = def->Emitters[k];
    SlotModes[k] = def->Modes[k];
  }
}

SpellEffect::~SpellEffect() {
  for (auto& node : SlotNodes) node = nullptr;
  OwnChildren.DeleteAll();
}

void SpellEffect::Init() {
  for (int k = 0; k < 2; ++k) {
    SlotEmitters[k] =
        SlotDefs[k] != nullptr ? SlotDefs[k]->SpawnEffect(*Level, SlotPositions[k], {0.0f, 1.0f, 0.0f}) : nullptr;
    // The node is not attached under the spell's Node, so no parent update reaches it: its world
    // position is refreshed by hand here and after each move.
    SlotNodes[k] = ni::NiNew<ni::NiNode>();
    SlotNodes[k]->local.translation = SlotPositions[k];
    SlotNodes[k]->UpdateDownward(0.0f, true);
    if (Level->LightManagerRef) {
      ni::NiPointer<LMSource> source;
      Level->LightManagerRef->AddSource(source, *Level, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, 10.0f, 12, false);
      if (source) SlotNodes[k]->AttachChild(source.Get());
    }
    if (auto* emitter = dynamic_cast<EmitterInstance*>(SlotEmitters[k])) emitter->SpawnNodeA = SlotNodes[k].Get();
  }
  Time = 0.0f;
}

bool SpellEffect::Update() {
  Time += TickLength;
  if (Time > 5.0f) return false;
  for (int k = 0; k < 2; ++k) {
    // The emitter pointer is only tested for null here, not followed, since the level owns the
    // emitter.
    if (SlotEmitters[k] == nullptr) continue;
    ni::NiNode& node = *SlotNodes[k];
    const float y = node.local.translation.y + TickLength * 4.0f;
    const ni::NiPoint3& slot = SlotPositions[k];
    if (SlotModes[k] == 1) {
      // The height climbed serves as the angle in radians: at 4 units a second, a turn of radius 3
      // takes 2 pi units, about 1.57 seconds. The first step moves the node from the slot's centre
      // out to the circle.
      const float angle = y - slot.y;
      node.local.translation = {slot.x + 3.0f * std::sin(angle), y, slot.z + 3.0f * std::cos(angle)};
    } else if (SlotModes[k] == 2) {
      node.local.translation = {node.local.translation.x, y, node.local.translation.z};
    }
    node.UpdateDownward(0.0f, true);
  }
  return EffectInstance::Update();
}

}  // namespace zov::game

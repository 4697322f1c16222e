// The marker pass over a stage's room contents: scene markers become effects, liquids and
// occluder fades, outline levels of detail are trimmed, and every other piece of geometry
// is handed to the renderer once, static or moving, in the stage's geometry group.
#include <cstdio>

#include "base/CaseInsensitiveCompare.h"
#include "effects/EffectDefs.h"
#include "effects/MeshEmitter.h"
#include "scene/NiBsp.h"
#include "scene/NiExtraData.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiNode.h"
#include "scene/NiOutline.h"
#include "scene/NiRenderer.h"
#include "scene/NiSequence.h"
#include "scene/NiSwitchNode.h"
#include "world/Def.h"
#include "world/DefLibrary.h"
#include "world/DefScene.h"
#include "world/GameObject.h"
#include "world/LevelAnimation.h"
#include "world/LevelAnimations.h"
#include "world/LevelData.h"
#include "world/Stage.h"

namespace zov::game {

namespace {

struct LiquidMarker {
  const char* marker;
  const char* def;
};
constexpr LiquidMarker kLiquids[] = {
    {"NiData_Lava", "Liquid_Lava"},   {"NiData_Slime", "Liquid_Slime"}, {"NiData_Water", "Liquid_Water"},
    {"NiData_Swamp", "Liquid_Swamp"}, {"NiData_Sand", "Liquid_Sand"},   {"NiData_Alien", "Liquid_Alien"},
};
constexpr int kAlphaProperty = 0;

// The level animation whose target is the object (the first in list order), or null.
LevelAnimation* AnimationOf(const LevelAnimations* animations, const ni::NiAVObject* object) {
  if (animations == nullptr || object == nullptr) return nullptr;
  for (const std::unique_ptr<LevelAnimation>& animation : animations->Animations) {
    if (animation && animation->Target.Get() == object) return animation.get();
  }
  return nullptr;
}

// A marker's effect belongs to the stage: it goes when the stage unloads, and the stage's
// next load makes its own; a respawn keeps it. Its node stays where the spawn put it (the
// room at its point).
void TakeIntoStage(GameObject* effect, Stage& stage) {
  if (effect == nullptr) return;
  ni::NiNode* placed = effect->Node ? effect->Node->GetParent() : nullptr;
  effect->SetOwner(&stage);
  stage.MarkerEffects.push_back(effect);
  if (placed != nullptr) placed->AttachChild(effect->Node.Get(), true);
}

template <class F>
void ForEachChild(ni::NiNode* node, F&& visit) {
  // A copy: a marker may attach an effect below the node while its children are visited.
  const std::vector<ni::NiPointer<ni::NiAVObject>> children = node->GetChildren();
  for (const ni::NiPointer<ni::NiAVObject>& child : children) visit(child.Get());
}

}  // namespace

bool IsOutlineLodNode(const ni::NiAVObject* object) {
  const auto* lod = dynamic_cast<const ni::NiLODNode*>(object);
  return lod != nullptr && !lod->name.empty() && EqualsIgnoreCase(lod->name, "QDOutline");
}

void StripOutlineLod(ni::NiAVObject* object) {
  auto* node = dynamic_cast<ni::NiNode*>(object);
  if (node == nullptr || node->GetChildren().empty()) return;
  auto* first = dynamic_cast<ni::NiNode*>(node->GetChildren().front().Get());
  if (first == nullptr) return;
  for (const ni::NiPointer<ni::NiAVObject>& child : first->GetChildren()) {
    auto* geometry = dynamic_cast<ni::NiGeometry*>(child.Get());
    if (geometry == nullptr || !geometry->data) continue;
    ni::NiGeometryData& data = *geometry->data;
    data.normals.clear();
    data.colors.clear();
    data.textureCoords.clear();
    data.textureSetCount = 0;
    if (!data.vertices.empty()) data.modelBound = ni::NiBoundingSphere::ComputeFromPoints(data.vertices);
  }
}

void Stage::PrepareObject(ni::NiAVObject* object) {
  if (object == nullptr || dynamic_cast<ni::NiOutline*>(object) != nullptr) return;
  if (IsOutlineLodNode(object)) StripOutlineLod(object);
  if (AnimationOf(BindingAnimations, object) != nullptr) {
    PrepareAnimatedObject(object);
    return;
  }
  if (dynamic_cast<ni::NiParticles*>(object) != nullptr) return;
  if (auto* node = dynamic_cast<ni::NiNode*>(object)) {
    ForEachChild(node, [this](ni::NiAVObject* child) { PrepareObject(child); });
  }
  const bool handled = ApplyMarkers(object);
  auto* geometry = dynamic_cast<ni::NiGeometry*>(object);
  if (handled || geometry == nullptr) return;
  ni::NiRenderer* renderer = Level->Renderer;
  if (!geometry->data || GeometryGroup == nullptr || renderer == nullptr || geometry->skinInstance) return;
  renderer->CreateGeometryData(GeometryGroup, geometry->data.Get());
  renderer->PrecacheGeometry(geometry, true);
}

void Stage::PrepareAnimatedObject(ni::NiAVObject* object) {
  if (object == nullptr) return;
  if (IsOutlineLodNode(object)) StripOutlineLod(object);
  if (dynamic_cast<ni::NiOutline*>(object) != nullptr) return;
  if (auto* node = dynamic_cast<ni::NiNode*>(object)) {
    ForEachChild(node, [this](ni::NiAVObject* child) { PrepareAnimatedObject(child); });
  }
  auto* geometry = dynamic_cast<ni::NiGeometry*>(object);
  ni::NiRenderer* renderer = Level->Renderer;
  if (ApplyMarkers(object) || geometry == nullptr || renderer == nullptr) return;
  if (geometry->data && GeometryGroup != nullptr) renderer->CreateGeometryData(GeometryGroup, geometry->data.Get());
  if (geometry->skinInstance) return;
  bool moves = geometry->controllers || IsDrivenByAnimation(geometry);
  if (!moves && Bsp) {
    for (const std::unique_ptr<ni::NiBsp::MeshRecord>& record : Bsp->meshRecords) {
      if (record && record->shape.Get() == geometry) moves = true;
    }
  }
  renderer->PrecacheGeometry(geometry, !moves);
}

bool Stage::IsDrivenByAnimation(ni::NiGeometry* geometry) const {
  if (geometry == nullptr || geometry->name.empty() || BindingAnimations == nullptr) return false;
  for (const ni::NiAVObject* up = geometry; up != nullptr; up = up->GetParent()) {
    const LevelAnimation* animation = AnimationOf(BindingAnimations, up);
    if (animation == nullptr) continue;
    for (const std::unique_ptr<LevelAnimation::SequenceEntry>& entry : animation->Sequences) {
      if (!entry || !entry->Sequence) continue;
      for (const ni::NiSequence::Entry& controlled : entry->Sequence->entries) {
        if (controlled.targetName == geometry->name) return true;
      }
    }
  }
  return false;
}

bool Stage::ApplyMarkers(ni::NiAVObject* object) {
  DefLibrary* defs = Level->Defs;
  if (ni::FindStringExtraDataUp(object, "NiData_ElectricSparks") != nullptr) {
    if (Def* sparks = defs != nullptr ? defs->Find("effect_PowerCordSparks") : nullptr) {
      GameObject* effect = sparks->SpawnEffect(*Level, object->world.translation, {-0.0f, -1.0f, -0.0f});
      TakeIntoStage(effect, *this);
      if (auto* emitter = dynamic_cast<MeshEmitter*>(effect); emitter != nullptr && emitter->EmittingMesh != object) {
        emitter->EmittingMesh = object;
      }
    }
    return true;
  }
  if (ni::FindStringExtraDataUp(object, "NiData_Steam") != nullptr) {
    if (Def* steam = defs != nullptr ? defs->Find("effect_SteamEmitter") : nullptr) {
      GameObject* effect = steam->SpawnEffect(*Level, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
      TakeIntoStage(effect, *this);
      auto* node = dynamic_cast<ni::NiNode*>(object);
      // The room was placed before this pass: the steam takes the vent's place now, where it
      // is culled and sounds (its particles stand relative to its node), and its bound counts
      // in the vent's and up the room (a node that bounds nothing is never visited).
      if (effect != nullptr && node != nullptr && effect->Node) {
        node->AttachChild(effect->Node.Get(), true);
        effect->UpdateNode();
        for (ni::NiNode* up = node; up != nullptr; up = up->GetParent()) up->UpdateWorldBound();
      }
    }
    return true;
  }
  auto* geometry = dynamic_cast<ni::NiGeometry*>(object);
  if (geometry == nullptr) return false;
  bool handled = false;
  for (const LiquidMarker& liquid : kLiquids) {
    const ni::NiStringExtraData* marker = ni::FindStringExtraDataUp(object, liquid.marker);
    if (marker == nullptr) continue;
    float a = 0.0f, b = 0.0f, c = 0.0f;
    const std::size_t equals = marker->text.find('=');
    if (equals != std::string::npos) std::sscanf(marker->text.c_str() + equals + 1, "%f,%f,%f", &a, &b, &c);
    Def* def = defs != nullptr ? defs->Find(liquid.def) : nullptr;
    if (auto* liquidDef = dynamic_cast<LiquidDef*>(def)) {
      liquidDef->CreateLiquid(*Level, this, geometry, a, b, c);
      handled = true;
    }
    break;
  }
  if (ni::FindStringExtraDataUp(object, "NiData_CamFade") != nullptr) {
    if (FindProperty(geometry, kAlphaProperty) == nullptr) {
      if (std::unique_ptr<OccluderFade> fade = OccluderFade::Create(geometry)) OccluderFades.push_back(std::move(fade));
    }
    handled = true;
  }
  if (handled && Level->Renderer != nullptr && GeometryGroup != nullptr && geometry->data) {
    Level->Renderer->CreateGeometryData(GeometryGroup, geometry->data.Get());
  }
  return handled;
}

}  // namespace zov::game

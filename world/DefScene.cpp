#include "world/DefScene.h"

#include <cstring>

#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiNode.h"
#include "scene/NiProperty.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiSourceTexture.h"
#include "scene/NiSwitchNode.h"
#include "scene/NiTexturingProperty.h"
#include "scene/NiTimeController.h"
#include "world/Def.h"
#include "world/PickupDefs.h"

namespace zov::game {

namespace {

// Scene trees come from outside; walks that go deeper than this give up rather than run
// the stack out. Stream loads refuse deeper nesting already.
constexpr int kMaxDepth = 1000;

ni::NiAVObject* FindByName(ni::NiAVObject* object, const char* name, int depth) {
  if (object == nullptr || depth > kMaxDepth) return nullptr;
  if (object->name == name) return object;
  if (auto* node = dynamic_cast<ni::NiNode*>(object)) {
    for (const ni::NiPointer<ni::NiAVObject>& child : node->GetChildren()) {
      if (ni::NiAVObject* hit = FindByName(child.Get(), name, depth + 1)) return hit;
    }
  }
  return nullptr;
}

ni::NiSwitchNode* FindSwitch(ni::NiAVObject* object, int depth) {
  if (object == nullptr || depth > kMaxDepth) return nullptr;
  if (auto* found = dynamic_cast<ni::NiSwitchNode*>(object)) return found;
  if (auto* node = dynamic_cast<ni::NiNode*>(object)) {
    for (const ni::NiPointer<ni::NiAVObject>& child : node->GetChildren()) {
      if (ni::NiSwitchNode* hit = FindSwitch(child.Get(), depth + 1)) return hit;
    }
  }
  return nullptr;
}

bool Animated(ni::NiAVObject* object, int depth) {
  if (object == nullptr || depth > kMaxDepth) return false;
  if (object->controllers || dynamic_cast<ni::NiFltAnimationNode*>(object) != nullptr) return true;
  if (auto* node = dynamic_cast<ni::NiNode*>(object)) {
    for (const ni::NiPointer<ni::NiAVObject>& child : node->GetChildren()) {
      if (Animated(child.Get(), depth + 1)) return true;
    }
  }
  return false;
}

void Prepare(Def* def, ni::NiAVObject* object, int depth) {
  if (object == nullptr || depth > kMaxDepth) return;
  if (auto* node = dynamic_cast<ni::NiNode*>(object)) {
    if (node->name == "QDOutline") return;
    for (const ni::NiPointer<ni::NiAVObject>& child : node->GetChildren()) Prepare(def, child.Get(), depth + 1);
    if (auto* colors = static_cast<ni::NiVertexColorProperty*>(FindProperty(node, 9))) colors->lightingMode = 1;
    return;
  }
  auto* geometry = dynamic_cast<ni::NiGeometry*>(object);
  if (geometry == nullptr) return;
  if (auto* material = static_cast<ni::NiMaterialProperty*>(FindProperty(geometry, 3))) {
    material->ambient = material->diffuse;
    material->emissive = ni::NiColor{0.0f, 0.0f, 0.0f};
    material->revision += 2;
  }
  if (auto* colors = static_cast<ni::NiVertexColorProperty*>(FindProperty(geometry, 9))) {
    colors->lightingMode = 1;
    ni::NiGeometryData* data = geometry->data.Get();
    if (data == nullptr || data->colors.empty()) {
      colors->sourceMode = 0;
    } else {
      const std::size_t count = std::min<std::size_t>(data->vertexCount, data->colors.size());
      for (std::size_t i = 0; i < count; ++i) {
        data->colors[i].r *= 0.2f;
        data->colors[i].g *= 0.2f;
        data->colors[i].b *= 0.2f;
      }
      data->changeFlags |= ni::NiGeometryData::kColorsChanged;
      if (def != nullptr) def->LitVertexColors = true;
      colors->sourceMode = 1;
    }
  }
}

}  // namespace

ni::NiAVObject* FindObjectByName(ni::NiAVObject* object, const char* name) {
  if (name == nullptr) return nullptr;
  return FindByName(object, name, 0);
}

ni::NiNode* FindChildNode(ni::NiAVObject* object, const char* name) {
  if (object == nullptr || name == nullptr) return nullptr;
  ni::NiAVObject* hit = nullptr;
  if (object->name == name) {
    hit = object;
  } else if (auto* node = dynamic_cast<ni::NiNode*>(object)) {
    for (const ni::NiPointer<ni::NiAVObject>& child : node->GetChildren()) {
      hit = FindByName(child.Get(), name, 1);
      if (hit != nullptr) break;
    }
  }
  return dynamic_cast<ni::NiNode*>(hit);
}

ni::NiSwitchNode* FindSwitchNode(ni::NiAVObject* object) { return FindSwitch(object, 0); }

bool HasAnimation(ni::NiAVObject* object) { return Animated(object, 0); }

int PropertyTypeIndex(const ni::NiProperty* property) {
  if (property == nullptr) return -1;
  std::uint32_t index = property->GetTypeIndex();
  return index == ni::NiProperty::kNoTypeIndex ? -1 : static_cast<int>(index);
}

ni::NiProperty* FindProperty(ni::NiAVObject* object, int typeIndex) {
  if (object == nullptr) return nullptr;
  for (const ni::NiPointer<ni::NiProperty>& property : object->properties) {
    if (property && PropertyTypeIndex(property.Get()) == typeIndex) return property.Get();
  }
  return nullptr;
}

void RemoveProperty(ni::NiAVObject* object, int typeIndex) {
  if (object == nullptr || typeIndex < 0 || typeIndex > 11) return;
  auto& list = object->properties;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (*it && PropertyTypeIndex(it->Get()) == typeIndex) {
      list.erase(it);
      return;
    }
  }
}

void AddProperty(ni::NiAVObject* object, ni::NiProperty* property) {
  if (object == nullptr || property == nullptr) return;
  object->properties.insert(object->properties.begin(), ni::NiPointer<ni::NiProperty>(property));
}

void AttachNoFog(ni::NiAVObject* object) {
  // Made once and kept for the program's lifetime; every backdrop and effect shares it.
  static const ni::NiPointer<ni::NiFogProperty> noFog = [] {
    ni::NiPointer<ni::NiFogProperty> fog = ni::NiNew<ni::NiFogProperty>();
    fog->flags = 0;
    fog->depth = 1.0f;
    return fog;
  }();
  if (object == nullptr) return;
  AddProperty(object, noFog.Get());
  object->UpdateProperties();
}

void ReadDefIcon(ni::NiNode* node, PickupDef* def) {
  ni::NiNode* icon = FindChildNode(node, "Icon");
  if (icon == nullptr) return;
  auto* texturing = static_cast<ni::NiTexturingProperty*>(FindProperty(icon, 8));
  if (texturing != nullptr && texturing->HasMap(ni::NiTexturingProperty::kBaseMap) &&
      ni::NiTexturingProperty::kBaseMap < texturing->maps.size() && def != nullptr) {
    def->IconTexture = texturing->maps[ni::NiTexturingProperty::kBaseMap].texture;
  }
  if (node != nullptr && icon->GetParent() == node) node->DetachChild(icon);
}

void PrepareDefScene(Def* def, ni::NiAVObject* object) { Prepare(def, object, 0); }

}  // namespace zov::game

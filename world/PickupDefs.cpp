/*
 * Turns scene nodes into pickup, powerup, charge and ammo Defs. Each reader takes the node's
 * parameter text, answers null when it is missing or empty, strips the type prefix from the node's
 * name, then fills in number, model and icon. The prefix length handed on must match the prefix,
 * as 12 does for "PowerupDef::" and 11 for "ChargeDef::".
 */
#include "world/PickupDefs.h"

#include <cstring>
#include <string>

#include "base/CaseInsensitiveCompare.h"
#include "scene/NiNode.h"
#include "scene/NiRenderStateProperties.h"
#include "world/DefReader.h"
#include "world/DefScene.h"

namespace zov::game {

namespace {

template <class T>
std::unique_ptr<T> ReadAmountDef(ni::NiNode* node, std::size_t prefixLength) {
  const char* text = DefParameterText(node);
  if (text == nullptr || *text == '\0') return nullptr;
  auto def = std::make_unique<T>(DefNameAfterPrefix(node, prefixLength));
  def->Amount = ParseDecimalNumber(text);
  def->Model = FindPickupModel(node);
  ReadDefIcon(node, def.get());
  return def;
}

}  // namespace

ni::NiNode* FindPickupModel(ni::NiNode* node) {
  if (node == nullptr) return nullptr;
  if (node->name == "Mesh") return node;
  for (const ni::NiPointer<ni::NiAVObject>& child : node->GetChildren()) {
    // The first match ends the search, so a "Mesh" object that is not a node gives null even when
    // a later child holds one that is.
    if (ni::NiAVObject* mesh = FindObjectByName(child.Get(), "Mesh")) return dynamic_cast<ni::NiNode*>(mesh);
  }
  return nullptr;
}

std::unique_ptr<PickupDef> ReadPickupDef(ni::NiNode* node) {
  const char* parameter = DefParameterText(node);
  if (parameter == nullptr || *parameter == '\0') return nullptr;
  std::string text = parameter;
  // Only the part before the first comma is the value: "50,x" gives "50". Without a comma find
  // answers npos, and substr keeps the whole text.
  text = text.substr(0, text.find(','));
  auto def = std::make_unique<PickupDef>(DefNameAfterPrefix(node, 11));
  def->Model = FindPickupModel(node);
  if (def->Model) def->Model->local.scale = 1.4f;
  ReadDefIcon(node, def.get());
  def->Value = ParseWholeNumber(text.c_str());
  if (EqualsIgnoreCase(def->Name, "KrossoRuby") && def->Model) {
    if (ni::NiAVObject* shape = FindObjectByName(def->Model.Get(), "ammoShape1")) {
      if (ni::NiProperty* alpha = FindProperty(shape, 0)) alpha->flags &= static_cast<std::uint16_t>(~1u);
    }
  }
  return def;
}

std::unique_ptr<PowerupDef> ReadPowerupDef(ni::NiNode* node) { return ReadAmountDef<PowerupDef>(node, 12); }

std::unique_ptr<ChargeDef> ReadChargeDef(ni::NiNode* node) { return ReadAmountDef<ChargeDef>(node, 11); }

std::unique_ptr<AmmoDef> ReadAmmoDef(ni::NiNode* node) {
  const char* parameter = DefParameterText(node);
  if (parameter == nullptr || *parameter == '\0') return nullptr;
  const char* comma = std::strchr(parameter, ',');
  if (comma == nullptr) return nullptr;
  const std::string type(parameter, static_cast<std::size_t>(comma - parameter));
  static constexpr const char* kKinds[] = {"Pistol", "Shotgun", "Railgun", "Machinegun", "Rocket"};
  auto def = std::make_unique<AmmoDef>(DefNameAfterPrefix(node, 9));
  def->Amount = ParseWholeNumber(comma + 1);
  // "Shotgun,12" gives kind 1 and amount 12. A type not in the list leaves AmmoKind at its default
  // 0, the same as Pistol, so kKinds must stay in the order of the kind numbers.
  for (int i = 0; i < 5; ++i) {
    if (EqualsIgnoreCase(type, kKinds[i])) def->AmmoKind = i;
  }
  def->Model = FindChildNode(node, "Mesh");
  ReadDefIcon(node, def.get());
  return def;
}

}  // namespace zov::game

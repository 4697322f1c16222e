/*
 * Builds a StaticDef from a scene node's parameter text. An optional "On," or "Off," block of
 * eight numbers comes first, then a box or polygon shape. All of the text is parsed before the Def
 * is made, so unusable text returns null with no sound loaded and no child detached.
 */
#include "world/StaticDef.h"

#include <cstring>

#include "base/CaseInsensitiveCompare.h"
#include "scene/NiNode.h"
#include "world/DefReader.h"
#include "world/DefScene.h"
#include "world/LevelServices.h"

namespace zov::game {

namespace {

bool StartsWithIgnoreCase(const char* text, std::string_view prefix) {
  // The length test must come first: the view spans prefix.size() characters and would run past
  // the end of a shorter text.
  return std::strlen(text) >= prefix.size() && EqualsIgnoreCase(std::string_view(text, prefix.size()), prefix);
}

// Past the next ',', or null when there is none.
const char* AfterComma(const char* p) {
  const char* comma = std::strchr(p, ',');
  return comma != nullptr ? comma + 1 : nullptr;
}

constexpr const char* kIdleSound = "Sounds/Level1/AMBIENCE-HAULDEPOT/Box-Idle_loop.wav";
constexpr const char* kJumpSounds[] = {
    "Sounds/Level1/AMBIENCE-HAULDEPOT/Box-Jump.wav",   "Sounds/Level1/AMBIENCE-HAULDEPOT/Box-Jump-2.wav",
    "Sounds/Level1/AMBIENCE-HAULDEPOT/Box-Jump-3.wav", "Sounds/Level1/AMBIENCE-HAULDEPOT/Box-Jump-4.wav",
    "Sounds/Level1/AMBIENCE-HAULDEPOT/Box-Jump-5.wav",
};

}  // namespace

std::unique_ptr<StaticDef> ReadStaticDef(ni::NiNode* node, const LevelServices* services) {
  const char* text = DefParameterText(node);
  if (text == nullptr || *text == '\0') return nullptr;

  const char* p = text;
  bool physicsOn = false;
  bool hasPhysics = false;
  float physics[8] = {0.2f, 10.0f, 60.0f, 10.0f, 0.2f, 5.0f, 0.5f, 10.0f};
  const bool on = StartsWithIgnoreCase(p, "On,");
  if (on || StartsWithIgnoreCase(p, "Off,")) {
    physicsOn = on;
    hasPhysics = true;
    p += on ? 3 : 4;
    // Each value needs a comma after it, the eighth included: "On,1,2,3,4,5,6,7,8,Box,3" leaves p
    // at "Box,3". "Off," reads its numbers too.
    for (float& value : physics) {
      value = ParseDecimalNumber(p);
      p = AfterComma(p);
      if (p == nullptr) return nullptr;  // the shape part is missing
    }
  }

  int isPolygon = 0;
  int code = 0;
  float box[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  if (StartsWithIgnoreCase(p, "Box,")) {
    const char* q = p + 4;
    code = ParseWholeNumber(q);
    // The first step skips the code. Once the commas run out q stays null, so "Box,3,0,1,0,2"
    // gives centre (0,1,0) and half extents (2,0,0).
    for (float& value : box) {
      q = q != nullptr ? AfterComma(q) : nullptr;
      value = q != nullptr ? ParseDecimalNumber(q) : 0.0f;
    }
  } else if (StartsWithIgnoreCase(p, "Polygon")) {
    isPolygon = 1;
    const char* q = AfterComma(p);
    code = q != nullptr ? ParseWholeNumber(q) : 0;
  } else {
    return nullptr;
  }

  // 11 is the length of "StaticDef::".
  auto def = std::make_unique<StaticDef>(DefNameAfterPrefix(node, 11));
  auto load = [services](const char* file) -> std::uint32_t {
    return services != nullptr && services->loadSound ? services->loadSound(file, 0) : 0;
  };
  def->IdleSound = load(kIdleSound);
  for (const char* file : kJumpSounds) def->JumpSounds.push_back(load(file));
  if (!isPolygon) {
    for (int i = 0; i < 3; ++i) {
      def->BoxCenter[i] = box[i];
      def->BoxHalfExtents[i] = box[3 + i];
    }
  }
  std::memcpy(def->PhysicsParameters, physics, sizeof physics);
  def->PhysicsOn = physicsOn;
  def->HasPhysicsParameters = hasPhysics;
  def->IsPolygon = isPolygon;
  // Keeps the low byte: 257 becomes 1 and -1 becomes 255.
  def->CollisionCode = static_cast<std::uint8_t>(static_cast<unsigned>(code) & 0xFFu);
  def->Model = dynamic_cast<ni::NiNode*>(node->GetAt(0));
  // Detached only after Model holds it, so the node's release does not free it.
  if (def->Model) node->DetachChild(def->Model.Get());
  PrepareDefScene(def.get(), def->Model.Get());
  def->Animated = def->Model ? HasAnimation(def->Model.Get()) : false;
  return def;
}

}  // namespace zov::game

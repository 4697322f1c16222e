/*
 * Swings a set of model nodes sideways toward a target, or toward the world origin when there is
 * none. AddNode and SetTarget decide what turns and toward what; Update then builds one rotation
 * in the owner's local frame and multiplies it onto the pose of each node. CurrentTarget stands
 * between the two, so a deleted character is not dereferenced.
 */
#include "npcs/AimController.h"

#include <algorithm>
#include <cmath>

#include "characters/Character.h"
#include "world/GameObject.h"

namespace zov::game {

AimController::AimController(GameObject* ownerArg) : owner(ownerArg) {
  flags = static_cast<std::uint16_t>(kActive | (kClamp << 1));
  frequency = 1.0f;
}

void AimController::AddNode(GameObject* newTarget, ni::NiAVObject* node) {
  if (node == nullptr) return;
  SetTarget(newTarget);
  const bool present = std::any_of(nodes.begin(), nodes.end(), [&](const auto& n) { return n.Get() == node; });
  if (!present) nodes.emplace_back(node);
}

void AimController::SetTarget(GameObject* newTarget) {
  target = newTarget;
  auto* character = dynamic_cast<Character*>(newTarget);
  // An empty weak_ptr also reports expired, so this flag tells a target that was never watched
  // from one that is gone. A target that is not a Character must outlive its use here.
  targetWatched_ = character != nullptr;
  targetLink_ = character != nullptr ? std::weak_ptr<Character* const>(character->liveLink)
                                     : std::weak_ptr<Character* const>();
}

GameObject* AimController::CurrentTarget() const {
  if (target == nullptr || (targetWatched_ && targetLink_.expired())) return nullptr;
  return target;
}

void AimController::Update(float time) {
  // The aim multiplies the pose the keyframe controllers set; they skip a repeated time and
  // leave last pass's aimed pose, so aiming again would turn the nodes twice.
  if (time == lastUpdateTime) return;
  lastUpdateTime = time;
  if (owner == nullptr) return;
  const ni::NiPoint3 own = owner->GetTranslate();
  float cx = -own.x;
  float cz = -own.z;
  if (GameObject* current = CurrentTarget()) {
    const ni::NiPoint3 aim = current->GetTranslate();
    const float dx = aim.x - own.x;
    const float dz = aim.z - own.z;
    // A target straight above or below gives no direction: the nodes aim at the origin.
    if (dx != 0.0f || dz != 0.0f) cx = dx, cz = dz;
  }
  if (nodes.empty()) return;
  const float g = std::hypot(cx, cz);
  ni::NiMatrix3 m;
  const ni::NiMatrix3 world = owner->Node ? owner->Node->world.rotation : ni::NiMatrix3();
  if (!InvertMatrix3(world, m)) m = ni::NiMatrix3{{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}};
  const ni::NiPoint3 w = g > 1e-6f ? ni::NiPoint3{cx / g, 0.0f, cz / g} : ni::NiPoint3{};
  ni::NiPoint3 d = m * w;
  ni::NiPoint3::Normalize(d);
  ni::NiMatrix3 r;
  // Column 0 is the aim direction and column 2 its horizontal perpendicular: a target dead ahead,
  // d = (1, 0, 0), gives the identity and leaves the pose as animated.
  r.m[0][0] = d.x, r.m[0][1] = 0.0f, r.m[0][2] = -d.z;
  r.m[1][0] = d.y, r.m[1][1] = 1.0f, r.m[1][2] = 0.0f;
  r.m[2][0] = d.z, r.m[2][1] = 0.0f, r.m[2][2] = d.x;
  for (const auto& node : nodes) {
    if (!node) continue;
    node->local.rotation = node->GetParent() != nullptr ? r * node->local.rotation : r;
  }
}

}  // namespace zov::game

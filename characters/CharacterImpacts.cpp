// The impacts stuck to a character: made to follow its node or a node of its model. The
// stage whose room holds such an impact owns it, not the character's inventory, so the
// character finds it again among the instances of its Def, to end it and to take it along
// into the rooms of other stages.
#include <algorithm>
#include <vector>

#include "characters/Character.h"
#include "effects/Impact.h"

namespace zov::game {

void Character::StickImpact(Impact& impact, ni::NiAVObject* node) {
  impact.FollowNode(node);
  if (std::find(stuckImpactDefs.begin(), stuckImpactDefs.end(), impact.DefRef) == stuckImpactDefs.end()) {
    stuckImpactDefs.push_back(impact.DefRef);
  }
}

std::vector<Impact*> Character::FindStuckImpacts() {
  std::vector<Impact*> found;
  auto isOwnNode = [this](const ni::NiAVObject* node) {
    for (; node != nullptr; node = node->GetParent()) {
      if (node == Node.Get()) return true;
    }
    return false;
  };
  for (Def* def : stuckImpactDefs) {
    for (GameObject* object = def->FirstInstance; object != nullptr; object = object->NextInstance) {
      auto* impact = dynamic_cast<Impact*>(object);
      if (impact != nullptr && isOwnNode(impact->Follow.Get())) found.push_back(impact);
    }
  }
  return found;
}

void Character::EndStuckImpacts() {
  for (Impact* impact : FindStuckImpacts()) impact->End();
}

void Character::CarryStuckImpacts() {
  if (stuckImpactDefs.empty()) return;
  const ni::NiPoint3 at = GetTranslate();
  for (Impact* impact : FindStuckImpacts()) impact->MoveToStageAt(at);
}

}  // namespace zov::game

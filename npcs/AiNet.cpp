// Searches over the level's AI nets. A node as near as the best so far replaces it: the
// later node wins ties.
#include "world/StageRecords.h"

namespace zov::game {

const AiNetNode* AiNet::NearestNode(const ni::NiPoint3& point) const {
  const AiNetNode* nearest = nullptr;
  float best = 0.0f;
  for (const AiNetNode& node : Nodes) {
    const ni::NiPoint3 d = node.Position - point;
    const float distance = d.Dot(d);
    if (nearest == nullptr || distance <= best) {
      nearest = &node;
      best = distance;
    }
  }
  return nearest;
}

}  // namespace zov::game

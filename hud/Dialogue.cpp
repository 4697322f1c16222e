#include "hud/Dialogue.h"

namespace zov::game {

void Dialogue::Stop() {
  for (auto& group : groups) {
    if (!group->active) continue;
    // Left inactive, so that a later Play of the same dialogue does not stop them again.
    group->active = false;
    for (auto& track : group->tracks) track->Stop();
  }
  if (onEnd) {
    // A callback may drop the last outside reference to this dialogue; the caller holds one.
    auto callback = onEnd;
    callback(*this);
  }
}

}  // namespace zov::game

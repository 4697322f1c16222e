#pragma once
#include <cstdint>

#include "effects/Moveable.h"

namespace zov::game {

class DebrisDef;

// A loose prop: placed by a stage or thrown as a part of a breaking object. Its box falls
// and tumbles; once the box has been found at rest on more than ten frames (counted over
// the debris's life) the box goes and the debris stays where it lies.
class Debris : public Moveable {
 public:
  using Moveable::Moveable;
  // Model, box (box shapes only; mass = the box's volume) and a random orientation.
  void Init() override;
  // Follows the box; deletes it on the twelfth frame at rest.
  bool PostUpdate() override;

  std::int32_t restCount = 0;
};

// DebrisDef::Spawn: a debris owned by a stage; null for any other owner.
Debris* SpawnDebris(DebrisDef& def, LevelData& level, Owner* owner, const ni::NiPoint3& position,
                    const ni::NiMatrix3& rotation, const char* instanceName);

}  // namespace zov::game

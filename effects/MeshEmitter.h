#pragma once
#include <cstdint>

#include "effects/EmitterInstance.h"

namespace zov::game {

class MeshEmitterDef;

// An emitter whose particles are clones of small template scenes ("pieces") that fly and
// spin. Child i of the emitter node is the node of particle i, made once at Init and only
// shown and hidden afterwards.
class MeshEmitter : public EmitterInstance {
 public:
  MeshEmitter(LevelData* level, MeshEmitterDef* def);
  ~MeshEmitter() override;

  void Init() override;
  bool PostUpdate() override;

  std::int32_t PieceMode;
  // When set, the emitter node follows this node's world position each frame.
  ni::NiPointer<ni::NiAVObject> FollowNode;
  std::uint8_t RandomPieces;
  // The geometry the emitter was placed on ("NiData_ElectricSparks"), held while it lives.
  ni::NiPointer<ni::NiAVObject> EmittingMesh;
};

}  // namespace zov::game

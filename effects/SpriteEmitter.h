#pragma once
#include <cstdint>

#include "effects/EmitterInstance.h"

namespace zov::ni {
class NiAlphaProperty;
class NiVertexColorProperty;
class NiZBufferProperty;
}  // namespace zov::ni

namespace zov::game {

class SpriteEmitterDef;

// An emitter whose particles are camera-facing sprites of one texture: one NiParticles
// whose first active vertices are the live particles of the frame.
class SpriteEmitter : public EmitterInstance {
 public:
  // The properties every sprite emitter shares; made on first use.
  struct SharedProperties {
    ni::NiPointer<ni::NiAlphaProperty> normalAlpha;
    ni::NiPointer<ni::NiAlphaProperty> additiveAlpha;
    ni::NiPointer<ni::NiVertexColorProperty> vertexColor;
    ni::NiPointer<ni::NiZBufferProperty> zBuffer;
  };
  static const SharedProperties& Shared();

  SpriteEmitter(LevelData* level, SpriteEmitterDef* def);
  ~SpriteEmitter() override;

  void Init() override;
  // Damage at the damage point, then one step of every particle and the vertex packing.
  bool PostUpdate() override;

  ni::NiPointer<ni::NiParticles> Geometry;
  float SizeBirth, SizeDeath;
  float AlphaBirth, AlphaDeath;
  ni::NiColorA FirstColor, SecondColor;
  std::uint8_t Twinkle;
};

}  // namespace zov::game

#pragma once
// The particle emitter definitions: the shared parameter blocks, sprite emitters and mesh
// emitters. Every parameter is held twice: a preset block and a live block. Emitters are
// built from the live block, and each spawn copies the preset block back over it, so a
// change to the live block alone affects exactly the next emitter spawned.
#include <cstdint>
#include <memory>
#include <vector>

#include "scene/NiMath.h"
#include "scene/NiPointer.h"
#include "scene/NiTexturingProperty.h"
#include "world/Def.h"

namespace zov::ni {
class NiAVObject;
class NiSourceTexture;
}  // namespace zov::ni

namespace zov::game {

struct EmitterParam;

struct EmitterBlock {
  float velocityMin = 1.0f;
  float velocityMax = 1.0f;
  float lifetimeMin = 1.0f;  // seconds
  float lifetimeMax = 1.0f;
  float spreadMin = 0.0f;  // quarter turns off the emission direction
  float spreadMax = 0.5f;
  float emitTimeMin = 0.0f;  // birth delay, seconds
  float emitTimeMax = 0.5f;
  std::int32_t amount = 20;  // particles; held to 0..65535 by the emitter
  float friction = 0.5f;
  float gravity = 9.82f;
  std::uint8_t continuous = 0;  // lifetimes spread evenly over the particles instead of drawn
  std::uint8_t infinite = 0;    // dead particles are born again
  float damage = 0.0f;
  float damageDistance = 0.0f;
  float flashSize = 1.0f;
};

class EmitterDef : public Def {
 public:
  using Def::Def;
  ~EmitterDef() override;
  std::string_view GetTypeName() const override { return "EmitterDef"; }
  bool IsKind(int flags) const override { return MaskHolds(DefKind::Emitter, flags); }
  const char* GetCategory() const override { return "EffectDef"; }
  // Copies the preset block over the live block.
  virtual void ApplyPresets();

  // Applies one parameter record (codes 0 to 25; others, and codes of the other emitter
  // kind, are ignored). The level finds textures and effect nodes; it may be null.
  static void ApplyParameter(EmitterDef& def, const EmitterParam& record, LevelData* level);

  EmitterBlock Preset;
  EmitterBlock Live;
  // When set, each emitter shows a one-vertex additive flash in the frames that give birth.
  ni::NiPointer<ni::NiTexturingProperty> FlashTexture;
};

struct SpriteBlock {
  std::uint8_t additive = 0;
  float sizeBirth = 0.1f;
  float sizeDeath = 0.1f;
  float alphaBirth = 1.0f;
  float alphaDeath = 1.0f;
  ni::NiColorA firstColor{1.0f, 1.0f, 1.0f, 1.0f};
  ni::NiColorA secondColor{1.0f, 1.0f, 1.0f, 1.0f};
  std::uint8_t twinkle = 0;  // each frame scales every particle's colour by a random draw
};

class SpriteEmitterDef : public EmitterDef {
 public:
  using EmitterDef::EmitterDef;
  ~SpriteEmitterDef() override;
  static std::unique_ptr<SpriteEmitterDef> Create();

  std::string_view GetTypeName() const override { return "SpriteEmitterDef"; }
  GameObject* SpawnEffect(LevelData& level, const ni::NiPoint3& position, const ni::NiPoint3& direction) override;
  void ApplyPresets() override;

  // The sprite texturing property shows the level's texture of that name; a property is
  // made even when the level lacks the texture.
  void SetTexture(const char* name, LevelData* level);

  ni::NiPointer<ni::NiTexturingProperty> SpriteTexture;
  SpriteBlock PresetSprite;
  SpriteBlock LiveSprite;
};

class MeshEmitterDef : public EmitterDef {
 public:
  using EmitterDef::EmitterDef;
  ~MeshEmitterDef() override;

  std::string_view GetTypeName() const override { return "MeshEmitterDef"; }
  GameObject* SpawnEffect(LevelData& level, const ni::NiPoint3& position, const ni::NiPoint3& direction) override;
  void ApplyPresets() override;

  std::vector<ni::NiPointer<ni::NiAVObject>> Pieces;  // template nodes; null entries allowed
  // 1 turns each piece along its velocity; any other value spins it about a random axis.
  std::int32_t PresetPieceMode = 0;
  std::int32_t LivePieceMode = 0;
  float PieceScaleMin = 1.0f;
  float PieceScaleMax = 1.0f;
  // 1: each particle takes a random piece; 0: particle i takes piece i (the last for the
  // rest). Every spawn sets it back to 1.
  std::uint8_t RandomPieces = 1;
};

// A texturing property showing the texture (or nothing) in its base map: apply mode 2,
// seven map slots, clamp mode 3 and bilinear filtering.
ni::NiPointer<ni::NiTexturingProperty> MakeTexturingProperty(ni::NiSourceTexture* texture);

}  // namespace zov::game

#include "effects/EmitterDef.h"

#include <cstddef>

#include "effects/EffectTables.h"
#include "effects/MeshEmitter.h"
#include "effects/SpriteEmitter.h"
#include "scene/NiAVObject.h"
#include "scene/NiSourceTexture.h"
#include "world/LevelData.h"

namespace zov::game {

namespace {

// Writes the field into both blocks.
template <class Block, class T>
void SetBoth(Block& preset, Block& live, T Block::*field, T value) {
  preset.*field = value;
  live.*field = value;
}

// How a record's first two floats, a and b, fill a field pair (or one field).
enum class Fill : std::uint8_t {
  kRange,  // low = a, high = b
  kBoth,   // low = high = a
  kUpTo,   // low = 0, high = a
  kOne,    // low = a; there is no high field
};

template <class Block>
struct FloatParam {
  std::int32_t code;
  Fill fill;
  float Block::*low;
  float Block::*high;
};

constexpr FloatParam<EmitterBlock> kEmitterFloats[] = {
    {0, Fill::kRange, &EmitterBlock::velocityMin, &EmitterBlock::velocityMax},
    {1, Fill::kBoth, &EmitterBlock::velocityMin, &EmitterBlock::velocityMax},
    {2, Fill::kRange, &EmitterBlock::lifetimeMin, &EmitterBlock::lifetimeMax},
    {3, Fill::kRange, &EmitterBlock::spreadMin, &EmitterBlock::spreadMax},
    {4, Fill::kUpTo, &EmitterBlock::spreadMin, &EmitterBlock::spreadMax},
    {5, Fill::kRange, &EmitterBlock::emitTimeMin, &EmitterBlock::emitTimeMax},
    {6, Fill::kUpTo, &EmitterBlock::emitTimeMin, &EmitterBlock::emitTimeMax},
    {8, Fill::kOne, &EmitterBlock::friction, nullptr},
    {9, Fill::kOne, &EmitterBlock::gravity, nullptr},
    {12, Fill::kOne, &EmitterBlock::damage, nullptr},
    {13, Fill::kOne, &EmitterBlock::damageDistance, nullptr},
    {14, Fill::kOne, &EmitterBlock::flashSize, nullptr},
};

constexpr FloatParam<SpriteBlock> kSpriteFloats[] = {
    {17, Fill::kRange, &SpriteBlock::sizeBirth, &SpriteBlock::sizeDeath},
    {18, Fill::kBoth, &SpriteBlock::sizeBirth, &SpriteBlock::sizeDeath},
    {19, Fill::kRange, &SpriteBlock::alphaBirth, &SpriteBlock::alphaDeath},
};

// Applies the record when the table holds its code; false when it does not.
template <class Block, std::size_t kCount>
bool ApplyFloats(const FloatParam<Block> (&table)[kCount], Block& preset, Block& live, const EmitterParam& record) {
  const float a = record.FloatAt(0);
  const float b = record.FloatAt(1);
  for (const FloatParam<Block>& param : table) {
    if (param.code != record.code) continue;
    switch (param.fill) {
      case Fill::kRange:
        SetBoth(preset, live, param.low, a);
        SetBoth(preset, live, param.high, b);
        break;
      case Fill::kBoth:
        SetBoth(preset, live, param.low, a);
        SetBoth(preset, live, param.high, a);
        break;
      case Fill::kUpTo:
        SetBoth(preset, live, param.low, 0.0f);
        SetBoth(preset, live, param.high, a);
        break;
      case Fill::kOne: SetBoth(preset, live, param.low, a); break;
    }
    return true;
  }
  return false;
}

void ApplySpriteParameter(SpriteEmitterDef& def, const EmitterParam& record) {
  if (ApplyFloats(kSpriteFloats, def.PresetSprite, def.LiveSprite, record)) return;
  switch (record.code) {
    case 16: def.PresetSprite.additive = record.LowByte(); break;
    case 20: {
      const ni::NiColorA colour{record.FloatAt(0), record.FloatAt(1), record.FloatAt(2), 1.0f};
      SetBoth(def.PresetSprite, def.LiveSprite, &SpriteBlock::firstColor, colour);
      SetBoth(def.PresetSprite, def.LiveSprite, &SpriteBlock::secondColor, colour);
      break;
    }
    case 21: SetBoth(def.PresetSprite, def.LiveSprite, &SpriteBlock::twinkle, record.LowByte()); break;
    default: break;
  }
}

void ApplyMeshParameter(MeshEmitterDef& def, const EmitterParam& record, LevelData* level) {
  switch (record.code) {
    case 22: {
      ni::NiAVObject* node = level != nullptr && record.text != nullptr ? level->FindEffectNode(record.text) : nullptr;
      def.Pieces.emplace_back(node);
      break;
    }
    case 23:
      def.PresetPieceMode = record.IntAt(0);
      def.LivePieceMode = record.IntAt(0);
      break;
    case 24:
      def.PieceScaleMin = record.FloatAt(0);
      def.PieceScaleMax = record.FloatAt(1);
      break;
    case 25: def.RandomPieces = record.LowByte(); break;
    default: break;
  }
}

}  // namespace

EmitterDef::~EmitterDef() { FlashTexture = nullptr; }

void EmitterDef::ApplyPresets() { Live = Preset; }

void EmitterDef::ApplyParameter(EmitterDef& def, const EmitterParam& record, LevelData* level) {
  if (ApplyFloats(kEmitterFloats, def.Preset, def.Live, record)) return;
  switch (record.code) {
    case 7: SetBoth(def.Preset, def.Live, &EmitterBlock::amount, record.IntAt(0)); return;
    case 10: SetBoth(def.Preset, def.Live, &EmitterBlock::continuous, record.LowByte()); return;
    case 11: SetBoth(def.Preset, def.Live, &EmitterBlock::infinite, record.LowByte()); return;
    case 15:
      if (level != nullptr && record.text != nullptr) {
        if (ni::NiSourceTexture* texture = level->FindTexture(record.text)) def.FlashTexture = MakeTexturingProperty(texture);
      }
      return;
    default: break;
  }
  if (record.code >= 16 && record.code <= 21) {
    if (auto* sprite = dynamic_cast<SpriteEmitterDef*>(&def)) ApplySpriteParameter(*sprite, record);
  } else if (record.code >= 22 && record.code <= 25) {
    if (auto* mesh = dynamic_cast<MeshEmitterDef*>(&def)) ApplyMeshParameter(*mesh, record, level);
  }
}

SpriteEmitterDef::~SpriteEmitterDef() { SpriteTexture = nullptr; }

std::unique_ptr<SpriteEmitterDef> SpriteEmitterDef::Create() { return std::make_unique<SpriteEmitterDef>(); }

void SpriteEmitterDef::ApplyPresets() {
  EmitterDef::ApplyPresets();
  LiveSprite = PresetSprite;
}

void SpriteEmitterDef::SetTexture(const char* name, LevelData* level) {
  ni::NiSourceTexture* texture = level != nullptr && name != nullptr ? level->FindTexture(name) : nullptr;
  SpriteTexture = MakeTexturingProperty(texture);
}

GameObject* SpriteEmitterDef::SpawnEffect(LevelData& level, const ni::NiPoint3& position,
                                          const ni::NiPoint3& direction) {
  auto* emitter = new SpriteEmitter(&level, this);
  emitter->Direction = direction;
  emitter->SetOwner(&level);
  emitter->SetTranslate(position);
  emitter->SetRotate(ni::NiMatrix3::Identity());
  emitter->Init();
  ApplyPresets();
  return emitter;
}

MeshEmitterDef::~MeshEmitterDef() { Pieces.clear(); }

void MeshEmitterDef::ApplyPresets() {
  EmitterDef::ApplyPresets();
  LivePieceMode = PresetPieceMode;
  RandomPieces = 1;
}

GameObject* MeshEmitterDef::SpawnEffect(LevelData& level, const ni::NiPoint3& position,
                                        const ni::NiPoint3& direction) {
  auto* emitter = new MeshEmitter(&level, this);
  emitter->Direction = direction;
  emitter->SetOwner(&level);
  emitter->SetTranslate(position);
  emitter->SetRotate(ni::NiMatrix3::Identity());
  emitter->Init();
  ApplyPresets();
  return emitter;
}

ni::NiPointer<ni::NiTexturingProperty> MakeTexturingProperty(ni::NiSourceTexture* texture) {
  ni::NiPointer<ni::NiTexturingProperty> property = ni::NiNew<ni::NiTexturingProperty>();
  property->applyMode = 2;
  ni::NiTexturingProperty::MapRecord base;
  base.clampMode = 3;
  base.filterMode = 1;
  base.k = -75;
  base.texture = texture;
  property->SetMap(ni::NiTexturingProperty::kBaseMap, base);
  property->maps.resize(7);
  property->presentMaps.resize(7);
  return property;
}

}  // namespace zov::game

#include "effects/EmitterDef.h"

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

template <class T>
void SetBoth(EmitterDef& def, T EmitterBlock::*field, T value) {
  SetBoth(def.Preset, def.Live, field, value);
}

template <class T>
void SetBoth(SpriteEmitterDef& def, T SpriteBlock::*field, T value) {
  SetBoth(def.PresetSprite, def.LiveSprite, field, value);
}

void ApplySpriteParameter(SpriteEmitterDef& def, const EmitterParam& record) {
  const float a = record.FloatAt(0);
  const float b = record.FloatAt(1);
  switch (record.code) {
    case 16: def.PresetSprite.additive = record.LowByte(); break;
    case 17:
      SetBoth(def, &SpriteBlock::sizeBirth, a);
      SetBoth(def, &SpriteBlock::sizeDeath, b);
      break;
    case 18:
      SetBoth(def, &SpriteBlock::sizeBirth, a);
      SetBoth(def, &SpriteBlock::sizeDeath, a);
      break;
    case 19:
      SetBoth(def, &SpriteBlock::alphaBirth, a);
      SetBoth(def, &SpriteBlock::alphaDeath, b);
      break;
    case 20: {
      const ni::NiColorA colour{a, b, record.FloatAt(2), 1.0f};
      SetBoth(def, &SpriteBlock::firstColor, colour);
      SetBoth(def, &SpriteBlock::secondColor, colour);
      break;
    }
    case 21: SetBoth(def, &SpriteBlock::twinkle, record.LowByte()); break;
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
  const float a = record.FloatAt(0);
  const float b = record.FloatAt(1);
  switch (record.code) {
    case 0:
      SetBoth(def, &EmitterBlock::velocityMin, a);
      SetBoth(def, &EmitterBlock::velocityMax, b);
      return;
    case 1:
      SetBoth(def, &EmitterBlock::velocityMin, a);
      SetBoth(def, &EmitterBlock::velocityMax, a);
      return;
    case 2:
      SetBoth(def, &EmitterBlock::lifetimeMin, a);
      SetBoth(def, &EmitterBlock::lifetimeMax, b);
      return;
    case 3:
      SetBoth(def, &EmitterBlock::spreadMin, a);
      SetBoth(def, &EmitterBlock::spreadMax, b);
      return;
    case 4:
      SetBoth(def, &EmitterBlock::spreadMin, 0.0f);
      SetBoth(def, &EmitterBlock::spreadMax, a);
      return;
    case 5:
      SetBoth(def, &EmitterBlock::emitTimeMin, a);
      SetBoth(def, &EmitterBlock::emitTimeMax, b);
      return;
    case 6:
      SetBoth(def, &EmitterBlock::emitTimeMin, 0.0f);
      SetBoth(def, &EmitterBlock::emitTimeMax, a);
      return;
    case 7: SetBoth(def, &EmitterBlock::amount, record.IntAt(0)); return;
    case 8: SetBoth(def, &EmitterBlock::friction, a); return;
    case 9: SetBoth(def, &EmitterBlock::gravity, a); return;
    case 10: SetBoth(def, &EmitterBlock::continuous, record.LowByte()); return;
    case 11: SetBoth(def, &EmitterBlock::infinite, record.LowByte()); return;
    case 12: SetBoth(def, &EmitterBlock::damage, a); return;
    case 13: SetBoth(def, &EmitterBlock::damageDistance, a); return;
    case 14: SetBoth(def, &EmitterBlock::flashSize, a); return;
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

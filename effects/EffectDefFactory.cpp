#include "effects/EffectDefFactory.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <memory>

#include "base/GameGlobals.h"
#include "effects/EffectDefs.h"
#include "effects/EffectTables.h"
#include "effects/EmitterDef.h"
#include "effects/ExplosionDef.h"
#include "effects/FireDef.h"
#include "effects/Liquid.h"
#include "effects/MarkInstance.h"
#include "effects/Ripple.h"
#include "effects/Static.h"
#include "effects/Weapon.h"
#include "effects/ProjectileDef.h"
#include "effects/SpellDef.h"
#include "scene/NiNode.h"
#include "scene/NiProperty.h"
#include "scene/NiTimeController.h"
#include "world/LevelData.h"

namespace zov::game {

namespace {

int FindEffectIndex(const char* name) {
  int found = -1;
  for (int i = 0; i < kEffectNameCount; ++i) {
    if (std::strcmp(EffectNames[i], name) == 0) found = i;
  }
  return found;
}

ni::NiSourceTexture* Texture(LevelData* level, const char* name) {
  return level != nullptr ? level->FindTexture(name) : nullptr;
}

ni::NiNode* TemplateNode(LevelData* level, const char* name) {
  return level != nullptr ? dynamic_cast<ni::NiNode*>(level->FindEffectNode(name)) : nullptr;
}

// What the timing takeover gathers over a template scene.
struct SceneTiming {
  float frequency = 1.0f;
  float begin = FLT_MAX;
  float end = 0.0f;
};

void TakeOverChain(ni::NiTimeController* controller, bool clamp, SceneTiming& timing) {
  for (; controller != nullptr; controller = controller->next.Get()) {
    timing.frequency = controller->frequency;
    timing.begin = std::min(timing.begin, controller->beginTime);
    timing.end = std::max(timing.end, controller->endTime);
    controller->flags = static_cast<std::uint16_t>((controller->flags & ~0x6u) | (clamp ? 0x4u : 0x0u));
  }
}

void TakeOverTiming(ni::NiAVObject* object, bool clamp, SceneTiming& timing) {
  if (object == nullptr) return;
  TakeOverChain(object->controllers.Get(), clamp, timing);
  for (const ni::NiPointer<ni::NiProperty>& property : object->properties) {
    if (property) TakeOverChain(property->controllers.Get(), clamp, timing);
  }
  if (auto* node = dynamic_cast<ni::NiNode*>(object)) {
    for (std::uint32_t i = 0; i < node->GetArrayCount(); ++i) TakeOverTiming(node->GetAt(i), clamp, timing);
  }
}

void SetFlame(FireLayer& layer, std::int32_t count, float lifeA, float lifeB, float scaleBirth, float scaleDeath,
              float alphaBirth, float alphaDeath, float rise, float spread, float spin) {
  layer.count = count;
  layer.lifetimeA = lifeA;
  layer.lifetimeB = lifeB;
  layer.scaleBirth = scaleBirth;
  layer.scaleDeath = scaleDeath;
  layer.alphaBirth = alphaBirth;
  layer.alphaDeath = alphaDeath;
  layer.rise = rise;
  layer.spread = spread;
  layer.spin = spin;
}

// tick * factor in double precision, stored as a float.
float Ticks(double factor) { return static_cast<float>(static_cast<double>(TickLength) * factor); }

int MakeRecipe(int index, LevelData* level, DefLibrary::DefList& defs) {
  switch (index) {
    case 14: {
      auto fire = std::make_unique<FireDef>("effect_BonFire");
      fire->SetUp(level);
      SetFlame(fire->Layers[0], 24, 0.75f, 1.25f, 1.0f, 0.0f, 0.6f, 0.0f, Ticks(6), Ticks(1.8), Ticks(12.566370964050293));
      SetFlame(fire->Layers[1], 16, 5.0f, 7.0f, 0.4f, 2.0f, 0.6f, 0.0f, Ticks(2), TickLength, Ticks(6.2831854820251465));
      defs.push_back(std::move(fire));
      return kEffectDefMade;
    }
    case 15: {
      std::unique_ptr<FireDef> fire = FireDef::Create();
      fire->Name = "effect_PyrrikHairFire";
      fire->SetUp(level);
      SetFlame(fire->Layers[0], 24, 0.65f, 0.9f, 1.0f, 0.3f, 0.6f, 0.0f, 0.06f, 0.09f, Ticks(12.566370964050293));
      fire->Layers[1].count = 0;
      defs.push_back(std::move(fire));
      return kEffectDefMade;
    }
    case 16: {
      auto circle = std::make_unique<FireCircleDef>("effect_FireCircle");
      circle->SetUp(level);
      FireLayer& flame = circle->Layers[0];
      flame.scaleBirth = 1.0f;
      flame.scaleDeath = 0.0f;
      flame.alphaBirth = 0.6f;
      flame.alphaDeath = 0.0f;
      flame.rise = Ticks(6);
      flame.spread = Ticks(1.8);
      flame.spin = 12.566370964050293f;
      circle->Layers[1].count = 0;
      circle->Radius = 3.0f;
      circle->FlameLife = 1.0f;
      circle->FlamesPerColumn = 8;
      defs.push_back(std::move(circle));
      return kEffectDefMade;
    }
    case 40: {
      std::unique_ptr<LaserDef> owned = LaserDef::Create();
      LaserDef* laser = owned.get();
      laser->Name = "fireball";
      defs.push_back(std::move(owned));
      laser->SetUpDefaults(level, defs);
      laser->BeamLength = 2.0f;
      laser->Scene = TemplateNode(level, "Lava_ball");
      laser->LaserDamage = 50.0f;
      std::unique_ptr<SpriteEmitterDef> tail = SpriteEmitterDef::Create();
      tail->Name = "effect_fireball_tail";
      tail->SetTexture("Pyrrik_fireparticle.tga", level);
      for (const EmitterParam& record :
           {EmitterParam::Make(6, 0), EmitterParam::Make(0, 0, 12), EmitterParam::Make(17, 2, 4),
            EmitterParam::Make(9, 0), EmitterParam::Make(8, 2), EmitterParam::Make(4, 1),
            EmitterParam::Make(2, 0.2f, 0.6f), EmitterParam::Make(19, 0.8f, 0), EmitterParam::Make(7, 20),
            EmitterParam::Make(16, 1)}) {
        EmitterDef::ApplyParameter(*tail, record, level);
      }
      laser->SparkEmitter = tail.get();
      defs.push_back(std::move(tail));
      return kEffectDefMade;
    }
    case 41:
      for (int i = 0; i < 2; ++i) {
        std::unique_ptr<LaserDef> owned = LaserDef::Create();
        LaserDef* laser = owned.get();
        laser->Name = "qwerty_laser";
        defs.push_back(std::move(owned));
        laser->SetUpDefaults(level, defs);
        if (i == 1) {
          laser->Colour[0] = 1.0f;
          laser->Colour[1] = 0.0f;
          laser->Colour[2] = 0.3f;
          laser->BeamRadius = 0.9f;
          laser->BeamLength = 2.0f;
          laser->LaserDamage = 20.0f;
          laser->Range = 200.0f;
        }
      }
      return kEffectDefMade;
    case 73: {
      auto recharge = std::make_unique<RechargeEffectDef>("RechargeEff");
      const char* names[6] = {"Health_25.tga", "Health_50.tga", "Health_100.tga",
                              "Ammo_25.tga",   "Ammo_50.tga",   "Ammo_100.tga"};
      for (int kind = 0; kind < 6; ++kind) recharge->Textures[kind] = Texture(level, names[kind]);
      defs.push_back(std::move(recharge));
      return kEffectDefMade;
    }
    case 74: {
      auto respawn = std::make_unique<RespawnEffectDef>("RespawnEffect");
      respawn->Texture = Texture(level, "respawn.tga");
      defs.push_back(std::move(respawn));
      return kEffectDefMade;
    }
    case 75: {
      auto charge = std::make_unique<ChargeUpEffectDef>("ChargeUpEffect");
      charge->Textures[0] = Texture(level, "chrg_fx.tga");
      charge->Textures[1] = Texture(level, "respawn.tga");
      defs.push_back(std::move(charge));
      return kEffectDefMade;
    }
    default:
      return -1;
  }
}

int MakePreset(const EffectPreset& row, LevelData* level, DefLibrary::DefList& defs) {
  std::unique_ptr<EmitterDef> owned;
  if (row.isMesh == 1) {
    owned = std::make_unique<MeshEmitterDef>();
  } else {
    std::unique_ptr<SpriteEmitterDef> sprite = SpriteEmitterDef::Create();
    sprite->SetTexture(row.texture, level);
    owned = std::move(sprite);
  }
  EmitterDef* emitter = owned.get();
  emitter->Name = row.name;
  for (const EmitterParam& record : row.params) EmitterDef::ApplyParameter(*emitter, record, level);
  defs.push_back(std::move(owned));
  if (row.index == 42 || row.index == 43) {
    auto spell = std::make_unique<SpellDef>(row.index == 42 ? "spell_summon" : "spell_warp");
    spell->Emitters[0] = emitter;
    spell->Emitters[1] = emitter;
    spell->Modes[0] = 1;
    spell->Modes[1] = 2;
    defs.push_back(std::move(spell));
  }
  return kEffectDefMade;
}

int MakeSpec(const EffectSpec& row, LevelData* level, DefLibrary::DefList& defs) {
  switch (row.kind) {
    case EffectSpecKind::Impact: {
      ni::NiNode* scene = TemplateNode(level, row.sceneName);
      if (scene == nullptr) return kEffectDefMissingNode;
      auto impact = std::make_unique<ImpactDef>(row.defName);
      impact->Scene = scene;
      impact->Speed = row.a;
      impact->Duration = row.b;
      impact->StartAge = 0.0f;
      impact->Flag = static_cast<std::uint8_t>(row.flag & 0xFF);
      if (row.cycle != -1) {
        // The impact plays its scene's own animation: once (clamp) or looping.
        SceneTiming timing;
        TakeOverTiming(scene, (row.cycle & 0xFF) != 0, timing);
        if (timing.begin == FLT_MAX) timing.begin = 0.0f;
        impact->StartAge = 0.0f;
        impact->Speed = timing.frequency * row.a;
        impact->Duration = timing.end - timing.begin;
      }
      defs.push_back(std::move(impact));
      return kEffectDefMade;
    }
    case EffectSpecKind::Splash: {
      ni::NiNode* scene = TemplateNode(level, row.sceneName);
      if (scene == nullptr) return kEffectDefMissingNode;
      auto splash = std::make_unique<SplashDef>(row.defName);
      splash->Scene = scene;
      splash->Speed = row.a;
      splash->Duration = row.b;
      defs.push_back(std::move(splash));
      return kEffectDefMade;
    }
    case EffectSpecKind::Shockwave: {
      ni::NiNode* scene = TemplateNode(level, row.sceneName);
      if (scene == nullptr) return kEffectDefMissingNode;
      auto shockwave = std::make_unique<ShockwaveDef>(row.defName);
      shockwave->Scene = scene;
      shockwave->Values[0] = row.a;
      shockwave->Values[1] = row.b;
      defs.push_back(std::move(shockwave));
      return kEffectDefMade;
    }
    case EffectSpecKind::Liquid: {
      auto liquid = std::make_unique<LiquidDef>(row.defName);
      liquid->Kind = static_cast<std::int32_t>(row.a);
      defs.push_back(std::move(liquid));
      return kEffectDefMade;
    }
    case EffectSpecKind::Ripple: {
      auto ripple = std::make_unique<RippleDef>(row.defName);
      ripple->Texture = Texture(level, row.sceneName);
      ripple->HeightOffset = row.a;
      defs.push_back(std::move(ripple));
      return kEffectDefMade;
    }
  }
  return kEffectDefNoRecipe;
}

}  // namespace

int CreateEffectDef(const char* name, LevelData* level, DefLibrary::DefList& defs) {
  if (name == nullptr) return kEffectDefUnknownName;
  const int index = FindEffectIndex(name);
  if (index < 0) return kEffectDefUnknownName;

  if (const int made = MakeRecipe(index, level, defs); made >= 0) return made;
  for (const EffectPreset& row : EffectPresets) {
    if (row.index == index) return MakePreset(row, level, defs);
  }
  // The scene-template table holds one row per index; the last match wins.
  const EffectSpec* templateRow = nullptr;
  for (const EffectSpec& row : EffectSpecs) {
    if (row.index == index) templateRow = &row;
  }
  if (templateRow == nullptr) return kEffectDefNoRecipe;
  return MakeSpec(*templateRow, level, defs);
}

}  // namespace zov::game

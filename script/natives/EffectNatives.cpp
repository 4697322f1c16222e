// Effect, explosion, light and fire-circle natives: effects and explosions at named targets,
// fires and fireballs, copies of sprite-emitter definitions for the class-14 natives to tune,
// emitters switched, ripples for floating statics, the level's fixed light pair, and
// fire-circle definitions handed out as proxies.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/CaseInsensitiveCompare.h"
#include "base/ReportNotPorted.h"
#include "effects/EffectDefs.h"
#include "effects/EmitterDef.h"
#include "effects/EmitterInstance.h"
#include "effects/FireDef.h"
#include "effects/FireNatives.h"
#include "effects/ProjectileDef.h"
#include "effects/Ripple.h"
#include "npcs/SimpleNpc.h"
#include "scene/NiNode.h"
#include "scene/NiRoomGroup.h"
#include "script/LevelTriggerManager.h"
#include "script/MemoryManager.h"
#include "script/NativeArgs.h"
#include "script/Natives.h"
#include "script/natives/NativeContext.h"
#include "script/natives/NativeFamilies.h"
#include "world/Def.h"
#include "world/DefLibrary.h"
#include "world/LevelData.h"
#include "world/LightManager.h"
#include "world/Stage.h"
#include "world/StaticDef.h"

namespace zov::script::natives {

namespace {

using game::LevelTriggerManager;
using game::Trigger;

constexpr const char* kFxSmokeDefNames[] = {"effect_Smoke_XS", "effect_Smoke_S",  "effect_Smoke_M",
                                          "effect_Smoke_L",  "effect_Smoke_XL", "effect_Smoke_XXL"};

// ZsSetFixedLightType4 / 3 (r, g, b, x, y, z). The level's fixed-light vector is its ambient
// colour, which the light manager's fixed pair sets as well.
bool FxSetFixedLight(NativeContext& context, const NativeInfo& row, std::uint32_t address) {
  NativeArgs args(address);
  game::LevelData* level = context.level;
  if (level == nullptr) return true;
  const ni::NiColor colour{args.Float(0), args.Float(1), args.Float(2)};
  const ni::NiColor vector{args.Float(3), args.Float(4), args.Float(5)};
  if (level->LightManagerRef) level->LightManagerRef->AddFixedPair(*level, colour, vector, row.index == 272 ? 4 : 3);
  else level->AmbientColor = vector;
  return true;
}

// ZsPartCopyDef (source, new name) -> handle: a sprite-emitter definition of its own that the
// class-14 natives may tune, named by a game-heap block. 0 when nothing was made.
bool FxPartCopyDef(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::LevelData* level = context.level;
  const char* sourceName = args.String(0);
  const char* newName = args.String(1);
  args.ReturnWord(0);  // the result cell is the first argument's
  if (level == nullptr || level->Defs == nullptr || sourceName == nullptr || newName == nullptr) return true;
  auto* source = dynamic_cast<game::SpriteEmitterDef*>(level->Defs->Find(sourceName));
  if (source == nullptr || level->Defs->Find(newName) != nullptr) return true;
  // Scripts choose how many copies they make: a full heap refuses the copy, not the game.
  const std::uint32_t block = MemoryManager::Heap().TryAllocAligned(static_cast<std::int32_t>(kCopiedDefBytes), 16);
  if (block == 0) {
    ReportNotPorted("ZsPartCopyDef: the game heap is full; no copy is made");
    return true;
  }
  std::memset(FromVmAddr(block), 0, kCopiedDefBytes);
  std::memcpy(FromVmAddr(block), &kCopiedDefTag, 4);
  std::unique_ptr<game::SpriteEmitterDef> made = game::SpriteEmitterDef::Create();
  made->Name = newName;
  made->Preset = source->Preset;
  made->PresetSprite = source->PresetSprite;
  made->SpriteTexture = source->SpriteTexture;
  made->FlashTexture = nullptr;
  made->ApplyPresets();
  auto* copy = static_cast<game::SpriteEmitterDef*>(level->Defs->Add(std::move(made)));
  context.copiedDefs[block] = copy;
  args.ReturnWord(block);
  return true;
}

// ZsPartChangeInstDef (instance name, handle): the level's emitter of that exact name is
// replaced by one of the copied definition, at its place and along its direction.
bool FxPartChangeInstDef(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::LevelData* level = context.level;
  const char* name = args.String(0);
  const std::uint32_t handle = args.Word(1);
  if (level == nullptr || name == nullptr || handle == 0) return true;
  game::GameObject* old = nullptr;
  for (game::GameObject* o = level->NextObject(nullptr); o != nullptr; o = level->NextObject(o)) {
    if (o->InstanceName && *o->InstanceName == name) {
      old = o;
      break;
    }
  }
  if (old == nullptr || !old->DefRef->IsKind(game::DefKind::Emitter) ||
      dynamic_cast<game::SpriteEmitterDef*>(old->DefRef) == nullptr) {
    return true;
  }
  auto* emitter = dynamic_cast<game::EmitterInstance*>(old);
  if (emitter == nullptr) return true;
  game::SpriteEmitterDef* copy = FindCopiedDef(context, handle);
  if (copy == nullptr) {
    ReportNotPorted("ZsPartChangeInstDef with a definition ZsPartCopyDef did not create");
    return true;
  }
  // The name may be the old object's own: keep a copy before it goes.
  const std::string instanceName = name;
  if (game::GameObject* made = copy->SpawnEffect(*level, old->GetTranslate(), emitter->Direction)) {
    made->SetName(instanceName.c_str());
  }
  delete old;
  return true;
}

// ZsSetParticlesEnable (name, on): the level's first emitter of that name, ignoring case.
bool FxSetParticlesEnable(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::LevelData* level = context.level;
  const char* name = args.String(0);
  if (level == nullptr || name == nullptr) return true;
  for (game::GameObject* o = level->NextObject(nullptr); o != nullptr; o = level->NextObject(o)) {
    if (!o->DefRef->IsKind(game::DefKind::Emitter) || !o->InstanceName || !EqualsIgnoreCase(*o->InstanceName, name)) {
      continue;
    }
    if (auto* emitter = dynamic_cast<game::EmitterInstance*>(o)) emitter->Emitting = static_cast<std::uint8_t>(args.Word(1));
    break;
  }
  return true;
}

// The ground explosions 285 to 288 and the air explosion 289.
bool FxCreateExplosion(NativeContext& context, const NativeInfo& row, std::uint32_t address) {
  NativeArgs args(address);
  game::LevelData* level = context.level;
  if (level == nullptr) return true;
  const char* name = args.String(0);
  switch (row.index) {
    case 285: level->CreateExplosionAt(name, 0); break;
    case 286: level->CreateExplosionAt(name, 6); break;
    case 287: level->CreateExplosionAt(name, 8); break;
    case 288: level->CreateExplosionAt(name, 7); break;
    default: level->CreateAirExplosion(name); break;
  }
  return true;
}

// ZsSetLaserSpeed (definition name, speed).
bool FxSetLaserSpeed(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::LevelData* level = context.level;
  const char* name = args.String(0);
  if (level == nullptr || level->Defs == nullptr || name == nullptr) return true;
  game::Def* def = level->Defs->Find(name);
  if (def == nullptr || !def->IsKind(game::DefKind::Projectile)) return true;
  if (auto* projectile = dynamic_cast<game::ProjectileDef*>(def)) projectile->Speed = args.Float(1);
  return true;
}

// ZsCreateSmoke (size 0 to 5, target) and ZsCreateWood (target): the effect at the target,
// blowing along its Y axis.
bool FxCreateSmokeOrWood(NativeContext& context, const NativeInfo& row, std::uint32_t address) {
  NativeArgs args(address);
  game::LevelData* level = context.level;
  LevelTriggerManager* table = GetTriggers(context);
  const bool smoke = row.index == 293;
  Trigger* entry = ResolveTarget(context, args.Word(smoke ? 1 : 0));
  if (level == nullptr || level->Defs == nullptr || table == nullptr || entry == nullptr) return true;
  game::Def* def = nullptr;
  if (smoke) {
    const std::uint32_t size = args.Word(0);
    if (size > 5) return true;
    def = level->Defs->Find(kFxSmokeDefNames[size]);
  } else {
    def = level->Defs->Find("effect_wood");
    if (def != nullptr && !def->IsKind(game::DefKind::Emitter)) def = nullptr;
  }
  if (def == nullptr) return true;
  def->SpawnEffect(*level, table->GetPosition(entry), table->GetRotation(entry).GetColumn(1));
  return true;
}

// ZsCreateFire (target): a bonfire with an orange light, owned by the stage of its room.
bool FxCreateFire(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::LevelData* level = context.level;
  LevelTriggerManager* table = GetTriggers(context);
  Trigger* entry = ResolveTarget(context, args.Word(0));
  if (level == nullptr || level->Defs == nullptr || table == nullptr || entry == nullptr) return true;
  game::Def* def = level->Defs->Find("effect_BonFire");
  if (def == nullptr || !def->IsKind(game::DefKind::Fire)) return true;
  ni::NiPoint3 p = table->GetPosition(entry);
  ni::NiRoom* room = level->Rooms ? level->Rooms->FindRoom(p) : nullptr;
  if (room == nullptr) {
    // A fire placed on the floor may sit just below it: try a little higher.
    p.y += 2.0f;
    room = level->Rooms ? level->Rooms->FindRoom(p) : nullptr;
  }
  game::Owner* owner = level;
  if (game::Stage* stage = level->StageHoldingRoom(room)) owner = stage;
  game::GameObject* fire = def->Spawn(*level, owner, p, ni::NiMatrix3(), nullptr);
  if (fire == nullptr || !level->LightManagerRef || !fire->Node) return true;
  ni::NiPointer<game::LMSource> light;
  level->LightManagerRef->AddSource(light, *level, ni::NiPoint3{}, ni::NiColor{1.0f, 0.5f, 0.0f}, 50.0f, 2, false);
  if (light) fire->Node->AttachChild(light.Get(), true);
  return true;
}

// The fire-circle definition a handle of natives 296 / 297 stands for. `unknown` is raised
// for a non-zero handle that stands for no fire-circle definition of the level.
game::FireCircleDef* FxFireCircleOfHandle(NativeContext& context, std::uint32_t handle, bool& unknown) {
  game::FireCircleDef* found = FindProxyFireCircleDef(context, handle);
  unknown = handle != 0 && found == nullptr;
  return found;
}

bool FxFireCircleGetDef(NativeContext& context, const NativeInfo& row, std::uint32_t address) {
  NativeArgs args(address);
  game::LevelData* level = context.level;
  game::FireCircleDef* def = nullptr;
  if (level != nullptr) {
    bool created = false;
    def = row.index == 296 ? game::ZsFireCircleGetDef(*level, args.String(0))
                           : game::ZsFireCircleCreateDef(*level, args.String(0), created);
  }
  args.ReturnWord(GetProxy(context, def));
  return true;
}

// ZsFireCircleCopyDef (destination handle, source handle).
bool FxFireCircleCopyDef(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  bool destinationUnknown = false;
  bool sourceUnknown = false;
  game::FireCircleDef* destination = FxFireCircleOfHandle(context, args.Word(0), destinationUnknown);
  game::FireCircleDef* source = FxFireCircleOfHandle(context, args.Word(1), sourceUnknown);
  if (destinationUnknown || sourceUnknown) {
    ReportNotPorted("ZsFireCircleCopyDef with a definition natives 296 / 297 did not return");
  }
  game::ZsFireCircleCopyDef(destination, source);
  return true;
}

// ZsFireCircleCreate (instance name, target name, definition handle).
bool FxFireCircleCreate(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  bool unknown = false;
  game::FireCircleDef* def = FxFireCircleOfHandle(context, args.Word(2), unknown);
  if (unknown) ReportNotPorted("ZsFireCircleCreate with a definition natives 296 / 297 did not return");
  if (game::LevelData* level = context.level) game::ZsFireCircleCreate(*level, args.String(0), args.String(1), def);
  return true;
}

bool FxFireCircleDestroy(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  if (game::LevelData* level = context.level) game::ZsFireCircleDestroy(*level, args.String(0));
  return true;
}

bool FxSetFireToPyrriksHead(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  if (game::LevelData* level = context.level) game::ZsSetFireToPyrriksHead(*level, args.String(0));
  return true;
}

bool FxPutOutFireInPyrriksHead(NativeContext& context, const NativeInfo&, std::uint32_t) {
  if (game::LevelData* level = context.level) game::ZsPutOutFireInPyrriksHead(*level);
  return true;
}

// ZsCreateStaticRippleDef (static definition name, texture name, unused): every static
// definition of that name gets a ripple definition "<name>Ripple" for its floating instances.
bool FxCreateStaticRippleDef(NativeContext& context, const NativeInfo&, std::uint32_t address) {
  NativeArgs args(address);
  game::LevelData* level = context.level;
  const char* name = args.String(0);
  const char* texture = args.String(1);
  if (level == nullptr || level->Defs == nullptr || name == nullptr) return true;
  // Collected first: each new ripple definition joins the list being walked.
  std::vector<game::StaticDef*> statics;
  for (const std::unique_ptr<game::Def>& def : level->Defs->Defs) {
    if (!def || def->Name.empty() || !def->IsKind(game::DefKind::Static) || !EqualsIgnoreCase(def->Name, name)) continue;
    if (auto* s = dynamic_cast<game::StaticDef*>(def.get())) statics.push_back(s);
  }
  for (game::StaticDef* s : statics) {
    const std::string rippleName = s->Name + "Ripple";
    if (game::RippleDef* ripple = game::CreateRippleDef(*level, rippleName.c_str(), texture, 0.0f)) s->Ripple = ripple;
  }
  return true;
}

// ZsCreateFireball, ZsCreateFireballOffset (target, dx, dy, dz) and ZsCreateLaser: the shot
// at the target, turned as it is, owned by the level.
bool FxCreateShot(NativeContext& context, const NativeInfo& row, std::uint32_t address) {
  NativeArgs args(address);
  game::LevelData* level = context.level;
  LevelTriggerManager* table = GetTriggers(context);
  if (level == nullptr || level->Defs == nullptr || table == nullptr) return true;
  game::Def* def = level->Defs->Find(row.index == 307 ? "qwerty_laser" : "fireball");
  Trigger* entry = def != nullptr ? ResolveTarget(context, args.Word(0)) : nullptr;
  if (entry == nullptr) return true;
  ni::NiPoint3 p = table->GetPosition(entry);
  if (row.index == 306) p = p + ni::NiPoint3{args.Float(1), args.Float(2), args.Float(3)};
  // An offset of any bits (a NaN, an infinity) gives no place for the shot: none is made.
  if (!p.IsFinite()) return true;
  def->Spawn(*level, level, p, table->GetRotation(entry), nullptr);
  return true;
}

// ZsLevel5SpawnWasp, ZsLevel5SpawnWaspBox (box name) and ZsLevel5DeleteWasps: the level-5
// wasps. A box name holds for the one spawn it comes with; the next wasp uses the default box.
bool FxLevel5Wasps(NativeContext& context, const NativeInfo& row, std::uint32_t address) {
  NativeArgs args(address);
  game::LevelData* level = context.level;
  if (level == nullptr) return true;
  if (row.index == 308) {
    game::ZsLevel5SpawnWasp(*level);
  } else if (row.index == 309) {
    game::ZsLevel5SpawnWaspBox(*level, args.String(0));
  } else {
    game::ZsLevel5DeleteWasps(*level);
  }
  return true;
}

constexpr NativeEntry kEffectEntries[] = {
    {0, 272, FxSetFixedLight},
    {0, 273, FxSetFixedLight},
    {0, 278, FxPartCopyDef},
    {0, 279, FxPartChangeInstDef},
    {0, 284, FxSetParticlesEnable},
    {0, 285, FxCreateExplosion},
    {0, 286, FxCreateExplosion},
    {0, 287, FxCreateExplosion},
    {0, 288, FxCreateExplosion},
    {0, 289, FxCreateExplosion},
    {0, 292, FxSetLaserSpeed},
    {0, 293, FxCreateSmokeOrWood},
    {0, 294, FxCreateSmokeOrWood},
    {0, 295, FxCreateFire},
    {0, 296, FxFireCircleGetDef},
    {0, 297, FxFireCircleGetDef},
    {0, 298, FxFireCircleCopyDef},
    {0, 299, FxFireCircleCreate},
    {0, 300, FxFireCircleDestroy},
    {0, 301, FxSetFireToPyrriksHead},
    {0, 302, FxPutOutFireInPyrriksHead},
    {0, 303, FxCreateStaticRippleDef},
    {0, 305, FxCreateShot},
    {0, 306, FxCreateShot},
    {0, 307, FxCreateShot},
    {0, 308, FxLevel5Wasps},
    {0, 309, FxLevel5Wasps},
    {0, 310, FxLevel5Wasps},
};

}  // namespace

std::span<const NativeEntry> EffectNatives() { return kEffectEntries; }

}  // namespace zov::script::natives

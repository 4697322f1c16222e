// The NPC factory: GenericNPCDef::Spawn picks the kind by the def's whole name.
#include <cstring>
#include <memory>

#include "base/CaseInsensitiveCompare.h"
#include "effects/EffectDefs.h"
#include "npcs/AiAgent.h"
#include "npcs/NpcKinds.h"
#include "npcs/SimpleNpc.h"
#include "scene/NiGeometry.h"
#include "scene/NiProperty.h"
#include "world/DefLibrary.h"
#include "world/DefScene.h"
#include "world/LevelData.h"

namespace zov::game {
namespace {

constexpr const char* kQuibbetNames[] = {"quibbet_1-2", "quibbet_1-4", "quibbet_1-6", "quibbet_2",
                                         "quibbet_3",   "quibbet_4",   "quibbet_5"};

// The level's one lava surface of the LavaMen, made by the first of them from the mesh
// "TM_MeshShape:0" of its model.
void MakeLavaLiquid(GenericNPCDef& def, LevelData& level) {
  if (level.Defs == nullptr || level.Defs->Find("Liquid_LavaMan") != nullptr || !def.Model) return;
  ni::NiAVObject* root = def.Model->GetAt(0);
  auto* shape = dynamic_cast<ni::NiGeometry*>(root != nullptr ? FindObjectByName(root, "TM_MeshShape:0") : nullptr);
  if (shape == nullptr) return;
  // A shape without an alpha property keeps what it has; the liquid is made all the same.
  if (ni::NiProperty* alpha = FindProperty(shape, 0)) alpha->flags &= static_cast<std::uint16_t>(~1u);
  shape->UpdateProperties();
  shape->UpdateEffects();
  shape->UpdateDownward(0.0f, true);
  auto liquid = std::make_unique<LiquidDef>("Liquid_LavaMan");
  liquid->Kind = 7;
  auto* made = static_cast<LiquidDef*>(level.Defs->Add(std::move(liquid)));
  def.liquidObject = made->CreateLiquid(level, &level, shape, 0.0f, 0.0f, 0.0f);
}

// Drops any model made so far and selects the def scene's root `variant` for the next one.
void UseVariant(GenericNpc& npc, std::uint32_t variant) {
  npc.ReleaseModel();
  npc.modelVariant = variant;
}

void SetHealth(GenericNpc& npc, float value) { npc.health = npc.maxHealth = value; }

template <typename Kind>
std::unique_ptr<GenericNpc> Make(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& p, const ni::NiMatrix3& r) {
  return std::make_unique<Kind>(level, def, p, r);
}

std::unique_ptr<GenericNpc> Construct(GenericNPCDef& def, LevelData& level, const ni::NiPoint3& p,
                                      const ni::NiMatrix3& r, const char* instanceName) {
  const std::string& name = def.Name;
  auto is = [&](const char* kind) { return EqualsIgnoreCase(name, kind); };
  auto has = [&](const char* suffix) { return instanceName != nullptr && std::strstr(instanceName, suffix) != nullptr; };
  for (const char* quibbet : kQuibbetNames) {
    if (is(quibbet)) return Make<Quibbet>(level, def, p, r);
  }
  std::unique_ptr<GenericNpc> npc;
  if (is("stormtrooper_mk2")) return Make<StormtrooperMk2>(level, def, p, r);
  if (is("stormtrooper")) return Make<Stormtrooper>(level, def, p, r);
  if (is("chickenwalker")) {
    npc = Make<ChickenWalkerNpc>(level, def, p, r);
    npc->body->skipRayTest = false;
  } else if (is("carnivorous_plant")) {
    npc = Make<CarnivorousPlant>(level, def, p, r);
  } else if (is("high_priest")) {
    npc = Make<HighPriest>(level, def, p, r);
    npc->SetScale(1.25f);
  } else if (is("junkbot")) {
    if (has(":2")) {
      npc = Make<Junkbot2>(level, def, p, r);
      npc->SetScale(1.0f);
      UseVariant(*npc, 1);
    } else {
      npc = Make<Junkbot>(level, def, p, r);
      UseVariant(*npc, 0);
    }
  } else if (is("patrol_guard")) {
    npc = Make<PatrolGuard>(level, def, p, r);
    if (has(":2")) {
      static_cast<PatrolGuard&>(*npc).variant = 1;
      npc->ReleaseModel();
      npc->boundHeight = npc->boundCenter = 1.0f;
      npc->modelVariant = 1;
    } else {
      npc->SetScale(0.8f);
      UseVariant(*npc, 0);
    }
  } else if (is("spinbot")) {
    npc = Make<SpinBot>(level, def, p, r);
  } else if (is("orlam_boss")) {
    npc = Make<OrlamBoss>(level, def, p, r);
  } else if (is("tentacle_dude")) {
    npc = Make<SewerTentacle>(level, def, p, r);
  } else if (is("tank")) {
    npc = Make<Tank>(level, def, p, r);
  } else if (is("rockmonster")) {
    npc = Make<RockMonster>(level, def, p, r);
    SetHealth(*npc, 200.0f);
    npc->SetScale(1.4f);
  } else if (is("lavaman")) {
    MakeLavaLiquid(def, level);
    npc = Make<LavaMan>(level, def, p, r);
    SetHealth(*npc, 100.0f);
    npc->SetScale(1.2f);
  } else if (is("turdman")) {
    if (has(":2")) {
      npc = Make<TurdManBig>(level, def, p, r);
      UseVariant(*npc, 0);
    } else {
      npc = Make<Turdman>(level, def, p, r);
      SetHealth(*npc, 100.0f);
      UseVariant(*npc, 1);
    }
  } else if (is("goonbox")) {
    npc = Make<Goon>(level, def, p, r);
    UseVariant(*npc, has(":4") ? 3 : has(":3") ? 2 : has(":2") ? 1 : 0);
  } else if (is("goonskinny")) {
    npc = Make<Goon>(level, def, p, r);
    UseVariant(*npc, 0);
  } else if (is("goonsneak")) {
    npc = Make<GoonSneak>(level, def, p, r);
  } else if (is("aquafish")) {
    npc = Make<AquaFish>(level, def, p, r);
  } else if (is("warthog")) {
    npc = Make<Warthog>(level, def, p, r);
    npc->SetScale(1.0f);
  } else if (is("toxicwarrior")) {
    if (has(":4")) {
      npc = Make<ToxicWarrior4>(level, def, p, r);
      SetHealth(*npc, 75.0f);
      UseVariant(*npc, 3);
    } else if (has(":3")) {
      npc = Make<ToxicWarrior3>(level, def, p, r);
      SetHealth(*npc, 200.0f);
      UseVariant(*npc, 2);
    } else {
      // The shotgun spread, for every later NPC of this def too.
      def.behaviourKind = 4;
      npc = Make<GenericNpc>(level, def, p, r);
      if (has(":2")) UseVariant(*npc, 1);
    }
  } else if (is("weasel")) {
    if (CharacterAnimation* roll = def.FindAnimation("roll")) roll->damage = 20.0f;
    if (has(":2")) {
      npc = Make<WeaselRoll>(level, def, p, r);
      npc->SetScale(1.0f);
      UseVariant(*npc, 1);
    } else {
      npc = Make<Weasel>(level, def, p, r);
      npc->SetScale(1.6f);
      SetHealth(*npc, 40.0f);
      npc->SetTranslate(p);
    }
  } else if (is("gunturret")) {
    npc = Make<GunTurret>(level, def, p, r);
  } else if (is("owl")) {
    npc = Make<Owl>(level, def, p, r);
  } else if (is("statuehead")) {
    npc = Make<StatueHead>(level, def, p, r);
  } else if (is("skel_hth")) {
    if (has(":3") || has(":2")) {
      npc = Make<SkeletonGuard>(level, def, p, r);
      UseVariant(*npc, has(":3") ? 2 : 1);
    } else {
      npc = Make<GenericNpc>(level, def, p, r);
    }
  } else if (is("skel_ranged")) {
    if (has(":2")) {
      npc = Make<SkeletonKamikaze>(level, def, p, r);
      SetHealth(*npc, 1.0f);
      UseVariant(*npc, 1);
    } else {
      npc = Make<SkeletonRanged>(level, def, p, r);
    }
  } else if (is("destructor")) {
    npc = Make<Destructor>(level, def, p, r);
    npc->body->excludeOwnerModel = true;
    npc->body->skipRayTest = true;
  } else if (is("eyestalk")) {
    npc = Make<EyeStalk>(level, def, p, r);
  } else if (is("crocodile")) {
    auto crocodile = std::make_unique<Crocodile>(level, def, p, r);
    crocodile->sewer = instanceName != nullptr && EqualsIgnoreCase(instanceName, "CSewB_2");
    npc = std::move(crocodile);
  } else {
    npc = Make<GenericNpc>(level, def, p, r);
  }
  return npc;
}

}  // namespace

GameObject* SpawnGenericNpc(GenericNPCDef& def, LevelData& level, Owner* owner, const ni::NiPoint3& position,
                            const ni::NiMatrix3& rotation, const char* instanceName) {
  const bool hasScene = static_cast<bool>(def.Model);
  def.RequestLoad();
  std::unique_ptr<GenericNpc> npc = Construct(def, level, position, rotation, instanceName);
  GenericNpc* made = npc.release();
  made->SetOwner(owner);
  if (hasScene) made->Init();
  if (instanceName != nullptr) made->SetName(instanceName);
  return made;
}

GameObject* GenericNPCDef::Spawn(LevelData& level, Owner* owner, const ni::NiPoint3& position,
                                 const ni::NiMatrix3& rotation, const char* instanceName) {
  return SpawnGenericNpc(*this, level, owner, position, rotation, instanceName);
}

}  // namespace zov::game

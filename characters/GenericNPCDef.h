#pragma once
#include <cstdint>
#include <string>

#include "characters/CharacterDef.h"
#include "world/DefLibrary.h"

namespace zov::game {

class EmitterDef;
class FlareDef;
class LaserDef;
class ProjectileDef;
class SpriteEmitterDef;
struct EmitterParam;
struct LevelServices;

// The definition of every other NPC kind (kind masks 1 and 0x200000): the tuning block that
// the NPC kinds read and their per-kind tuning sets. The block starts with the values a
// kind without tuning has; the kind tuning (npcs/) overwrites them by the definition's name.
class GenericNPCDef : public CharacterDef {
 public:
  using CharacterDef::CharacterDef;
  std::string_view GetTypeName() const override { return "GenericNPCDef"; }
  bool IsKind(int flags) const override { return MaskHolds(DefKind::Character | DefKind::GenericNpc, flags); }
  // The NPC factory (npcs/NpcFactory.cpp).
  GameObject* Spawn(LevelData& level, Owner* owner, const ni::NiPoint3& position, const ni::NiMatrix3& rotation,
                    const char* instanceName) override;

  // --- The kind tuning (npcs/NpcKindTuning.cpp) ---
  // Fills the block below, the sound events and the weapon Defs by the definition's whole
  // name, ignoring ASCII case; an unknown name changes nothing. New Defs go to `defs`.
  static void ApplyKindTuning(GenericNPCDef& def, const LevelServices* options, LevelData* level,
                              const std::string& levelName, DefLibrary::DefList& defs);
  // The pattern with the current language ("English" without a text database) for its %s.
  static void FormatLocalizedPath(std::string& out, const char* pattern, const LevelServices* options);
  static LaserDef* MakeLaserDef(const char* name, LevelData* level, DefLibrary::DefList& defs);
  static SpriteEmitterDef* MakeSpriteEmitterDef(const char* name, DefLibrary::DefList& defs);
  static FlareDef* MakeFlareDef(const char* name, DefLibrary::DefList& defs);
  // `settings`: speed, explode on contact, restitution, lifetime, gravity, radius and the
  // three damages.
  static ProjectileDef* MakeProjectileDef(const char* name, ni::NiAVObject* scene, const float settings[9],
                                          DefLibrary::DefList& defs);
  static void ApplyEmitterRecords(EmitterDef& def, const EmitterParam* records, std::size_t count, LevelData* level);
  // Appends {the options' lookup of the path (0 without one), event id} to the sound events.
  void AddSoundEvent(const std::string& path, std::int32_t eventId, const LevelServices* options);
  using CharacterDef::AddSoundEvent;

  std::int32_t behaviourKind = 0;        // the shot pattern of FireWeapon
  std::int32_t secondBehaviourKind = 0;  // handed to FireWeapon by some kinds
  // The activity range: farther from the camera the NPC neither thinks nor moves, and a
  // dead one goes without drops.
  float alertRadius = 250.0f;
  float soundIntervalMin = 2.0f;  // seconds; the idle call period is drawn between min and max
  float soundIntervalMax = 4.0f;
  Def* primaryWeaponDef = nullptr;    // not owned
  Def* secondaryWeaponDef = nullptr;  // not owned
  Def* muzzleEffectA = nullptr;       // a FlareDef; not owned
  Def* muzzleEffectB = nullptr;       // an emitter Def; not owned
  std::int32_t specialAttackInterval = 30;  // every n-th attack is the special one
  float hitRadius = 3.5f;                   // of the "tip" hit sweep
  bool staticFlag = false;                  // never falls; character type 7
  bool specialAttack = false;
  bool caster = false;
  bool resurrectable = false;
  bool explodesOnDeath = false;
  bool rootMotionA = false;
  bool rootMotionB = false;
  bool rootMotionC = false;  // primary shot requests also wait for the fire event
  bool fireAnytime = false;
  bool fragile = false;
  static constexpr bool fireAnimation = false;  // primary attacks play 89
  static constexpr bool primaryHold = false;
  static constexpr bool secondaryHold = false;
  bool targetable = true;
  bool canBeHit = true;
  float flinchDamage = 100.0f;
  static constexpr float flinchHealthFraction = 0.33f;
  float loopSoundRadius = 50.0f;
  GameObject* liquidObject = nullptr;  // the LavaMan's lava; owned by the level
  // Read by the character update: an NPC counted in the level's enemy list (riders are
  // pushed off it), and the radius of its one-shot voices and surface death sounds.
  bool countedEnemy = true;
  float soundRadius = 100.0f;
};

}  // namespace zov::game

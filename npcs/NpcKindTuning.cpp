// The per-kind tuning of NPC definitions: what makes each kind fight and sound as it does.
// The definitions file gives an NPC little more than its name and char.cfg; the rest is fixed
// here by the definition's whole name (ignoring ASCII case).
#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "base/CaseInsensitiveCompare.h"
#include "characters/GenericNPCDef.h"
#include "effects/EffectTables.h"
#include "effects/EmitterDef.h"
#include "effects/FlareDef.h"
#include "effects/ProjectileDef.h"
#include "gamedata/TextDatabase.h"
#include "scene/NiNode.h"
#include "world/LevelData.h"
#include "world/LevelServices.h"

namespace zov::game {
namespace {

using P = EmitterParam;

// The emitter parameter sets.
const P kToxicSpray[] = {P::Make(6, 0), P::Make(0, 20, 150), P::Make(18, 0.4f), P::Make(9, 10),     P::Make(8, 2),
                         P::Make(4, 0.15f), P::Make(2, 0.2f, 0.6f), P::Make(7, 40), P::Make(16, 1), P::Make(21, 1)};
const P kToxicSmoke[] = {P::Make(20, 1, 1, 0.7f), P::Make(9, 0),         P::Make(17, 0.5f, 1.2f), P::Make(19, 0.5f, 0),
                         P::Make(0, 0, 3),        P::Make(4, 1),         P::Make(5, 0, 0.5f),     P::Make(2, 0.2f, 0.7f),
                         P::Make(16, 0),          P::Make(20, 0, 0, 0),  P::Make(7, 20),          P::Make(10, 1)};
const P kTrooperSpray[] = {P::Make(6, 0), P::Make(0, 0, 10), P::Make(18, 0.5f), P::Make(9, 0),  P::Make(8, 2),
                           P::Make(4, 0.35f), P::Make(2, 0.2f, 0.6f), P::Make(7, 10), P::Make(16, 1), P::Make(21, 1)};
std::vector<P> Snot(int amount) {
  return {P::Make(6, 0),  P::Make(0, 20, 30),        P::Make(17, 0.1f, 0.25f),
          P::Make(9, 50), P::Make(8, 0.5f),          P::Make(4, 0.25f),
          P::Make(2, 5, 5), P::Make(7, static_cast<float>(amount)), P::Make(16, 0)};
}
const P kStatueFire[] = {P::Make(5, 0, 0.5f), P::Make(0, 0, 12), P::Make(17, 1, 2),        P::Make(9, 0.4f), P::Make(8, 2),
                         P::Make(4, 1),       P::Make(2, 0.2f, 0.6f), P::Make(19, 0.4f, 0), P::Make(7, 20),   P::Make(16, 1)};
const P kPyrrikFire[] = {P::Make(6, 0), P::Make(0, 0, 12),      P::Make(17, 2, 4),        P::Make(9, 0), P::Make(8, 2),
                         P::Make(4, 1), P::Make(2, 0.2f, 0.6f), P::Make(19, 0.8f, 0), P::Make(7, 20), P::Make(16, 1)};

// A kind's sound events: a file of the kind's folder, or a path of its own ("sounds/...").
struct SoundRow {
  std::int32_t event;
  const char* file;
};

struct KindSounds {
  const char* kind;
  const char* folder;
  std::vector<SoundRow> rows;
};

std::vector<SoundRow> Repeat(const std::vector<SoundRow>& group, int times) {
  std::vector<SoundRow> out;
  // Reserved up front: growing inside the loop makes GCC 12's optimised build report a
  // memmove past the new block (-Wstringop-overflow, a false positive: GCC bug 106199).
  out.reserve(group.size() * static_cast<std::size_t>(std::max(times, 0)));
  for (int i = 0; i < times; ++i) out.insert(out.end(), group.begin(), group.end());
  return out;
}

std::vector<SoundRow> Join(std::initializer_list<std::vector<SoundRow>> parts) {
  std::vector<SoundRow> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

const std::vector<KindSounds>& SoundTable() {
  static const std::vector<KindSounds> table = [] {
    const SoundRow impactSfx[] = {{2, "ImpactSFX-1.wav"}, {2, "ImpactSFX-2.wav"}, {2, "ImpactSFX-3.wav"}};
    const std::vector<SoundRow> sfx(std::begin(impactSfx), std::end(impactSfx));
    const char* lava = "Sounds/Level3/Generic/Fall-in-lava.wav";
    const char* splash = "sounds/level1/sewers/watersplash.wav";
    const char* walkerImpact1 = "sounds/level1/npc/walker/impact1.wav";
    const char* walkerImpact2 = "sounds/level1/npc/walker/impact2.wav";
    const char* shotgun1 = "sounds/weapons/laser shotgun fire 1.wav";
    const char* lightningHit = "sounds/level3/npc/skeleton2/lightning-hit.wav";
    std::vector<KindSounds> t;
    t.push_back({"turdman", "sounds/level1/npc/mutant/",
                 {{10, "attackroar_1.wav"}, {10, "attackroar_2.wav"}, {10, "attackroar_3.wav"}, {10, "attackroar_4.wav"},
                  {2, "Impact-flesh-1.wav"}, {2, "Impact-flesh-2.wav"}, {2, "Impact_1.wav"}, {2, "Impact_2.wav"},
                  {2, "Impact_3.wav"}, {2, "Impact_4.wav"}, {94, "Ent-Scream.wav"}, {0, "Die-Grunt.wav"},
                  {0, "Die-Grunt2.wav"}, {23, "SlapHit_1.wav"}, {23, "SlapHit_2.wav"}, {23, "SlapHit_3.wav"},
                  {23, "SlapHit_4.wav"}, {20, "BreatheLoop.wav"}, {53, "shake.wav"}, {19, "Laugh-mad.wav"},
                  {19, "Laugh-goofy.wav"}, {19, "Laugh-goofy-2.wav"}, {74, splash}}});
    t.push_back({"lavaman", "sounds/level3/npc/lavaman/",
                 Join({{{10, "attack1.wav"}, {10, "attack2.wav"}, {0, "die1.wav"}, {0, "die2.wav"}},
                       Repeat({{0, "dieSFX.wav"}}, 4),
                       {{2, "Impact1.wav"}, {2, "Impact2.wav"}, {2, "Impact3.wav"}, {2, "Impact4.wav"}},
                       Repeat(sfx, 3),
                       {{23, "Growl1.wav"}, {23, "Growl2.wav"}, {23, "Growl3.wav"}, {19, "laugh1.wav"},
                        {19, "laugh2.wav"}, {124, "burn-loop.wav"}, {73, lava}}})});
    t.push_back({"rockmonster", "sounds/level2/npc/rockmonster/",
                 Join({{{10, "attack1.wav"}, {10, "attack2.wav"}, {0, "die1.wav"}, {0, "die2.wav"}, {29, "HitRock.wav"},
                        {2, "Impact1.wav"}, {2, "Impact2.wav"}, {2, "Impact3.wav"}, {2, "Impact4.wav"}},
                       Repeat(sfx, 3),
                       {{23, "Growl1.wav"}, {23, "Growl2.wav"}, {23, "Growl3.wav"}, {19, "laugh1.wav"},
                        {19, "laugh2.wav"}, {50, "Land.wav"}}})});
    t.push_back({"tentacle_dude", "sounds/level1/npc/sewertentacle/",
                 {{4, "attack.wav"}, {2, "impact.wav"}, {16, "idle-1.wav"}, {16, "idle-2.wav"}, {16, "idle-3.wav"},
                  {53, "shake_loop.wav"}}});
    t.push_back({"toxicwarrior", "sounds/level1/npc/maskedman/",
                 {{4, shotgun1}, {5, "sounds/weapons/laser shotgun fire 2.wav"}, {6, "sounds/level1/walker/rocket.wav"},
                  {2, "damage1.wav"}, {2, "damage2.wav"}, {2, "damage3.wav"}, {0, "Die-scream 1.wav"},
                  {0, "Die-scream 2.wav"}, {20, "breathe-loop.wav"}, {72, "fizzle.wav"}, {19, "laugh.wav"},
                  {94, "hey-1.wav"}, {94, "hey-2.wav"}, {74, splash}}});
    t.push_back({"gunturret", "", {{4, shotgun1}, {2, walkerImpact1}, {2, walkerImpact2}}});
    t.push_back({"chickenwalker", "",
                 {{0, "sounds/level1/npc/walker/die.wav"}, {4, shotgun1}, {2, walkerImpact1}, {2, walkerImpact2}}});
    t.push_back({"stormtrooper", "sounds/level1/npc/stormtrooper/",
                 {{4, "sounds/weapons/laser pistol fire 1.wav"}, {4, "sounds/weapons/laser pistol fire 2.wav"},
                  {2, "impact1.wav"}, {2, "impact2.wav"}, {21, "hoverloop.wav"}}});
    t.push_back({"goonskinny", "sounds/level1/npc/goonskinny/",
                 {{4, "fire.wav"}, {2, "impact1.wav"}, {2, "impact2.wav"}, {0, "death.wav"}}});
    t.push_back({"goonbox", "sounds/level1/npc/goonbox/",
                 {{4, "fire.wav"}, {10, "gas-fire.wav"}, {2, "damage1.wav"}, {2, "damage2.wav"}, {2, "damage3.wav"},
                  {0, "death.wav"}, {21, "track_loop.wav"}}});
    t.push_back({"warthog", "sounds/level1/npc/warthog/",
                 {{4, "attack1-1.wav"}, {2, "damage1.wav"}, {2, "damage2.wav"}, {2, "damage3.wav"}, {0, "die1.wav"},
                  {0, "die2.wav"}, {16, "1.wav"}, {16, "2.wav"}, {16, "3.wav"}}});
    t.push_back({"goonsneak", "sounds/level1/npc/goonsneak/",
                 {{4, "throw.wav"}, {2, "damage1.wav"}, {2, "damage2.wav"}, {2, "damage3.wav"}, {0, "death.wav"},
                  {18, "laugh.wav"}, {18, "laugh-2.wav"}}});
    t.push_back({"crocodile", "sounds/level1/npc/crocodile/",
                 {{16, "idle-roar1.wav"}, {16, "idle-roar2.wav"}, {17, "jump-roar1.wav"}, {17, "jump-roar2.wav"}}});
    t.push_back({"eyestalk", "sounds/level1/npc/eyestalk/", {{4, "fire.wav"}, {0, "die.wav"}}});
    t.push_back({"weasel", "sounds/level2/npc/canyoncreature/",
                 {{4, "shoot-1.wav"}, {4, "shoot-2.wav"}, {2, "damage-1.wav"}, {2, "damage-2.wav"}, {2, "damage-3.wav"},
                  {2, "damage-4.wav"}, {0, "die-1.wav"}, {0, "die-2.wav"}, {50, "sounds/level2/npc/CanyonCreature/Land.wav"},
                  {51, "sounds/level2/npc/CanyonCreature/Jump.wav"}, {25, "Impact-shoulder.wav"},
                  {24, "Impact-Spin-1.wav"}, {24, "Impact-Spin-2.wav"}, {26, "Impact-Butt.wav"}, {18, "laugh-1.wav"},
                  {18, "laugh-2.wav"}, {92, "warning.wav"}, {52, "Roll_loop.wav"}}});
    t.push_back({"junkbot", "sounds/level2/npc/junkbot/",
                 {{10, "blade.wav"}, {11, "drill.wav"}, {2, "damage1.wav"}, {2, "damage2.wav"}, {2, "damage3.wav"},
                  {0, "die.wav"}, {21, "trackloop.wav"}}});
    t.push_back({"carnivorous_plant", "",
                 {{16, "sounds/level2/npc/plant/idle-1.wav"}, {16, "sounds/level2/npc/plant/idle-2.wav"},
                  {125, "Sounds/Level2/NPC/plant/Chew-Krosso.wav"}, {125, "Sounds/Level2/NPC/plant/Chew-Krosso2.wav"},
                  {126, "Sounds/Level2/NPC/plant/Spit.wav"}}});
    t.push_back({"cactusmonster", "", {{10, "sounds/level2/npc/cactus/whip.wav"}}});
    t.push_back({"stormtrooper_mk2", "sounds/level2/npc/Stormtrooper_MKII/",
                 {{4, "Grenade-fire.wav"}, {2, "Impact1.wav"}, {2, "Impact2.wav"}, {0, "die-land.wav"},
                  {0, "die-land2.wav"}, {20, "HoverLoop.wav"}}});
    t.push_back({"orlam_boss", "", {{4, "sounds/level2/npc/orlam/fire.wav"}}});
    t.push_back({"tank", "sounds/level2/npc/Tesk_Tank/",
                 {{4, "attack1-1.wav"}, {5, "attack2-1.wav"}, {2, "damage.wav"}, {0, "xplo-big-1.wav"},
                  {21, "sounds/level2/npc/tesk_tank/moveloop.wav"}, {23, "sounds/level2/Krosso/Hit-metal-1.wav"},
                  {23, "sounds/level2/Krosso/Hit-metal-2.wav"}}});
    t.push_back({"owl", "sounds/level1/npc/owl/", {{16, "idle_1.wav"}, {16, "idle_2.wav"}, {2, "Hit.wav"}}});
    t.push_back({"statuehead", "",
                 {{4, "sounds/level3/npc/pyrrik/fireball-throw.wav"},
                  {23, "sounds/level3/npc/statue/Fireball-yssel-impact.wav"},
                  {90, "sounds/level3/npc/statue/Statue-turn.wav"}}});
    t.push_back({"high_priest", "sounds/level3/npc/high_priest/",
                 {{10, "Attack1.wav"}, {11, "Attack2.wav"}, {4, "Sounds/Level3/NPC/Skeleton2/Lightning-Fire.wav"},
                  {80, "Summon.wav"}, {81, "ChantOneshot.wav"}, {0, "Death.wav"}, {73, lava}}});
    t.push_back({"skel_hth", "sounds/level3/npc/skeleton1/",
                 {{23, "Flesh-1.wav"}, {23, "Flesh-2.wav"}, {2, "Impact-1.wav"}, {2, "Impact-2.wav"}, {19, "laugh.wav"},
                  {19, "laugh-2.wav"}, {10, "Attack-1.wav"}, {10, "Attack-2.wav"}, {10, "Attack-3.wav"}, {73, lava}}});
    t.push_back({"skel_ranged", "sounds/level3/npc/Kamikaze_Skeleton/",
                 {{23, lightningHit}, {2, "sounds/level3/npc/skeleton2/Take-Hit-1.wav"},
                  {2, "sounds/level3/npc/skeleton2/Take-Hit-2.wav"}, {19, "sounds/level3/npc/skeleton1/laugh.wav"},
                  {19, "sounds/level3/npc/skeleton1/laugh-2.wav"}, {103, "Tick.wav"}, {104, "Mad-loop.wav"},
                  {104, "Madlaugh-loop.wav"}, {73, lava}}});
    t.push_back({"patrol_guard", "",
                 {{107, "sounds/level5/npc/patrolguard/click1-2.wav"}, {108, "sounds/level5/npc/patrolguard/click3.wav"},
                  {109, "sounds/level5/npc/patrolguard_small/clickbeep.wav"},
                  {110, "sounds/level5/npc/patrolguard/xplo.wav"}, {111, "sounds/level5/npc/patrolguard_small/xplo.wav"},
                  {106, "sounds/level5/npc/patrolguard/loop.wav"}, {112, "sounds/level5/npc/patrolguard_small/loop.wav"},
                  {113, "sounds/level5/npc/patrolguard/AlarmLoop.wav"}}});
    t.push_back({"spinbot", "",
                 {{110, "sounds/level5/npc/patrolguard/xplo.wav"}, {106, "sounds/level5/npc/patrolguard/loop.wav"},
                  {113, "sounds/level5/npc/patrolguard/AlarmLoop.wav"}}});
    t.push_back({"destructor", "sounds/level5/npc/destructor/",
                 {{4, "laser.wav"}, {5, "missile-launch.wav"}, {2, "impact-1.wav"}, {2, "impact-2.wav"},
                  {2, "impact-3.wav"}, {2, "grunt-1.wav"}, {2, "grunt-2.wav"}, {3, "BulletBounce-1.wav"},
                  {3, "BulletBounce-2.wav"}, {3, "BulletBounce-3.wav"}, {19, "Laugh.wav"}, {92, "DestAlarm.wav"}}});
    for (const char* quibbet : {"quibbet_1-2", "quibbet_1-4", "quibbet_1-6", "quibbet_2", "quibbet_3", "quibbet_4",
                                "quibbet_5"}) {
      t.push_back({quibbet, "sounds/pickups/quibbet/",
                   {{20, "loop_idle.wav"}, {22, "loop_free.wav"}, {0, "cagecrash.wav"}, {121, "QuibbetPling.wav"}}});
    }
    return t;
  }();
  return table;
}

void AddKindSounds(GenericNPCDef& def, const LevelServices* options) {
  for (const KindSounds& kind : SoundTable()) {
    if (!EqualsIgnoreCase(def.Name, kind.kind)) continue;
    for (const SoundRow& row : kind.rows) {
      const bool ownPath = std::strlen(row.file) >= 7 && EqualsIgnoreCase(std::string_view(row.file, 7), "sounds/");
      def.AddSoundEvent(ownPath ? std::string(row.file) : std::string(kind.folder) + row.file, row.event, options);
    }
    return;
  }
}

std::uint32_t LookUpSound(const LevelServices* options, const char* path) {
  return options != nullptr && options->loadSound ? options->loadSound(path, 0) : 0u;
}

// What the weapon sets need of the level: effect nodes as NiNodes, textures.
struct Builder {
  GenericNPCDef& def;
  const LevelServices* options;
  LevelData* level;
  DefLibrary::DefList& defs;

  ni::NiNode* Node(const char* name) const {
    return level != nullptr ? dynamic_cast<ni::NiNode*>(level->FindEffectNode(name)) : nullptr;
  }
  ni::NiSourceTexture* Texture(const char* name) const { return level != nullptr ? level->FindTexture(name) : nullptr; }

  LaserDef* Laser(const char* name) { return GenericNPCDef::MakeLaserDef(name, level, defs); }
  // A sprite emitter with the texture and the records.
  SpriteEmitterDef* Sprites(const char* name, const char* texture, const P* records, std::size_t count) {
    SpriteEmitterDef* emitter = GenericNPCDef::MakeSpriteEmitterDef(name, defs);
    emitter->SetTexture(texture, level);
    GenericNPCDef::ApplyEmitterRecords(*emitter, records, count, level);
    return emitter;
  }
  template <std::size_t N>
  SpriteEmitterDef* Sprites(const char* name, const char* texture, const P (&records)[N]) {
    return Sprites(name, texture, records, N);
  }
  ProjectileDef* Projectile(const char* name, const char* node, std::initializer_list<float> settings) {
    float values[9] = {};
    std::size_t i = 0;
    for (float v : settings) values[i++] = v;
    return GenericNPCDef::MakeProjectileDef(name, Node(node), values, defs);
  }
  void TrooperFlare() {
    FlareDef* flare = GenericNPCDef::MakeFlareDef("TrooperFlare", defs);
    flare->PresetSize = flare->LiveSize = 0.1f;
    flare->EffectNode = Node("Trooper_muzzle");
    def.muzzleEffectA = flare;
  }
  static void Colour(LaserDef& laser, float r, float g, float b) {
    laser.Colour[0] = r, laser.Colour[1] = g, laser.Colour[2] = b;
  }
  // The trooper laser of W2, W4, W5 and W6.
  LaserDef* TrooperLaser(const char* scene, float damage) {
    LaserDef* laser = Laser("trooper laser");
    laser->BeamLength = 3.0f;
    laser->Scene = Node(scene);
    laser->LaserDamage = damage;
    return laser;
  }
  void SkeletonBeam(LaserDef& laser) {
    laser.BeamRadius = 1.1f;
    laser.BeamLength = 4.0f;
    laser.Speed = 70.0f;
    laser.SetTextures(Texture("skeleton_beam.tga"), Texture("bolt_glow.tga"));
    laser.Spin = 1.0f;
  }
  void SnotNode() {
    if (ni::NiNode* node = Node("Canyoncreature_shot")) node->velocity.z = 1.5f;
  }
  SpriteEmitterDef* SnotPart(int amount) {
    const std::vector<P> records = Snot(amount);
    return Sprites("effect_snotpart", "U_canyoncreature_snotparticle.tga", records.data(), records.size());
  }

  void Weapons(int set);
};

void Builder::Weapons(int set) {
  switch (set) {
    case 1: {
      LaserDef* laser = Laser("ENEMY-LASERSPAM");
      Colour(*laser, 0.0f, 1.0f, 0.0f);
      laser->LaserDamage = 2.125f;
      laser->BeamRadius = 0.9f;
      laser->BeamLength = 2.0f;
      laser->Falloff = 1.0f;
      laser->Range = 200.0f;
      def.primaryWeaponDef = laser;
      def.muzzleEffectB = Sprites("Particles", "Toxicman_weaponparticle.tga", kToxicSpray);
      ProjectileDef* rocket = Projectile("toxic_rocket", "Toxic_Rocket", {1.5f, 1, 0, 5.0f, 0, 20.0f, 50.0f, 35.0f, 20.0f});
      rocket->TrailEffect = Sprites("effect_toxicsmoke", "smoke.tga", kToxicSmoke);
      rocket->LoopSound = LookUpSound(options, "sounds/level1/npc/maskedman/RocketTravel-loop.wav");
      def.secondaryWeaponDef = rocket;
      break;
    }
    case 2:
      def.primaryWeaponDef = TrooperLaser("Trooper_laser", 10.0f);
      TrooperFlare();
      def.muzzleEffectB = Sprites("effect_toxicpart", "Trooper_weaponparticle.tga", kTrooperSpray);
      break;
    case 3: {
      LaserDef* laser = Laser("ChickenLaser");
      laser->BeamLength = 15.0f;
      laser->LaserDamage = 75.0f;
      Colour(*laser, 0.1f, 0.25f, 1.0f);
      laser->BeamRadius = 2.0f;
      def.primaryWeaponDef = laser;
      break;
    }
    case 4: {
      LaserDef* laser = TrooperLaser("Stormtrooper_laser", 10.0f);
      Colour(*laser, 1.0f, 0.2f, 0.2f);
      def.primaryWeaponDef = laser;
      TrooperFlare();
      def.muzzleEffectB = Sprites("effect_toxicpart", "Trooper_weaponparticle.tga", kTrooperSpray);
      break;
    }
    case 5:
    case 6: {
      LaserDef* laser = TrooperLaser("Trooper_laser", 8.0f);
      Colour(*laser, 1.0f, 0.2f, 0.2f);
      def.primaryWeaponDef = laser;
      TrooperFlare();
      def.muzzleEffectB = Sprites("effect_toxicpart", "Trooper_weaponparticle.tga", kTrooperSpray);
      if (set == 5) laser->SparkEmitter = Sprites("effect_toxicpart", "Trooper_weaponparticle.tga", kTrooperSpray);
      break;
    }
    case 7:
      def.primaryWeaponDef = Projectile("granate", "Granate", {2.0f, 0, 0.6f, 2.5f, 6.0f, 15.0f, 100.0f, 50.0f, 25.0f});
      break;
    case 8: {
      SnotNode();
      ProjectileDef* shot =
          Projectile("eyestalk", "Canyoncreature_shot", {0.75f, 1, 0.1f, 10.0f, 0.75f, 5.0f, 15.0f, 15.0f, 15.0f});
      shot->Gravity *= 0.6f;
      shot->ImpactEffect = SnotPart(0);
      def.primaryWeaponDef = shot;
      break;
    }
    case 9: {
      SnotNode();
      ProjectileDef* shot =
          Projectile("snot", "Canyoncreature_shot", {1.0f, 1, 0.1f, 10.0f, 1.0f, 5.0f, 10.0f, 10.0f, 10.0f});
      shot->ImpactEffect = SnotPart(25);
      def.primaryWeaponDef = shot;
      break;
    }
    case 10: {
      ProjectileDef* shot =
          Projectile("flower", "Flowerplant_shot", {1.0f, 1, 0.1f, 10.0f, 1.0f, 5.0f, 3.0f, 3.0f, 3.0f});
      shot->Gravity *= 0.6f;
      shot->ImpactEffect = SnotPart(0);
      def.primaryWeaponDef = shot;
      break;
    }
    case 11:
      def.primaryWeaponDef = Projectile("granate", "Granate", {2.0f, 0, 0.6f, 2.5f, 5.0f, 18.0f, 100.0f, 50.0f, 25.0f});
      break;
    case 12: {
      LaserDef* laser = Laser("Orlam_Laser");
      laser->BeamLength = 20.0f;
      laser->Speed = 300.0f;
      laser->Scene = Node("Orlam_shot");
      laser->LaserDamage = 8.0f;
      def.primaryWeaponDef = laser;
      TrooperFlare();
      def.muzzleEffectB = Sprites("effect_toxicpart", "Trooper_weaponparticle.tga", kTrooperSpray);
      break;
    }
    case 13: {
      LaserDef* laser = Laser("TankFx_Laser");
      laser->BeamLength = 2.0f;
      laser->Scene = Node("Tank_projectile");
      laser->LaserDamage = 25.0f;
      laser->Speed = 150.0f;
      laser->ImpactSound = LookUpSound(options, "sounds/level2/npc/Tesk_Tank/Fireball-impact.wav");
      laser->LoopSound = LookUpSound(options, "sounds/level2/npc/Tesk_Tank/Fireball-burnloop.wav");
      def.primaryWeaponDef = laser;
      FlareDef* nozzle = GenericNPCDef::MakeFlareDef("TankFx_LaserNozzle", defs);
      nozzle->PresetSize = nozzle->LiveSize = 0.4f;
      nozzle->EffectNode = Node("Tank_Muzzlefire");
      def.muzzleEffectA = nozzle;
      break;
    }
    case 14: {
      LaserDef* laser = Laser("Statue_Laser");
      laser->ImpactSound = LookUpSound(options, "sounds/level3/npc/statue/Fireball-other-impact.wav");
      laser->LoopSound = LookUpSound(options, "sounds/level3/npc/pyrrik/Fireball-burnloop.wav");
      laser->BeamLength = 1.0f;
      laser->Scene = Node("Lava_ball");
      laser->LaserDamage = 10.0f;
      laser->FireTrail = 1;
      laser->SparkEmitter = Sprites("effect_toxicpart", "Pyrrik_fireparticle.tga", kStatueFire);
      def.primaryWeaponDef = laser;
      break;
    }
    case 15:
    case 16: {
      const bool priest = set == 15;
      LaserDef* laser = Laser(priest ? "priest_spell" : "skeleton laser");
      laser->ImpactSound = LookUpSound(options, "sounds/level3/npc/skeleton2/lightning-hit.wav");
      laser->Colour[0] = priest ? 1.0f : 0.0f;
      laser->Colour[2] = priest ? 0.0f : 1.0f;
      laser->LaserDamage = priest ? 25.0f : 10.0f;
      SkeletonBeam(*laser);
      def.primaryWeaponDef = laser;
      break;
    }
    case 17: {
      LaserDef* laser = Laser("fireball_pyrrik");
      laser->LoopSound = LookUpSound(options, "sounds/level3/npc/pyrrik/Fireball-burnloop.wav");
      laser->ImpactSound = LookUpSound(options, "sounds/level3/npc/pyrrik/Fireball-impact.wav");
      laser->BeamLength = 2.0f;
      laser->Scene = Node("Lava_ball");
      laser->LaserDamage = 10.0f;
      laser->FireTrail = 1;
      laser->SparkEmitter = Sprites("effect_toxicpart", "Pyrrik_fireparticle.tga", kPyrrikFire);
      def.primaryWeaponDef = laser;
      break;
    }
    case 18: {
      LaserDef* laser = Laser("Destructor_Laser");
      laser->BeamLength = 10.0f;
      laser->Speed = 400.0f;
      laser->Scene = Node("Destructor_projectile");
      laser->LaserDamage = 15.0f;
      def.primaryWeaponDef = laser;
      TrooperFlare();
      ProjectileDef* rocket = Projectile("Destructor_Rocket", "Destructor_rocket",
                                         {2.5f, 1, 0, 10.0f, 0, 20.0f, 5000.0f, 50.0f, 10.0f});
      rocket->LoopSound = LookUpSound(options, "sounds/level5/npc/destructor/missile-flyloop.wav");
      rocket->FireTrail = 1;
      def.secondaryWeaponDef = rocket;
      break;
    }
    default: break;
  }
}

void Roar(GenericNPCDef& def) {
  def.loopSoundRadius = 50.0f;
  def.soundRadius = 100.0f;
  def.rootMotionB = true;
}

void TrooperBasics(GenericNPCDef& def, float activityRange, bool special) {
  def.flinchDamage = 15.0f;
  def.alertRadius = activityRange;
  def.behaviourKind = 2;
  def.specialAttackInterval = 12;
  def.specialAttack = special;
  def.explodesOnDeath = true;
}

// The static kinds that neither count nor can be aimed at.
void Scenery(GenericNPCDef& def) {
  def.countedEnemy = false;
  def.targetable = false;
  def.staticFlag = true;
}

// Sets the kind's fields; the weapon set to build, 0 for none; false for an unknown name.
bool TuneFields(GenericNPCDef& def, const LevelServices* options, const std::string& levelName, int& weapons) {
  auto is = [&](const char* kind) { return EqualsIgnoreCase(def.Name, kind); };
  weapons = 0;
  if (is("turdman")) {
    Roar(def), def.alertRadius = 175.0f;
  } else if (is("lavaman")) {
    Roar(def), def.alertRadius = 400.0f;
  } else if (is("rockmonster")) {
    Roar(def), def.alertRadius = 200.0f;
  } else if (is("tentacle_dude")) {
    def.countedEnemy = false, def.loopSoundRadius = 50.0f, def.soundRadius = 100.0f, def.alertRadius = 150.0f;
    def.staticFlag = true;
  } else if (is("toxicwarrior")) {
    def.loopSoundRadius = 25.0f, def.soundRadius = 100.0f, def.flinchDamage = 15.0f, def.behaviourKind = 1;
    const int draw = options != nullptr && options->random ? options->random() : 0;
    // A negative draw of an outside generator still lands in 5 to 14.
    def.specialAttackInterval = 5 + ((draw % 10) + 10) % 10;
    def.specialAttack = true;
    weapons = 1;
  } else if (is("cosmicray")) {
    def.countedEnemy = false, def.loopSoundRadius = 50.0f, def.soundRadius = 100.0f, def.targetable = false;
    def.staticFlag = true;
  } else if (is("gunturret")) {
    def.canBeHit = false, def.fireAnytime = true, def.staticFlag = true, def.behaviourKind = 2;
    def.alertRadius = 300.0f, def.explodesOnDeath = true;
    weapons = 2;
  } else if (is("chickenwalker")) {
    def.targetable = false, def.alertRadius = 300.0f, def.behaviourKind = 5, def.explodesOnDeath = false;
    weapons = 3;
  } else if (is("stormtrooper")) {
    def.soundRadius = 200.0f, def.loopSoundRadius = 50.0f;
    TrooperBasics(def, 300.0f, true);
    weapons = 4;
  } else if (is("goonskinny") || is("goonbox")) {
    TrooperBasics(def, 200.0f, false);
    weapons = is("goonskinny") ? 5 : 6;
  } else if (is("warthog")) {
    def.fireAnytime = true, def.flinchDamage = 15.0f, def.alertRadius = 200.0f, def.rootMotionB = true;
  } else if (is("goonsneak")) {
    def.flinchDamage = 15.0f, def.alertRadius = 200.0f, def.explodesOnDeath = true, def.behaviourKind = 11;
    weapons = 7;
  } else if (is("aquafish")) {
    def.alertRadius = 200.0f, def.explodesOnDeath = true;
  } else if (is("kfish")) {
    def.alertRadius = 100.0f, def.hitRadius = 1.0f, def.staticFlag = true, def.rootMotionA = true;
  } else if (is("crocodile")) {
    Scenery(def);
    def.alertRadius = 200.0f, def.soundIntervalMin = 8.0f, def.soundIntervalMax = 14.0f;
  } else if (is("hooker1") || is("hooker2") || is("alien_pod")) {
    Scenery(def);
  } else if (is("eyestalk")) {
    def.flinchDamage = 5.0f, def.targetable = true, def.alertRadius = 200.0f, def.staticFlag = true;
    def.behaviourKind = 2;
    weapons = 8;
  } else if (is("weasel")) {
    def.flinchDamage = 15.0f, def.hitRadius = 2.0f, def.rootMotionB = true, def.behaviourKind = 9;
    weapons = 9;
  } else if (is("junkbot")) {
    def.rootMotionC = true;
  } else if (is("carnivorous_plant") || is("cactusmonster")) {
    Scenery(def);
  } else if (is("flowerplant")) {
    Scenery(def);
    def.behaviourKind = 10;
    weapons = 10;
  } else if (is("stormtrooper_mk2")) {
    def.soundRadius = 200.0f, def.loopSoundRadius = 50.0f, def.flinchDamage = 15.0f, def.alertRadius = 300.0f;
    def.explodesOnDeath = true, def.behaviourKind = 11;
    weapons = 11;
  } else if (is("orlam_boss")) {
    def.soundRadius = 600.0f, def.loopSoundRadius = 600.0f, def.fireAnytime = true, def.targetable = false;
    def.countedEnemy = false, def.alertRadius = 400.0f, def.behaviourKind = 12;
    weapons = 12;
  } else if (is("tank")) {
    def.fireAnytime = true, def.targetable = false, def.canBeHit = false, def.alertRadius = 400.0f;
    def.behaviourKind = 2, def.soundRadius = 200.0f;
    weapons = 13;
  } else if (is("owl")) {
    def.countedEnemy = false, def.alertRadius = 200.0f, def.staticFlag = true;
    def.soundIntervalMin = 8.0f, def.soundIntervalMax = 14.0f;
  } else if (is("statuehead")) {
    def.countedEnemy = false, def.behaviourKind = 13, def.alertRadius = 300.0f, def.explodesOnDeath = false;
    def.staticFlag = true;
    weapons = 14;
  } else if (is("high_priest")) {
    def.behaviourKind = 13, def.fireAnytime = true, def.canBeHit = false, def.flinchDamage = 45.0f;
    def.alertRadius = 300.0f, def.caster = true;
    weapons = 15;
  } else if (is("skel_hth")) {
    def.flinchDamage = 0.0f, def.hitRadius = 1.5f, def.alertRadius = 300.0f, def.resurrectable = true;
    def.behaviourKind = 15;
  } else if (is("skel_ranged")) {
    def.flinchDamage = 0.0f, def.hitRadius = 2.5f, def.alertRadius = 300.0f, def.resurrectable = true;
    def.behaviourKind = 14, def.specialAttackInterval = 12;
    weapons = 16;
  } else if (is("pyrrik")) {
    def.targetable = false, def.canBeHit = false, def.alertRadius = 1000.0f, def.behaviourKind = 13;
    weapons = 17;
  } else if (is("mosquito")) {
    def.targetable = false, def.alertRadius = 400.0f;
  } else if (is("pirahna")) {
    def.targetable = false, def.rootMotionA = true;
  } else if (is("kamikaze")) {
  } else if (is("patrol_guard")) {
    def.staticFlag = true, def.flinchDamage = 0.0f, def.fragile = true, def.targetable = false;
    def.alertRadius = 400.0f;
  } else if (is("spinbot")) {
    def.targetable = true, def.canBeHit = false, def.rootMotionB = true, def.flinchDamage = 0.0f;
    def.alertRadius = 400.0f, def.fragile = true;
  } else if (is("destructor")) {
    def.countedEnemy = EqualsIgnoreCase(levelName, "Level5-3");
    def.targetable = false, def.canBeHit = false, def.loopSoundRadius = 400.0f, def.soundRadius = 800.0f;
    def.flinchDamage = 0.0f, def.alertRadius = 400.0f, def.behaviourKind = 16, def.specialAttackInterval = 12;
    def.specialAttack = true, def.explodesOnDeath = true, def.secondBehaviourKind = 17;
    weapons = 18;
  } else if (is("quibbet_1-2") || is("quibbet_1-4") || is("quibbet_1-6") || is("quibbet_2") || is("quibbet_3") ||
             is("quibbet_4") || is("quibbet_5")) {
    def.countedEnemy = false, def.staticFlag = true, def.alertRadius = 200.0f, def.loopSoundRadius = 25.0f;
    def.soundRadius = 50.0f;
  } else {
    return false;
  }
  return true;
}

}  // namespace

void GenericNPCDef::AddSoundEvent(const std::string& path, std::int32_t eventId, const LevelServices* options) {
  AddSoundEvent(LookUpSound(options, path.c_str()), eventId);
}

void GenericNPCDef::FormatLocalizedPath(std::string& out, const char* pattern, const LevelServices* options) {
  if (options != nullptr && options->text != nullptr) {
    out = options->text->FormatPath(pattern);
    return;
  }
  // The same rule as the text database's: "%s" is the language, "%%" a percent sign, and
  // the path is cut to 255 bytes.
  out.clear();
  for (const char* c = pattern; c != nullptr && *c != '\0'; ++c) {
    if (c[0] == '%' && c[1] == 's') {
      out += "English";
      ++c;
    } else if (c[0] == '%' && c[1] == '%') {
      out += '%';
      ++c;
    } else {
      out += *c;
    }
  }
  if (out.size() > 255) out.resize(255);
}

LaserDef* GenericNPCDef::MakeLaserDef(const char* name, LevelData* level, DefLibrary::DefList& defs) {
  auto laser = std::make_unique<LaserDef>(name);
  LaserDef* made = laser.get();
  defs.push_back(std::move(laser));
  made->SetUpDefaults(level, defs);
  return made;
}

SpriteEmitterDef* GenericNPCDef::MakeSpriteEmitterDef(const char* name, DefLibrary::DefList& defs) {
  std::unique_ptr<SpriteEmitterDef> emitter = SpriteEmitterDef::Create();
  emitter->Name = name;
  SpriteEmitterDef* made = emitter.get();
  defs.push_back(std::move(emitter));
  return made;
}

FlareDef* GenericNPCDef::MakeFlareDef(const char* name, DefLibrary::DefList& defs) {
  auto flare = std::make_unique<FlareDef>(name);
  flare->PresetSize = flare->LiveSize = 1.0f;
  FlareDef* made = flare.get();
  defs.push_back(std::move(flare));
  return made;
}

ProjectileDef* GenericNPCDef::MakeProjectileDef(const char* name, ni::NiAVObject* scene, const float settings[9],
                                                DefLibrary::DefList& defs) {
  auto projectile = std::make_unique<ProjectileDef>(name);
  ProjectileDef* made = projectile.get();
  defs.push_back(std::move(projectile));
  std::uint32_t record[9];
  for (int i = 0; i < 9; ++i) record[i] = std::bit_cast<std::uint32_t>(settings[i]);
  record[1] = settings[1] != 0.0f ? 1u : 0u;
  made->Configure(scene, record);
  return made;
}

void GenericNPCDef::ApplyEmitterRecords(EmitterDef& def, const EmitterParam* records, std::size_t count,
                                        LevelData* level) {
  for (std::size_t i = 0; i < count; ++i) EmitterDef::ApplyParameter(def, records[i], level);
}

void GenericNPCDef::ApplyKindTuning(GenericNPCDef& def, const LevelServices* options, LevelData* level,
                                    const std::string& levelName, DefLibrary::DefList& defs) {
  int weapons = 0;
  if (!TuneFields(def, options, levelName, weapons)) return;
  if (weapons != 0) Builder{def, options, level, defs}.Weapons(weapons);
  AddKindSounds(def, options);
  if (EqualsIgnoreCase(def.Name, "pyrrik")) {
    for (const char* pattern : {"sounds/localized/%s/Chars/Pyrrik/laugh-1.wav", "sounds/localized/%s/Chars/Pyrrik/laugh-2.wav",
                                "sounds/localized/%s/Chars/Pyrrik/laugh-3.wav"}) {
      std::string path;
      FormatLocalizedPath(path, pattern, options);
      def.AddSoundEvent(path, 23, options);
    }
  }
}

}  // namespace zov::game

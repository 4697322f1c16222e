// The course's level of arms, "Level6-9": the shotgun, the railgun and the machine gun taken
// up, fired at a block that counts the damage and loaded again by their ammo; then two
// barrels shot and two mines set off, one of each far from the Player and one near it.
#include <cmath>
#include <string>

#include "characters/Player.h"
#include "effects/Destructable.h"
#include "effects/Liquid.h"
#include "effects/Weapon.h"
#include "scene/NiNode.h"
#include "shell/App.h"
#include "tests/fixtures/CourseArmsLevel.h"
#include "tests/shell/CourseCheckPoints.h"
#include "world/LevelData.h"
#include "world/Stage.h"

namespace zov::testing {

using game::app::App;

// Named, not anonymous: the course's files build as one unit, and the names are common.
namespace arms {

// A gun of the route: its def, its ammo counter, the ammo a shot spends, the damage a shot
// does (the shotgun's nine pellets of 7.5 each, at full strength this close), and what its
// ammo pickup gives.
struct Gun {
  const char* def;
  int slot;
  int perShot;
  float damage;
  int reload;
};
constexpr Gun kShotgun{"shotgun", 1, 5, 9 * 7.5f, 20};
constexpr Gun kRailgun{"railgun", 2, 1, 300.0f, 10};
constexpr Gun kMachinegun{"machinegun", 3, 1, 20.0f, 50};
// A gun taken up adds 100 shots to its counter.
constexpr int kTakenAmmo = 100;

bool Living(game::Player* p) { return p != nullptr && p->health > 0.0f; }

game::Weapon* InHand(App& app) {
  game::Player* p = CoursePlayer(app);
  return p != nullptr ? dynamic_cast<game::Weapon*>(p->GetCurrentWeapon()) : nullptr;
}

game::Destructable* Named(App& app, const char* name) {
  game::LevelData* level = app.GetCurrentLevelData();
  for (game::Destructable* d = level != nullptr ? level->Destructables : nullptr; d != nullptr; d = d->NextDestructable) {
    if (d->InstanceName.value_or("") == name) return d;
  }
  return nullptr;
}

// A mine's blast on a character by squared distance: the rings of 5, 10, 15 and 20 units.
float BlastRing(float squared) {
  return squared <= 25.0f ? 80.0f : squared <= 100.0f ? 60.0f : squared <= 225.0f ? 40.0f : squared <= 400.0f ? 20.0f : 0.0f;
}

// The four counters against what the checks before expect; empty when they agree.
std::string Counters(App& app, CourseState& s, const std::string& when) {
  game::Player* p = CoursePlayer(app);
  for (int slot = 0; slot < 4; ++slot) {
    if (p->GetAmmo(slot) != s.arms.ammo[slot]) {
      return Unless(false, app, when + ": ammo counter " + std::to_string(slot) + " at " +
                                    std::to_string(p->GetAmmo(slot)) + ", not " + std::to_string(s.arms.ammo[slot]));
    }
  }
  return std::string();
}

// The gun in hand, its counter up by the gun's 100 and the others as they were.
CheckPoint GunInHand(const Gun& gun) {
  return {[gun](App& app, CourseState&) {
            game::Weapon* w = InHand(app);
            return Living(CoursePlayer(app)) && w != nullptr && w->DefRef->Name == gun.def;
          },
          [gun](App& app, CourseState& s) {
            s.arms.ammo[gun.slot] += kTakenAmmo;
            s.arms.blockHealth = Named(app, "armsBlock")->health;
            return Counters(app, s, std::string(gun.def) + " in hand");
          }};
}

// After A was held at the block and the shots have landed: the ammo spent is whole shots,
// and the block lost the shots' damage.
CheckPoint GunFired(const Gun& gun) {
  return {[gun](App& app, CourseState& s) {
            game::Player* p = CoursePlayer(app);
            return Living(p) && p->GetAmmo(gun.slot) < s.arms.ammo[gun.slot];
          },
          [gun](App& app, CourseState& s) {
            const int ammo = CoursePlayer(app)->GetAmmo(gun.slot);
            const int spent = s.arms.ammo[gun.slot] - ammo;
            s.arms.ammo[gun.slot] = ammo;
            if (spent % gun.perShot != 0) {
              return Unless(false, app, std::to_string(spent) + " ammo spent, not whole shots of " + std::to_string(gun.perShot));
            }
            const float lost = s.arms.blockHealth - Named(app, "armsBlock")->health;
            const float expected = static_cast<float>(spent / gun.perShot) * gun.damage;
            return Unless(std::fabs(lost - expected) < 1e-2f, app,
                          std::string(gun.def) + ": the block lost " + std::to_string(lost) + " to " +
                              std::to_string(spent / gun.perShot) + " shots, not " + std::to_string(expected));
          }};
}

// Its ammo pickup adds the pickup's amount to every gun's counter, its own among them.
CheckPoint GunReloaded(const Gun& gun) {
  return {[gun](App& app, CourseState& s) {
            game::Player* p = CoursePlayer(app);
            return Living(p) && p->GetAmmo(gun.slot) > s.arms.ammo[gun.slot];
          },
          [gun](App& app, CourseState& s) {
            for (int& ammo : s.arms.ammo) ammo += gun.reload;
            return Counters(app, s, std::string(gun.def) + " ammo taken");
          }};
}

// The Player within a little of a floor point.
CheckPoint At(float x, float z) {
  return {[x, z](App& app, CourseState&) {
            game::Player* p = CoursePlayer(app);
            return p != nullptr && Horizontal(p->GetTranslate(), {x, 0.0f, z}) < 0.3f;
          },
          {}};
}

// The Player across the line x = `x` (eastward when `east`) within 2 of z `z`: a walk
// that goes on past the point leaves the Player facing along it once the stick is let go.
CheckPoint Across(float x, float z, bool east) {
  return {[x, z, east](App& app, CourseState&) {
            game::Player* p = CoursePlayer(app);
            if (p == nullptr) return false;
            const ni::NiPoint3 f = p->GetTranslate();
            return std::fabs(f.z - z) < 2.0f && (east ? f.x >= x : f.x <= x);
          },
          {}};
}

// The Player across the line z = `z` northward within 2 of x `x`.
CheckPoint AcrossNorth(float x, float z) {
  return {[x, z](App& app, CourseState&) {
            game::Player* p = CoursePlayer(app);
            if (p == nullptr) return false;
            const ni::NiPoint3 f = p->GetTranslate();
            return std::fabs(f.x - x) < 2.0f && f.z >= z;
          },
          {}};
}

// Records the Player's health and feet before a shot the pad's lines fire after the check.
CheckPoint Aiming(const CheckPoint& at) {
  return {at.reached, [](App& app, CourseState& s) {
            s.arms.health = CoursePlayer(app)->health;
            s.arms.feet = CoursePlayer(app)->GetTranslate();
            return std::string();
          }};
}

// The Player stands still (the stick let go before): a walk begun from here goes straight
// once it has turned, and a blast meets the Player where it stood.
CheckPoint Standing() {
  return {[](App& app, CourseState&) {
            game::Player* p = CoursePlayer(app);
            return Living(p) && std::hypot(p->lastVelocity.x, p->lastVelocity.z) < 0.01f;
          },
          {}};
}

// A barrel's blast: the health lost since the Player stood still to fire (or, while the
// check waits, since the frame before) is 80 x (1 - d / 20) at the Player's distance d from
// the barrel then, and that distance is near (under 10) or far (over 14) as the route means.
CheckPoint BarrelBlast(const char* barrel, bool nearIt) {
  return {[barrel](App& app, CourseState& s) {
            game::Player* p = CoursePlayer(app);
            game::Destructable* d = Named(app, barrel);
            if (p == nullptr || d == nullptr) return false;
            if (d->exploded) return true;
            s.arms.health = p->health;
            s.arms.feet = p->GetTranslate();
            return false;
          },
          [barrel, nearIt](App& app, CourseState& s) {
            game::Player* p = CoursePlayer(app);
            const ni::NiPoint3 d = s.arms.feet - Named(app, barrel)->GetTranslate();
            const float distance = std::sqrt(d.Dot(d));
            const float expected = distance < 20.0f ? (1.0f - distance / 20.0f) * 80.0f : 0.0f;
            const float lost = s.arms.health - p->health;
            if (nearIt ? distance >= 10.0f : distance <= 14.0f) {
              return Unless(false, app, std::string(barrel) + " went off " + std::to_string(distance) + " away, not " +
                                            (nearIt ? "within 10" : "beyond 14"));
            }
            return Unless(std::fabs(lost - expected) < 0.05f, app,
                          std::string(barrel) + " took " + std::to_string(lost) + " health " + std::to_string(distance) +
                              " away, not " + std::to_string(expected));
          }};
}

// The mine's blast: the health lost since the Player's health was last recorded (each frame
// of the wait, or by the check before) is its ring's, at the Player's distance then, and
// that ring is `ring` (far or near).
CheckPoint Blast(const char* mine, float ring) {
  return {[mine](App& app, CourseState& s) {
            game::Player* p = CoursePlayer(app);
            game::Destructable* d = Named(app, mine);
            if (p == nullptr || d == nullptr) return false;
            if (d->exploded) return true;
            s.arms.health = p->health;
            return false;
          },
          [mine, ring](App& app, CourseState& s) {
            game::Player* p = CoursePlayer(app);
            const ni::NiPoint3 d = p->GetTranslate() - Named(app, mine)->GetTranslate();
            const float squared = d.Dot(d);
            const float expected = BlastRing(squared);
            const float lost = s.arms.health - p->health;
            if (expected != ring) {
              return Unless(false, app, std::string(mine) + " went off " + std::to_string(std::sqrt(squared)) +
                                            " away, outside its ring of " + std::to_string(ring));
            }
            return Unless(std::fabs(lost - expected) < 1e-3f, app,
                          std::string(mine) + " took " + std::to_string(lost) + " health " +
                              std::to_string(std::sqrt(squared)) + " away, not " + std::to_string(expected));
          }};
}

// The lava under the fixture "LavaFixture", or null.
game::Liquid* Lava(App& app) {
  game::LevelData* level = app.GetCurrentLevelData();
  if (level == nullptr) return nullptr;
  auto find = [](const game::Owner& owner) -> game::Liquid* {
    for (game::GameObject* o = owner.NextObject(nullptr); o != nullptr; o = owner.NextObject(o)) {
      auto* liquid = dynamic_cast<game::Liquid*>(o);
      if (liquid != nullptr && liquid->Surface && liquid->Surface->GetParent() != nullptr &&
          liquid->Surface->GetParent()->name == "LavaFixture") {
        return liquid;
      }
    }
    return nullptr;
  };
  if (game::Liquid* lava = find(*level)) return lava;
  for (const auto& stage : level->Stages) {
    if (game::Liquid* lava = find(*stage)) return lava;
  }
  return nullptr;
}

// What the Player's lever move holds still: the feet where the move began.
std::string HeldByTheLever(App& app, CourseState& s) {
  game::Player* p = CoursePlayer(app);
  const ni::NiPoint3 f = p->GetTranslate();
  if (!p->IsSequencePlaying("pulllever")) return Unless(false, app, "the lever's move no longer plays");
  return Unless(Horizontal(f, s.arms.leverFeet) < 0.01f && std::fabs(f.y - s.arms.leverFeet.y) < 0.01f, app,
                "the Player moved from " + Point(s.arms.leverFeet) + " while the lever's move played");
}

}  // namespace arms

void AddArmsCheckPoints(CheckPointTable& table) {
  using namespace arms;
  table.insert({
      {"arms_start",
       {[](App& app, CourseState&) {
          return PlayingLevel(app, fixtures::kCourseArmsLevel) && CoursePlayer(app) != nullptr &&
                 Named(app, "armsBlock") != nullptr;
        },
        [](App& app, CourseState& s) {
          for (int slot = 0; slot < 4; ++slot) s.arms.ammo[slot] = CoursePlayer(app)->GetAmmo(slot);
          return Unless(Named(app, "mineFar") != nullptr && Named(app, "mineNear") != nullptr &&
                            Named(app, "mine1") == nullptr && Named(app, "barrelFar") != nullptr &&
                            Named(app, "barrelNear") != nullptr,
                        app, "the mines and barrels are not as the script laid them out");
        }}},
      {"arms_south_west", At(-4.0f, -4.0f)},
      {"shotgun_in_hand", GunInHand(kShotgun)},
      {"arms_shotgun_south_of_the_crate", At(3.0f, -12.0f)},
      {"arms_shotgun_beside_the_crate", At(3.0f, -8.0f)},
      {"arms_firing_with_shotgun", Across(6.0f, -8.0f, true)},
      {"shotgun_fired", GunFired(kShotgun)},
      {"shotgun_reloaded", GunReloaded(kShotgun)},
      {"railgun_in_hand", GunInHand(kRailgun)},
      {"arms_railgun_beside_the_crate", At(3.0f, -8.0f)},
      {"arms_firing_with_railgun", Across(6.0f, -8.0f, true)},
      {"railgun_fired", GunFired(kRailgun)},
      {"railgun_reloaded", GunReloaded(kRailgun)},
      {"arms_north_of_the_firing_point", At(8.0f, -2.0f)},
      {"arms_north_west_of_the_block", At(10.0f, -4.0f)},
      {"machinegun_in_hand", GunInHand(kMachinegun)},
      {"arms_machinegun_beside_the_crate", At(3.0f, -8.0f)},
      {"arms_firing_with_machinegun", Across(6.0f, -8.0f, true)},
      {"machinegun_fired", GunFired(kMachinegun)},
      {"machinegun_reloaded", GunReloaded(kMachinegun)},
      // The barrels: the far one shot from about 17 units south of it, the near one from
      // about 8; then the two health pickups make up for the blasts before the mines'.
      {"arms_standing", Standing()},
      {"arms_standing_to_fire", Aiming(Standing())},
      {"arms_north_of_the_last_ammo", At(-6.0f, 5.0f)},
      {"arms_north_west_of_the_ladder", At(-15.0f, 5.0f)},
      {"arms_south_west_of_the_ladder", At(-15.0f, -3.0f)},
      {"arms_aiming_at_the_far_barrel", AcrossNorth(-15.0f, 1.0f)},
      {"far_barrel_blast", BarrelBlast("barrelFar", false)},
      {"arms_west_of_the_ledge", At(-15.0f, 6.0f)},
      {"arms_south_of_the_near_barrel", At(-7.0f, 6.0f)},
      {"arms_aiming_at_the_near_barrel", AcrossNorth(-7.0f, 10.5f)},
      {"near_barrel_blast", BarrelBlast("barrelNear", true)},
      {"arms_first_health", At(-13.0f, 15.0f)},
      {"arms_second_health", At(-2.0f, 15.0f)},
      {"arms_north_of_the_near_barrel", At(-7.0f, 15.0f)},
      {"arms_north_east", At(6.0f, -2.0f)},
      {"arms_east_of_the_far_mine", At(8.0f, -15.0f)},
      // The shot at the far mine is fired on the pad's lines after this check: the health
      // before the blast is the health here.
      {"arms_aiming_at_the_far_mine", Aiming(Across(3.0f, -15.0f, false))},
      {"far_mine_blast", Blast("mineFar", 20.0f)},
      {"arms_north_east_again", At(6.0f, -2.0f)},
      {"near_mine_blast", Blast("mineNear", 60.0f)},
      // The lever, pulled by the level's script as the Player comes to it: while the move
      // plays the stick pushed and a jump press leave him where it began; then he walks.
      {"lever_pulled",
       {[](App& app, CourseState&) { return Living(CoursePlayer(app)) && CoursePlayer(app)->IsSequencePlaying("pulllever"); },
        [](App& app, CourseState& s) {
          s.arms.leverFeet = CoursePlayer(app)->GetTranslate();
          return std::string();
        }}},
      {"held_by_the_lever", {[](App&, CourseState&) { return true; }, HeldByTheLever}},
      {"lever_let_go",
       {[](App& app, CourseState&) { return !CoursePlayer(app)->IsSequencePlaying("pulllever"); },
        [](App& app, CourseState&) {
          return Unless(CoursePlayer(app)->interacting == 0, app, "the lever's move is over, the Player still held");
        }}},
      {"walks_after_the_lever",
       {[](App& app, CourseState& s) { return Horizontal(CoursePlayer(app)->GetTranslate(), s.arms.leverFeet) > 1.0f; },
        {}}},
      // The lava under its fixture: the view turned away culls the fixture (and counts a
      // culled frame on the lava); back in the chase, with the fixture in view, the lava
      // counts no culled frames and draws into its target every frame again.
      {"lava_out_of_view",
       {[](App& app, CourseState&) {
          game::Liquid* lava = Lava(app);
          return lava != nullptr && lava->Surface->GetParent()->culledFrames != 0;
        },
        [](App& app, CourseState& s) {
          s.arms.lavaInView = 0;
          return Unless(Lava(app)->Surface->culledFrames != 0, app, "the lava counts no culled frame under its culled fixture");
        }}},
      {"lava_in_view_again",
       {[](App& app, CourseState& s) {
          game::Liquid* lava = Lava(app);
          if (lava == nullptr) return false;
          s.arms.lavaInView = lava->Surface->GetParent()->culledFrames == 0 ? s.arms.lavaInView + 1 : 0;
          const bool reached = s.arms.lavaInView > 10;
          if (!reached) s.arms.lavaStamp = lava->FrameStamp;
          return reached;
        },
        [](App& app, CourseState& s) {
          game::Liquid* lava = Lava(app);
          if (lava->Surface->culledFrames != 0) {
            return Unless(false, app, "the lava in view counts " + std::to_string(lava->Surface->culledFrames) + " culled frames");
          }
          return Unless(lava->FrameStamp != s.arms.lavaStamp, app, "the lava in view drew nothing this frame");
        }}},
  });
}

}  // namespace zov::testing

#pragma once
// The 34 NPC kinds that the factory makes from a GenericNPCDef by its name: their
// construction, their own members and their release. What each kind does beyond
// GenericNpc is added by the kinds' own behaviour code.
#include <cstdint>
#include <memory>

#include "npcs/GenericNpc.h"
#include "scene/NiTimeController.h"
#include "world/CharBody.h"

namespace zov::game {

class Def;
class EmitterDef;

// The kinds whose construction and release add nothing of their own.
class AquaFish : public GenericNpc {
 public:
  AquaFish(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation)
      : GenericNpc(level, def, position, rotation) {}
  ~AquaFish() override {
    StopLoopVoices();
    ReleaseModel();
  }
};

class CarnivorousPlant : public GenericNpc {
 public:
  CarnivorousPlant(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation)
      : GenericNpc(level, def, position, rotation) {}
  ~CarnivorousPlant() override {
    StopLoopVoices();
    ReleaseModel();
  }
};

class ChickenWalkerNpc : public GenericNpc {
 public:
  ChickenWalkerNpc(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation)
      : GenericNpc(level, def, position, rotation) {}
  ~ChickenWalkerNpc() override {
    StopLoopVoices();
    ReleaseModel();
  }
};

class Goon : public GenericNpc {
 public:
  Goon(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation)
      : GenericNpc(level, def, position, rotation) {}
  ~Goon() override {
    StopLoopVoices();
    ReleaseModel();
  }
};

class GunTurret : public GenericNpc {
 public:
  GunTurret(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation)
      : GenericNpc(level, def, position, rotation) {}
  ~GunTurret() override {
    StopLoopVoices();
    ReleaseModel();
  }
};

class HighPriest : public GenericNpc {
 public:
  HighPriest(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation)
      : GenericNpc(level, def, position, rotation) {}
  ~HighPriest() override {
    StopLoopVoices();
    ReleaseModel();
  }
};

class Junkbot : public GenericNpc {
 public:
  Junkbot(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation)
      : GenericNpc(level, def, position, rotation) {}
  ~Junkbot() override {
    StopLoopVoices();
    ReleaseModel();
  }
};

class Junkbot2 : public GenericNpc {
 public:
  Junkbot2(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation)
      : GenericNpc(level, def, position, rotation) {}
  ~Junkbot2() override {
    StopLoopVoices();
    ReleaseModel();
  }
};

class Owl : public GenericNpc {
 public:
  Owl(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation)
      : GenericNpc(level, def, position, rotation) {}
  ~Owl() override {
    StopLoopVoices();
    ReleaseModel();
  }
};

class RockMonster : public GenericNpc {
 public:
  RockMonster(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation)
      : GenericNpc(level, def, position, rotation) {}
  ~RockMonster() override {
    StopLoopVoices();
    ReleaseModel();
  }
};

class SkeletonRanged : public GenericNpc {
 public:
  SkeletonRanged(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation)
      : GenericNpc(level, def, position, rotation) {}
  ~SkeletonRanged() override {
    StopLoopVoices();
    ReleaseModel();
  }
};

class StatueHead : public GenericNpc {
 public:
  StatueHead(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation)
      : GenericNpc(level, def, position, rotation) {}
  ~StatueHead() override {
    StopLoopVoices();
    ReleaseModel();
  }
};

class ToxicWarrior3 : public GenericNpc {
 public:
  ToxicWarrior3(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation)
      : GenericNpc(level, def, position, rotation) {}
  ~ToxicWarrior3() override {
    StopLoopVoices();
    ReleaseModel();
  }
};

class ToxicWarrior4 : public GenericNpc {
 public:
  ToxicWarrior4(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation)
      : GenericNpc(level, def, position, rotation) {}
  ~ToxicWarrior4() override {
    StopLoopVoices();
    ReleaseModel();
  }
};

class Warthog : public GenericNpc {
 public:
  Warthog(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation)
      : GenericNpc(level, def, position, rotation) {}
  ~Warthog() override {
    StopLoopVoices();
    ReleaseModel();
  }
};

class Weasel : public GenericNpc {
 public:
  Weasel(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation)
      : GenericNpc(level, def, position, rotation) {}
  ~Weasel() override {
    StopLoopVoices();
    ReleaseModel();
  }
};

class Turdman : public RockMonster {
 public:
  Turdman(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation)
      : RockMonster(level, def, position, rotation) {}
  ~Turdman() override {
    StopLoopVoices();
    ReleaseModel();
  }
};


// The steps of the kinds whose construction or release does more.
class Crocodile : public GenericNpc {
 public:
  Crocodile(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation);
  ~Crocodile() override;

  // The ripple of every crocodile, from the level library's "RippleCroc", turned a quarter.
  static inline Def* rippleDef = nullptr;
  static inline ni::NiMatrix3 rippleRotation;

  float stepOnCooldown = -1.0f;
  bool sewer = false;  // the instance "CSewB_2"
};

class Destructor : public GenericNpc {
 public:
  Destructor(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation);
  ~Destructor() override;

  // A weightless (5, 5, 5) box that takes no contacts and always steps.
  std::unique_ptr<phys::CharBody> secondBody;
};

class EyeStalk : public GenericNpc {
 public:
  EyeStalk(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation);
  ~EyeStalk() override;

  float shotPause = 1.5f;
  float nextShotTime = 0.0f;  // 10 s plus a drawn tenth-second count below 10 s
};

class GoonSneak : public Goon {
 public:
  GoonSneak(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation);
  ~GoonSneak() override;

  ni::NiPointer<ni::NiAVObject> grenade;  // a clone of the level's effect node "Granate"
};

class LavaMan : public GenericNpc {
 public:
  LavaMan(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation);
  ~LavaMan() override;

  ni::NiPointer<ni::NiAVObject> attachedNode;
};

class OrlamBoss : public GenericNpc {
 public:
  OrlamBoss(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation);
  ~OrlamBoss() override;

  // The boss's own operations; its behaviour code gives them their effect.
  virtual void FireCannon() {}
  virtual void SetFacing(const ni::NiMatrix3& facing) { (void)facing; }
};

class PatrolGuard : public GenericNpc {
 public:
  PatrolGuard(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation);
  ~PatrolGuard() override;
};

class Quibbet : public GenericNpc {
 public:
  Quibbet(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation);
  ~Quibbet() override;

  // 1 sunk and still ("quibbet_4", "level4-1"), 2 untouchable ("level1-6"), 3 "level2-6",
  // else 0.
  std::int32_t mode = 0;
  std::int32_t step = -1;
};

class SewerTentacle : public GenericNpc {
 public:
  SewerTentacle(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation);
  ~SewerTentacle() override;

  std::uint32_t retractSound = 0;
};

class SkeletonGuard : public GenericNpc {
 public:
  SkeletonGuard(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation);
  ~SkeletonGuard() override;
};

class SkeletonKamikaze : public GenericNpc {
 public:
  SkeletonKamikaze(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position,
                   const ni::NiMatrix3& rotation);
  ~SkeletonKamikaze() override;
};

class SpinBot : public GenericNpc {
 public:
  SpinBot(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation);
  ~SpinBot() override;
};

class Stormtrooper : public GenericNpc {
 public:
  Stormtrooper(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation);
  ~Stormtrooper() override;

  float angle = 0.0f;  // radians in [0, 2 pi], drawn at construction
};

class StormtrooperMk2 : public Stormtrooper {
 public:
  StormtrooperMk2(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position,
                  const ni::NiMatrix3& rotation);
  ~StormtrooperMk2() override;

  float valueA = 0.0f;
  float valueB = 0.0f;
};

class Tank : public GenericNpc {
 public:
  Tank(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation);
  ~Tank() override;

  std::int32_t state = 1;
  Def* laserEffect = nullptr;        // "TankFx_Laser"
  Def* laserNozzleEffect = nullptr;  // "TankFx_LaserNozzle"
  Def* laserPartEffect = nullptr;    // "TankFx_LaserPart"
  ni::NiPointer<ni::NiTimeController> turretAim;
  ni::NiPointer<ni::NiTimeController> barrelAim;
};

class TurdManBig : public RockMonster {
 public:
  TurdManBig(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation);
  ~TurdManBig() override;

  std::uint32_t shakeSound = 0;
  std::uint32_t shakeVoice = 0;
};

class WeaselRoll : public GenericNpc {
 public:
  WeaselRoll(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation);
  ~WeaselRoll() override;
};

// The NPC factory behind GenericNPCDef::Spawn: the class by the def's whole name, the model
// variant by the instance name's ":2", ":3" or ":4".
GameObject* SpawnGenericNpc(GenericNPCDef& def, LevelData& level, Owner* owner, const ni::NiPoint3& position,
                            const ni::NiMatrix3& rotation, const char* instanceName);
// Installs the factory and the kind tuning into the world's hooks.
void InstallNpcHooks();

}  // namespace zov::game

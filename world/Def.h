#pragma once
#include <string>
#include <string_view>
#include <utility>

#include "scene/NiMath.h"
#include "scene/NiNode.h"
#include "scene/NiPointer.h"

namespace zov::game {

class GameObject;
class LevelData;
class Owner;

// The kind bits of Def::IsKind. A question may combine them: 0x404 is asked of powerups only,
// Pickup of every pickup-like Def, Character of every character Def.
namespace DefKind {
inline constexpr int Character = 0x1;
inline constexpr int Player = 0x2;
inline constexpr int Pickup = 0x4;
inline constexpr int Weapon = 0x8;
inline constexpr int Projectile = 0x10;
inline constexpr int Effect = 0x20;
inline constexpr int Destructable = 0x40;
inline constexpr int Powerup = 0x400;
inline constexpr int Ammo = 0x800;
inline constexpr int Static = 0x1000;
inline constexpr int Shockwave = 0x2000;
inline constexpr int Emitter = 0x4000;
inline constexpr int Impact = 0x8000;
inline constexpr int Ripple = 0x10000;
inline constexpr int Liquid = 0x20000;
inline constexpr int Fire = 0x40000;
inline constexpr int FireCircle = 0x80000;
inline constexpr int Charge = 0x100000;
inline constexpr int GenericNpc = 0x200000;
}  // namespace DefKind

// True when every bit of flags is in mask: the one rule behind every IsKind.
constexpr bool MaskHolds(int mask, int flags) { return (flags & mask) == flags; }

// A definition of one kind of level thing, read from defs.nif or built in code. Code asks a
// Def what it is through IsKind, never through its class. A Def does not own the objects
// spawned from it but deletes those still alive when it goes.
class Def {
 public:
  Def() = default;
  explicit Def(std::string name) : Name(std::move(name)) {}
  Def(const Def&) = delete;
  Def& operator=(const Def&) = delete;
  virtual ~Def();

  virtual std::string_view GetTypeName() const = 0;
  // The base has no kind bits: false to every question, 0 included.
  virtual bool IsKind(int flags) const;
  // First part of instance node names.
  virtual const char* GetCategory() const;
  virtual GameObject* SpawnEffect(LevelData& level, const ni::NiPoint3& position, const ni::NiPoint3& direction);
  virtual bool SpawnsInStage() const;
  virtual GameObject* Spawn(LevelData& level, Owner* owner, const ni::NiPoint3& position,
                            const ni::NiMatrix3& rotation, const char* instanceName);

  // Spawn turned by the rotation that takes +z to the unit direction d and keeps +y as near
  // world up as d allows: columns (Y x d, d x (Y x d), d), normalised; world z stands for Y
  // when d is near the vertical. A zero direction spawns unturned.
  GameObject* SpawnFacing(LevelData& level, Owner* owner, const ni::NiPoint3& position,
                          const ni::NiPoint3& direction, const char* instanceName);
  // Spawn turned half a turn about the vertical (columns (-1, 0, 0), (0, 1, 0), (0, 0, -1));
  // the caller's direction becomes (0, 0, 1).
  GameObject* SpawnFacingForward(LevelData& level, Owner* owner, const ni::NiPoint3& position,
                                 ni::NiPoint3& direction, const char* instanceName);

  GameObject* FirstInstance = nullptr;
  std::string Name;  // compared ignoring ASCII case
  bool LitVertexColors = false;  // PrepareDefScene darkened the model's vertex colours
};

// A Def with a model subtree.
class ObjectDef : public Def {
 public:
  using Def::Def;
  ~ObjectDef() override;

  ni::NiPointer<ni::NiNode> Model;
  bool NoModel = false;  // CreateDef made it without a model
};

// Base of the loose rigid-body Defs; defs.nif nodes of its prefix make nothing.
class MoveableDef : public Def {
 public:
  using Def::Def;
};

}  // namespace zov::game

#pragma once
#include <cstdint>
#include <memory>

#include "effects/DropList.h"
#include "scene/NiMath.h"
#include "scene/NiPointer.h"
#include "scene/NiSwitchNode.h"
#include "world/CollisionBox.h"
#include "world/GameObject.h"

namespace zov::ni {
class NiAVObject;
}

namespace zov::game {

class DestructableDef;

// A breakable level object (its Def answers IsKind(64)): crates, barrels and mines. Its
// model is a switch node, child 0 whole and child 1 broken. Damage below zero health breaks
// it: effects, sound, flying parts, drops and, for mines, an explosion that hurts what is
// near and breaks other mines in a chain. Mines (kind 1) arm when a character comes within
// 10 units and go off half a second later; the age is their fuse clock.
class Destructable : public GameObject {
 public:
  // Joins the front of the level's destructable list.
  Destructable(LevelData* level, Def* def);
  // Leaves the level's list; the drop list, box and model go with it.
  ~Destructable() override;

  void Init() override;
  bool PostUpdate() override;
  void SetDropList(const char* text) override;

  // Subtracts the damage; below zero the object explodes (true). False without a model or
  // once exploded.
  bool ApplyDamage(float amount);
  // Places the destructable at p and updates its node; the body goes with it.
  virtual void MoveTo(const ni::NiPoint3& p);
  // Turns the node and the body with it.
  void SetRotate(const ni::NiMatrix3& m) override;
  // Breaks the object: broken child, effects, sound, parts, player damage, drops and, for
  // mines, the explosion and its chain.
  void Explode();
  // Throws the parts ("Part..." nodes) of the subtree, depth first; returns the new count.
  int SpawnParts(ni::NiAVObject* node, int partCount);
  // Adds a pickup Def to the drops; the list then drops all its entries.
  void AddDrop(Def* def, const char* name);

  DestructableDef& GetDef() const;

  ni::NiPointer<ni::NiSwitchNode> model;
  std::unique_ptr<phys::CollisionBox> box;  // the object's body; gone once broken
  Destructable* NextDestructable = nullptr;  // the level's list, from LevelData::Destructables
  float health = 0.0f;
  bool exploded = false;
  bool triggered = false;  // an armed mine
  std::unique_ptr<DropList> dropList;
};

// DestructableDef::Spawn: the new destructable, owned, named and placed; set up when the Def
// has a model.
Destructable* SpawnDestructable(DestructableDef& def, LevelData& level, Owner* owner, const ni::NiPoint3& position,
                                const ni::NiMatrix3& rotation, const char* instanceName);

// Makes every loop controller of the subtree (and of its materials) play once and stop.
void ClampControllers(ni::NiAVObject* node);

}  // namespace zov::game

#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "scene/NiLight.h"
#include "scene/NiMath.h"
#include "scene/NiNode.h"
#include "scene/NiPointer.h"
#include "world/BodyOwner.h"

namespace zov::game {

class Def;
class LevelData;
class Owner;
class Trigger;

// What the stage's pickup collection reads of a pickup.
struct PickupFacts {
  bool canBePickedUp = false;
  bool alwaysCollect = false;
  int amount = 0;            // whole amount (ammo)
  float floatAmount = 0.0f;  // amount of a powerup
};

// Base of every object of a running level. Each object has a scene node, stays in the
// instance list of the Def it was made from, and sits in the list of at most one Owner.
// Both lists are intrusive: their links are the fields below.
class GameObject : public phys::BodyOwner {
 public:
  // Appends the object to the Def's instance list and gives it a new empty node. It starts
  // without an owner; spawners call SetOwner.
  GameObject(LevelData* level, Def* def);
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;
  // Clears the instance's spawned bit, leaves the owner, the node's parent and the Def's
  // list, stops the sounds of its trigger entry and unbinds the entry. No OnDetach.
  virtual ~GameObject();

  virtual void Init() = 0;
  // Advances Age by one tick; false asks the session to delete the object.
  virtual bool Update();
  virtual bool PostUpdate();
  // Whether the object takes its turn in the tick (frame) pass the Session has open
  // (LevelData::TickPass, FramePass): true the first time it is asked in the pass, which
  // marks it; false once it ran in the pass under another owner (a drop come down in a
  // later stage's room, a pickup taken into an inventory). Outside a pass always true.
  bool TakesTickTurn();
  bool TakesFrameTurn();
  // Moves the object to another owner (null: none): OnDetach, old Detach, unlink; then
  // append, new Attach, OnAttach. The same owner moves the object to the end of its list.
  virtual void SetOwner(Owner* owner);
  virtual void SetInstanceId(std::uint32_t id);
  // Runs the node's downward update at Age with controllers.
  virtual void UpdateNode();
  virtual void SetTranslate(const ni::NiPoint3& p);
  virtual void Translate(const ni::NiPoint3& delta);
  virtual void SetRotate(const ni::NiMatrix3& m);
  virtual void SetFrozen(bool frozen);
  // The drop-list text of the instance, or null. The base ignores it.
  virtual void SetDropList(const char* text);
  // The node's world translation and rotation.
  virtual ni::NiPoint3 GetTranslate();
  virtual ni::NiMatrix3 GetRotate();
  virtual void OnAttach();
  virtual void OnDetach();
  // Gives the object an ambient light of its own, white and lighting only its node.
  virtual void CreateLight();
  // White again, full dimmer when there is ground within 30 units below the object.
  virtual void ResetLight();
  // Moves the light towards the level's ambient colour; characters fill it in.
  virtual void UpdateLight();
  virtual ni::NiPoint3 GetTargetPoint();

  // --- What the level asks of pickups, weapons and statics; other objects answer no ---
  // The collection's facts of a pickup; false: the object is no pickup.
  virtual bool ReadPickupFacts(PickupFacts& facts) const;
  // The squared horizontal distance to the collector, measured when a pickup is offered.
  virtual void StorePickupDistance(float distanceSquared);
  // A pickup's two id numbers.
  virtual void SetIdNumbers(std::uint32_t a, std::uint32_t b);
  // A pickup's id text; false when there is none.
  virtual bool GetId(std::string& out) const;
  virtual void SetId(const char* text);
  // A pickup's entry in the level's pickup-state map.
  virtual void StoreState(std::uint8_t state);
  // True for an object of a weapon Def.
  bool IsWeapon() const;
  // A weapon joining or leaving its holder's hand.
  virtual bool TakeOut();
  virtual bool PutAway();
  // A static back at its placed pose after a respawn.
  virtual void ResetMotion();
  // The node a body of this object leaves out of its own triangle queries.
  ni::NiAVObject* GetBodyNode() const override { return Node.Get(); }

  // Names the instance and its node "<category>::<def name>(<name>)"; null unnames it and
  // leaves the node's name.
  void SetName(const char* name);
  // A newly spawned object's placement: its owner, name, translation and rotation, in that order.
  void Place(Owner* owner, const char* name, const ni::NiPoint3& position, const ni::NiMatrix3& rotation);
  // Stores the back-link from the level's trigger table; an earlier entry is unbound.
  void SetTrigger(Trigger* entry);

  // Who hides the node for a while. Each mechanism that hides an object and shows it again
  // later holds a bit of its own, and the node is hidden while any is held, so that one's
  // show never undoes another's hide (the glow's end under the view from the eyes, the
  // view's end under a script's hide). An object's own code may still write the bit itself
  // (a pickup by its distance); a hold on such an object lasts until that code writes it.
  enum HiddenHold : std::uint8_t {
    kHiddenByScript = 1,   // a script's hide native
    kHiddenByRespawn = 2,  // the respawn glow
    kHiddenByView = 4,     // the camera looking from the object's eyes
    kHiddenByRide = 8,     // a mounted gun
  };
  // Takes (`hidden`) or lets go of the holds given, then writes the node's hidden bit.
  void HoldHidden(std::uint8_t holds, bool hidden);
  // Moves the node into the room at the object's point and, for stage-owned objects, to
  // the stage that holds that room. False when nothing moved; the player never moves.
  bool UpdateRoom();

  LevelData* Level;
  Owner* OwnerRef = nullptr;
  GameObject* NextSibling = nullptr;
  GameObject* PrevSibling = nullptr;
  Def* DefRef;  // never null
  GameObject* NextInstance = nullptr;
  GameObject* PrevInstance = nullptr;
  Trigger* TriggerEntry = nullptr;
  std::uint32_t InstanceId = 0;  // index into LevelData::InstanceFlags; 0: none
  float Age = 0.0f;              // seconds lived; the time the node's controllers run at
  bool Frozen = false;
  std::uint8_t HiddenHolds = 0;  // HiddenHold bits held
  std::uint32_t TickTurn = 0;    // the tick pass it last ran in
  std::uint32_t FrameTurn = 0;   // the frame pass it last ran in
  ni::NiPointer<ni::NiNode> Node;
  ni::NiPointer<ni::NiAmbientLight> Light;
  std::optional<std::string> InstanceName;
};

}  // namespace zov::game

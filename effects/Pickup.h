#pragma once
#include <cstdint>
#include <string>

#include "scene/NiMath.h"
#include "scene/NiPointer.h"
#include "world/GameObject.h"

namespace zov::game {

class Character;

// A collectable lying in a level: a model that spins and sparkles, hidden far from the
// camera, that a broken object may throw out to bounce to rest. The stage's pickup pass
// asks CanBePickedUp and hands it to a character's inventory; OnAttach gives what it holds.
// Its id (a name, or two numbers) keys its state in the level's pickup-state map.
class Pickup : public GameObject {
 public:
  static constexpr std::int32_t kLying = 1;
  static constexpr std::int32_t kDropping = 2;
  static constexpr std::int32_t kCarried = 6;

  // Remembers the level's pickup sparkle ("effect_pickupflare") in the level.
  Pickup(LevelData* level, Def* def);
  ~Pickup() override;

  // Clones the Def's model under the node (once); hidden while carried by an inventory.
  void Init() override;
  // Advances the sparkle timer and, while dropping, the drop's step time. Always true.
  bool Update() override;
  // Per drawn frame: hides the pickup far from the camera, sparkles near it, moves a drop.
  bool PostUpdate() override;
  void OnAttach() override;
  void OnDetach() override;
  // Detaches the model from the node and releases it.
  virtual void UnloadModel();

  // Active, and not thrown upwards: at rest, bounced at least once, or falling.
  bool CanBePickedUp() const;
  // "$" and seven characters set the two numbers ("$012:345"); another text without a
  // leading "$" becomes the id name; anything else is ignored.
  void SetId(const char* text) override;
  // The id text: the id name, else "$%03d:%03d" of the numbers; false when there is none.
  bool GetId(std::string& out) const override;
  // The level's pickup-state map [id text] = state.
  void StoreState(std::uint8_t state) override;
  bool ReadPickupFacts(PickupFacts& facts) const override;
  void StorePickupDistance(float distanceSquared) override { range = distanceSquared; }
  void SetIdNumbers(std::uint32_t a, std::uint32_t b) override {
    idNumbers[0] = static_cast<std::int32_t>(a);
    idNumbers[1] = static_cast<std::int32_t>(b);
  }
  // One step of a thrown pickup: bounce off level geometry, spin, fall.
  void UpdateDrop();
  // The id text the state map keys on (the numbers are formatted even when -1).
  std::string IdKey() const;

  // The character whose inventory owns the pickup; null for any other owner.
  Character* InventoryCharacter() const;

  std::int32_t state = kLying;
  ni::NiPointer<ni::NiAVObject> model;
  bool active = true;
  bool collectAnywhere = false;  // the pickup pass skips its height, reach and sight tests
  float flareTimer = 0.0f;
  float range;                   // squared horizontal distance to the collector last measured
  ni::NiPoint3 dropVelocity;     // units per second
  float stepTime = 0.0f;
  float dropTime = 0.0f;
  std::int32_t bounces = 0;
  bool rising = false;           // a scripted throw ignores collisions while going up
  std::int32_t idNumbers[2] = {-1, -1};
  std::string idName;
};

}  // namespace zov::game

#pragma once
#include <cstdint>
#include <string>

#include "characters/Character.h"
#include "characters/SimpleNPCDef.h"
#include "scene/NiMath.h"

namespace zov::game {

class LevelData;

// The kamikaze wasp of level 5: a light enemy without an AI agent, drops or weapons. It
// hovers on smooth random legs around a home point inside a box of the level, warns after a
// few legs, then dives at the player in a straight line to the surface behind it and
// explodes on contact or at the end of the dive. Made by SimpleNPCDef::Spawn, which the
// level-5 wasp functions below call.
class SimpleNpc : public Character {
 public:
  // Joins the level's SimpleNpc list. The wasp kind needs a box entry of the level (see
  // WaspBoxName); the spawn checks it first, and without one no wasp is made.
  SimpleNpc(LevelData& level, SimpleNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation);
  ~SimpleNpc() override;

  // --- GameObject ---
  void Init() override;
  // Per rendered frame: false deletes a done wasp or one that has faded after death.
  bool PostUpdate() override;
  void SetDropList(const char*) override {}

  // --- Character ---
  bool Update(float dt, int phase) override;
  // The model the definition hands out is as its last wasp left it: the body and the broken
  // pieces are set from this wasp's health at once.
  void CreateModel() override;
  void ReleaseModel() override;
  void UpdateSounds() override {}
  void UpdateMovement(float dt) override;
  void UpdateAnimation(float dt) override;
  void OnAnimationEvent(float, const char*) override {}
  void TakeDamage(float amount, Character* attacker) override;
  void DealDamage(Character*, float) override {}
  void ApplyHit(GameObject* target, const ni::NiPoint3& direction, std::uint32_t flags) override;
  void SpawnHitEffect(int) override {}
  void OnContact(Character*, float, bool) override {}

  // --- Its own operations ---
  // The hover legs, the warning and the dive; only the wasp kind thinks.
  virtual void UpdateAi(float dt);
  // 0 when the key is the foot-down key ("morph:lfdown", ignoring case).
  virtual int IsStepEvent(const char* key);

  // The wasp's death: its voices stop, the death animation, the explosion and the broken
  // model.
  void Explode();
  // The living wasp's model: the body "kamikaze" shown and, when the model has both, the
  // broken pieces "kamikaze_parts" hidden (parts shown = 1).
  void ShowWholeBody();
  // The exploded wasp's model: the body hidden, the broken pieces shown.
  void ShowBrokenBody();
  // A point up to 10 from home along each axis.
  ni::NiPoint3 RandomPointNearHome();

  SimpleNPCDef& WaspDef() const { return *static_cast<SimpleNPCDef*>(characterDef); }

  // The box of the next wasp: the name given to ZsLevel5SpawnWaspBox while it runs, else
  // "Kami_Bound".
  static const char* WaspBoxName();
  // Null when the level has the box entry the wasp hovers in; else why not.
  static const char* CheckWaspBox(LevelData& level);

  std::uint32_t hoverVoice = 0;
  std::uint32_t warningVoice = 0;
  std::uint32_t diveVoice = 0;
  ni::NiPoint3 home;
  ni::NiPoint3 legStart;    // P0
  ni::NiPoint3 legControl;  // C
  ni::NiPoint3 legEnd;      // P2
  float progress = 0.0f;    // t along the leg, 0 to 1
  float rate = 0.0f;        // progress per second
  std::int32_t state = 0;   // 0 starting, 1 hovering, 2 diving
  std::int32_t legsLeft = 0;
  std::int32_t partsShown = 0;
  bool done = false;

  // The process-wide box name; null means "Kami_Bound".
  static inline const char* waspBoxName = nullptr;
};

// One wasp at the Destructor's launcher node "booom"; null when there is no such launcher, no
// "kamikaze" definition or no wasp box (the last reported once).
SimpleNpc* ZsLevel5SpawnWasp(LevelData& level);
// The same with the box of that name instead of "Kami_Bound", for this wasp only.
SimpleNpc* ZsLevel5SpawnWaspBox(LevelData& level, const char* boxName);
// Deletes every wasp of the level; SimpleNpcs of other kinds stay.
void ZsLevel5DeleteWasps(LevelData& level);

// The spawn behind SimpleNPCDef::Spawn.
GameObject* SpawnSimpleNpc(SimpleNPCDef& def, LevelData& level, Owner* owner, const ni::NiPoint3& position,
                           const ni::NiMatrix3& rotation, const char* instanceName);

}  // namespace zov::game

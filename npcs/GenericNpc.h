#pragma once
#include <cstdint>
#include <memory>

#include "characters/Character.h"
#include "characters/GenericNPCDef.h"
#include "scene/NiMath.h"

namespace zov::game {

class DropList;
class Trigger;

// What the AI's steering and special behaviours keep on an NPC; only they and the
// HighPriest read it.
struct NpcSteering {
  bool warpPending = false;  // a warp to the destination waits for its moment
  ni::NiPoint3 warpDestination;
  ni::NiMatrix3 warpFacing;
};

// Every enemy and non-player character but the kamikaze wasp. Its AI agent writes the
// movement, action and shot requests; this class turns them into motion, animations and
// shots, keeps the looping voices, removes dead NPCs and owns the drop list they leave.
// Only the NPC factory constructs (GenericNPCDef::Spawn).
class GenericNpc : public Character {
 public:
  GenericNpc(LevelData& level, GenericNPCDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation);
  ~GenericNpc() override;

  // --- GameObject ---
  void Init() override;
  // Per rendered frame: false removes a dead NPC that has faded (type 0, 7, 10, 12).
  bool PostUpdate() override;
  void SetInstanceId(std::uint32_t id) override;
  void SetDropList(const char* text) override;

  // --- Character ---
  void CreateModel() override;
  bool ShouldReleaseModel() override;
  void ReleaseModel() override;
  void UpdateSounds() override;
  void UpdateMovement(float dt) override;
  void UpdateAnimation(float dt) override;
  void OnAnimationEvent(float time, const char* key) override;
  void TakeDamage(float amount, Character* attacker) override;
  bool CanBeHit() override;
  bool IsTargetable() override;
  void DealDamage(Character* target, float amount) override;
  // Flags: 1 deals the animation's damage, 2 a strong knock-back.
  void ApplyHit(GameObject* target, const ni::NiPoint3& direction, std::uint32_t flags) override;
  void SpawnHitEffect(int mode) override;
  void OnContact(Character* other, float amount, bool hard) override;

  // --- Its own operations; the kinds override single ones ---
  virtual void UpdateAi();
  virtual void ApplyMovement(const ni::NiPoint3& move, const ni::NiMatrix3& rotation);
  virtual void UpdateAttackParticles();
  // Shot kind 0 primary, 1 secondary.
  virtual void RequestShotFromAttackNode(int kind);
  virtual void AddDrop(Def* def, const char* name);
  // While the revive animation plays: whether it has finished; else starts the revival
  // and answers false.
  virtual bool Resurrect();
  virtual void RequestShot(int kind, const ni::NiPoint3& origin, const ni::NiMatrix3& orientation);
  virtual void RequestShotToward(int kind, const ni::NiPoint3& direction);
  // Spawns the shot of the def's pattern; `behaviourKind` picks the weapon, the shot's name
  // and the particle pause.
  virtual void FireWeapon(int behaviourKind, const ni::NiPoint3& origin, const ni::NiMatrix3& orientation,
                          bool silent, float delay);

  // The turn request applied to the rotation for one tick, and the move direction of the
  // forward and side requests in it (unit); returns the requests' length.
  float ComputeMoveDirection(ni::NiPoint3& direction, ni::NiMatrix3& rotationOut) const;

  void PlayIdleAnimation(GenericNPCDef& def);
  // Animation index N played once, not interruptible (forced unless said otherwise), or
  // looping and interruptible (unforced unless said otherwise); a missing entry stops.
  void PlayOnce(int index, bool force = true);
  void PlayLooping(int index, bool force = false);
  // A sound event with a random variant at the point, at the definition's sound radius.
  std::uint32_t PlayKindSoundAt(int event, const ni::NiPoint3& point);
  // Whether the object is one of the level's characters.
  bool IsLevelCharacter(const Character* character) const;
  void SpawnQuibbetBoom();
  void SpawnHeadHalo(float scale);

  // A script's aimed animation: the named sequence once, forced, one tick in, and the
  // Destructor's missile target at the entry's point (a bound character's target point).
  // Nothing while that sequence still plays, or without an entry.
  void PlayAnimationAt(const char* sequence, Trigger* entry);

  GenericNPCDef& NpcDef() const { return *static_cast<GenericNPCDef*>(characterDef); }
  // The process-wide count of NPCs constructed so far.
  static std::int32_t NextSerial();

  std::int32_t primaryAttackCount = 0;
  std::int32_t secondaryAttackCount = 0;
  bool shotFromAttackNode = false;
  ni::NiPoint3 shotOrigin;
  ni::NiMatrix3 shotOrientation;  // first column: the flight direction
  bool shotRequestedThisTick = false;
  float particleTimer = 0.0f;
  float lastAttackTime = -10.0f;  // on the Character clock
  float hurtCooldown = 0.0f;
  bool attackConnected = false;
  bool alertRequest = false;
  bool castRequest = false;
  bool reviveRequest = false;
  bool unalerted = true;
  float steeringWord = 0.0f;  // height of the steering goal above the eye
  std::int32_t serial = 0;
  std::uint32_t idleLoopVoice = 0;
  std::uint32_t moveLoopVoice = 0;
  std::uint32_t kindLoopVoice = 0;
  std::uint32_t kindVoice = 0;
  std::uint32_t deathVoice = 0;
  NpcSteering steering;
  std::uint32_t bumpVoice = 0;
  std::uint32_t missVoice = 0;
  std::unique_ptr<DropList> dropList;
  bool bumpPlayed = false;
  float idleCallTimer = 0.0f;
  float idleCallPeriod = 5.0f;
  // The two gesture requests of the AI, beside the Character's fire requests.
  bool gestureRequestA = false;
  bool gestureRequestB = false;

 protected:
  // Stops and clears the kind loop, move loop and idle loop voices.
  void StopLoopVoices();

  // ---- Rules that several kinds share (GenericNpcKindRules.cpp) ----
  // What blows up with a kind when its damage path kills it.
  enum class KindBlast { kNone, kGoon, kTrooper, kKamikaze, kWarthog };
  // The inputs and speeds of a kind's reduced movement step. The kind may force the forward
  // input to 1 and scale the turn input after the AI has run; the speed is `sneak` up to an
  // input length of 0.25, `walk` below 0.75, else `run`.
  struct ReducedStep {
    bool forceForward = false;
    float turnScale = 1.0f;
    float sneak = 0.0f;
    float walk = 0.0f;
    float run = 0.0f;
    // The trooper's form: the body is written directly (no gravity while the step runs, the
    // vertical velocity follows the steering word) instead of through ApplyMovement.
    bool writeBody = false;
  };

  // Keeps the animation the kind chose this tick: UpdateAnimation picks none itself.
  void SuppressAutomaticChoice() { animationUpdated = false; }
  bool AutomaticChoiceAllowed() const { return animationUpdated; }
  // The smoothed horizontal speed that picks the move animations.
  float UpdateMoveSpeed();
  // Notes a health change (clearing the hurt timer) and makes the health the previous one;
  // true when it fell.
  bool TakeHealthChange();
  // The model's node of that name, or null.
  ni::NiAVObject* FindModelNode(const char* name) const;

  // Character::CreateModel, then, for a model made by this call, the root-motion pin on the
  // kind's root bone.
  void CreateModelWithRootNode(const char* rootNode);
  // Sets the rotation and always adds the move, whatever plays.
  void ApplyMovementUnrestricted(const ni::NiPoint3& move, const ni::NiMatrix3& rotation);
  // The AI, then turning and moving by the inputs. False when the step stopped early
  // (no model, frozen or out of the activity range), so the kind skips its post-step.
  bool RunReducedMovementStep(const ReducedStep& step);
  // The damage path of the kinds that explode: nothing on a dead NPC, the blast on a lethal
  // hit (or after death for the kamikaze and the warthog), hurt and death sounds, the agent
  // told of an attacker of the level.
  void RunKindDamagePath(float amount, Character* attacker, KindBlast blast);
  // A hit of fixed damage and push speed; a destructable only takes the damage.
  void ApplyFixedDamageHit(GameObject* target, const ni::NiPoint3& direction, std::uint32_t flags, float damage,
                           float pushSpeed);

 private:
  // The drop list made on demand: mode 1, one random entry, the instance id as its id.
  DropList& EnsureDropList();
  void SpawnDrops();
  // The level's Player lets go of this NPC without release damage, facing +x.
  void FreeHeldPlayer();
};

}  // namespace zov::game

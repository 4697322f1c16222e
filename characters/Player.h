#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "characters/Character.h"
#include "characters/CharacterLink.h"
#include "characters/ControlMap.h"
#include "characters/RumbleTable.h"
#include "characters/ViewFile.h"
#include "scene/NiLight.h"
#include "scene/NiGeometry.h"
#include "scene/NiMath.h"
#include "scene/NiPointer.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiTexturingProperty.h"

namespace zov::input {
class Pad;
}

namespace zov::game {

struct Waypoint;
class Stage;
class Cannon;
class ChickenWalker;
class PlayerDef;
class RatRide;
class SpriteEmitterDef;

// The playable character: Vek (type 1), Yssel (2), Krosso (3) or the rodent ride (4). One
// is spawned per level from the level's PlayerDef at the "Start" marker; it reads the
// level's active pad through its control map, turns that into the body's velocity and its
// facing, chooses its animations and drives the pad's rumble.
class Player : public Character {
 public:
  static constexpr float kFullHealth = 100.0f;
  static constexpr float kInvulnerableHealth = 55555.0f;

  // Builds the player on the level at the foot position, appends it to the level's Players
  // (it becomes the level's Player when there is none) and gives it a body.
  Player(LevelData& level, PlayerDef& def, const ni::NiPoint3& position, const ni::NiMatrix3& rotation,
         std::string modelName);
  ~Player() override { DestroyPlayer(); }

  // --- GameObject and Character operations ---
  ni::NiPoint3 GetTargetPoint() override { return PlayerTargetPoint(); }
  // Grounded, or off the ground for less than 0.05 s.
  bool IsOnGround() override { return (body != nullptr && body->grounded) || airTime < 0.05f; }
  void CreateModel() override { CreatePlayerModel(); }
  void UpdateMovement(float dt) override {
    (void)dt;
    UpdatePlayerMovement();
  }
  void UpdateAnimation(float dt) override { UpdatePlayerAnimation(dt); }
  bool IsMoving() override { return Character::IsMoving() || IsPlayingAny(kPlayerMovingAnimations); }
  bool IsJumping() override { return IsPlayingAny(kJumpAnimations); }
  Character* GetGrabber() override { return grabber; }
  bool CanBeHit() override { return PlayerCanBeHit(); }
  void TakeDamage(float amount, Character* attacker) override { TakePlayerDamage(amount, attacker); }
  void DealDamage(Character* target, float amount) override { DealPlayerDamage(target, amount); }
  void ApplyHit(GameObject* target, const ni::NiPoint3& direction, std::uint32_t flags) override {
    ApplyPlayerHit(target, direction, flags);
  }
  void OnSweepHit(TriggerVolume* volume, const ni::NiPoint3& direction) override {
    (void)direction;
    OnPlayerSweepHit(volume);
  }
  void SpawnHitEffect(int mode) override { RunHitSweeps(mode); }
  void OnAnimationEvent(float time, const char* text) override { OnPlayerAnimationEvent(time, text); }
  void AddRumble(float left, float right, float seconds, int shape) override { rumble.Add(left, right, seconds, shape); }
  float GetLastSurfaceDamageTime() override { return surfaceDamageTime; }
  void SetLastSurfaceDamageTime(float time) override { surfaceDamageTime = time; }
  void OnSpecialSurfaceDamage() override { surfaceHurtRequest = 1; }
  GameObject* GetCurrentWeapon() override { return currentWeapon; }
  // The tip of the Weapon in hand (PlayerAttack.cpp).
  bool GetWeaponTip(ni::NiPoint3& tip) override;
  void OnItemPickedUp(GameObject* item) override { OnPlayerItemPickedUp(item); }
  // --- Rides ---
  // The rodent's ride within its first 3 seconds.
  bool IsRideStarting() override { return RideStarting(); }
  // Inside the walker, from its entry to its leave.
  bool RideHoldsBodyApart() override;
  // A stage that arrived gives the running rodent ride its path.
  void AddRatRidePath(Stage& stage);
  // The walker's, the cannon's and the rodent ride's turn of the pad controls (B1 to B3 and
  // the cannon's step); true when a ride took the tick.
  bool RunRideControls(ni::NiPoint3& move, ni::NiMatrix3& facing);

  // --- What the App's cheats, the saved progress and the session call ---
  // Slot 0..4; others are ignored.
  void SetAmmo(int slot, int amount) { SetPlayerAmmo(slot, amount); }
  // The health becomes 100 when it is exactly 55555 (invulnerable), else 55555.
  void ToggleInvulnerable() { health = health == kInvulnerableHealth ? kFullHealth : kInvulnerableHealth; }
  // False when the charge is already exactly 4; else adds, capped at 4.
  bool AddCharge(float amount) {
    if (chargeLevel == 4.0f) return false;
    chargeLevel = chargeLevel + amount > 4.0f ? 4.0f : chargeLevel + amount;
    return true;
  }
  // Ammunition of slot 0..4; 0 for others.
  int GetAmmo(int slot) { return slot >= 0 && slot <= 4 ? ammo[slot] : 0; }
  // --- Spent by Weapon::Fire ---
  // Slot 0..4 loses `count` shots, not below 0; other slots are ignored.
  virtual void UseAmmo(int slot, int count) {
    if (slot >= 0 && slot <= 4) ammo[slot] = ammo[slot] > count ? ammo[slot] - count : 0;
  }
  Owner* GetInventory() { return &inventory; }
  // Unequips, drops the pending and stowed weapons and deletes what the inventory holds.
  void ClearInventory() { ClearPlayerInventory(); }
  // Makes `weapon` (null: none) the weapon in hand.
  // Without the model's "R_HAND" node no weapon changes hands.
  void EquipWeapon(GameObject* weapon) { EquipPlayerWeapon(weapon); }
  float GetMaxHealth() { return maxHealth; }
  // The flag the definition's constructor sets; a progress text is applied with it clear.
  void SetDefinitionFlag(bool value) { (void)value; }
  // The point the stage streaming follows: the position raised by boundCenter, in first
  // person too (where the target point is the eye).
  ni::NiPoint3 GetStreamPoint() { return Character::GetTargetPoint(); }
  // Per rendered frame: the first-person view overlay, then the pre-render update.
  virtual void AdvanceViewOverlay(float frameTime) { AdvancePlayerViewOverlay(frameTime); }
  virtual void UpdateBeforeRender() { PreparePlayerForRender(); }

  // --- Pad controls ---
  // Once per tick from the movement update: reads the pad into the control state, runs the
  // control history and the rumble, and (unless a ride or a lock holds the player) turns the
  // stick into `move` (the tick's ground velocity) and `facing`.
  void UpdatePadControls(ni::NiPoint3& move, ni::NiMatrix3& facing);
  void UpdateSpecialControls(ni::NiPoint3& move, ni::NiMatrix3& facing);
  void ComputeGroundMove(ni::NiPoint3& move, ni::NiMatrix3& facing);
  // Turns `facing` towards the stick's direction seen from the camera, at most 1.5 x `step`
  // radians; the forward move scaled by the stick's size, or zero while turning on the spot.
  ni::NiPoint3 TurnTowardsInput(float step, ni::NiMatrix3& facing);
  // Mixes the running rumble slots into the pad's motors and counts them down.
  void MixRumble(float tick);

  // --- Movement ---
  // Adds the forward axis / tick length to the body's velocity: one unit forward this tick.
  void PushForward();
  void ApplyMotionRules(ni::NiPoint3& move, ni::NiMatrix3& facing);
  // True when the rodent stands still and idles: only then does the locomotion choice follow
  // (its idle clock, fidgets and idle lines); moving or jumping, its own choice stands.
  bool ChooseRodentAnimation(float speed, float verticalVelocity, float side);

  // --- Ladders, locomotion and jumps ---
  void UpdateLadder(ni::NiPoint3& velocity, ni::NiMatrix3& facing);
  // `mayChoose` is cleared when an animation was chosen.
  void ChooseLocomotionAnimation(bool& mayChoose, float speed, float side, float forward, float sneakHalf,
                                 float sneakWalkMid, float walkRunMid, float dt);
  bool IsJumpStarting() const { return IsPlayingAny(kJumpStartAnimations); }
  bool IsLanding() const { return IsPlayingAny(kLandingAnimations); }
  bool IsJumpingAboveStart();
  // What the chase camera follows, read from the state as it is now.
  // One of the character's or the Player's own locomotion animations plays.
  bool PlaysMovingAnimation() const { return IsPlayingAny(kMovingAnimations) || IsPlayingAny(kPlayerMovingAnimations); }
  // One of the idling animations (94 to 97) plays.
  bool PlaysIdlingAnimation() const { return IsPlayingAny(kIdlingAnimations); }
  // On a ladder, getting on or off one, climbing it, or hanging on, catching or climbing up
  // from a ledge.
  bool OnLadderOrLedge() const {
    return onLadder != 0 || ladderTopExit != 0 || ladderFromTop != 0 || climbingUp != 0 || climbingDown != 0 ||
           ledgeHang != 0 || ledgeCatch != 0 || ledgeClimbUp != 0;
  }
  bool MayChatter() const;
  void FireChatterEvent();
  // Type 1: Vek's weapon attack overlay runs; 2 and 3: one of their attack animations plays.
  bool IsAttacking();
  bool IsFiringAnimation() const;
  bool IsChargeLoopAnimation() const;
  bool IsKickAnimation(const CharacterAnimation* entry) const;

  // --- Landing, specials and ledges ---
  void Land(float fallDepth, float speed, float sneakWalkMid, float forward, float side, const ni::NiPoint3& where);
  void UpdateSpinFlame(ni::NiPoint3& move);
  void UpdateYsselControls(ni::NiMatrix3& facing);
  void UpdateLedge(ni::NiPoint3& move, ni::NiMatrix3& facing);

  // --- Footsteps ---
  // On a foot's text key: Krosso's footstep sound and smoke, the rodent's splash or rumble,
  // by the material (the level's material index) under the body. `side`: the left foot.
  void SpawnFootstepSmoke(int surface, bool side);

  // --- Attacks ---
  // Vek's shot, on the text key "morph:firew".
  void FireWeapon();
  // The shot's frame (first column the shot's direction): the direction spread at random by
  // up to about 0.125 rad for each of the seconds of fire held (at most 3).
  static ni::NiMatrix3 SpreadShotFrame(const ni::NiPoint3& direction, float heldTime);
  // Per tick for each control (0 or 1) with its analog value; Vek's release may turn `facing`.
  void ChooseAttackByType(int control, float value, ni::NiMatrix3& facing);
  void StartKrossoPunch(float value);
  void StartKrossoSpin(float value);
  void StartYsselKick(float value);
  void StartYsselPunch(float value);
  void UseVekSecondControl(float value, ni::NiMatrix3& facing);
  // Spawns the named impact at the foot for an attack of `length` seconds.
  void SpawnYsselImpact(const char* name, float length, const char* instanceName = "KICK");
  // The length of animation `index`; 0 when the model lacks it.
  float AnimationLength(int index) const;
  // Per frame from the animation update: picks the attack animation; clears `mayChoose`
  // when it chose one.
  void StepAttackAnimation(bool& mayChoose, bool healthFell, bool ammoRose);
  void StepVekWeaponAnimation(bool healthFell, bool ammoRose);
  // The current attack's hit sweeps.
  void RunHitSweeps(int mode);
  // The animation entry whose damage the player's blows deal, or null.
  CharacterAnimation* AttackEntry() const;

  // --- Damage and deaths ---
  void ChooseDeathAnimation();
  void SpawnDeathEffect(const char* name, bool hide);
  // Ends the death effects shown in his place: he is back.
  void EndDeathEffects();
  void PlayGrindDeath(const char* waypointName, const char* effectName);
  // The first waypoint of that name over the stages in stage order, or null.
  Waypoint* FindWaypoint(const char* name) const;
  // Whether the character is in the level's list of live characters.
  bool IsLiveCharacter(const Character* character) const;

  // --- Held by an NPC ---
  void AttachToGrabber(Character* by, ni::NiNode* grabNode);
  // Without `blow`, a Krosso let go takes no blow from the grabber's attack (a respawn is
  // no release of the grabber's).
  void ReleaseGrab(bool force, bool blow = true);
  void HoldGrab(bool& mayChoose);

  // --- Targeting ---
  // The best visible target (`cycle` visible ones further on), with the cosine to the aim.
  Character* FindLockOnTarget(float& cosine, int cycle, bool alongAim);
  // Yssel and Krosso turn to a target while they attack.
  void TurnTowardTarget(ni::NiMatrix3& facing);
  // Turns about the vertical axis towards the point, at most 1.5 x step radians (0: fully).
  void TurnTowardsPoint(const ni::NiPoint3& point, float step);
  void FacePoint(const ni::NiPoint3& point);
  // The search's aim: the camera's forward axis in first person, else the player's.
  ni::NiPoint3 AimAxis() const;
  // Vek's turn to a target while a weapon's release animation (221-223) plays.
  void TurnToLockedTargetOnRelease(ni::NiMatrix3& facing);
  // Vek's weapon keeps its reach clear of bodies and walls by pushing the player back.
  void KeepWeaponClear();

  // --- Weapons and ammo ---
  // Vek only: 1 the next weapon, 0 the previous one.
  void CycleWeapon(int direction);
  void SelectCycledWeapon(bool forward);
  // Vek's weapon attack overlay runs.
  bool IsFiringWeapon();
  // Per tick: sends the changed health, ammo and charge to the HUD and remembers them;
  // whether some ammo count went up.
  bool SyncHud();
  // The ammo slot of the weapon in hand, -1 for none.
  int CurrentAmmoSlot() const;
  // Control 1 or 2: an attack of the weapon in hand when its slot holds enough ammo.
  bool StartWeaponAttack(int control);
  // An empty pistol, shotgun or tommy gun in hand is exchanged for the previous weapon,
  // with its empty click.
  void SwapEmptyGun();
  // Cap 0 for slot 4; false for a slot outside 0-4 or one holding the unlimited 999.
  virtual bool AddAmmo(int slot, int amount);
  // The ammo in the slot of weapon kind 1-4; 0 for others.
  int GetWeaponAmmo(int kind) const { return kind >= 1 && kind <= 4 ? ammo[kind - 1] : 0; }
  // The cap by weapon kind: 500, 200, 300, 400 for kinds 1-4, else 0.
  static int GetMaxAmmo(int kind);
  static constexpr int kUnlimitedAmmo = 999;
  // --- First person, aim and crosshair ---
  // Per tick: the view toggle, one switch per press.
  void UpdateFirstPersonView();
  void ExitFirstPersonView();
  // Vek's aim and lock per tick; `facing` turns towards what he aims at.
  void UpdateAim(ni::NiMatrix3& facing);
  void AcquireAim(bool held, bool& locked);
  bool CheckAimRay(bool locked);
  // The nearest breakable object in plain view along the aim, ranked by angle and distance.
  bool FindAimTarget(float& cosine, ni::NiPoint3& point, bool alongAim);
  // -1 below a cosine of 0.85, else ((1 - cosine) x 5 + 1) x distance: smaller is better.
  static float ScoreAimCandidate(const ni::NiPoint3& origin, const ni::NiPoint3& direction, const ni::NiPoint3& point);
  void UpdateCrosshair();
  // The crosshair and the zoom bracket under "Targeting", attached to the scene root.
  void BuildTargetingNode();
  // The kind of the weapon in hand (0-4), -1 for none.
  int WeaponKind() const;
  // Sets the position and facing, resets the state, and measures falls from here.
  void RespawnAt(const ni::NiPoint3& position, const ni::NiMatrix3& facing);
  void ResetForRespawn();
  // Switches the definition's in-game event table off or on (a checkpoint's load).
  void EnableIngameEvents(bool enabled);
  // The counter events of the definition's table pick their line again.
  void RefreshCounterEvents();
  // Plays key file `slot` of the definition on the face unless the lip sync plays.
  void PlayFaceKey(std::uint32_t slot);

  // --- Identity and rides ---
  std::string modelName;  // "Vek", "Yssel", "Krosso", "PlumgartRat" or "Player"
  std::unique_ptr<ViewFile> viewFile;  // the first-person cockpit of Yssel and Krosso
  Cannon* cannon = nullptr;          // owned; Krosso's on "level2-5"
  RatRide* ratRide = nullptr;        // owned; the rodent's
  ChickenWalker* walker = nullptr;   // owned; Vek's on "level1-6"
  float jumpStartHeight = 0.0f;
  float lastGroundHeight = 0.0f;  // foot height when last on ground, a ledge or a ladder

  // --- Controls and movement state ---
  ControlMap controlMap;
  input::Pad* pad = nullptr;
  std::uint8_t chargeAttackRequest = 0;
  std::uint8_t runKickRequest = 0;
  std::uint8_t jumpKickRequest = 0;
  std::uint8_t weaponPutAwayPending = 0;
  std::uint8_t weaponTakeOutPending = 0;
  std::uint8_t lockedOn = 0;
  ni::NiPoint3 moveDirection;  // world direction the stick asks for this tick
  float lookInputY = 0.0f;
  float lookInputX = 0.0f;
  float attackInput0 = 0.0f;
  float attackInput1 = 0.0f;
  float cameraInputX = 0.0f;
  float cameraInputY = 0.0f;
  float climbVelocity = 0.0f;
  float turnInput = 0.0f;
  ni::NiPoint3 moveVelocity;  // the horizontal velocity the controls ask for
  float attackTimer = -10.0f;
  float surfaceDamageTime = -10.0f;
  float ledgeDropTime = 0.0f;
  float ledgeClimbTime = 0.0f;
  float slideTimer = 0.0f;
  float airTime = 0.0f;
  bool firstPerson = false;
  bool jumpRequest = false;
  std::uint8_t jumpSpeedUp = 0;
  std::uint8_t onLadder = 0;
  std::uint8_t ledgeHang = 0;
  // A lever, button or wheel move plays: set by the level script's ZsPullLever, ZsPushButton
  // and ZsTurnWheel, cleared once none of kInteractionMoves plays or the move has finished.
  std::uint8_t interacting = 0;
  // The character's own moves of a lever, a button and a wheel, by their sequence names.
  static constexpr const char* kInteractionMoves[3] = {"pulllever", "press_button", "wheel_turn"};
  std::uint8_t ledgeClimbUp = 0;
  std::uint8_t ledgeCatch = 0;
  std::uint8_t ladderTopExit = 0;
  std::uint8_t ladderFromTop = 0;
  std::uint8_t climbingUp = 0;
  std::uint8_t climbingDown = 0;
  std::uint8_t dodgeLeft = 0;
  std::uint8_t dodgeRight = 0;
  std::uint8_t dodgeBack = 0;
  std::uint8_t dodgeForward = 0;
  bool dodgeShrunk = false;  // a dodge has shrunk the bounds, until RestoreBounds gives them back
  std::uint8_t landingHold = 0;
  std::uint8_t attackHeld0 = 0;
  std::uint8_t attackHeld1 = 0;
  std::uint8_t slamRequest = 0;
  std::uint8_t surfaceHurtRequest = 0;
  std::uint8_t pushedRequest = 0;
  std::uint16_t actionBits = 0;  // 1 jump, 2 re-centre, 4 and 8 weapon cycle, 0x10 Start, 0x20 view
  std::uint32_t surfaceHurtSound = 0;
  std::uint32_t spinFlameSound = 0;
  // The death effects shown in his place until he comes back (they hold their last frame and
  // the stage of his room holds them): each by its Def and its node, which it keeps while
  // this reference lives, so that no other effect of the Def is taken for it.
  struct DeathEffect {
    Def* def = nullptr;
    ni::NiPointer<ni::NiNode> node;
  };
  std::vector<DeathEffect> deathEffects;
  float runTime = 0.0f;
  float lastRunTime = 0.0f;  // the run's length, kept one tick after it ends
  float ladderSearchTimer = 0.0f;
  float ledgeSearchTimer = 1.0f;
  std::int32_t kickComboStep = 0;
  std::int32_t punchComboStep = 0;

  // --- Equipment and combat ---
  GameObject* pendingWeapon = nullptr;
  GameObject* currentWeapon = nullptr;
  float chargeLevel = 0.0f;  // 0 to 4
  float shownChargeLevel = 0.0f;
  std::uint8_t aimOnTarget = 0;
  std::uint8_t aimAtPoint = 0;
  ni::NiPoint3 aimPoint;
  float attackEndTime0 = 0.0f;
  float attackEndTime1 = 0.0f;
  std::int32_t punchComboCount = 0;
  std::int32_t kickComboCount = 0;
  std::int32_t punchHits = 0;
  std::int32_t kickHits = 0;
  std::uint8_t kickComboRow = 0;
  std::uint8_t punchComboRow = 0;
  static constexpr std::uint8_t kickCombos[2][5] = {{0, 1, 2, 3, 4}, {2, 3, 0, 1, 4}};
  static constexpr std::uint8_t punchCombos[4][5] = {{0, 1, 0, 1, 6}, {2, 3, 2, 3, 6}, {0, 1, 4, 5, 6}, {2, 3, 4, 5, 6}};
  float hitFacing = 0.0f;
  std::int32_t hitCount = 0;
  std::int32_t specialHitCount = 0;
  std::int32_t deaths = 0;  // times the health fell to 0
  GameObject* grabStowedWeapon = nullptr;
  std::uint32_t attackCount0 = 0;  // attacks started with each control
  std::uint32_t attackCount1 = 0;
  std::uint32_t windAttackCount = 0;  // Yssel's wind attacks
  std::int32_t shownAmmo[5] = {};
  float zoomTime = 0.0f;
  float aimReleaseTime = 0.0f;
  std::int32_t lockOnIndex = 0;
  CharacterLink lockOnTarget;
  ni::NiPoint3 aimDirection;
  ni::NiPointer<ni::NiAVObject> targetingNode;
  ni::NiPointer<ni::NiMaterialProperty> targetingMaterial;
  ni::NiPointer<ni::NiTexturingProperty> crosshairTexture;
  bool firstPersonToggleHeld = false;  // the toggle was held last tick
  std::int32_t crosshairKind = -1;     // the weapon kind the crosshair texture shows
  float fireHeldTime = 0.0f;
  float chargeTime = 0.0f;
  std::uint32_t fireSound = 0;
  std::uint32_t chargeLoopSound = 0;
  std::int32_t ammo[5] = {};
  RumbleTable rumble;
  std::uint8_t rumbleOff = 0;
  CharacterLink grabber;
  std::uint8_t grabSync = 0;
  std::uint8_t grabReleaseTurn = 0;
  std::uint8_t grabHeld = 0;
  std::uint8_t grabByTurdman = 0;

  // --- What the camera, the occluders and the HUD read; refreshed every tick ---
  ni::NiPoint3 position;           // world position of the player's node
  float cameraLook[2] = {};        // camera stick: horizontal, vertical
  float bodyHalfExtents[3] = {};   // the body's half extents x, y, z
  float firstPersonHeight = 0.0f;  // eye height of the definition
  bool aimLock = false;

  ni::NiPoint3 velocity;  // the body's velocity at the end of the tick; the script natives read it
  bool pinRoot = false;  // the root motion is pinned this tick

  // Locomotion of the Player's own moves, besides the moving list of every character.
  static constexpr int kPlayerMovingAnimations[] = {112, 113, 114, 115, 116, 117, 135, 136,
                                                    137, 138, 146, 147, 148, 149, 150, 151};
  static constexpr int kJumpAnimations[] = {28, 34, 31, 119, 125, 153, 159, 210};
  static constexpr int kJumpStartAnimations[] = {27, 33, 30, 124, 118, 121, 152, 158, 155, 209, 183};
  static constexpr int kLandingAnimations[] = {29, 35, 32, 101, 120, 126, 127, 154, 160, 161};
  static constexpr int kIdlingAnimations[] = {94, 95, 96, 97};
  // While one of these plays, neither ladders nor ledges are searched.
  static constexpr int kNoClimbAnimations[] = {209, 210, 187, 189, 188, 184, 182, 97, 96, 94, 95};

 private:
  // Plays table entry `index` (nothing when the model lacks it) from now.
  void Play(int index, bool once = false, bool force = false);
  bool Has(int index) const { return index >= 0 && index < 256 && animationTable[index] != nullptr; }
  bool Plays(int index) const { return IsAnimationPlaying(index); }
  // Sound event `kind` at the player (the sound code fills it in).
  std::uint32_t PlayEvent(int kind, const ni::NiPoint3* at = nullptr);
  void AlertAi();
  void ShakeCamera();
  void RestoreBounds();
  // Gives back the bounds a dodge shrank, when it shrank them: whatever cuts the dodge short
  // (a grab, another animation) ends the shrink with it.
  void EndDodgeShrink();
  void DestroyPlayer();
  ni::NiPoint3 PlayerTargetPoint();
  void CreatePlayerModel();
  void UpdatePlayerMovement();
  void UpdatePlayerAnimation(float dt);
  // Copies the state the camera, the occluders and the HUD read.
  void RefreshView();
  bool PlayerCanBeHit();
  void TakePlayerDamage(float amount, Character* attacker);
  void DealPlayerDamage(Character* target, float amount);
  void ApplyPlayerHit(GameObject* target, const ni::NiPoint3& direction, std::uint32_t flags);
  void OnPlayerSweepHit(TriggerVolume* volume);
  void OnPlayerAnimationEvent(float time, const char* text);
  void SetPlayerAmmo(int slot, int amount);
  void ClearPlayerInventory();
  void EquipPlayerWeapon(GameObject* weapon);
  void OnPlayerItemPickedUp(GameObject* item);
  // The weapon in hand's animation `slot` (0-6), or null.
  ni::NiSequence* WeaponAnimation(int slot) const;
  // Vek's overlay is the weapon's second attack (its animation 2 or 4).
  bool IsWeaponSecondAttackOverlay() const;
  // The weapon in hand's empty sample at the player, unless it still plays.
  void PlayEmptyClick();
  // Plays `index` as the overlay unless it is the overlay already.
  void PlayOverlayIndex(int index, bool loop);
  // Spawns an impact Def as the spin does: following the node, timed to `length`.
  GameObject* SpawnFollowingImpact(const char* name, float length, bool air);
  // Sound event at the foot.
  std::uint32_t PlayEventAtFoot(int kind);
  // Krosso's punch on the ground: particles on metal, stone and wood, else smoke in the
  // surface's colour.
  void PunchPuff();
  // One puff of the "effect_smoke" sprites, in `colour` (null: the definition's own), a
  // small one for a blow's breath.
  void SpawnSmokePuff(SpriteEmitterDef& smoke, const ni::NiColorA* colour, const ni::NiPoint3& at,
                      const ni::NiPoint3& direction, bool small = false);
  // The level's material under the body's first contact; -1 without a contact.
  int FirstContactMaterial() const;
  void AdvancePlayerViewOverlay(float frameTime);
  void PreparePlayerForRender();
  bool Blocked() const;
  bool RideStarting() const;
  void CreateRides();
  void DeleteRides();
};

// The player's type by its definition's name, ignoring case: 1 for the Vek names, 2
// "yssel", 3 "krosso", 4 "rodent", else 0.
int PlayerTypeFromName(const std::string& defName);
// Turns the character at once to face the point on the ground plane; a point within 1e-4
// keeps its flattened forward axis.
void FaceTowardPoint(Character& who, const ni::NiPoint3& point);
// A textured mesh of the vertices with one texture-coordinate set and the triangles (three
// indices each), its bound taken from the vertices.
ni::NiPointer<ni::NiTriShape> MakeTriShape(std::vector<ni::NiPoint3> vertices, std::vector<ni::NiTexCoord> uvs,
                                           std::vector<std::uint16_t> indices);
// "weapons" "select" with the weapon's def name and "weapons" "ammo" with its slot's count
// (-1 without a slot); "" and -1 without a weapon. Nothing without a HUD.
void ShowWeaponOnHud(LevelData* level, GameObject* weapon, const std::int32_t* ammo);
// The angle whose cosine is x: pi at or below -1, 0 at or above 1.
double SafeAcos(float x);

}  // namespace zov::game

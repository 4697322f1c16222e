#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "characters/Character.h"
#include "characters/ControlMap.h"
#include "characters/RumbleTable.h"
#include "scene/NiLight.h"
#include "scene/NiMath.h"
#include "scene/NiPointer.h"

namespace zov::input {
class Pad;
}

namespace zov::game {

class Cannon;
class ChickenWalker;
class PlayerDef;
class RatRide;

// The playable character: Vek (type 1), Yssel (2), Krosso (3) or the rodent ride (4). One
// is spawned per level from the level's PlayerDef at the "Start" marker; it reads the
// level's active pad through its control map, turns that into the body's velocity and its
// facing, chooses its animations and drives the pad's rumble.
//
// Like Character, every virtual operation is defined here and hands over to its body in
// the .cpp files: the world code below the characters' library reads the player through
// the level and must not link it.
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
  void UpdateMovement(float) override { UpdatePlayerMovement(); }
  void UpdateAnimation(float) override { UpdatePlayerAnimation(TickLengthForAnimation()); }
  bool IsJumping() override { return IsPlayingAny(kJumpAnimations); }
  Character* GetGrabber() override { return grabber; }

  // --- What the App's cheats, the saved progress and the session call ---
  // Slot 0..4; others are ignored.
  virtual void SetAmmo(int slot, int amount) {
    if (slot >= 0 && slot <= 4) ammo[slot] = amount;
  }
  // The health becomes 100 when it is exactly 55555 (invulnerable), else 55555.
  virtual void ToggleInvulnerable() { health = health == kInvulnerableHealth ? kFullHealth : kInvulnerableHealth; }
  // False when the charge is already exactly 4; else adds, capped at 4.
  virtual bool AddCharge(float amount) {
    if (chargeLevel == 4.0f) return false;
    chargeLevel = chargeLevel + amount > 4.0f ? 4.0f : chargeLevel + amount;
    return true;
  }
  // Ammunition of slot 0..4; 0 for others.
  virtual int GetAmmo(int slot) { return slot >= 0 && slot <= 4 ? ammo[slot] : 0; }
  virtual Owner* GetInventory() { return &inventory; }
  virtual void ClearInventory() {
    EquipWeapon(nullptr);
    inventory.DeleteAll();
  }
  // Makes `weapon` (null: none) the weapon in hand.
  virtual void EquipWeapon(GameObject* weapon) { currentWeapon = weapon; }
  virtual float GetMaxHealth() { return maxHealth; }
  // The flag the definition's constructor sets; a progress text is applied with it clear.
  virtual void SetDefinitionFlag(bool value) { (void)value; }
  // The point the stage streaming follows: the target point.
  virtual ni::NiPoint3 GetStreamPoint() { return GetTargetPoint(); }
  // Per rendered frame: the first-person view overlay, then the pre-render update.
  virtual void AdvanceViewOverlay(float frameTime) { (void)frameTime; }
  virtual void UpdateBeforeRender() {}

  // --- Movement ---
  // Adds the forward axis / tick length to the body's velocity: one unit forward this tick.
  void PushForward();
  // Sets the position and facing, resets the state, and measures falls from here.
  void RespawnAt(const ni::NiPoint3& position, const ni::NiMatrix3& facing);
  void ResetForRespawn();
  // Plays key file `slot` of the definition on the face unless the lip sync plays.
  void PlayFaceKey(std::uint32_t slot);

  // --- Identity and rides ---
  std::string modelName;  // "Vek", "Yssel", "Krosso", "PlumgartRat" or "Player"
  Cannon* cannon = nullptr;          // type 3 on "level2-5"; the ride code makes it
  RatRide* ratRide = nullptr;        // type 4; the ride code makes it
  ChickenWalker* walker = nullptr;   // type 1 on "level1-6"; the ride code makes it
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
  std::uint8_t interacting = 0;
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
  std::uint8_t landingHold = 0;
  std::uint8_t attackHeld0 = 0;
  std::uint8_t attackHeld1 = 0;
  std::uint8_t slamRequest = 0;
  std::uint8_t surfaceHurtRequest = 0;
  std::uint8_t pushedRequest = 0;
  std::uint16_t actionBits = 0;  // 1 jump, 2 re-centre, 4 and 8 weapon cycle, 0x10 Start, 0x20 view
  std::uint32_t surfaceHurtSound = 0;
  std::uint32_t spinFlameSound = 0;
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
  std::uint8_t kickCombos[2][5] = {{0, 1, 2, 3, 4}, {2, 3, 0, 1, 4}};
  std::uint8_t punchCombos[4][5] = {{0, 1, 0, 1, 6}, {2, 3, 2, 3, 6}, {0, 1, 4, 5, 6}, {2, 3, 4, 5, 6}};
  float hitFacing = 0.0f;
  std::int32_t hitCount = 0;
  std::int32_t specialHitCount = 0;
  std::int32_t deaths = 0;  // times the health fell to 0
  GameObject* grabStowedWeapon = nullptr;
  std::int32_t shownAmmo[5] = {};
  float zoomTime = 0.0f;
  float aimReleaseTime = 0.0f;
  std::int32_t lockOnIndex = 0;
  Character* lockOnTarget = nullptr;
  ni::NiPoint3 aimDirection;
  ni::NiPointer<ni::NiAVObject> targetingNode;
  ni::NiPointer<ni::NiObject> targetingMaterial;
  ni::NiPointer<ni::NiObject> crosshairTexture;
  float fireHeldTime = 0.0f;
  float chargeTime = 0.0f;
  std::uint32_t fireSound = 0;
  std::uint32_t chargeLoopSound = 0;
  std::int32_t ammo[5] = {};
  RumbleTable rumble;
  std::uint8_t rumbleOff = 0;
  Character* grabber = nullptr;
  std::uint8_t grabSync = 0;
  std::uint8_t grabReleaseTurn = 0;
  std::uint8_t grabHeld = 0;
  std::uint8_t grabByTurdman = 0;

  // --- What the camera, the occluders and the HUD read; refreshed every tick ---
  ni::NiPoint3 position;           // world position of the player's node
  float cameraLook[2] = {};        // camera stick: horizontal, vertical
  float bodyHalfExtents[3] = {};   // the body's half extents x, y, z
  float firstPersonHeight = 0.0f;  // eye height of the definition
  bool jumpingAboveStart = false;
  bool specialAnimation = false;   // one of the animations the chase waits for
  bool onGround = true;
  bool aimLock = false;
  bool ladderOrLedge = false;
  bool inWater = false;
  bool dying = false;
  bool idleAnimation = false;      // one of the idling animations plays
  std::vector<ni::NiPointer<ni::NiLight>> lights;  // the lights of the character's light holder

  static constexpr int kJumpAnimations[] = {28, 34, 31, 119, 125, 153, 159, 210};

 private:
  void DestroyPlayer();
  ni::NiPoint3 PlayerTargetPoint();
  void CreatePlayerModel();
  void UpdatePlayerMovement();
  void UpdatePlayerAnimation(float dt);
  static float TickLengthForAnimation();
  // Copies the state the camera, the occluders and the HUD read.
  void RefreshView();
};

// The player's type by its definition's name, ignoring case: 1 for the Vek names, 2
// "yssel", 3 "krosso", 4 "rodent", else 0.
int PlayerTypeFromName(const std::string& defName);

}  // namespace zov::game

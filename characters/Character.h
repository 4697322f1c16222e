#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hud/IngameEventTable.h"
#include "hud/LipSyncController.h"
#include "characters/MasterPropertyAccumulator.h"
#include "characters/PhysicController.h"
#include "npcs/AiAgent.h"
#include "scene/NiBsp.h"
#include "scene/NiCamera.h"
#include "scene/NiKeyframeManager.h"
#include "scene/NiLight.h"
#include "scene/NiMath.h"
#include "scene/NiPointer.h"
#include "scene/NiRenderedTexture.h"
#include "scene/NiSequence.h"
#include "scene/NiTextureEffect.h"
#include "world/CharBody.h"
#include "world/Def.h"
#include "world/GameObject.h"
#include "world/Owner.h"

namespace zov::game {

struct CharacterAnimation;
class CharacterDef;
class Impact;
class TriggerVolume;

// Base of the player and every NPC: a living figure of the level with a model cloned from
// its CharacterDef, the model's sequences played through a keyframe manager, root motion,
// a lip-sync face and an inventory. Every character enters itself in
// LevelData::Characters on construction and leaves it on destruction.
class Character : public GameObject {
 public:
  // The Owner of what a character carries (kind 4); only pickups make it react.
  class Inventory : public Owner {
   public:
    explicit Inventory(Character* character) : character_(character) {}
    ~Inventory() override { DeleteAll(); }
    void Attach(GameObject* obj) override;
    void Detach(GameObject* obj) override;
    bool IsKind(int flags) const override { return MaskHolds(4, flags); }
    ni::NiNode* GetAttachNode(GameObject* obj) override;

   private:
    Character* character_;
  };

  Character(LevelData* level, CharacterDef* def);
  ~Character() override { Destroy(); }

  // --- GameObject operations ---
  void Init() override { InitCharacter(); }
  void SetTranslate(const ni::NiPoint3& foot) override { SetFootPosition(foot); }
  // Adds delta / tick length to the body's velocity, so the body covers it in one tick.
  void Translate(const ni::NiPoint3& delta) override { AddTickMove(delta); }
  void SetRotate(const ni::NiMatrix3& m) override { rotation = m; }
  void SetFrozen(bool value) override { GameObject::SetFrozen(value); }
  ni::NiPoint3 GetTranslate() override { return GetFootPosition(); }
  ni::NiMatrix3 GetRotate() override { return rotation; }
  void OnAttach() override {
    if (hasModelCollision) AddModelCollision();
  }
  void OnDetach() override {
    if (hasModelCollision) RemoveModelCollision();
  }
  // Steps the light's colour back to the level's ambient colour and dims it over ground.
  void UpdateLight() override { UpdateCharacterLight(); }
  ni::NiPoint3 GetTargetPoint() override {
    ni::NiPoint3 p = GetFootPosition();
    p.y += boundCenter;
    return p;
  }

  // --- Character operations; the Player and the NPC kinds override many ---
  using GameObject::Update;
  // One phase of the character's tick: 0 before the owned objects and the physics step, 1
  // after. In phase 1 false deletes the character.
  virtual bool Update(float dt, int phase) { return phase == 0 ? UpdateBeforePhysics(dt) : UpdateAfterPhysics(dt); }
  virtual bool IsOnGround() { return body != nullptr && body->grounded; }
  virtual void CreateModel() { CreateCharacterModel(); }
  // Beyond the draw distance (not for the player and the kinds 11, 12 and 14), or faded out.
  virtual bool ShouldReleaseModel() { return ShouldReleaseCharacterModel(); }
  virtual void ReleaseModel() { ReleaseCharacterModel(); }
  virtual void UpdateSounds() {}
  virtual void UpdateMovement(float dt) { (void)dt; }
  virtual void UpdateAnimation(float dt) { (void)dt; }
  // A text key reached: its time on the clock's scale and its text.
  virtual void OnAnimationEvent(float time, const char* text) {
    (void)time;
    (void)text;
  }
  virtual bool IsMoving() { return IsPlayingAny(kMovingAnimations); }
  virtual bool IsJumping() { return false; }
  // The character holding this one, or null.
  virtual Character* GetGrabber() { return nullptr; }
  virtual void OnItemPickedUp(GameObject* object) { (void)object; }
  virtual bool CanBeHit() { return health > 0.0f && characterType != 7; }
  virtual bool IsTargetable() { return health > 0.0f && (characterType < 1 || characterType > 3); }
  // Hurts the character by `amount`; `attacker` may be null or any object, only a
  // character of the level counts as one.
  virtual void TakeDamage(float amount, Character* attacker) { TakeCharacterDamage(amount, attacker); }
  virtual void DealDamage(Character* target, float amount) {
    (void)target;
    (void)amount;
  }
  // An attack landing: on a character or a destructable, or on the world (null target).
  virtual void ApplyHit(GameObject* target, const ni::NiPoint3& direction, std::uint32_t flags) {
    (void)target;
    (void)direction;
    (void)flags;
  }
  // A script trigger volume newly hit by this character's sweep.
  virtual void OnSweepHit(TriggerVolume* volume, const ni::NiPoint3& direction) {
    (void)volume;
    (void)direction;
  }
  // Called with 1 each animation step while an attack sweeps.
  virtual void SpawnHitEffect(int mode) { (void)mode; }
  virtual void OnContact(Character* other, float value, bool flag) {
    (void)other;
    (void)value;
    (void)flag;
  }
  virtual void Knockback() {}
  // TakeDamage(100, attacker) through the virtual call, then death kind 3.
  virtual void Kill(Character* attacker) { KillCharacter(attacker); }

  // --- What the update and the hit code ask of the player; the Player overrides them ---
  // Queues a pad rumble (both motors 0 to 1, seconds, envelope shape 0-3).
  virtual void AddRumble(float left, float right, float seconds, int shape) {
    (void)left;
    (void)right;
    (void)seconds;
    (void)shape;
  }
  // The clock time of the last damage by a hurting surface (the player starts at -10).
  virtual float GetLastSurfaceDamageTime() { return kNoSurfaceDamageTime; }
  virtual void SetLastSurfaceDamageTime(float time) { (void)time; }
  // The surface of the level's damage type 7 hurt the player.
  virtual void OnSpecialSurfaceDamage() {}
  // The weapon in hand, or null; a weapon Def (IsKind(8)) names the weapon of hit events.
  virtual GameObject* GetCurrentWeapon() { return nullptr; }
  // The tip of the weapon in hand in world space; false without a weapon.
  virtual bool GetWeaponTip(ni::NiPoint3& tip) {
    (void)tip;
    return false;
  }
  // The rodent ride's first seconds, when the ride figure ignores what it touches.
  virtual bool IsRideStarting() { return false; }
  // A ride that keeps its rider's body out of the models and the other bodies (the walker)
  // holds the body's exclude-owner-model flag for as long as it runs: the tick's clear of
  // the flag leaves it to the ride, whose own end clears it.
  virtual bool RideHoldsBodyApart() { return false; }

  // --- Model ---
  void AddSequence(ni::NiSequence* sequence);
  void AddModelCollision();
  void RemoveModelCollision();
  // Ends the impact effects stuck to the character: deletes the carried ones, and ends those
  // made to follow its node or a node of its model wherever they are owned (an impact's Init
  // hands it to the stage whose room holds it).
  void RemoveImpactEffects();
  // Makes the impact follow `node` (the character's node or one of its model) as one stuck
  // to the character, which RemoveImpactEffects ends.
  void StickImpact(Impact& impact, ni::NiAVObject* node);
  ni::NiPoint3 GetTopPoint();
  // Scales the node and the bound centre with it.
  void SetScale(float scale);
  IngameEventContext MakeIngameEventContext();

  // --- Animation ---
  // Plays a main animation with the definition's transition; clamp false loops it. A null
  // sequence stops.
  void PlayAnimation(ni::NiSequence* sequence, bool clamp, bool interruptible, bool force, float startTime);
  // Switches at once; not interruptible until it finishes.
  void StartAnimation(ni::NiSequence* sequence, bool loop);
  void StopAnimation();
  void PlayOverlay(ni::NiSequence* sequence, bool loop);
  void StopOverlay();
  // Mixes two looping sequences by weight (b's share).
  void CrossFadeAnimation(ni::NiSequence* a, ni::NiSequence* b, float weight);
  void FinishTransition();
  // The per-tick step: text keys, sound events, blend end, completion.
  void AdvanceAnimation();
  void DispatchTextKeys(ni::NiSequence* sequence);
  // Moves the current animation to a text key; a null key holds it for this tick.
  void SeekAnimationToKey(const char* key, float time);
  void SyncToTextKey(ni::NiSequence* source, ni::NiSequence* target);
  bool IsAnimationPlaying(int index) const;
  bool IsSequencePlaying(const char* name) const;
  bool IsIdle() const { return IsPlayingAny(kIdleAnimations); }
  // The death animation 102 plays, or a death of kind 7 holds the character where it died.
  bool IsInDeathPose() const { return IsAnimationPlaying(102) || (health <= 0.0f && deathKind == 7); }
  bool IsOutOfAction() const;
  // The model's sequence of exactly this name.
  ni::NiSequence* FindSequence(const char* name) const;
  CharacterAnimation* FindAnimationEntry(ni::NiSequence* sequence) const;
  void UpdateNodeAt(float time, ni::NiAVObject* object);

  // --- Root motion ---
  void BeginRootMotion();
  void EndRootMotion();
  // Moves the body by the root bone's travel since the last tick (phase 0).
  void ApplyRootMotion();
  // The controller exists and is active, or root motion was on at the tick's start or has
  // just begun.
  bool IsRootMotionRunning() const;

  // --- Update, visibility and surfaces ---
  // Clock fold report, controllable time and the death fade.
  void UpdateTimers(float dt);
  // Once per rendered frame: creates or releases the model, fades dead characters out.
  void UpdateVisibility();
  // The tick's share of the full visibility pass by the distance to the camera: 1 / lod,
  // lod = distanceToCamera x 0.04 and not below 1 (always 1 for the Player and the kinds
  // that keep their model). Every kind's tick earns it, also one that replaces the
  // character's: without it the pass never fades, animates or post-updates in full.
  void EarnVisibilityCredit();
  void UpdateSurfaceReactions();
  // Pushes the character off another character's head; Krosso's stomp.
  void UpdateStanding();
  ni::NiNode* UpdateNodeTransform();
  void SetDeathKindBySurface(std::uint32_t flags);

  // --- Damage and hits ---
  // False when invulnerable or already at full health.
  bool AddHealth(float amount);
  // The melee sweep from the body centre to the named point ("tip", "center", "upper" or a
  // model node); bit 0x1 of flags lets it hit destructables.
  void HitSweep(const char* node, float radius, std::uint32_t flags, bool boxQuery);
  void ResetHitList();
  void SweepTriggers(const ni::NiPoint3& centre, float radius, const ni::NiPoint3& target,
                     const ni::NiPoint3& direction);
  // The sweep stopped by a wall: impact, a hit without target, the wall's normal.
  ni::NiPoint3 HitWorld(const ni::NiBsp::RayHit& hit, const ni::NiPoint3& origin, const ni::NiPoint3& direction,
                        float distance, std::uint32_t flags);

  // --- Sounds and dialogue ---
  // Flags kRandomVariant pick a random variant, kLoop loop. On the node, else at the point,
  // else flat.
  static constexpr std::uint32_t kRandomVariant = 0x2;
  static constexpr std::uint32_t kLoop = 0x4;
  std::uint32_t PlaySoundEvent(int kind, const ni::NiPoint3* point, std::uint32_t flags, int variant,
                               ni::NiAVObject* node);
  void StopAndClearSound(std::uint32_t* voice);
  void StopSound(std::uint32_t* voice, bool clear);
  bool IsSoundPlaying(std::uint32_t voice);
  void SetSoundRadius(std::uint32_t voice, float radius);
  // The line's length in seconds; 0 when no dialogue was built.
  float PlayDialogue(const char* key, const char* database, int priority);

  // --- Projected shadow (player definitions) ---
  // Per rendered frame; off in first person.
  void RenderShadow(bool enabled);

  static constexpr float kNoSurfaceDamageTime = -10.0f;

  Inventory inventory;
  std::unique_ptr<AiAgent> aiAgent;
  CharacterDef* characterDef;
  std::unique_ptr<phys::CharBody> body;
  ni::NiPoint3 storedPosition;  // body centre kept without a body
  ni::NiMatrix3 rotation;
  float boundCenter = 0.0f;  // height of the body centre above the feet, scaled
  float boundHeight = 0.0f;  // half height of the body
  float health = 0.0f;       // exactly 55555 means invulnerable
  float previousHealth = 0.0f;
  float maxHealth = 0.0f;
  std::uint32_t characterType = 0;  // 1-3 the heroes, 4 the rodent ride, others NPC kinds
  ni::NiPointer<ni::NiKeyframeManager> keyframeManager;
  ni::NiPointer<PhysicController> physicController;
  ni::NiPointer<ni::NiAVObject> model;  // null while released
  ni::NiPointer<ni::NiTextureEffect> environmentEffect;
  ni::NiPointer<ni::NiTextureEffect> shadowEffect;
  ni::NiNode* shadowRoom = nullptr;  // the room the shadow lights
  // The lights of the character's light holder: those the level's light manager feeds for
  // its node (the holder's point and directional lights and the manager's own directional
  // one). Whatever else shows the character (the HUD's portrait) is lit by them too.
  std::vector<ni::NiPointer<ni::NiLight>> lights;
  ni::NiPointer<ni::NiRenderedTexture> shadowTexture;
  ni::NiPointer<ni::NiCamera> shadowCamera;
  std::unique_ptr<MasterPropertyAccumulator> shadowAccumulator;
  std::vector<ni::NiSequence*> sequences;  // one per animation entry of the definition
  std::vector<ni::NiPointer<ni::NiSequence>> ownedSequences;
  ni::NiSequence* animationTable[256] = {};  // by animation index 0-247
  std::vector<ni::NiNode*> tipNodes;
  std::string savedAnimationName = "none";  // started when the model is made again
  // What the character's own objects hung on nodes of its model (a fire on its head), taken
  // off when the model goes back to its definition and hung again on the next: each node and
  // the name of the model node it hung on.
  std::vector<std::pair<ni::NiPointer<ni::NiNode>, std::string>> hungOnModel;
  float savedAnimationTime = 0.0f;
  ni::NiPointer<ni::NiTimeController> extraController;
  std::uint32_t modelVariant = 0;
  float drawDistance = 250.0f;
  float alpha = 1.0f;
  float visibilityCredit = 0.0f;
  float clock = 0.0f;  // the character's own time
  float animationStart = 0.0f;
  float transitionTime = 0.5f;
  float overlayStart = 0.0f;
  bool hasModelCollision = false;
  bool interruptible = true;
  bool blendPending = false;
  bool mixActive = false;
  bool looping = false;
  bool finished = false;
  bool overlayFinished = false;
  bool animationAdvanced = false;
  bool animationUpdated = false;
  ni::NiSequence* currentSequence = nullptr;
  ni::NiSequence* previousSequence = nullptr;
  ni::NiSequence* mixSequence = nullptr;
  ni::NiSequence* overlaySequence = nullptr;
  bool rootMotionJustBegun = false;
  float rootMotionBegunAt = -1.0f;  // the clock of the last BeginRootMotion
  bool rootMotionVertical = false;
  bool rootMotionWasActive = false;
  bool rootMotionAbsolute = false;
  ni::NiPoint3 rootOffset;
  float rootHeight = 0.0f;
  ni::NiPoint3 lastVelocity;
  ni::NiPoint3 moveInput;  // x sideways, y forward, z a third axis, each in [-1, 1]
  float idleTime = 0.0f;
  float moveAmount = 0.0f;
  bool attackRequest0 = false;
  bool attackRequest1 = false;
  float distanceToCamera = 0.0f;
  std::vector<const void*> hitList;  // bodies and trigger volumes
  bool attackSweeping = false;
  ni::NiPoint3 sweepTarget;
  static constexpr bool removeRequested = false;
  bool splashSpawned = false;
  float rippleTimer = 0.0f;
  // Who takes the controls away: the level's switch (a script's, the deadly fall) and a
  // grab each hold a bit of their own, and the controls run while none is held, so that a
  // grab's end does not give back what a script took, nor a script's switch what a grab holds.
  enum ControlHold : std::uint8_t {
    kControlOffByLevel = 1,
    kControlOffByGrab = 2,
  };
  // Takes (`off`) or lets go of the holds given, then sets `controllable`.
  void HoldControl(std::uint8_t holds, bool off) {
    controlHolds = static_cast<std::uint8_t>(off ? controlHolds | holds : controlHolds & ~holds);
    controllable = controlHolds == 0;
  }
  std::uint8_t controlHolds = 0;
  bool controllable = true;  // no ControlHold held: what every reader of the controls asks
  float controllableTime = 0.0f;
  ni::NiPoint3 groundNormal{0.0f, 1.0f, 0.0f};
  ni::NiPoint3 groundPoint;
  float fade = 0.0f;
  std::uint32_t deathKind = 0;
  LipSyncController lipSync;
  Character* killer = nullptr;

  // --- Combat links ---
  // Lives as long as the character; a CharacterLink watches it.
  const std::shared_ptr<Character* const> liveLink = std::make_shared<Character* const>(this);
  // Whether the animation entry is one of the punches (173-178) or the charge punch (180).
  bool IsContactAttackAnimation(const CharacterAnimation* entry) const;

  // Animation index lists.
  static constexpr int kMovingAnimations[] = {13, 14, 15, 16, 17, 21, 22, 23};
  static constexpr int kIdleAnimations[] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 98, 202, 203, 228};

 protected:
  template <std::size_t N>
  bool IsPlayingAny(const int (&indices)[N]) const {
    for (int index : indices) {
      if (IsAnimationPlaying(index)) return true;
    }
    return false;
  }

 private:
  void Destroy();
  void InitCharacter();
  void CreateCharacterModel();
  void ReleaseCharacterModel();
  bool ShouldReleaseCharacterModel();
  bool UpdateBeforePhysics(float dt);
  bool UpdateAfterPhysics(float dt);
  void UpdateCharacterLight();
  void TakeCharacterDamage(float amount, Character* attacker);
  void KillCharacter(Character* attacker);
  void Flash(const ni::NiColor& colour);
  void InitShadow();
  // A random sound of the definition's sound events of this kind at p; the voice id.
  std::uint32_t PlayRandomSound(int kind, const ni::NiPoint3& p);
  void SpawnSmack(const ni::NiPoint3& position, const ni::NiPoint3& direction, bool randomRoll);
  // Ends the impacts of stuckImpactDefs that follow the character's node or a node below it.
  void EndStuckImpacts();
  // Hands those impacts to the stage whose room holds the character's place, as a moving
  // object changes stage: they last as long as the stage the character is in.
  void CarryStuckImpacts();
  // The impacts of stuckImpactDefs that follow the character's node or a node below it.
  std::vector<Impact*> FindStuckImpacts();
  ni::NiPoint3 GetFootPosition() const;
  void SetFootPosition(const ni::NiPoint3& foot);
  void AddTickMove(const ni::NiPoint3& delta);
  // The height of the body centre above the feet.
  float CentreHeight() const;
  void Activate(ni::NiSequence* sequence, std::int8_t priority);
  void Deactivate(ni::NiSequence* sequence);
  // Ends a blend or mix, or deactivates the current sequence.
  void EndCurrent();

  // The Defs of the impacts StickImpact made follow this character, each once. The level's
  // library outlives every character.
  std::vector<Def*> stuckImpactDefs;
};

// Each component moved from current towards target by at most 2 * step, never past it.
ni::NiColor StepColourTowards(const ni::NiColor& current, float step, const ni::NiColor& target);

// The inverse of m; false (out holding the adjugate) when |det| <= 1e-6.
bool InvertMatrix3(const ni::NiMatrix3& m, ni::NiMatrix3& out);
// The selective-update flags of every object of the subtree, computed anew.
void UpdateSelectiveFlagsTree(ni::NiAVObject* root);

}  // namespace zov::game

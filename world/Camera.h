#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "scene/NiMath.h"
#include "scene/NiPointer.h"

namespace zov::ni {
class NiAVObject;
class NiCamera;
class NiFogProperty;
class NiNode;
class NiScreenPolygon;
}  // namespace zov::ni

namespace zov::game {

struct AiNet;
class GameObject;
class LevelData;
class Trigger;

// The level camera: where the level's scene camera stands and looks, the lens, the level
// fog, a full-screen colour fade drawn through its own overlay camera, and a random shake.
// It runs in one of ten modes; the setters switch them, and the chase (mode 0) follows
// the player by default. Updated once per tick, applied and drawn once per frame.
class Camera {
 public:
  enum Mode : std::int32_t {
    kChase = 0,
    kStatic = 1,
    kStaticLookAt = 2,
    kPlayerView = 3,
    kUnported = 4,
    kPathToChase = 5,
    kPathToStaticTarget = 6,
    kSide = 7,
    kFixedVector = 8,
    kRail = 9,
  };
  static constexpr float kEndlessShake = -47.0f;
  static constexpr int kStackSize = 16;

  explicit Camera(LevelData* level);
  ~Camera();
  Camera(const Camera&) = delete;
  Camera& operator=(const Camera&) = delete;

  // Once per tick; true while the fade overlay shows.
  bool Update(float dt);
  // Once per rendered frame, before the scene: fog, lens and placement onto the scene camera.
  void Apply();
  void DrawScene();
  // The fade: only the overlay camera's screen textures and polygons.
  void DrawOverlay();
  bool UpdateFade(float dt);
  void Shake(float dt);

  void PushTransform();
  // Position and rotation come back; the mode does not.
  void PopTransform();
  void FlushTransforms();
  // Without seconds the shake is endless.
  void StartShake(float amplitude, float seconds = kEndlessShake);
  // A shake the world makes (an explosion near, a landing, a blow) over one that runs: the
  // larger strength and the longer time hold, so a script's endless shake goes on.
  void AddShake(float amplitude, float seconds);
  bool IsShaking() const { return shaking_; }
  float GetShakeAmplitude() const { return shakeAmplitude_; }
  float GetFogDistance() const { return fogDistance_; }
  void RequestRecentre() { recentreRequest_ = true; }
  bool RecentreRequested() const { return recentreRequest_; }

  // --- Mode changes ---
  void SetChaseTarget(GameObject* object);
  void SetPreset(std::int32_t preset);
  void SnapChase();
  void SetStatic(const ni::NiPoint3* position, const ni::NiMatrix3* rotation);
  void SetStaticLookAt(const ni::NiPoint3* position, Trigger* lookTarget, float blend);
  // The view from the object's eyes; `hidesHud`: the level's HUD stays hidden until the
  // view ends, by whatever road (the camera's own hold, `Hud::kHiddenByView`).
  void BeginPlayerView(GameObject* object, bool hidesHud = false);
  void SetPathToChase(const ni::NiPoint3& middle, const ni::NiPoint3& end, GameObject* object, float seconds,
                      bool follow);
  void SetPathToStaticTarget(const ni::NiPoint3& middle, const ni::NiPoint3& end, Trigger* lookTarget,
                             float seconds);
  void SetSide(GameObject* object, Trigger* first, Trigger* second);
  void SetFixedVector(const char* triggerName, const ni::NiPoint3& offset);
  void SetRail(const char* targetName, const char* railName);
  // The object is being deleted: a camera that follows it follows nothing from now on.
  void ForgetObject(const GameObject* object);

  // --- Lens, fades and fog ---
  void ResetLens();
  void SetFov(float degrees);
  void FadeOut(float r, float g, float b, float seconds);
  void FadeIn(float r, float g, float b, float seconds, float delay);
  // A flash from the current colour to (r, g, b, alpha) and out to transparent.
  void StartFade(float r, float g, float b, float alpha, float inTime, float hold, float outTime);
  void EnableFog();
  void DisableFog();
  void SetFogColor(float r, float g, float b);
  const ni::NiColor& GetFogColor() const { return fogColour_; }
  void SetFogDistance(float distance);
  void SetFogIntensity(float value);
  void SetFogNode(const char* nodeName, const char* childName, float offset);

  // --- Chase ---
  void UpdateChase(float dt);
  // Pushes the point out of the world's triangles; true on a contact closer than the
  // collision radius.
  bool PushOut(ni::NiPoint3& point);
  int FindMagnet(ni::NiPoint3& point);
  // In water: moves the wanted point in front of the wall between it and the target.
  void HugWater(ni::NiPoint3& point, float& distance, const ni::NiPoint3& target);

  // --- State read by the level and by tests ---
  void SetNiCamera(ni::NiCamera* camera) { niCamera_ = camera; }
  ni::NiCamera* GetNiCamera() const { return niCamera_; }
  ni::NiCamera* GetOverlayCamera() const { return overlayCamera_.Get(); }
  ni::NiScreenPolygon* GetFadePolygon() const { return fadePolygon_.Get(); }
  bool IsPolygonAttached() const { return polygonAttached_; }
  std::int32_t GetMode() const { return mode_; }
  std::int32_t GetPreviousMode() const { return previousMode_; }
  std::int32_t GetModeCounter() const { return modeCounter_; }
  const ni::NiPoint3& GetPosition() const { return position_; }
  const ni::NiPoint3& GetLookAt() const { return lookAt_; }
  // Whether the chase's idling condition (the look stick at rest for over a second while
  // one of the idling animations plays) held within the last second.
  bool ChaseIdled() const { return idleSince_ < 1.0f; }
  const ni::NiMatrix3& GetRotation() const { return rotation_; }
  const ni::NiColorA& GetFadeColour() const { return fadeCurrent_; }
  const ni::NiColorA& GetFadeTarget() const { return fadeTarget_; }
  // In-time, hold and out-time.
  std::array<float, 3> GetFadeTimes() const { return {fadeIn_, fadeHold_, fadeOut_}; }
  float GetFadeClock() const { return fadeClock_; }
  float GetFov() const { return fov_; }
  float GetHalfWidth() const { return halfWidth_; }
  float GetHalfHeight() const { return halfHeight_; }
  float GetFarDistance() const { return farDistance_; }
  bool IsFogOn() const { return fogOn_; }
  float GetFogIntensity() const { return fogIntensity_; }
  ni::NiNode* GetFogNode() const { return fogNode_.Get(); }
  ni::NiFogProperty* GetFogProperty() const { return fogProperty_.Get(); }
  ni::NiAVObject* GetRailTarget() const { return railTarget_.Get(); }
  const ni::NiPoint3& GetShakeOffset() const { return shakeOffset_; }
  GameObject* GetViewObject() const { return viewObject_; }
  float GetChaseDistance() const { return chaseDistance_; }
  float GetChaseHeight() const { return chaseHeight_; }
  float GetLookHeight() const { return lookHeight_; }
  float GetCollisionRadius() const { return collisionRadius_; }
  void SetCollisionRadius(float radius) { collisionRadius_ = radius; }
  bool HasMagnet() const { return magnet_; }
  float GetBlockedTime() const { return blockedTime_; }
  int GetStackTop() const { return stackTop_; }
  // The fixed-vector mode's offset from its object, as last set.
  ni::NiPoint3 GetFixedVector() const { return fixedDirection_ * fixedLength_; }

  // What the rides set directly: the chase's shape and where the camera stands now.
  void SetChaseShape(float height, float distance) {
    chaseHeight_ = height;
    chaseDistance_ = distance;
  }
  void SetLookHeight(float height) { lookHeight_ = height; }
  void PlaceAt(const ni::NiPoint3& position) {
    position_ = position;
    positionDirty_ = true;
  }

 private:
  struct StackEntry {
    ni::NiPoint3 position;
    ni::NiMatrix3 rotation;
    std::int32_t mode = 0;
  };

  void LeavePlayerView();
  void ResetChaseState();
  void SetMode(std::int32_t mode);
  void UpdateStaticLookAt();
  void UpdatePlayerView();
  void UpdatePath(float dt);
  void UpdateSide();
  void UpdateFixedVector(float dt);
  void UpdateRail();
  ni::NiPoint3 StepPushOut(const ni::NiPoint3& from, const ni::NiPoint3& to, float step);
  ni::NiPoint3 TriggerPosition(Trigger* entry) const;
  ni::NiPoint3 ViewTarget() const;
  float FirstPersonHeight() const;
  // A ray of the level's collision from `from` toward `to`; the hit distance, or a
  // negative value without a hit.
  float CastRay(const ni::NiPoint3& from, const ni::NiPoint3& direction, float maxDistance, int flags,
                ni::NiPoint3* normal = nullptr, std::uint32_t* hitFlags = nullptr) const;

  float viewRates_[2] = {0.0f, 0.0f};
  bool pathFollow_ = false;
  ni::NiPoint3 pathStartTarget_;
  Trigger* sideNodes_[2] = {nullptr, nullptr};
  StackEntry stack_[kStackSize];
  int stackTop_ = -1;
  LevelData* level_;
  bool recentreRequest_ = false;
  ni::NiPoint3 chaseAnchor_;
  std::int32_t preset_ = 0;
  bool shaking_ = false;
  float shakeTime_ = kEndlessShake;
  float shakeAmplitude_ = 0.0f;
  ni::NiPoint3 shakeOffset_;
  ni::NiCamera* niCamera_ = nullptr;
  Trigger* lookTarget_ = nullptr;
  GameObject* viewObject_ = nullptr;
  bool viewHidesHud_ = false;  // the view from the eyes holds the HUD hidden
  ni::NiPoint3 position_;
  ni::NiPoint3 lookAt_;
  ni::NiPoint3 destination_;
  ni::NiMatrix3 rotation_;
  bool frustumDirty_ = true;
  bool positionDirty_ = true;
  bool lookAtDirty_ = false;
  bool rotationDirty_ = true;
  float halfWidth_ = 1.0f;
  float halfHeight_ = 0.75f;
  float fov_ = 90.0f;
  float secondLens_ = -47.47f;
  float farDistance_ = 2000.0f;
  ni::NiPointer<ni::NiFogProperty> fogProperty_;
  ni::NiColor fogColour_{0.1f, 0.2f, 0.0f};
  float fogDistance_ = 100.0f;
  float savedFarDistance_ = 2000.0f;
  bool fogOn_ = false;
  ni::NiPointer<ni::NiNode> fogNode_;
  float fogNodeOffset_ = 0.0f;
  float fogIntensity_ = 1.0f;

  // Chase state.
  float chaseDistance_ = 14.2f;
  float chaseHeight_ = 5.89f;
  float lookHeight_ = 5.526f;
  float heightBlend_ = 0.8777f;
  float turnGain_ = 35.0f;
  float heightGain_ = 50.0f;
  float presetStored_ = 0.1f;
  float presetFurther_ = 0.8225f;
  float collisionRadius_ = 0.0f;
  bool magnet_ = false;
  ni::NiPoint3 smoothedFacing_;
  float orbitRate_ = 0.0f;
  float orbitVelocity_ = 0.0f;
  float heightVelocity_ = 0.0f;
  float distanceVelocity_ = 0.0f;
  float heightOffset_ = 0.0f;
  float recentreTimer_ = 0.0f;
  ni::NiPoint3 recentreDirection_;
  float rayTimer_ = 0.0f;
  float blockedTime_ = 0.0f;
  float lookIdle_ = 0.0f;
  float offGround_ = 0.0f;
  float waterLeft_ = 1.0f;     // seconds since the character was last in water
  float idleSince_ = 2.0f;     // seconds since it last idled with the look stick at rest
  float specialHeld_ = 0.0f;   // seconds the special animations have played
  ni::NiPoint3 waterPoint_;    // where the last in-water placement put the wanted point
  static constexpr bool keepState_ = false;
  float recentreWeight_ = 1.0f;

  std::int32_t frameCounter_ = 0;
  std::int32_t modeCounter_ = 0;
  std::int32_t mode_ = kChase;
  std::int32_t previousMode_ = kChase;
  bool flushSnapRequest_ = false;
  float blend_ = 0.0f;

  // Mode 8.
  ni::NiPoint3 fixedDirection_;
  float fixedLength_ = 0.0f;
  float fixedHeight_ = 0.0f;
  // Mode 9.
  AiNet* rail_ = nullptr;
  ni::NiPointer<ni::NiAVObject> railTarget_;
  // Modes 5 and 6.
  ni::NiPoint3 pathStart_;
  ni::NiPoint3 pathEnd_;
  ni::NiPoint3 pathControl_;
  ni::NiPoint3 pathLookStart_;
  float pathDuration_ = 1.0f;
  float pathClock_ = 0.0f;
  Trigger* pathTarget_ = nullptr;

  ni::NiColorA fadeCurrent_{0.0f, 0.0f, 0.0f, 1.0f};
  ni::NiColorA fadeTarget_{0.0f, 0.0f, 0.0f, 0.0f};
  ni::NiColorA fadeStart_{0.0f, 0.0f, 0.0f, 1.0f};
  ni::NiColorA fadeEnd_{0.0f, 0.0f, 0.0f, 0.0f};
  float fadeIn_ = 0.5f;
  float fadeHold_ = 0.0f;
  float fadeOut_ = 0.0f;
  float fadeClock_ = -0.1f;
  ni::NiPointer<ni::NiCamera> overlayCamera_;
  ni::NiPointer<ni::NiScreenPolygon> fadePolygon_;
  bool polygonAttached_ = true;
};

// atan2 by the game's polynomial.
float FastAtan2(float y, float x);
// Turns the object to face the point with the given up; false leaves it unchanged.
bool LookAt(ni::NiAVObject& object, const ni::NiPoint3& point, const ni::NiPoint3& up);

}  // namespace zov::game

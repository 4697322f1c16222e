/*
 * Computes the view once per tick according to a mode and hands it to the scene camera once per
 * frame. Update runs the step of the current mode on position_, rotation_ or lookAt_, then the
 * shake and the fade; changed values are marked with dirty flags, which Apply consumes. The mode
 * setters go through LeavePlayerView, so that what the first-person view hid is released before
 * another object is followed. Ray casts and PushOut keep the following modes out of the geometry.
 * A second camera draws the fade polygon over the scene.
 */
#include "world/Camera.h"

#include <algorithm>
#include <cmath>

#include "base/CaseInsensitiveCompare.h"
#include "base/GameGlobals.h"
#include "base/Random.h"
#include "base/ReportNotPorted.h"
#include "characters/Player.h"
#include "hud/Hud.h"
#include "scene/NiBsp.h"
#include "scene/NiCamera.h"
#include "scene/NiNode.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiRenderer.h"
#include "scene/NiScreenPolygon.h"
#include "scene/NiScreenTexture.h"
#include "script/TriggerManager.h"
#include "world/CharBody.h"
#include "world/DefScene.h"
#include "world/GameObject.h"
#include "world/LevelData.h"
#include "world/Physic.h"
#include "world/StageRecords.h"
#include "world/TriangleRef.h"
#include "shell/LogicalScreen.h"

namespace zov::game {

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr std::uint16_t kFogOn = 0x2;  // the fog property's switch

float Length(const ni::NiPoint3& v) { return std::sqrt(v.Dot(v)); }

bool IsFinite(const ni::NiMatrix3& m) {
  for (const auto& row : m.m) {
    for (float value : row) {
      if (!std::isfinite(value)) return false;
    }
  }
  return true;
}

// A zero vector gives zero instead of a division by zero, and so does a length that is not a
// number. Callers such as LookAt test for that result.
ni::NiPoint3 Normalized(const ni::NiPoint3& v) {
  const float length = Length(v);
  return length > 0.0f ? v * (1.0f / length) : ni::NiPoint3{};
}

ni::NiColorA Lerp(const ni::NiColorA& from, const ni::NiColorA& to, float t) {
  return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
          from.a + (to.a - from.a) * t};
}

// A fade segment's share at `elapsed`. Zero, negative and non-finite lengths have no
// time to pass: they give their end at once.
float SegmentShare(float elapsed, float length) {
  // The negated comparison also catches a length that is not a number.
  if (!(length > 0.0f) || !std::isfinite(length)) return 1.0f;
  return elapsed / length;
}

// The rotation about +Y of heading h.
ni::NiMatrix3 Heading(float h) {
  // Column 0, the viewing direction, becomes (cos h, 0, sin h): heading 0 looks along +x and a
  // quarter turn along +z. Entries not set here keep the value of the default matrix.
  ni::NiMatrix3 m;
  const float c = std::cos(h);
  const float s = std::sin(h);
  m.m[0][0] = c;
  m.m[0][2] = -s;
  m.m[2][0] = s;
  m.m[2][2] = c;
  return m;
}

// The two filtered look values of the player view, shared by every camera.
float gFilteredLook[2] = {0.0f, 0.0f};

// Weights of the eight directions a snap tries, in order.
constexpr float kSnapWeights[8] = {1.0f, 0.6f, 0.5f, 0.4f, 0.4f, 0.4f, 0.5f, 0.6f};

}  // namespace

// Approximates atan2 with a polynomial and returns an angle from -pi to pi. For y = 2, x = -1 the
// ratio is turned over to -0.5, the middle step gives about -1.107, and adding pi gives 2.034.
float FastAtan2(float y, float x) {
  if (y == 0.0f && x == 0.0f) return 0.0f;
  // An exact axis has its angle; the polynomial below leaves these cases at 0.
  if (x == 0.0f) return y > 0.0f ? kPi / 2.0f : -kPi / 2.0f;
  if (y == 0.0f) return x > 0.0f ? 0.0f : kPi;
  float t;
  float offset = 0.0f;
  // The polynomial is meant for ratios from -1 to 1, so the smaller value is divided by the
  // larger. The turned ratio gives the complement of the angle, which offset corrects below.
  if (std::fabs(y) <= std::fabs(x)) {
    t = y / x;
  } else {
    t = x / y;
    offset = t > 0.0f ? kPi / 2.0f : -kPi / 2.0f;
  }
  const float t2 = t * t;
  float r = t * (0.9998660087585449f +
                 t2 * (-0.3302994966506958f +
                       t2 * (0.18014100193977356f + t2 * (-0.08513300120830536f + t2 * 0.02083509974181652f))));
  if (offset != 0.0f) r = offset - r;
  // The ratio cannot tell opposite quadrants apart; with x negative the result is moved by half a
  // turn toward the sign of y.
  if (y < 0.0f && x < 0.0f) r -= kPi;
  else if (y > 0.0f && x < 0.0f) r += kPi;
  return r;
}

// Writes the local rotation from the world position, so the world transform must be up to date and
// the parent must not turn the object. From the origin toward (10, 0, 0) with +y up, the columns
// come out as the identity. On false the old rotation stays: the point is nearer than 1e-5 or lies
// along the up vector.
bool LookAt(ni::NiAVObject& object, const ni::NiPoint3& point, const ni::NiPoint3& up) {
  ni::NiPoint3 d = object.world.translation - point;
  const float d2 = d.Dot(d);
  if (d2 < 1e-10f) return false;
  d = d * (1.0f / std::sqrt(d2));
  const ni::NiPoint3 side = Normalized(up.Cross(d));
  // Normalized returns length 1 or 0, so 0.5 merely separates the two.
  if (side.Dot(side) < 0.5f) return false;
  const ni::NiPoint3 trueUp = d.Cross(side);
  // Columns: the viewing direction (towards the point), up and right.
  ni::NiMatrix3 m;
  m.SetColumn(0, -d);
  m.SetColumn(1, trueUp);
  m.SetColumn(2, side);
  object.local.rotation = m;
  return true;
}

// Builds the overlay camera with its fade polygon and the fog property, then brings both into
// their resting state. A null level is accepted; then there is no renderer and no scene root to
// attach to.
Camera::Camera(LevelData* level) : level_(level) {
  overlayCamera_ = ni::NiNew<ni::NiCamera>();
  overlayCamera_->SetFrustum({-0.5f, 0.5f, 0.5f, -0.5f, 1.0f, 2.0f});
  overlayCamera_->UpdateWorldTransform();
  if (level_ != nullptr) overlayCamera_->renderer = level_->Renderer;

  const ni::NiPoint3 corners[4] = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
  const ni::NiColorA colours[4] = {fadeCurrent_, fadeCurrent_, fadeCurrent_, fadeCurrent_};
  fadePolygon_ = ni::NiNew<ni::NiScreenPolygon>(4, corners, nullptr, colours);
  ni::NiPointer<ni::NiVertexColorProperty> vertexColour = ni::NiNew<ni::NiVertexColorProperty>();
  vertexColour->sourceMode = 1;  // unlit: the vertices' colour as it is
  vertexColour->lightingMode = 0;
  fadePolygon_->AttachProperty(vertexColour.Get());
  ni::NiPointer<ni::NiAlphaProperty> alpha = ni::NiNew<ni::NiAlphaProperty>();
  alpha->flags = 0x2ED;
  fadePolygon_->AttachProperty(alpha.Get());
  overlayCamera_->AddScreenPolygon(fadePolygon_.Get());

  fogProperty_ = ni::NiNew<ni::NiFogProperty>();
  fogProperty_->color = fogColour_;
  fogProperty_->depth = 1.0f;
  // The property sits on the scene root so that the whole scene inherits it. UpdateProperties
  // passes it down.
  if (level_ != nullptr && level_->SceneRoot) {
    level_->SceneRoot->AttachProperty(fogProperty_.Get());
    level_->SceneRoot->UpdateProperties();
  }
  fogOn_ = true;  // so that turning it off below runs the whole path
  DisableFog();
  SetFogColor(0.1f, 0.2f, 0.0f);
  fogDistance_ = 100.0f;
  // One pass over the state just set. With no time given the mode stands still, but the fade clock
  // still moves by a tick.
  Update(0.0f);
}

Camera::~Camera() = default;

// --- Per tick ---

bool Camera::Update(float dt) {
  ++frameCounter_;
  ++modeCounter_;
  // A target a script put beyond the float range overflows the modes' sums: the view they
  // could compute last stays, rather than a position or turn that is not a number.
  const ni::NiPoint3 lastPosition = position_;
  const ni::NiMatrix3 lastRotation = rotation_;
  switch (mode_) {
    case kChase: UpdateChase(dt); break;
    case kStatic: break;
    case kStaticLookAt:
      if (lookTarget_ != nullptr) UpdateStaticLookAt();
      break;
    case kPlayerView: UpdatePlayerView(); break;
    case kPathToChase:
    case kPathToStaticTarget: UpdatePath(dt); break;
    case kSide: UpdateSide(); break;
    case kFixedVector: UpdateFixedVector(dt); break;
    case kRail: UpdateRail(); break;
    default: ReportNotPorted("Camera::Update: mode 4 (0x00015110)"); break;
  }
  // Checked before the shake, which reads rotation_, so the shake works on finite values as well.
  if (!position_.IsFinite() || !IsFinite(rotation_)) {
    position_ = lastPosition;
    rotation_ = lastRotation;
  }
  if (flushSnapRequest_) {
    ReportNotPorted("Camera::Update: the flush snap (0x000111B0)");
    flushSnapRequest_ = false;
  }
  Shake(dt);
  // The fade runs on TickLength and not on dt, so scaling or stopping dt does not slow a fade.
  return UpdateFade(TickLength);
}

// The clock runs through three segments, and a negative clock is a delay during which the colour
// stays. With 1 s in, 2 s hold and 1 s out, 0.5 is halfway to the target, 1 to 3 shows the target
// and 3.5 is halfway to the end colour. Returns true while the colour is visible.
bool Camera::UpdateFade(float dt) {
  const float t = fadeClock_;
  if (t >= 0.0f) {
    const float a = fadeIn_;
    const float h = fadeHold_;
    const float b = fadeOut_;
    if (t <= a) {
      fadeCurrent_ = Lerp(fadeStart_, fadeTarget_, SegmentShare(t, a));
    } else if (t <= a + h) {
      fadeCurrent_ = fadeTarget_;
    } else if (t <= a + h + b) {
      fadeCurrent_ = Lerp(fadeTarget_, fadeEnd_, SegmentShare(t - a - h, b));
    } else {
      fadeCurrent_ = fadeEnd_;
      // Parks the clock behind the last segment. It is set back here on each later tick, so it
      // cannot grow without bound.
      fadeClock_ = a + h + b + 47.0f;
    }
  }
  fadeClock_ += dt;
  if (fadeCurrent_.r <= 0.0f) fadeCurrent_.r = 0.0f;
  if (fadeCurrent_.g <= 0.0f) fadeCurrent_.g = 0.0f;
  if (fadeCurrent_.b <= 0.0f) fadeCurrent_.b = 0.0f;
  if (fadeCurrent_.a > 0.0f && !polygonAttached_) {
    overlayCamera_->AddScreenPolygon(fadePolygon_.Get());
    polygonAttached_ = true;
  }
  // Also clears a negative alpha or one that is not a number, so the next fade starts from a clean
  // zero colour.
  if (!(fadeCurrent_.a > 0.0f)) fadeCurrent_ = {0.0f, 0.0f, 0.0f, 0.0f};
  if (polygonAttached_) {
    // Done before the polygon is taken off, so it leaves with the cleared colour and does not
    // flash an old one when attached again.
    for (ni::NiColorA& c : fadePolygon_->colors) c = fadeCurrent_;
  }
  if (fadeCurrent_.a > 0.0f) return true;
  if (polygonAttached_) {
    overlayCamera_->RemoveScreenPolygon(fadePolygon_.Get());
    polygonAttached_ = false;
  }
  return false;
}

// Computes a new random offset for this tick and keeps it apart from position_. Apply adds it to
// the scene camera, so offsets do not pile up from tick to tick.
void Camera::Shake(float dt) {
  shakeOffset_.x = 0.0f;
  if (!shaking_) {
    shakeOffset_.y = 0.0f;
    shakeOffset_.z = 0.0f;
    return;
  }
  // Two draws of the game's generator, 13 bits each.
  const auto draw = [this] {
    const int value = Random() & 0x1FFF;  // bits 16 to 28 of the state
    // Maps 0 to 8191 onto the range from -amplitude to just below +amplitude; 4096 gives 0.
    return static_cast<float>(value) * (1.0f / 8192.0f) * shakeAmplitude_ * 2.0f - shakeAmplitude_;
  };
  // Two statements fix the order of the draws. They advance the game's shared generator, so a
  // running shake also changes the random numbers drawn after it.
  const float a = draw();
  const float b = draw();
  shakeOffset_.x = rotation_.m[1][0] * a + rotation_.m[2][0] * b;
  shakeOffset_.y = rotation_.m[1][1] * a + rotation_.m[2][1] * b;
  shakeOffset_.z = rotation_.m[1][2] * a + rotation_.m[2][2] * b;
  if (shakeTime_ != kEndlessShake) {
    shakeTime_ -= dt;
    if (shakeTime_ < 0.0f) {
      shaking_ = false;
      // A mode that writes its place once (static) would keep the last offset.
      positionDirty_ = true;
    }
  }
  Player* player = level_ != nullptr ? level_->Player : nullptr;
  if (player != nullptr) {
    // The shake may be stronger than 1, but the rumble is capped there. It is asked for anew on
    // each shaking tick, with one tick as its length.
    const float strength = std::min(shakeAmplitude_, 1.0f);
    player->rumble.Add(strength, strength, TickLength, 0);
  }
}

// --- Per frame ---

void Camera::Apply() {
  if (fogOn_) {
    if (fogNode_) {
      // The distance to the fog node is measured each frame, so fog and far plane follow the
      // camera as it moves. Results of 1 or less are ignored and the last usable distance stays.
      const float d = Length(fogNode_->world.translation - position_) + fogNodeOffset_;
      if (d > 1.0f) fogDistance_ = d;
      if (fogDistance_ > 1.0f) {
        farDistance_ = fogDistance_;
        frustumDirty_ = true;
      }
    }
    if (level_ != nullptr && level_->Renderer != nullptr) level_->Renderer->SetBackgroundColor(fogColour_);
    FrameClearFlags = fogIntensity_ == 1.0f ? 5u : 4u;
  } else {
    FrameClearFlags = 4u;
  }
  // Tested only here, so the background colour and FrameClearFlags are set even when no scene
  // camera is present.
  if (niCamera_ == nullptr) return;
  if (frustumDirty_) {
    // SetFrustum writes the plain lens again, so the widening has to follow it each time.
    niCamera_->SetFrustum({-halfWidth_, halfWidth_, halfHeight_, -halfHeight_, 0.25f, farDistance_});
    app::WidenScreenCamera(*niCamera_);
    frustumDirty_ = false;
  }
  if (positionDirty_) {
    niCamera_->local.translation = position_;
    positionDirty_ = false;
  }
  if (rotationDirty_) {
    niCamera_->local.rotation = rotation_;
    rotationDirty_ = false;
  }
  // Must come after the new position: LookAt measures from the world position, which is refreshed
  // first. The resulting turn replaces one set just above and is copied back to rotation_, where
  // the shake and the player view read it. If LookAt fails, the earlier turn stays.
  if (lookAtDirty_) {
    niCamera_->UpdateWorldTransform();
    if (LookAt(*niCamera_, lookAt_, {0.0f, 1.0f, 0.0f})) rotation_ = niCamera_->local.rotation;
    lookAtDirty_ = false;
  }
  // Added after the look-at, so a shake moves the eye without changing the direction of view.
  if (shaking_) niCamera_->local.translation = position_ + shakeOffset_;
  niCamera_->UpdateWorldTransform();
}

void Camera::DrawScene() {
  if (niCamera_ == nullptr || level_ == nullptr || !level_->SceneRoot) return;
  niCamera_->DrawScene(level_->SceneRoot.Get());
}

// Draws the overlay camera's own lists without going through a scene. Textures come first and
// polygons second, so a fade covers the textures too.
void Camera::DrawOverlay() {
  ni::NiRenderer* renderer = overlayCamera_->renderer;
  if (renderer == nullptr) return;
  const ni::NiCamera& c = *overlayCamera_;
  renderer->SetCameraData(c.world.translation, c.worldDirection, c.worldUp, c.worldRight, c.frustum, c.viewport);
  renderer->BeginFrame();
  for (const auto& texture : c.screenTextures) {
    if (texture) renderer->RenderScreenTexture(texture.Get());
  }
  for (const auto& polygon : c.screenPolygons) {
    if (polygon) renderer->RenderScreenPolygon(polygon.Get());
  }
  renderer->EndFrame();
}

// --- Transform stack and shake ---

void Camera::PushTransform() {
  // stackTop_ is the index of the newest entry and -1 when the stack is empty. A push onto a full
  // stack is dropped, and a later pop then returns an older entry.
  if (stackTop_ >= kStackSize - 1) return;
  ++stackTop_;
  stack_[stackTop_] = {position_, rotation_, mode_};
}

// Restores place and turn but not the stored mode; SetChaseTarget sets the mode itself after the
// pop.
void Camera::PopTransform() {
  if (stackTop_ < 0) return;
  position_ = stack_[stackTop_].position;
  rotation_ = stack_[stackTop_].rotation;
  positionDirty_ = true;
  rotationDirty_ = true;
  --stackTop_;
}

void Camera::FlushTransforms() { stackTop_ = -1; }

// An amplitude of 0 or less stops a running shake. Otherwise the new values replace the old ones
// even when they are weaker; AddShake is the call that merges.
void Camera::StartShake(float amplitude, float seconds) {
  if (shaking_ && !(amplitude > 0.0f)) positionDirty_ = true;  // as when a timed shake ends
  shaking_ = amplitude > 0.0f;
  shakeAmplitude_ = amplitude;
  shakeTime_ = seconds;
}

// Keeps the stronger amplitude and the longer time separately: 0.5 for 2 s joined by 0.2 for 5 s
// becomes 0.5 for 5 s. An endless shake stays endless.
void Camera::AddShake(float amplitude, float seconds) {
  if (!shaking_) {
    StartShake(amplitude, seconds);
    return;
  }
  if (!(amplitude > 0.0f)) return;
  shakeAmplitude_ = std::max(shakeAmplitude_, amplitude);
  if (shakeTime_ != kEndlessShake && (seconds == kEndlessShake || seconds > shakeTime_)) shakeTime_ = seconds;
}

// --- Mode changes ---

void Camera::LeavePlayerView() {
  // Has to run while mode_ and viewObject_ still describe the player view, because it needs the
  // object that was hidden. It changes neither the mode nor the transform stack; the caller does.
  if (mode_ != kPlayerView) return;
  // The view lets go of its own hide alone: what else hides the object (the respawn glow,
  // a script) goes on hiding it.
  if (viewObject_ != nullptr) viewObject_->HoldHidden(GameObject::kHiddenByView, false);
  // And of its hold of the HUD: the elements show as the script and the spawn left them.
  if (viewHidesHud_ && level_ != nullptr && level_->HudRef) level_->HudRef->HoldHidden(Hud::kHiddenByView, false);
  viewHidesHud_ = false;
}

// viewObject_ is a plain pointer, so an object has to be forgotten before it is destroyed. The
// following modes then do nothing, and a path to chase looks at its trigger instead.
void Camera::ForgetObject(const GameObject* object) {
  if (object != nullptr && viewObject_ == object) viewObject_ = nullptr;
}

void Camera::SetMode(std::int32_t mode) {
  // Comes first because it checks the old mode.
  LeavePlayerView();
  mode_ = mode;
  modeCounter_ = 0;
}

// Clearing rayTimer_ makes the next chase tick test the line of sight at once. Clearing lookIdle_
// counts as recent stick input, so the chase starts in its holding state for the first 0.1 s.
void Camera::ResetChaseState() {
  smoothedFacing_ = {};
  orbitRate_ = 0.0f;
  orbitVelocity_ = 0.0f;
  heightVelocity_ = 0.0f;
  distanceVelocity_ = 0.0f;
  recentreTimer_ = 0.0f;
  recentreDirection_ = {};
  recentreRequest_ = false;
  rayTimer_ = 0.0f;
  blockedTime_ = 0.0f;
  lookIdle_ = 0.0f;
  offGround_ = 0.0f;
  recentreWeight_ = 1.0f;
}

// Starts the chase, or ends a first-person view. A view opened over a scripted mode returns to
// that mode and its saved place, and the object passed in is not used. Otherwise the object is
// followed; the camera jumps behind it when it was already chasing and glides there when it comes
// from a scripted mode.
void Camera::SetChaseTarget(GameObject* object) {
  // Decided before the mode changes below.
  const bool snap = mode_ == kChase || mode_ == kPlayerView || mode_ == kUnported;
  if (mode_ == kPlayerView) {
    const std::int32_t back = previousMode_;
    if (back == kStatic || back == kStaticLookAt || back == kPathToChase || back == kPathToStaticTarget ||
        back == kSide || back == kFixedVector || back == kRail) {
      LeavePlayerView();
      PopTransform();
      mode_ = back;
      return;
    }
    // The chase computes its own place, so the one saved on entering the view is discarded.
    if (stackTop_ >= 0) --stackTop_;
    // The first-person model shows again before another object becomes the view object.
    SetMode(kChase);
  }
  ResetChaseState();
  if (object != nullptr) {
    // An object without a character body keeps the radius the camera has.
    auto* character = dynamic_cast<Character*>(object);
    if (character != nullptr && character->body) {
      // The wider horizontal half extent counts: 1.2 by 0.8 gives a radius of 1.2.
      collisionRadius_ = std::max(character->body->halfExtents.x, character->body->halfExtents.z);
    }
    viewObject_ = object;
    chaseAnchor_ = object->GetTranslate() + ni::NiPoint3{0.0f, lookHeight_, 0.0f};
  }
  if (snap) SnapChase();
  // UpdateFixedVector shifts chaseHeight_, so the preset's values are set anew for the chase.
  SetPreset(preset_);
  orbitRate_ = 0.0f;
  SetMode(kChase);
}

// Preset 1 leaves heightBlend_ and presetFurther_ as the previous preset set them. An unknown
// number is stored and resets the gains, but keeps the heights and distances.
void Camera::SetPreset(std::int32_t preset) {
  heightGain_ = 50.0f;
  presetStored_ = 0.1f;
  turnGain_ = 35.0f;
  preset_ = preset;
  switch (preset) {
    case 0:
      chaseHeight_ = 5.89f, chaseDistance_ = 14.2f, lookHeight_ = 5.526f, heightBlend_ = 0.8777f;
      presetFurther_ = 0.8225f;
      break;
    case 1: chaseHeight_ = 4.0f, chaseDistance_ = 17.0f, lookHeight_ = 7.0f; break;
    case 2:
    case 3:
      chaseHeight_ = 6.567182f, chaseDistance_ = 18.254423f, lookHeight_ = 5.526f, heightBlend_ = 0.8777f;
      presetFurther_ = 0.8225f;
      break;
    case 4:
      chaseHeight_ = 26.0f, chaseDistance_ = 32.0f, lookHeight_ = 5.526f, heightBlend_ = 0.8777f;
      presetFurther_ = 0.8225f;
      break;
    default: break;
  }
}

// A null argument keeps the present value. The dirty flags matter here because the static mode has
// no step of its own that would raise them later.
void Camera::SetStatic(const ni::NiPoint3* position, const ni::NiMatrix3* rotation) {
  SetMode(kStatic);
  if (position != nullptr) {
    position_ = *position;
    positionDirty_ = true;
  }
  if (rotation != nullptr) {
    rotation_ = *rotation;
    rotationDirty_ = true;
  }
}

// A null position means the present one, and a null target keeps the earlier target. With blend 0
// the camera is placed at once instead of at the next tick.
void Camera::SetStaticLookAt(const ni::NiPoint3* position, Trigger* lookTarget, float blend) {
  SetMode(kStaticLookAt);
  destination_ = position != nullptr ? *position : position_;
  if (lookTarget != nullptr) lookTarget_ = lookTarget;
  blend_ = blend;
  if (blend == 0.0f && lookTarget_ != nullptr) {
    position_ = destination_;
    lookAt_ = TriggerPosition(lookTarget_);
    positionDirty_ = true;
    lookAtDirty_ = true;
  }
}

void Camera::BeginPlayerView(GameObject* object, bool hidesHud) {
  // Releases a view that is already open, so its object and the HUD do not stay hidden when
  // another object takes over.
  LeavePlayerView();
  if (hidesHud && level_ != nullptr && level_->HudRef) {
    level_->HudRef->HoldHidden(Hud::kHiddenByView, true);
    viewHidesHud_ = true;
  }
  // Saves place and turn before they are overwritten; SetChaseTarget pops or drops this entry when
  // the view ends.
  PushTransform();
  previousMode_ = mode_;
  if (object != nullptr) {
    position_ = object->GetTranslate() + ni::NiPoint3{0.0f, FirstPersonHeight(), 0.0f};
    ni::NiPoint3 facing = object->GetRotate().GetColumn(0);
    // The view starts level: the facing loses its height and is brought back to length 1 before
    // the other two columns are built on it.
    facing.y = 0.0f;
    facing = Normalized(facing);
    const ni::NiPoint3 up{0.0f, 1.0f, 0.0f};
    rotation_.SetColumn(0, facing);
    rotation_.SetColumn(1, up);
    rotation_.SetColumn(2, facing.Cross(up));
    rotationDirty_ = true;
    positionDirty_ = true;
    viewObject_ = object;
    object->HoldHidden(GameObject::kHiddenByView, true);
  }
  // Set directly, since the hold of the object and the HUD has just been taken.
  mode_ = kPlayerView;
  viewRates_[0] = viewRates_[1] = 0.0f;
  modeCounter_ = 0;
}

void Camera::SetPathToChase(const ni::NiPoint3& middle, const ni::NiPoint3& end, GameObject* object,
                            float seconds, bool follow) {
  SetMode(kPathToChase);
  pathStart_ = position_;
  pathEnd_ = end;
  // Chosen so that the curve passes through the middle point at half time. On one axis, start 0,
  // middle 6 and end 8 give a control value of 8, and 0.25 * 0 + 0.5 * 8 + 0.25 * 8 is 6.
  pathControl_ = middle * 2.0f - (pathStart_ + end) * 0.5f;
  pathLookStart_ = lookAt_;
  pathDuration_ = seconds;
  pathClock_ = 0.0f;
  pathFollow_ = follow;
  viewObject_ = object;
  // Where the object stands now. With follow set, UpdatePath shifts the end by the distance the
  // object has moved since.
  pathStartTarget_ = object != nullptr ? object->GetTranslate() : ni::NiPoint3{};
  pathTarget_ = nullptr;
  if (object != nullptr && level_ != nullptr && level_->TriggerManagerRef && object->InstanceName)
    pathTarget_ = level_->TriggerManagerRef->Find(object->InstanceName->c_str());
}

void Camera::SetPathToStaticTarget(const ni::NiPoint3& middle, const ni::NiPoint3& end, Trigger* lookTarget,
                                   float seconds) {
  SetMode(kPathToStaticTarget);
  pathStart_ = position_;
  pathEnd_ = end;
  pathControl_ = middle * 2.0f - (pathStart_ + end) * 0.5f;
  pathLookStart_ = lookAt_;
  pathDuration_ = seconds;
  pathClock_ = 0.0f;
  // Unlike in SetStaticLookAt, a null target replaces the old one, and TriggerPosition then gives
  // the origin.
  lookTarget_ = lookTarget;
}

void Camera::SetSide(GameObject* object, Trigger* first, Trigger* second) {
  // With one of the three missing, the current mode simply goes on.
  if (object == nullptr || first == nullptr || second == nullptr) return;
  SetMode(kSide);
  viewObject_ = object;
  sideNodes_[0] = first;
  sideNodes_[1] = second;
}

// The lens is reset even when the trigger is not found; the mode changes only for a trigger bound
// to an object.
void Camera::SetFixedVector(const char* triggerName, const ni::NiPoint3& offset) {
  ResetLens();
  Trigger* entry = (level_ != nullptr && level_->TriggerManagerRef && triggerName != nullptr)
                       ? level_->TriggerManagerRef->Find(triggerName)
                       : nullptr;
  if (entry != nullptr && Trigger::IsObjectKind(entry->kind) && entry->bound != nullptr) {
    // The first-person model shows again before another object becomes the view object.
    SetMode(kFixedVector);
    // The kind test above is what makes this cast valid.
    viewObject_ = static_cast<GameObject*>(entry->bound);
    recentreWeight_ = 1.0f;
    fixedLength_ = Length(offset);
    fixedDirection_ = Normalized(offset);
    // The offset points from the camera to the object, so (10, -5, 0) puts the camera 5 above it.
    fixedHeight_ = -offset.y;
    destination_ = position_ + fixedDirection_ * fixedLength_;
  }
}

// A target name other than FOGNODE is not looked up; the node of the followed object is used. The
// mode is set even without a rail or target, and UpdateRail then leaves the camera where it is.
void Camera::SetRail(const char* targetName, const char* railName) {
  ResetLens();
  rail_ = (level_ != nullptr && railName != nullptr) ? level_->FindAiNet(railName) : nullptr;
  railTarget_ = nullptr;
  const bool fogTarget = targetName != nullptr && EqualsIgnoreCase(targetName, "FOGNODE");
  if (fogTarget) railTarget_ = fogNode_.Get();
  else if (viewObject_ != nullptr) railTarget_ = viewObject_->Node.Get();
  SetMode(kRail);
}

// --- Lens, fades and fog ---

void Camera::ResetLens() {
  fov_ = 90.0f;
  halfWidth_ = 1.0f;
  halfHeight_ = 0.75f;
  secondLens_ = -47.47f;
  frustumDirty_ = true;
}

// Dividing by 360 halves the angle and turns it into radians together. 60 degrees give a half
// width of tan 30 = 0.577 and a half height of 0.433; 90 degrees give the 1 and 0.75 of ResetLens.
void Camera::SetFov(float degrees) {
  fov_ = degrees;
  halfWidth_ = std::tan(degrees * kPi / 360.0f);
  halfHeight_ = halfWidth_ * 0.75f;
  secondLens_ = -47.47f;
  frustumDirty_ = true;
}

void Camera::FadeOut(float r, float g, float b, float seconds) {
  fadeClock_ = 0.0f;
  // No time, a negative one or a non-finite one: one tick.
  fadeIn_ = (seconds > 0.0f && std::isfinite(seconds)) ? seconds : TickLength;
  fadeHold_ = 0.0f;
  fadeOut_ = 0.0f;
  // Starting from the colour on screen lets this fade take over from a running one without a jump.
  // Target and end are the same, so the screen stays covered afterwards.
  fadeStart_ = fadeCurrent_;
  fadeTarget_ = fadeEnd_ = {r, g, b, 1.0f};
}

// Covers the screen at once and then clears it. A delay of 0.5 starts the clock at -0.5, and
// UpdateFade leaves the full colour alone until it reaches 0.
void Camera::FadeIn(float r, float g, float b, float seconds, float delay) {
  fadeIn_ = seconds;
  fadeClock_ = -delay;
  fadeHold_ = 0.0f;
  fadeOut_ = 0.0f;
  fadeCurrent_ = fadeStart_ = {r, g, b, 1.0f};
  fadeTarget_ = fadeEnd_ = {0.0f, 0.0f, 0.0f, 0.0f};
}

void Camera::StartFade(float r, float g, float b, float alpha, float inTime, float hold, float outTime) {
  fadeClock_ = 0.0f;
  fadeIn_ = inTime;
  fadeHold_ = hold;
  fadeOut_ = outTime;
  fadeStart_ = fadeCurrent_;
  fadeTarget_ = {r, g, b, alpha};
  // The end keeps the target's colour with alpha 0, so the way out fades only the opacity and does
  // not drift to black.
  fadeEnd_ = {r, g, b, 0.0f};
}

void Camera::EnableFog() {
  // A second call would save the fog's own distance as the one to restore, so it is ignored.
  if (fogOn_) return;
  savedFarDistance_ = farDistance_;
  if (fogDistance_ > 1.0f) {
    farDistance_ = fogDistance_;
    frustumDirty_ = true;
  }
  fogProperty_->color = fogColour_;
  if (level_ != nullptr && level_->Renderer != nullptr) level_->Renderer->SetBackgroundColor(fogColour_);
  fogProperty_->flags |= kFogOn;
  fogOn_ = true;
}

// Gives back the far distance saved by EnableFog, if one above 1 was saved.
void Camera::DisableFog() {
  if (!fogOn_) return;
  if (savedFarDistance_ > 1.0f) {
    farDistance_ = savedFarDistance_;
    frustumDirty_ = true;
  }
  fogProperty_->flags = static_cast<std::uint16_t>(fogProperty_->flags & ~kFogOn);
  fogOn_ = false;
  FrameClearFlags = 4u;
}

void Camera::SetFogColor(float r, float g, float b) {
  fogColour_ = {r, g, b};
  fogProperty_->color = fogColour_;
  if (fogOn_ && level_ != nullptr && level_->Renderer != nullptr) level_->Renderer->SetBackgroundColor(fogColour_);
}

// A distance of 1 or less is ignored and the old one stays. While fog is on it is also the far
// plane, so nothing is drawn beyond it.
void Camera::SetFogDistance(float distance) {
  if (distance > 1.0f) fogDistance_ = distance;
  if (fogOn_ && fogDistance_ > 1.0f) {
    farDistance_ = fogDistance_;
    frustumDirty_ = true;
  }
}

void Camera::SetFogIntensity(float value) {
  // Turns negative values and those that are not a number into 0.
  if (!(value >= 0.0f)) value = 0.0f;
  fogIntensity_ = value;
  fogProperty_->depth = value;
}

// The child is searched below the named node, not in the whole scene. If a name is not found, the
// earlier fog node and distance stay in use.
void Camera::SetFogNode(const char* nodeName, const char* childName, float offset) {
  if (level_ == nullptr || !level_->SceneRoot || nodeName == nullptr) return;
  ni::NiNode* node = dynamic_cast<ni::NiNode*>(FindObjectByName(level_->SceneRoot.Get(), nodeName));
  if (node != nullptr && childName != nullptr) node = dynamic_cast<ni::NiNode*>(FindObjectByName(node, childName));
  if (node == nullptr) return;
  fogNode_ = node;
  fogNodeOffset_ = offset;
  SetFogDistance(Length(node->world.translation - position_) + offset);
}

// --- The scripted modes ---

ni::NiPoint3 Camera::TriggerPosition(Trigger* entry) const {
  if (entry == nullptr || level_ == nullptr || !level_->TriggerManagerRef) return {};
  return level_->TriggerManagerRef->GetPosition(entry);
}

float Camera::FirstPersonHeight() const {
  const Player* player = level_ != nullptr ? level_->Player : nullptr;
  return player != nullptr ? player->firstPersonHeight : 0.0f;
}

ni::NiPoint3 Camera::ViewTarget() const {
  return viewObject_ != nullptr ? viewObject_->GetTranslate() + ni::NiPoint3{0.0f, lookHeight_, 0.0f}
                                : ni::NiPoint3{};
}

// Covers a fixed share of the remaining way each tick, whatever its length in seconds: a blend of
// 0.9 covers a tenth, and 0 arrives at once.
void Camera::UpdateStaticLookAt() {
  const float keep = 1.0f - blend_;
  position_ = position_ + (destination_ - position_) * keep;
  lookAt_ = lookAt_ + (TriggerPosition(lookTarget_) - lookAt_) * keep;
  positionDirty_ = true;
  lookAtDirty_ = true;
}

// Reads pitch and heading back out of the rotation, adds the filtered look input and builds the
// rotation again. The matrix is the only store of the two angles, so a turn set from outside is
// carried on.
void Camera::UpdatePlayerView() {
  Player* player = level_ != nullptr ? level_->Player : nullptr;
  if (player == nullptr) return;
  const ni::NiMatrix3& r = rotation_;
  // Rounding can leave the entry slightly outside -1 to 1, where asin has no result.
  const float p = -std::asin(std::clamp(r.m[1][0], -1.0f, 1.0f));
  float h;
  if (p == kPi / 2.0f) h = -FastAtan2(r.m[2][1], r.m[2][2]);
  else if (p == -kPi / 2.0f) h = FastAtan2(r.m[2][1], r.m[2][2]);
  else h = -FastAtan2(-r.m[2][0], r.m[0][0]);
  if (viewObject_ != nullptr) {
    position_ = viewObject_->GetTranslate() + ni::NiPoint3{0.0f, FirstPersonHeight(), 0.0f};
    positionDirty_ = true;
  }
  // The look axes turn the eyes (vertical the pitch, horizontal the heading); the camera
  // stick is the chase's.
  float a = player->lookInputY;
  float b = player->lookInputX;
  // A slight slant of the stick is dropped: with 1 on one axis, 0.25 on the other becomes 0, while
  // 0.4 is kept.
  if (std::fabs(a) > std::fabs(b) && std::fabs(a) * 0.3f >= std::fabs(b)) b = 0.0f;
  if (std::fabs(b) >= std::fabs(a) && std::fabs(b) * 0.3f >= std::fabs(a)) a = 0.0f;
  const float input[2] = {a, b};
  for (int i = 0; i < 2; ++i) {
    // The bound follows the stick, so on release the filtered value falls to 0 at once and the
    // turning rate halves each tick. A stick held at 1 settles at 0.16 here and at a rate of 0.04
    // radians per tick.
    const float bound = 1.5f * std::fabs(input[i]);
    gFilteredLook[i] = std::clamp(gFilteredLook[i] * 0.75f + input[i] * 0.04f, -bound, bound);
    viewRates_[i] = viewRates_[i] * 0.5f + gFilteredLook[i] * 0.125f;
  }
  // A positive pitch looks down. The limits are about 11 degrees up and 86 degrees down, short of
  // the vertical, where heading could no longer be read back.
  const float pitch = std::clamp(p + viewRates_[0], -0.19579645979683846f, 1.5f);
  const float heading = h + viewRates_[1];
  ni::NiMatrix3 pm;
  pm.m[0][0] = std::cos(pitch);
  pm.m[0][1] = std::sin(pitch);
  pm.m[1][0] = -std::sin(pitch);
  pm.m[1][1] = std::cos(pitch);
  rotation_ = Heading(heading) * pm;
  rotationDirty_ = true;
}

void Camera::UpdatePath(float dt) {
  // Capped so that the last step lands exactly on the end. A duration of 0 arrives on the first
  // tick.
  pathClock_ = std::min(pathClock_ + dt, pathDuration_);
  const float t = pathDuration_ > 0.0f ? pathClock_ / pathDuration_ : 1.0f;
  ni::NiPoint3 end = pathEnd_;
  if (mode_ == kPathToChase && pathFollow_ && viewObject_ != nullptr)
    end = end + (viewObject_->GetTranslate() - pathStartTarget_);
  if (t <= 0.0f) {
    position_ = pathStart_;
  } else if (t >= 1.0f) {
    position_ = end;
  } else {
    const float u = 1.0f - t;
    // A quadratic curve through the control point worked out when the path was set.
    position_ = pathStart_ * (u * u) + pathControl_ * (2.0f * u * t) + end * (t * t);
  }
  ni::NiPoint3 goal;
  if (mode_ == kPathToChase) goal = viewObject_ != nullptr ? ViewTarget() : TriggerPosition(pathTarget_);
  else goal = TriggerPosition(lookTarget_);
  lookAt_ = pathLookStart_ + (goal - pathLookStart_) * t;
  positionDirty_ = true;
  lookAtDirty_ = true;
  // On arrival the path hands over to the mode in its name. SetChaseTarget does not snap from a
  // path mode, so the chase goes on from the end point; the static look-at with blend 0 holds it.
  if (pathClock_ < pathDuration_) return;
  if (mode_ == kPathToChase) {
    SetChaseTarget(viewObject_);
  } else {
    const ni::NiPoint3 final = position_;
    SetStaticLookAt(&final, lookTarget_, 0.0f);
  }
}

// Returns the distance to the first hit, or -1 for none; a hit at 0 is a hit, so callers test for
// 0 or more. The direction should have length 1. Normal and flags are written only on a hit.
float Camera::CastRay(const ni::NiPoint3& from, const ni::NiPoint3& direction, float maxDistance, int flags,
                      ni::NiPoint3* normal, std::uint32_t* hitFlags) const {
  // The ignore flags are shared by other users of NiBsp, so the previous value is put back right
  // after the cast.
  const std::uint8_t previous = ni::NiBsp::SetIgnoreFlags(0x60);
  float distance = maxDistance;
  const ni::NiBsp::RayHit hit = ni::NiBsp::RayCast(from, direction, distance, 0, flags);
  ni::NiBsp::SetIgnoreFlags(previous);
  if (!hit.IsHit()) return -1.0f;
  if (normal != nullptr) *normal = ni::NiBsp::GetHitNormal(hit);
  if (hitFlags != nullptr) *hitFlags = hit.triangle != nullptr ? hit.triangle->flags : hit.meshHit->flags;
  return distance;
}

// Keeps the followed object between the camera and the line through two triggers. With a vertical
// line at the origin, the object at x = 5 and a chase distance of 14.2, the wanted place is at x =
// 19.2.
void Camera::UpdateSide() {
  if (viewObject_ == nullptr) return;
  const ni::NiPoint3 a = TriggerPosition(sideNodes_[0]);
  const ni::NiPoint3 b = TriggerPosition(sideNodes_[1]);
  const ni::NiPoint3 p = viewObject_->GetTranslate();
  const ni::NiPoint3 u = Normalized(b - a);
  // Moves along the line by the object's height above the first trigger; for a vertical line this
  // is the point level with the object.
  const ni::NiPoint3 anchor = a + u * (p.y - a.y);
  const ni::NiPoint3 dir = Normalized(anchor - p);
  const float desiredHeight = p.y + lookHeight_ + chaseHeight_;
  const ni::NiPoint3 eye = p + ni::NiPoint3{0.0f, lookHeight_, 0.0f};
  ni::NiPoint3 q{p.x - dir.x * chaseDistance_, desiredHeight, p.z - dir.z * chaseDistance_};
  const ni::NiPoint3 v = Normalized(q - eye);
  const float length = Length(q - eye);
  ni::NiPoint3 normal;
  std::uint32_t flags = 0;
  // The ray is longer by the camera's radius, so a wall just behind the wanted place already
  // counts.
  float hit = CastRay(eye, v, length + collisionRadius_, 7, &normal, &flags);
  ni::NiPoint3 point = eye + v * length;
  if (hit >= 0.0f) {
    float reach = hit - collisionRadius_;
    if ((flags & phys::kTriangleNonBlocking) != 0) {
      point = eye + v * reach + normal * lookHeight_;
    } else if (normal.y < -0.7f) {
      q.y = eye.y + reach * v.y;
      const ni::NiPoint3 v2 = Normalized(q - eye);
      const float length2 = Length(q - eye);
      hit = CastRay(eye, v2, length2 + collisionRadius_, 7, &normal, &flags);
      reach = hit >= 0.0f ? hit - collisionRadius_ : length2;
      if (hit >= 0.0f && (flags & phys::kTriangleNonBlocking) != 0) point = eye + v2 * reach + normal * lookHeight_;
      else point = eye + v2 * reach;
    } else {
      point = eye + v * reach;
    }
  }
  // With the usual 0.8777 the camera covers about 12 percent of the remaining way per tick.
  const float move = 1.0f - heightBlend_;
  position_ = position_ + (point - position_) * move;
  if (niCamera_ != nullptr) niCamera_->local.translation = position_;
  const ni::NiPoint3 look = p + ni::NiPoint3{0.0f, FirstPersonHeight(), 0.0f};
  lookAt_ = lookAt_ + (look - lookAt_) * move;
  positionDirty_ = true;
  lookAtDirty_ = true;
}

void Camera::UpdateFixedVector(float dt) {
  if (viewObject_ == nullptr) return;
  // A nearly vertical view takes full effect at once. Otherwise the weight sinks from 1 by 0.1 per
  // second down to heightBlend_, about 1.2 s for 0.8777, so the mode eases in.
  if (fixedDirection_.y <= -0.9f) {
    recentreWeight_ = 0.0f;
  } else if (recentreWeight_ > heightBlend_) {
    recentreWeight_ = std::max(0.0f, recentreWeight_ - dt * 0.1f);
  }
  const float weight = recentreWeight_;
  chaseHeight_ += (fixedHeight_ - chaseHeight_) * (1.0f - weight);
  const ni::NiPoint3 p = viewObject_->GetTranslate();
  Player* player = level_ != nullptr ? level_->Player : nullptr;
  const bool jumping = player != nullptr && player->IsJumpingAboveStart();
  ni::NiPoint3 wanted = p - fixedDirection_ * fixedLength_;
  // During a jump the camera keeps its height instead of bobbing with the player.
  wanted.y = jumping ? position_.y : p.y + lookHeight_ + chaseHeight_;
  wanted = position_ + (wanted - position_) * (1.0f - std::max(weight, heightBlend_));
  // The look point lies the same vector away from the camera as wanted, which keeps the direction
  // of view fixed while the camera lags behind.
  const ni::NiPoint3 look = wanted + fixedDirection_ * fixedLength_;
  if (fixedDirection_.y <= -0.9f) lookAt_ = look;
  else lookAt_ = lookAt_ + (look - lookAt_) * (1.0f - weight);
  lookAtDirty_ = true;

  position_ = StepPushOut(position_, wanted, collisionRadius_ * 0.5f);
  positionDirty_ = true;
}

// Walks toward the goal in small steps so that a fast move cannot skip a thin wall. Returns the
// pushed-out point of the first hard contact, or the goal itself when none was met.
ni::NiPoint3 Camera::StepPushOut(const ni::NiPoint3& from, const ni::NiPoint3& to, float step) {
  // Test points from `from` toward `to` until a push-out meets a hard contact.
  const ni::NiPoint3 span = to - from;
  const float spanLength = Length(span);
  // A radius of 0 would give a step of 0 and no progress.
  step = std::max(step, 0.01f);
  // The points are counted too: past 2^24 steps the float sum stops growing, and a span a
  // damaged script asks for (a fixed vector of 1e9) never ended. A tick's move in any level
  // is a few hundred points at most.
  constexpr int kMaxPoints = 1 << 16;
  int points = 0;
  for (float s = 0.0f; s < spanLength && points < kMaxPoints; s += step, ++points) {
    ni::NiPoint3 test = from + span * (s / spanLength);
    if (PushOut(test)) {
      // A contact at the very start says nothing about the way ahead. The camera then goes to the
      // goal and is pushed out there, or it would stay stuck where it touches.
      if (s > 0.0f) return test;
      ni::NiPoint3 placed = to;
      PushOut(placed);
      return placed;
    }
  }
  return to;
}

// Projects the target onto the rail and places the camera further along it, looking back at the
// projected point. Wherever the rail gives no answer, the function returns early and the camera
// stays.
void Camera::UpdateRail() {
  if (rail_ == nullptr || !railTarget_ || rail_->Nodes.empty()) return;
  const std::vector<AiNetNode>& nodes = rail_->Nodes;
  const auto count = static_cast<std::int32_t>(nodes.size());
  const ni::NiPoint3 target = railTarget_->world.translation;
  std::int32_t nearest = 0;
  float best = -1.0f;
  for (std::int32_t i = 0; i < count; ++i) {
    const ni::NiPoint3 d = nodes[static_cast<std::size_t>(i)].Position - target;
    const float d2 = d.Dot(d);
    if (best < 0.0f || d2 < best) best = d2, nearest = i;
  }
  // Slot 0 leads forward along the rail and slot 1 back. A missing link gives -1 and one outside
  // the net -2; the callers treat both as the end.
  const auto linkOf = [&](std::int32_t node, int slot) -> std::int32_t {
    const AiNetNode& n = nodes[static_cast<std::size_t>(node)];
    if (static_cast<int>(n.LinkCount) <= slot) return -1;
    const std::int32_t link = n.Links[slot].Link;
    return (link >= 0 && link < count) ? link : -2;
  };
  std::int32_t from = nearest;
  std::int32_t next = linkOf(from, 0);
  if (next < 0) return;
  // Step back while the target lies behind the segment's start. A cyclic rail stops
  // after as many steps as the net has nodes.
  for (std::int32_t steps = 0;; ++steps) {
    const ni::NiPoint3 a = nodes[static_cast<std::size_t>(from)].Position;
    const ni::NiPoint3 b = nodes[static_cast<std::size_t>(next)].Position;
    // A negative product means that the target lies before the segment's start.
    if ((target - a).Dot(b - a) >= 0.0f) break;
    if (steps >= count) return;
    const std::int32_t back = linkOf(from, 1);
    if (back < 0) return;
    next = from;
    from = back;
  }
  const ni::NiPoint3 a = nodes[static_cast<std::size_t>(from)].Position;
  const ni::NiPoint3 b = nodes[static_cast<std::size_t>(next)].Position;
  const ni::NiPoint3 ab = b - a;
  const float ab2 = ab.Dot(ab);
  // Two nodes at the same place would divide by 0, so the start is used then.
  const float s = ab2 > 0.0f ? std::clamp((target - a).Dot(ab) / ab2, 0.0f, 1.0f) : 0.0f;
  const ni::NiPoint3 projected = a + ab * s;
  // Walk forward along the rail by 2.25 chase distances.
  float left = 2.25f * chaseDistance_;
  ni::NiPoint3 at = projected;
  std::int32_t toward = next;
  for (std::int32_t steps = 0;; ++steps) {
    const ni::NiPoint3 goal = nodes[static_cast<std::size_t>(toward)].Position;
    const float d = Length(goal - at);
    if (d >= left) {
      at = at + (goal - at) * (left / d);
      break;
    }
    left -= d;
    at = goal;
    // Stops a closed loop of links with no length from being walked for ever.
    if (steps >= count) return;
    const std::int32_t after = linkOf(toward, 0);
    if (after < 0) return;
    toward = after;
  }
  // The height comes from the projected point, so a rise further along the rail does not lift the
  // camera early.
  const ni::NiPoint3 cameraGoal{at.x, lookHeight_ + projected.y + 2.5f * chaseHeight_, at.z};
  const ni::NiPoint3 lookGoal = projected + ni::NiPoint3{0.0f, lookHeight_, 0.0f};
  const float move = 1.0f - heightBlend_;
  position_ = position_ + (cameraGoal - position_) * move;
  lookAt_ = lookAt_ + (lookGoal - lookAt_) * move;
  positionDirty_ = true;
  lookAtDirty_ = true;
}

// --- The chase ---

bool Camera::PushOut(ni::NiPoint3& point) {
  const float r = collisionRadius_;
  // Between the radius and this outer distance lies a soft band. A magnet narrows it from 2 to 1,
  // so that the camera can settle nearer to walls.
  const float outer = r + (magnet_ ? 1.0f : 2.0f);
  const std::vector<phys::TriangleRef>& found = phys::Physic::QueryTriangles(point, outer, phys::Physic::kQueryCamera);
  const std::vector<phys::TriangleRef> triangles(found.begin(), found.end());
  ni::NiPoint3 result = point;
  bool hard = false;
  for (const phys::TriangleRef& triangle : triangles) {
    if ((*triangle.GetFlags() & phys::kTriangleCameraPasses) != 0) continue;
    const ni::NiPoint3 corners[3] = {*triangle.GetVertex(0), *triangle.GetVertex(1), *triangle.GetVertex(2)};
    const ni::NiPoint3 n = triangle.GetNormal();
    // Dropped onto the triangle's plane first, because ClosestPointOnTriangle leaves a point over
    // the inside at its height.
    ni::NiPoint3 closest = point - n * (point - corners[0]).Dot(n);
    phys::ClosestPointOnTriangle(closest, corners);
    const ni::NiPoint3 away = point - closest;
    const float d = Length(away);
    // A point exactly on the surface has no direction away from it, so the normal is used.
    const ni::NiPoint3 u = d > 0.0f ? away * (1.0f / d) : n;
    float push = 0.0f;
    // With radius 1 and outer 3, a distance of 0.4 is a hard contact and pushes by 0.6001, while a
    // distance of 2 pushes softly by about 0.15.
    if (d < r) {
      push = (r - d) + 0.0001f;
      hard = true;
    } else if (d < outer) {
      push = ((outer - d) + 0.0001f) / (outer - r) * 0.3f;
    }
    // Distances are measured from the original point and the pushes are summed, so the order of
    // the triangles does not steer the result.
    result = result + u * push;
  }
  point = result;
  return hard;
}

// Replaces the point by the best magnet and returns how many times a better one was found; callers
// test for more than 0. A line of sight blocked for 0.25 s lifts the limits on direction and
// allows magnets up to the chase distance.
int Camera::FindMagnet(ni::NiPoint3& point) {
  magnet_ = false;
  if (level_ == nullptr || !level_->TriggerManagerRef || viewObject_ == nullptr) return 0;
  const ni::NiPoint3 t = ViewTarget();
  const bool forced = blockedTime_ >= 0.25f;
  const ni::NiPoint3 w = t - point;
  float limit = forced ? chaseDistance_ * chaseDistance_ : w.Dot(w);
  int count = 0;
  for (Trigger* entry : level_->TriggerManagerRef->GetMagnets()) {
    if (entry == nullptr || !entry->magnet || entry->bound == nullptr) continue;
    const ni::NiPoint3 m = level_->TriggerManagerRef->GetPosition(entry);
    const ni::NiPoint3 toTarget = t - m;
    if (!forced && toTarget.Dot(w) <= 0.0f) continue;
    const float m2 = toTarget.Dot(toTarget);
    // Squared distances are compared. The limit shrinks with each find, so the magnet nearest the
    // target wins.
    if (m2 >= limit) continue;
    // Magnets more than about 49 degrees off the direction from the target to the wanted point are
    // left out.
    if (!forced && Normalized(toTarget).Dot(Normalized(w)) < 0.65f) continue;
    point = m;
    magnet_ = true;
    limit = m2;
    ++count;
  }
  return count;
}

// Looks for a surface near the wanted point that faces the target and moves the point in front of
// it. Both the point and the distance are updated, and the chase goes on with them.
void Camera::HugWater(ni::NiPoint3& point, float& distance, const ni::NiPoint3& target) {
  const float band = collisionRadius_;
  const ni::NiPoint3 dir = Normalized(target - point);
  const std::vector<phys::TriangleRef>& found =
      phys::Physic::QueryTriangles((point + target) * 0.5f, distance * 0.5f + 4.0f, phys::Physic::kQueryCamera);
  const std::vector<phys::TriangleRef> triangles(found.begin(), found.end());
  float bestScore = distance;
  bool won = false;
  ni::NiPoint3 best;
  ni::NiPoint3 bestNormal;
  for (const phys::TriangleRef& triangle : triangles) {
    if ((*triangle.GetFlags() & (phys::kTriangleCameraPasses | phys::kTriangleNonBlocking)) != 0) continue;
    const ni::NiPoint3 n = triangle.GetNormal();
    const float facing = n.Dot(dir);
    // Drops surfaces facing away, and with them a division by 0 further down.
    if (!(facing > 0.0f)) continue;
    const ni::NiPoint3 v[3] = {*triangle.GetVertex(0), *triangle.GetVertex(1), *triangle.GetVertex(2)};
    const float low = std::min({v[0].y, v[1].y, v[2].y});
    const float high = std::max({v[0].y, v[1].y, v[2].y});
    // The triangle has to reach into the height band around the point, one radius up and down.
    if (low > point.y + band || high < point.y - band) continue;
    ni::NiPoint3 x = point + dir * ((v[0] - point).Dot(n) / facing);
    phys::ClosestPointOnTriangle(x, v);
    const float s = (target - x).Dot(n);
    const float reach = Length(x - target);
    // The target must lie in front of the surface and within about 37 degrees of its normal, where
    // the cosine is 0.8.
    if (!(s > 0.0f) || reach == 0.0f || !(reach * 0.8f < s)) continue;
    const float area = 0.5f * Length((v[1] - v[0]).Cross(v[2] - v[0]));
    const float extentX = std::max({v[0].x, v[1].x, v[2].x}) - std::min({v[0].x, v[1].x, v[2].x});
    const float extentZ = std::max({v[0].z, v[1].z, v[2].z}) - std::min({v[0].z, v[1].z, v[2].z});
    const float e = 0.1f * area * std::max(extentX, extentZ);
    // Lower is better. Small triangles pay up to 10: an area of 8 with an extent of 4 gives 3.2
    // and so a penalty of 6.8. The rest favours surfaces close to the target and facing it
    // squarely.
    const float score = (10.0f - std::min(10.0f, e)) + (reach - s) + reach;
    if (score <= bestScore) {
      bestScore = score;
      best = x;
      bestNormal = n;
      won = true;
    }
  }
  if (won) {
    best = best + bestNormal * (band + 0.01f);
    const float fromLast = Length(best - waterPoint_);
    // Near the last point the move is damped: 2 away covers 0.4 of the way, and from 5 on it
    // jumps.
    if (fromLast < 5.0f) best = waterPoint_ + (best - waterPoint_) * std::min(0.2f * fromLast, 1.0f);
    point = best;
    const float old = distance;
    const float now = Length(point - target);
    const ni::NiPoint3 out = Normalized(point - target);
    // A distance above 4 is not cut below 4, and it does not grow past the one passed in.
    if (old > 4.0f && now < 4.0f) {
      distance = 4.0f;
      point = target + out * 4.0f;
    } else if (now > old) {
      point = target + out * old;
    } else {
      distance = now;
    }
  }
  // Stored even when no surface won, so the next damped move starts from the point in use.
  waterPoint_ = point;
}

// Jumps to a place around the followed object instead of gliding. Eight directions are tried,
// starting behind it, and scored by how far the camera can get, times a weight that favours the
// back.
void Camera::SnapChase() {
  Player* player = level_ != nullptr ? level_->Player : nullptr;
  if (viewObject_ == nullptr || player == nullptr) return;
  const ni::NiPoint3 t = ViewTarget();
  lookAt_ = t;
  lookAtDirty_ = true;
  const ni::NiMatrix3 rotation = viewObject_->GetRotate();
  // This type takes the place straight behind, without any test against the geometry.
  if (player->characterType == 4) {
    ni::NiPoint3 facing = rotation.GetColumn(0);
    facing.y = 0.0f;
    facing = Normalized(facing);
    position_ = t + ni::NiPoint3{-facing.x * chaseDistance_, chaseHeight_, -facing.z * chaseDistance_};
  } else {
    ni::NiPoint3 a = rotation.GetColumn(0);
    ni::NiPoint3 c = rotation.GetColumn(2);
    a.y = 0.0f;
    c.y = 0.0f;
    const ni::NiPoint3 directions[8] = {a, Normalized(a + c), c, Normalized(c - a), -a, Normalized(-a - c), -c,
                                        Normalized(a - c)};
    float bestScore = -1.0f;
    ni::NiPoint3 bestPoint = t + ni::NiPoint3{0.0f, chaseHeight_, 0.0f};
    for (int i = 0; i < 8; ++i) {
      const ni::NiPoint3 back{-directions[i].x * chaseDistance_, chaseHeight_, -directions[i].z * chaseDistance_};
      const float length = Length(back);
      const ni::NiPoint3 v = back * (1.0f / length);
      const float hit = CastRay(t, v, length, 7);
      float reach = hit >= 0.0f ? hit : length;
      // The steps below can only shorten the reach, so a direction that cannot win already is
      // skipped before the costly walk.
      if (!(kSnapWeights[i] * reach > bestScore)) continue;
      bool backed = false;
      // A second ray from the far end inward finds surfaces the first did not report. Its hit is
      // turned into a distance from the target.
      const float backHit = CastRay(t + v * length, -v, length, 7);
      if (backHit >= 0.0f && length - backHit < reach) {
        reach = length - backHit;
        backed = true;
      }
      const float step = std::max(0.25f * collisionRadius_, 0.01f);
      float found = reach;
      for (float s = 0.0f; s < reach; s += step) {
        ni::NiPoint3 probe = t + v * s;
        if (PushOut(probe)) {
          found = s;
          break;
        }
      }
      // Blocked at 5, the back scores 5; a free side with a reach of 15.4 and weight 0.5 scores
      // 7.7 and wins.
      const float score = kSnapWeights[i] * found;
      if (score > bestScore) {
        bestScore = score;
        bestPoint = t + v * (backed ? found - 0.1f : found);
      }
    }
    position_ = bestPoint;
    PushOut(position_);
  }
  heightOffset_ = 0.0f;
  orbitRate_ = 0.0f;
  positionDirty_ = true;
  if (!keepState_) ResetChaseState();
}

// Follows the object in stages: update the timers, work out the look point and the wanted place,
// turn the offset into a sideways drive, integrate it in small steps, and fit the result to the
// geometry. Early returns leave position_ as it is, which holds the camera for this tick.
void Camera::UpdateChase(float dt) {
  Player* player = level_ != nullptr ? level_->Player : nullptr;
  if (viewObject_ == nullptr || player == nullptr) return;
  // A followed character without health left holds the camera where it is.
  if (const auto* followed = dynamic_cast<const Character*>(viewObject_); followed != nullptr && !(followed->health > 0.0f)) {
    return;
  }
  // The Player's conditions, read as they are this tick.
  const bool ride = player->characterType == 4;
  const float look[2] = {player->cameraLook[0], player->cameraLook[1]};
  const bool lookActive = look[0] != 0.0f || look[1] != 0.0f;
  const bool jumping = player->IsJumpingAboveStart();
  const bool special = player->PlaysMovingAnimation();
  const bool playerInWater = player->splashSpawned;
  const bool ladderOrLedge = player->OnLadderOrLedge();
  const bool dying = player->IsInDeathPose();
  // Read before the timer moves, so that the tick on which the stick's hold ends can be recognised
  // below.
  const bool wasIdleShort = lookIdle_ < 0.1f;
  lookIdle_ = lookActive ? 0.0f : lookIdle_ + dt;
  offGround_ = player->IsOnGround() ? 0.0f : offGround_ + dt;
  waterLeft_ = playerInWater ? 0.0f : waterLeft_ + dt;
  idleSince_ = (lookIdle_ > 1.0f && player->PlaysIdlingAnimation()) ? 0.0f : idleSince_ + dt;
  specialHeld_ = special ? specialHeld_ + dt : 0.0f;
  const bool inWater = !ride && (playerInWater || waterLeft_ < 0.25f);
  const bool idling = !ride && idleSince_ < 1.0f;
  // The idling condition holds the chase for a ride too; only its other uses leave rides out.
  const bool hold = lookIdle_ < 0.1f || jumping || idleSince_ < 1.0f || inWater || ladderOrLedge;

  // Target, look point and the wanted height.
  const ni::NiPoint3 t = ViewTarget();
  const ni::NiPoint3 facing = viewObject_->GetRotate().GetColumn(0);
  smoothedFacing_ = smoothedFacing_ + (facing - smoothedFacing_) * 0.05f;
  // The camera looks a little ahead of the object. The facing is smoothed by a twentieth per tick,
  // so quick turns do not swing the view.
  ni::NiPoint3 l = t + smoothedFacing_ * 4.375f;
  if (jumping || inWater) l.y = lookAt_.y;
  const float desiredHeight = chaseHeight_ + heightOffset_ + l.y;
  ni::NiPoint3 toLook = l - position_;
  toLook.y = 0.0f;
  const float distance = Length(toLook);
  const ni::NiPoint3 h = distance > 0.0f ? toLook * (1.0f / distance) : ni::NiPoint3{1.0f, 0.0f, 0.0f};

  float wanted = chaseDistance_;
  if (!ride) {
    // Left behind by more than two chase distances, 28.4 for 14.2, the camera jumps instead of
    // chasing.
    if (!hold && distance > 2.0f * chaseDistance_) {
      SnapChase();
      chaseAnchor_ = lookAt_;
      return;
    }
    if (wasIdleShort && !hold) rayTimer_ = 0.0f;
    if (blockedTime_ > 0.0f) blockedTime_ += dt;
    if (rayTimer_ <= 0.0f) {
      // The line of sight is tested about ten times per second. In between, a blockedTime_ above 0
      // serves as the mark that it was blocked.
      rayTimer_ = 0.1f;
      const ni::NiPoint3 span = t - position_;
      const float length = Length(span);
      const bool blocked = length > 0.0f && CastRay(position_, span * (1.0f / length), length, 7) >= 0.0f;
      blockedTime_ = blocked ? blockedTime_ + dt : 0.0f;
    } else {
      rayTimer_ -= dt;
    }
    // A camera above its wanted height is drawn closer: 3 too high turns 14.2 into 8.95. The
    // result does not go below 5.
    const float excess = std::min(position_.y - (l.y + chaseHeight_), 10.0f);
    if (excess > 0.0f) wanted = std::max(chaseDistance_ - 1.75f * excess, 5.0f);
  }

  // The wanted point behind the look point.
  ni::NiPoint3 direction = h;
  // With the aim locked, the camera goes to the far side of the character from the aim point, so
  // both are in view.
  if (player->aimLock) {
    ni::NiPoint3 aim = player->aimPoint - l;
    aim.y = 0.0f;
    if (aim.Dot(aim) > 0.0f) direction = Normalized(aim);
  }
  ni::NiPoint3 p{l.x - direction.x * wanted, desiredHeight, l.z - direction.z * wanted};
  // Keeps the present offset from the look point, so the camera moves along without turning.
  if (jumping || idling) p = l - (lookAt_ - position_);
  if (!hold || special) {
    if (FindMagnet(p) > 0) wanted = chaseDistance_ * 0.5f;
  }

  if (!ride) {
    if (!hold) {
      if (blockedTime_ > 2.0f) {
        // The camera waits, and the line of sight is tested on each tick so that it resumes as
        // soon as the view is free.
        rayTimer_ = 0.0f;
        return;
      }
      if (blockedTime_ > 0.0f) {
        if (offGround_ > 0.25f) return;
        // The product is 1 when the camera is right behind the character. Unless it is well in
        // front, a recentre of up to 2 s is started to find a free view.
        if (!jumping && !idling && smoothedFacing_.Dot(h) > -0.25f) {
          recentreDirection_ = smoothedFacing_;
          recentreTimer_ = 2.0f;
          rayTimer_ = 0.0f;
        }
      }
    } else if (blockedTime_ > 5.0f) {
      return;
    }
    if (playerInWater) HugWater(p, wanted, t);
  }
  if (recentreRequest_) {
    // Used up even when the view is blocked and nothing comes of it.
    recentreRequest_ = false;
    if (blockedTime_ > 0.0f) return;
    recentreDirection_ = smoothedFacing_;
    recentreTimer_ = 2.0f;
    rayTimer_ = 0.0f;
  }

  // The turn drive: the side error toward the wanted point.
  const ni::NiPoint3 c = position_;
  float y = 0.0f;
  if (recentreTimer_ <= 0.0f && !ride && playerInWater) {
    // In water: drift toward the point behind along the facing, kept out of the walls.
    ni::NiPoint3 back{-smoothedFacing_.x, 0.0f, -smoothedFacing_.z};
    back = Normalized(back);
    float reach = wanted;
    const float probe = CastRay(l, back, wanted, 7);
    if (probe >= 0.0f) reach = probe;
    const ni::NiPoint3 behind = l + back * reach;
    ni::NiPoint3 goal{c.x + (behind.x - c.x) * 0.1f, c.y + (desiredHeight - c.y) * 0.1f, c.z + (behind.z - c.z) * 0.1f};
    position_ = StepPushOut(c, goal, collisionRadius_ * 0.25f);
    lookAt_ = lookAt_ + (l - lookAt_) * 0.5f;
    positionDirty_ = true;
    lookAtDirty_ = true;
    chaseAnchor_ = lookAt_;
    return;
  }
  if (recentreTimer_ <= 0.0f) {
    // A cross product in the ground plane: 0 when the wanted point lies on the line from camera to
    // look point, with a sign that tells the side. Camera (-10, 0), look point (0, 0) and wanted
    // (-8, 6) in x and z give 60.
    y = (p.z - c.z) * (l.x - c.x) - (p.x - c.x) * (l.z - c.z);
    if ((!jumping && !idling) || ride) {
      const ni::NiPoint3 off = lookAt_ - l;
      y += 0.25f * ((off.z) * (l.x - c.x) - (off.x) * (l.z - c.z));
    }
  } else if (recentreDirection_.Dot(h) < 0.98f) {
    // Runs until the camera is within about 11 degrees of the wanted direction.
    const ni::NiPoint3 behind{l.x - recentreDirection_.x * wanted, desiredHeight, l.z - recentreDirection_.z * wanted};
    // Geometry behind the character brings the turning camera in before it gets there.
    const ni::NiPoint3 toBehind = behind - t;
    const float behindLength = Length(toBehind);
    if (behindLength > 0.0f) {
      const float hit = CastRay(t, toBehind * (1.0f / behindLength), behindLength, 7);
      if (hit >= 0.0f) wanted = std::min(wanted, hit - collisionRadius_);
    }
    if (blockedTime_ < 0.1f) {
      recentreTimer_ = specialHeld_ > 0.5f ? 0.0f : recentreTimer_ - dt;
      y = (behind.z - c.z) * (l.x - c.x) - (behind.x - c.x) * (l.z - c.z);
      // The fixed extra keeps the turn going when the error gets small near the goal.
      y += y >= 0.0f ? 120.0f : -120.0f;
    } else {
      recentreTimer_ = 0.0f;
    }
  } else {
    recentreTimer_ = 0.0f;
  }

  // A recentre turns a camera in front of the character as freely as one at its side.
  const float facingDot = h.Dot(smoothedFacing_);
  // Right behind the character the swing is damped to 0.9 per step, and at the side not at all.
  float damping = 1.0f - 0.1f * std::sqrt(std::fabs(recentreTimer_ > 0.0f ? std::max(facingDot, 0.0f) : facingDot));
  float heightInput = 0.0f;
  float turnInput = 0.0f;
  if (!ride) {
    // Only the stronger axis counts, so a sideways push does not also change the height.
    if (std::fabs(look[1]) > std::fabs(look[0])) {
      if (std::fabs(look[1]) >= 0.01f) heightInput = heightGain_ * look[1] * 8.0f;
    } else if (std::fabs(look[0]) >= 0.01f) {
      // Below 0.9 the stick turns with a quarter of its strength: 0.8 counts as 0.2.
      const float horizontal = std::fabs(look[0]) < 0.9f ? look[0] * 0.25f : look[0];
      turnInput = turnGain_ * horizontal;
      damping = 1.0f;
    }
  }

  // Orbit steps of 0.01 s while time is left.
  ni::NiPoint3 lookDelta;
  float angle = 0.0f;
  float distanceChange = 0.0f;
  float heightChange = 0.0f;
  const float follow = ride ? 0.1f : 0.05f;
  // Fixed steps keep the damping factors independent of the tick length. A remainder counts as a
  // full step, so a tick of 1/30 s takes four.
  for (float left = dt; left > 0.0f; left -= 0.01f) {
    lookDelta = lookDelta + (l - (lookAt_ + lookDelta)) * follow;
    orbitRate_ = std::clamp((orbitRate_ + turnInput) * 0.91f, -2.0f * turnGain_, 2.0f * turnGain_);
    // The stick's turn and the automatic drive are not added; the stronger one steers.
    const float drive = std::fabs(y) > std::fabs(orbitRate_) ? y : orbitRate_;
    orbitVelocity_ = (drive * 0.001f + orbitVelocity_) * damping * 0.97f;
    angle += orbitVelocity_ * 0.01f;
    distanceVelocity_ = (wanted - (distance + distanceChange)) * 5.0f;
    distanceChange += distanceVelocity_ * 0.01f;
    heightVelocity_ = 2.0f * (desiredHeight - (position_.y + heightChange));
    heightChange += heightVelocity_ * 0.01f;
    // Without input the height offset fades by a tenth per step, so the camera returns to its
    // preset height.
    heightOffset_ = heightInput == 0.0f ? heightOffset_ * 0.9f : heightOffset_ + heightInput * 0.01f;
  }
  if (!ride) {
    // Limits the change of a single tick, so a sudden change of the wanted place does not jerk the
    // camera.
    heightChange = std::clamp(heightChange, -1.0f, 1.0f);
    distanceChange = std::clamp(distanceChange, -1.5f, 1.5f);
  }

  // The new point on the orbit.
  ni::NiPoint3 out = position_ - l;
  out.y = 0.0f;
  const float outLength = Length(out);
  // Nearly above the look point there is no reliable direction, so +x is taken.
  out = outLength > 1.0f ? out * (1.0f / outLength) : ni::NiPoint3{1.0f, 0.0f, 0.0f};
  // A positive drive turns the camera by the engine's rotation about y of -angle.
  ni::NiMatrix3 orbit;
  ni::NiMatrix3::FromAxisAngle(orbit, -angle, 0.0f, 1.0f, 0.0f);
  ni::NiPoint3 next = l + orbit * out * (distance + distanceChange);
  next.y = position_.y + heightChange;

  if (!ride) {
    const ni::NiPoint3 move = next - position_;
    const float moveLength = Length(move);
    if (moveLength > 0.0f) {
      // Stops just short of whatever the move would run through. PushOut afterwards gives the
      // camera its distance from the walls.
      const float hit = CastRay(position_, move * (1.0f / moveLength), moveLength, 7);
      if (hit >= 0.0f) next = position_ + move * (std::max(hit - 0.001f, 0.0f) / moveLength);
    }
    PushOut(next);
    const ni::NiPoint3 fromTarget = next - t;
    const float fromLength = Length(fromTarget);
    if (fromLength > 0.0f) {
      const float hit = CastRay(t, fromTarget * (1.0f / fromLength), fromLength, 5);
      if (hit >= 0.0f) {
        // The view from the character is blocked, so the camera is brought in to nine tenths of
        // the way to the obstacle.
        ni::NiPoint3 taken = t + fromTarget * (0.9f * hit / fromLength);
        bool keep = false;
        if (hold || Length(taken - position_) >= 4.0f) {
          const ni::NiPoint3 back = t - next;
          // While holding, or for a jump of 4 or more, a ray back to the character is cast too. If
          // that one also hits something, the camera stays where it is and does not leap forward.
          keep = CastRay(next, back * (1.0f / fromLength), fromLength, 5) >= 0.0f;
        }
        if (!keep) {
          if (PushOut(taken)) recentreTimer_ = 0.0f;
          next = taken;
        }
      }
    }
  }
  // In the death pose the camera keeps its height.
  if (dying) next.y = position_.y;
  heightOffset_ = std::clamp(heightOffset_, -10.0f, 10.0f);
  position_ = next;
  lookAt_ = lookAt_ + lookDelta;
  positionDirty_ = true;
  lookAtDirty_ = true;
  chaseAnchor_ = lookAt_;
}

}  // namespace zov::game

// The player's first-person view, Vek's aim and lock, and the crosshair that shows it.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/GameGlobals.h"
#include "base/Random.h"
#include "characters/ChickenWalker.h"
#include "characters/Player.h"
#include "characters/PlayerDef.h"
#include "effects/Destructable.h"
#include "world/DestructableDef.h"
#include "effects/EmitterDef.h"
#include "hud/Hud.h"
#include "script/ScriptTriggers.h"
#include "script/TriggerVolume.h"
#include "scene/NiGeometryData.h"
#include "scene/NiRenderer.h"
#include "shell/Pad.h"
#include "world/Camera.h"
#include "world/LevelData.h"
#include "world/Physic.h"
#include "world/DefScene.h"
#include "world/PhysObject.h"

namespace zov::game {

namespace {

// Switches the player between the chase camera and the first-person view, and for characterType 1
// runs the aim, the lock and the crosshair. UpdateAim looks for a character first, then for a
// breakable object or a health volume, and leaves its result in lockedOn, lockOnTarget, aimPoint
// and aimOnTarget. PreparePlayerForRender later has UpdateCrosshair place and colour the crosshair
// from those fields. The two sides also share zoomTime: the aim code sets it to 0 when a lock
// begins, and the crosshair code runs it up to 1.
constexpr std::size_t kMaxAimCandidates = 200;

Camera* LevelCamera(const LevelData* level) { return level != nullptr ? level->CameraRef.get() : nullptr; }

ni::NiPoint3 Normalized(ni::NiPoint3 v) {
  ni::NiPoint3::Normalize(v);
  return v;
}

// The point moved `by` units back towards `from`.
ni::NiPoint3 PulledBack(const ni::NiPoint3& point, const ni::NiPoint3& from, float by) {
  // The distance is not limited: a point 1 unit away pulled back by 2 lands 1 unit behind `from`.
  return point + Normalized(from - point) * by;
}

// Columns (d, up, d x up): facing the horizontal direction d.
ni::NiMatrix3 FacingAlong(const ni::NiPoint3& d) {
  const ni::NiPoint3 up{0.0f, 1.0f, 0.0f};
  ni::NiMatrix3 m;
  m.SetColumn(0, d);
  m.SetColumn(1, up);
  // up x d points to the opposite side, hence the sign: d = (1, 0, 0) gives (0, 0, 1), the same
  // side axis that FaceTowardPoint builds.
  m.SetColumn(2, Normalized(up.Cross(d)) * -1.0f);
  return m;
}

// Indexed by weapon kind. Kind 0 shows no crosshair, and UpdateCrosshair admits only kinds 1 to 4
// before it indexes.
constexpr const char* kCrosshairTextures[] = {nullptr, "crosshairS.tga", "crosshairG.tga", "crosshairR.tga",
                                               "crosshairL.tga"};

}  // namespace

ni::NiPointer<ni::NiTriShape> MakeTriShape(std::vector<ni::NiPoint3> vertices, std::vector<ni::NiTexCoord> uvs,
                                           std::vector<std::uint16_t> indices) {
  auto data = ni::NiNew<ni::NiTriShapeData>();
  // The counts and the bound are read before the vectors are moved into the data. Vertex and
  // triangle counts are held in 16 bits, and three indices make one triangle.
  data->vertexCount = static_cast<std::uint16_t>(vertices.size());
  data->modelBound = ni::NiBoundingSphere::ComputeFromPoints(vertices);
  data->vertices = std::move(vertices);
  data->textureSetCount = 1;
  data->textureCoords = std::move(uvs);
  data->triangleCount = static_cast<std::uint16_t>(indices.size() / 3);
  data->triangleList = std::move(indices);
  auto shape = ni::NiNew<ni::NiTriShape>();
  shape->data = data;
  return shape;
}

// ---- The view toggle ----

void Player::UpdateFirstPersonView() {
  // One toggle per press: the latch is this player's own.
  const bool held = (actionBits & 0x20) != 0;
  const bool pressed = held && !firstPersonToggleHeld;
  // Stored before the refusal test, so a press refused in mid-air does not take effect on landing
  // while the button is still down.
  firstPersonToggleHeld = held;
  if (!pressed) return;
  // The refusal covers both directions: a press in one of these states neither enters nor leaves
  // the view.
  const bool refused = IsJumpStarting() || IsJumping() || health <= 0.0f || onLadder != 0 || ladderTopExit != 0 ||
                       ladderFromTop != 0 || ledgeHang != 0 || ledgeCatch != 0 || ledgeClimbUp != 0 || !IsOnGround() ||
                       interacting != 0 || grabber != nullptr;
  if (refused) return;
  if (firstPerson) {
    ExitFirstPersonView();
    return;
  }
  // For all but Vek the HUD stays hidden for as long as the camera looks from the eyes.
  if (Camera* camera = LevelCamera(Level)) camera->BeginPlayerView(this, characterType != 1);
  if (viewFile) {
    viewFile->shown = true;
    viewFile->time = 0.0f;
  }
  firstPerson = true;
}

void Player::ExitFirstPersonView() {
  if (Camera* camera = LevelCamera(Level)) {
    // The view direction is read before the camera is handed back to the chase, so the player ends
    // up facing where the eyes looked, without the pitch. A vertical view has no heading and
    // leaves the rotation unchanged.
    ni::NiPoint3 view = camera->GetRotation().GetColumn(0);
    view.y = 0.0f;
    if (ni::NiPoint3::Normalize(view) > 0.0f) SetRotate(FacingAlong(view));
    camera->SetChaseTarget(this);
    camera->SetFov(90.0f);
  }
  // The camera's leaving of the view (above) gave the HUD back, as the others leave it.
  if (viewFile) {
    viewFile->shown = false;
    viewFile->time = 0.0f;
  }
  firstPerson = false;
}

void Player::AdvancePlayerViewOverlay(float frameTime) {
  if (!viewFile || !viewFile->scene) return;
  const Camera* camera = LevelCamera(Level);
  if (camera == nullptr || camera->GetMode() != Camera::kPlayerView) {
    // Rolled again on each call outside the view, so the last roll before entry decides which of
    // the two variants is set.
    viewFile->variant = Random() & 1;  // bit 16 of the state: Random() is already shifted
    viewFile->restart = true;
    return;
  }
  if (!viewFile->shown) return;
  viewFile->time += frameTime;
  viewFile->scene->UpdateDownward(viewFile->time, true);
  // Level is known to be non-null here, because the camera above came from it. Clearing depth
  // inside the overlay's own viewport lets it draw over the level however near the level's
  // surfaces are.
  if (viewFile->camera && Level->Renderer != nullptr) {
    const ni::NiViewport& port = viewFile->camera->viewport;
    const float rect[4] = {port.left, port.right, port.top, port.bottom};
    Level->Renderer->ClearBuffer(rect, ni::NiRenderer::kClearDepth);
    viewFile->camera->DrawScene(viewFile->drawRoot ? viewFile->drawRoot.Get() : viewFile->scene.Get());
  }
}

void Player::PreparePlayerForRender() {
  if (grabber != nullptr && currentSequence != nullptr) return;
  UpdateVisibility();
  UpdateCrosshair();
  if (walker != nullptr) walker->UpdateCockpit();
  const Camera* camera = LevelCamera(Level);
  // Covers the cases where the camera has left the player view without going through
  // ExitFirstPersonView.
  if (viewFile && (camera == nullptr || camera->GetMode() != Camera::kPlayerView)) {
    viewFile->shown = false;
    viewFile->time = 0.0f;
  }
  RenderShadow(!firstPerson);
}

// ---- Aim ----

float Player::ScoreAimCandidate(const ni::NiPoint3& origin, const ni::NiPoint3& direction, const ni::NiPoint3& point) {
  const ni::NiPoint3 v = point - origin;
  const float distance = std::sqrt(v.Dot(v));
  const float c = distance > 1e-6f ? direction.Dot(v * (1.0f / distance)) : 0.0f;
  // The negative result marks a point outside a cone of about 32 degrees around the aim, which the
  // caller drops. A point at the origin gets c = 0 and is dropped too.
  if (c < 0.85f) return -1.0f;
  // Lower is better, and distance counts even dead ahead: 20 units away scores 20 on the axis but
  // 30 at c = 0.9, so an object straight ahead at 25 units wins over that one.
  return ((1.0f - c) * 5.0f + 1.0f) * distance;
}

// Takes the best-scored candidate that the ray really reaches. cosine and point are written only
// when the result is true.
bool Player::FindAimTarget(float& cosine, ni::NiPoint3& point, bool alongAim) {
  if (Level == nullptr) return false;
  const ni::NiPoint3 aim = AimAxis();
  const ni::NiPoint3 origin = GetTargetPoint();
  // A breakable object (its body must be the first the ray meets) or a health volume of the
  // scripts (the ray must enter it).
  struct Candidate {
    float score;
    Destructable* object;
    TriggerVolume* volume;
    ni::NiPoint3 point;
  };
  std::vector<Candidate> ranked;
  auto rank = [&](Destructable* object, TriggerVolume* volume, const ni::NiPoint3& p) {
    const float score = ScoreAimCandidate(origin, aim, p);
    if (score < 0.0f || ranked.size() >= kMaxAimCandidates) return;
    auto at = std::upper_bound(ranked.begin(), ranked.end(), score,
                               [](float s, const Candidate& c) { return s < c.score; });
    ranked.insert(at, {score, object, volume, p});
  };
  for (Destructable* d = Level->Destructables; d != nullptr; d = d->NextDestructable) {
    if (d->exploded || !d->DefRef->IsKind(DefKind::Destructable) || !d->Node) continue;
    const float* centre = d->GetDef().BoxCenter;
    rank(d, nullptr, d->Node->world.translation + ni::NiPoint3{centre[0], centre[1], centre[2]});
  }
  if (Level->ScriptTriggersRef) {
    std::vector<TriggerVolume*> volumes;
    Level->ScriptTriggersRef->ListHealthVolumes(volumes);
    for (TriggerVolume* v : volumes) {
      if (v->kind == 8 && v->playerMayDamage && v->health > 0.0f) rank(nullptr, v, v->centre);
    }
  }
  phys::Physic* physic = Level->PhysicRef.get();
  // The ignore flags are shared with other rays. The loop below leaves by break, not by return, so
  // that they are restored on the way out.
  const std::uint8_t previous = ni::NiBsp::SetIgnoreFlags(32);
  bool found = false;
  for (const Candidate& c : ranked) {
    const ni::NiPoint3 v = c.point - origin;
    const float distance = std::sqrt(v.Dot(v));
    // With alongAim the ray keeps to the aim axis and must hit the candidate by itself; otherwise
    // it is directed at the candidate's centre.
    const ni::NiPoint3 direction = alongAim ? aim : distance < 1e-6f ? ni::NiPoint3{} : v * (1.0f / distance);
    float t = distance;
    if (c.volume != nullptr) {
      if (!c.volume->IntersectRay(origin, direction, t)) continue;
    } else {
      const phys::PhysObject* first = physic != nullptr ? physic->RayCast(body.get(), origin, direction, &t, false) : nullptr;
      if (first == nullptr || first->owner != static_cast<phys::BodyOwner*>(c.object)) continue;
    }
    // t now holds the distance to the candidate's surface, so only geometry in front of that
    // surface blocks it.
    float wall = t;
    const int mode = ni::NiBsp::kRayStatic | ni::NiBsp::kRayMeshes | ni::NiBsp::kRaySkipCameraIgnored;
    if (ni::NiBsp::RayCast(origin, direction, wall, 0, mode).IsHit() && t > wall) continue;
    point = origin + direction * t;
    cosine = aim.Dot(Normalized(direction));
    found = true;
    break;
  }
  ni::NiBsp::SetIgnoreFlags(previous);
  return found;
}

void Player::UpdateAim(ni::NiMatrix3& facing) {
  if (characterType != 1) return;
  const int kind = WeaponKind();
  // Without a weapon that can aim, the lock and the release timer are cleared, so a later press
  // starts again from the first candidate.
  if (currentWeapon == nullptr || kind == 0) {
    lockedOn = 0;
    aimReleaseTime = 0.0f;
    aimOnTarget = aimAtPoint = 0;
    return;
  }
  const bool held = pad != nullptr && controlMap.IsHeld(pad, 15);
  const bool pressed = pad != nullptr && controlMap.current[15] != ControlMap::kNone && pad->WasPressed(controlMap.current[15]);
  const bool cyclePressed =
      pad != nullptr && controlMap.current[14] != ControlMap::kNone && pad->WasPressed(controlMap.current[14]);
  if (pressed || cyclePressed) {
    lockedOn = 0;
    // aimReleaseTime must be read before it is updated below. It stays 0 while the button is held
    // and stops at 0.2 after release, so a press 0.1 after release moves index 0 to 1, while one
    // after 0.2 starts from 0. Clearing lockedOn sends a held aim outside first person through
    // AcquireAim again.
    lockOnIndex = aimReleaseTime < 0.2f ? lockOnIndex + 1 : 0;
  }
  bool locked = false;
  if (held) {
    aimReleaseTime = 0.0f;
  } else {
    aimReleaseTime = std::min(aimReleaseTime + TickLength, 0.2f);
  }
  aimOnTarget = 0;
  const ni::NiPoint3 origin = GetTargetPoint();
  bool lock = false;
  // Keeps a lock from an earlier tick. If it has no character, because it is on a point or the
  // character was lost, a character within about 18 degrees of the aim takes it over.
  if (held && lockedOn != 0 && !firstPerson) {
    float cosine = 0.0f;
    bool noTarget = false;
    if (lockOnTarget == nullptr) {
      if (Character* target = FindLockOnTarget(cosine, 0, false)) {
        if (cosine > 0.95f) {
          lockOnTarget = target;
          zoomTime = 0.0f;
          aimOnTarget = 1;
          aimAtPoint = 0;
        }
        if (aimAtPoint == 0) aimOnTarget = lockOnTarget != nullptr ? 1 : 0;
      } else {
        noTarget = true;
      }
    } else {
      // The order matters: IsTargetable is called only on a pointer that IsLiveCharacter has
      // accepted, since the character may have gone since the last tick.
      if (!IsLiveCharacter(lockOnTarget) || !lockOnTarget->IsTargetable()) lockOnTarget = nullptr;
      if (aimAtPoint == 0) aimOnTarget = lockOnTarget != nullptr ? 1 : 0;
    }
    if (noTarget) {
      aimOnTarget = 0;
      if (aimAtPoint != 0) {
        ni::NiPoint3 point;
        // A lock on an object or volume is searched again each tick, so aimPoint follows the
        // current ray hit. If nothing is found, the old point stays and aimOnTarget remains 0.
        if (FindAimTarget(cosine, point, false)) {
          aimOnTarget = 1;
          aimPoint = PulledBack(point, origin, 2.0f);
        }
      }
    }
    lock = true;
  }
  if (lock) {
    lockedOn = 1;
    locked = true;
    // This turn uses the aimPoint held so far, before the target's new position is read.
    // CheckAimRay then turns towards the refreshed point, so a kept lock can turn by up to 0.3
    // radians in one call.
    TurnTowardsPoint(aimPoint, 0.1f);
    facing = rotation;
    if (Character* target = lockOnTarget) {
      aimPoint = target->GetTargetPoint();
      const ni::NiPoint3 d = Normalized(aimPoint - origin);
      // The same steepness limit as in FindLockOnTarget. With locked false, CheckAimRay falls back
      // to its free ray.
      if (std::fabs(d.y) > 0.6f) {
        lockedOn = 0;
        locked = false;
        lockOnTarget = nullptr;
      } else {
        // The point sits 2 units in front of the target, on the line from the player.
        aimPoint = aimPoint - d * 2.0f;
      }
    }
  } else if (firstPerson) {
    float cosine = 0.0f;
    ni::NiPoint3 point;
    // In first person the search follows the view without the aim button, and FindLockOnTarget
    // fills aimPoint itself because alongAim is true.
    if (Character* target = FindLockOnTarget(cosine, lockOnIndex, true)) {
      lockOnTarget = target;
      // The zoom restarts only when a lock begins; resetting it each tick would keep the animation
      // from finishing.
      if (lockedOn == 0) zoomTime = 0.0f;
      lockedOn = 1;
      aimOnTarget = 1;
    } else if (FindAimTarget(cosine, point, true)) {
      aimPoint = point;
      if (lockedOn == 0) zoomTime = 0.0f;
      lockedOn = 1;
      lockOnTarget = nullptr;
      aimOnTarget = 1;
    } else {
      lockedOn = 0;
    }
  } else {
    lockedOn = 0;
    if (held) AcquireAim(held, locked);
  }
  if (!firstPerson && held && CheckAimRay(locked)) facing = rotation;
}

// Called with lockedOn already cleared. Tries characters first and falls back to objects and
// volumes, reporting through locked whether aimPoint lies on something found.
void Player::AcquireAim(bool held, bool& locked) {
  float cosine = 0.0f;
  Character* target = FindLockOnTarget(cosine, lockOnIndex, false);
  lockOnTarget = target;
  const ni::NiPoint3 origin = GetTargetPoint();
  if (target != nullptr && held) {
    aimPoint = PulledBack(target->GetTargetPoint(), origin, 2.0f);
    locked = true;
    lockedOn = 1;
    aimOnTarget = 1;
    aimAtPoint = 0;
  } else {
    lockOnTarget = nullptr;
    aimDirection = rotation.GetColumn(0);
    ni::NiPoint3 point;
    locked = FindAimTarget(cosine, point, false);
    if (locked) aimPoint = point;
    // The search accepts points down to a cosine of 0.85, but the lock needs more than 0.9, about
    // 26 degrees. Between the two, aimPoint is set without a lock, so the player does not turn to
    // it.
    if (locked && cosine > 0.9f && held) {
      lockedOn = 1;
      aimOnTarget = aimAtPoint = 1;
      aimPoint = PulledBack(aimPoint, origin, 2.0f);
    }
  }
  // The caller cleared lockedOn, so a non-zero value here means a new lock.
  if (lockedOn != 0) zoomTime = 0.0f;
}

bool Player::CheckAimRay(bool locked) {
  const ni::NiPoint3 origin = GetTargetPoint();
  const ni::NiPoint3 direction = rotation.GetColumn(0);
  float range = 25.0f;
  if (locked) {
    const ni::NiPoint3 v = aimPoint - origin;
    range = std::sqrt(v.Dot(v));
    if (range < 1e-6f) range = 0.0f;
  }
  const std::uint8_t previous = ni::NiBsp::SetIgnoreFlags(32);
  float reached = range;
  ni::NiBsp::RayCast(origin, direction, reached, 0, 7);
  ni::NiBsp::SetIgnoreFlags(previous);
  // Without a found target, the aim point is where the ray ends: on the geometry it meets, or 25
  // units ahead.
  if (!locked) aimPoint = origin + direction * reached;
  // The result tells the caller whether the player was turned, and so whether facing must take
  // over the rotation.
  if (lockedOn == 0) return false;
  TurnTowardsPoint(aimPoint, 0.1f);
  return true;
}

// ---- The crosshair ----

void Player::BuildTargetingNode() {
  std::vector<ni::NiPoint3> crossVertices;
  for (int i = 0; i < 9; ++i) {
    // A 3 by 3 grid in the plane x = 0, from -1 to 1: i = 5 gives y = 0 and z = 1. The node's
    // column 0 is therefore the normal of the crosshair.
    crossVertices.push_back({0.0f, 1.0f - static_cast<float>(i / 3), -1.0f + static_cast<float>(i % 3)});
  }
  // Coordinates reach 1 at the middle row and column and return to 0 at the edges, so one quarter
  // image is mirrored into four quadrants.
  std::vector<ni::NiTexCoord> crossUvs = {{0, 0}, {1, 0}, {0, 0}, {0, 1}, {1, 1}, {0, 1}, {0, 0}, {1, 0}, {0, 0}};
  ni::NiPointer<ni::NiTriShape> cross = MakeTriShape(std::move(crossVertices), std::move(crossUvs),
                                                     {0, 1, 3, 3, 1, 4, 1, 2, 4, 4, 2, 5, 3, 4, 6, 6, 4, 7, 4, 5, 7, 7, 5, 8});
  // The middle row and column appear twice so that the four corner quads share no vertices.
  // UpdateCrosshair can then move them apart.
  constexpr float kRows[4] = {1.0f, 0.0f, 0.0f, -1.0f};
  constexpr float kColumns[4] = {-1.0f, 0.0f, 0.0f, 1.0f};
  std::vector<ni::NiPoint3> zoomVertices;
  std::vector<ni::NiTexCoord> zoomUvs;
  for (int i = 0; i < 16; ++i) {
    zoomVertices.push_back({0.0f, kRows[i / 4], kColumns[i % 4]});
    const float u = i % 4 == 1 || i % 4 == 2 ? 1.0f : 0.0f;
    const float v = i / 4 == 1 || i / 4 == 2 ? 1.0f : 0.0f;
    zoomUvs.push_back({u, v});
  }
  ni::NiPointer<ni::NiTriShape> zoom = MakeTriShape(
      std::move(zoomVertices), std::move(zoomUvs),
      {0, 1, 4, 4, 1, 5, 2, 3, 6, 6, 3, 7, 8, 9, 12, 12, 9, 13, 10, 11, 14, 14, 11, 15});
  zoom->name = "ZoomHair";

  targetingMaterial = ni::NiNew<ni::NiMaterialProperty>();
  targetingMaterial->ambient = targetingMaterial->diffuse = {0.5f, 0.5f, 0.5f};
  targetingMaterial->specular = {};
  targetingMaterial->emissive = {1.0f, 0.0f, 0.0f};
  targetingMaterial->shininess = 4.0f;
  targetingMaterial->alpha = 0.5f;
  auto alpha = ni::NiNew<ni::NiAlphaProperty>();
  alpha->flags = 0x201;
  crosshairTexture = MakeTexturingProperty(Level != nullptr ? Level->FindTexture("crosshairG.tga") : nullptr);
  auto zbuffer = ni::NiNew<ni::NiZBufferProperty>();
  zbuffer->flags = 0;
  zbuffer->testFunction = 3;
  auto stencil = ni::NiNew<ni::NiStencilProperty>();
  stencil->enabled = 0;
  stencil->drawMode = 3;  // both faces
  auto fog = ni::NiNew<ni::NiFogProperty>();
  fog->flags = 0;
  auto colours = ni::NiNew<ni::NiVertexColorProperty>();
  colours->flags = 0;
  for (ni::NiTriShape* shape : {cross.Get(), zoom.Get()}) {
    for (ni::NiProperty* property : std::initializer_list<ni::NiProperty*>{
             targetingMaterial.Get(), alpha.Get(), crosshairTexture.Get(), zbuffer.Get(), stencil.Get(), fog.Get(),
             colours.Get()}) {
      shape->AttachProperty(property);
    }
  }
  // The bound computed from the 2-unit grid is replaced with a huge one, so that culling by bounds
  // does not drop the cross.
  cross->data->modelBound = {{}, 100000.0f};

  targetingNode = ni::NiNew<ni::NiNode>();
  targetingNode->name = "Targeting";
  auto crossNode = ni::NiNew<ni::NiNode>();
  crossNode->name = "CrossHairNode";
  crossNode->AttachChild(cross.Get());
  auto zoomNode = ni::NiNew<ni::NiNode>();
  zoomNode->name = "ZoomTargetNode";
  zoomNode->AttachChild(zoom.Get());
  auto* root = static_cast<ni::NiNode*>(targetingNode.Get());
  root->AttachChild(crossNode.Get());
  root->AttachChild(zoomNode.Get());
  targetingNode->UpdateProperties();
  targetingNode->UpdateEffects();
  targetingNode->UpdateDownward(0.0f, false);
  if (Level != nullptr && Level->SceneRoot) Level->SceneRoot->AttachChild(targetingNode.Get());
}

void Player::UpdateCrosshair() {
  if (characterType != 1) return;
  if (!targetingNode) BuildTargetingNode();
  auto* root = dynamic_cast<ni::NiNode*>(targetingNode.Get());
  if (root == nullptr) return;
  auto show = [](ni::NiAVObject* object, bool visible) {
    if (object == nullptr) return;
    object->flags = static_cast<std::uint16_t>(visible ? object->flags & ~ni::NiAVObject::kAppCulled
                                                       : object->flags | ni::NiAVObject::kAppCulled);
  };
  // In third person the crosshair shows only with a lock; in first person it stays on as the
  // view's aiming mark.
  if (lockedOn == 0 && !firstPerson) {
    show(root, false);
    return;
  }
  const int kind = WeaponKind();
  // The texture is looked up only when the weapon kind changes, and the range test keeps the index
  // inside kCrosshairTextures.
  if (currentWeapon != nullptr && kind != crosshairKind && kind >= 1 && kind <= 4 && crosshairTexture) {
    ni::NiTexturingProperty::MapRecord base;
    base.clampMode = 3;
    base.filterMode = 1;
    base.texture = Level != nullptr ? Level->FindTexture(kCrosshairTextures[kind]) : nullptr;
    crosshairTexture->SetMap(ni::NiTexturingProperty::kBaseMap, base);
    crosshairKind = kind;
  }
  const ni::NiPoint3 eye = GetTargetPoint();
  ni::NiPoint3 at = aimPoint;
  ni::NiMatrix3 orientation;
  const Camera* camera = LevelCamera(Level);
  if (firstPerson && camera != nullptr) {
    // A fixed 12 units along the view keeps the crosshair centred and its size independent of how
    // far away the target is.
    at = eye + Normalized(camera->GetRotation().GetColumn(0)) * 12.0f;
    orientation = camera->GetRotation();
  } else {
    ni::NiPoint3 d = aimPoint - eye;
    d.y = 0.0f;
    if (ni::NiPoint3::Normalize(d) > 0.0f) orientation = FacingAlong(d);
  }
  if (targetingMaterial) {
    // Red when the aim is on a target, blue otherwise.
    targetingMaterial->emissive = aimOnTarget != 0 ? ni::NiColor{1.0f, 0.0f, 0.0f} : ni::NiColor{0.0f, 0.0f, 1.0f};
    targetingMaterial->alpha = 0.5f;
    targetingMaterial->revision += 2;
  }
  ni::NiAVObject* crossNode = FindObjectByName(root, "CrossHairNode");
  if (crossNode != nullptr) {
    crossNode->local.translation = at;
    crossNode->local.rotation = orientation;
    // In first person the cross grows while fire is held: fireHeldTime 0 gives 0.5, 1.5 gives 1
    // and 3 gives 1.5.
    crossNode->local.scale = firstPerson ? std::fabs(fireHeldTime / 3.0f + 0.5f) : 1.0f;
  }
  show(root, currentWeapon != nullptr && kind != 0);
  // Runs from 0 to 1 once the ticks add up to a third. It is then held at 1 with the brackets
  // hidden, until the aim code resets it.
  zoomTime += 3.0f * TickLength;
  ni::NiAVObject* zoomNode = FindObjectByName(root, "ZoomTargetNode");
  if (zoomNode != nullptr) {
    zoomNode->local.translation = at;
    zoomNode->local.rotation = orientation;
    if (zoomTime >= 1.0f || lockedOn == 0) {
      zoomTime = 1.0f;
      show(zoomNode, false);
    } else {
      show(zoomNode, true);
      auto* hair = dynamic_cast<ni::NiGeometry*>(FindObjectByName(zoomNode, "ZoomHair"));
      if (hair != nullptr && hair->data && hair->data->vertices.size() >= 16) {
        const float z = zoomTime;
        // The outer edge t shrinks from 16 to 1 and the inner edge h from 14, or 7.5 in first
        // person, to 0. Halfway in third person they are 8.5 and 7, and at the end the four
        // corners meet in the shape of the cross.
        const float t = 16.0f - 15.0f * z;
        const float h = (firstPerson ? 7.5f : 14.0f) * (1.0f - z);
        const float ys[4] = {t, h, -h, -t};
        const float xs[4] = {-t, -h, h, t};
        for (int i = 0; i < 16; ++i) hair->data->vertices[static_cast<std::size_t>(i)] = {0.0f, ys[i / 4], xs[i % 4]};
        // The vertices were changed in place, so the flag is needed for the renderer to pick up
        // the new positions.
        hair->data->changeFlags |= ni::NiGeometryData::kVerticesChanged;
      }
    }
  }
  // Must follow the changes above, because the world transforms are derived from the local ones
  // set here.
  root->UpdateProperties();
  root->UpdateEffects();
  root->UpdateDownward(clock, false);
}

}  // namespace zov::game

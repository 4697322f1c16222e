// What the player aims at: the lock-on search, the turns towards a point or a target, and
// the weapon-bound steps of the movement update (Vek's weapon clearance and release turn).
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/GameGlobals.h"
#include "characters/Player.h"
#include "world/Camera.h"
#include "world/LevelData.h"
#include "world/Physic.h"
#include "world/PhysObject.h"

namespace zov::game {

namespace {

// Chooses which character the player aims at and turns the player towards it. FindLockOnTarget
// ranks the level's characters by angle and distance, then confirms them with a physics ray and a
// ray against the world. The turns rebuild rotation about the vertical axis, with column 0 as
// forward and column 2 as the side. TurnTowardTarget and TurnToLockedTargetOnRelease join search
// and turn, and write facing when a target passes their angle limit. KeepWeaponClear leaves
// rotation alone and corrects the body's velocity instead.
constexpr std::size_t kMaxCandidates = 200;

ni::NiPoint3 Flat(ni::NiPoint3 v) {
  v.y = 0.0f;
  ni::NiPoint3::Normalize(v);
  return v;
}

ni::NiCamera* LevelView(const LevelData* level) {
  const Camera* camera = level != nullptr ? level->CameraRef.get() : nullptr;
  return camera != nullptr ? camera->GetNiCamera() : nullptr;
}

// The world's triangles flagged 32 are left out of the player's sight lines.
class IgnoreSightFlags {
 public:
  IgnoreSightFlags() : previous_(ni::NiBsp::SetIgnoreFlags(32)) {}
  ~IgnoreSightFlags() { ni::NiBsp::SetIgnoreFlags(previous_); }
  IgnoreSightFlags(const IgnoreSightFlags&) = delete;
  IgnoreSightFlags& operator=(const IgnoreSightFlags&) = delete;

 private:
  // The ignore flags are shared by all world rays, so the value found at construction is put back
  // on whichever return ends the search.
  std::uint8_t previous_;
};

constexpr int kSightRay = ni::NiBsp::kRayStatic | ni::NiBsp::kRayMeshes | ni::NiBsp::kRaySkipCameraIgnored;

}  // namespace

void FaceTowardPoint(Character& who, const ni::NiPoint3& point) {
  ni::NiPoint3 d = point - who.GetTranslate();
  d.y = 0.0f;
  // A point straight above or below gives no heading. The current forward axis is flattened and
  // used instead, so the player keeps its heading and is only levelled.
  if (std::sqrt(d.Dot(d)) <= 1e-4f) d = who.rotation.GetColumn(0), d.y = 0.0f;
  if (ni::NiPoint3::Normalize(d) <= 0.0f) return;
  ni::NiMatrix3 m;
  // Columns are forward d, up, and side (-d.z, 0, d.x); d = (1, 0, 0) gives the identity.
  m.m[0][0] = d.x, m.m[0][1] = 0.0f, m.m[0][2] = -d.z;
  m.m[1][0] = 0.0f, m.m[1][1] = 1.0f, m.m[1][2] = 0.0f;
  m.m[2][0] = d.z, m.m[2][1] = 0.0f, m.m[2][2] = d.x;
  who.SetRotate(m);
}

void Player::FacePoint(const ni::NiPoint3& point) { FaceTowardPoint(*this, point); }

// Turns by at most 1.5 * step radians per call: a step of 0.1 allows 0.15, about 8.6 degrees. A
// step of 0 removes the limit.
void Player::TurnTowardsPoint(const ni::NiPoint3& point, float step) {
  ni::NiPoint3 d = point - GetTranslate();
  d.y = 0.0f;
  if (ni::NiPoint3::Normalize(d) < 1e-6f) return;
  const ni::NiPoint3 forward = Flat(rotation.GetColumn(0));
  // Rounding can push the dot product just past 1, where acos would return NaN.
  float angle = static_cast<float>(std::acos(std::clamp(forward.Dot(d), -1.0f, 1.0f)));
  // acos gives no sign. A point on the side of column 2 needs a positive angle, the other side a
  // negative one.
  if (!(rotation.GetColumn(2).Dot(d) > 0.0f)) angle = -angle;
  if (step != 0.0f) angle = std::clamp(angle, -1.5f * step, 1.5f * step);
  ni::NiMatrix3 turn;
  turn.m[0][0] = std::cos(angle);
  turn.m[0][2] = -std::sin(angle);
  turn.m[2][0] = std::sin(angle);
  turn.m[2][2] = std::cos(angle);
  SetRotate(rotation * turn);
}

ni::NiPoint3 Player::AimAxis() const {
  if (firstPerson) {
    if (const ni::NiCamera* view = LevelView(Level)) return view->world.rotation.GetColumn(0);
  }
  return rotation.GetColumn(0);
}

// Returns the best visible character after passing over `cycle` visible ones. On failure cosine,
// lockOnIndex and aimPoint stay as they were; on success aimPoint is written only with alongAim.
Character* Player::FindLockOnTarget(float& cosine, int cycle, bool alongAim) {
  if (Level == nullptr) return nullptr;
  const ni::NiPoint3 aim = AimAxis();
  const ni::NiPoint3 flatAim = Flat(aim);
  const ni::NiPoint3 origin = GetTargetPoint();
  struct Candidate {
    float score;
    Character* character;
    ni::NiPoint3 v;
    float h;
  };
  std::vector<Candidate> ranked;
  ranked.reserve(std::min(Level->Characters.size(), kMaxCandidates));
  for (Character* each : Level->Characters) {
    if (each == this || each == nullptr || !each->IsTargetable()) continue;
    const ni::NiPoint3 v = each->GetTargetPoint() - origin;
    const float h = std::sqrt(v.Dot(v));
    const ni::NiPoint3 d = h > 1e-6f ? v * (1.0f / h) : ni::NiPoint3{};
    // Rejects directions steeper than about 37 degrees, distances over 100 and angles beyond about
    // 75 degrees from the aim. A character exactly at the origin has a zero direction and fails
    // the last test.
    if (std::fabs(d.y) > 0.6f || h > 100.0f || aim.Dot(d) < 0.25f) continue;
    // Lower is better. With level aim, a target dead ahead scores 0 at whatever distance, while
    // one 60 degrees aside scores 10 at 20 units and 5 at 10 units.
    const float score = (1.0f - (flatAim.Dot(Flat(d)) * 0.85f + aim.Dot(d) * 0.15f)) * h;
    if (ranked.size() >= kMaxCandidates) continue;
    // After the last entry whose score is not greater: equal scores keep their arrival order.
    auto at = std::upper_bound(ranked.begin(), ranked.end(), score,
                               [](float s, const Candidate& c) { return s < c.score; });
    ranked.insert(at, {score, each, v, h});
  }
  if (ranked.empty()) return nullptr;

  enum : std::uint8_t { kUntested, kVisible, kBlocked };
  std::vector<std::uint8_t> state(ranked.size(), kUntested);
  std::size_t remaining = ranked.size();
  phys::Physic* physic = Level->PhysicRef.get();
  const IgnoreSightFlags ignore;
  std::vector<float> reach(ranked.size(), 0.0f);
  // Wraps around, so a cycle larger than the number of visible candidates comes back to the first.
  // Each candidate is ray-tested once, and the loop ends with null when the last one proves
  // blocked.
  for (std::size_t i = 0;; i = (i + 1) % ranked.size()) {
    Candidate& c = ranked[i];
    ni::NiPoint3 direction = alongAim ? aim : c.v;
    if (state[i] == kUntested) {
      // t counts in lengths of direction: c.v is not normalized, so 1 reaches the target, while
      // the aim axis needs the full distance.
      float t = alongAim ? c.h : 1.0f;
      const phys::PhysObject* first =
          physic != nullptr ? physic->RayCast(body.get(), origin, direction, &t, false) : nullptr;
      state[i] = kBlocked;
      if (first != nullptr && first == c.character->body.get()) {
        // The world ray gets its own copy, limited to the target's distance, so walls behind the
        // target do not block and reach keeps the body hit.
        float wall = t;
        if (!ni::NiBsp::RayCast(origin, direction, wall, 0, kSightRay).IsHit()) state[i] = kVisible;
      }
      reach[i] = t;
      if (state[i] == kBlocked && --remaining == 0) return nullptr;
    }
    if (state[i] != kVisible) continue;
    if (cycle > 0) {
      --cycle;
      continue;
    }
    const float length = std::sqrt(direction.Dot(direction));
    const ni::NiPoint3 unit = length > 0.0f ? direction * (1.0f / length) : ni::NiPoint3{};
    cosine = aim.Dot(unit);
    lockOnIndex = static_cast<std::int32_t>(i);
    if (alongAim) aimPoint = origin + unit * (reach[i] * length);
    return c.character;
  }
}

void Player::TurnTowardTarget(ni::NiMatrix3& facing) {
  float cosine = 0.0f;
  if (characterType == 2 && (attackRequest0 || attackRequest1)) {
    // The search follows rotation through AimAxis, so facing the stick direction first makes it
    // look that way. Without a target this trial turn is undone.
    const ni::NiMatrix3 kept = rotation;
    const ni::NiCamera* view = LevelView(Level);
    if (std::hypot(moveInput.x, moveInput.y) > 0.5f && view != nullptr) {
      FacePoint(GetTranslate() + view->world.rotation.GetColumn(0) * moveInput.y +
                view->world.rotation.GetColumn(2) * moveInput.x);
    }
    if (Character* target = FindLockOnTarget(cosine, 0, false); target != nullptr && cosine > 0.25f) {
      aimPoint = target->GetTargetPoint();
      FacePoint(aimPoint);
      facing = rotation;
    } else {
      rotation = kept;
    }
  } else if (characterType == 3 && attackRequest0) {
    if (Character* target = FindLockOnTarget(cosine, 0, false); target != nullptr && cosine > 0.75f) {
      aimPoint = target->GetTargetPoint();
      TurnTowardsPoint(aimPoint, 0.5f);
      facing = rotation;
    }
  }
}

void Player::TurnToLockedTargetOnRelease(ni::NiMatrix3& facing) {
  for (int release : {221, 222, 223}) {
    if (!Plays(release)) continue;
    float cosine = 0.0f;
    if (Character* target = FindLockOnTarget(cosine, 0, false); target != nullptr && cosine > 0.9f) {
      aimPoint = target->GetTargetPoint();
      TurnTowardsPoint(aimPoint, 1.0f);
      facing = rotation;
    }
  }
}

void Player::KeepWeaponClear() {
  if (characterType != 1 || currentWeapon == nullptr || !body || walker != nullptr) return;
  if (onLadder != 0 || ledgeHang != 0 || ladderTopExit != 0 || ladderFromTop != 0 || ledgeCatch != 0 ||
      ledgeClimbUp != 0) {
    return;
  }
  const int kind = WeaponKind();
  const float reach = kind == 0 ? 2.5f : kind == 1 || kind == 2 || kind == 4 ? 4.25f : kind == 3 ? 5.0f : 4.0f;
  const float sideOffset = kind >= 0 && kind <= 4 ? 0.2f : 0.5f;
  const ni::NiPoint3 direction = rotation.GetColumn(0);
  const ni::NiPoint3 origin = GetTargetPoint() + rotation.GetColumn(2) * sideOffset;
  if (Level != nullptr && Level->PhysicRef) {
    float t = reach + 1.5f;
    const phys::PhysObject* hit = Level->PhysicRef->RayCast(body.get(), origin, direction, &t, false);
    if (hit != nullptr && (hit->owner == nullptr || !hit->excludeOwnerModel)) {
      // The overlap is removed within one tick: kind 0 casts 4 units, so a body hit at 3 adds a
      // backward speed of 1 / TickLength.
      body->velocity = body->velocity - direction * (((reach + 1.5f) - t) / TickLength);
    }
  }
  float t = reach + 0.25f;
  const ni::NiBsp::RayHit wall =
      ni::NiBsp::RayCast(origin, direction, t, 0, ni::NiBsp::kRayStatic | ni::NiBsp::kRayMeshes);
  if (wall.IsHit()) {
    ni::NiPoint3 normal = ni::NiBsp::GetHitNormal(wall);
    normal.y = 0.0f;
    ni::NiPoint3::Normalize(normal);
    // World geometry gets a smaller margin, and the push follows the wall's horizontal normal
    // rather than the weapon, so the player can still slide along the wall.
    body->velocity = body->velocity + normal * (((reach + 0.25f) - t) / TickLength);
  }
}

}  // namespace zov::game

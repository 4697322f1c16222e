/*
 * Carries the player along smooth paths laid through the AI nets of the level's stages. Start adds
 * the stages one after another to a shared sample buffer, and `param` is a position in that whole
 * buffer, not within one path. Update then runs a start phase, which keeps `param` at the
 * beginning of a path while a sound fades in, and after it the ride, which steps `param` on,
 * steers and hands back a velocity and a facing. Both phases first look for the buffer position
 * nearest the player, so the ride follows where the player really is. Once health is gone, the
 * ride only waits to respawn.
 */
#include "characters/RatRide.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/GameSound.h"
#include "base/CaseInsensitiveCompare.h"
#include "base/GameGlobals.h"
#include "base/ReportNotPorted.h"
#include "characters/Player.h"
#include "characters/RideShared.h"
#include "scene/NiBsp.h"
#include "scene/NiRoomGroup.h"
#include "script/TriggerManager.h"
#include "world/CharBody.h"
#include "world/Camera.h"
#include "world/LevelData.h"
#include "world/Stage.h"
#include "world/StageRecords.h"

namespace zov::game {

namespace {

struct CameraPreset {
  float height;
  float distance;
};
// Row 0 holds the same shape that Start sets. SetCameraPreset takes the preset modulo 10, so the
// table must keep ten rows.
constexpr CameraPreset kCameraPresets[10] = {
    {18.3728f, 27.0917f}, {30.6139f, 38.305f}, {16.84f, 30.516f},   {8.037f, 30.0f},     {10.9571f, 29.785f},
    {25.521f, 40.0f},     {14.4343f, 25.3787f}, {12.0f, 28.535f},   {10.7883f, 27.206f}, {12.1592f, 31.6027f},
};

// The node a link slot names, or null for an empty slot or one outside the net.
const AiNetNode* LinkAt(const AiNet& net, const AiNetNode& node, unsigned slot) {
  // Caps the stored link count at 8, so a larger count cannot lead past the slots read here.
  if (slot >= std::min<std::uint32_t>(node.LinkCount, 8)) return nullptr;
  const std::int32_t link = node.Links[slot].Link;
  if (link < 0 || static_cast<std::size_t>(link) >= net.Nodes.size()) return nullptr;
  return &net.Nodes[static_cast<std::size_t>(link)];
}

// The chain from `start` to the net's far end: a node with one link goes on to it, a node
// with more to its first link, or its second when the first leads back. The walk ends
// after `start` at the first node with exactly one link, and also where the links break
// off or lead to a node already walked (a net that loops).
std::vector<const AiNetNode*> WalkChain(const AiNet& net, const AiNetNode* start) {
  std::vector<const AiNetNode*> chain;
  std::vector<bool> visited(net.Nodes.size(), false);
  const AiNetNode* cameFrom = nullptr;
  const AiNetNode* node = start;
  for (;;) {
    chain.push_back(node);
    // The pointer difference serves as the index, so `start` must be an element of net.Nodes.
    visited[static_cast<std::size_t>(node - net.Nodes.data())] = true;
    if (node != start && node->LinkCount == 1) break;
    const AiNetNode* first = LinkAt(net, *node, 0);
    // In a chain A, B, C where B links to A and then C, arriving from A makes the first link lead
    // back, so the second is taken.
    const AiNetNode* next = node->LinkCount > 1 && first != nullptr && first == cameFrom ? LinkAt(net, *node, 1) : first;
    if (next == nullptr || visited[static_cast<std::size_t>(next - net.Nodes.data())]) break;
    cameFrom = node;
    node = next;
  }
  return chain;
}

// The order-3 basis function j at u over the knots, by the Cox-de Boor recursion; a term
// whose denominator is 0 counts 0.
double Basis(const std::int32_t* knots, int j, int order, double u) {
  // Spans are half open, so at the very last knot each function gives 0. AddStage therefore sets a
  // path's final sample directly instead of evaluating it.
  if (order == 1) return knots[j] <= u && u < knots[j + 1] ? 1.0 : 0.0;
  double value = 0.0;
  const double a = knots[j + order - 1] - knots[j];
  if (a != 0.0) value += (u - knots[j]) / a * Basis(knots, j, order - 1, u);
  const double b = knots[j + order] - knots[j + 1];
  if (b != 0.0) value += (knots[j + order] - u) / b * Basis(knots, j + 1, order - 1, u);
  return value;
}

// Height is left out, so a jumping rider still matches the path point below. The square is enough,
// since distances are only compared with each other.
float HorizontalDistanceSquared(const ni::NiPoint3& a, const ni::NiPoint3& b) {
  const float dx = a.x - b.x;
  const float dz = a.z - b.z;
  return dx * dx + dz * dz;
}

}  // namespace

// One value shared by all RatRide objects; it outlives each of them, so a new ride begins with the
// last steering value.
float& RatRide::SteeringMemory() {
  static float memory = 0.0f;
  return memory;
}

RatRide::RatRide(LevelData* level, Player* player)
    : level(level),
      player(player),
      knots(std::make_unique<std::int32_t[]>(kMaxSamples)),
      samples(std::make_unique<ni::NiPoint3[]>(kMaxSamples)) {}

// Does nothing while already active. The control points are emptied before the stages are added,
// because AddStage appends to them; the 500 is only a starting size, which it enlarges when
// needed.
void RatRide::Start() {
  if (active) return;
  active = true;
  controlPoints.assign(500, ni::NiPoint3{});
  controlCapacity = 500;
  controlCount = 0;
  if (level != nullptr) {
    // A copy: adding a path may move the player, never the stage list, but stay safe.
    const std::vector<std::shared_ptr<Stage>> stages = level->Stages;
    for (const std::shared_ptr<Stage>& stage : stages) {
      if (stage) AddStage(*stage);
    }
    if (Camera* camera = level->CameraRef.get()) {
      camera->SetChaseShape(18.3728f, 27.0917f);
      camera->SetLookHeight(10.0f);
    }
  }
  // Zero sends the next updates through the start phase.
  rideTimer = 0.0f;
}

// Counts only names that are set, the same numbering AddStage uses for pathStarts, so the result
// can index that table. Unknown names give -1.
int RatRide::FindPath(const char* stageName) const {
  if (stageName == nullptr) return -1;
  int index = 0;
  for (const std::unique_ptr<std::string>& name : pathNames) {
    if (!name) continue;
    if (EqualsIgnoreCase(*name, stageName)) return index;
    ++index;
  }
  return -1;
}

// Appends one path, or leaves the samples and path starts as they were when the stage has no net,
// no "Start" waypoint, too short a chain or no room. A stage whose name is already listed is
// skipped.
void RatRide::AddStage(Stage& stage) {
  int index = 0;
  for (const std::unique_ptr<std::string>& name : pathNames) {
    if (!name) continue;
    if (*name == stage.Name) return;
    ++index;
  }
  // The path table has room for 30 paths; a further stage rides on without one.
  if (index >= kMaxPaths) {
    if (!tableReported_) ReportNotPorted("RatRide::AddStage: more than 30 ride paths");
    tableReported_ = true;
    return;
  }
  pathNames.push_back(std::make_unique<std::string>(stage.Name));
  // A stage that gets no path gives its name up again.
  auto dropName = [&] { pathNames.pop_back(); };

  const AiNet* net = level != nullptr ? level->FindAiNet(stage.Name.c_str()) : nullptr;
  const Waypoint* start = stage.FindWaypoint("Start");
  const AiNetNode* first = net != nullptr && start != nullptr ? net->NearestNode(start->Position) : nullptr;
  if (first == nullptr) {
    dropName();
    return;
  }
  const std::vector<const AiNetNode*> chain = WalkChain(*net, first);
  const auto n = static_cast<std::int32_t>(chain.size());
  // One node makes no path.
  if (n < 2) {
    dropName();
    return;
  }
  const std::int32_t m = kSamplesPerNode * n;
  // A path that does not fit the sample buffer gets no samples and leaves the count as it
  // was, so the paths that came before stay whole and smaller ones may still follow.
  if (sampleCount + m >= kMaxSamples) {
    if (!fullReported_) ReportNotPorted("RatRide::AddStage: more than 5000 spline samples (0x00062CF3)");
    fullReported_ = true;
    dropName();
    return;
  }

  // This path's control points begin at `e`, behind those of earlier paths.
  const std::int32_t e = controlCount;
  controlCount += n;
  if (static_cast<std::int32_t>(controlPoints.size()) < controlCount) {
    controlPoints.resize(static_cast<std::size_t>(controlCount));
    controlCapacity = controlCount;
  }
  for (std::int32_t j = 0; j < n; ++j) controlPoints[static_cast<std::size_t>(e + j)] = chain[static_cast<std::size_t>(j)]->Position;

  // Must be taken before sampleCount grows. Sample stops at the last sample, so a position at or
  // past the old end may give another point once the new samples follow it.
  const ni::NiPoint3 remembered = index > 0 ? Sample(param, lateral) : ni::NiPoint3{};
  pathStarts[index] = sampleCount;
  const std::int32_t base = sampleCount;
  sampleCount += m;

  const std::int32_t last = n - 1;
  std::int32_t* k = &knots[static_cast<std::size_t>(base)];
  // Three equal knots at each end make the curve begin and end on its outer control points. Five
  // nodes give 0, 0, 0, 1, 2, 3, 3, 3, always n + 3 knots.
  k[0] = k[1] = k[2] = 0;
  for (std::int32_t j = 3; j <= last; ++j) k[j] = j - 2;
  for (std::int32_t j = std::max(3, last + 1); j <= last + 3; ++j) k[j] = last - 1;

  const ni::NiPoint3* p = &controlPoints[static_cast<std::size_t>(e)];
  ni::NiPoint3* out = &samples[static_cast<std::size_t>(base)];
  if (n == 2) {
    // Two nodes give the curve no knot span: the path is their straight segment.
    for (std::int32_t s = 0; s < m - 1; ++s) {
      const float f = static_cast<float>(s) / static_cast<float>(m - 1);
      out[s] = p[0] + (p[1] - p[0]) * f;
    }
  } else {
    // Spreads the samples evenly over the knot range 0 to last - 1; for five nodes `u` runs from 0
    // towards 3.
    const float h = static_cast<float>(last - 1) / static_cast<float>(m - 1);
    float u = 0.0f;
    for (std::int32_t s = 0; s < m - 1; ++s) {
      const int span = static_cast<int>(u);
      float x = 0.0f, y = 0.0f, z = 0.0f;
      // At order 3 only functions span to span + 2 can be non-zero, so this window loses nothing
      // and spares long paths the full sum.
      for (int j = std::max(0, span - 5); j <= std::min(last, span + 5); ++j) {
        const auto w = static_cast<float>(Basis(k, j, 3, u));
        x += w * p[j].x;
        y += w * p[j].y;
        z += w * p[j].z;
      }
      out[s] = {x, y, z};
      u += h;
    }
  }
  // Closes the path exactly on its last node, where the half-open basis would give the origin and
  // the added-up steps may be slightly off.
  out[m - 1] = p[last];

  // The first path also places the player at its beginning and sets the first heading; later paths
  // leave the player alone.
  if (index == 0) {
    param = 0.0f;
    lateral = 0.0f;
    if (player != nullptr) player->SetTranslate(Sample(0.0f, 0.0f));
    direction = sampleCount > 1 ? Unit(Sample(1.0f, 0.0f) - Sample(0.0f, 0.0f)) : ni::NiPoint3{1.0f, 0.0f, 0.0f};
  } else if (index >= 2) {
    const ni::NiPoint3 now = Sample(param, lateral);
    const ni::NiPoint3 d = remembered - now;
    // The squared length is compared, so the limit is a shift of 1 unit. The old point is then
    // searched for again to put `param` back beside it.
    if (d.Dot(d) > 1.0f) {
      ni::NiPoint3 point = remembered;
      FindNearest(point, param, lateral, 1000.0f);
    }
  }
}

// The whole part of `t` picks a sample and the fraction runs towards the next: 12.25 lies a
// quarter of the way from sample 12 to 13. `offset` shifts the point sideways, level with the
// ground. Positions past the end give the last sample, and an empty buffer gives the origin.
ni::NiPoint3 RatRide::Sample(float t, float offset) const {
  if (sampleCount <= 0) return {};
  // Written as a negation so that a NaN is turned into 0 too, before it is cast to an index.
  if (!(t >= 0.0f)) t = 0.0f;
  if (t < static_cast<float>(sampleCount - 1)) {
    const auto i = static_cast<std::int32_t>(t);
    if (i < sampleCount - 1) {
      const ni::NiPoint3 d = samples[static_cast<std::size_t>(i + 1)] - samples[static_cast<std::size_t>(i)];
      const ni::NiPoint3 n = Unit(d);
      // The direction turned a quarter in the ground plane: heading along +x, the side is +z.
      const ni::NiPoint3 side{-n.z, 0.0f, n.x};
      return samples[static_cast<std::size_t>(i)] + side * offset + d * (t - static_cast<float>(i));
    }
  }
  const auto count = static_cast<std::size_t>(sampleCount);
  const ni::NiPoint3 n = count >= 3 ? Unit(samples[count - 2] - samples[count - 3]) : ni::NiPoint3{1.0f, 0.0f, 0.0f};
  return samples[count - 1] + ni::NiPoint3{-n.z, 0.0f, n.x} * offset;
}

// `point` and `t` are both input and result. The scan goes in half-sample steps from t - range up
// to, but not including, t + range, cut to the buffer: t = 3 with range 10 covers 0 to 13. Equal
// distances keep the earlier position, and an empty range leaves both arguments unchanged.
void RatRide::FindNearest(ni::NiPoint3& point, float& t, float offset, float range) const {
  const float lo = std::max(0.0f, t - range);
  const float hi = std::min(t + range, static_cast<float>(sampleCount - 1));
  if (!(lo < hi)) return;
  float best = 0.0f;
  float bestDistance = 0.0f;
  ni::NiPoint3 bestPoint;
  bool found = false;
  for (float p = lo; p < hi; p += 0.5f) {
    const ni::NiPoint3 s = Sample(p, offset);
    const float d = HorizontalDistanceSquared(s, point);
    if (!found || d < bestDistance) {
      found = true;
      best = p;
      bestDistance = d;
      bestPoint = s;
    }
  }
  if (!found) return;
  point = bestPoint;
  t = best;
}

void RatRide::SetCameraPreset(int preset) {
  // In C++ the remainder keeps the sign: 13 gives row 3, but -3 gives -3, which must not reach the
  // table.
  const int row = preset % 10;
  if (row < 0) {
    ReportNotPorted("RatRide::SetCameraPreset: a negative preset");
    return;
  }
  if (level != nullptr && level->CameraRef) {
    level->CameraRef->SetChaseShape(kCameraPresets[row].height, kCameraPresets[row].distance);
  }
}

Stage* RatRide::StageAroundPlayer() const {
  if (level == nullptr || !level->Rooms || player == nullptr) return nullptr;
  return level->StageHoldingRoom(level->Rooms->FindRoom(player->GetTranslate()));
}

void RatRide::Update(ni::NiPoint3& move, ni::NiMatrix3& rotation) {
  if (!active || player == nullptr || !player->model || level == nullptr) return;
  rideTimer += TickLength;
  if (rideTimer < kStartPhase) {
    StartPhase(rotation);
  } else {
    Ride(move, rotation);
  }
}

// Runs each tick until the start time is over. It sets the facing but leaves `move` alone, and
// puts `param` back to the beginning of the path for the stage around the player, or of path 0 if
// that stage has none.
void RatRide::StartPhase(ni::NiMatrix3& rotation) {
  const float dt = TickLength;
  ni::NiPoint3 at = player->GetTranslate();
  FindNearest(at, param, 0.0f, 10.0f);
  direction = FlatUnit(Sample(param + 1.0f, 0.0f) - Sample(param, 0.0f));
  rotation = FacingFrame(direction);
  // True only on the first tick, when the timer holds exactly one tick. The camera is then set 5
  // behind and 20 above the path, and a chase camera is snapped there rather than left to swing
  // in.
  if (!(dt < rideTimer)) {
    if (Camera* camera = level->CameraRef.get()) {
      camera->PlaceAt(Sample(param, 0.0f) - direction * 5.0f + ni::NiPoint3{0.0f, 20.0f, 0.0f});
      if (camera->GetMode() == Camera::kChase) camera->SnapChase();
    }
  }
  const Stage* stage = StageAroundPlayer();
  const int path = stage != nullptr ? FindPath(stage->Name.c_str()) : -1;
  param = static_cast<float>(pathStarts[path >= 0 ? path : 0]);
  lateral = 0.0f;

  sound::GameSound* sound = level->Sound;
  if (sound == nullptr) return;
  // The volume rises by 2 per second, so it is full after half a second. A voice that is not
  // playing is started again from silence.
  if (startVoice != 0 && sound->IsPlaying(startVoice)) {
    sound->SetVolume(startVoice, std::min(sound->GetVolume(startVoice) + 2.0f * dt, 1.0f));
  } else {
    const ni::NiPoint3 where = player->GetTranslate();
    startVoice = player->PlaySoundEvent(20, &where, 0, 0, nullptr);
    if (startVoice != 0) sound->SetVolume(startVoice, 0.0f);
  }
}

void RatRide::Ride(ni::NiPoint3& move, ni::NiMatrix3& rotation) {
  const float dt = TickLength;
  // Pins the timer, so it does not keep growing during a long ride.
  rideTimer = 3.0f;
  if (sound::GameSound* sound = level->Sound; sound != nullptr && startVoice != 0) {
    if (sound->IsPlaying(startVoice)) {
      const float volume = sound->GetVolume(startVoice) - 2.0f * dt;
      if (volume > 0.0f) {
        sound->SetVolume(startVoice, volume);
      } else {
        sound->StopSound(startVoice);
        startVoice = 0;
      }
    }
  }
  player->attackRequest0 = false;
  if (player->health <= 0.0f) {
    Respawn();
    return;
  }
  if (sampleCount <= 0) return;

  currentStage = StageAroundPlayer();
  const ni::NiPoint3 at = player->GetTranslate();
  // The cast shortens `reach` to the distance of the hit; a miss is recorded as 10.
  float reach = 10.0f;
  const ni::NiBsp::RayHit down =
      ni::NiBsp::RayCast(at, {0.0f, -1.0f, 0.0f}, reach, 0, ni::NiBsp::kRayStatic | ni::NiBsp::kRayMeshes);
  groundDistance = down.IsHit() ? reach : 10.0f;

  phys::CharBody* body = player->body.get();
  bool hurt = false;
  bool onSpecial = false;
  if (body != nullptr) {
    int contacts = 0;
    // The hazard hurts only if each occupied contact carries bit 0x10, so one ordinary contact, or
    // a touched box, spares the rider. The damage is 100 per second, 2 points for a tick of 0.02.
    bool allHazard = true;
    for (int i = 0; i < 4; ++i) {
      const std::uint8_t flags = body->contactFlagBytes[i];
      if (flags == phys::CharBody::kEmptySlot) continue;
      ++contacts;
      if ((flags & 0x10) == 0) allHazard = false;
      if ((flags & 0x08) != 0) onSpecial = true;
    }
    if (contacts > 0 && allHazard && !body->touchingBox) {
      player->TakeDamage(100.0f * dt, nullptr);
      hurt = true;
      if (player->health <= 0.0f) player->deathKind = 17;
    }
  }
  if (body != nullptr && body->grounded && !onSpecial && !hurt) {
    airTime = 0.0f;
  } else {
    airTime = std::min(airTime + dt, 5.0f);
  }
  // A jump needs the newest press to be 24 and no upward speed. It is still granted within 0.1
  // seconds of leaving the ground.
  if (body != nullptr && player->controlMap.NewestPress() == 24 && !(body->velocity.y > 0.0f) && airTime < 0.1f) {
    airTime = 0.0f;
    player->jumpRequest = true;
    body->velocity.y = jumpSpeed * 1.4f;
  }

  // A copy, because FindNearest overwrites its point and `at` is still needed below for its
  // height.
  ni::NiPoint3 p = at;
  FindNearest(p, param, lateral, 10.0f);
  const ni::NiPoint3 a = Sample(param, lateral);
  const float end = static_cast<float>(sampleCount - 1);
  float& memory = SteeringMemory();
  ni::NiPoint3 v;
  if (param < end) {
    param += step * speedScale;
    const bool climbing = body != nullptr && (body->contactFlags & phys::kCharClimbable) != 0;
    if (!climbing && player->health > 0.0f) {
      // Smooths the steering: each tick keeps three quarters of the old value and adds a quarter
      // of the wanted one. Towards 4 from rest it goes 1, 1.75, 2.31, unless the clamp stops it
      // sooner.
      memory = std::clamp(steerFactor * player->moveInput.x * 0.25f + memory * 0.75f, -kMaxSteer, kMaxSteer);
      lateral = std::clamp(lateral + memory, -kMaxLateral, kMaxLateral);
    }
    if (param < end) {
      direction = FlatUnit(Sample(param, 0.0f) - a);
      v = FlatUnit(Sample(param, lateral) - a);
    } else {
      param = end;
    }
  }
  move = v * (step * speedScale);
  // The offset only aims this tick's step. The next tick measures from the centre line again,
  // while the steering lives on in `memory`.
  lateral = 0.0f;

  // No direction was found, as at the end of the path, so the player is set on the centre line
  // instead. Ground counts if it lies less than 3 above the player: at height 5 the ray starts at
  // 15, a hit after 9 means ground at 6, and the player is put at 6.5.
  if (v == ni::NiPoint3{}) {
    move = {};
    const ni::NiPoint3 b = Sample(param, 0.0f);
    float length = 20.0f;
    const ni::NiPoint3 from{b.x, at.y + 10.0f, b.z};
    const ni::NiBsp::RayHit hit =
        ni::NiBsp::RayCast(from, {0.0f, -1.0f, 0.0f}, length, 0, ni::NiBsp::kRayStatic | ni::NiBsp::kRayMeshes);
    float y = at.y;
    if (hit.IsHit() && from.y - length - at.y < 3.0f) y = from.y - length;
    player->SetTranslate({b.x, y + 0.5f, b.z});
  } else {
    direction.y = 0.0f;
  }

  const ni::NiPoint3 up{0.0f, 1.0f, 0.0f};
  const ni::NiPoint3 h = Unit(direction + Unit(direction.Cross(up)) * (memory * 0.25f));
  rotation = FacingFrame(h);

  // The horizontal speed is cleared because the returned `move` carries the rider; the vertical
  // speed stays, since a jump has just been written there.
  if (body != nullptr) {
    body->velocity.x = 0.0f;
    body->velocity.z = 0.0f;
    body->halveHorizontalVelocity = false;
  }
  // Turns the step per tick into a speed per second.
  move.x /= dt;
  move.z /= dt;
  move.y = 0.0f;
}

// Called again each tick while health is gone, so every early return simply means trying again on
// the next one.
void RatRide::Respawn() {
  if (!player->IsOutOfAction()) return;
  // The rider waits until it has finished speaking.
  if (TriggerManager* triggers = level->TriggerManagerRef.get()) {
    if (const Trigger* entry = triggers->Find("PLAYER"); entry != nullptr && entry->kind == 5 && entry->bound != nullptr) {
      // `bound` is cast without a check, relying on the test for kind 5 before it; the
      // dynamic_cast then sorts out objects that are not characters.
      const auto* speaker = dynamic_cast<const Character*>(static_cast<const GameObject*>(entry->bound));
      if (speaker != nullptr && speaker->lipSync.state == LipSyncController::kPlaying) return;
    }
  }
  // Falls back from the stage last ridden through to the level's first stage, then to its current
  // one. HasStage is asked before the pointer is used, so a stage the level does not hold is
  // refused.
  Stage* stage = currentStage;
  if (stage == nullptr && !level->Stages.empty()) stage = level->Stages.front().get();
  if (stage == nullptr) stage = level->CurrentStage;
  if (stage == nullptr || !level->HasStage(stage)) return;
  const Waypoint* start = stage->FindWaypoint("Start");
  if (start == nullptr) return;
  player->RespawnAt(start->Position, RotationY(start->Heading));
}

}  // namespace zov::game

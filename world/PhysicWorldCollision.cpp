// The physics world's view of the level's collision geometry: the triangle query over every
// NiBsp and its moving meshes, and the tests that keep character bodies and rigid boxes
// out of the triangles.
#include <algorithm>
#include <climits>
#include <cmath>

#include "base/GameGlobals.h"
#include "scene/NiBsp.h"
#include "world/CharBody.h"
#include "world/CollisionBox.h"
#include "world/KeyQSort.h"
#include "world/Physic.h"
#include "world/PhysVector.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zov::phys {

using ni::NiBsp;
using ni::NiPoint3;

WorldTriangle WorldTriangle::From(const TriangleRef& t) {
  WorldTriangle w;
  w.Read(t);
  return w;
}

void WorldTriangle::Read(const TriangleRef& t) {
  if (!t.table) {
    // A tree triangle, from its NiBsp's copy for the collision tests: the accessors'
    // results, corners and normal worked out once when the NiBsp was loaded.
    const NiBsp& bsp = *t.bsp;
    if (t.index < bsp.collisionTriangles.size()) {
      const NiBsp::CollisionTriangle& record = bsp.collisionTriangles[t.index];
      for (int i = 0; i < 3; ++i) v[i] = NiPoint3{record.x[i], record.y[i], record.z[i]};
      normal = NiPoint3{record.x[3], record.y[3], record.z[3]};
      flags = record.flags;
      return;
    }
  }
  for (int i = 0; i < 3; ++i) v[i] = *t.GetVertex(i);
  normal = t.GetNormal();
  flags = *t.GetFlags();
}

namespace {

constexpr float kNoDepth = 100000.0f;  // an axis that cannot separate (inactive feature)

// A collected triangle with its sort key, worked out once per query.
struct KeyedTriangle {
  std::uint64_t key;
  TriangleRef triangle;
};

// A triangle of the box step laid out for the overlap test: lanes 0 to 2 hold the corners,
// lane 3 the normal.
struct alignas(16) BoxTriangleLanes {
  float x[4];
  float y[4];
  float z[4];
  void Set(const WorldTriangle& t) {
    for (int i = 0; i < 3; ++i) {
      x[i] = t.v[i].x;
      y[i] = t.v[i].y;
      z[i] = t.v[i].z;
    }
    x[3] = t.normal.x;
    y[3] = t.normal.y;
    z[3] = t.normal.z;
  }
};

// What the overlap test found: the corners and the normal in the box's frame and the axis
// of least depth (0-2 the box's faces, 3 the normal, 4 + 3k + j box axis k x edge j).
struct BoxTriangleFit {
  NiPoint3 v[3];
  NiPoint3 n;
  float bestDepth = kNoDepth;
  NiPoint3 bestDirection{0.0f, 1.0f, 0.0f};
  int bestAxis = -1;
};

std::vector<TriangleRef> g_triangles;        // the query's result
std::vector<TriangleRef> g_found;            // the triangles as the query lists them
std::vector<std::uint64_t> g_order;          // their keys, each with its place in the list
std::vector<WorldTriangle> g_boxTriangles;   // the box step's triangles, read once
std::vector<std::uint32_t> g_boxNear;        // those the box may meet within the tick
std::vector<BoxTriangleLanes> g_boxLanes;    // the box step's triangles as the test reads them

// Asks for the record that WorldTriangle::Read takes for refs[i] ahead of time.
inline void PrefetchTriangle(const TriangleRef* refs, std::size_t count, std::size_t i) {
  if (i + 3 < count && !refs[i + 3].table) {
    const NiBsp& bsp = *refs[i + 3].bsp;
    const std::uint32_t index = refs[i + 3].index;
    if (index < bsp.collisionTriangles.size()) __builtin_prefetch(&bsp.collisionTriangles[index]);
  }
}

// Kinds 1 and 2 split on y and z; every other inner kind splits on x, as the ray walk reads them.
int SplitAxis(const NiBsp::Node& node) { return node.kind == 1 || node.kind == 2 ? int(node.kind) : 0; }

struct QueryBox {
  float min[3];
  float max[3];
};

// Depth first, child 0 first; an inner node's own moving meshes are taken after both its
// children. Where none are to be taken, the walk goes on into child 1 without a call.
void WalkTree(NiBsp& bsp, const NiBsp::Node& start, const QueryBox& box, std::uint32_t mode) {
  const bool meshes = (mode & Physic::kQueryMeshes) != 0;
  const NiBsp::Node* node = &start;
  for (;;) {
    if (node->kind == 3) {
      if (meshes && node->meshList) NiBsp::CollectNodeMeshes(*node);
      if (mode & Physic::kQueryTree) {
        const std::size_t count = bsp.triangles.size();
        for (std::uint32_t offset : node->entries) {
          const std::uint32_t index = offset / NiBsp::kTriangleBytes;
          // A leaf of a damaged file may list a triangle the NiBsp does not hold.
          if (index < count) g_found.push_back(TriangleRef{&bsp, index, 0});
        }
      }
      return;
    }
    if (node->children.size() < 2) return;
    const int axis = SplitAxis(*node);
    if (node->split > box.min[axis]) WalkTree(bsp, node->children[0], box, mode);
    const bool ownMeshes = meshes && node->meshList;
    if (node->split < box.max[axis]) {
      if (!ownMeshes) {
        node = &node->children[1];
        continue;
      }
      WalkTree(bsp, node->children[1], box, mode);
    }
    if (ownMeshes) NiBsp::CollectNodeMeshes(*node);
    return;
  }
}

// Triangle IDs: the NiBsp's own range, or the range the scene graph gave the table.
std::uint64_t SortKey(const TriangleRef& t) {
  const std::uint32_t base = t.table ? NiBsp::CollectedIdBase.base : t.bsp->triangleIdBase;
  return std::uint64_t{base} + std::uint64_t{t.index} * NiBsp::kTriangleBytes;
}

// The bits of a sort word that hold the place in the list, below the key.
constexpr int kPlaceBits = 26;
constexpr std::size_t kPlaces = std::size_t{1} << kPlaceBits;

// Toward zero, saturating at the int range; NaN gives 0.
int TruncateSaturated(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483648.0f) return INT_MAX;
  if (v <= -2147483648.0f) return INT_MIN;
  return int(v);
}

// How far from a box's centre a triangle may lie and still meet it; the same value in
// every test.
float BoxReach(const CollisionBox& box) { return Length(box.halfExtents) * 1.001f + 1e-3f; }

float LargestMagnitude(const NiPoint3& p) {
  const float x = std::fabs(p.x);
  const float y = std::fabs(p.y);
  const float z = std::fabs(p.z);
  return x > y ? (x > z ? x : z) : (y > z ? y : z);
}

// Whether a triangle may come within `reach` of the box's centre while the centre moves
// no farther than `travel`. A triangle refused here is refused by the bounding-sphere
// checks of the overlap test at every trial position of the tick: the bounds grow by the
// travel and by a slack far above the rounding of the coordinates involved. NaN or
// infinite values refuse nothing.
bool MayMeetWithin(const NiPoint3& centre, const WorldTriangle& t, float reach, float travel) {
  const float scale = 1.0f + LargestMagnitude(centre) + LargestMagnitude(t.v[0]) +
                      LargestMagnitude(t.v[1]) + LargestMagnitude(t.v[2]);
  const float slack = 1e-5f * scale;
  const NiPoint3& n = t.normal;
  const float normalSum = std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z);
  if (std::fabs((t.v[0] - centre).Dot(n)) > reach + travel * normalSum + slack * (1.0f + normalSum)) {
    return false;
  }
  const float bound = reach + travel + slack;
  for (int k = 0; k < 3; ++k) {
    const float c = Axis(centre, k);
    const float a = Axis(t.v[0], k), b = Axis(t.v[1], k), d = Axis(t.v[2], k);
    if ((a - c > bound && b - c > bound && d - c > bound) ||
        (c - a > bound && c - b > bound && c - d > bound)) {
      return false;
    }
  }
  return true;
}

bool BoxTriangleWithin(CollisionBox& box, const BoxTriangleLanes& lanes, const WorldTriangle& triangle,
                       float reach, bool respond, float& depthOut, NiPoint3& directionOut);
// Whether the box at this centre and rotation meets the triangle, and along which axis.
bool FindBoxTriangleAxis(const NiPoint3& centre, const ni::NiMatrix3& rotation, const NiPoint3& h,
                         const BoxTriangleLanes& lanes, const WorldTriangle& triangle, float reach,
                         BoxTriangleFit& fit);

// The point of line 1 closest to line 2.
NiPoint3 ClosestOnFirstLine(const NiPoint3& p1, const NiPoint3& d1, const NiPoint3& p2,
                            const NiPoint3& d2) {
  const NiPoint3 r = p1 - p2;
  const float a = d1.Dot(d1);
  const float b = d1.Dot(d2);
  const float c = d1.Dot(r);
  const float e = d2.Dot(d2);
  const float f = d2.Dot(r);
  const float denominator = a * e - b * b;
  if (!(std::fabs(denominator) > 1e-12f)) return p1;
  const float s = (b * f - c * e) / denominator;
  return p1 + d1 * s;
}

}  // namespace

const std::vector<TriangleRef>& Physic::QueryTriangles(const NiPoint3& centre, float radius,
                                                       std::uint32_t mode) {
  if (g_triangles.capacity() == 0) {
    g_triangles.reserve(1024);
    g_found.reserve(1024);
    g_order.reserve(1024);
    g_boxTriangles.reserve(1024);
    g_boxNear.reserve(1024);
    g_boxLanes.reserve(1024);
  }
  g_found.clear();
  NiBsp::CollectedTriangles.count = 0;
  for (NiBsp* bsp = NiBsp::GetListHead(); bsp; bsp = bsp->next) {
    const NiBsp::Node& root = bsp->root;
    if (root.kind != 3 && root.children.empty()) continue;
    NiBsp::Candidates.count = 0;
    if (mode & (kQueryTree | kQueryMeshes)) {
      const QueryBox box{{centre.x - radius, centre.y - radius, centre.z - radius},
                         {centre.x + radius, centre.y + radius, centre.z + radius}};
      WalkTree(*bsp, root, box, mode);
    }
    if (mode & kQueryMeshes) bsp->QuerySphere(centre, radius, int(mode));
  }
  for (std::uint32_t i = 0; i < NiBsp::CollectedTriangles.count; ++i) {
    g_found.push_back(TriangleRef{nullptr, i, 1});
  }
  const std::size_t found = g_found.size();
  const TriangleRef* const listed = g_found.data();
  g_triangles.clear();
  // Compared with the last one kept where it was sorted, not where it was just written.
  const TriangleRef* last = nullptr;
  auto keep = [&](const TriangleRef& t) {
    if (last && *last == t) return;
    g_triangles.push_back(t);
    last = &t;
  };
  if (found < kPlaces) {
    // A key stays below 2^37 (a 32-bit base plus 20 times a 32-bit index), so the key and
    // the place in the list fit one word. The words are all different, and in their order
    // equal keys keep the order of their places: the order of a stable sort by key.
    g_order.resize(found);
    std::uint64_t* const order = g_order.data();
    for (std::size_t i = 0; i < found; ++i) order[i] = SortKey(listed[i]) << kPlaceBits | i;
    std::sort(order, order + found);
    for (std::size_t i = 0; i < found; ++i) keep(listed[order[i] & (kPlaces - 1)]);
    return g_triangles;
  }
  // A list too long for that (no level comes near it) takes the library's stable sort.
  std::vector<KeyedTriangle> keyed(found);
  for (std::size_t i = 0; i < found; ++i) keyed[i] = KeyedTriangle{SortKey(listed[i]), listed[i]};
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const KeyedTriangle& a, const KeyedTriangle& b) { return a.key < b.key; });
  for (std::size_t i = 0; i < found; ++i) keep(keyed[i].triangle);
  return g_triangles;
}

void Physic::CollideCharacterWorld(CharBody& body, const TriangleRef* triangles, std::size_t count) {
  if (body.held) return;
  const NiPoint3 delta = body.position - body.worldCollisionStart;
  const int n = SubstepCount(delta, body.halfExtents, 2.5f);
  body.position = body.worldCollisionStart;

  // Class in the top byte of the key: special surfaces last, then those within a step of
  // the feet, those the centre lies behind, and walls. The level's own flags stay as read.
  const float foot = float(TruncateSaturated(body.position.y - body.halfExtents.y));
  sweep_.resize(count);
  sweepOrder_.resize(count);
  SweepTriangle* const sweep = sweep_.data();
  SweepKey* const order = sweepOrder_.data();
  for (std::size_t i = 0; i < count; ++i) {
    SweepTriangle& entry = sweep[i];
    PrefetchTriangle(triangles, count, i);
    entry.world.Read(triangles[i]);
    entry.triangle = triangles[i];
    const std::uint32_t flags = entry.world.flags;
    const NiPoint3& normal = entry.world.normal;
    const NiPoint3* v = entry.world.v;
    std::uint32_t triangleClass = 0;
    if (flags & kTriangleSpecial) triangleClass = 8;
    if (v[0].y - foot <= body.stepHeight) triangleClass += 4;
    if ((body.position - v[0]).Dot(normal) <= 0.0f) triangleClass += 2;
    if (normal.y <= 0.4f) triangleClass += 1;
    order[i] = SweepKey{(triangleClass << 24) | (flags & 0x00FFFFFFu), std::uint32_t(i)};
    for (int k = 0; k < 3; ++k) {
      int lowest = 0;
      int highest = 0;
      for (int j = 1; j < 3; ++j) {
        if (Axis(v[j], k) < Axis(v[lowest], k)) lowest = j;
        if (Axis(v[j], k) > Axis(v[highest], k)) highest = j;
      }
      entry.low[k] = Axis(v[lowest], k);
      entry.high[k] = Axis(v[highest], k);
    }
  }
  KeyQSort(order, count);

  const NiPoint3 step{delta.x / float(n), delta.y / float(n), delta.z / float(n)};
  for (int s = 0; s < n; ++s) {
    body.remainingStepHeight = body.stepHeight;
    body.position = body.position + step;
    int slot = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const SweepTriangle& entry = sweep[order[i].index];
      // The test's first three axes, on the corners it would pick: subtracting the body's
      // position keeps their order, so a triangle apart on one of them is let go here with
      // the very values the test would compare.
      const NiPoint3& p = body.position;
      const NiPoint3& h = body.halfExtents;
      if (p.IsFinite() &&
          ((entry.high[0] - p.x) + h.x < 0.0f || h.x - (entry.low[0] - p.x) < 0.0f ||
           (entry.high[1] - p.y) + h.y < 0.0f || h.y - (entry.low[1] - p.y) < 0.0f ||
           (entry.high[2] - p.z) + h.z < 0.0f || h.z - (entry.low[2] - p.z) < 0.0f)) {
        continue;
      }
      float depth;
      NiPoint3 direction;
      if (!CharacterTriangleTest(body, entry.world, depth, direction)) continue;
      const TriangleRef& t = entry.triangle;
      const std::uint32_t flags = entry.world.flags;
      if (!(flags & kTriangleNonBlocking) && !body.noWorldPush) {
        body.contactFlags |= kCharPushedByWorld;
        body.position = body.position + direction * (depth + 0.01f);
      }
      const std::uint8_t low = std::uint8_t(flags & 0xFF);
      if (slot < CharBody::kContactSlots) {
        body.contactSlots[slot] = t;
        body.contactFlagBytes[slot] = low;
        ++slot;
      } else if (low & 0x0C) {
        for (int k = 0; k < CharBody::kContactSlots; ++k) {
          if (body.contactFlagBytes[k] & 0x0C) continue;
          body.contactSlots[k] = t;
          body.contactFlagBytes[k] = low;
          break;
        }
      }
    }
  }
  body.worldCollisionStart = body.position;
}

bool Physic::CharacterTriangleTest(CharBody& body, const TriangleRef& triangle, float& depthOut,
                                   NiPoint3& directionOut) {
  return CharacterTriangleTest(body, WorldTriangle::From(triangle), depthOut, directionOut);
}

bool Physic::CharacterTriangleTest(CharBody& body, const WorldTriangle& triangle, float& depthOut,
                                   NiPoint3& directionOut) {
  const std::uint32_t flags = triangle.flags;
  const NiPoint3& n = triangle.normal;
  const NiPoint3 v[3] = {triangle.v[0] - body.position, triangle.v[1] - body.position,
                         triangle.v[2] - body.position};
  const NiPoint3& h = body.halfExtents;
  const bool edgeActive[3] = {(flags & kTriangleEdge0) != 0, (flags & kTriangleEdge1) != 0,
                              (flags & kTriangleEdge2) != 0};
  const bool vertexActive[3] = {edgeActive[0] || edgeActive[2], edgeActive[0] || edgeActive[1],
                                edgeActive[1] || edgeActive[2]};
  float depths[13];
  NiPoint3 directions[13];
  int axes = 0;

  for (int k = 0; k < 3; ++k) {
    int lowest = 0;
    int highest = 0;
    for (int i = 1; i < 3; ++i) {
      if (Axis(v[i], k) < Axis(v[lowest], k)) lowest = i;
      if (Axis(v[i], k) > Axis(v[highest], k)) highest = i;
    }
    const float half = Axis(h, k);
    const float up = Axis(v[highest], k) + half;
    const float down = half - Axis(v[lowest], k);
    if (up < 0.0f || down < 0.0f) return false;
    if (down <= up) {
      depths[axes] = vertexActive[lowest] ? down : kNoDepth;
      directions[axes] = UnitAxis(k, -1.0f);
    } else {
      depths[axes] = vertexActive[highest] ? up : kNoDepth;
      directions[axes] = UnitAxis(k, 1.0f);
    }
    ++axes;
  }

  const float s = v[0].Dot(n);
  const float r = std::fabs(n.x) * h.x + std::fabs(n.y) * h.y + std::fabs(n.z) * h.z;
  if (r - std::fabs(s) < 0.0f) return false;
  const float normalDepth = r + s;
  depths[axes] = normalDepth;
  directions[axes] = n;
  ++axes;

  for (int k = 0; k < 3; ++k) {
    for (int opposite = 0; opposite < 3; ++opposite) {
      const int e = (opposite + 1) % 3;  // the edge from vertex e to the next
      const NiPoint3 edge = v[(opposite + 2) % 3] - v[e];
      NiPoint3 a = UnitAxis(k, 1.0f).Cross(edge);
      const float length = Length(a);
      if (!(length > 1e-6f) || length < 1e-4f) {
        depths[axes] = kNoDepth;
        directions[axes] = {0.0f, 1.0f, 0.0f};
        ++axes;
        continue;
      }
      a = a * (1.0f / length);
      const float onEdge = v[e].Dot(a);
      const float onVertex = v[opposite].Dot(a);
      const float lo = onVertex < onEdge ? onVertex : onEdge;
      const float hi = onVertex > onEdge ? onVertex : onEdge;
      const float ra = std::fabs(a.x) * h.x + std::fabs(a.y) * h.y + std::fabs(a.z) * h.z;
      if (ra - lo < 0.0f || hi + ra < 0.0f) return false;
      if (ra - lo <= hi + ra) {
        const bool featureActive = onVertex < onEdge ? vertexActive[opposite] : edgeActive[e];
        depths[axes] = featureActive ? ra - lo : kNoDepth;
        directions[axes] = -a;
      } else {
        const bool featureActive = onVertex > onEdge ? vertexActive[opposite] : edgeActive[e];
        depths[axes] = featureActive ? hi + ra : kNoDepth;
        directions[axes] = a;
      }
      ++axes;
    }
  }

  const bool special = (flags & kTriangleSpecial) != 0;
  const bool nonBlocking = (flags & kTriangleNonBlocking) != 0;
  if (nonBlocking && special) body.contactFlags |= kCharClimbable;
  if (special && !nonBlocking) body.contactFlags |= kCharSpecial;
  if (nonBlocking || (special && n.y > 0.0f)) {
    depthOut = normalDepth;
    directionOut = n;
    return true;
  }

  if (body.movingDownOrGrounded && !special && n.y > 0.4f) {
    float stepUp = kNoDepth;
    for (int i = 0; i < axes; ++i) {
      if (directions[i].y > 0.0001f) {
        const float lift = depths[i] / directions[i].y;
        if (lift < stepUp) stepUp = lift;
      }
    }
    if (stepUp < body.remainingStepHeight) {
      body.contactFlags |= kCharStepOrFloor;
      depthOut = stepUp;
      directionOut = {0.0f, 1.0f, 0.0f};
      body.remainingStepHeight = body.remainingStepHeight - stepUp;
      return true;
    }
  }

  int best = 0;
  for (int i = 1; i < axes; ++i) {
    if (depths[i] < depths[best]) best = i;
  }
  if (!(depths[best] < kNoDepth)) return false;
  depthOut = depths[best];
  directionOut = directions[best];
  if (!special) body.contactFlags |= directionOut.y > 0.4f ? kCharStepOrFloor : kCharWall;
  return true;
}

void Physic::CollideBoxWorld(CollisionBox& box, const TriangleRef* refs, std::size_t count) {
  g_boxTriangles.resize(count);
  g_boxLanes.resize(count);
  WorldTriangle* const triangles = g_boxTriangles.data();
  BoxTriangleLanes* const lanes = g_boxLanes.data();
  for (std::size_t i = 0; i < count; ++i) {
    PrefetchTriangle(refs, count, i);
    triangles[i].Read(refs[i]);
    lanes[i].Set(triangles[i]);
  }
  const float tick = game::TickLength;
  const float reach = BoxReach(box);

  // Trial advances stay within the tick; the centre moves no farther than momentum and
  // force carry it in a whole tick. Only triangles within reach of that travel can
  // overlap in a trial, and the search asks only whether any does.
  const float speed = Length(box.linearMomentum) * box.inverseMass;
  const float pull = Length(box.force) * box.inverseMass;
  const float travel = (speed * tick + pull * (tick * tick) * 0.5f) * 1.01f;
  g_boxNear.clear();
  for (std::size_t i = 0; i < count; ++i) {
    if (MayMeetWithin(box.centre, triangles[i], reach, travel)) g_boxNear.push_back(std::uint32_t(i));
  }
  const std::uint32_t* const nearby = g_boxNear.data();
  const std::size_t nearCount = g_boxNear.size();

  // A trial advance by `at`, as CollisionBox::Advance and Orthonormalize work out the
  // centre and the rotation, into a pose of its own: the box stays as it is.
  const bool turns = !box.rotationLocked;
  const ni::NiMatrix3 rate = turns ? box.RotationRate() : ni::NiMatrix3{};
  const NiPoint3 drift = box.linearMomentum * box.inverseMass;
  const NiPoint3 accel = box.force * box.inverseMass;
  const NiPoint3& half = box.halfExtents;
  struct Pose {
    NiPoint3 centre;
    ni::NiMatrix3 rotation;
  };
  auto poseAt = [&](float at, Pose& pose) {
    pose.rotation = box.rotation;
    if (turns) {
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) pose.rotation.m[i][j] = pose.rotation.m[i][j] + at * rate.m[i][j];
      }
    }
    pose.centre = box.centre + drift * at;
    pose.centre = pose.centre + accel * (at * at) * 0.5f;
    CollisionBox::Orthonormalize(pose.rotation);
  };

  float h = tick / 2.0f;
  float step = tick / 2.0f;
  bool touched = false;
  float contactTime = 0.0f;
  // A pass only asks whether any triangle overlaps, so the one that overlapped last is
  // tried first: a box resting on the ground meets it again in most passes.
  std::size_t lastOverlap = 0;
  Pose pose;
  if (nearCount > 0) poseAt(h, pose);
  for (int pass = 0; pass < 6 && nearCount > 0; ++pass) {
    step = step / 2.0f;
    // Both poses the next pass may take are worked out ahead, beside this pass's tests:
    // the rotation's normalization is a long chain of dependent steps.
    Pose ifMet;
    Pose ifClear;
    if (pass + 1 < 6) {
      poseAt(h - step, ifMet);
      poseAt(h + step, ifClear);
    }
    bool overlapped = false;
    for (std::size_t tried = 0; tried < nearCount && !overlapped; ++tried) {
      std::size_t i = lastOverlap + tried;
      if (i >= nearCount) i -= nearCount;
      const std::uint32_t t = nearby[i];
      BoxTriangleFit fit;
      overlapped = FindBoxTriangleAxis(pose.centre, pose.rotation, half, lanes[t], triangles[t], reach, fit);
      if (overlapped) lastOverlap = i;
    }
    if (overlapped) {
      touched = true;
      contactTime = h;
      h = h - step;
      pose = ifMet;
    } else {
      h = h + step;
      pose = ifClear;
    }
  }
  if (!touched) {
    box.Advance(tick);
    box.UpdateDerived();
    return;
  }
  box.Advance(contactTime);
  box.UpdateDerived();
  // The pushes move the box by any amount, so every triangle is tried.
  for (std::size_t i = 0; i < count; ++i) {
    float depth;
    NiPoint3 direction;
    if (!BoxTriangleWithin(box, lanes[i], triangles[i], reach, true, depth, direction)) continue;
    box.contactFlags |= kBoxPushedByWorld;
    box.centre = box.centre + direction * (depth + 0.01f);
  }
  box.Advance(tick - contactTime);
  box.UpdateDerived();
}

bool Physic::BoxTriangleTest(CollisionBox& box, const TriangleRef& triangle, bool respond,
                             float& depthOut, NiPoint3& directionOut) {
  return BoxTriangleTest(box, WorldTriangle::From(triangle), respond, depthOut, directionOut);
}

bool Physic::BoxTriangleTest(CollisionBox& box, const WorldTriangle& triangle, bool respond,
                             float& depthOut, NiPoint3& directionOut) {
  BoxTriangleLanes lanes;
  lanes.Set(triangle);
  return BoxTriangleWithin(box, lanes, triangle, BoxReach(box), respond, depthOut, directionOut);
}

namespace {

#if defined(__SSE2__)

// The separating axes are worked out four at a time, each lane with the very operations,
// in the very order, of the one-axis-at-a-time form below; the axes are then weighed one by
// one in their fixed order, so the first of equal depths still wins.
bool FindBoxTriangleAxis(const NiPoint3& centre, const ni::NiMatrix3& rotation, const NiPoint3& h,
                         const BoxTriangleLanes& lanes, const WorldTriangle& triangle, float reach,
                         BoxTriangleFit& fit) {
  const __m128 cornerMask = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
  const __m128 signMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128 zero = _mm_setzero_ps();
  const __m128 tx = _mm_load_ps(lanes.x);
  const __m128 ty = _mm_load_ps(lanes.y);
  const __m128 tz = _mm_load_ps(lanes.z);
  // Corners less the centre; the normal's lane loses 0 and stays as it is.
  const __m128 dx = _mm_sub_ps(tx, _mm_and_ps(_mm_set1_ps(centre.x), cornerMask));
  const __m128 dy = _mm_sub_ps(ty, _mm_and_ps(_mm_set1_ps(centre.y), cornerMask));
  const __m128 dz = _mm_sub_ps(tz, _mm_and_ps(_mm_set1_ps(centre.z), cornerMask));

  // Most triangles near a box lie out of reach of its bounding sphere, across their plane
  // or beside it; for them one of the axes below separates, so they are let go early.
  {
    const NiPoint3 fromCentre{_mm_cvtss_f32(dx), _mm_cvtss_f32(dy), _mm_cvtss_f32(dz)};
    if (std::fabs(fromCentre.Dot(triangle.normal)) > reach) return false;
    const __m128 r = _mm_set1_ps(reach);
    const __m128 nr = _mm_set1_ps(-reach);
    // a - c beyond the reach on every corner, or c - a (its exact negation) on every corner.
    auto apart = [&](__m128 d) {
      return (_mm_movemask_ps(_mm_cmpgt_ps(d, r)) & 7) == 7 || (_mm_movemask_ps(_mm_cmplt_ps(d, nr)) & 7) == 7;
    };
    if (apart(dx) || apart(dy) || apart(dz)) return false;
  }

  // Into the box's frame: rotation transposed times each lane.
  auto row = [&](int k) {
    const __m128 a = _mm_mul_ps(_mm_set1_ps(rotation.m[0][k]), dx);
    const __m128 b = _mm_mul_ps(_mm_set1_ps(rotation.m[1][k]), dy);
    const __m128 c = _mm_mul_ps(_mm_set1_ps(rotation.m[2][k]), dz);
    return _mm_add_ps(_mm_add_ps(a, b), c);
  };
  const __m128 vx = row(0);
  const __m128 vy = row(1);
  const __m128 vz = row(2);
  alignas(16) float px[4], py[4], pz[4];
  _mm_store_ps(px, vx);
  _mm_store_ps(py, vy);
  _mm_store_ps(pz, vz);
  NiPoint3* const v = fit.v;
  for (int i = 0; i < 3; ++i) v[i] = {px[i], py[i], pz[i]};
  const NiPoint3 n{px[3], py[3], pz[3]};
  fit.n = n;

  // Axis 0-2: the box's faces; 3: the normal; 4 + 3k + j: box axis k x triangle edge j.
  float& bestDepth = fit.bestDepth;
  NiPoint3& bestDirection = fit.bestDirection;
  int& bestAxis = fit.bestAxis;
  auto consider = [&](int axis, float depth, const NiPoint3& direction) {
    if (depth < bestDepth) {
      bestDepth = depth;
      bestDirection = direction;
      bestAxis = axis;
    }
  };

  {
    // The corners side by side per axis: lo and hi over corners 0, 1, 2 in that order.
    __m128 c0 = vx, c1 = vy, c2 = vz, c3 = zero;
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    const __m128 lo = _mm_min_ps(c2, _mm_min_ps(c1, c0));
    const __m128 hi = _mm_max_ps(c2, _mm_max_ps(c1, c0));
    const __m128 half = _mm_setr_ps(h.x, h.y, h.z, 0.0f);
    const __m128 up = _mm_add_ps(half, hi);
    const __m128 down = _mm_sub_ps(half, lo);
    if (_mm_movemask_ps(_mm_or_ps(_mm_cmplt_ps(up, zero), _mm_cmplt_ps(down, zero))) & 7) return false;
    alignas(16) float ups[4], downs[4];
    _mm_store_ps(ups, up);
    _mm_store_ps(downs, down);
    for (int k = 0; k < 3; ++k) {
      if (downs[k] <= ups[k]) {
        consider(k, downs[k], UnitAxis(k, -1.0f));
      } else {
        consider(k, ups[k], UnitAxis(k, 1.0f));
      }
    }
  }

  const float r = std::fabs(n.x) * h.x + std::fabs(n.y) * h.y + std::fabs(n.z) * h.z;
  const float s = v[0].Dot(n);
  const float normalDepth = r - std::fabs(s);
  if (normalDepth < 0.0f) return false;
  // A face lying flat on the triangle's plane ties with the normal. The plane decides
  // then: the contact is the box's deepest corners, not the triangle's far vertices.
  if (normalDepth <= bestDepth) {
    bestDepth = normalDepth;
    bestDirection = n;
    bestAxis = 3;
  }

  {
    // Edge j runs from corner j to the next; its lanes line up with the corners'.
    const __m128 ex = _mm_sub_ps(_mm_shuffle_ps(vx, vx, _MM_SHUFFLE(3, 0, 2, 1)), vx);
    const __m128 ey = _mm_sub_ps(_mm_shuffle_ps(vy, vy, _MM_SHUFFLE(3, 0, 2, 1)), vy);
    const __m128 ez = _mm_sub_ps(_mm_shuffle_ps(vz, vz, _MM_SHUFFLE(3, 0, 2, 1)), vz);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 hx = _mm_set1_ps(h.x), hy = _mm_set1_ps(h.y), hz = _mm_set1_ps(h.z);
    const __m128 x0 = _mm_set1_ps(v[0].x), y0 = _mm_set1_ps(v[0].y), z0 = _mm_set1_ps(v[0].z);
    const __m128 x1 = _mm_set1_ps(v[1].x), y1 = _mm_set1_ps(v[1].y), z1 = _mm_set1_ps(v[1].z);
    const __m128 x2 = _mm_set1_ps(v[2].x), y2 = _mm_set1_ps(v[2].y), z2 = _mm_set1_ps(v[2].z);
    alignas(16) float depth[3][4], ax[3][4], ay[3][4], az[3][4];
    int valid[3];
    int flip[3];
    for (int k = 0; k < 3; ++k) {
      // The unit axis k crossed with the edge, (y*o.z - z*o.y, z*o.x - x*o.z, x*o.y - y*o.x)
      // with the axis's own 0 and 1, products by 0 and all.
      const __m128 ux = _mm_set1_ps(k == 0 ? 1.0f : 0.0f);
      const __m128 uy = _mm_set1_ps(k == 1 ? 1.0f : 0.0f);
      const __m128 uz = _mm_set1_ps(k == 2 ? 1.0f : 0.0f);
      __m128 cx = _mm_sub_ps(_mm_mul_ps(uy, ez), _mm_mul_ps(uz, ey));
      __m128 cy = _mm_sub_ps(_mm_mul_ps(uz, ex), _mm_mul_ps(ux, ez));
      __m128 cz = _mm_sub_ps(_mm_mul_ps(ux, ey), _mm_mul_ps(uy, ex));
      const __m128 length =
          _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(cx, cx), _mm_mul_ps(cy, cy)), _mm_mul_ps(cz, cz)));
      // An axis shorter than 1e-4 has no separating direction: depth 100000.
      const __m128 usable = _mm_and_ps(_mm_cmpge_ps(length, _mm_set1_ps(1e-4f)), cornerMask);
      const __m128 inverse = _mm_div_ps(one, length);
      cx = _mm_mul_ps(cx, inverse);
      cy = _mm_mul_ps(cy, inverse);
      cz = _mm_mul_ps(cz, inverse);
      auto dot = [&](__m128 x, __m128 y, __m128 z) {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, cx), _mm_mul_ps(y, cy)), _mm_mul_ps(z, cz));
      };
      const __m128 d0 = dot(x0, y0, z0);
      const __m128 d1 = dot(x1, y1, z1);
      const __m128 d2 = dot(x2, y2, z2);
      const __m128 lo = _mm_min_ps(d2, _mm_min_ps(d1, d0));
      const __m128 hi = _mm_max_ps(d2, _mm_max_ps(d1, d0));
      const __m128 ra = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_and_ps(cx, signMask), hx),
                                              _mm_mul_ps(_mm_and_ps(cy, signMask), hy)),
                                   _mm_mul_ps(_mm_and_ps(cz, signMask), hz));
      const __m128 below = _mm_sub_ps(ra, lo);
      const __m128 above = _mm_add_ps(ra, hi);
      const __m128 separates = _mm_or_ps(_mm_cmplt_ps(above, zero), _mm_cmplt_ps(below, zero));
      if (_mm_movemask_ps(_mm_and_ps(separates, usable))) return false;
      // Toward the lower side where it is no deeper, else toward the upper side.
      const __m128 lower = _mm_cmple_ps(below, above);
      _mm_store_ps(depth[k], _mm_or_ps(_mm_and_ps(lower, below), _mm_andnot_ps(lower, above)));
      _mm_store_ps(ax[k], cx);
      _mm_store_ps(ay[k], cy);
      _mm_store_ps(az[k], cz);
      valid[k] = _mm_movemask_ps(usable);
      flip[k] = _mm_movemask_ps(lower);
    }
    for (int k = 0; k < 3; ++k) {
      for (int j = 0; j < 3; ++j) {
        if (!(valid[k] & (1 << j))) continue;
        const NiPoint3 a{ax[k][j], ay[k][j], az[k][j]};
        consider(4 + 3 * k + j, depth[k][j], flip[k] & (1 << j) ? -a : a);
      }
    }
  }
  return bestAxis >= 0;
}
#else

// Rotation transposed times v, as NiMatrix3::TransposeTimes, where the compiler sees it.
inline NiPoint3 ToBoxFrame(const ni::NiMatrix3& r, const NiPoint3& v) {
  return {r.m[0][0] * v.x + r.m[1][0] * v.y + r.m[2][0] * v.z,
          r.m[0][1] * v.x + r.m[1][1] * v.y + r.m[2][1] * v.z,
          r.m[0][2] * v.x + r.m[1][2] * v.y + r.m[2][2] * v.z};
}

bool FindBoxTriangleAxis(const NiPoint3& centre, const ni::NiMatrix3& rotation, const NiPoint3& h,
                         const BoxTriangleLanes&, const WorldTriangle& triangle, float reach,
                         BoxTriangleFit& fit) {
  // Most triangles near a box lie out of reach of its bounding sphere, across their plane
  // or beside it; for them one of the axes below separates, so they are let go early.
  const NiPoint3 fromCentre = triangle.v[0] - centre;
  if (std::fabs(fromCentre.Dot(triangle.normal)) > reach) return false;
  for (int k = 0; k < 3; ++k) {
    const float c = Axis(centre, k);
    const float a = Axis(triangle.v[0], k), b = Axis(triangle.v[1], k), d = Axis(triangle.v[2], k);
    if ((a - c > reach && b - c > reach && d - c > reach) || (c - a > reach && c - b > reach && c - d > reach)) {
      return false;
    }
  }
  const NiPoint3* world = triangle.v;
  NiPoint3* const v = fit.v;
  for (int i = 0; i < 3; ++i) v[i] = ToBoxFrame(rotation, world[i] - centre);
  const NiPoint3 n = ToBoxFrame(rotation, triangle.normal);
  fit.n = n;

  // Axis 0-2: the box's faces; 3: the normal; 4 + 3k + j: box axis k x triangle edge j.
  float& bestDepth = fit.bestDepth;
  NiPoint3& bestDirection = fit.bestDirection;
  int& bestAxis = fit.bestAxis;
  auto consider = [&](int axis, float depth, const NiPoint3& direction) {
    if (depth < bestDepth) {
      bestDepth = depth;
      bestDirection = direction;
      bestAxis = axis;
    }
  };

  for (int k = 0; k < 3; ++k) {
    float lo = Axis(v[0], k);
    float hi = lo;
    for (int i = 1; i < 3; ++i) {
      const float c = Axis(v[i], k);
      lo = c < lo ? c : lo;
      hi = c > hi ? c : hi;
    }
    const float half = Axis(h, k);
    const float up = half + hi;
    const float down = half - lo;
    if (up < 0.0f || down < 0.0f) return false;
    if (down <= up) {
      consider(k, down, UnitAxis(k, -1.0f));
    } else {
      consider(k, up, UnitAxis(k, 1.0f));
    }
  }

  const float r = std::fabs(n.x) * h.x + std::fabs(n.y) * h.y + std::fabs(n.z) * h.z;
  const float s = v[0].Dot(n);
  const float normalDepth = r - std::fabs(s);
  if (normalDepth < 0.0f) return false;
  // A face lying flat on the triangle's plane ties with the normal. The plane decides
  // then: the contact is the box's deepest corners, not the triangle's far vertices.
  if (normalDepth <= bestDepth) {
    bestDepth = normalDepth;
    bestDirection = n;
    bestAxis = 3;
  }

  for (int k = 0; k < 3; ++k) {
    for (int j = 0; j < 3; ++j) {
      NiPoint3 a = UnitAxis(k, 1.0f).Cross(v[(j + 1) % 3] - v[j]);
      const float length = Length(a);
      if (!(length >= 1e-4f)) continue;  // no separating direction: depth 100000
      a = a * (1.0f / length);
      float lo = v[0].Dot(a);
      float hi = lo;
      for (int i = 1; i < 3; ++i) {
        const float c = v[i].Dot(a);
        lo = c < lo ? c : lo;
        hi = c > hi ? c : hi;
      }
      const float ra = std::fabs(a.x) * h.x + std::fabs(a.y) * h.y + std::fabs(a.z) * h.z;
      if (ra + hi < 0.0f || ra - lo < 0.0f) return false;
      if (ra - lo <= ra + hi) {
        consider(4 + 3 * k + j, ra - lo, -a);
      } else {
        consider(4 + 3 * k + j, ra + hi, a);
      }
    }
  }
  return bestAxis >= 0;
}

#endif

// The overlap test with the box's reach worked out by the caller.
bool BoxTriangleWithin(CollisionBox& box, const BoxTriangleLanes& lanes, const WorldTriangle& triangle,
                       float reach, bool respond, float& depthOut, NiPoint3& directionOut) {
  BoxTriangleFit fit;
  if (!FindBoxTriangleAxis(box.centre, box.rotation, box.halfExtents, lanes, triangle, reach, fit)) {
    return false;
  }
  const NiPoint3& h = box.halfExtents;
  const ni::NiMatrix3& rotation = box.rotation;
  const NiPoint3* world = triangle.v;
  const NiPoint3* v = fit.v;
  const NiPoint3& n = fit.n;
  const float bestDepth = fit.bestDepth;
  const NiPoint3 bestDirection = fit.bestDirection;
  const int bestAxis = fit.bestAxis;
  const NiPoint3 direction = rotation * bestDirection;
  depthOut = bestDepth;
  directionOut = direction;
  if (!respond) return true;

  // The contact point, in world space.
  bool hasContact = false;
  NiPoint3 contact;
  if (bestAxis == 3) {
    NiPoint3 sum;
    int corners = 0;
    for (int c = 0; c < 8; ++c) {
      const NiPoint3 corner{c & 1 ? h.x : -h.x, c & 2 ? h.y : -h.y, c & 4 ? h.z : -h.z};
      if (std::fabs((corner - v[0]).Dot(n) + bestDepth) < 0.1f) {
        sum = sum + corner;
        ++corners;
      }
    }
    if (corners > 0) {
      hasContact = true;
      contact = box.centre + rotation * (sum * (1.0f / float(corners)));
    }
  } else if (bestAxis < 3) {
    const int k = bestAxis;
    const float sign = Axis(bestDirection, k) < 0.0f ? 1.0f : -1.0f;
    const float face = sign * (Axis(h, k) - bestDepth);
    NiPoint3 sum;
    int vertices = 0;
    for (int i = 0; i < 3; ++i) {
      if (std::fabs(Axis(v[i], k) - face) <= 0.1f) {
        sum = sum + world[i];
        ++vertices;
      }
    }
    if (vertices > 0) {
      hasContact = true;
      contact = sum * (1.0f / float(vertices));
    }
  } else {
    const int k = (bestAxis - 4) / 3;
    const int j = (bestAxis - 4) % 3;
    // The box edge along axis k that reaches deepest against the push.
    NiPoint3 onEdge;
    for (int m = 0; m < 3; ++m) {
      if (m == k) continue;
      const float half = Axis(h, m);
      const float value = Axis(bestDirection, m) > 0.0f ? -half : half;
      if (m == 0) onEdge.x = value;
      if (m == 1) onEdge.y = value;
      if (m == 2) onEdge.z = value;
    }
    const NiPoint3 local = ClosestOnFirstLine(onEdge, UnitAxis(k, 1.0f), v[j], v[(j + 1) % 3] - v[j]);
    contact = box.centre + rotation * local;
    contact.y = contact.y + 0.02f;
    hasContact = true;
  }

  if (hasContact) {
    const NiPoint3 arm = contact - box.centre;
    const NiPoint3 relative = box.velocity + box.angularVelocity.Cross(arm);
    const float approach = relative.Dot(direction);
    float restitution = 0.0f;
    if (std::fabs(approach) >= 20.0f) {
      restitution = 0.2f;
      box.contactFlags |= kBoxHardImpact;
    }
    float numerator = -(1.0f + restitution) * approach;
    if (std::fabs(numerator) < 0.05f) numerator = 0.05f;
    const NiPoint3 turn = (box.worldInverseInertia * arm.Cross(direction)).Cross(arm);
    const float j = numerator / (box.inverseMass + direction.Dot(turn));
    if (j > 0.0f) {
      const NiPoint3 impulse = direction * j;
      box.linearMomentum = box.linearMomentum + impulse;
      box.angularMomentum = box.angularMomentum + arm.Cross(impulse);
      box.velocity = {box.linearMomentum.x / box.mass, box.linearMomentum.y / box.mass,
                      box.linearMomentum.z / box.mass};
      box.angularVelocity = box.worldInverseInertia * box.angularMomentum;
      box.force = box.force - direction * box.force.Dot(direction);
    }
  }
  box.UpdateDerived();
  box.contactFlags |= direction.y > 0.4f ? kBoxFloor : kBoxWall;
  return true;
}

}  // namespace

}  // namespace zov::phys

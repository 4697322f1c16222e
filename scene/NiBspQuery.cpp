// The runtime side of NiBsp: ray casts and sphere queries over the static trees and the
// moving meshes, and the upkeep of the mesh records.
#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/CaseInsensitiveCompare.h"
#include "base/QSort.h"
#include "scene/NiBsp.h"
#include "scene/NiExtraData.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiNode.h"

namespace zov::ni {

NiBsp::CandidateList NiBsp::Candidates{};
NiBsp::CollectedTriangleTable NiBsp::CollectedTriangles{};
NiBsp::CollectedIdBaseState NiBsp::CollectedIdBase{0, 0, -1};
NiAVObject* NiBsp::QueryExcludedSubtree = nullptr;
NiTriShape* NiBsp::LastHitShape = nullptr;

namespace {

constexpr float kParallelLimit = 1e-5f;   // |direction x maximum| on an axis below this
constexpr float kFacingLimit = 1e-6f;     // |n . d| below this never hits
constexpr float kLeafTolerance = 1e-4f;   // a leaf accepts hits this far outside its box
// Nodes whose box, grown by this much, begins past the current maximum are not entered.
// Wider than the leaf tolerance, so rounding never drops a hit a leaf would accept.
constexpr float kPruneMargin = 1e-3f;
// A box apart from the ray's own box grown by this much cannot pass the prune either.
constexpr float kReachMargin = 2e-3f;
constexpr float kRefileThreshold = 0.01f;  // squared movement that re-files a mesh
constexpr std::uint32_t kNoCollectedIdBase = 0xF0000000;
constexpr std::uint32_t kCollectedRoom = 40016;  // 2000 triangle IDs, plus 16
constexpr std::uint32_t kNoTriangle = 0xFFFFFFFF;

// Sorted by the distance at byte 4, as the shared float-key comparator reads it.
struct SortedCandidate {
  std::uint32_t index;
  float distance;
  NiBsp* bsp;
};
static_assert(offsetof(SortedCandidate, distance) == 4);

struct RayState {
  NiPoint3 origin;
  float at[3] = {0.0f, 0.0f, 0.0f};  // the origin again, by axis
  NiPoint3 direction;
  float maximum = 0.0f;
  // Per axis: 1 / (direction x maximum), so box distances come out as fractions of the
  // maximum; unused on axes where the ray runs (nearly) parallel.
  float reciprocal[3] = {0.0f, 0.0f, 0.0f};
  bool parallel[3] = {true, true, true};
  bool oneSided = false;
  // The box of the ray from 0 to the maximum, grown by the reach margin.
  float reachMin[3] = {0.0f, 0.0f, 0.0f};
  float reachMax[3] = {0.0f, 0.0f, 0.0f};
};

// A node's box during the tree walk.
struct WalkBox {
  float min[3];
  float max[3];
};

RayState g_ray;
SortedCandidate g_sorted[NiBsp::kMaxCandidates];
NiPoint3 g_meshHitVertices[3];
NiBsp::HitTriangle g_meshHit;
std::uint8_t g_ignoreMask = 0;

inline float Coordinate(const NiPoint3& p, std::uint32_t axis) {
  return axis == 0 ? p.x : (axis == 1 ? p.y : p.z);
}

// Kinds 1 and 2 split on y and z; every other inner kind splits on x.
inline std::uint32_t SplitAxis(const NiBsp::Node& node) {
  return node.kind == 1 || node.kind == 2 ? node.kind : 0;
}

inline bool IsLeaf(const NiBsp::Node& node) { return node.kind == 3; }

inline NiPoint3 Transpose(const NiMatrix3& m, const NiPoint3& v) {
  return {m.m[0][0] * v.x + m.m[1][0] * v.y + m.m[2][0] * v.z,
          m.m[0][1] * v.x + m.m[1][1] * v.y + m.m[2][1] * v.z,
          m.m[0][2] * v.x + m.m[1][2] * v.y + m.m[2][2] * v.z};
}

void SetReciprocals() {
  const float d[3] = {g_ray.direction.x, g_ray.direction.y, g_ray.direction.z};
  for (int axis = 0; axis < 3; ++axis) {
    const float scaled = d[axis] * g_ray.maximum;
    g_ray.parallel[axis] = !(std::fabs(scaled) > kParallelLimit);
    if (!g_ray.parallel[axis]) g_ray.reciprocal[axis] = 1.0f / scaled;
  }
  const NiPoint3 end = g_ray.origin + g_ray.direction * g_ray.maximum;
  const NiPoint3& o = g_ray.origin;
  g_ray.at[0] = o.x;
  g_ray.at[1] = o.y;
  g_ray.at[2] = o.z;
  const float e[3] = {end.x, end.y, end.z};
  for (int axis = 0; axis < 3; ++axis) {
    g_ray.reachMin[axis] = std::min(g_ray.at[axis], e[axis]) - kReachMargin;
    g_ray.reachMax[axis] = std::max(g_ray.at[axis], e[axis]) + kReachMargin;
  }
}

// One axis of the slab test; false when the ray cannot meet the box.
inline bool ClipAxis(float o, float lo, float hi, bool parallel, float r, float& tNear, float& tFar,
                     float& grownNear) {
  if (parallel) return !(o < lo || o > hi);
  const float a = (lo - o) * r;
  const float b = (hi - o) * r;
  const float nearT = a < b ? a : b;
  const float farT = a < b ? b : a;
  if (farT < tFar) tFar = farT;
  if (tFar < 0.0f) return false;
  if (nearT > tNear) tNear = nearT;
  if (tNear > tFar) return false;
  const float grown = nearT - kPruneMargin * std::fabs(r);
  if (grown > grownNear) grownNear = grown;
  return true;
}

enum class BoxMeet { kMiss, kHoldsOrigin, kCrosses };

// Whether the ray (without its upper end) meets the box, and whether the box holds its
// origin; a miss too when the box, grown by the prune margin, begins past the current
// maximum, where no leaf could accept a hit.
BoxMeet MeetBox(const WalkBox& box) {
  const float* o = g_ray.at;
  // An origin inside the box passes at once: every axis then has near <= 0 <= far.
  if (o[0] >= box.min[0] && o[0] <= box.max[0] && o[1] >= box.min[1] && o[1] <= box.max[1] &&
      o[2] >= box.min[2] && o[2] <= box.max[2]) {
    return BoxMeet::kHoldsOrigin;
  }
  const float* lo = g_ray.reachMin;
  const float* hi = g_ray.reachMax;
  if (box.min[0] > hi[0] || box.max[0] < lo[0] || box.min[1] > hi[1] || box.max[1] < lo[1] ||
      box.min[2] > hi[2] || box.max[2] < lo[2]) {
    return BoxMeet::kMiss;
  }
  float tNear = -FLT_MAX;
  float tFar = FLT_MAX;
  float grownNear = -FLT_MAX;
  for (int axis = 0; axis < 3; ++axis) {
    if (!ClipAxis(o[axis], box.min[axis], box.max[axis], g_ray.parallel[axis],
                  g_ray.reciprocal[axis], tNear, tFar, grownNear)) {
      return BoxMeet::kMiss;
    }
  }
  return grownNear > 1.0f ? BoxMeet::kMiss : BoxMeet::kCrosses;
}

// The shared ray-triangle test, on a triangle's corner A, unit normal, edges and edge
// products; t = 0 and t = maximum are accepted, and so are points on the edges and
// corners. NaN anywhere rejects.
bool RayHitsTriangle(const NiBsp::RayTriangle& tri, const NiPoint3& origin,
                     const NiPoint3& direction, float maximum, bool oneSided, float& t,
                     NiPoint3& point) {
  const float s = tri.normal.Dot(direction);
  if (oneSided ? !(s <= -kFacingLimit) : !(std::fabs(s) >= kFacingLimit)) return false;
  t = (tri.a - origin).Dot(tri.normal) / s;
  if (!(t >= 0.0f && t <= maximum)) return false;
  point = origin + direction * t;
  const NiPoint3 w = point - tri.a;
  const float we1 = w.Dot(tri.e1);
  const float we2 = w.Dot(tri.e2);
  const float u = tri.e11 * we2 - tri.e12 * we1;
  const float v = tri.e22 * we1 - tri.e12 * we2;
  return u >= 0.0f && v >= 0.0f && u + v <= tri.e11 * tri.e22 - tri.e12 * tri.e12;
}

NiBsp::RayTriangle MakeRayTriangle(const NiPoint3& a, const NiPoint3& b, const NiPoint3& c,
                                   const NiPoint3& normal) {
  NiBsp::RayTriangle tri;
  tri.a = a;
  tri.normal = normal;
  tri.e1 = b - a;
  tri.e2 = c - a;
  tri.e11 = tri.e1.Dot(tri.e1);
  tri.e12 = tri.e1.Dot(tri.e2);
  tri.e22 = tri.e2.Dot(tri.e2);
  return tri;
}

// Runs the ray-triangle test and the leaf-box test on the four triangles of a group, in
// the same operations and order as RayHitsTriangle, against the maximum the group starts
// with. Returns a bit for each triangle that passes, with its t.
#if defined(__SSE2__)
inline std::uint32_t TestGroup(const NiBsp::RayTriangleGroup& g, const NiBsp::RayEdgeGroup& edges,
                               float maximum, const float lo[3], const float hi[3], float t[4]) {
  const __m128 ox = _mm_set1_ps(g_ray.origin.x);
  const __m128 oy = _mm_set1_ps(g_ray.origin.y);
  const __m128 oz = _mm_set1_ps(g_ray.origin.z);
  const __m128 dx = _mm_set1_ps(g_ray.direction.x);
  const __m128 dy = _mm_set1_ps(g_ray.direction.y);
  const __m128 dz = _mm_set1_ps(g_ray.direction.z);
  const __m128 nx = _mm_load_ps(g.nx);
  const __m128 ny = _mm_load_ps(g.ny);
  const __m128 nz = _mm_load_ps(g.nz);
  const __m128 s = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, dx), _mm_mul_ps(ny, dy)), _mm_mul_ps(nz, dz));
  const __m128 facing =
      g_ray.oneSided ? _mm_cmple_ps(s, _mm_set1_ps(-kFacingLimit))
                     : _mm_cmpge_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), s), _mm_set1_ps(kFacingLimit));
  if (_mm_movemask_ps(facing) == 0) return 0;
  const __m128 ax = _mm_load_ps(g.ax);
  const __m128 ay = _mm_load_ps(g.ay);
  const __m128 az = _mm_load_ps(g.az);
  const __m128 along = _mm_add_ps(
      _mm_add_ps(_mm_mul_ps(_mm_sub_ps(ax, ox), nx), _mm_mul_ps(_mm_sub_ps(ay, oy), ny)),
      _mm_mul_ps(_mm_sub_ps(az, oz), nz));
  const __m128 tv = _mm_div_ps(along, s);
  __m128 pass = _mm_and_ps(facing, _mm_and_ps(_mm_cmpge_ps(tv, _mm_setzero_ps()),
                                              _mm_cmple_ps(tv, _mm_set1_ps(maximum))));
  if (_mm_movemask_ps(pass) == 0) return 0;
  const __m128 px = _mm_add_ps(ox, _mm_mul_ps(dx, tv));
  const __m128 py = _mm_add_ps(oy, _mm_mul_ps(dy, tv));
  const __m128 pz = _mm_add_ps(oz, _mm_mul_ps(dz, tv));
  const __m128 wx = _mm_sub_ps(px, ax);
  const __m128 wy = _mm_sub_ps(py, ay);
  const __m128 wz = _mm_sub_ps(pz, az);
  const __m128 e1x = _mm_load_ps(edges.e1x);
  const __m128 e1y = _mm_load_ps(edges.e1y);
  const __m128 e1z = _mm_load_ps(edges.e1z);
  const __m128 e2x = _mm_load_ps(edges.e2x);
  const __m128 e2y = _mm_load_ps(edges.e2y);
  const __m128 e2z = _mm_load_ps(edges.e2z);
  const __m128 we1 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(wx, e1x), _mm_mul_ps(wy, e1y)), _mm_mul_ps(wz, e1z));
  const __m128 we2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(wx, e2x), _mm_mul_ps(wy, e2y)), _mm_mul_ps(wz, e2z));
  const __m128 e11 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(e1x, e1x), _mm_mul_ps(e1y, e1y)), _mm_mul_ps(e1z, e1z));
  const __m128 e12 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(e1x, e2x), _mm_mul_ps(e1y, e2y)), _mm_mul_ps(e1z, e2z));
  const __m128 e22 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(e2x, e2x), _mm_mul_ps(e2y, e2y)), _mm_mul_ps(e2z, e2z));
  const __m128 u = _mm_sub_ps(_mm_mul_ps(e11, we2), _mm_mul_ps(e12, we1));
  const __m128 v = _mm_sub_ps(_mm_mul_ps(e22, we1), _mm_mul_ps(e12, we2));
  const __m128 limit = _mm_sub_ps(_mm_mul_ps(e11, e22), _mm_mul_ps(e12, e12));
  const __m128 zero = _mm_setzero_ps();
  pass = _mm_and_ps(pass, _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(u, zero), _mm_cmpge_ps(v, zero)),
                                     _mm_cmple_ps(_mm_add_ps(u, v), limit)));
  // Outside the grown box on any side rejects (a NaN coordinate does not).
  const __m128 outside = _mm_or_ps(
      _mm_or_ps(_mm_or_ps(_mm_cmplt_ps(px, _mm_set1_ps(lo[0])), _mm_cmpgt_ps(px, _mm_set1_ps(hi[0]))),
                _mm_or_ps(_mm_cmplt_ps(py, _mm_set1_ps(lo[1])), _mm_cmpgt_ps(py, _mm_set1_ps(hi[1])))),
      _mm_or_ps(_mm_cmplt_ps(pz, _mm_set1_ps(lo[2])), _mm_cmpgt_ps(pz, _mm_set1_ps(hi[2]))));
  pass = _mm_andnot_ps(outside, pass);
  _mm_storeu_ps(t, tv);
  return static_cast<std::uint32_t>(_mm_movemask_ps(pass));
}
#else
inline std::uint32_t TestGroup(const NiBsp::RayTriangleGroup& g, const NiBsp::RayEdgeGroup& edges,
                               float maximum, const float lo[3], const float hi[3], float t[4]) {
  std::uint32_t mask = 0;
  for (int k = 0; k < 4; ++k) {
    NiBsp::RayTriangle tri;
    tri.a = {g.ax[k], g.ay[k], g.az[k]};
    tri.normal = {g.nx[k], g.ny[k], g.nz[k]};
    tri.e1 = {edges.e1x[k], edges.e1y[k], edges.e1z[k]};
    tri.e2 = {edges.e2x[k], edges.e2y[k], edges.e2z[k]};
    tri.e11 = tri.e1.Dot(tri.e1);
    tri.e12 = tri.e1.Dot(tri.e2);
    tri.e22 = tri.e2.Dot(tri.e2);
    NiPoint3 p;
    if (!RayHitsTriangle(tri, g_ray.origin, g_ray.direction, maximum, g_ray.oneSided, t[k], p)) {
      continue;
    }
    if (p.x < lo[0] || p.x > hi[0] || p.y < lo[1] || p.y > hi[1] || p.z < lo[2] || p.z > hi[2]) {
      continue;
    }
    mask |= 1u << k;
  }
  return mask;
}
#endif

// The nearest triangle of a leaf whose box the ray meets. Of triangles at the same t, the
// later entry wins.
const NiBsp::Triangle* RayCastLeaf(const NiBsp& bsp, const NiBsp::RayNode& leaf,
                                   const WalkBox& box) {
  // A triangle that crosses several leaves counts in the leaf that holds the hit, so the
  // near-first descent may stop at the first leaf with a hit.
  const float lo[3] = {box.min[0] - kLeafTolerance, box.min[1] - kLeafTolerance,
                       box.min[2] - kLeafTolerance};
  const float hi[3] = {box.max[0] + kLeafTolerance, box.max[1] + kLeafTolerance,
                       box.max[2] + kLeafTolerance};
  const NiBsp::RayTriangleGroup* groups = bsp.rayGroups.data() + leaf.Index();
  const NiBsp::RayEdgeGroup* edges = bsp.rayEdges.data() + leaf.Index();
  const std::size_t firstLane = std::size_t{leaf.Index()} * 4;
  const std::uint32_t* entries = bsp.rayEntries.data() + firstLane;
  const std::uint8_t* flags = bsp.rayFlags.data() + firstLane;
  const std::uint32_t groupCount = (leaf.Count() + 3) / 4;
  // The groups' loads go out together rather than one after each group's tests.
  const char* bytes = reinterpret_cast<const char*>(groups);
  for (std::size_t at = 0; at < groupCount * sizeof(NiBsp::RayTriangleGroup); at += 64) {
    __builtin_prefetch(bytes + at);
  }
  float maximum = g_ray.maximum;
  std::uint32_t found = kNoTriangle;
  for (std::uint32_t i = 0; i < groupCount; ++i) {
    float t[4];
    std::uint32_t pass = TestGroup(groups[i], edges[i], maximum, lo, hi, t);
    // In entry order, so the maximum shrinks as one test after the other would shrink it.
    while (pass != 0) {
      const std::uint32_t lane = static_cast<std::uint32_t>(std::countr_zero(pass));
      pass &= pass - 1;
      if ((flags[i * 4 + lane] & g_ignoreMask) || !(t[lane] <= maximum)) continue;
      maximum = t[lane];
      found = entries[i * 4 + lane];
    }
  }
  // The walk ends at the first leaf with a hit, so the reciprocals and the reach box are
  // not needed again for this tree.
  g_ray.maximum = maximum;
  return found < bsp.triangles.size() ? &bsp.triangles[found] : nullptr;
}

WalkBox OwnBox(const NiBsp::RayBox& box) {
  return {{box.min.x, box.min.y, box.min.z}, {box.max.x, box.max.y, box.max.z}};
}

// A leaf's first group and how many of its groups to fetch ahead, as RayStart::leafHint.
inline std::uint32_t LeafHint(const NiBsp::RayNode& leaf) {
  return leaf.Index() << 5 | (std::min(leaf.Count(), 124u) + 3) / 4;
}

// Asks for a leaf's groups, edges, triangle indices and flags ahead of its tests, so that
// they arrive while the walk still reads nodes and boxes.
inline void PrefetchLeaf(const NiBsp& bsp, std::uint32_t hint) {
  const std::uint32_t first = hint >> 5;
  const std::uint32_t count = hint & 31u;
  if (count == 0 || std::size_t{first} + count > bsp.rayGroups.size()) return;
  const char* groups = reinterpret_cast<const char*>(bsp.rayGroups.data() + first);
  const char* edges = reinterpret_cast<const char*>(bsp.rayEdges.data() + first);
  for (std::size_t at = 0; at < count * sizeof(NiBsp::RayTriangleGroup); at += 64) {
    __builtin_prefetch(groups + at);
    __builtin_prefetch(edges + at);
  }
  __builtin_prefetch(bsp.rayEntries.data() + std::size_t{first} * 4);
  __builtin_prefetch(bsp.rayFlags.data() + std::size_t{first} * 4);
}

// When the root box holds the ray's origin: the node where the walk may begin, as the
// walk from the root would reach it with nothing else to do on the way, and true. There
// the box as read is the walk's box and holds the origin.
bool FindRayStart(const NiBsp& bsp, std::uint32_t& at) {
  const float* o = g_ray.at;
  const NiBsp::RayBox& root = bsp.rayBoxes[0];
  if (!(o[0] >= root.min.x && o[0] <= root.max.x && o[1] >= root.min.y && o[1] <= root.max.y &&
        o[2] >= root.min.z && o[2] <= root.max.z)) {
    return false;
  }
  const float* lo = g_ray.reachMin;
  const float* hi = g_ray.reachMax;
  at = 0;
  if (!bsp.rayStartCells.empty()) {
    std::uint32_t cell = 0;
    std::uint32_t stride = 1;
    for (int axis = 0; axis < 3; ++axis) {
      const std::uint32_t size = bsp.rayGridSize[axis];
      const float f = (o[axis] - bsp.rayGridMin[axis]) * bsp.rayGridScale[axis];
      std::uint32_t i = 0;
      if (f >= static_cast<float>(size)) {
        i = size - 1;
      } else if (f >= 1.0f) {
        i = static_cast<std::uint32_t>(f);
      }
      cell += i * stride;
      stride *= size;
    }
    const NiBsp::RayStart* starts = bsp.rayStartCells.data() + std::size_t{cell} * 2;
    // The first leaf of most rays from the cell is the one at its centre.
    PrefetchLeaf(bsp, starts[0].leafHint);
    for (std::uint32_t k = 0; k < 2; ++k) {
      const NiBsp::RayStart& start = starts[k];
      if (start.node < bsp.rayTree.size() && lo[0] > start.gateMin[0] && hi[0] < start.gateMax[0] &&
          lo[1] > start.gateMin[1] && hi[1] < start.gateMax[1] && lo[2] > start.gateMin[2] &&
          hi[2] < start.gateMax[2]) {
        at = start.node;
        break;
      }
    }
  }
  // On down while the ray's reach lies wholly on one side of the split, which is then the
  // origin's side: the far child is apart from the ray and the near one holds the origin.
  const NiBsp::RayNode* nodes = bsp.rayTree.data();
  for (;;) {
    const NiBsp::RayNode node = nodes[at];
    const std::uint32_t axis = node.Kind();
    if (axis > 2 || node.OwnBoxes() != 0) break;
    const float split = node.Split();
    const bool below = split > hi[axis];
    if (!below && !(split < lo[axis])) break;
    // Without a branch: the side taken is as good as random, so a branch on it would
    // often be mispredicted.
    at = below ? at + 1 : node.Index();
  }
  return true;
}

// A far child waiting until the near side of its parent is done.
struct PendingNode {
  std::uint32_t at;
  bool ownBox;
  WalkBox box;  // when not its own: the parent's half
};

// Near side first; the first leaf that yields a triangle ends the walk. Every node the walk
// enters passes the box test, as in a plain recursive descent; what the walk saves is work
// whose outcome is known. The ray state stays the same until the walk ends, so the box
// tests may run in any order:
// - A child whose box is its parent's half differs from the parent's box on one side only,
//   and the parent's box passed, so that side alone can set it apart from the ray: one
//   comparison, without reading the child.
// - The near half of a box that holds the origin holds it too, and passes without a test.
// - A ray whose origin the root box holds skips the descent to its start node (see
//   FindRayStart).
const NiBsp::Triangle* RayCastTree(const NiBsp& bsp) {
  const NiBsp::RayNode* nodes = bsp.rayTree.data();
  const NiBsp::RayBox* boxes = bsp.rayBoxes.data();
  PendingNode pending[NiBsp::kMaxRayTreeDepth + 1];
  std::uint32_t pendingCount = 0;
  std::uint32_t at = 0;
  WalkBox box;
  bool holdsOrigin = false;  // the box holds the origin and so passed
  bool tested = false;       // holdsOrigin is known
  if (FindRayStart(bsp, at)) {
    holdsOrigin = true;
    tested = true;
  }
  box = OwnBox(boxes[at]);
  for (;;) {
    const NiBsp::RayNode& node = nodes[at];
    if (!tested) {
      const BoxMeet meet = MeetBox(box);
      holdsOrigin = meet == BoxMeet::kHoldsOrigin;
      tested = meet != BoxMeet::kMiss;
    }
    const std::uint32_t kind = node.Kind();
    if (tested && kind == 3) {
      if (const NiBsp::Triangle* found = RayCastLeaf(bsp, node, box)) return found;
    } else if (tested && kind < 3) {
      const std::uint32_t axis = kind;
      const float split = node.Split();
      const bool below = split > g_ray.at[axis];
      const std::uint32_t nearChild = below ? 0 : 1;
      const std::uint32_t nearAt = below ? at + 1 : node.Index();
      const std::uint32_t farAt = below ? node.Index() : at + 1;
      const bool nearOwn = node.OwnBoxes() & (1u << nearChild);
      const bool farOwn = node.OwnBoxes() & (2u >> nearChild);
      // Child 0's half ends at the split, child 1's begins there.
      const bool farApart = below ? split > g_ray.reachMax[axis] : split < g_ray.reachMin[axis];
      if (farOwn || !farApart) {
        // A ray that crosses the split often ends in the far leaf: its groups are fetched
        // while the near side is tested.
        const NiBsp::RayNode& farNode = nodes[farAt];
        if (farNode.Kind() == 3) PrefetchLeaf(bsp, LeafHint(farNode));
        PendingNode& far = pending[pendingCount++];
        far.at = farAt;
        far.ownBox = farOwn;
        if (!farOwn) {
          far.box = box;
          (below ? far.box.min : far.box.max)[axis] = split;
        }
      }
      at = nearAt;
      if (nearOwn) {
        box = OwnBox(boxes[at]);
        tested = false;
      } else {
        (below ? box.max : box.min)[axis] = split;
        tested = holdsOrigin;
      }
      continue;
    }
    if (pendingCount == 0) return nullptr;
    const PendingNode& next = pending[--pendingCount];
    at = next.at;
    box = next.ownBox ? OwnBox(boxes[at]) : next.box;
    tested = false;
  }
}

// Whether the ray, its upper end not limited by the maximum, meets the box.
bool RayMeetsBox(const WalkBox& box) {
  float tNear = -FLT_MAX;
  float tFar = FLT_MAX;
  float grownNear = -FLT_MAX;
  for (int axis = 0; axis < 3; ++axis) {
    if (!ClipAxis(g_ray.at[axis], box.min[axis], box.max[axis], g_ray.parallel[axis],
                  g_ray.reciprocal[axis], tNear, tFar, grownNear)) {
      return false;
    }
  }
  return true;
}

// The walk of a tree whose boxes do not nest: near side first, every node whose box the
// ray meets is entered, and the first leaf that yields a triangle ends the walk.
const NiBsp::Triangle* RayCastNode(const NiBsp& bsp, std::uint32_t at) {
  for (;;) {
    const NiBsp::RayNode& node = bsp.rayTree[at];
    const WalkBox box = OwnBox(bsp.rayBoxes[at]);
    if (!RayMeetsBox(box)) return nullptr;
    const std::uint32_t kind = node.Kind();
    if (kind == 3) return RayCastLeaf(bsp, node, box);
    if (kind > 2) return nullptr;
    const bool below = node.Split() > g_ray.at[kind];
    if (const NiBsp::Triangle* found = RayCastNode(bsp, below ? at + 1 : node.Index())) {
      return found;
    }
    at = below ? node.Index() : at + 1;
  }
}

bool SameFloat(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

bool SameBox(const NiBsp::Node& node, const NiPoint3& min, const NiPoint3& max) {
  return SameFloat(node.boxMin.x, min.x) && SameFloat(node.boxMin.y, min.y) &&
         SameFloat(node.boxMin.z, min.z) && SameFloat(node.boxMax.x, max.x) &&
         SameFloat(node.boxMax.y, max.y) && SameFloat(node.boxMax.z, max.z);
}

// Lane `lane` of a group gets the triangle's record.
void SetLane(NiBsp::RayTriangleGroup& g, NiBsp::RayEdgeGroup& edges, std::uint32_t lane,
             const NiBsp::RayTriangle& t) {
  g.ax[lane] = t.a.x;
  g.ay[lane] = t.a.y;
  g.az[lane] = t.a.z;
  g.nx[lane] = t.normal.x;
  g.ny[lane] = t.normal.y;
  g.nz[lane] = t.normal.z;
  edges.e1x[lane] = t.e1.x;
  edges.e1y[lane] = t.e1.y;
  edges.e1z[lane] = t.e1.z;
  edges.e2x[lane] = t.e2.x;
  edges.e2y[lane] = t.e2.y;
  edges.e2z[lane] = t.e2.z;
}

bool BoxWithin(const NiBsp::Node& inner, const NiBsp::Node& outer) {
  return inner.boxMin.x >= outer.boxMin.x && inner.boxMin.y >= outer.boxMin.y &&
         inner.boxMin.z >= outer.boxMin.z && inner.boxMax.x <= outer.boxMax.x &&
         inner.boxMax.y <= outer.boxMax.y && inner.boxMax.z <= outer.boxMax.z;
}

// Whether every child's box below the node lies within its parent's (false for a NaN
// coordinate), as far as the walked tree reaches.
bool BoxesNest(const NiBsp::Node& node, std::uint32_t depth) {
  if (IsLeaf(node) || node.children.size() < 2 || depth > NiBsp::kMaxRayTreeDepth) return true;
  for (int side = 0; side < 2; ++side) {
    const NiBsp::Node& child = node.children[side];
    if (!BoxWithin(child, node) || !BoxesNest(child, depth + 1)) return false;
  }
  return true;
}

// Inner nodes deeper than the reader allows (only a tree built in code could have them)
// are left without children, so a walk never holds more pending nodes than its room.
void AppendRayNode(NiBsp& bsp, const std::vector<NiBsp::RayTriangle>& records,
                   const NiBsp::Node& node, std::uint32_t depth) {
  const std::size_t at = bsp.rayTree.size();
  bsp.rayTree.push_back({0, 4});
  bsp.rayBoxes.push_back({node.boxMin, node.boxMax});
  if (IsLeaf(node)) {
    const std::size_t first = bsp.rayGroups.size();
    if (first > NiBsp::kMaxRayIndex) return;
    std::uint32_t count = 0;
    for (const std::uint32_t entry : node.entries) {
      const std::uint32_t index = entry / NiBsp::kTriangleBytes;
      if (index >= records.size()) continue;
      const std::uint32_t lane = count % 4;
      if (lane == 0) {
        bsp.rayGroups.emplace_back();
        bsp.rayEdges.emplace_back();
        bsp.rayEntries.insert(bsp.rayEntries.end(), 4, kNoTriangle);
        bsp.rayFlags.insert(bsp.rayFlags.end(), 4, 0);
      }
      SetLane(bsp.rayGroups.back(), bsp.rayEdges.back(), lane, records[index]);
      bsp.rayEntries[bsp.rayEntries.size() - 4 + lane] = index;
      bsp.rayFlags[bsp.rayFlags.size() - 4 + lane] = static_cast<std::uint8_t>(records[index].flags);
      ++count;
    }
    bsp.rayTree[at] = {count, 3u | static_cast<std::uint32_t>(first) << 5};
    return;
  }
  if (node.children.size() < 2 || depth > NiBsp::kMaxRayTreeDepth) return;
  const std::uint32_t axis = SplitAxis(node);
  // A child whose box is bit for bit its parent's half at the split is walked without
  // reading its box; a NaN split leaves both children their own boxes.
  std::uint32_t ownBoxes = 3;
  if (node.split == node.split) {
    NiPoint3 lowerMax = node.boxMax;
    NiPoint3 upperMin = node.boxMin;
    (axis == 0 ? lowerMax.x : axis == 1 ? lowerMax.y : lowerMax.z) = node.split;
    (axis == 0 ? upperMin.x : axis == 1 ? upperMin.y : upperMin.z) = node.split;
    ownBoxes = (SameBox(node.children[0], node.boxMin, lowerMax) ? 0 : 1) |
               (SameBox(node.children[1], upperMin, node.boxMax) ? 0 : 2);
  }
  AppendRayNode(bsp, records, node.children[0], depth + 1);
  const std::size_t second = bsp.rayTree.size();
  if (second > NiBsp::kMaxRayIndex) return;
  bsp.rayTree[at] = {std::bit_cast<std::uint32_t>(node.split),
                     axis | ownBoxes << 3 | static_cast<std::uint32_t>(second) << 5};
  AppendRayNode(bsp, records, node.children[1], depth + 1);
}

// The deepest node that the walk from the root reaches, for every ray whose reach lies in
// [lo, hi], with nothing else to do on the way: every node before it splits [lo, hi] off
// to one side, and neither of its children has a box of its own. Fills the start's gate
// with the splits passed.
void FindStartNode(const NiBsp& bsp, const double lo[3], const double hi[3], NiBsp::RayStart& start) {
  for (int axis = 0; axis < 3; ++axis) {
    start.gateMin[axis] = -INFINITY;
    start.gateMax[axis] = INFINITY;
  }
  std::uint32_t at = 0;
  for (;;) {
    const NiBsp::RayNode& node = bsp.rayTree[at];
    if (node.Kind() > 2 || node.OwnBoxes() != 0) break;
    const std::uint32_t axis = node.Kind();
    const float split = node.Split();
    if (hi[axis] < split) {
      start.gateMax[axis] = std::min(start.gateMax[axis], split);
      at = at + 1;
    } else if (lo[axis] > split) {
      start.gateMin[axis] = std::max(start.gateMin[axis], split);
      at = node.Index();
    } else {
      break;
    }
  }
  start.node = at;
}

// The leaf that holds the point below node `at`, as a start's leaf hint.
std::uint32_t LeafHint(const NiBsp& bsp, std::uint32_t at, const double point[3]) {
  for (;;) {
    const NiBsp::RayNode& node = bsp.rayTree[at];
    const std::uint32_t kind = node.Kind();
    if (kind == 3) break;
    if (kind > 2) return 0;
    at = point[kind] < node.Split() ? at + 1 : node.Index();
  }
  return LeafHint(bsp.rayTree[at]);
}

// The grid of start nodes, about one cell for every two triangles.
void BuildRayStarts(NiBsp& bsp) {
  // Each cell names two starts: the deepest node whose gate holds the cell, and one whose
  // gate holds the cell grown by this many cells on each side, for rays that reach out of
  // the cell.
  constexpr double kWideGrowth = 1.0;
  bsp.rayStartCells.clear();
  for (int axis = 0; axis < 3; ++axis) {
    bsp.rayGridMin[axis] = 0.0f;
    bsp.rayGridScale[axis] = 0.0f;
    bsp.rayGridSize[axis] = 0;
  }
  if (bsp.rayTree.empty()) return;
  const NiBsp::RayBox& root = bsp.rayBoxes[0];
  const double rootMin[3] = {root.min.x, root.min.y, root.min.z};
  const double extent[3] = {double(root.max.x) - root.min.x, double(root.max.y) - root.min.y,
                            double(root.max.z) - root.min.z};
  double widest = 0.0;
  for (int axis = 0; axis < 3; ++axis) {
    if (!std::isfinite(rootMin[axis]) || !std::isfinite(extent[axis]) || extent[axis] < 0.0) return;
    widest = std::max(widest, extent[axis]);
  }
  if (!(widest > 0.0)) return;
  const double target = std::clamp(double(bsp.triangles.size()) / 4.0, 1.0, double(1 << 18));
  auto cellsAlong = [&](int axis, double edge) {
    return std::clamp(std::ceil(extent[axis] / edge), 1.0, 1024.0);
  };
  // The smallest cell edge whose grid stays within the target.
  double small = widest * 1e-6;
  double large = widest;
  for (int step = 0; step < 60; ++step) {
    const double edge = 0.5 * (small + large);
    if (cellsAlong(0, edge) * cellsAlong(1, edge) * cellsAlong(2, edge) > target) {
      small = edge;
    } else {
      large = edge;
    }
  }
  double cellEdge[3];
  for (int axis = 0; axis < 3; ++axis) {
    bsp.rayGridSize[axis] = static_cast<std::uint32_t>(cellsAlong(axis, large));
    cellEdge[axis] = extent[axis] / bsp.rayGridSize[axis];
    bsp.rayGridMin[axis] = static_cast<float>(rootMin[axis]);
    bsp.rayGridScale[axis] = extent[axis] > 0.0 ? static_cast<float>(1.0 / cellEdge[axis]) : 0.0f;
  }
  const std::uint32_t* size = bsp.rayGridSize;
  bsp.rayStartCells.resize(std::size_t{size[0]} * size[1] * size[2] * 2);
  std::size_t cell = 0;
  for (std::uint32_t k = 0; k < size[2]; ++k) {
    for (std::uint32_t j = 0; j < size[1]; ++j) {
      for (std::uint32_t i = 0; i < size[0]; ++i, ++cell) {
        const std::uint32_t index[3] = {i, j, k};
        for (std::uint32_t wide = 0; wide < 2; ++wide) {
          const double growth = wide ? kWideGrowth : 0.0;
          double lo[3], hi[3];
          for (int axis = 0; axis < 3; ++axis) {
            lo[axis] = rootMin[axis] + (index[axis] - growth) * cellEdge[axis];
            hi[axis] = rootMin[axis] + (index[axis] + 1.0 + growth) * cellEdge[axis];
          }
          FindStartNode(bsp, lo, hi, bsp.rayStartCells[cell * 2 + wide]);
        }
        double centre[3];
        for (int axis = 0; axis < 3; ++axis) {
          centre[axis] = rootMin[axis] + (index[axis] + 0.5) * cellEdge[axis];
        }
        const std::uint32_t hint = LeafHint(bsp, bsp.rayStartCells[cell * 2].node, centre);
        bsp.rayStartCells[cell * 2].leafHint = hint;
        bsp.rayStartCells[cell * 2 + 1].leafHint = hint;
      }
    }
  }
}

void GatherSegmentMeshes(const NiBsp::Node& node, const NiPoint3& start, const NiPoint3& end) {
  if (IsLeaf(node) || node.children.size() < 2) {
    NiBsp::CollectNodeMeshes(node);
    return;
  }
  const std::uint32_t axis = SplitAxis(node);
  const float s = Coordinate(start, axis);
  const float e = Coordinate(end, axis);
  const float hi = s > e ? s : e;
  const float lo = s > e ? e : s;
  if (node.split > hi) {
    GatherSegmentMeshes(node.children[0], start, end);
  } else if (lo >= node.split) {
    GatherSegmentMeshes(node.children[1], start, end);
  } else {
    const float g = (node.split - e) / (s - e);
    const NiPoint3 crossing = start * g + end * (1.0f - g);
    const int startSide = s > e ? 1 : 0;
    GatherSegmentMeshes(node.children[startSide], start, crossing);
    GatherSegmentMeshes(node.children[1 - startSide], crossing, end);
  }
  NiBsp::CollectNodeMeshes(node);
}

// The record's triangle `entry` as three vertices of its shape's data, or false when an
// index names nothing there.
bool MeshTriangleCorners(const NiTriShapeData& data, std::uint16_t triangle, const NiPoint3*& a,
                         const NiPoint3*& b, const NiPoint3*& c) {
  const std::size_t first = std::size_t{triangle} * 3;
  if (first + 2 >= data.triangleList.size()) return false;
  const std::size_t vertexCount = data.vertices.size();
  const std::uint16_t ia = data.triangleList[first];
  const std::uint16_t ib = data.triangleList[first + 1];
  const std::uint16_t ic = data.triangleList[first + 2];
  if (ia >= vertexCount || ib >= vertexCount || ic >= vertexCount) return false;
  a = &data.vertices[ia];
  b = &data.vertices[ib];
  c = &data.vertices[ic];
  return true;
}

const NiBsp::HitTriangle* RayCastMesh(const NiBsp::MeshRecord& record, const NiPoint3& origin,
                                      const NiPoint3& direction, float& maximum, bool oneSided) {
  NiTriShape* shape = record.shape.Get();
  const auto* data = dynamic_cast<const NiTriShapeData*>(shape->data.Get());
  if (!data || record.triangles.empty()) return nullptr;
  // The parameter t is the same in model space as in world space.
  const NiTransform& world = shape->world;
  const NiPoint3 modelOrigin = Transpose(world.rotation, origin - world.translation) *
                               (1.0f / world.scale);
  const NiPoint3 modelDirection = Transpose(world.rotation, direction) * (1.0f / world.scale);
  const std::size_t count = std::min(record.triangles.size(), record.triangleFlags.size());
  const NiPoint3* hit[3] = {nullptr, nullptr, nullptr};
  std::uint16_t hitFlags = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint16_t flags = record.triangleFlags[i];
    if (g_ignoreMask & flags) continue;
    const NiPoint3 *a, *b, *c;
    if (!MeshTriangleCorners(*data, record.triangles[i], a, b, c)) continue;
    const NiBsp::RayTriangle triangle =
        MakeRayTriangle(*a, *b, *c, TriangleNormal(*a, *b, *c, TriangleNormalScale(*a, *b, *c)));
    float t;
    NiPoint3 p;
    if (!RayHitsTriangle(triangle, modelOrigin, modelDirection, maximum, oneSided, t, p)) {
      continue;
    }
    maximum = t;
    hit[0] = a;
    hit[1] = b;
    hit[2] = c;
    hitFlags = flags;
  }
  if (!hit[0]) return nullptr;
  for (int k = 0; k < 3; ++k) {
    g_meshHitVertices[k] = world * *hit[k];
    g_meshHit.vertices[k] = &g_meshHitVertices[k];
  }
  g_meshHit.flags = hitFlags;
  g_meshHit.normalScale =
      TriangleNormalScale(g_meshHitVertices[0], g_meshHitVertices[1], g_meshHitVertices[2]);
  NiBsp::LastHitShape = shape;
  return &g_meshHit;
}

bool StartsWith(const std::string& text, const char* prefix) {
  const std::size_t length = std::strlen(prefix);
  return text.size() >= length && text.compare(0, length, prefix) == 0;
}

bool StartsWithIgnoreCase(const std::string& text, const char* prefix) {
  const std::size_t length = std::strlen(prefix);
  return text.size() >= length && EqualsIgnoreCase(std::string_view(text).substr(0, length),
                                                   std::string_view(prefix, length));
}

std::int32_t MeshKind(const NiTriShape& shape, bool spinnersIgnored) {
  if (FindStringExtraDataUp(&shape, "NiData_CamFade") ||
      FindStringExtraDataUp(&shape, "NiData_CamNoColl")) {
    return NiBsp::kMeshCameraIgnored;
  }
  if (StartsWith(shape.name, "sewer_fan_")) return NiBsp::kMeshCameraIgnored;
  if (spinnersIgnored && StartsWith(shape.name, "Spinner")) return NiBsp::kMeshCameraIgnored;
  return NiBsp::kMeshOrdinary;
}

bool IsInSubtree(const NiAVObject* object, const NiAVObject* subtree) {
  for (; object; object = object->GetParent()) {
    if (object == subtree) return true;
  }
  return false;
}

}  // namespace

NiPoint3 TriangleNormal(const NiPoint3& a, const NiPoint3& b, const NiPoint3& c, float scale) {
  return (b - a).Cross(c - a) * scale;
}

float TriangleNormalScale(const NiPoint3& a, const NiPoint3& b, const NiPoint3& c) {
  const NiPoint3 n = (b - a).Cross(c - a);
  const float length = std::sqrt(n.Dot(n));
  return length < 1e-6f ? 0.0f : 1.0f / length;
}

NiStringExtraData* FindStringExtraDataUp(const NiAVObject* object, const char* prefix) {
  if (!prefix) return nullptr;
  for (; object; object = object->GetParent()) {
    for (NiExtraData* extra = object->extraData.Get(); extra; extra = extra->next.Get()) {
      auto* text = dynamic_cast<NiStringExtraData*>(extra);
      if (text && StartsWithIgnoreCase(text->text, prefix)) return text;
    }
  }
  return nullptr;
}

void NiBsp::BuildRayTree() {
  rayTree.clear();
  rayBoxes.clear();
  rayGroups.clear();
  rayEdges.clear();
  rayEntries.clear();
  rayFlags.clear();
  collisionTriangles.clear();
  std::vector<RayTriangle> records(triangles.size());
  std::vector<CollisionTriangle> collision(triangles.size());
  bool cornersNameVertices = true;
  const std::size_t vertexCount = vertices.size();
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    const Triangle& triangle = triangles[i];
    RayTriangle& made = records[i];
    // A zero normal faces no ray, so such a triangle is never hit.
    if (triangle.a < vertexCount && triangle.b < vertexCount && triangle.c < vertexCount) {
      const NiPoint3& a = vertices[triangle.a];
      const NiPoint3& b = vertices[triangle.b];
      const NiPoint3& c = vertices[triangle.c];
      const NiPoint3 normal = TriangleNormal(a, b, c, triangle.normalScale);
      made = MakeRayTriangle(a, b, c, normal);
      CollisionTriangle& record = collision[i];
      record = CollisionTriangle{{a.x, b.x, c.x, normal.x}, {a.y, b.y, c.y, normal.y},
                                 {a.z, b.z, c.z, normal.z}, triangle.flags};
    } else {
      cornersNameVertices = false;
    }
    made.flags = triangle.flags;
  }
  if (cornersNameVertices) collisionTriangles = std::move(collision);
  AppendRayNode(*this, records, root, 0);
  rayTreeNested = BoxesNest(root, 0);
  rayStartCells.clear();
  if (rayTreeNested) BuildRayStarts(*this);
}

NiPoint3 NiBsp::GetTriangleNormal(const Triangle& triangle) const {
  const std::size_t count = vertices.size();
  if (triangle.a >= count || triangle.b >= count || triangle.c >= count) return {};
  return TriangleNormal(vertices[triangle.a], vertices[triangle.b], vertices[triangle.c],
                        triangle.normalScale);
}

NiPoint3 NiBsp::GetHitNormal(const RayHit& hit) {
  if (hit.triangle && hit.bsp) return hit.bsp->GetTriangleNormal(*hit.triangle);
  if (hit.meshHit) {
    const HitTriangle& h = *hit.meshHit;
    return TriangleNormal(*h.vertices[0], *h.vertices[1], *h.vertices[2], h.normalScale);
  }
  return {};
}

std::uint8_t NiBsp::SetIgnoreFlags(std::uint8_t mask) {
  const std::uint8_t previous = g_ignoreMask;
  g_ignoreMask = mask;
  return previous;
}

NiBsp::RayHit NiBsp::RayCast(const NiPoint3& origin, const NiPoint3& direction, float& maximum,
                             std::uint8_t oneSided, int flags) {
  LastHitShape = nullptr;
  RayHit result;
  if (direction.Dot(direction) < 1e-6f) return result;

  if (flags & kRayStatic) {
    for (NiBsp* bsp = GetListHead(); bsp; bsp = bsp->next) {
      g_ray.origin = origin;
      g_ray.direction = direction;
      g_ray.maximum = maximum;
      g_ray.oneSided = oneSided != 0;
      SetReciprocals();
      const Triangle* found = bsp->rayTree.empty()  ? nullptr
                              : bsp->rayTreeNested ? RayCastTree(*bsp)
                                                   : RayCastNode(*bsp, 0);
      maximum = g_ray.maximum;
      if (found) result = {bsp, found, nullptr};
    }
  }

  if (flags & kRayMeshes) {
    Candidates.count = 0;
    std::uint32_t sortedCount = 0;
    const NiPoint3 end = origin + direction * maximum;
    for (NiBsp* bsp = GetListHead(); bsp; bsp = bsp->next) {
      if (bsp->kindsDirty) bsp->UpdateMeshKinds();
      const std::uint32_t first = Candidates.count;
      if (IsLeaf(bsp->root) || !bsp->root.children.empty()) {
        GatherSegmentMeshes(bsp->root, origin, end);
      }
      for (std::uint32_t i = first; i < Candidates.count; ++i) {
        g_sorted[sortedCount++] = {i, 0.0f, bsp};
      }
    }

    // Entry distance of each candidate's bounding sphere along the ray; the origin
    // inside the sphere counts as 0.
    const float inverseLength = 1.0f / direction.Dot(direction);
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < sortedCount; ++i) {
      const MeshRecord* record = Candidates.records[g_sorted[i].index];
      if (!record || !record->shape) continue;
      if ((flags & kRaySkipCameraIgnored) && record->kind == kMeshCameraIgnored) continue;
      const NiBoundingSphere& bound = record->shape->worldBound;
      const NiPoint3 w = origin - bound.center;
      const float c = (w.Dot(w) - bound.radius * bound.radius) * inverseLength;
      float distance = 0.0f;
      if (!(c < 0.0f)) {
        const float d = w.Dot(direction) * inverseLength;
        const float discriminant = d * d - c;
        if (!(discriminant > 0.0f)) continue;
        const float e = std::sqrt(discriminant);
        if (e - d < 0.0f) continue;
        distance = -d - e;
        if (distance > maximum) continue;
      }
      g_sorted[kept] = g_sorted[i];
      g_sorted[kept].distance = distance;
      ++kept;
    }
    QSort(g_sorted, kept, sizeof(SortedCandidate), CompareFloatKeys);

    for (std::uint32_t i = 0; i < kept; ++i) {
      if (g_sorted[i].distance > maximum) break;
      const MeshRecord& record = *Candidates.records[g_sorted[i].index];
      if (const HitTriangle* hit =
              RayCastMesh(record, origin, direction, maximum, oneSided != 0)) {
        result = {nullptr, nullptr, hit};
      }
    }
  }
  return result;
}

void NiBsp::UpdateMovedMeshes() {
  for (NiBsp* bsp = GetListHead(); bsp; bsp = bsp->next) {
    for (const std::unique_ptr<MeshRecord>& record : bsp->meshRecords) {
      if (!record || !record->shape) continue;
      const NiBoundingSphere& bound = record->shape->worldBound;
      const NiPoint3 moved = bound.center - record->cachedCenter;
      const float grown = bound.radius - record->cachedRadius;
      if (!(moved.Dot(moved) + grown * grown > kRefileThreshold)) continue;
      record->cachedCenter = bound.center;
      record->cachedRadius = bound.radius;
      record->Unfile();

      // The deepest node whose split the bound does not touch.
      Node* node = &bsp->root;
      if (!IsLeaf(*node) && node->children.empty()) continue;
      while (node->children.size() == 2) {
        const float c = Coordinate(record->cachedCenter, SplitAxis(*node));
        const float r = record->cachedRadius;
        if (node->split > c + r) {
          node = &node->children[0];
        } else if (c - r > node->split) {
          node = &node->children[1];
        } else {
          break;
        }
        if (IsLeaf(*node)) break;
      }
      record->node = node;
      record->next = node->meshList;
      node->meshList = record.get();
    }
  }
}

void NiBsp::BeginTriangleQuery(std::uint32_t base, std::int32_t slot) {
  CollectedTriangles.count = 0;
  CollectedIdBase.resolved = 0;
  if (base != 0) {
    CollectedIdBase.base = base;
    CollectedIdBase.slot = -1;
  } else {
    CollectedIdBase.base = kNoCollectedIdBase;
    CollectedIdBase.slot = slot;
  }
}

void NiBsp::CollectNodeMeshes(const Node& node) {
  for (MeshRecord* record = node.meshList; record && Candidates.count < kMaxCandidates;
       record = record->next) {
    Candidates.records[Candidates.count++] = record;
  }
}

std::uint32_t NiBsp::ComputeCollectedIdBase(std::int32_t slot) {
  // The ranges of the loaded NiBsp objects in ascending order, without a sorted copy:
  // a range's place is the number of ranges before it.
  struct Range {
    std::uint32_t start;
    std::uint32_t end;
    bool operator<(const Range& o) const {
      return start != o.start ? start < o.start : end < o.end;
    }
    bool operator==(const Range& o) const { return start == o.start && end == o.end; }
  };
  auto rangeOf = [](const NiBsp* bsp) {
    const std::uint32_t length = static_cast<std::uint32_t>(bsp->triangles.size()) * kTriangleBytes;
    return Range{bsp->triangleIdBase, bsp->triangleIdBase + length};
  };
  std::uint32_t rangeCount = 0;
  for (NiBsp* bsp = GetListHead(); bsp; bsp = bsp->next) ++rangeCount;
  if (slot < 0 || static_cast<std::uint32_t>(slot) >= rangeCount) return kNoCollectedIdBase;

  const std::uint32_t wanted = slot == 0 ? 0 : static_cast<std::uint32_t>(slot) - 1;
  for (NiBsp* bsp = GetListHead(); bsp; bsp = bsp->next) {
    const Range range = rangeOf(bsp);
    std::uint32_t before = 0;
    std::uint32_t equal = 0;
    for (NiBsp* other = GetListHead(); other; other = other->next) {
      const Range o = rangeOf(other);
      if (o < range) ++before;
      if (o == range) ++equal;
    }
    if (wanted < before || wanted >= before + equal) continue;
    if (slot == 0) return (range.start - kCollectedRoom) & ~0xFu;
    return (range.end + 31) & ~0xFu;
  }
  return kNoCollectedIdBase;
}

void NiBsp::QuerySphere(const NiPoint3& center, float radius, int flags) {
  if (kindsDirty) UpdateMeshKinds();
  for (std::uint32_t i = 0; i < Candidates.count; ++i) {
    const MeshRecord* record = Candidates.records[i];
    if (!record || !record->shape || !record->shape->data) continue;
    NiTriShape* shape = record->shape.Get();
    if ((flags & kQuerySkipCameraIgnored) && record->kind == kMeshCameraIgnored) continue;
    const NiPoint3 apart = shape->worldBound.center - center;
    const float reach = shape->worldBound.radius + radius;
    if (apart.Dot(apart) > reach * reach) continue;
    if (record->triangles.empty()) continue;
    if (QueryExcludedSubtree && IsInSubtree(shape, QueryExcludedSubtree)) continue;

    if (!CollectedIdBase.resolved) {
      if (CollectedIdBase.slot >= 0) CollectedIdBase.base = ComputeCollectedIdBase(CollectedIdBase.slot);
      CollectedIdBase.resolved = 1;
    }

    const auto* data = dynamic_cast<const NiTriShapeData*>(shape->data.Get());
    if (!data) continue;
    const NiTransform& world = shape->world;
    const std::size_t count = std::min(record->triangles.size(), record->triangleFlags.size());
    for (std::size_t k = 0; k < count && CollectedTriangles.count < kMaxCollectedTriangles; ++k) {
      const NiPoint3 *a, *b, *c;
      if (!MeshTriangleCorners(*data, record->triangles[k], a, b, c)) continue;
      const std::uint32_t slot = CollectedTriangles.count;
      NiPoint3* corners = CollectedTriangles.vertices[slot];
      corners[0] = world * *a;
      corners[1] = world * *b;
      corners[2] = world * *c;
      bool apartOnAxis = false;
      for (std::uint32_t axis = 0; axis < 3 && !apartOnAxis; ++axis) {
        float bottom = 1e6f;
        float top = -1e6f;
        for (int j = 0; j < 3; ++j) {
          const float v = Coordinate(corners[j], axis);
          bottom = v < bottom ? v : bottom;
          top = v > top ? v : top;
        }
        const float at = Coordinate(center, axis);
        apartOnAxis = at - radius > top || bottom > at + radius;
      }
      if (apartOnAxis) continue;
      HitTriangle& entry = CollectedTriangles.triangles[slot];
      entry.flags = record->triangleFlags[k] | kCollectedTriangleFlags;
      for (int j = 0; j < 3; ++j) entry.vertices[j] = &corners[j];
      entry.normalScale = TriangleNormalScale(corners[0], corners[1], corners[2]);
      CollectedTriangles.count = slot + 1;
    }
  }
}

void NiBsp::AddMeshes(NiAVObject* subtree, std::uint16_t triangleFlags) {
  if (auto* node = dynamic_cast<NiNode*>(subtree)) {
    for (const NiPointer<NiAVObject>& child : node->GetChildren()) {
      if (child) AddMeshes(child.Get(), triangleFlags);
    }
    return;
  }
  auto* shape = dynamic_cast<NiTriShape*>(subtree);
  if (!shape) return;
  auto record = std::make_unique<MeshRecord>();
  record->shape = shape;
  record->kind = MeshKind(*shape, false);
  if (const auto* data = dynamic_cast<const NiTriBasedGeomData*>(shape->data.Get())) {
    record->triangles.resize(data->triangleCount);
    for (std::uint16_t i = 0; i < data->triangleCount; ++i) record->triangles[i] = i;
    record->triangleFlags.assign(data->triangleCount, triangleFlags);
  }
  meshRecords.push_back(std::move(record));
}

void NiBsp::RemoveMeshes(NiAVObject* subtree) {
  if (auto* node = dynamic_cast<NiNode*>(subtree)) {
    for (const NiPointer<NiAVObject>& child : node->GetChildren()) {
      if (child) RemoveMeshes(child.Get());
    }
    return;
  }
  if (!dynamic_cast<NiTriShape*>(subtree)) return;
  for (auto it = meshRecords.begin(); it != meshRecords.end(); ++it) {
    if (*it && (*it)->shape.Get() == subtree) {
      meshRecords.erase(it);
      return;
    }
  }
}

void NiBsp::UpdateMeshKinds() {
  for (const std::unique_ptr<MeshRecord>& record : meshRecords) {
    if (!record) continue;
    record->kind = record->shape ? MeshKind(*record->shape, true) : kMeshOrdinary;
  }
  kindsDirty = 0;
}

}  // namespace zov::ni

// Ray casts and sphere queries over NiBsp trees and moving meshes: random worlds checked
// against brute force over every triangle, then the rules a brute force cannot show
// (edges, ties, the ignore mask, the refile threshold, kinds, the caps, damaged trees).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <optional>
#include <random>
#include <vector>

#include "scene/NiBsp.h"
#include "scene/NiExtraData.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiNode.h"
#include "scene/NiStream.h"
#include "tests/fixtures/BspWriter.h"
#include "tests/fixtures/NifWriter.h"

namespace zov::ni {
namespace {

using fixtures::BspSoup;
using fixtures::NifWriter;

NiPointer<NiBsp> LoadFile(const NifWriter& writer) {
  const std::vector<std::uint8_t> bytes = writer.Finish({0});
  NiStream stream;
  EXPECT_TRUE(stream.Load(bytes.data(), bytes.size())) << stream.GetErrorText();
  return NiPointer<NiBsp>(dynamic_cast<NiBsp*>(stream.GetObjects().at(0).Get()));
}

NiPointer<NiBsp> LoadBsp(const BspSoup& soup, std::uint32_t leafSize = 4,
                         fixtures::BspTreeShape shape = fixtures::BspTreeShape::kMedian) {
  NifWriter writer;
  fixtures::WriteBsp(writer, soup, leafSize, {}, {}, shape);
  return LoadFile(writer);
}

// Leaves the module-wide settings as a test found them.
struct QueryStateGuard {
  ~QueryStateGuard() {
    NiBsp::SetIgnoreFlags(0);
    NiBsp::QueryExcludedSubtree = nullptr;
    NiBsp::Candidates.count = 0;
  }
};

NiPointer<NiTriShape> MakeShape(const std::vector<NiPoint3>& vertices,
                                const std::vector<std::uint16_t>& triangles,
                                const char* name = "") {
  NiPointer<NiTriShapeData> data = NiNew<NiTriShapeData>();
  data->vertices = vertices;
  data->vertexCount = static_cast<std::uint16_t>(vertices.size());
  data->triangleList = triangles;
  data->triangleCount = static_cast<std::uint16_t>(triangles.size() / 3);
  NiPointer<NiTriShape> shape = NiNew<NiTriShape>();
  shape->data = data.Get();
  shape->name = name;
  return shape;
}

// Sets the shape's world transform and the bound the update passes would give it.
void Place(NiTriShape& shape, const NiTransform& world) {
  shape.world = world;
  std::vector<NiPoint3> points;
  for (const NiPoint3& v : shape.data->vertices) points.push_back(world * v);
  shape.worldBound = NiBoundingSphere::ComputeFromPoints(points);
  float radius = 0.0f;
  for (const NiPoint3& p : points) {
    const NiPoint3 d = p - shape.worldBound.center;
    radius = std::max(radius, std::sqrt(d.Dot(d)));
  }
  shape.worldBound.radius = radius * 1.0001f + 1e-4f;
}

NiTransform At(float x, float y, float z) {
  NiTransform t;
  t.translation = {x, y, z};
  return t;
}

// --- Brute force: a double-precision ray-triangle test of its own ---

struct Tri {
  std::array<NiPoint3, 3> v;
};

std::optional<double> ReferenceHit(const Tri& tri, const NiPoint3& o, const NiPoint3& d,
                                   double maximum, bool oneSided) {
  auto sub = [](const NiPoint3& a, const NiPoint3& b) {
    return std::array<double, 3>{double(a.x) - b.x, double(a.y) - b.y, double(a.z) - b.z};
  };
  auto cross = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                                 a[0] * b[1] - a[1] * b[0]};
  };
  auto dot = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  };
  const std::array<double, 3> dir = {d.x, d.y, d.z};
  const auto e1 = sub(tri.v[1], tri.v[0]);
  const auto e2 = sub(tri.v[2], tri.v[0]);
  const auto n = cross(e1, e2);
  const double facing = dot(n, dir);
  if (facing == 0.0 || (oneSided && facing > 0.0)) return std::nullopt;
  const auto p = cross(dir, e2);
  const double det = dot(e1, p);
  const auto s = sub(o, tri.v[0]);
  const double u = dot(s, p) / det;
  const auto q = cross(s, e1);
  const double v = dot(dir, q) / det;
  const double t = dot(e2, q) / det;
  if (u < 0.0 || v < 0.0 || u + v > 1.0 || t < 0.0 || t > maximum) return std::nullopt;
  return t;
}

std::optional<double> ReferenceNearest(const std::vector<Tri>& tris, const NiPoint3& o,
                                       const NiPoint3& d, double maximum, bool oneSided) {
  std::optional<double> best;
  for (const Tri& tri : tris) {
    if (auto t = ReferenceHit(tri, o, d, maximum, oneSided)) {
      if (!best || *t < *best) best = t;
    }
  }
  return best;
}

// --- Random worlds ---

float Uniform(std::mt19937& rng, float lo, float hi) {
  return std::uniform_real_distribution<float>(lo, hi)(rng);
}

NiPoint3 RandomPoint(std::mt19937& rng, float lo, float hi) {
  return {Uniform(rng, lo, hi), Uniform(rng, lo, hi), Uniform(rng, lo, hi)};
}

NiPoint3 RandomUnit(std::mt19937& rng) {
  for (;;) {
    const NiPoint3 p = RandomPoint(rng, -1.0f, 1.0f);
    const float length = std::sqrt(p.Dot(p));
    if (length > 0.1f && length <= 1.0f) return p * (1.0f / length);
  }
}

NiMatrix3 RandomRotation(std::mt19937& rng) {
  const NiPoint3 axis = RandomUnit(rng);
  const float angle = Uniform(rng, 0.0f, 6.2831853f);
  const float c = std::cos(angle), s = std::sin(angle), k = 1.0f - c;
  NiMatrix3 m;
  m.m[0][0] = c + axis.x * axis.x * k;
  m.m[0][1] = axis.x * axis.y * k - axis.z * s;
  m.m[0][2] = axis.x * axis.z * k + axis.y * s;
  m.m[1][0] = axis.y * axis.x * k + axis.z * s;
  m.m[1][1] = c + axis.y * axis.y * k;
  m.m[1][2] = axis.y * axis.z * k - axis.x * s;
  m.m[2][0] = axis.z * axis.x * k - axis.y * s;
  m.m[2][1] = axis.z * axis.y * k + axis.x * s;
  m.m[2][2] = c + axis.z * axis.z * k;
  return m;
}

// Triangles of random size and orientation scattered through [0, extent]^3.
BspSoup RandomSoup(std::mt19937& rng, int count, float extent, std::vector<Tri>& tris,
                   float maxSize = 6.0f) {
  BspSoup soup;
  for (int i = 0; i < count; ++i) {
    const NiPoint3 centre = RandomPoint(rng, 0.0f, extent);
    const float size = Uniform(rng, 0.5f, maxSize);
    Tri tri;
    for (int k = 0; k < 3; ++k) {
      tri.v[k] = centre + RandomPoint(rng, -size, size);
      soup.vertices.insert(soup.vertices.end(), {tri.v[k].x, tri.v[k].y, tri.v[k].z});
      soup.corners.push_back(static_cast<std::uint32_t>(i * 3 + k));
    }
    tris.push_back(tri);
  }
  return soup;
}

struct MovingMeshes {
  NiPointer<NiNode> root = NiNew<NiNode>();
  std::vector<NiTriShape*> shapes;

  MovingMeshes(std::mt19937& rng, int count) {
    for (int i = 0; i < count; ++i) {
      std::vector<NiPoint3> vertices;
      std::vector<std::uint16_t> triangles;
      for (std::uint16_t t = 0; t < 12; ++t) {
        const NiPoint3 centre = RandomPoint(rng, -2.0f, 2.0f);
        for (int k = 0; k < 3; ++k) {
          vertices.push_back(centre + RandomPoint(rng, -1.5f, 1.5f));
          triangles.push_back(static_cast<std::uint16_t>(t * 3 + k));
        }
      }
      NiPointer<NiTriShape> shape = MakeShape(vertices, triangles);
      root->AttachChild(shape.Get());
      shapes.push_back(shape.Get());
    }
  }

  void Scatter(std::mt19937& rng, float extent) {
    for (NiTriShape* shape : shapes) {
      NiTransform world;
      world.rotation = RandomRotation(rng);
      world.translation = RandomPoint(rng, 0.0f, extent);
      world.scale = Uniform(rng, 0.5f, 2.0f);
      Place(*shape, world);
    }
  }

  std::vector<Tri> WorldTriangles(const NiTriShape& shape) const {
    const auto& data = static_cast<const NiTriShapeData&>(*shape.data);
    std::vector<Tri> tris;
    for (std::size_t i = 0; i + 2 < data.triangleList.size(); i += 3) {
      Tri tri;
      for (int k = 0; k < 3; ++k) tri.v[k] = shape.world * data.vertices[data.triangleList[i + k]];
      tris.push_back(tri);
    }
    return tris;
  }
};

// The physics world's own walk: every node whose side of each split the sphere reaches.
void CollectSphere(const NiBsp::Node& node, const NiPoint3& c, float r) {
  NiBsp::CollectNodeMeshes(node);
  if (node.kind == 3 || node.children.size() < 2) return;
  const float x = node.kind == 1 ? c.y : (node.kind == 2 ? c.z : c.x);
  if (node.split > x - r) CollectSphere(node.children[0], c, r);
  if (x + r >= node.split) CollectSphere(node.children[1], c, r);
}

using Corners = std::array<float, 9>;

Corners CornersOf(const NiPoint3& a, const NiPoint3& b, const NiPoint3& c) {
  return {a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z};
}

// Rays agree with brute force to this distance (the worlds span 100 units).
constexpr double kTolerance = 1e-3;

TEST(NiBspQueryTest, RandomRaysFindTheNearestTriangleOfEveryStaticTree) {
  ASSERT_EQ(NiBsp::GetListHead(), nullptr);
  int hits = 0;
  struct World {
    std::uint32_t seed;
    int triangles;
    float maxSize;  // large triangles cross many leaves
    std::uint32_t leafSize;
    fixtures::BspTreeShape shape = fixtures::BspTreeShape::kMedian;
  };
  for (const World& world : {World{1, 800, 6, 3}, World{2, 1400, 6, 5}, World{3, 2000, 6, 7},
                             World{4, 600, 20, 4}, World{5, 1500, 6, 2, fixtures::BspTreeShape::kCost},
                             World{6, 600, 20, 4, fixtures::BspTreeShape::kCost}}) {
    SCOPED_TRACE(world.seed);
    std::mt19937 rng(world.seed);
    std::vector<Tri> tris;
    NiPointer<NiBsp> bsp = LoadBsp(RandomSoup(rng, world.triangles, 100.0f, tris, world.maxSize),
                                   world.leafSize, world.shape);
    ASSERT_GT(bsp->root.children.size(), 0u);
    for (int i = 0; i < 2500; ++i) {
      const NiPoint3 origin = RandomPoint(rng, -5.0f, 105.0f);
      const NiPoint3 direction = RandomUnit(rng) * Uniform(rng, 0.5f, 2.0f);
      const float start = Uniform(rng, 0.5f, 120.0f);
      const bool oneSided = (i & 1) != 0;
      float maximum = start;
      const NiBsp::RayHit hit = NiBsp::RayCast(origin, direction, maximum, oneSided, 1);
      const auto expected = ReferenceNearest(tris, origin, direction, start, oneSided);
      ASSERT_EQ(hit.IsHit(), expected.has_value()) << "ray " << i;
      if (!expected) {
        EXPECT_EQ(maximum, start);
        continue;
      }
      ++hits;
      EXPECT_NEAR(maximum, *expected, kTolerance) << "ray " << i;
      EXPECT_EQ(hit.bsp, bsp.Get());
      ASSERT_EQ(hit.meshHit, nullptr);
      // The triangle named is one at that distance (of tied ones, either).
      const std::size_t index = static_cast<std::size_t>(hit.triangle - bsp->triangles.data());
      ASSERT_LT(index, tris.size());
      const auto own = ReferenceHit(tris[index], origin, direction, start, oneSided);
      ASSERT_TRUE(own.has_value());
      EXPECT_NEAR(*own, maximum, kTolerance);
      const NiPoint3 normal = NiBsp::GetHitNormal(hit);
      EXPECT_NEAR(normal.Dot(normal), 1.0f, 1e-4f);
    }
  }
  EXPECT_GT(hits, 1000);  // the worlds are dense enough to test hits, not only misses
}

// --- The static-tree rules as a plain recursive descent over the tree as read ---

struct PlainRay {
  NiPoint3 origin;
  NiPoint3 direction;
  float maximum;
  bool oneSided;
  std::uint8_t ignore;
  float reciprocal[3];
  bool parallel[3];
};

bool PlainHitsBox(const PlainRay& ray, const NiPoint3& min, const NiPoint3& max) {
  float tNear = -FLT_MAX;
  float tFar = FLT_MAX;
  const float o[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
  const float lo[3] = {min.x, min.y, min.z};
  const float hi[3] = {max.x, max.y, max.z};
  for (int axis = 0; axis < 3; ++axis) {
    if (ray.parallel[axis]) {
      if (o[axis] < lo[axis] || o[axis] > hi[axis]) return false;
      continue;
    }
    const float a = (lo[axis] - o[axis]) * ray.reciprocal[axis];
    const float b = (hi[axis] - o[axis]) * ray.reciprocal[axis];
    tFar = std::min(tFar, std::max(a, b));
    if (tFar < 0.0f) return false;
    tNear = std::max(tNear, std::min(a, b));
    if (tNear > tFar) return false;
  }
  return true;
}

const NiBsp::Triangle* PlainLeaf(const NiBsp& bsp, const NiBsp::Node& leaf, PlainRay& ray) {
  if (!PlainHitsBox(ray, leaf.boxMin, leaf.boxMax)) return nullptr;
  const NiBsp::Triangle* found = nullptr;
  for (const std::uint32_t entry : leaf.entries) {
    const std::uint32_t index = entry / 20;
    if (index >= bsp.triangles.size()) continue;
    const NiBsp::Triangle& tri = bsp.triangles[index];
    if (tri.flags & ray.ignore) continue;
    const NiPoint3 n = bsp.GetTriangleNormal(tri);
    const NiPoint3& a = bsp.vertices[tri.a];
    const float s = n.Dot(ray.direction);
    if (ray.oneSided ? s > -1e-6f : std::fabs(s) < 1e-6f) continue;
    const float t = (a - ray.origin).Dot(n) / s;
    if (t < 0.0f || t > ray.maximum) continue;
    const NiPoint3 p = ray.origin + ray.direction * t;
    const NiPoint3 e1 = bsp.vertices[tri.b] - a;
    const NiPoint3 e2 = bsp.vertices[tri.c] - a;
    const NiPoint3 w = p - a;
    const float e11 = e1.Dot(e1), e12 = e1.Dot(e2), e22 = e2.Dot(e2);
    const float u = e11 * w.Dot(e2) - e12 * w.Dot(e1);
    const float v = e22 * w.Dot(e1) - e12 * w.Dot(e2);
    if (u < 0.0f || v < 0.0f || u + v > e11 * e22 - e12 * e12) continue;
    const NiPoint3 lo = leaf.boxMin, hi = leaf.boxMax;
    if (p.x < lo.x - 1e-4f || p.x > hi.x + 1e-4f || p.y < lo.y - 1e-4f || p.y > hi.y + 1e-4f ||
        p.z < lo.z - 1e-4f || p.z > hi.z + 1e-4f) {
      continue;
    }
    ray.maximum = t;
    found = &tri;
  }
  return found;
}

const NiBsp::Triangle* PlainNode(const NiBsp& bsp, const NiBsp::Node& start, PlainRay& ray) {
  const NiBsp::Node* node = &start;
  while (node->kind != 3) {
    if (!PlainHitsBox(ray, node->boxMin, node->boxMax) || node->children.size() < 2) return nullptr;
    const float at = node->kind == 1 ? ray.origin.y : node->kind == 2 ? ray.origin.z : ray.origin.x;
    const int nearChild = node->split > at ? 0 : 1;
    if (const NiBsp::Triangle* found = PlainNode(bsp, node->children[nearChild], ray)) return found;
    node = &node->children[1 - nearChild];
  }
  return PlainLeaf(bsp, *node, ray);
}

// RayCast with flag 1 over every loaded tree, as the rules state it.
NiBsp::RayHit PlainRayCast(const NiPoint3& origin, const NiPoint3& direction, float& maximum,
                           bool oneSided, std::uint8_t ignore) {
  NiBsp::RayHit result;
  if (direction.Dot(direction) < 1e-6f) return result;
  for (NiBsp* bsp = NiBsp::GetListHead(); bsp; bsp = bsp->next) {
    PlainRay ray{origin, direction, maximum, oneSided, ignore, {}, {}};
    const float d[3] = {direction.x, direction.y, direction.z};
    for (int axis = 0; axis < 3; ++axis) {
      ray.parallel[axis] = !(std::fabs(d[axis] * maximum) > 1e-5f);
      if (!ray.parallel[axis]) ray.reciprocal[axis] = 1.0f / (d[axis] * maximum);
    }
    const NiBsp::Triangle* found = PlainNode(*bsp, bsp->root, ray);
    maximum = ray.maximum;
    if (found) result = {bsp, found, nullptr};
  }
  return result;
}

// Moves every side of every leaf box outwards by up to `reach`, most of them past the
// parent's box.
void GrowLeaves(std::mt19937& rng, NiBsp::Node& node, float reach) {
  if (node.kind != 3) {
    for (NiBsp::Node& child : node.children) GrowLeaves(rng, child, reach);
    return;
  }
  node.boxMin = node.boxMin - NiPoint3{Uniform(rng, 0, reach), Uniform(rng, 0, reach), Uniform(rng, 0, reach)};
  node.boxMax = node.boxMax + NiPoint3{Uniform(rng, 0, reach), Uniform(rng, 0, reach), Uniform(rng, 0, reach)};
}

TEST(NiBspQueryTest, RayCastsGiveWhatAPlainDescentOfTheFileTreeGives) {
  QueryStateGuard guard;
  ASSERT_EQ(NiBsp::GetListHead(), nullptr);
  struct World {
    std::uint32_t seed;
    int triangles;  // 0: a terrain of 40 x 40 cells, 2.5 units each, sharing its edges
    float maxSize;
    std::uint32_t leafSize;
    fixtures::BspTreeShape shape;
    float growLeaves = 0;  // leaf boxes reach up to this far past their parents' at random
  };
  const World worlds[] = {{21, 1500, 6, 4, fixtures::BspTreeShape::kMedian},
                          {22, 1500, 6, 2, fixtures::BspTreeShape::kCost},
                          {23, 500, 25, 6, fixtures::BspTreeShape::kCost},
                          {24, 0, 0, 4, fixtures::BspTreeShape::kCost},
                          {25, 0, 0, 4, fixtures::BspTreeShape::kMedian},
                          {26, 1500, 6, 4, fixtures::BspTreeShape::kMedian, 8},
                          {27, 0, 0, 4, fixtures::BspTreeShape::kCost, 3}};
  constexpr float kCell = 2.5f;
  auto height = [](float x, float y) { return 4.0f * std::sin(x / 9.0f) * std::cos(y / 7.0f); };
  int hits = 0;
  int ties = 0;
  for (const World& world : worlds) {
    SCOPED_TRACE(world.seed);
    std::mt19937 rng(world.seed);
    std::vector<Tri> tris;
    const bool terrain = world.triangles == 0;
    BspSoup soup;
    if (terrain) {
      for (int j = 0; j <= 40; ++j) {
        for (int i = 0; i <= 40; ++i) {
          soup.vertices.insert(soup.vertices.end(), {i * kCell, j * kCell, height(i * kCell, j * kCell)});
        }
      }
      for (std::uint32_t j = 0; j < 40; ++j) {
        for (std::uint32_t i = 0; i < 40; ++i) {
          const std::uint32_t a = j * 41 + i;
          soup.corners.insert(soup.corners.end(), {a, a + 1, a + 42, a, a + 42, a + 41});
          tris.resize(tris.size() + 2);  // counted only
        }
      }
    } else {
      soup = RandomSoup(rng, world.triangles, 100.0f, tris, world.maxSize);
    }
    // Every tenth triangle twice, so ties are decided by the order of the tests; and
    // random ignore flags.
    for (std::size_t t = 0; t < tris.size(); t += 10) {
      soup.corners.insert(soup.corners.end(), soup.corners.begin() + std::ptrdiff_t(t * 3),
                          soup.corners.begin() + std::ptrdiff_t(t * 3 + 3));
    }
    for (std::size_t t = 0; t < soup.corners.size() / 3; ++t) soup.flags.push_back(rng() & 0x303);
    NiPointer<NiBsp> bsp = LoadBsp(soup, world.leafSize, world.shape);
    if (world.growLeaves > 0) {
      GrowLeaves(rng, bsp->root, world.growLeaves);
      bsp->BuildRayTree();
      ASSERT_FALSE(bsp->rayTreeNested);
    } else {
      ASSERT_TRUE(bsp->rayTreeNested);
      ASSERT_FALSE(bsp->rayStartCells.empty());  // short rays skip the descent from the root
    }
    for (int i = 0; i < 6000; ++i) {
      // Short rays from inside the world, long ones from anywhere, some along an axis.
      const bool shortRay = i % 3 != 0;
      NiPoint3 origin = RandomPoint(rng, shortRay ? 0.0f : -10.0f, shortRay ? 100.0f : 110.0f);
      NiPoint3 direction = RandomUnit(rng) * Uniform(rng, 0.5f, 2.0f);
      if (i % 7 == 0) direction = NiPoint3{0, 0, 0};
      if (i % 7 == 0) (i % 3 == 0 ? direction.x : i % 3 == 1 ? direction.y : direction.z) = 1.0f;
      if (terrain) {
        // Just above the ground; every fourth ray straight down onto a corner or an edge
        // of the grid, where triangles of several leaves meet.
        origin.z = height(origin.x, origin.y) + Uniform(rng, -0.5f, 2.5f);
        if (i % 4 == 1) {
          origin.x = kCell * static_cast<float>(rng() % 41);
          if (i % 8 == 1) origin.y = kCell * static_cast<float>(rng() % 41);
          origin.z = height(origin.x, origin.y) + 1.0f;
          direction = {0, 0, -1};
        }
      }
      const float start = shortRay ? Uniform(rng, 0.2f, 3.0f) : Uniform(rng, 5.0f, 150.0f);
      const bool oneSided = (i & 1) != 0;
      const std::uint8_t ignore = i % 5 == 0 ? 0x02 : 0;
      NiBsp::SetIgnoreFlags(ignore);
      float maximum = start;
      const NiBsp::RayHit hit = NiBsp::RayCast(origin, direction, maximum, oneSided, 1);
      float expectedMaximum = start;
      const NiBsp::RayHit expected = PlainRayCast(origin, direction, expectedMaximum, oneSided, ignore);
      ASSERT_EQ(hit.triangle, expected.triangle) << "ray " << i;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(maximum), std::bit_cast<std::uint32_t>(expectedMaximum))
          << "ray " << i;
      if (hit.triangle) {
        ++hits;
        const std::size_t index = static_cast<std::size_t>(hit.triangle - bsp->triangles.data());
        if (index >= tris.size() || index % 10 == 0) ++ties;
      }
    }
  }
  EXPECT_GT(hits, 3000);
  EXPECT_GT(ties, 50);
}

TEST(NiBspQueryTest, RaysAndSpheresAgreeWithBruteForceOverMovingMeshes) {
  QueryStateGuard guard;
  std::mt19937 rng(99);
  std::vector<Tri> staticTris;
  NiPointer<NiBsp> bsp = LoadBsp(RandomSoup(rng, 300, 100.0f, staticTris), 6);
  MovingMeshes meshes(rng, 60);
  bsp->AddMeshes(meshes.root.Get(), 0);
  ASSERT_EQ(bsp->meshRecords.size(), 60u);

  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    meshes.Scatter(rng, 100.0f);
    NiBsp::UpdateMovedMeshes();
    std::vector<Tri> all = staticTris;
    for (NiTriShape* shape : meshes.shapes) {
      for (const Tri& tri : meshes.WorldTriangles(*shape)) all.push_back(tri);
    }

    for (int i = 0; i < 1500; ++i) {
      const NiPoint3 origin = RandomPoint(rng, 0.0f, 100.0f);
      const NiPoint3 direction = RandomUnit(rng);
      const float start = Uniform(rng, 1.0f, 60.0f);
      float maximum = start;
      const NiBsp::RayHit hit = NiBsp::RayCast(origin, direction, maximum, 1, 3);
      const auto expected = ReferenceNearest(all, origin, direction, start, true);
      ASSERT_EQ(hit.IsHit(), expected.has_value()) << "ray " << i;
      if (!expected) continue;
      EXPECT_NEAR(maximum, *expected, kTolerance) << "ray " << i;
      if (hit.meshHit) {
        ASSERT_NE(NiBsp::LastHitShape, nullptr);
        const NiBsp::HitTriangle& h = *hit.meshHit;
        const Tri world{{*h.vertices[0], *h.vertices[1], *h.vertices[2]}};
        const auto own = ReferenceHit(world, origin, direction, start, true);
        ASSERT_TRUE(own.has_value());
        EXPECT_NEAR(*own, maximum, kTolerance);
      } else {
        EXPECT_EQ(NiBsp::LastHitShape, nullptr);
      }
    }

    for (int i = 0; i < 300; ++i) {
      const NiPoint3 centre = RandomPoint(rng, 0.0f, 100.0f);
      const float radius = Uniform(rng, 0.5f, 8.0f);
      NiBsp::BeginTriangleQuery(0x1000, 0);
      NiBsp::Candidates.count = 0;
      CollectSphere(bsp->root, centre, radius);
      bsp->QuerySphere(centre, radius, 0);

      std::vector<Corners> expected;
      for (NiTriShape* shape : meshes.shapes) {
        const NiPoint3 apart = shape->worldBound.center - centre;
        const float reach = shape->worldBound.radius + radius;
        if (apart.Dot(apart) > reach * reach) continue;
        for (const Tri& tri : meshes.WorldTriangles(*shape)) {
          bool overlaps = true;
          for (int axis = 0; axis < 3; ++axis) {
            auto at = [axis](const NiPoint3& p) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; };
            const float lo = std::min({at(tri.v[0]), at(tri.v[1]), at(tri.v[2])});
            const float hi = std::max({at(tri.v[0]), at(tri.v[1]), at(tri.v[2])});
            if (hi < at(centre) - radius || lo > at(centre) + radius) overlaps = false;
          }
          if (overlaps) expected.push_back(CornersOf(tri.v[0], tri.v[1], tri.v[2]));
        }
      }
      std::vector<Corners> collected;
      for (std::uint32_t k = 0; k < NiBsp::CollectedTriangles.count; ++k) {
        const NiBsp::HitTriangle& t = NiBsp::CollectedTriangles.triangles[k];
        EXPECT_EQ(t.flags, NiBsp::kCollectedTriangleFlags);
        collected.push_back(CornersOf(*t.vertices[0], *t.vertices[1], *t.vertices[2]));
      }
      std::sort(expected.begin(), expected.end());
      std::sort(collected.begin(), collected.end());
      ASSERT_EQ(collected, expected) << "sphere " << i;
    }
  }
}

// One triangle in the plane z = 0, corners (0,0), (1,0), (0,1), facing +z; a second one
// with collinear corners.
BspSoup UnitTriangle() {
  BspSoup soup;
  soup.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 2, 0, 3, 3, 0, 4, 4, 0};
  soup.corners = {0, 1, 2, 3, 4, 5};
  return soup;
}

TEST(NiBspQueryTest, EdgesCornersAndTheEndsOfTheRayCount) {
  NiPointer<NiBsp> bsp = LoadBsp(UnitTriangle());
  ASSERT_EQ(bsp->triangles[1].normalScale, 0.0f);
  const NiPoint3 down{0, 0, -1};
  struct Case {
    const char* what;
    NiPoint3 origin;
    NiPoint3 direction;
    float maximum;
    bool oneSided;
    bool hit;
  };
  const Case cases[] = {
      {"inside", {0.25f, 0.25f, 1}, down, 2, true, true},
      {"corner A", {0, 0, 1}, down, 2, true, true},
      {"corner B", {1, 0, 1}, down, 2, true, true},
      {"corner C", {0, 1, 1}, down, 2, true, true},
      {"edge AB", {0.5f, 0, 1}, down, 2, true, true},
      {"edge BC", {0.5f, 0.5f, 1}, down, 2, true, true},
      {"just past AB", {0.5f, -0.001f, 1}, down, 2, true, false},
      {"just past BC", {0.501f, 0.501f, 1}, down, 2, true, false},
      {"at the maximum", {0.25f, 0.25f, 1}, down, 1, true, true},
      {"short of it", {0.25f, 0.25f, 1}, down, 0.999f, true, false},
      {"at the origin", {0.25f, 0.25f, 0}, down, 1, true, true},
      {"behind the origin", {0.25f, 0.25f, -1}, down, 5, false, false},
      {"back face, one-sided", {0.25f, 0.25f, -1}, {0, 0, 1}, 2, true, false},
      {"back face, two-sided", {0.25f, 0.25f, -1}, {0, 0, 1}, 2, false, true},
      {"parallel", {-1, 0.25f, 0}, {1, 0, 0}, 5, false, false},
      {"nearly parallel", {-1, 0.25f, 0}, {1, 0, 1e-7f}, 5, false, false},
      {"degenerate", {3, 3, 1}, down, 2, false, false},
  };
  for (const Case& c : cases) {
    float maximum = c.maximum;
    const NiBsp::RayHit hit = NiBsp::RayCast(c.origin, c.direction, maximum, c.oneSided, 1);
    EXPECT_EQ(hit.IsHit(), c.hit) << c.what;
    if (hit.IsHit()) {
      EXPECT_EQ(hit.triangle, &bsp->triangles[0]) << c.what;
      EXPECT_EQ(maximum, std::fabs(c.origin.z)) << c.what;  // t is the distance to the plane
      const NiPoint3 normal = NiBsp::GetHitNormal(hit);
      EXPECT_EQ(normal, (NiPoint3{0, 0, 1})) << c.what;
    } else {
      EXPECT_EQ(maximum, c.maximum) << c.what;
    }
  }
}

TEST(NiBspQueryTest, ATriangleAcrossLeavesCountsInTheLeafHoldingTheHit) {
  // Split at x = 5. The slanted triangle X reaches into both leaves but meets the x axis at
  // x = 7; the small triangle Y stands at x = 6 in the upper leaf only.
  NifWriter writer;
  writer.Begin("NiBsp");
  writer.AVObject({}).Floats({0, -10, -10, 10, 10, 10});
  writer.I32(2).I32(6);
  const float xScale = 1.0f / std::sqrt(72000.0f);  // |(-240, -120, 0)|
  writer.F32(xScale).U32(0).U32(1).U32(2).U32(0);
  writer.F32(1.0f / 9.0f).U32(3).U32(4).U32(5).U32(0);
  writer.Floats({2, 10, -10, 8, -2, 0, 2, 10, 10, 6, -1, -1, 6, 2, -1, 6, -1, 2});
  writer.U32(0).Floats({0, -10, -10, 10, 10, 10, 5});
  writer.U32(3).Floats({0, -10, -10, 5, 10, 10}).I32(1).U32(0);
  writer.U32(3).Floats({5, -10, -10, 10, 10, 10}).I32(2).U32(20).U32(0);
  writer.I32(0).Links({});
  NiPointer<NiBsp> bsp = LoadFile(writer);

  float maximum = 20.0f;
  NiBsp::RayHit hit = NiBsp::RayCast({1, 0, 0}, {1, 0, 0}, maximum, 0, 1);
  EXPECT_EQ(hit.triangle, &bsp->triangles[1]);
  EXPECT_EQ(maximum, 5.0f);
  maximum = 20.0f;
  hit = NiBsp::RayCast({9, 0, 0}, {-1, 0, 0}, maximum, 0, 1);
  EXPECT_EQ(hit.triangle, &bsp->triangles[0]);
  EXPECT_NEAR(maximum, 2.0f, 1e-5f);
}

TEST(NiBspQueryTest, ALeafBoxReachingPastItsParentsIsWalkedAsReadForShortRaysToo) {
  // The root spans x 0 to 10, split at 5; the upper leaf reaches on to x = 12 and lists a
  // wall at x = 11, outside the root's box.
  NifWriter writer;
  writer.Begin("NiBsp");
  writer.AVObject({}).Floats({0, -10, -10, 12, 10, 10});
  writer.I32(1).I32(3);
  writer.F32(1.0f / 9.0f).U32(0).U32(1).U32(2).U32(0);
  writer.Floats({11, -1, -1, 11, 2, -1, 11, -1, 2});
  writer.U32(0).Floats({0, -10, -10, 10, 10, 10, 5});
  writer.U32(3).Floats({0, -10, -10, 5, 10, 10}).I32(0);
  writer.U32(3).Floats({5, -10, -10, 12, 10, 10}).I32(1).U32(0);
  writer.I32(0).Links({});
  NiPointer<NiBsp> bsp = LoadFile(writer);
  EXPECT_FALSE(bsp->rayTreeNested);
  for (const float reach : {1.5f, 5.0f, 20.0f}) {
    float maximum = reach;
    const NiBsp::RayHit hit = NiBsp::RayCast({12, 0, 0}, {-1, 0, 0}, maximum, 0, 1);
    EXPECT_EQ(hit.triangle, &bsp->triangles[0]) << reach;
    EXPECT_EQ(maximum, 1.0f) << reach;
  }
}

TEST(NiBspQueryTest, OfTiedTrianglesTheLaterWinsAndAMeshBeatsTheStaticHit) {
  QueryStateGuard guard;
  BspSoup soup;
  soup.vertices = {0, 0, 0, 4, 0, 0, 0, 4, 0};
  soup.corners = {0, 1, 2, 0, 1, 2};
  NiPointer<NiBsp> bsp = LoadBsp(soup);
  float maximum = 10.0f;
  NiBsp::RayHit hit = NiBsp::RayCast({1, 1, 3}, {0, 0, -1}, maximum, 1, 1);
  EXPECT_EQ(hit.triangle, &bsp->triangles[1]);

  NiPointer<NiTriShape> mesh = MakeShape({{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}}, {0, 1, 2});
  Place(*mesh, At(1, 1, 0));
  bsp->AddMeshes(mesh.Get(), 0x30);
  NiBsp::UpdateMovedMeshes();
  maximum = 10.0f;
  hit = NiBsp::RayCast({1, 1, 3}, {0, 0, -1}, maximum, 1, 3);
  ASSERT_NE(hit.meshHit, nullptr);
  EXPECT_EQ(hit.triangle, nullptr);
  EXPECT_EQ(hit.bsp, nullptr);
  EXPECT_EQ(maximum, 3.0f);
  EXPECT_EQ(hit.meshHit->flags, 0x30u);
  EXPECT_EQ(*hit.meshHit->vertices[1], (NiPoint3{2, 0, 0}));
  EXPECT_EQ(NiBsp::LastHitShape, mesh.Get());
  EXPECT_EQ(NiBsp::GetHitNormal(hit), (NiPoint3{0, 0, 1}));

  // A zero-length direction finds nothing and clears the last shape.
  maximum = 10.0f;
  hit = NiBsp::RayCast({1, 1, 3}, {0, 0, -9e-4f}, maximum, 1, 3);
  EXPECT_FALSE(hit.IsHit());
  EXPECT_EQ(maximum, 10.0f);
  EXPECT_EQ(NiBsp::LastHitShape, nullptr);
}

TEST(NiBspQueryTest, TheIgnoreMaskHidesTrianglesFromRaysButNotFromSphereQueries) {
  QueryStateGuard guard;
  BspSoup soup;
  // Three stacked triangles: at z = 2 flag 0x04, at z = 1 flag 0x100 (above bit 7), at 0.
  soup.vertices = {0, 0, 2, 4, 0, 2, 0, 4, 2, 0, 0, 1, 4, 0, 1, 0, 4, 1, 0, 0, 0, 4, 0, 0, 0, 4, 0};
  soup.corners = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  soup.flags = {0x04, 0x100, 0};
  NiPointer<NiBsp> bsp = LoadBsp(soup);
  NiPointer<NiTriShape> mesh = MakeShape({{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}}, {0, 1, 2});
  Place(*mesh, At(1, 1, 3));
  bsp->AddMeshes(mesh.Get(), 0x04);
  NiBsp::UpdateMovedMeshes();

  auto castDown = [] {
    float maximum = 10.0f;
    NiBsp::RayCast({1, 1, 5}, {0, 0, -1}, maximum, 1, 3);
    return maximum;
  };
  EXPECT_EQ(castDown(), 2.0f);  // the mesh at z = 3
  EXPECT_EQ(NiBsp::SetIgnoreFlags(0x0C), 0);
  EXPECT_EQ(castDown(), 4.0f);  // mesh and the 0x04 triangle hidden: the 0x100 one
  EXPECT_EQ(NiBsp::SetIgnoreFlags(0xFF), 0x0C);
  EXPECT_EQ(castDown(), 4.0f);

  NiBsp::BeginTriangleQuery(0x1000, 0);
  NiBsp::Candidates.count = 0;
  CollectSphere(bsp->root, {1, 1, 3}, 1.0f);
  bsp->QuerySphere({1, 1, 3}, 1.0f, 0);
  ASSERT_EQ(NiBsp::CollectedTriangles.count, 1u);
  EXPECT_EQ(NiBsp::CollectedTriangles.triangles[0].flags, 0x70004u);
}

TEST(NiBspQueryTest, MeshesAreFiledOnlyOnceTheyMovePastTheThreshold) {
  QueryStateGuard guard;
  BspSoup soup;  // a wide floor, so the tree has inner nodes to file into
  std::vector<Tri> unused;
  std::mt19937 rng(5);
  soup = RandomSoup(rng, 200, 100.0f, unused);
  NiPointer<NiBsp> bsp = LoadBsp(soup);
  ASSERT_EQ(bsp->root.children.size(), 2u);

  // A mesh that never leaves the origin: its bound stays within the threshold of the
  // zero bound a new record starts with.
  NiPointer<NiTriShape> mesh = MakeShape({{-0.05f, 0, 0}, {0.05f, 0, 0}, {0, 0.05f, 0}}, {0, 1, 2});
  Place(*mesh, At(0, 0, 0));
  mesh->worldBound = {{0.05f, 0.05f, 0}, 0.0f};  // 0.005 from the zero bound
  bsp->AddMeshes(mesh.Get(), 0);
  NiBsp::MeshRecord& record = *bsp->meshRecords.back();
  NiBsp::UpdateMovedMeshes();
  EXPECT_EQ(record.node, nullptr);
  float maximum = 5.0f;
  EXPECT_FALSE(NiBsp::RayCast({0.01f, 0.01f, 1}, {0, 0, -1}, maximum, 1, 2).IsHit());

  // The physics world may still reach it by another road.
  mesh->worldBound.radius = 0.1f;
  NiBsp::BeginTriangleQuery(0x1000, 0);
  NiBsp::Candidates.records[0] = &record;
  NiBsp::Candidates.count = 1;
  bsp->QuerySphere({0, 0, 0}, 0.5f, 0);
  EXPECT_EQ(NiBsp::CollectedTriangles.count, 1u);

  // Past the threshold it is filed, deep in the tree, and found.
  mesh->worldBound = {{0.1f, 0.1f, 0}, 0.2f};
  NiBsp::UpdateMovedMeshes();
  ASSERT_NE(record.node, nullptr);
  EXPECT_NE(record.node, &bsp->root);
  maximum = 5.0f;
  EXPECT_TRUE(NiBsp::RayCast({0.01f, 0.01f, 1}, {0, 0, -1}, maximum, 1, 2).IsHit());

  // A small move keeps the cached bound and the place.
  NiBsp::Node* filed = record.node;
  mesh->worldBound.center = {0.15f, 0.15f, 0};
  NiBsp::UpdateMovedMeshes();
  EXPECT_EQ(record.node, filed);
  EXPECT_EQ(record.cachedCenter, (NiPoint3{0.1f, 0.1f, 0}));

  // A bound across the root's split is filed at the root.
  const NiBsp::Node& root = bsp->root;
  NiPoint3 across{50, 50, 50};
  (root.kind == 0 ? across.x : root.kind == 1 ? across.y : across.z) = root.split;
  mesh->worldBound = {across, 1.0f};
  NiBsp::UpdateMovedMeshes();
  EXPECT_EQ(record.node, &bsp->root);
  EXPECT_EQ(bsp->root.meshList, &record);
}

TEST(NiBspQueryTest, MeshKindsAndTheirRecords) {
  QueryStateGuard guard;
  // A stored mesh of a "Spinner" shape: its kind is evaluated at the first query.
  NifWriter writer;
  BspSoup soup = UnitTriangle();
  fixtures::WriteBsp(writer, soup, 4, {{{0}, {0}, 1}});
  NifWriter::AVObjectFields fields;
  fields.name = "Spinner01";
  writer.TriShape(fields, 2);
  NifWriter::GeometryDataFields data;
  data.vertices = {-1, -1, 0, 1, -1, 0, -1, 1, 0};
  writer.TriShapeData(data, {0, 1, 2});
  NiPointer<NiBsp> bsp = LoadFile(writer);
  ASSERT_EQ(bsp->meshRecords.size(), 1u);
  NiTriShape* spinner = bsp->meshRecords[0]->shape.Get();
  ASSERT_NE(spinner, nullptr);
  EXPECT_EQ(bsp->meshRecords[0]->kind, 0);
  Place(*spinner, At(20, 20, 0));
  NiBsp::UpdateMovedMeshes();

  auto castAt = [](float x, int flags) {
    float maximum = 5.0f;
    return NiBsp::RayCast({x, x, 1}, {0, 0, -1}, maximum, 1, flags).IsHit();
  };
  EXPECT_TRUE(castAt(20, 3));
  EXPECT_EQ(bsp->kindsDirty, 0);
  EXPECT_EQ(bsp->meshRecords[0]->kind, NiBsp::kMeshCameraIgnored);
  EXPECT_FALSE(castAt(20, 7));

  // Added after the first query: the AddMeshes rule, which knows no spinners.
  NiPointer<NiNode> parent = NiNew<NiNode>();
  NiPointer<NiStringExtraData> fade = NiNew<NiStringExtraData>();
  fade->text = "nidata_CAMFADE 0.5";
  NiPointer<NiStringExtraData> other = NiNew<NiStringExtraData>();
  other->text = "unrelated";
  other->next = fade.Get();
  parent->extraData = other.Get();
  struct Case {
    const char* name;
    bool underFadeNode;
    std::int32_t kind;
  };
  const Case cases[] = {
      {"Spinner02", false, NiBsp::kMeshOrdinary},  {"sewer_fan_3", false, NiBsp::kMeshCameraIgnored},
      {"Sewer_fan_3", false, NiBsp::kMeshOrdinary}, {"door", true, NiBsp::kMeshCameraIgnored},
      {"door", false, NiBsp::kMeshOrdinary},
  };
  std::vector<NiPointer<NiTriShape>> shapes;
  for (const Case& c : cases) {
    NiPointer<NiTriShape> shape = MakeShape({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, c.name);
    if (c.underFadeNode) parent->AttachChild(shape.Get());
    bsp->AddMeshes(shape.Get(), 0);
    EXPECT_EQ(bsp->meshRecords.back()->kind, c.kind) << c.name;
    shapes.push_back(shape);
  }
  EXPECT_EQ(FindStringExtraDataUp(shapes[3].Get(), ""), other.Get());
  EXPECT_EQ(FindStringExtraDataUp(shapes[3].Get(), "NIDATA_CamNoColl"), nullptr);
  EXPECT_EQ(FindStringExtraDataUp(nullptr, "x"), nullptr);

  // Twice added, two records; each removal takes the first one of its shape.
  const std::size_t before = bsp->meshRecords.size();
  bsp->AddMeshes(shapes[0].Get(), 0);
  bsp->AddMeshes(parent.Get(), 0);
  ASSERT_EQ(bsp->meshRecords.size(), before + 2);
  bsp->RemoveMeshes(shapes[0].Get());
  ASSERT_EQ(bsp->meshRecords.size(), before + 1);
  EXPECT_EQ(bsp->meshRecords[1]->shape.Get(), shapes[1].Get());
  EXPECT_EQ(bsp->meshRecords[before - 1]->shape.Get(), shapes[0].Get());
  bsp->RemoveMeshes(parent.Get());
  bsp->RemoveMeshes(parent.Get());
  EXPECT_EQ(bsp->meshRecords.size(), before - 1);
  EXPECT_EQ(bsp->meshRecords.back()->shape.Get(), shapes[0].Get());
}

TEST(NiBspQueryTest, CandidatesStopAt1024AndCollectedTrianglesAt2000) {
  QueryStateGuard guard;
  NiPointer<NiBsp> bsp = LoadBsp(UnitTriangle(), 100);  // a single leaf holds every mesh
  ASSERT_EQ(bsp->root.kind, 3u);
  NiPointer<NiTriShape> shared = MakeShape({{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}}, {0, 1, 2});
  NiPointer<NiNode> all = NiNew<NiNode>();
  NiPointer<NiNode> firstHundred = NiNew<NiNode>();
  std::vector<NiPointer<NiTriShape>> shapes;
  for (int i = 0; i < 1100; ++i) {
    NiPointer<NiTriShape> shape = NiNew<NiTriShape>();
    shape->data = shared->data;
    // Only the first shape lies on the ray; filed first, it ends last in the leaf's list.
    Place(*shape, i == 0 ? At(50, 50, 0) : At(static_cast<float>(-10 - i), 0, 0));
    (i >= 1 && i <= 100 ? firstHundred : all)->AttachChild(shape.Get());
    shapes.push_back(shape);
  }
  bsp->AddMeshes(all.Get(), 0);
  bsp->AddMeshes(firstHundred.Get(), 0);
  NiBsp::UpdateMovedMeshes();

  float maximum = 5.0f;
  EXPECT_FALSE(NiBsp::RayCast({50, 50, 1}, {0, 0, -1}, maximum, 1, 2).IsHit());
  EXPECT_EQ(NiBsp::Candidates.count, NiBsp::kMaxCandidates);
  bsp->RemoveMeshes(firstHundred.Get());
  EXPECT_TRUE(NiBsp::RayCast({50, 50, 1}, {0, 0, -1}, maximum, 1, 2).IsHit());
  EXPECT_EQ(NiBsp::Candidates.count, 1000u);

  std::vector<NiPoint3> vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  std::vector<std::uint16_t> triangles;
  for (int i = 0; i < 2100; ++i) triangles.insert(triangles.end(), {0, 1, 2});
  NiPointer<NiTriShape> big = MakeShape(vertices, triangles);
  Place(*big, At(200, 0, 0));
  bsp->AddMeshes(big.Get(), 0);
  NiBsp::UpdateMovedMeshes();
  NiBsp::BeginTriangleQuery(0x1000, 0);
  NiBsp::Candidates.count = 0;
  NiBsp::CollectNodeMeshes(bsp->root);
  bsp->QuerySphere({200, 0, 0}, 2.0f, 0);
  EXPECT_EQ(NiBsp::CollectedTriangles.count, NiBsp::kMaxCollectedTriangles);
  bsp->QuerySphere({200, 0, 0}, 2.0f, 0);
  EXPECT_EQ(NiBsp::CollectedTriangles.count, NiBsp::kMaxCollectedTriangles);
}

TEST(NiBspQueryTest, CollectedTrianglesTakeAnIdRangeBelowOrBetweenTheLoadedTrees) {
  QueryStateGuard guard;
  BspSoup three = UnitTriangle();
  three.corners.insert(three.corners.end(), {0, 1, 2});
  NiPointer<NiBsp> first = LoadBsp(three);   // 3 triangles, IDs from 0x7FC00000
  NiPointer<NiBsp> second = LoadBsp(UnitTriangle());  // 2, from 0x7F800000
  ASSERT_EQ(first->triangleIdBase, 0x7FC00000u);
  ASSERT_EQ(second->triangleIdBase, 0x7F800000u);
  EXPECT_EQ(NiBsp::ComputeCollectedIdBase(0), (0x7F800000u - 40016u) & ~0xFu);
  EXPECT_EQ(NiBsp::ComputeCollectedIdBase(1), (0x7F800000u + 40u + 31u) & ~0xFu);
  EXPECT_EQ(NiBsp::ComputeCollectedIdBase(2), 0xF0000000u);
  EXPECT_EQ(NiBsp::ComputeCollectedIdBase(-1), 0xF0000000u);

  NiPointer<NiTriShape> mesh = MakeShape({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
  Place(*mesh, At(0, 0, 0));
  first->AddMeshes(mesh.Get(), 0);
  auto query = [&](const NiPoint3& centre) {
    NiBsp::Candidates.records[0] = first->meshRecords.back().get();
    NiBsp::Candidates.count = 1;
    first->QuerySphere(centre, 0.5f, 0);
  };
  NiBsp::BeginTriangleQuery(0, 1);
  EXPECT_EQ(NiBsp::CollectedIdBase.base, 0xF0000000u);
  query({50, 50, 50});  // no mesh near: still unresolved
  EXPECT_EQ(NiBsp::CollectedIdBase.resolved, 0);
  query({0, 0, 0});
  EXPECT_EQ(NiBsp::CollectedIdBase.resolved, 1);
  EXPECT_EQ(NiBsp::CollectedIdBase.base, (0x7F800000u + 40u + 31u) & ~0xFu);

  NiBsp::BeginTriangleQuery(0x1234, 1);
  query({0, 0, 0});
  EXPECT_EQ(NiBsp::CollectedIdBase.base, 0x1234u);
  EXPECT_EQ(NiBsp::CollectedIdBase.slot, -1);
}

TEST(NiBspQueryTest, DamagedTreesAreRefusedOrMissed) {
  QueryStateGuard guard;
  {
    BspSoup soup = UnitTriangle();
    soup.corners[4] = 6;  // one past the vertices
    NifWriter writer;
    fixtures::WriteBsp(writer, soup, 4);
    const std::vector<std::uint8_t> bytes = writer.Finish({0});
    NiStream stream;
    EXPECT_FALSE(stream.Load(bytes.data(), bytes.size()));
    EXPECT_EQ(stream.GetErrorText(), "NiBsp triangle corner out of range");
  }

  // Leaf entries past the triangles and an inner node of an unknown kind (split on x).
  NifWriter writer;
  writer.Begin("NiBsp");
  writer.AVObject({}).Floats({0, 0, 0, 1, 1, 0});
  writer.I32(1).I32(3).F32(1.0f).U32(0).U32(1).U32(2).U32(0);
  writer.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0});
  writer.U32(9).Floats({0, 0, 0, 1, 1, 0, 0.5f});
  writer.U32(3).Floats({0, 0, 0, 0.5f, 1, 0}).I32(3).U32(20).U32(0xFFFFFFF0).U32(0);
  writer.U32(3).Floats({0.5f, 0, 0, 1, 1, 0}).I32(1).U32(40);
  writer.I32(1).I32(2).U16(0).U16(0).U16(7).U16(0);  // a stored mesh naming triangle 7
  writer.Links({1});
  NifWriter::GeometryDataFields data;
  data.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  writer.TriShape({}, 2);
  writer.TriShapeData(data, {0, 1, 9});  // a corner past the vertices
  NiPointer<NiBsp> bsp = LoadFile(writer);
  NiTriShape* shape = bsp->meshRecords.at(0)->shape.Get();
  ASSERT_NE(shape, nullptr);
  Place(*shape, At(5, 5, 0));
  NiBsp::UpdateMovedMeshes();

  float maximum = 2.0f;
  EXPECT_TRUE(NiBsp::RayCast({0.2f, 0.2f, 1}, {0, 0, -1}, maximum, 1, 1).IsHit());
  maximum = 2.0f;
  EXPECT_FALSE(NiBsp::RayCast({0.7f, 0.1f, 1}, {0, 0, -1}, maximum, 1, 1).IsHit());
  maximum = 2.0f;
  EXPECT_FALSE(NiBsp::RayCast({5, 5, 1}, {0, 0, -1}, maximum, 1, 2).IsHit());
  NiBsp::BeginTriangleQuery(0x1000, 0);
  NiBsp::Candidates.count = 0;
  CollectSphere(bsp->root, {5, 5, 0}, 3.0f);
  bsp->QuerySphere({5, 5, 0}, 3.0f, 0);
  EXPECT_EQ(NiBsp::CollectedTriangles.count, 0u);
}

TEST(NiBspQueryTest, TheCollisionCopyHoldsEachTrianglesCornersNormalAndFlags) {
  QueryStateGuard guard;
  std::mt19937 rng(31);
  std::vector<Tri> tris;
  BspSoup soup = RandomSoup(rng, 200, 40.0f, tris);
  // A triangle without area (normal scale 0), shared corners, and flags in every byte.
  soup.corners[5] = soup.corners[4];
  soup.corners[9] = soup.corners[0];
  for (std::size_t i = 0; i < 200; ++i) soup.flags.push_back(static_cast<std::uint32_t>(rng()));
  NiPointer<NiBsp> bsp = LoadBsp(soup, 4, fixtures::BspTreeShape::kCost);
  ASSERT_TRUE(bsp);
  ASSERT_EQ(bsp->collisionTriangles.size(), bsp->triangles.size());
  auto bits = [](const NiPoint3& p) {
    return std::array<std::uint32_t, 3>{std::bit_cast<std::uint32_t>(p.x), std::bit_cast<std::uint32_t>(p.y),
                                        std::bit_cast<std::uint32_t>(p.z)};
  };
  for (std::size_t i = 0; i < bsp->triangles.size(); ++i) {
    SCOPED_TRACE(i);
    const NiBsp::Triangle& triangle = bsp->triangles[i];
    const NiBsp::CollisionTriangle& record = bsp->collisionTriangles[i];
    const std::uint32_t corners[3] = {triangle.a, triangle.b, triangle.c};
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(bits({record.x[k], record.y[k], record.z[k]}), bits(bsp->vertices[corners[k]]));
    }
    EXPECT_EQ(bits({record.x[3], record.y[3], record.z[3]}), bits(bsp->GetTriangleNormal(triangle)));
    EXPECT_EQ(record.flags, triangle.flags);
  }
}

TEST(NiBspQueryTest, WithoutTreesNothingIsFound) {
  ASSERT_EQ(NiBsp::GetListHead(), nullptr);
  float maximum = 100.0f;
  EXPECT_FALSE(NiBsp::RayCast({0, 0, 0}, {1, 0, 0}, maximum, 0, 7).IsHit());
  EXPECT_EQ(maximum, 100.0f);
  EXPECT_EQ(NiBsp::ComputeCollectedIdBase(0), 0xF0000000u);
}

}  // namespace
}  // namespace zov::ni

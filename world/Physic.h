#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "scene/NiMath.h"
#include "world/TriangleRef.h"

namespace zov::phys {

class CharBody;
class CollisionBox;
class PhysObject;

// A collected triangle as the collision tests read it: corners, normal and flags, fetched
// once per step rather than once per test.
struct WorldTriangle {
  ni::NiPoint3 v[3];
  ni::NiPoint3 normal;
  std::uint32_t flags = 0;
  static WorldTriangle From(const TriangleRef& t);
  void Read(const TriangleRef& t);
};

// The level's physics world: its lists of character bodies and rigid boxes, the tick that
// integrates every body and collides this world's bodies with each other and with the
// level's collision triangles, and the body and triangle queries of game code.
//
// Everything runs on the game thread. The queries reuse buffers, so a warm step allocates
// nothing and a query's result is valid only until the next query of its kind.
class Physic {
 public:
  // QueryTriangles modes.
  static constexpr std::uint32_t kQueryTree = 1;     // the NiBsp trees' own triangles
  static constexpr std::uint32_t kQueryMeshes = 2;   // the moving meshes
  static constexpr std::uint32_t kQuerySkipCameraIgnored = 4;
  static constexpr std::uint32_t kQueryPhysics = 3;
  static constexpr std::uint32_t kQueryCamera = 7;

  Physic();
  Physic(const Physic&) = delete;
  Physic& operator=(const Physic&) = delete;
  // Unlinks every body of its lists; the bodies stay on the body list until their owners
  // delete them.
  ~Physic();

  void AddTime(float seconds) { accumulatedTime += seconds; }
  // Integrates every body of every world, newest first, with the accumulated time, runs
  // this world's collision pass and clears the time.
  void Step();
  void Collide();

  // Every body but `ignore`, of any world, whose radius test passes, newest first.
  const std::vector<PhysObject*>& QueryRadius(PhysObject* ignore, const ni::NiPoint3& centre,
                                              const float* radius);
  // The nearest body along the ray (the later in list order on a tie) other than
  // `ignore`, or null; *tHit comes in as the farthest accepted and leaves as the hit.
  PhysObject* RayCast(PhysObject* ignore, const ni::NiPoint3& origin,
                      const ni::NiPoint3& direction, float* tHit, bool ignoreInside);

  // The triangles near the sphere, ordered by triangle ID, each once. One process-wide
  // result, rebuilt by each query.
  static const std::vector<TriangleRef>& QueryTriangles(const ni::NiPoint3& centre, float radius,
                                                        std::uint32_t mode);

  void RemoveCharacter(CharBody* body);

  // --- The collision pass, one test at a time ---
  static void CollideCharacters(CharBody& a, CharBody& b);
  static void CollideCharacterBox(CharBody& c, CollisionBox& x);
  static void CollideBoxes(CollisionBox& a, CollisionBox& b);
  // Sweeps the body from its world-collision start to its position through the triangles.
  void CollideCharacterWorld(CharBody& body, const TriangleRef* triangles, std::size_t count);
  // True when the body's box meets the triangle, with the push that frees it.
  static bool CharacterTriangleTest(CharBody& body, const TriangleRef& triangle, float& depth,
                                    ni::NiPoint3& direction);
  static bool CharacterTriangleTest(CharBody& body, const WorldTriangle& triangle, float& depth,
                                    ni::NiPoint3& direction);
  // Advances the box by one tick, stopping at the first contact with a triangle to push
  // it out and bounce it.
  static void CollideBoxWorld(CollisionBox& box, const TriangleRef* triangles, std::size_t count);
  static bool BoxTriangleTest(CollisionBox& box, const TriangleRef& triangle, bool respond,
                              float& depth, ni::NiPoint3& direction);
  static bool BoxTriangleTest(CollisionBox& box, const WorldTriangle& triangle, bool respond,
                              float& depth, ni::NiPoint3& direction);

  // --- Bookkeeping of the two lists, for the bodies ---
  void AppendCharacter(CharBody* body);
  bool HasCharacter(const CharBody* body) const;
  void AppendBox(CollisionBox* box);
  void RemoveBox(CollisionBox* box);

  CollisionBox* boxList = nullptr;
  CharBody* characterList = nullptr;
  bool enabled = false;
  std::int32_t bodyCount = 0;
  // May name a point of interest: characters that leave their own model out of the
  // triangle query grow by 3 on x and z within 20 units of it.
  std::function<bool(ni::NiPoint3&)> proximityPoint;
  float accumulatedTime = 0.0f;
  std::vector<PhysObject*> queryResults;

 private:
  // A triangle of the character sweep: what the test reads, and on each axis the corner
  // coordinates that the test's first axes pick as lowest and highest.
  struct SweepTriangle {
    WorldTriangle world;
    TriangleRef triangle;
    float low[3];
    float high[3];
  };
  // The sweep's order: the triangle's class in the top byte of the key over its flags.
  // Sorting these small records moves the same keys through the same steps as sorting
  // the triangles themselves would.
  struct SweepKey {
    std::uint32_t key;
    std::uint32_t index;
  };
  std::vector<SweepTriangle> sweep_;
  std::vector<SweepKey> sweepOrder_;
  // A box of the pair tests: its centre as the box pairs last left it, and its bounding
  // radius (the length of its half extents).
  struct PairBox {
    ni::NiPoint3 centre;
    float radius;
    CollisionBox* box;
    bool paired;  // of the kind that takes part
    bool fixed;
  };
  std::vector<PairBox> pairBoxes_;
};

// The substep count for a motion of `delta`: on each axis, how many half extents it
// moved, times `yFactor` on y; an axis at 1 or more asks for that plus one, rounded down.
// The largest request counts, from 1 to 10. An axis without extent that moved asks for
// 10; NaN asks for nothing.
int SubstepCount(const ni::NiPoint3& delta, const ni::NiPoint3& halfExtents, float yFactor);

}  // namespace zov::phys

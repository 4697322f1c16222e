// The physics world: its body lists, the tick, the body queries and the body-against-body
// tests of the collision pass. The tests against the level's triangles are in
// PhysicWorldCollision.cpp.
#include "world/Physic.h"

#include <cmath>
#include <cstring>

#include "base/GameGlobals.h"
#include "scene/NiBsp.h"
#include "world/CharBody.h"
#include "world/CollisionBox.h"
#include "world/PhysVector.h"

namespace zov::phys {

using ni::NiPoint3;

namespace {

// Caps the cost of a fast mover: past ten, the substeps grow longer instead of more numerous.
constexpr int kMaxSubsteps = 10;

NiPoint3 Divided(const NiPoint3& v, float d) { return {v.x / d, v.y / d, v.z / d}; }

// Zero for a vector of length 1e-6 or less.
NiPoint3 Normalized(const NiPoint3& v) {
  // The negated comparison also sends a NaN length to the zero vector.
  const float length = Length(v);
  if (!(length > 1e-6f)) return {};
  return v * (1.0f / length);
}

// In CollideCharacters this decides whether `a` is swept from its start and whether `b` takes any
// of the push. The character-against-box test looks at `held` alone.
bool IsFree(const CharBody& body) { return !body.held && !body.heldByCharactersCopy; }

// Radius of an oriented box along a unit axis, from its axes (the rotation's columns).
float BoxRadius(const ni::NiMatrix3& rotation, const NiPoint3& half, const NiPoint3& n) {
  // Each half extent counts by how far its axis leans along n. A unit cube turned 45 degrees about
  // z reaches 0.707 + 0.707 + 0 = 1.414 along x.
  return std::fabs(rotation.GetColumn(0).Dot(n)) * half.x +
         std::fabs(rotation.GetColumn(1).Dot(n)) * half.y +
         std::fabs(rotation.GetColumn(2).Dot(n)) * half.z;
}

// One axis of the 15-axis tests: keeps the smaller push, as M, while nothing separates.
// False once the bodies are apart.
bool TestPushAxis(const NiPoint3& n, float cA, float rA, float cB, float rB, float& best,
                  NiPoint3& push) {
  // How far A's upper end passes B's lower end along n. With A at 0 and B at 1.5, both of radius
  // 1, d1 is 1 - 0.5 = 0.5: moving B by +0.5 n, or A by the opposite, parts them. M always points
  // the way B has to go.
  const float d1 = (cA + rA) - (cB - rB);
  if (d1 < best) {
    best = d1;
    push = n * d1;
  }
  const float d2 = (cB + rB) - (cA - rA);
  if (d2 < best) {
    best = d2;
    push = -n * d2;
  }
  // An overlap of exactly 0 still counts as meeting. The strict comparisons above let the earlier
  // axis win a tie, so the order in which callers offer axes matters.
  return !(best < 0.0f);
}

// A character's sub-stepped motion as the pair tests work it out from its position: kept
// across its boxes while the position stays the same to the bit.
struct CharacterMotion {
  // The end position the other fields were worked out from; a push that changes the position makes
  // them stale.
  NiPoint3 from;
  NiPoint3 step;
  int n = 1;
  float length = 0.0f;  // of the whole motion
  bool known = false;
};

// Compares bytes, so 0 and -0 differ; a mismatch costs no more than working the motion out again.
bool SameBits(const NiPoint3& a, const NiPoint3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void CharacterBoxWithin(CharBody& c, CollisionBox& x, float characterRadius, float boxRadius,
                        CharacterMotion& motion);
void BoxesWithin(CollisionBox& a, CollisionBox& b, float radiusA, float radiusB);

}  // namespace

// The unit is half of a half extent. A move of 3 on x with a half extent of 2 gives r = 3 / 1 = 3
// and so 4 substeps of 0.75, each shorter than that unit.
int SubstepCount(const NiPoint3& delta, const NiPoint3& halfExtents, float yFactor) {
  int n = 1;
  for (int k = 0; k < 3; ++k) {
    const float moved = std::fabs(Axis(delta, k));
    const float half = Axis(halfExtents, k);
    int request = 0;
    // Handled apart because the division below would be by zero.
    if (half == 0.0f) {
      if (moved > 0.0f) request = kMaxSubsteps;
    } else {
      float r = moved / (0.5f * half);
      // The pair tests pass 1 and the triangle sweep 2.5: a fall of 1 with a half extent of 2 asks
      // for 2 substeps in the first and int(3.5) = 3 in the second.
      if (k == 1) r = r * yFactor;
      // Saturates before the conversion; NaN fails the test and asks for nothing.
      if (r >= 1.0f) request = r + 1.0f >= float(kMaxSubsteps) ? kMaxSubsteps : int(r + 1.0f);
    }
    if (request > n) n = request;
  }
  // At least 1, so callers can divide by it.
  return n;
}

// Starting capacities, not limits.
Physic::Physic() {
  queryResults.reserve(64);
  sweep_.reserve(256);
  sweepOrder_.reserve(256);
  pairBoxes_.reserve(64);
}

// Bodies may outlive the world, so each loses its link and its pointer back here. The following
// body is read first because the link is cleared.
Physic::~Physic() {
  for (CharBody* body = characterList; body;) {
    CharBody* following = body->nextInWorld;
    body->nextInWorld = nullptr;
    body->world = nullptr;
    body = following;
  }
  for (CollisionBox* box = boxList; box;) {
    CollisionBox* following = box->nextInWorld;
    box->nextInWorld = nullptr;
    box->world = nullptr;
    box = following;
  }
  characterList = nullptr;
  boxList = nullptr;
}

// Adds at the tail, which keeps the pair tests in the order of joining. The body must not be in
// the list already: clearing its link would cut off those behind it. Setting the body's `world` is
// left to the caller.
void Physic::AppendCharacter(CharBody* body) {
  body->nextInWorld = nullptr;
  CharBody** link = &characterList;
  while (*link) link = &(*link)->nextInWorld;
  *link = body;
  ++bodyCount;
}

// Compares addresses without reading through `body`, so a null simply gives false.
bool Physic::HasCharacter(const CharBody* body) const {
  for (const CharBody* c = characterList; c; c = c->nextInWorld) {
    if (c == body) return true;
  }
  return false;
}

// A body that is not in the list changes neither the list nor the count, so a second removal does
// nothing.
void Physic::RemoveCharacter(CharBody* body) {
  for (CharBody** link = &characterList; *link; link = &(*link)->nextInWorld) {
    if (*link == body) {
      *link = body->nextInWorld;
      body->nextInWorld = nullptr;
      --bodyCount;
      return;
    }
  }
}

// Same rules as AppendCharacter. Both lists share bodyCount.
void Physic::AppendBox(CollisionBox* box) {
  box->nextInWorld = nullptr;
  CollisionBox** link = &boxList;
  while (*link) link = &(*link)->nextInWorld;
  *link = box;
  ++bodyCount;
}

void Physic::RemoveBox(CollisionBox* box) {
  for (CollisionBox** link = &boxList; *link; link = &(*link)->nextInWorld) {
    if (*link == box) {
      *link = box->nextInWorld;
      box->nextInWorld = nullptr;
      --bodyCount;
      return;
    }
  }
}

void Physic::Step() {
  for (PhysObject* body = PhysObject::GetListHead(); body;) {
    // Read before Integrate so the walk goes on even if the body unlinks itself; the following
    // body must still exist afterwards.
    PhysObject* following = body->next;
    body->Integrate(accumulatedTime);
    body = following;
  }
  Collide();
  // Cleared even when Collide returns at once because the world is disabled; otherwise the same
  // time would be integrated again.
  accumulatedTime = 0.0f;
}

// The order matters: contacts are reset, then characters meet characters, boxes and boxes meet
// boxes, and the triangles come last, so the level has the final say on where a character stands.
// While disabled, the contacts of the last pass stay.
void Physic::Collide() {
  if (!enabled) return;
  for (CharBody* c = characterList; c; c = c->nextInWorld) {
    c->ResetContacts();
    if (c->kind == 1) c->lastContact = nullptr;
    // With the rest of the contacts: a box brushed once would otherwise count for good.
    c->touchingBox = false;
  }
  for (CollisionBox* x = boxList; x; x = x->nextInWorld) {
    if (x->kind != 4) continue;
    x->contactFlags = 0;
    x->characterOnIt = nullptr;
  }
  for (CharBody* a = characterList; a; a = a->nextInWorld) {
    if (a->kind != 1) continue;
    // Starting behind `a` visits each pair once and never a body with itself.
    for (CharBody* b = a->nextInWorld; b; b = b->nextInWorld) {
      if (b->kind == 1) CollideCharacters(*a, *b);
    }
  }
  // The boxes side by side for the pair tests: no pair test changes an extent, and the
  // box pairs write back the centres they move.
  pairBoxes_.clear();
  for (CollisionBox* x = boxList; x; x = x->nextInWorld) {
    pairBoxes_.push_back(PairBox{x->centre, Length(x->halfExtents), x, x->kind == 4, x->fixed});
  }
  // Taken after the last push_back, since growth would move the elements.
  PairBox* const boxes = pairBoxes_.data();
  const std::size_t boxCount = pairBoxes_.size();
  for (CharBody* c = characterList; c; c = c->nextInWorld) {
    if (c->kind != 1) continue;
    const float radius = Length(c->halfExtents);
    // Shared by all boxes of this one character; it relies on worldCollisionStart and the extents
    // staying put through the loop.
    CharacterMotion motion;
    for (std::size_t i = 0; i < boxCount; ++i) {
      if (boxes[i].paired) CharacterBoxWithin(*c, *boxes[i].box, radius, boxes[i].radius, motion);
    }
  }
  // The character tests push the boxes themselves, so the copied centres are refreshed before the
  // box pairs rely on them.
  for (std::size_t i = 0; i < boxCount; ++i) boxes[i].centre = boxes[i].box->centre;
  for (std::size_t i = 0; i < boxCount; ++i) {
    PairBox& a = boxes[i];
    if (!a.paired) continue;
    for (std::size_t j = i + 1; j < boxCount; ++j) {
      PairBox& b = boxes[j];
      if (!b.paired || (a.fixed && b.fixed)) continue;
      // The reach check of the box pair test, on the same centres.
      const NiPoint3 apart = b.centre - a.centre;
      // The slack keeps rounding from refusing a pair that touches: radii 1 and 2 give 3 * 1.01 +
      // 0.01 = 3.04.
      const float reach = (a.radius + b.radius) * 1.01f + 0.01f;
      if (apart.Dot(apart) > reach * reach) continue;
      BoxesWithin(*a.box, *b.box, a.radius, b.radius);
      a.centre = a.box->centre;
      b.centre = b.box->centre;
    }
  }
  for (CharBody* c = characterList; c; c = c->nextInWorld) {
    if (c->kind != 1 || c->held) continue;
    // The character's own model is not collision for it.
    ni::NiBsp::QueryExcludedSubtree = c->excludedNode;
    // Kept so that the growth below lasts for this character's query and sweep only.
    const NiPoint3 half = c->halfExtents;
    NiPoint3 point;
    // The function is checked before the call because calling an empty std::function throws.
    if (c->excludeOwnerModelCopy && proximityPoint && proximityPoint(point)) {
      const NiPoint3 apart = c->position - point;
      if (apart.Dot(apart) < 400.0f) {
        c->halfExtents.x = c->halfExtents.x + 3.0f;
        c->halfExtents.z = c->halfExtents.z + 3.0f;
      }
    }
    // Must run while the excluded node and the grown extents are set. The result is a shared
    // buffer, so it has to be used up before the next query.
    const std::vector<TriangleRef>& found =
        QueryTriangles(c->position, Length(c->halfExtents), kQueryPhysics);
    CollideCharacterWorld(*c, found.data(), found.size());
    c->halfExtents = half;
    // The exclusion is shared by every query, so it must not outlast this character's.
    ni::NiBsp::QueryExcludedSubtree = nullptr;
  }
}

const std::vector<PhysObject*>& Physic::QueryRadius(PhysObject* ignore, const NiPoint3& centre,
                                                    const float* radius) {
  queryResults.clear();
  for (PhysObject* body = PhysObject::GetListHead(); body; body = body->next) {
    if (body != ignore && body->IsWithinRadius(centre, radius)) queryResults.push_back(body);
  }
  return queryResults;
}

// Each hit shortens *tHit, so the last body accepted is the nearest. Entries at 40, 60 and 40 with
// *tHit at 100: the first is taken, the second refused, and the third replaces the first.
PhysObject* Physic::RayCast(PhysObject* ignore, const NiPoint3& origin, const NiPoint3& direction,
                            float* tHit, bool ignoreInside) {
  PhysObject* hit = nullptr;
  for (PhysObject* body = PhysObject::GetListHead(); body; body = body->next) {
    if (body != ignore && body->RayTest(origin, direction, tHit, ignoreInside)) hit = body;
  }
  return hit;
}

void Physic::CollideCharacters(CharBody& a, CharBody& b) {
  const bool freeA = IsFree(a);
  const bool freeB = IsFree(b);
  if (!freeA && freeB) CollideCharacters(b, a);

  bool bothFree = false;
  NiPoint3 step;
  int n = 1;
  if (freeA) {
    bothFree = freeB;
    const NiPoint3 delta = a.position - a.worldCollisionStart;
    n = SubstepCount(delta, a.halfExtents, 1.0f);
    step = Divided(delta, float(n));
  } else {
    // Moves the start up to the position, so the rewind below leaves the body where it is.
    a.worldCollisionStart = a.position;
  }
  a.position = a.worldCollisionStart;

  for (int s = 0; s < n; ++s) {
    a.position = a.position + step;
    // Taken anew each substep, as the pushes move both bodies. `b` is met where it stands and is
    // not swept.
    const NiPoint3 d = b.position - a.position;
    float best = 100000.0f;
    NiPoint3 normal;
    bool apart = false;
    for (int k = 0; k < 3 && !apart; ++k) {
      const float sum = Axis(a.halfExtents, k) + Axis(b.halfExtents, k);
      // Overlap if `a` leaves toward the negative side. With extents summing to 2 and `b` 1.5
      // ahead, p1 is 0.5 and p2 is 3.5, so `a` is pushed back by 0.5. Exact touching counts as
      // apart here, unlike in TestPushAxis.
      const float p1 = sum - Axis(d, k);
      if (p1 <= 0.0f) {
        apart = true;
        break;
      }
      if (p1 < best) {
        best = p1;
        normal = UnitAxis(k, -1.0f);
      }
      const float p2 = sum + Axis(d, k);
      if (p2 <= 0.0f) {
        apart = true;
        break;
      }
      // Two free bodies are never pushed A up and B down.
      if (!(bothFree && k == 1) && p2 < best) {
        best = p2;
        normal = UnitAxis(k, 1.0f);
      }
    }
    // A later substep may still meet, so the sweep goes on.
    if (apart) continue;

    a.touchingBox = false;
    a.lastContact = &b;
    b.touchingBox = false;
    b.lastContact = &a;
    // Such pairs remember each other as last contact but get neither a push nor contact flags.
    if (a.excludeOwnerModelCopy || b.excludeOwnerModelCopy || a.noWorldPush || b.noWorldPush) continue;
    if (best < 100000.0f) {
      // Leaves a hair's gap, so the pair does not end exactly touching.
      best = best + 0.0001f;
      if (freeB) {
        if (!a.held) {
          a.position = a.position + normal * (best / 2.0f);
          b.position = b.position - normal * (best / 2.0f);
        } else {
          b.position = b.position - normal * best;
        }
      } else {
        a.position = a.position + normal * best;
      }
      // The normal is the way `a` is pushed, so the body on top gets the flag.
      if (normal.y > 0.8f) a.contactFlags |= kCharOnBody;
      if (-normal.y > 0.8f) b.contactFlags |= kCharOnBody;
    }
    a.contactFlags |= kCharTouchedBody;
    b.contactFlags |= kCharTouchedBody;
  }
}

void Physic::CollideCharacterBox(CharBody& c, CollisionBox& x) {
  CharacterMotion motion;
  CharacterBoxWithin(c, x, Length(c.halfExtents), Length(x.halfExtents), motion);
}

void Physic::CollideBoxes(CollisionBox& a, CollisionBox& b) {
  BoxesWithin(a, b, Length(a.halfExtents), Length(b.halfExtents));
}

namespace {

// The pair tests with the bodies' bounding radii (the lengths of their half extents)
// worked out by the caller.
void CharacterBoxWithin(CharBody& c, CollisionBox& x, float characterRadius, float boxRadius,
                        CharacterMotion& motion) {
  // Returns before the rewind below, so a held character keeps its position against a fixed box.
  const bool heldC = c.held;
  const bool heldX = x.fixed;
  if (heldC && heldX) return;
  // The start and the extents stay through the pair tests, so the same position gives the
  // same motion.
  if (!motion.known || !SameBits(motion.from, c.position)) {
    const NiPoint3 delta = c.position - c.worldCollisionStart;
    motion.from = c.position;
    motion.n = SubstepCount(delta, c.halfExtents, 1.0f);
    motion.step = Divided(delta, float(motion.n));
    motion.length = Length(delta);
    motion.known = true;
  }
  const int n = motion.n;
  const NiPoint3 step = motion.step;
  // Every box replays the motion from the start, toward the position the previous box left.
  c.position = c.worldCollisionStart;

  // A box out of reach of the whole sweep meets no substep: only the steps are taken.
  const NiPoint3 toBox = x.centre - c.worldCollisionStart;
  const float reach = (motion.length + characterRadius + boxRadius) * 1.01f + 0.01f;
  if (toBox.Dot(toBox) > reach * reach) {
    // Stepped rather than left in place, so the rounding matches that of the full loop.
    for (int s = 0; s < n; ++s) c.position = c.position + step;
    return;
  }

  for (int s = 0; s < n; ++s) {
    c.position = c.position + step;
    float best = 10000.0f;
    NiPoint3 push{0.0f, 1.0f, 0.0f};
    bool apart = false;
    auto test = [&](const NiPoint3& axis) {
      // The character's box is never rotated, so its extents serve directly.
      const float rC = std::fabs(axis.x) * c.halfExtents.x + std::fabs(axis.y) * c.halfExtents.y +
                       std::fabs(axis.z) * c.halfExtents.z;
      const float cC = c.position.Dot(axis);
      const float rX = BoxRadius(x.rotation, x.halfExtents, axis);
      const float cX = x.centre.Dot(axis);
      return TestPushAxis(axis, cC, rC, cX, rX, best, push);
    };
    for (int i = 0; i < 3 && !apart; ++i) {
      const NiPoint3 e = UnitAxis(i, 1.0f);
      for (int j = 0; j < 3 && !apart; ++j) {
        const NiPoint3 cross = e.Cross(x.rotation.GetColumn(j));
        // Nearly parallel edges give no usable direction, and the face axes cover that case.
        if (cross.Dot(cross) < 1e-5f) continue;
        apart = !test(Normalized(cross));
      }
      if (!apart) apart = !test(e);
    }
    for (int j = 0; j < 3 && !apart; ++j) apart = !test(x.rotation.GetColumn(j));
    if (apart) continue;

    if (!heldC && !heldX) {
      // Each side moves 0.6 of the overlap, 1.2 in all: an overlap of 1 ends as a gap of 0.2.
      push = push * 0.6f;
      c.position = c.position - push;
      x.centre = x.centre + push;
      // The speed that covers the push in one tick. It replaces the old velocity, and the momentum
      // is set to agree with it.
      x.velocity = Divided(push, game::TickLength);
      x.linearMomentum = x.velocity * x.mass;
    } else if (!heldC) {
      c.position = c.position - push;
      const float length = Length(push);
      if (length > 1e-6f) {
        // The vertical share of the character's own push, which runs against `push`. Both signs
        // count, so contact from above and from below are treated alike.
        const float u = -push.y / length;
        if (u < -0.4f || u > 0.4f) {
          c.contactFlags |= kCharOnBody;
          x.contactFlags |= kBoxVerticalContact;
          x.characterOnIt = &c;
        }
      }
    } else {
      x.centre = x.centre + push;
      x.velocity = Divided(push, game::TickLength);
      x.linearMomentum = x.velocity * x.mass;
    }
    c.contactFlags |= kCharTouchedBody;
    x.contactFlags |= kBoxTouchedBody;
    // Goes with lastContact: true for a box here, false for a character in CollideCharacters.
    c.touchingBox = true;
    c.lastContact = &x;
  }
}

// Tests the boxes where they stand, without substeps, and moves centres only; velocity and
// momentum stay as they are. Any separating axis returns before anything is changed.
void BoxesWithin(CollisionBox& a, CollisionBox& b, float radiusA, float radiusB) {
  if (a.fixed && b.fixed) return;
  // Boxes whose bounding spheres are well apart have a separating axis among the fifteen.
  const NiPoint3 apart = b.centre - a.centre;
  const float reach = (radiusA + radiusB) * 1.01f + 0.01f;
  if (apart.Dot(apart) > reach * reach) return;
  float best = 100000.0f;
  NiPoint3 push;
  auto test = [&](const NiPoint3& axis) {
    return TestPushAxis(axis, a.centre.Dot(axis), BoxRadius(a.rotation, a.halfExtents, axis),
                        b.centre.Dot(axis), BoxRadius(b.rotation, b.halfExtents, axis), best, push);
  };
  for (int i = 0; i < 3; ++i) {
    const NiPoint3 axisA = a.rotation.GetColumn(i);
    for (int j = 0; j < 3; ++j) {
      const NiPoint3 cross = axisA.Cross(b.rotation.GetColumn(j));
      if (!(Length(cross) > 1e-6f)) continue;
      if (!test(Normalized(cross))) return;
    }
    if (!test(axisA)) return;
  }
  for (int j = 0; j < 3; ++j) {
    if (!test(b.rotation.GetColumn(j))) return;
  }
  // Still near its starting value when no axis gave a usable overlap, as with NaN input.
  if (best >= 10000.0f) return;

  if (b.fixed) {
    a.centre = a.centre - push;
  } else if (a.fixed) {
    b.centre = b.centre + push;
  } else {
    a.centre = a.centre - push * 0.5f;
    b.centre = b.centre + push * 0.5f;
  }
  const float length = Length(push);
  const float u = length > 1e-6f ? push.y / length : 0.0f;
  // `push` points the way `b` goes, so a clearly upward one means `a` is underneath: the lower box
  // gets the flag.
  if (u > 0.4f) {
    a.contactFlags |= kBoxVerticalContact;
  } else if (-u > 0.4f) {
    b.contactFlags |= kBoxVerticalContact;
  }
  a.contactFlags |= kBoxTouchedBody;
  b.contactFlags |= kBoxTouchedBody;
}

}  // namespace

}  // namespace zov::phys

#pragma once
#include <bit>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "scene/NiAVObject.h"

namespace zov::ni {

class NiDynamicEffectState;
class NiPropertyState;
class NiStringExtraData;
class NiTriShape;

// ((B - A) x (C - A)) * scale: the unit normal when scale is TriangleNormalScale.
NiPoint3 TriangleNormal(const NiPoint3& a, const NiPoint3& b, const NiPoint3& c, float scale);
// 1 / |(B - A) x (C - A)|, or 0 for a triangle too small to have a direction.
float TriangleNormalScale(const NiPoint3& a, const NiPoint3& b, const NiPoint3& c);
// Walks the object and then its parents; on each, its extra-data chain in order. The first
// NiStringExtraData whose text begins with `prefix` (ASCII letters in either case) wins.
// A null object or prefix gives null; an empty prefix gives the first string met.
NiStringExtraData* FindStringExtraDataUp(const NiAVObject* object, const char* prefix);

// The static collision mesh of a level section, with a spatial tree over its triangles,
// and the moving meshes filed into that tree. Every loaded NiBsp is on one process-wide
// list and owns a range of triangle IDs.
//
// The queries share one set of fixed-size work arrays, so they allocate nothing and are
// not reentrant: a query's results stay valid until the next query of the same kind.
class NiBsp : public NiAVObject {
 public:
  // Inner nodes deeper than this refuse the file.
  static constexpr std::uint32_t kMaxTreeDepth = 256;
  // Triangle IDs count in steps of one Triangle.
  static constexpr std::uint32_t kTriangleBytes = 20;
  static constexpr std::uint32_t kMaxCandidates = 1024;
  static constexpr std::uint32_t kMaxCollectedTriangles = 2000;

  // RayCast flags.
  static constexpr int kRayStatic = 1;           // the static triangles of every NiBsp
  static constexpr int kRayMeshes = 2;           // the moving meshes
  static constexpr int kRaySkipCameraIgnored = 4;  // not the meshes of kind 2
  // QuerySphere flag.
  static constexpr int kQuerySkipCameraIgnored = 4;

  // Mesh record kinds; 0 (not yet evaluated) counts as ordinary.
  static constexpr std::int32_t kMeshOrdinary = 1;
  static constexpr std::int32_t kMeshCameraIgnored = 2;

  // Added to the flags of every collected triangle.
  static constexpr std::uint32_t kCollectedTriangleFlags = 0x70000;

  struct Triangle {
    std::uint32_t a = 0;  // indices into the vertices
    std::uint32_t b = 0;
    std::uint32_t c = 0;
    float normalScale = 0.0f;  // 1 / |(B - A) x (C - A)|, 0 when degenerate
    std::uint32_t flags = 0;
  };

  struct MeshRecord;

  struct Node {
    std::uint32_t kind = 3;  // 0, 1, 2: split on x, y, z; 3: leaf
    NiPoint3 boxMin;
    NiPoint3 boxMax;
    float split = 0.0f;                  // in a leaf, the bits of the entry count as read
    std::vector<std::uint32_t> entries;  // leaf: byte offsets into the triangles
    std::vector<Node> children;          // inner: below the split, then at or above it
    MeshRecord* meshList = nullptr;      // first moving mesh filed here
  };

  struct MeshRecord {
    MeshRecord() = default;
    MeshRecord(const MeshRecord&) = delete;
    MeshRecord& operator=(const MeshRecord&) = delete;
    // Leaves the mesh list of the node it is filed at.
    ~MeshRecord();
    void Unfile();

    NiPointer<NiTriShape> shape;
    MeshRecord* next = nullptr;  // next record filed at the same node
    Node* node = nullptr;
    NiPoint3 cachedCenter;
    float cachedRadius = 0.0f;
    std::int32_t kind = 0;                 // 0 until the kinds are evaluated; counts as ordinary
    std::vector<std::uint16_t> triangles;  // into the shape's triangle list
    std::vector<std::uint16_t> triangleFlags;
  };

  // A world-space triangle: a moving-mesh hit or a collected triangle.
  struct HitTriangle {
    const NiPoint3* vertices[3] = {nullptr, nullptr, nullptr};
    float normalScale = 0.0f;
    std::uint32_t flags = 0;
  };

  // A hit on static geometry sets bsp and triangle; a hit on a moving mesh sets meshHit.
  struct RayHit {
    NiBsp* bsp = nullptr;
    const Triangle* triangle = nullptr;
    const HitTriangle* meshHit = nullptr;
    bool IsHit() const { return triangle != nullptr || meshHit != nullptr; }
  };

  // The mesh records gathered for the current query.
  struct CandidateList {
    MeshRecord* records[kMaxCandidates];
    std::uint32_t count;
  };

  // The world triangles that QuerySphere found, with their corners.
  struct CollectedTriangleTable {
    HitTriangle triangles[kMaxCollectedTriangles];
    NiPoint3 vertices[kMaxCollectedTriangles][3];
    std::uint32_t count;
  };

  // A collected triangle's ID is base + 20 x its slot. While the slot is not negative,
  // the base is worked out from the loaded NiBsp ranges at the first sphere query that
  // finds a mesh.
  struct CollectedIdBaseState {
    std::uint32_t base;
    std::uint8_t resolved;
    std::int32_t slot;
  };

  NiBsp();
  std::string_view GetClassName() const override { return "NiBsp"; }
  void ReadFromStream(NiStream& stream) override;
  void ResolveLinks(NiStream& stream) override;
  void VisitLinks(NiLinkVisitor& visitor) override;
  // Collision geometry is never drawn, so it keeps no render state.
  void PropagatePropertyState(NiPropertyState*) override {}
  void PropagateEffectState(NiDynamicEffectState*) override {}

  // The most recently loaded NiBsp; the others follow through `next`.
  static NiBsp* GetListHead();

  // --- Queries over every loaded NiBsp ---

  // Casts the ray origin + t x direction for t in [0, maximum] (kRay* flags). On a hit,
  // maximum becomes the hit's t; one-sided rays pass through triangles seen from the back.
  // Also sets LastHitShape.
  static RayHit RayCast(const NiPoint3& origin, const NiPoint3& direction, float& maximum,
                        std::uint8_t oneSided, int flags);
  // The unit normal of a hit triangle. Only for a hit.
  static NiPoint3 GetHitNormal(const RayHit& hit);
  // Triangles whose flag bits 0-7 share a bit with the mask are invisible to ray casts.
  // Returns the previous mask.
  static std::uint8_t SetIgnoreFlags(std::uint8_t mask);
  // Re-files, in every NiBsp, the mesh records whose shapes moved.
  static void UpdateMovedMeshes();

  // --- The physics world's triangle query ---

  // Empties the collected table. A base of 0 means: work the base out from `slot`.
  static void BeginTriangleQuery(std::uint32_t base, std::int32_t slot);
  // Appends the node's mesh list to the candidates; past kMaxCandidates the rest is dropped.
  static void CollectNodeMeshes(const Node& node);
  // Adds the world triangles of this NiBsp's candidates that lie near the sphere to
  // CollectedTriangles (kQuery* flags). The ignore mask does not apply.
  void QuerySphere(const NiPoint3& center, float radius, int flags);
  static std::uint32_t ComputeCollectedIdBase(std::int32_t slot);

  // --- Moving meshes ---

  // A mesh record for every NiTriShape in the subtree, each triangle with these flags.
  // The records are filed once their shapes move.
  void AddMeshes(NiAVObject* subtree, std::uint16_t triangleFlags);
  // For every NiTriShape in the subtree, destroys the first record of that shape.
  void RemoveMeshes(NiAVObject* subtree);
  // Evaluates every record's kind again and clears kindsDirty.
  void UpdateMeshKinds();

  // The normal of a static triangle with its stored scale; zero when a corner is not
  // one of the vertices.
  NiPoint3 GetTriangleNormal(const Triangle& triangle) const;

  // The static tree as ray casts walk it: built from `root` when the NiBsp joins the list,
  // in depth-first order with each inner node followed by its child 0. The tree, the
  // triangles and the vertices are not changed after loading.
  // Eight bytes, so that a cache line holds eight nodes.
  struct RayNode {
    std::uint32_t value = 0;  // inner: the split's bits; leaf: the number of entries
    // Bits 0-2, the kind: 0, 1, 2: split axis; 3: leaf; 4: inner node without children.
    // Bits 3-4, own boxes: bit 3 for child 0, bit 4 for child 1: the child's box is not
    // this box's half at the split, so the walk reads it from rayBoxes.
    // Bits 5-31, the index: inner: child 1; leaf: first of its rayGroups.
    std::uint32_t word = 3;
    std::uint32_t Kind() const { return word & 7u; }
    std::uint32_t OwnBoxes() const { return (word >> 3) & 3u; }
    std::uint32_t Index() const { return word >> 5; }
    float Split() const { return std::bit_cast<float>(value); }
    std::uint32_t Count() const { return value; }
  };
  // Past this many nodes or leaf groups (a tree no file of sensible size holds), a node
  // counts as one without children.
  static constexpr std::uint32_t kMaxRayIndex = (1u << 27) - 1;
  struct RayBox {
    NiPoint3 min;
    NiPoint3 max;
  };
  // Inner nodes of the walked tree go no deeper than the reader allows.
  static constexpr std::uint32_t kMaxRayTreeDepth = kMaxTreeDepth;
  std::vector<RayNode> rayTree;
  std::vector<RayBox> rayBoxes;  // each node's box as read, by node index
  // What the ray-triangle test needs of a triangle that no ray changes, worked out once
  // from the vertices and the stored normal scale.
  struct RayTriangle {
    NiPoint3 a;        // corner A
    NiPoint3 normal;   // as GetTriangleNormal gives it; zero when a corner names no vertex
    NiPoint3 e1;       // B - A
    NiPoint3 e2;       // C - A
    float e11 = 0.0f;  // e1 . e1
    float e12 = 0.0f;  // e1 . e2
    float e22 = 0.0f;  // e2 . e2
    std::uint32_t flags = 0;
  };
  // Corner A and normal of four triangles side by side, by field (the edges apart, as most
  // tests end before they need them): a leaf's entries in order, four to a group, the last
  // group filled up with lanes of zero normal, which no ray hits.
  struct alignas(32) RayTriangleGroup {
    float ax[4], ay[4], az[4];
    float nx[4], ny[4], nz[4];
  };
  // Both edges of the same four triangles (the edge products are worked out again by each
  // test, in the same operations).
  struct alignas(32) RayEdgeGroup {
    float e1x[4], e1y[4], e1z[4];
    float e2x[4], e2y[4], e2z[4];
  };
  std::vector<RayTriangleGroup> rayGroups;
  std::vector<RayEdgeGroup> rayEdges;  // by group
  // By lane of rayGroups: the triangle index, and flag bits 0-7 for the ignore mask.
  std::vector<std::uint32_t> rayEntries;
  std::vector<std::uint8_t> rayFlags;
  // A static triangle as the physics world's collision tests read it, one cache line
  // each: corners A, B and C in lanes 0 to 2 and the normal (as GetTriangleNormal gives
  // it) in lane 3, by coordinate, then the flags. Built with the ray copy, by triangle
  // index; left empty when a corner names no vertex (only a tree built in code has one).
  struct alignas(64) CollisionTriangle {
    float x[4];
    float y[4];
    float z[4];
    std::uint32_t flags;
  };
  std::vector<CollisionTriangle> collisionTriangles;
  // Where a ray may begin the walk instead of at the root: a node that the walk from the
  // root reaches with nothing left to do on the way (each split on the way leaves the
  // ray's reach wholly on the origin's side, neither child of a node on the way has a box
  // of its own, and the root box holds the origin). The splits on the way bound the gate:
  // a ray whose reach lies strictly inside it starts at the node, whose box as read is the
  // box the walk would have cut for it.
  struct alignas(32) RayStart {
    float gateMin[3];
    float gateMax[3];
    std::uint32_t node = 0;
    // The leaf that holds the cell's centre, fetched ahead while the start node is read:
    // its first group (bits 5-31) and how many of its groups to fetch (bits 0-4; 0 when
    // the descent from the start node ends at no leaf).
    std::uint32_t leafHint = 0;
  };
  // A grid over the root box; each cell holds two starts for rays from that cell: the
  // deepest node whose gate holds the cell, then the deepest one whose gate holds the cell
  // grown by a cell on each side.
  std::vector<RayStart> rayStartCells;  // x fastest
  float rayGridMin[3] = {0.0f, 0.0f, 0.0f};
  float rayGridScale[3] = {0.0f, 0.0f, 0.0f};  // cells per unit
  std::uint32_t rayGridSize[3] = {0, 0, 0};
  // Every child's box lies within its parent's, so no triangle a node's subtree lists can
  // be hit outside the node's box: the walk may then skip what lies apart from the ray's
  // reach. A tree whose boxes do not nest is walked node by node, every box whose ray
  // (without its upper end) meets it entered, and has no start grid.
  bool rayTreeNested = true;
  void BuildRayTree();

  static CandidateList Candidates;
  static CollectedTriangleTable CollectedTriangles;
  static CollectedIdBaseState CollectedIdBase;
  // QuerySphere skips the meshes in this subtree (not counted).
  static NiAVObject* QueryExcludedSubtree;
  // The shape of the last ray cast's moving-mesh hit, else null (not counted).
  static NiTriShape* LastHitShape;

  NiPoint3 boxMin;
  NiPoint3 boxMax;
  std::vector<Triangle> triangles;
  std::vector<NiPoint3> vertices;  // world coordinates
  Node root;
  // The stored mesh lists as read: triangle indices and flags.
  std::vector<std::pair<std::vector<std::uint16_t>, std::vector<std::uint16_t>>> fileMeshLists;
  std::vector<std::uint32_t> meshLinkIds;
  NiBsp* next = nullptr;                                 // not counted
  std::vector<std::unique_ptr<MeshRecord>> meshRecords;  // an entry may be empty
  std::uint8_t kindsDirty = 1;
  std::uint32_t triangleIdBase = 0;  // set when the NiBsp joins the list

 protected:
  ~NiBsp() override;

 private:
  void ReadTreeNode(NiStream& stream, Node& node, std::uint32_t depth);
  void ReadTreeNodeHeader(NiStream& stream, Node& node);
};

}  // namespace zov::ni

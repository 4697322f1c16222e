#pragma once
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "scene/NiAVObject.h"

namespace zov::ni {

class NiTriShape;

// The static collision mesh of a level section, with a spatial tree over its triangles,
// and the moving meshes filed into that tree. Every loaded NiBsp is on one process-wide
// list and owns a range of triangle IDs.
class NiBsp : public NiAVObject {
 public:
  // Inner nodes deeper than this refuse the file.
  static constexpr std::uint32_t kMaxTreeDepth = 256;
  // Triangle IDs count in steps of one Triangle.
  static constexpr std::uint32_t kTriangleBytes = 20;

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

    NiPointer<NiTriShape> shape;
    MeshRecord* next = nullptr;  // next record filed at the same node
    Node* node = nullptr;
    NiPoint3 cachedCenter;
    float cachedRadius = 0.0f;
    std::int32_t kind = 0;                 // 0 until the kinds are evaluated; counts as ordinary
    std::vector<std::uint16_t> triangles;  // into the shape's triangle list
    std::vector<std::uint16_t> triangleFlags;
  };

  NiBsp();
  std::string_view GetClassName() const override { return "NiBsp"; }
  void ReadFromStream(NiStream& stream) override;
  void ResolveLinks(NiStream& stream) override;
  void VisitLinks(NiLinkVisitor& visitor) override;

  // The most recently loaded NiBsp; the others follow through `next`.
  static NiBsp* GetListHead();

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

#include "scene/NiBsp.h"

#include <algorithm>
#include <cstring>

#include "scene/NiGeometry.h"
#include "scene/NiLinkVisitor.h"
#include "scene/NiStream.h"

namespace zov::ni {

namespace {

NiBsp* g_listHead = nullptr;

// Each NiBsp owns this many bytes of triangle IDs, the ranges one below another from
// kIdTop down. The lowest range starts one range above 0, so that the collected triangles'
// IDs below the lowest tree never wrap.
constexpr std::uint32_t kIdRangeBytes = 0x400000;
constexpr std::uint32_t kIdTop = 0x80000000;

std::uint32_t ReadCount(NiStream& stream) {
  const std::int32_t count = stream.ReadI32();
  return count < 0 ? 0 : static_cast<std::uint32_t>(count);
}

}  // namespace

NiBsp::MeshRecord::~MeshRecord() { Unfile(); }

void NiBsp::MeshRecord::Unfile() {
  if (!node) return;
  for (MeshRecord** link = &node->meshList; *link; link = &(*link)->next) {
    if (*link == this) {
      *link = next;
      break;
    }
  }
  node = nullptr;
  next = nullptr;
}

NiBsp::NiBsp() = default;

NiBsp::~NiBsp() {
  for (NiBsp** link = &g_listHead; *link; link = &(*link)->next) {
    if (*link == this) {
      *link = next;
      break;
    }
  }
  // Records leave their nodes before the tree goes.
  meshRecords.clear();
}

NiBsp* NiBsp::GetListHead() { return g_listHead; }

void NiBsp::ReadTreeNodeHeader(NiStream& stream, Node& node) {
  node.kind = stream.ReadU32();
  stream.ReadPoint3(node.boxMin);
  stream.ReadPoint3(node.boxMax);
  node.split = stream.ReadFloat();
}

void NiBsp::ReadTreeNode(NiStream& stream, Node& start, std::uint32_t depth) {
  Node* node = &start;
  ReadTreeNodeHeader(stream, *node);
  // Child 1 continues the loop and child 0 recurses, so the recursion is as deep as the
  // tree, which the depth limit keeps small.
  while (node->kind != 3) {
    if (depth > kMaxTreeDepth || stream.GetErrorCode() != NiStream::kNoError ||
        stream.IsPastEnd()) {
      stream.SetError(NiStream::kErrorBadData, "NiBsp tree too deep");
      return;
    }
    node->children.resize(2);
    ++depth;
    ReadTreeNode(stream, node->children[0], depth);
    node = &node->children[1];
    ReadTreeNodeHeader(stream, *node);
  }
  std::int32_t count;
  std::memcpy(&count, &node->split, 4);
  if (count > 0 && stream.CheckCount(static_cast<std::uint32_t>(count), 4)) {
    node->entries.resize(static_cast<std::uint32_t>(count));
    stream.Read(node->entries.data(), std::uint64_t(count) * 4);
  }
}

void NiBsp::ReadFromStream(NiStream& stream) {
  NiAVObject::ReadFromStream(stream);
  stream.ReadPoint3(boxMin);
  stream.ReadPoint3(boxMax);
  const std::uint32_t triangleCount = ReadCount(stream);
  const std::uint32_t vertexCount = ReadCount(stream);
  triangles.clear();
  vertices.clear();
  if (stream.CheckCount(triangleCount, kTriangleBytes)) {
    triangles.resize(triangleCount);
    for (Triangle& triangle : triangles) {
      triangle.normalScale = stream.ReadFloat();
      triangle.a = stream.ReadU32();
      triangle.b = stream.ReadU32();
      triangle.c = stream.ReadU32();
      triangle.flags = stream.ReadU32();
    }
  }
  if (stream.CheckCount(vertexCount, sizeof(NiPoint3))) {
    vertices.resize(vertexCount);
    stream.Read(vertices.data(), std::uint64_t{vertexCount} * sizeof(NiPoint3));
  }
  root = Node{};
  ReadTreeNode(stream, root, 0);

  const std::uint32_t meshCount = ReadCount(stream);
  fileMeshLists.clear();
  if (stream.CheckCount(meshCount, 4)) {
    fileMeshLists.reserve(meshCount);
    for (std::uint32_t i = 0; i < meshCount; ++i) {
      const std::uint32_t n = ReadCount(stream);
      if (!stream.CheckCount(n, 4)) break;
      std::vector<std::uint16_t> indices(n);
      std::vector<std::uint16_t> flags(n);
      for (std::uint32_t j = 0; j < n; ++j) {
        indices[j] = stream.ReadU16();
        flags[j] = stream.ReadU16();
      }
      auto record = std::make_unique<MeshRecord>();
      record->triangles = indices;
      record->triangleFlags = flags;
      meshRecords.push_back(std::move(record));
      fileMeshLists.emplace_back(std::move(indices), std::move(flags));
    }
  }
  stream.ReadU32Array(meshLinkIds);

  // The queries index the vertices with the corners as stored, so a corner past the
  // vertex array refuses the file.
  const std::size_t cornerLimit = vertices.size();
  for (const Triangle& triangle : triangles) {
    if (triangle.a >= cornerLimit || triangle.b >= cornerLimit || triangle.c >= cornerLimit) {
      stream.SetError(NiStream::kErrorBadData, "NiBsp triangle corner out of range");
      break;
    }
  }
}

void NiBsp::ResolveLinks(NiStream& stream) {
  NiAVObject::ResolveLinks(stream);
  for (std::size_t i = 0; i < meshLinkIds.size(); ++i) {
    NiTriShape* shape = stream.ResolveLinkAs<NiTriShape>(meshLinkIds[i]);
    if (shape && i < meshRecords.size() && meshRecords[i] && meshRecords[i]->shape != shape) {
      meshRecords[i]->shape = shape;
    }
  }
  if (triangleIdBase == 0) {
    // The highest range no loaded tree holds: a stage streamed out gives its range back, so
    // a level whose stages come and go for hours never runs out of IDs.
    std::uint32_t base = kIdTop - kIdRangeBytes;
    for (NiBsp* bsp = g_listHead; bsp;) {
      if (bsp->triangleIdBase == base) {
        base -= kIdRangeBytes;
        bsp = g_listHead;
      } else {
        bsp = bsp->next;
      }
    }
    if (base < kIdRangeBytes) {
      stream.SetError(NiStream::kErrorBadData, "NiBsp: no triangle ID range left (too many collision trees loaded)");
      return;
    }
    if (static_cast<std::uint64_t>(triangles.size()) * kTriangleBytes > kIdRangeBytes) {
      stream.SetError(NiStream::kErrorBadData, "NiBsp: more triangles than a triangle ID range holds");
      return;
    }
    triangleIdBase = base;
    next = g_listHead;
    g_listHead = this;
    BuildRayTree();
  }
}

void NiBsp::VisitLinks(NiLinkVisitor& visitor) {
  NiAVObject::VisitLinks(visitor);
  for (std::unique_ptr<MeshRecord>& record : meshRecords) {
    if (record) visitor.Visit(record->shape);
  }
}

}  // namespace zov::ni

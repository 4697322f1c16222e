#include "scene/NiOutlineData.h"

#include "scene/NiStream.h"

namespace zov::ni {

NiOutlineData::NiOutlineData() = default;
NiOutlineData::~NiOutlineData() = default;

void NiOutlineData::ReadFromStream(NiStream& stream) {
  NiObject::ReadFromStream(stream);
  const std::int32_t edgeCount = stream.ReadI32();
  const std::int32_t faceCount = stream.ReadI32();
  const std::int32_t listCount = stream.ReadI32();
  edges.clear();
  faces.clear();
  vertexEdges.clear();
  // With any count 0 the file holds none of the arrays.
  if (edgeCount == 0 || faceCount == 0 || listCount == 0) return;
  const std::uint32_t e = edgeCount < 0 ? 0 : static_cast<std::uint32_t>(edgeCount);
  const std::uint32_t f = faceCount < 0 ? 0 : static_cast<std::uint32_t>(faceCount);
  const std::uint32_t v = listCount < 0 ? 0 : static_cast<std::uint32_t>(listCount);
  // The file stores an edge's faces first and a face's edges first.
  if (!stream.CheckCount(e, 8)) return;
  edges.resize(e);
  for (Edge& edge : edges) {
    edge.face1 = stream.ReadI16();
    edge.face2 = stream.ReadI16();
    edge.a = stream.ReadU16();
    edge.b = stream.ReadU16();
    edge.flags = 0;
  }
  if (!stream.CheckCount(f, 14)) return;
  faces.resize(f);
  for (Face& face : faces) {
    for (std::uint16_t& edge : face.edges) edge = stream.ReadU16();
    for (std::uint16_t& corner : face.corners) corner = stream.ReadU16();
    face.geometry = stream.ReadU16();
  }
  if (!stream.CheckCount(v, 4)) return;
  std::vector<std::uint32_t> lengths(v);
  stream.Read(lengths.data(), std::uint64_t{v} * 4);
  vertexEdges.resize(v);
  for (std::uint32_t i = 0; i < v; ++i) {
    if (!stream.CheckCount(lengths[i], 2)) return;
    vertexEdges[i].resize(lengths[i]);
    stream.Read(vertexEdges[i].data(), std::uint64_t{lengths[i]} * 2);
  }
  // The outline pass indexes the vertex lists with the edges' ends and the faces' corners,
  // and the edges with the faces' edges and the vertex lists' entries, unchecked: a file
  // naming anything past its lists is refused. An edge's faces are checked where used
  // (-1 names none).
  auto refusal = [&]() -> const char* {
    for (const Edge& edge : edges) {
      if (edge.a >= v || edge.b >= v) return "NiOutlineData edge end out of range";
    }
    for (const Face& face : faces) {
      for (std::uint16_t corner : face.corners) {
        if (corner >= v) return "NiOutlineData face corner out of range";
      }
      for (std::uint16_t edge : face.edges) {
        if (edge >= e) return "NiOutlineData face edge out of range";
      }
    }
    for (const std::vector<std::uint16_t>& list : vertexEdges) {
      for (std::uint16_t edge : list) {
        if (edge >= e) return "NiOutlineData vertex edge out of range";
      }
    }
    return nullptr;
  }();
  if (refusal) {
    stream.SetError(NiStream::kErrorBadData, refusal);
    edges.clear();
    faces.clear();
    vertexEdges.clear();
  }
}

}  // namespace zov::ni

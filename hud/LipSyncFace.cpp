#include "hud/LipSyncFace.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "base/CaseInsensitiveCompare.h"
#include "base/ReportNotPorted.h"
#include "hud/FileCursor.h"
#include "scene/NiExtraData.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiNode.h"
#include "scene/NiSwitchNode.h"
#include "scene/NiVKTObjects.h"

namespace zov::game {

namespace {

// The morph names in index order.
constexpr const char* kMorphNames[38] = {
    "NR", "NA", "NC", "NF", "NL", "NM", "NO", "NU", "AR", "AA", "AC", "AF", "AL",
    "AM", "AO", "AU", "HR", "HA", "HC", "HF", "HL", "HM", "HO", "HU", "EQ", "EW",
    "EE", "ER", "ET", "EY", "EU", "EI", "EZ", "EX", "EC", "EV", "EB", "EN"};

int RowOf(char letter) {
  switch (letter) {
    case 'N': return 0;
    case 'A': return 1;
    case 'H': return 2;
    case 'E': return 3;
    default: return -1;
  }
}

bool EndsWithMesh(const std::string& name) {
  return name.size() > 4 && EqualsIgnoreCase(std::string_view(name).substr(name.size() - 5), "_Mesh");
}

ni::NiGeometry* FirstGeometry(ni::NiAVObject* object) {
  if (auto* geometry = dynamic_cast<ni::NiGeometry*>(object)) return geometry;
  if (auto* node = dynamic_cast<ni::NiNode*>(object)) {
    for (const auto& child : node->GetChildren()) {
      if (ni::NiGeometry* found = FirstGeometry(child.Get())) return found;
    }
  }
  return nullptr;
}

ni::NiAVObject* FindFaceNode(ni::NiAVObject* characterNode) {
  if (auto* node = dynamic_cast<ni::NiNode*>(characterNode)) {
    for (const auto& child : node->GetChildren()) {
      if (dynamic_cast<ni::NiNode*>(child.Get()) != nullptr && EndsWithMesh(child->name)) return child.Get();
    }
  }
  ni::NiGeometry* geometry = FirstGeometry(characterNode);
  if (geometry == nullptr) return nullptr;
  return geometry->GetParent();
}

// Depth first, the geometries under the node; LOD nodes' subtrees are not visited.
template <class Visit>
void ForEachGeometry(ni::NiAVObject* object, Visit&& visit) {
  if (object == nullptr) return;
  if (auto* geometry = dynamic_cast<ni::NiGeometry*>(object)) {
    if (geometry->data) visit(*geometry, *geometry->data);
    return;
  }
  if (dynamic_cast<ni::NiLODNode*>(object) != nullptr) return;
  if (auto* node = dynamic_cast<ni::NiNode*>(object)) {
    for (const auto& child : node->GetChildren()) ForEachGeometry(child.Get(), visit);
  }
}

bool IsEyeMarked(const ni::NiGeometry& geometry) {
  for (const ni::NiExtraData* extra = geometry.extraData.Get(); extra != nullptr; extra = extra->next.Get()) {
    auto* text = dynamic_cast<const ni::NiStringExtraData*>(extra);
    if (text != nullptr && EqualsIgnoreCase(text->text, "NiData_EYEHERE=")) return true;
  }
  return false;
}

FaceMesh ReadMeshRecord(FileCursor& in) {
  FaceMesh mesh;
  std::uint32_t kind = in.U32();
  std::uint32_t count = in.U32();
  if (count > 0) {
    if (kind == 1) {
      mesh.positions.resize(in.Bounded(count, 12));
      for (ni::NiPoint3& p : mesh.positions) {
        p.x = in.F32();
        p.y = in.F32();
        p.z = in.F32();
      }
      in.Skip(static_cast<std::size_t>(count - mesh.positions.size()) * 12);
      mesh.vertexCount = static_cast<std::int32_t>(mesh.positions.size());
      std::uint32_t sets = in.U32();
      for (std::uint32_t s = 0; s < sets && !in.AtEnd(); ++s) {
        std::int32_t offset = in.I32();
        std::uint32_t pairs = in.U32();
        FaceMesh::TexCoords coords(in.Bounded(pairs, 8));
        for (auto& uv : coords) {
          uv.first = in.F32();
          uv.second = in.F32();
        }
        in.Skip(static_cast<std::size_t>(pairs - coords.size()) * 8);
        mesh.textureSets[offset] = std::move(coords);
      }
    } else {
      mesh.deltas.resize(in.Bounded(count, 8));
      for (FaceMesh::Delta& d : mesh.deltas) {
        d.vertex = in.U16();
        d.dx = in.I16();
        d.dy = in.I16();
        d.dz = in.I16();
      }
      in.Skip(static_cast<std::size_t>(count - mesh.deltas.size()) * 8);
      mesh.vertexCount = static_cast<std::int32_t>(mesh.deltas.size());
    }
  }
  mesh.scale = in.F32();
  return mesh;
}

// The rest mesh from the geometry under the face node, with the eye geometries' texture
// coordinates; false when the vertex copy does not give the counted number.
bool CaptureRestMesh(ni::NiAVObject* faceNode, const std::vector<std::uint32_t>& eyeOffsets, FaceMesh& mesh) {
  std::size_t counted = 0;
  ForEachGeometry(faceNode, [&](ni::NiGeometry&, ni::NiGeometryData& data) { counted += data.vertexCount; });
  if (faceNode != nullptr) faceNode->UpdateDownward(0.0f, true);
  mesh.positions.clear();
  mesh.positions.reserve(counted);
  ForEachGeometry(faceNode, [&](ni::NiGeometry&, ni::NiGeometryData& data) {
    std::size_t n = std::min<std::size_t>(data.vertexCount, data.vertices.size());
    mesh.positions.insert(mesh.positions.end(), data.vertices.begin(), data.vertices.begin() + n);
  });
  if (mesh.positions.size() != counted) return false;
  mesh.vertexCount = static_cast<std::int32_t>(counted);

  std::uint32_t offset = 0;
  ForEachGeometry(faceNode, [&](ni::NiGeometry& geometry, ni::NiGeometryData& data) {
    bool eye = eyeOffsets.empty()
                   ? IsEyeMarked(geometry)
                   : std::find(eyeOffsets.begin(), eyeOffsets.end(), offset) != eyeOffsets.end();
    if (eye) {
      std::size_t n = std::min<std::size_t>(data.vertexCount, data.textureSetCount > 0 ? data.textureCoords.size() : 0);
      FaceMesh::TexCoords& coords = mesh.textureSets[static_cast<std::int32_t>(offset)];
      coords.resize(n);
      for (std::size_t i = 0; i < n; ++i) coords[i] = {data.textureCoords[i].u, data.textureCoords[i].v};
    }
    offset += data.vertexCount;
  });
  return true;
}

}  // namespace

LipSyncFace::LipSyncFace() {
  std::memset(table_, 0xFF, sizeof(table_));
  // Rows N, A and H hold eight names each, in that order; the E row the rest.
  for (int i = 0; i < 38; ++i) {
    const int row = i < 24 ? i / 8 : 3;
    table_[row][static_cast<std::uint8_t>(kMorphNames[i][1])] = static_cast<std::uint8_t>(i);
  }
}

LipSyncFace::~LipSyncFace() = default;

std::unique_ptr<LipSyncFace> LipSyncFace::Load(const ni::NiVKTFileObject* file, ni::NiAVObject* characterNode) {
  if (file == nullptr) return nullptr;
  auto face = std::make_unique<LipSyncFace>();
  ni::NiAVObject* faceNode = FindFaceNode(characterNode);

  FileCursor in(file->file);
  char header[32];
  // Fewer than 32 bytes count as an all-zero header.
  if (file->file.size() < 32) {
    std::memset(header, 0, sizeof(header));
    in.Skip(32);
  } else {
    in.Header(header);
  }
  if (FileCursor::HeaderIs(header, "LipSyncFaceFile v1.11")) {
    face->version = 4;
  } else if (FileCursor::HeaderIs(header, "LipSyncFaceFile v1.1")) {
    face->version = 3;
  } else if (FileCursor::HeaderIs(header, "LipSyncFaceFile v1.03")) {
    face->version = 2;
  } else if (FileCursor::HeaderIs(header, "LipSyncFaceFile v1.02")) {
    face->version = 1;
  } else {
    return nullptr;
  }
  if (face->version >= 2) face->mode = in.U32();

  bool haveRest = false;
  FaceMesh rest;
  bool fromScene = face->version == 3;
  if (face->version == 4) {
    if (in.U32() != 0) {
      rest = ReadMeshRecord(in);
      haveRest = true;
    } else {
      fromScene = true;
    }
  }
  if (fromScene) {
    std::uint32_t n = in.U32();
    std::vector<std::uint32_t> eyeOffsets(in.Bounded(n, 4));
    for (auto& offset : eyeOffsets) offset = in.U32();
    in.Skip(static_cast<std::size_t>(n - eyeOffsets.size()) * 4);
    haveRest = CaptureRestMesh(faceNode, eyeOffsets, rest);
  }

  std::uint32_t m = in.U32();
  if (!haveRest) {
    ReportNotPorted(
        "LipSyncFace::Load: LipSync_BuildMorph 0x000A1110 (a v1.02 / v1.03 face, or no morph from the "
        "vertex indices)");
    return nullptr;
  }
  face->morphs.push_back(rest);
  face->working = std::move(rest);
  // A negative count gives no targets; targets wholly past the end of the file are not made.
  if (static_cast<std::int32_t>(m) > 0) {
    for (std::uint32_t i = 0; i < m && !in.AtEnd(); ++i) face->morphs.push_back(ReadMeshRecord(in));
  }
  face->node = faceNode;
  return face;
}

int LipSyncFace::MorphIndex(char row, std::uint8_t column) const {
  int r = RowOf(row);
  if (r < 0) return -1;
  std::uint8_t index = table_[r][column];
  return index == 0xFF ? -1 : index;
}

void LipSyncFace::ResetToRest() {
  if (morphs.empty()) return;
  const FaceMesh& rest = morphs[0];
  std::copy(rest.positions.begin(), rest.positions.begin() + std::min(rest.positions.size(), working.positions.size()),
            working.positions.begin());
  // Copied set by set into the working sets, which keep their storage: a frame of lip
  // sync allocates nothing.
  bool sameSets = working.textureSets.size() == rest.textureSets.size();
  if (sameSets) {
    auto to = working.textureSets.begin();
    for (auto from = rest.textureSets.begin(); from != rest.textureSets.end(); ++from, ++to) {
      if (to->first != from->first) {
        sameSets = false;
        break;
      }
      to->second.assign(from->second.begin(), from->second.end());
    }
  }
  if (!sameSets) working.textureSets = rest.textureSets;
}

void LipSyncFace::ApplyMorph(int index, float weight) {
  if (index < 0 || static_cast<std::size_t>(index) >= morphs.size() || weight == 0.0f) return;
  const FaceMesh& target = morphs[index];
  const std::size_t vertices = working.positions.size();
  const std::size_t n = std::min(target.deltas.size(), static_cast<std::size_t>(std::max(target.vertexCount, 0)));
  for (std::size_t i = 0; i < n; ++i) {
    const FaceMesh::Delta& d = target.deltas[i];
    if (d.vertex >= vertices) break;
    ni::NiPoint3& p = working.positions[d.vertex];
    p.x += d.dx * weight / target.scale;
    p.y += d.dy * weight / target.scale;
    p.z += d.dz * weight / target.scale;
  }
}

void LipSyncFace::BlendMouth(float axis, std::uint8_t p1, float w1, std::uint8_t p2, float w2) {
  const float g = std::fabs(axis);
  const char side = axis < 0.0f ? 'A' : 'H';
  auto apply = [this](char row, std::uint8_t column, float weight) {
    int index = MorphIndex(row, column);
    if (index > 0) ApplyMorph(index, weight);
  };
  apply(side, 'R', (1.0f - w1 + (1.0f - w2)) * g * 0.5f);
  apply(side, p1, g * w1 * 0.5f);
  apply(side, p2, g * w2 * 0.5f);
  apply('N', p1, (1.0f - g) * w1);
  apply('N', p2, (1.0f - g) * w2);
}

void LipSyncFace::WriteToScene() {
  ni::NiAVObject* faceNode = node.Get();
  const std::size_t total = working.positions.size();
  std::size_t offset = 0;
  ForEachGeometry(faceNode, [&](ni::NiGeometry&, ni::NiGeometryData& data) {
    if (offset >= total) return;
    const std::size_t count = std::min<std::size_t>(data.vertexCount, data.vertices.size());
    const std::size_t n = std::min(count, total - offset);
    const ni::NiPoint3* src = working.positions.data() + offset;
    std::size_t j = 0;
    while (j < n && data.vertices[j].x == src[j].x && data.vertices[j].y == src[j].y &&
           data.vertices[j].z == src[j].z) {
      ++j;
    }
    if (j < n) {
      std::copy(src + j, src + n, data.vertices.begin() + j);
      data.changeFlags |= ni::NiGeometryData::kVerticesChanged;
    }
    offset += n;
  });

  if (working.textureSets.empty()) return;
  std::int32_t vertexOffset = 0;
  ForEachGeometry(faceNode, [&](ni::NiGeometry&, ni::NiGeometryData& data) {
    auto set = working.textureSets.find(vertexOffset);
    if (set != working.textureSets.end()) {
      std::size_t n = std::min({set->second.size(), static_cast<std::size_t>(data.vertexCount),
                                data.textureSetCount > 0 ? data.textureCoords.size() : std::size_t{0}});
      for (std::size_t i = 0; i < n; ++i) {
        data.textureCoords[i].u = set->second[i].first + working.textureOffsetU;
        data.textureCoords[i].v = set->second[i].second + working.textureOffsetV;
      }
      data.changeFlags |= ni::NiGeometryData::kTextureCoordsChanged;
    }
    vertexOffset += data.vertexCount;
  });
}

}  // namespace zov::game

// The per-frame outline pass: facing classification of the edge graph, projection,
// polylines and the pooled screen-polygon batches they are drawn in.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/QSort.h"
#include "base/ReportNotPorted.h"
#include "scene/NiCamera.h"
#include "scene/NiCullContext.h"
#include "scene/NiExtraData.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiOutline.h"
#include "scene/NiOutlineData.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiScreenPolygon.h"
#include "scene/NiSkinInstance.h"
#include "scene/NiSourceTexture.h"
#include "scene/NiTexturingProperty.h"

namespace zov::ni {

namespace {

// The low four bits of an edge's flags hold the facing sum that DrawEdges builds up. kInterior and
// kNone are set by ParseExtraData and survive the per-frame mask 0x70. kDraw marks an edge that
// still waits to be put into a line this frame.
constexpr std::uint16_t kInterior = 0x10;
constexpr std::uint16_t kNone = 0x20;
constexpr std::uint16_t kDraw = 0x80;
// Two vertices are needed per chain point, so a full chain of 100 points takes 200 and fits an
// empty batch. A kChain above 202 would let a chain outgrow every batch.
constexpr std::uint32_t kBatchVertices = 404;
constexpr std::uint32_t kPoolSize = 10240;
constexpr int kChain = 100;
// Vertices this close to the camera plane (or behind it) cannot be projected.
constexpr float kMinW = 1e-5f;

// 0 turns the outlines off. Only 2 hands the filled batches to the camera; other non-zero values
// still run the pass but submit nothing.
int outlineMode = 2;
// Borrowed from the caller and read again at each use, so the pointed-to value must outlive its
// use here. Null means a width of 640.
const int* logicalWidth = nullptr;
// Scratch arrays shared by all outlines and only ever grown, so they can be longer than the
// current outline needs. Their contents hold for one OnVisible call; DrawEdges replaces the world
// positions of the vertices it needs with screen positions in place.
std::vector<NiPoint3> worldVertices;
std::vector<std::uint8_t> usedMarks;
std::vector<std::uint8_t> visibleFlags;
// Where the geometry being processed is to write its world vertices, and how many fit. OnVisible
// sets both before each geometry and takes a target that has become null as the sign that the
// geometry was drawn.
NiPoint3* vertexTarget = nullptr;
std::size_t vertexTargetRoom = 0;
std::vector<NiPointer<NiScreenPolygon>> pool;
std::uint32_t poolIndex = 0;  // batches taken this frame
// Points into the pool, which owns the reference. currentUsed counts the vertices already given
// out from this batch.
NiScreenPolygon* currentBatch = nullptr;
std::uint32_t currentUsed = 0;

int LogicalWidth() { return logicalWidth ? *logicalWidth : 640; }

bool IsOutlinable(const NiAVObject* object) {
  const std::string_view name = object->GetClassName();
  return name == "NiTriShape" || name == "NiTriStrips";
}

bool IsTriangleBased(const NiGeometryData* data) {
  if (!data) return false;
  const std::string_view name = data->GetClassName();
  return name == "NiTriShapeData" || name == "NiTriStripsData";
}

// OnVisible and DrawEdges step through the joined vertex numbering with this count. It must follow
// the same rule as the offsets in BuildData, or the vertices of later geometries would shift.
std::uint32_t OutlinedVertexCount(const NiGeometry& geometry) {
  return IsTriangleBased(geometry.data.Get()) ? geometry.data->vertexCount : 0u;
}

bool HasTextPrefix(const NiObjectNET& object, std::string_view prefix) {
  for (const NiExtraData* e = object.extraData.Get(); e; e = e->next.Get()) {
    if (e->GetClassName() != "NiStringExtraData") continue;
    if (static_cast<const NiStringExtraData*>(e)->text.starts_with(prefix)) return true;
  }
  return false;
}

void BlankFrom(NiScreenPolygon& batch, std::uint32_t from) {
  for (std::uint32_t i = from; i < kBatchVertices; ++i) {
    batch.positions[i] = {};
    batch.colors[i] = {};
  }
}

// Pooled batches are reused, so their tail can still hold vertices of an earlier frame and has to
// be cleared. The clearing starts with the last pair in use: with 10 vertices used, entries 8 to
// 403 are reset.
void HandOver(NiScreenPolygon* batch, std::uint32_t used, NiCamera* camera) {
  BlankFrom(*batch, used >= 2 ? used - 2 : 0);
  if (camera) camera->AddScreenPolygon(batch);
}

struct Strip {
  NiPoint3* positions;
  NiTexCoord* coords;
};

// Reserves c consecutive vertices in the current batch, moving on to the next pooled batch when
// they don't fit: with 300 used, a request for 200 hands over the batch and starts another. c must
// be at least 2, as c - 2 is unsigned, and at most kBatchVertices. The caller fills in positions
// and texture coordinates.
Strip AllocateStrip(NiCamera* camera, std::uint32_t c, float r, float g, float b) {
  for (;;) {
    if (currentBatch && currentUsed + c <= kBatchVertices) {
      for (std::uint32_t i = currentUsed; i + 2 < currentUsed + c; ++i) currentBatch->colors[i] = {r, g, b, 1.0f};
      // The last pair of a strip gets the default colour instead of the line colour, because the
      // strips of several chains follow one another in the same batch.
      for (std::uint32_t i = currentUsed + c - 2; i < currentUsed + c; ++i) currentBatch->colors[i] = {};
      const Strip strip{&currentBatch->positions[currentUsed], &currentBatch->textureCoords[currentUsed]};
      currentUsed += c;
      return strip;
    }
    if (currentBatch && outlineMode == 2) HandOver(currentBatch, currentUsed, camera);
    currentBatch = nullptr;
    if (pool.size() < kPoolSize) pool.resize(kPoolSize);
    if (poolIndex >= kPoolSize) {
      // An exhausted pool overwrites the start of its first batch.
      return {&pool[0]->positions[0], &pool[0]->textureCoords[0]};
    }
    NiPointer<NiScreenPolygon>& slot = pool[poolIndex++];
    // Batches are created on first need and then kept for later frames. The properties attached
    // here are the shared objects, so later changes to those reach existing batches too.
    if (!slot) {
      const std::vector<NiPoint3> positions(kBatchVertices);
      const std::vector<NiTexCoord> coords(kBatchVertices);
      const std::vector<NiColorA> colors(kBatchVertices, NiColorA{0.0f, 0.0f, 0.0f, 0.6f});
      slot = NiNew<NiScreenPolygon>(static_cast<std::uint16_t>(kBatchVertices), positions.data(), coords.data(),
                                    colors.data());
      for (const NiPointer<NiProperty>& property : NiOutline::GetSharedProperties()) slot->AttachProperty(property.Get());
      slot->strip = 1;
      slot->afterScene = 1;
    }
    currentBatch = slot.Get();
    currentUsed = 0;
  }
}

// index is the vertex this one is welded to and changes during the weld; original keeps its place
// in the joined numbering after sorting. The sort finds its key by byte offset, so y must stay the
// second float.
struct WeldRecord {
  float x, y, z;  // y is the sort key at byte 4
  std::uint32_t index;
  std::uint32_t original;
};

struct Point2 {
  float x = 0.0f, y = 0.0f;
};

// Unit direction in the x-y plane. Two points at the same place give (1, 0), which avoids a
// division by zero.
Point2 Direction(const NiPoint3& from, const NiPoint3& to) {
  const float dx = to.x - from.x, dy = to.y - from.y;
  const float length = std::sqrt(dx * dx + dy * dy);
  if (length == 0.0f) return {1.0f, 0.0f};
  return {dx / length, dy / length};
}

}  // namespace

NiPoint3* NiOutline::GetVertexTarget(std::size_t& room) {
  room = vertexTargetRoom;
  return vertexTarget;
}

// Whoever has filled the target must call this, since OnVisible counts a geometry as visible only
// if its target was cleared.
void NiOutline::ClearVertexTarget() {
  vertexTarget = nullptr;
  vertexTargetRoom = 0;
}

int& NiOutline::OutlineMode() { return outlineMode; }

void NiOutline::SetLogicalScreenWidth(const int* width) { logicalWidth = width; }

// Built once, on the first call. SetupSharedProperties casts the entries by position, so their
// order must not change.
const std::vector<NiPointer<NiProperty>>& NiOutline::GetSharedProperties() {
  static const std::vector<NiPointer<NiProperty>> properties = [] {
    auto vertexColor = NiNew<NiVertexColorProperty>();
    vertexColor->sourceMode = 0;
    vertexColor->lightingMode = 1;
    auto depth = NiNew<NiZBufferProperty>();
    depth->flags = 3;
    depth->testFunction = 3;
    auto texturing = NiNew<NiTexturingProperty>();
    auto alpha = NiNew<NiAlphaProperty>();
    alpha->flags = 0x00EC;
    auto shade = NiNew<NiShadeProperty>();
    shade->flags = 1;
    return std::vector<NiPointer<NiProperty>>{vertexColor, depth, texturing, alpha, shade};
  }();
  return properties;
}

// Changes the shared objects themselves, so batches that already carry them are affected as well.
// A null texture leaves the texturing property as it was.
void NiOutline::SetupSharedProperties(NiSourceTexture* texture) {
  const auto& properties = GetSharedProperties();
  auto* vertexColor = static_cast<NiVertexColorProperty*>(properties[0].Get());
  vertexColor->sourceMode = 1;
  vertexColor->lightingMode = 0;
  properties[1]->flags = 1;  // test on, write off
  if (texture) {
    auto* texturing = static_cast<NiTexturingProperty*>(properties[2].Get());
    texturing->SetBaseTexture(texture);
    texturing->maps[0].filterMode = 1;
    texturing->applyMode = 2;
  }
  properties[3]->flags = 0x00ED;
  properties[4]->flags = 0;
}

void NiOutline::SetFadeBelow(NiAVObject* object, float factor) {
  if (!object) return;
  // The walk ends at the first outline on each branch, so an outline nested below another one does
  // not receive the factor.
  if (object->GetClassName() == "NiOutline") {
    static_cast<NiOutline*>(object)->fadeFactor = factor;
    return;
  }
  auto* node = dynamic_cast<NiNode*>(object);
  if (!node) return;
  for (const NiPointer<NiAVObject>& child : node->GetChildren()) SetFadeBelow(child.Get(), factor);
}

// Makes the whole pool available again and drops a batch that was not flushed. The camera was
// given the pooled objects themselves, so it must be done with them before they are filled anew.
void NiOutline::ResetFrame() {
  poolIndex = 0;
  currentBatch = nullptr;
  currentUsed = 0;
}

// Hands over the last, partly filled batch, which AllocateStrip would submit only once the next
// strip no longer fits. Call it after the last outline for a camera; otherwise strips meant for
// the next camera would land in the same batch.
void NiOutline::FlushBatch(NiCamera* camera) {
  if (outlineMode != 2 || !currentBatch) return;
  HandOver(currentBatch, currentUsed, camera);
  currentBatch = nullptr;
  currentUsed = 0;
}

// Gives each node with outlinable children an outline, then descends into the children. Null and
// non-node objects end the recursion at the cast.
void NiOutline::InsertOutlines(NiAVObject* object) {
  auto* node = dynamic_cast<NiNode*>(object);
  if (!node) return;
  // Detaching the node from its parent below may release the last other reference to it.
  const NiPointer<NiNode> hold(node);
  const std::uint32_t slots = node->GetArrayCount();
  bool outlinable = false;
  for (std::uint32_t i = 0; i < slots; ++i) {
    const NiAVObject* child = node->GetAt(i);
    outlinable = outlinable || (child && IsOutlinable(child));
  }
  NiNode* current = node;
  NiPointer<NiOutline> outline;
  if (outlinable) {
    outline = NiNew<NiOutline>();
    if (node->controllers) {
      // An animated node keeps its transform and controllers; the outline goes between
      // it and its former children.
      for (std::uint32_t i = 0; i < slots; ++i) {
        NiAVObject* child = node->GetAt(i);
        if (!child) continue;
        // The local reference keeps the child alive between leaving the node and joining the
        // outline.
        const NiPointer<NiAVObject> moved = node->DetachChild(child);
        outline->AttachChild(moved.Get(), true);
      }
      node->AttachChild(outline.Get(), true);
    } else {
      node->CopyInto(outline.Get());
      if (NiNode* parent = node->GetParent()) {
        parent->DetachChild(node);
        parent->AttachChild(outline.Get(), true);
      }
    }
    // This has to wait until the outline hangs in the tree: CollectGeometry searches the parents
    // for a marker, and its result is kept.
    outline->BuildData();
    current = outline.Get();
  }
  for (std::uint32_t j = 0; j < slots; ++j) InsertOutlines(current->GetAt(j));
}

void NiOutline::CollectGeometry() {
  // A list that has entries is kept, so children attached later are not picked up. The entries
  // follow child order, which OnVisible relies on.
  if (!outlinedGeometry.empty()) return;
  for (const NiPointer<NiAVObject>& child : GetChildren()) {
    if (!child || !IsOutlinable(child.Get())) continue;
    auto* geometry = static_cast<NiGeometry*>(child.Get());
    NiProperty* alpha = nullptr;
    for (const NiPointer<NiProperty>& property : geometry->properties) {
      if (property && property->GetClassName() == "NiAlphaProperty") {
        alpha = property.Get();
        break;
      }
    }
    bool noSort = false;
    // The marker counts on the geometry itself or on any of its ancestors.
    for (const NiAVObject* at = geometry; at && !noSort; at = at->GetParent()) {
      noSort = HasTextPrefix(*at, "NiData_OutlineNoSort");
    }
    if (noSort && alpha) alpha->flags |= 0x2000;
    // Geometry whose alpha flags have bit 0 set is left out unless 0x2000 is set as well, which
    // the marker has just done where it was found.
    if (alpha && (alpha->flags & 1) && !(alpha->flags & 0x2000)) continue;
    outlinedGeometry.emplace_back(geometry);
  }
  zPriorities.assign(outlinedGeometry.size(), 0.0f);
}

// Returns an edge that runs the opposite way, as neighbours with the same winding traverse it, and
// still has room for a second face. After face (0, 1, 2), face (1, 0, 3) shares edge 0-1. The
// reversed copy (0, 2, 1) shares nothing, because the first face already contains its third
// corner. The scan is linear over all edges, so building costs grow quadratically.
std::uint16_t NiOutline::FindOrAddEdge(std::uint16_t s, std::uint16_t t, std::uint16_t c) {
  for (std::size_t i = 0; i < data->edges.size(); ++i) {
    const NiOutlineData::Edge& edge = data->edges[i];
    if (edge.a != t || edge.b != s || edge.face2 != -1) continue;
    if (edge.face1 == -1) {
      ReportNotPorted("NiOutline::FindOrAddEdge: a degenerate triangle reads the face before the array (UB)");
      continue;
    }
    const NiOutlineData::Face& face = data->faces[edge.face1];
    if (face.corners[0] != c && face.corners[1] != c && face.corners[2] != c) return static_cast<std::uint16_t>(i);
  }
  data->edges.push_back({s, t, -1, -1, 0});
  return static_cast<std::uint16_t>(data->edges.size() - 1);
}

// Builds the graph in four steps: gather world positions, weld near ones, renumber the triangles,
// then link faces and edges. All geometries share one numbering, in list order. A welded vertex
// keeps the number of one of its members, so the graph can index worldVertices directly.
void NiOutline::BuildData() {
  CollectGeometry();
  data = NiNew<NiOutlineData>();
  std::vector<WeldRecord> records;
  for (const NiPointer<NiGeometry>& geometry : outlinedGeometry) {
    if (!IsTriangleBased(geometry->data.Get())) {
      ReportNotPorted("NiOutline::BuildData: a listed geometry without tri-based data");
      continue;
    }
    geometry->UpdateDownward(0.0f, true);
    const NiGeometryData& vertices = *geometry->data;
    for (std::uint32_t v = 0; v < vertices.vertexCount; ++v) {
      // World positions are compared so that vertices of different geometries can weld. A vertex
      // missing from the array is taken as the origin, which keeps the numbering in step with
      // vertexCount.
      const NiPoint3 p = geometry->world * (v < vertices.vertices.size() ? vertices.vertices[v] : NiPoint3{});
      const auto index = static_cast<std::uint32_t>(records.size());
      records.push_back({p.x, p.y, p.z, index, index});
    }
  }
  const auto total = static_cast<std::uint32_t>(records.size());
  std::vector<std::uint32_t> remap(total);
  for (std::uint32_t v = 0; v < total; ++v) remap[v] = v;
  // Sorting by y lets the inner loop stop at the first record more than 0.001 away instead of
  // comparing every pair.
  if (total >= 2) QSort(records.data(), records.size(), sizeof(WeldRecord), CompareFloatKeys);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const WeldRecord& a = records[i];
    for (std::size_t j = i + 1; j < records.size() && std::fabs(a.y - records[j].y) <= 0.001f; ++j) {
      WeldRecord& b = records[j];
      const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
      if (dx * dx + dy * dy + dz * dz < 1.0000001e-6f) {
        // Passing on a.index rather than a.original makes welds chain: three points in a row,
        // 0.0008 apart in y, all get one index although the outer two are 0.0016 apart.
        remap[b.original] = a.index;
        b.index = a.index;
      }
    }
  }

  // Turns the vertex numbers of one geometry into joined ones: with 8 vertices in the first
  // geometry, vertex 2 of the second is number 10. It also advances past geometry whose triangles
  // are not read.
  std::uint32_t offset = 0;
  for (std::size_t g = 0; g < outlinedGeometry.size(); ++g) {
    const NiGeometryData* geometryData = outlinedGeometry[g]->data.Get();
    if (!IsTriangleBased(geometryData)) continue;
    if (geometryData->GetClassName() != "NiTriShapeData") {
      ReportNotPorted("NiOutline::BuildData: the triangles of a non-NiTriShapeData");
    } else {
      const auto& shape = *static_cast<const NiTriShapeData*>(geometryData);
      for (std::uint32_t k = 0; k < shape.triangleCount; ++k) {
        NiOutlineData::Face face;
        bool inside = true;
        for (std::uint32_t corner = 0; corner < 3; ++corner) {
          const std::size_t entry = 3 * k + corner;
          const std::uint32_t vertex = (entry < shape.triangleList.size() ? shape.triangleList[entry] : 0u) + offset;
          // A damaged index past the vertices would address outside the welded space.
          inside = inside && vertex < total;
          face.corners[corner] = static_cast<std::uint16_t>(inside ? remap[vertex] : 0);
        }
        if (!inside) continue;
        face.geometry = static_cast<std::uint16_t>(g);
        data->faces.push_back(face);
      }
    }
    offset += geometryData->vertexCount;
  }

  // FindOrAddEdge looks at the corners of faces already linked, so all faces must exist before
  // this loop, and each face is entered in its edges only after its three lookups.
  for (std::size_t f = 0; f < data->faces.size(); ++f) {
    NiOutlineData::Face& face = data->faces[f];
    const std::uint16_t* c = face.corners;
    face.edges[0] = FindOrAddEdge(c[0], c[1], c[2]);
    face.edges[1] = FindOrAddEdge(c[1], c[2], c[0]);
    face.edges[2] = FindOrAddEdge(c[2], c[0], c[1]);
    for (std::uint16_t e : face.edges) {
      NiOutlineData::Edge& edge = data->edges[e];
      if (edge.face1 == -1) {
        edge.face1 = static_cast<std::int16_t>(f);
      } else if (edge.face2 == -1) {
        edge.face2 = static_cast<std::int16_t>(f);
      }
    }
  }
  // There is one list per original vertex, empty for those welded away. OnVisible and DrawEdges
  // use its size as the vertex total.
  data->vertexEdges.assign(total, {});
  for (std::size_t e = 0; e < data->edges.size(); ++e) {
    data->vertexEdges[data->edges[e].a].push_back(static_cast<std::uint16_t>(e));
    data->vertexEdges[data->edges[e].b].push_back(static_cast<std::uint16_t>(e));
  }
}

// Runs once per graph, guarded by needsParse, and turns the text markers of each geometry into
// edge flags. If a geometry carries several markers of one kind, the last in its list wins.
void NiOutline::ParseExtraData() {
  if (!data || !data->needsParse) return;
  const std::size_t count = outlinedGeometry.size();
  data->colors.resize(count, NiColorA{0.0f, 0.0f, 0.0f, 1.0f});
  zPriorities.assign(count, 0.0f);
  std::vector<int> modes(count, 1);
  for (std::size_t g = 0; g < count; ++g) {
    for (const NiExtraData* e = outlinedGeometry[g]->extraData.Get(); e; e = e->next.Get()) {
      if (e->GetClassName() != "NiStringExtraData") continue;
      const std::string& text = static_cast<const NiStringExtraData*>(e)->text;
      if (text.starts_with("NiData_OutlineInterior")) {
        modes[g] = 2;
      } else if (text.starts_with("NiData_OutlineNoInterior")) {
        modes[g] = 3;
      } else if (text.starts_with("NiData_OutlineNone")) {
        modes[g] = 0;
      } else if (text.starts_with("NiData_Zprio")) {
        float value = 0.0f;
        // 12 is the length of the prefix. Text that does not start with a number leaves the
        // priority at 0.
        if (std::sscanf(text.c_str() + 12, "%f", &value) == 1) zPriorities[g] = value;
      } else if (text.starts_with("NiData_OutlineColor=")) {
        // The colour is one decimal number with three digits per channel: 255128000 gives 255, 128
        // and 0, so red 1.0, green about 0.5 and blue 0. Text without a number gives black.
        const long long d = std::strtoll(text.c_str() + 20, nullptr, 10);
        data->colors[g] = {static_cast<float>(d / 1000000) / 255.0f, static_cast<float>((d % 1000000) / 1000) / 255.0f,
                           static_cast<float>(d % 1000) / 255.0f, 1.0f};
      }
    }
  }
  for (NiOutlineData::Edge& edge : data->edges) {
    if (edge.face1 < 0 || static_cast<std::size_t>(edge.face1) >= data->faces.size()) continue;
    const std::uint16_t g1 = data->faces[edge.face1].geometry;
    std::uint16_t g2 = g1;
    int m = g1 < count ? modes[g1] : 1;
    if (edge.face2 >= 0 && static_cast<std::size_t>(edge.face2) < data->faces.size()) {
      g2 = data->faces[edge.face2].geometry;
      // The higher mode wins between two geometries, so kNone needs mode 0 on both sides, and mode
      // 3 beside mode 2 keeps the interior flag off.
      m = std::max(m, g2 < count ? modes[g2] : 1);
    }
    if (m == 0) {
      // Cases not handled here keep the flags the edge already had.
      edge.flags = kNone;
    } else if (m == 2 && (edge.face2 == -1 || g1 != g2)) {
      edge.flags = kInterior;
    }
  }
  data->needsParse = 0;
}

void NiOutline::OnVisible(NiCullContext& context) {
  // The negated comparison also sends a NaN factor down this path, where the outline acts as a
  // plain node.
  if (!data || data->edges.empty() || outlineMode == 0 || !(fadeFactor >= 1e-4f)) {
    NiNode::OnVisible(context);
    return;
  }
  if (!(flags & kBoundContributed)) return;
  CollectGeometry();
  ParseExtraData();
  // Steps through the outlined list alongside the children, which works because CollectGeometry
  // stored them in the same order.
  auto isOutlined = [&](std::size_t& k, const NiAVObject* child) {
    if (k < outlinedGeometry.size() && outlinedGeometry[k].Get() == child) return ++k, true;
    return false;
  };
  std::size_t k = 0;
  for (const NiPointer<NiAVObject>& child : GetChildren()) {
    if (child && !isOutlined(k, child.Get())) context.Process(child.Get());
  }
  const std::size_t total = data->vertexEdges.size();
  if (worldVertices.size() < total) worldVertices.resize(total);
  if (usedMarks.size() < total) usedMarks.resize(total);
  if (visibleFlags.size() < outlinedGeometry.size()) visibleFlags.resize(outlinedGeometry.size());
  camera = context.camera;
  std::size_t position = 0;
  for (std::size_t g = 0; g < outlinedGeometry.size(); ++g) {
    NiGeometry* geometry = outlinedGeometry[g].Get();
    if (geometry->skinInstance) ReportNotPorted("NiOutline::OnVisible: a skinned geometry (skin +0x14 = 1, 0x0014F7A0)");
    // The renderer writes no more than the buffer holds, whatever the geometry has become.
    vertexTarget = position < total ? &worldVertices[position] : nullptr;
    vertexTargetRoom = position < total ? total - position : 0;
    context.Process(geometry);
    // Still holding a target means the geometry wrote no vertices, so its part of worldVertices is
    // stale and DrawEdges must not use it.
    visibleFlags[g] = (vertexTarget == nullptr && position < total) ? 1 : 0;
    ClearVertexTarget();
    position += OutlinedVertexCount(*geometry);
  }
  DrawEdges(camera);
}

// Picks the edges to draw from the facing of their faces, projects their end points, joins them
// into chains and emits each chain as a strip. Classification needs world positions, so it must
// come before the projection overwrites them.
void NiOutline::DrawEdges(NiCamera* view) {
  const std::size_t total = data ? data->vertexEdges.size() : 0;
  if (outlineMode == 0 || total == 0 || !view || worldVertices.size() < total) return;
  // Adds kDraw to a flag byte according to its facing sum. 5 is one face turned each way, a
  // silhouette, and draws unless kNone is set: 0x05 becomes 0x85, 0x25 stays. Sums 1 and 4 (a
  // single face) and 8 (two faces that both added 4) draw only with kInterior, so 0x14 becomes
  // 0x94.
  static const auto table = [] {
    std::array<std::uint8_t, 256> entries{};
    for (int i = 0; i < 256; ++i) {
      std::uint8_t entry = static_cast<std::uint8_t>(i);
      const int low = i & 0xF;
      if ((low == 1 || low == 4 || low == 8) && (i & kInterior)) entry |= kDraw;
      if (low == 5 && !(i & kNone)) entry |= kDraw;
      entries[i] = entry;
    }
    return entries;
  }();
  auto& edges = data->edges;
  // Clears last frame's facing sum and draw bit but keeps the parsed bits.
  for (NiOutlineData::Edge& edge : edges) edge.flags &= 0x70;
  const NiPoint3 eye = view->world.translation;
  for (const NiOutlineData::Face& face : data->faces) {
    const NiPoint3& p0 = worldVertices[face.corners[0]];
    const NiPoint3 n = (worldVertices[face.corners[1]] - p0).Cross(worldVertices[face.corners[2]] - p0);
    // A face turned away from the eye adds 1, any other adds 4, so the sums 1, 2, 4, 5 and 8 of
    // one or two faces stay distinct.
    const std::uint16_t add = n.Dot(eye - p0) < 0.0f ? 1 : 4;
    for (std::uint16_t e : face.edges) edges[e].flags = static_cast<std::uint16_t>(edges[e].flags + add);
  }
  for (NiOutlineData::Edge& edge : edges) edge.flags = (edge.flags & 0xFF00) | table[edge.flags & 0xFF];
  std::fill(usedMarks.begin(), usedMarks.begin() + static_cast<std::ptrdiff_t>(total), 0);
  for (const NiOutlineData::Edge& edge : edges) {
    if (edge.flags & kDraw) usedMarks[edge.a] = usedMarks[edge.b] = 1;
  }
  // Removes the draw bit from every edge at the vertex. An edge that keeps the bit therefore has
  // two projected end points, which the chain code depends on.
  auto dropVertex = [&](std::size_t v) {
    usedMarks[v] = 0;
    for (std::uint16_t e : data->vertexEdges[v]) edges[e].flags &= static_cast<std::uint16_t>(~kDraw);
  };
  std::size_t start = 0;
  for (std::size_t g = 0; g < outlinedGeometry.size(); ++g) {
    const std::size_t count = OutlinedVertexCount(*outlinedGeometry[g]);
    // A welded vertex belongs to the geometry that owns its number. If that one was not drawn,
    // edges of visible neighbours that use the vertex go too, as its position was not refreshed.
    if (!visibleFlags[g]) {
      for (std::size_t v = start; v < std::min(start + count, total); ++v) dropVertex(v);
    }
    start += count;
  }
  const float(&r)[4][4] = view->worldToClip;
  const float depth = view->frustum.farDistance - view->frustum.nearDistance;
  for (std::size_t v = 0; v < total; ++v) {
    if (!usedMarks[v]) continue;
    const NiPoint3 p = worldVertices[v];
    auto row = [&](int i) { return r[i][0] * p.x + r[i][1] * p.y + r[i][2] * p.z + r[i][3]; };
    const float w = row(3);
    if (!(w > kMinW)) {  // behind the eye: no screen position
      dropVertex(v);
      continue;
    }
    // Maps -1..1 after the divide to 0..1 across the view. Edges reaching more than a tenth
    // outside are dropped whole, not clipped; the negated test below also catches NaN.
    const float x = (row(0) / w + 1.0f) * 0.5f;
    const float y = (row(1) / w + 1.0f) * 0.5f;
    if (!(x >= -0.1f && x <= 1.1f && y >= -0.1f && y <= 1.1f)) {
      dropVertex(v);
      continue;
    }
    worldVertices[v] = {x, y, row(2) / depth};
  }
  const NiViewport& port = view->viewport;
  // Offsets to either side of the line, as fractions of the viewport. A full-width viewport gives
  // a = 0.00198; one half as wide gives 0.00396, so the line stays equally wide on the screen.
  const float a = 0.003f / (port.right - port.left) * 0.66f;
  const float b = 0.003f / (port.top - port.bottom);
  const float widthScale = static_cast<float>(LogicalWidth()) / 640.0f;

  std::uint16_t chain[kChain];
  for (NiOutlineData::Edge& seed : edges) {
    if (!(seed.flags & kDraw)) continue;
    seed.flags &= static_cast<std::uint16_t>(~kDraw);
    // The seed edge starts in the middle so the chain can grow both ways, up to 48 points forward
    // and 50 back, without moving entries.
    int first = 50, last = 51;
    chain[first] = seed.a;
    chain[last] = seed.b;
    // Takes the first waiting edge that bends by less than 90 degrees and clears its draw bit, so
    // no edge is drawn twice. Both directions are measured along the chain, hence the swapped
    // arguments when going backward. Edges turned down remain for a chain of their own.
    auto follow = [&](std::uint16_t at, const Point2& previous, bool forward, std::uint16_t& next) {
      for (std::uint16_t e : data->vertexEdges[at]) {
        NiOutlineData::Edge& edge = edges[e];
        if (!(edge.flags & kDraw)) continue;
        const std::uint16_t other = edge.a == at ? edge.b : edge.a;
        const Point2 d = forward ? Direction(worldVertices[at], worldVertices[other])
                                 : Direction(worldVertices[other], worldVertices[at]);
        if (d.x * previous.x + d.y * previous.y > 0.0f) {
          edge.flags &= static_cast<std::uint16_t>(~kDraw);
          next = other;
          return true;
        }
      }
      return false;
    };
    std::uint16_t next = 0;
    while (last < kChain - 1 &&
           follow(chain[last], Direction(worldVertices[chain[last - 1]], worldVertices[chain[last]]), true, next)) {
      chain[++last] = next;
    }
    while (first > 0 &&
           follow(chain[first], Direction(worldVertices[chain[first]], worldVertices[chain[first + 1]]), false, next)) {
      chain[--first] = next;
    }
    const auto points = static_cast<std::uint32_t>(last - first + 1);
    const Strip strip = AllocateStrip(camera, 2 * points, 0.0f, 0.0f, 0.0f);
    for (int i = first; i <= last; ++i) {
      const NiPoint3& p = worldVertices[chain[i]];
      Point2 offset;
      if (i == first || i == last) {
        const Point2 d = i == first ? Direction(p, worldVertices[chain[i + 1]])
                                    : Direction(worldVertices[chain[i - 1]], p);
        offset = {-d.y * a, d.x * b};
      } else {
        // A mitre joint: (v - u) / k points to the same side as the end offsets and meets both
        // line borders. For u = (1, 0) and v = (0.8, 0.6), k is 0.6 and the offset is (-0.22a, b).
        // Bends below 90 degrees keep the mitre's length under about 1.42. Without a bend k is 0,
        // and the plain normal is used.
        const Point2 u = Direction(worldVertices[chain[i - 1]], p);
        const Point2 v = Direction(p, worldVertices[chain[i + 1]]);
        const float k = u.x * v.y - u.y * v.x;
        offset = k != 0.0f ? Point2{(v.x - u.x) / k * a * 0.66f, (v.y - u.y) / k * b}
                           : Point2{-u.y * a * 0.66f, u.x * b};
        if (LogicalWidth() != 640) offset.x /= widthScale;
      }
      const auto slot = static_cast<std::size_t>(2 * (i - first));
      // Each point yields one vertex on either side, in strip order. The small depth shift
      // separates the line from the surface it runs along.
      strip.positions[slot] = {p.x + offset.x, p.y + offset.y, p.z - 1e-5f};
      strip.coords[slot] = {0.5f, 0.0f};
      strip.positions[slot + 1] = {p.x - offset.x, p.y - offset.y, p.z - 1e-5f};
      strip.coords[slot + 1] = {0.5f, 1.0f};
    }
  }
}

}  // namespace zov::ni

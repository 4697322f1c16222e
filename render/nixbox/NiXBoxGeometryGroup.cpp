/*
 * Turns scene geometry into device vertex and index data, skinning on the CPU when a skin instance
 * is given. CreateData or CreateScreenTextureData comes first: it hangs render data on the scene
 * object and enters it in the group's member set. The fill functions then reuse the chip passed in
 * or ask the group's AddObject for another, check its range against the buffer, and write
 * interleaved vertices between lock and unlock. The scene object owns the render data while the
 * group keeps plain pointers, so each destructor cuts the link from its own side.
 */
#include "render/nixbox/NiXBoxGeometryGroup.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/ReportNotPorted.h"
#include "render/nixbox/ColorBits.h"
#include "render/nixbox/NiGeometryBufferData.h"
#include "render/xd3d/XD3DDevice.h"
#include "scene/NiAVObject.h"
#include "scene/NiGeometryData.h"
#include "scene/NiScreenTexture.h"
#include "scene/NiSkinData.h"
#include "scene/NiSkinInstance.h"

namespace zov::render::nixbox {

namespace {

std::uint32_t PackColor(const ni::NiColorA& c) { return PackColorRounded(c.r, c.g, c.b, c.a); }

// Copying bytes lets the floats land at any address in the vertex stream, without alignment or
// aliasing trouble.
void PutFloats(std::uint8_t* at, float a, float b, float c) {
  const float v[3] = {a, b, c};
  std::memcpy(at, v, sizeof v);
}

// Bytes that may be written at a destination inside a device buffer.
bool BufferHolds(const xd3d::XD3DResource* buffer, std::uint32_t offset, std::uint64_t bytes) {
  // The 64-bit byte count widens the sum, so a large offset cannot wrap round and pass the test.
  return buffer && offset + bytes <= buffer->bytes.size();
}

// A o B: rotation A.R B.R, translation A.t + A.s (A.R B.t), scale A.s B.s.
ni::NiTransform Compose(const ni::NiTransform& a, const ni::NiTransform& b) {
  ni::NiTransform r;
  r.rotation = a.rotation * b.rotation;
  // B's offset is turned and scaled by A before A's own is added: with no rotation, A.t.x = 5, A.s
  // = 2 and B.t.x = 1 give 7.
  r.translation = a.translation + (a.rotation * b.translation) * a.scale;
  r.scale = a.scale * b.scale;
  return r;
}

// Undoes a transform under Compose. The transpose stands for the inverse rotation, which holds
// only for an orthonormal matrix, and the scale must not be zero. With no rotation, scale 2 and
// translation x = 4 become scale 0.5 and x = -2.
ni::NiTransform Inverse(const ni::NiTransform& t) {
  ni::NiTransform r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.rotation.m[i][j] = t.rotation.m[j][i];
  r.scale = 1.0f / t.scale;
  r.translation = (r.rotation * t.translation) * (-r.scale);
  return r;
}

// Mantissa bits of square roots for FastSquareRoot. The first half covers inputs from 1 up to 2
// (even exponents), the second half 2 up to 4 (odd exponents). Every root lies in [1, 2), so its
// exponent field is constant and can be masked away.
struct SqrtTable {
  std::uint32_t mantissa[256];
  SqrtTable() {
    for (int i = 0; i < 128; ++i) {
      mantissa[i] = std::bit_cast<std::uint32_t>(std::sqrt(1.0f + i / 128.0f)) & 0x7FFFFF;
      mantissa[128 + i] = std::bit_cast<std::uint32_t>(std::sqrt(2.0f + i / 64.0f)) & 0x7FFFFF;
    }
  }
};

}  // namespace

// A null group means the group went first and cleared the chip and index buffer links, so nothing
// is left to give back. Otherwise order matters: this object leaves the member set before the
// emptiness test, and chip is still set when RemoveObject runs. The last member to leave triggers
// Purge.
NiGeometryBufferData::~NiGeometryBufferData() {
  if (!group) return;
  group->Members().erase(this);
  if (chip) group->RemoveObject(this);
  chip = nullptr;
  if (indexBuffer) group->GetDevice()->Release(indexBuffer);
  indexBuffer = nullptr;
  if (group->Members().empty()) group->Purge();
}

NiXBoxGeometryGroup::NiXBoxGeometryGroup(xd3d::XD3DDevice* device, BlockIdSource nextBlockId)
    : device_(device), nextBlockId_(std::move(nextBlockId)) {}

// AddObject and RemoveObject belong to the derived class, which is already destroyed here, so
// chips are dropped by clearing pointers instead of being handed back one by one.
NiXBoxGeometryGroup::~NiXBoxGeometryGroup() {
  // The device keeps the buffers; members outliving the group must not reach it.
  for (NiGeometryBufferData* member : members_) {
    member->group = nullptr;
    member->chip = nullptr;
    member->indexBuffer = nullptr;
  }
}

// Builds the FVF code and the matching byte stride; both must follow the order in which
// FillVertices writes. One coordinate set is reserved even when the data has none, and at most
// four are kept. Normals without colours and one set give format 0x112 and stride 12 + 12 + 8 =
// 32.
NiXBoxVertexLayout NiXBoxGeometryGroup::ComputeVertexFormat(const ni::NiGeometryData& data) {
  NiXBoxVertexLayout layout;
  layout.normals = !data.normals.empty();
  layout.colors = !data.colors.empty();
  layout.coordinateSets = data.textureSetCount == 0 ? 1u : std::min<std::uint32_t>(data.textureSetCount, 4);
  layout.format = 0x002 | (layout.normals ? 0x010 : 0) | (layout.colors ? 0x040 : 0) | layout.coordinateSets << 8;
  layout.stride = 12 + (layout.normals ? 12 : 0) + (layout.colors ? 4 : 0) + 8 * layout.coordinateSets;
  return layout;
}

// Existing render data is left alone, so repeated calls are harmless. The exact class name selects
// the cast and the primitive settings; a derived class with another name takes the last branch.
void NiXBoxGeometryGroup::CreateData(NiXBoxGeometryGroup* group, ni::NiGeometryData* data) {
  if (!group || !data || data->rendererData) return;
  auto* renderData = new NiGeometryBufferData;
  renderData->group = group;
  renderData->data = data;
  const std::string_view name = data->GetClassName();
  if (name == "NiTriShapeData") {
    renderData->primitiveCount = static_cast<ni::NiTriShapeData*>(data)->triangleCount;
    renderData->hasIndices = true;
  } else if (name == "NiTriStripsData") {
    auto* strips = static_cast<ni::NiTriStripsData*>(data);
    renderData->primitiveType = 6;
    renderData->stripCount = strips->stripLengths.size();
    renderData->primitiveCount = strips->triangleCount;
    renderData->hasStrips = true;
    renderData->hasIndices = true;
  } else {
    ReportNotPorted("NiXBoxGeometryGroup::CreateData: data other than NiTriShapeData / NiTriStripsData");
  }
  group->members_.insert(renderData);
  // Ownership passes to the data here; the group's set keeps a plain pointer, which the render
  // data's destructor removes.
  data->rendererData.reset(renderData);
}

void NiXBoxGeometryGroup::CreateScreenTextureData(NiXBoxGeometryGroup* group, ni::NiScreenTexture* screenTexture) {
  if (!group || !screenTexture || screenTexture->rendererData) return;
  auto* renderData = new NiGeometryBufferData;
  renderData->group = group;
  renderData->primitiveType = 5;
  // Each rectangle is drawn as two triangles, so 3 rectangles give 6 primitives.
  renderData->primitiveCount = 2 * static_cast<std::uint32_t>(screenTexture->rects.size());
  renderData->hasIndices = true;
  group->members_.insert(renderData);
  screenTexture->rendererData.reset(renderData);
}

// Writes to destination when one is given, trusting the caller for its size, and otherwise to the
// chip's locked buffer. Returns the chip in use, which the caller must keep because it may differ
// from the one passed in.
NiXBoxChip* NiXBoxGeometryGroup::FillVertices(xd3d::XD3DDevice* device, std::uint32_t frame,
                                              ni::NiGeometryData* data, ni::NiSkinInstance* skin, bool full,
                                              NiXBoxChip* chip, std::uint8_t* destination) {
  if (!data || data->vertexCount == 0 || !data->rendererData) return nullptr;
  auto* renderData = static_cast<NiGeometryBufferData*>(data->rendererData.get());
  const NiXBoxVertexLayout layout = ComputeVertexFormat(*data);
  renderData->stride = layout.stride;
  renderData->vertexFormat = layout.format;
  const std::uint32_t count = data->vertexCount;
  const std::uint32_t bytes = layout.stride * count;
  xd3d::XD3DResource* locked = nullptr;
  if (!destination) {
    if (!chip || chip->size < bytes) {
      chip = renderData->group ? renderData->group->AddObject(renderData) : nullptr;
      if (!chip) return nullptr;
      // Another chip holds none of this data's colours or coordinates yet, so a positions-only
      // update would not be enough.
      full = true;
    }
    // A chip that has no buffer, does not fit it or cannot be locked is still returned, so a
    // non-null result does not prove that vertices were written.
    if (!chip->buffer) return chip;
    if (!BufferHolds(chip->buffer, chip->offset, bytes)) return chip;
    std::uint8_t* base = device->LockBuffer(chip->buffer);
    if (!base) return chip;
    destination = base + chip->offset;
    locked = chip->buffer;
  }
  const std::uint32_t stride = layout.stride;
  std::uint32_t at = 12;
  // Offsets follow the packed order position, normal, colour, coordinates. With normals, colours
  // and two sets they are 12, 24, 28 and 36 in a stride of 44. Without normals this stays 0, the
  // position's offset, so each use must be guarded by layout.normals.
  const std::uint32_t normalAt = layout.normals ? at : 0;
  if (layout.normals) at += 12;
  const std::uint32_t colorAt = at;
  if (layout.colors) at += 4;
  const std::uint32_t coordAt = at;

  bool done = false;
  if (!skin) {
    for (std::uint32_t v = 0; v < count; ++v) {
      const ni::NiPoint3 p = v < data->vertices.size() ? data->vertices[v] : ni::NiPoint3{};
      PutFloats(destination + v * stride, p.x, p.y, p.z);
      if (layout.normals) {
        const ni::NiPoint3 n = v < data->normals.size() ? data->normals[v] : ni::NiPoint3{};
        PutFloats(destination + v * stride + normalAt, n.x, n.y, n.z);
      }
    }
  } else if (skin->deformedFrame != frame) {
    // The frame number is stored on the skin instance, so a second call in the same frame does not
    // repeat the deformation.
    skin->deformedFrame = frame;
    SkinVertices(*skin, data->vertices.data(), data->vertices.size(), data->normals.data(), data->normals.size(),
                 count, destination, layout.normals ? destination + normalAt : nullptr, stride);
    // Skinning changes only positions and normals; colours and coordinates already in the memory
    // stay valid unless a full fill was asked for.
    done = !full;
  }
  if (!done) {
    if (layout.colors) {
      const std::uint32_t colored = std::min<std::uint32_t>(count, data->colors.size());
      for (std::uint32_t v = 0; v < colored; ++v) {
        const std::uint32_t c = PackColor(data->colors[v]);
        std::memcpy(destination + v * stride + colorAt, &c, 4);
      }
    }
    if (data->textureSetCount > 0) {
      for (std::uint32_t s = 0; s < layout.coordinateSets; ++s) {
        // Coordinates are stored set after set, not vertex by vertex: with 4 vertices, vertex 2 of
        // set 1 is entry 6, and set 1 counts as present only from 8 entries on. An incomplete set
        // is written as zeros.
        const bool present = data->textureCoords.size() >= static_cast<std::size_t>(count) * (s + 1);
        for (std::uint32_t v = 0; v < count; ++v) {
          const ni::NiTexCoord t = present ? data->textureCoords[count * s + v] : ni::NiTexCoord{};
          const float uv[2] = {t.u, t.v};
          std::memcpy(destination + v * stride + coordAt + 8 * s, uv, 8);
        }
      }
    }
  }
  if (locked) device->Unlock(locked);
  return chip;
}

// Sums each bone's weighted transform of the rest pose straight into the vertex stream. Without
// skin data or a skeleton root it returns before touching the destination.
void NiXBoxGeometryGroup::SkinVertices(const ni::NiSkinInstance& skin, const ni::NiPoint3* positions,
                                       std::size_t positionCount, const ni::NiPoint3* normals,
                                       std::size_t normalCount, std::uint32_t count, std::uint8_t* destination,
                                       std::uint8_t* normalDestination, std::uint32_t stride) {
  const ni::NiSkinData* skinData = skin.skinData.Get();
  if (!skinData || !skin.skeletonRoot) return;
  // Takes world space back to the skeleton root's space and then through the skin transform, so
  // the result does not depend on where the root stands in the world.
  const ni::NiTransform w = Compose(skinData->skinTransform, Inverse(skin.skeletonRoot->world));
  const bool withNormals = normalCount > 0 && normalDestination;
  for (std::uint32_t v = 0; v < count; ++v) {
    // The bone loop adds to what is stored, so old contents must be cleared first. A vertex that
    // no bone weights stays at the origin.
    PutFloats(destination + v * stride, 0, 0, 0);
    if (withNormals) PutFloats(normalDestination + v * stride, 0, 0, 0);
  }
  // Damaged files may list more bones in the data than the instance binds, or the reverse.
  const std::size_t boneCount = std::min(skinData->bones.size(), skin.bones.size());
  for (std::size_t b = 0; b < boneCount; ++b) {
    const ni::NiAVObject* bone = skin.bones[b];
    if (!bone) continue;
    const ni::NiSkinData::Bone& record = skinData->bones[b];
    // Applied right to left: the bone's own record transform, the bone's world transform, then w.
    const ni::NiTransform t = Compose(Compose(w, bone->world), record.transform);
    const std::size_t weights = std::min<std::size_t>(record.weights.size(), record.weightCount);
    for (std::size_t k = 0; k < weights; ++k) {
      const std::uint32_t v = record.weights[k].vertex;
      if (v >= count) continue;
      const float wt = record.weights[k].weight;
      const ni::NiPoint3 p = v < positionCount ? positions[v] : ni::NiPoint3{};
      const ni::NiPoint3 q = (t.rotation * p) * t.scale + t.translation;
      float out[3];
      std::memcpy(out, destination + v * stride, 12);
      PutFloats(destination + v * stride, out[0] + wt * q.x, out[1] + wt * q.y, out[2] + wt * q.z);
      if (withNormals && v < normalCount) {
        // Normals take the rotation only; translation has no meaning for a direction, and length
        // is restored after the sum.
        const ni::NiPoint3 n = t.rotation * normals[v];
        std::memcpy(out, normalDestination + v * stride, 12);
        PutFloats(normalDestination + v * stride, out[0] + wt * n.x, out[1] + wt * n.y, out[2] + wt * n.z);
      }
    }
  }
  if (!withNormals) return;
  for (std::uint32_t v = 0; v < count; ++v) {
    float n[3];
    std::memcpy(n, normalDestination + v * stride, 12);
    // This is the squared length. A blended normal (0, 0, 0.5) gives 0.25, root 0.5 and scale 2,
    // hence (0, 0, 1); a zero normal stays zero instead of dividing by zero.
    const float length = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    const float root = FastSquareRoot(length);
    const float scale = root == 0.0f ? 0.0f : 1.0f / root;
    PutFloats(normalDestination + v * stride, n[0] * scale, n[1] * scale, n[2] * scale);
  }
}

// Approximates the root by halving the exponent and looking up the mantissa by its top 7 bits,
// plus the exponent's parity. For 2.0 the exponent 1 is odd, so index 128 yields the mantissa of
// 1.414 and the halved exponent is 0. The sign bit is ignored, so the input must not be negative.
float NiXBoxGeometryGroup::FastSquareRoot(float value) {
  static const SqrtTable table;
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  if (bits == 0) return 0.0f;
  const std::int16_t e = static_cast<std::int16_t>(((bits >> 23) & 0xFF) - 127);
  const std::uint32_t m = bits & 0x7FFFFF;
  const std::uint32_t index = (e & 1) ? (m | 0x800000) >> 16 : m >> 16;
  const std::uint32_t exponent = static_cast<std::uint32_t>((e >> 1) + 127) & 0xFF;
  return std::bit_cast<float>(exponent << 23 | table.mantissa[index & 0xFF]);
}

// Capacity is in bytes and is updated only when a buffer is created: 300 indices need 600 bytes,
// so a capacity of 512 leads to a new buffer, while a larger one is reused. Null means no indices
// or a failed creation.
xd3d::XD3DResource* NiXBoxGeometryGroup::CopyIndices(xd3d::XD3DDevice* device, const std::uint16_t* indices,
                                                     std::uint32_t count, xd3d::XD3DResource* buffer,
                                                     std::uint32_t& capacity) {
  if (!indices) return nullptr;
  if (!buffer || capacity < 2 * count) {
    buffer = device->CreateIndexBuffer(2 * count);
    if (!buffer) return nullptr;
    capacity = 2 * count;
  }
  std::uint8_t* target = device->LockBuffer(buffer);
  if (target) {
    std::memcpy(target, indices, std::min<std::size_t>(2 * count, buffer->bytes.size()));
    device->Unlock(buffer);
  }
  return buffer;
}

// The stride of 28 is four position floats (16), a packed colour (4) and one coordinate pair (8),
// matching format 0x144. Positions and coordinates must hold two floats per vertex, colours one
// value.
NiXBoxChip* NiXBoxGeometryGroup::FillScreenVertices(xd3d::XD3DDevice* device, NiGeometryBufferData* renderData,
                                                    std::uint32_t count, const float* positions,
                                                    const std::uint32_t* colors, const float* coordinates,
                                                    NiXBoxChip* chip) {
  renderData->vertexFormat = 0x144;
  renderData->stride = 28;
  renderData->vertexCount = count;
  const std::uint32_t bytes = 28 * count;
  if (!chip || chip->size < bytes) {
    chip = renderData->group ? renderData->group->AddObject(renderData) : nullptr;
    if (!chip) return nullptr;
  }
  if (!BufferHolds(chip->buffer, chip->offset, bytes)) return chip;
  std::uint8_t* base = device->LockBuffer(chip->buffer);
  if (!base) return chip;
  std::uint8_t* out = base + chip->offset;
  for (std::uint32_t v = 0; v < count; ++v) {
    const float head[4] = {positions[2 * v], positions[2 * v + 1], 0.0f, 1.0f};
    std::memcpy(out + 28 * v, head, 16);
    std::memcpy(out + 28 * v + 16, &colors[v], 4);
    std::memcpy(out + 28 * v + 20, &coordinates[2 * v], 8);
  }
  device->Unlock(chip->buffer);
  return chip;
}

}  // namespace zov::render::nixbox

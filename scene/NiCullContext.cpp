// The cull traversal: the context, the culled-frame counts and each class's visit.
#include "scene/NiCullContext.h"

#include <algorithm>
#include <cmath>

#include "base/Prefetch.h"
#include "base/ReportNotPorted.h"
#include "scene/NiBSPNode.h"
#include "scene/NiBillboardNode.h"
#include "scene/NiCamera.h"
#include "scene/NiGeometry.h"
#include "scene/NiPortal.h"
#include "scene/NiRenderer.h"
#include "scene/NiRoom.h"
#include "scene/NiRoomGroup.h"
#include "scene/NiSwitchNode.h"

namespace zov::ni {

NiCullContext::NiCullContext(NiCamera* cullCamera) : camera(cullCamera) {
  planes.reserve(16);
  for (const NiPlane& plane : cullCamera->planes) planes.push_back(&plane);
}

namespace {

// The plane test in double throughout: a float distance would round a sphere lying inside
// by less than its last bit onto the plane, and cull it.
double DistanceInDouble(const NiPlane& plane, const NiPoint3& p) {
  return static_cast<double>(plane.normal.x) * p.x + static_cast<double>(plane.normal.y) * p.y +
         static_cast<double>(plane.normal.z) * p.z - plane.constant;
}

}  // namespace

void NiCullContext::Process(NiAVObject* object) {
  if (object->flags & NiAVObject::kAppCulled) {
    object->CountCulledFrame();
    return;
  }
  if (activeCount == 0) {
    // Wholly in view below a node that lay inside every plane: visible like any other
    // object. A count left standing since the node's first culled frame would read as
    // culled for as long as the object stays in view.
    object->culledFrames = 0;
    object->OnVisible(*this);
    return;
  }
  const std::uint64_t savedMask[2] = {mask_[0], mask_[1]};
  const std::int32_t savedCount = activeCount;
  const NiBoundingSphere& bound = object->worldBound;
  const double radius = bound.radius;
  for (std::size_t i = planes.size(); i-- > 0;) {
    if (IsMasked(i)) continue;
    const double distance = DistanceInDouble(*planes[i], bound.center);
    // Touching a plane from outside is outside.
    if (distance <= -radius) {
      object->CountCulledFrame();
      mask_[0] = savedMask[0];
      mask_[1] = savedMask[1];
      activeCount = savedCount;
      return;
    }
    if (distance >= radius) {
      SetMasked(i, true);
      --activeCount;
    }
  }
  object->culledFrames = 0;
  object->OnVisible(*this);
  mask_[0] = savedMask[0];
  mask_[1] = savedMask[1];
  activeCount = savedCount;
}

// ---- Culled-frame counts ----

std::uint8_t NiAVObject::CountCulledFrame() {
  if (culledFrames != 255) ++culledFrames;
  return culledFrames;
}

std::uint8_t NiNode::CountCulledFrame() {
  // Below a culled node the counts move only on its first culled frame.
  if (culledFrames == 0) {
    for (const NiPointer<NiAVObject>& child : children_) {
      if (child) child->CountCulledFrame();
    }
  }
  return NiAVObject::CountCulledFrame();
}

// ---- Visits ----

void NiAVObject::OnVisible(NiCullContext&) {}

void NiAVObject::PrefetchForVisit(NiCullContext&, int) {}

void NiGeometry::PrefetchForVisit(NiCullContext& context, int distance) {
  if (context.renderer) context.renderer->PrefetchGeometry(this, distance);
}

void NiNode::OnVisible(NiCullContext& context) {
  if (!(flags & kBoundContributed)) return;
  for (std::size_t i = 0; i < children_.size(); ++i) {
    // The software driver keeps the processor busy inside each draw and evicts our data;
    // loading the next children's data in steps, each a pointer deeper than the last,
    // lets those loads overlap the current child's draw instead of following it.
    if (context.renderer) {
      const std::size_t count = children_.size();
      constexpr std::size_t kAhead = NiRenderer::kPrefetchDistance;
      if (i + kAhead + 1 < count) Prefetch(children_[i + kAhead + 1].Get());
      for (std::size_t d = kAhead; d >= 1; --d) {
        if (i + d < count && children_[i + d]) children_[i + d]->PrefetchForVisit(context, static_cast<int>(d));
      }
    }
    const NiPointer<NiAVObject> child = children_[i];
    if (child) context.Process(child.Get());
  }
}

void NiWall::OnVisible(NiCullContext& context) { NiNode::OnVisible(context); }

void NiBSPNode::OnVisible(NiCullContext& context) {
  ReportNotPorted("NiBSPNode::OnVisible: the camera-side child order 0x00112390");
  NiNode::OnVisible(context);
}

void NiTriShape::OnVisible(NiCullContext& context) {
  if (context.renderer) context.renderer->RenderShape(this);
}

void NiTriStrips::OnVisible(NiCullContext& context) {
  if (context.renderer) context.renderer->RenderShape(this);
}

void NiParticles::OnVisible(NiCullContext& context) {
  if (context.renderer) context.renderer->RenderParticles(this);
}

void NiBillboardNode::OnVisible(NiCullContext& context) {
  FaceCamera(*context.camera);
  NiNode::OnVisible(context);
}

void NiBillboardNode::FaceCamera(const NiCamera& camera) {
  UpdateWorldTransform();
  const NiMatrix3 w = world.rotation;
  const NiPoint3 up = w.TransposeTimes(camera.worldUp);
  const NiPoint3 right = w.TransposeTimes(camera.worldRight);
  const NiPoint3 facing = w.TransposeTimes(-camera.worldDirection);
  NiMatrix3 m;
  switch ((flags >> 10) & 7) {
    case 0: {
      const float k = std::sqrt(right.y * right.y + up.y * up.y);
      if (k > 1e-6f) {
        const NiPoint3 c0 = right * up.y - up * right.y;
        const NiPoint3 c1 = up * up.y + right * right.y;
        m.SetColumn(0, {c0.x / k, c0.y / k, c0.z / k});
        m.SetColumn(1, {c1.x / k, c1.y / k, c1.z / k});
      } else {
        m.SetColumn(0, -right);
        m.SetColumn(1, -up);
      }
      m.SetColumn(2, facing);
      break;
    }
    case 1: {
      const NiPoint3 toCamera = w.TransposeTimes(camera.world.translation - world.translation);
      const NiPoint3 q{toCamera.x / world.scale, toCamera.y / world.scale,
                       toCamera.z / world.scale};
      const float a = std::sqrt(q.x * q.x + q.z * q.z);
      if (a >= 1e-12f) {
        m.m[0][0] = q.z / a;
        m.m[0][2] = q.x / a;
        m.m[2][0] = -q.x / a;
        m.m[2][2] = q.z / a;
      }
      break;
    }
    case 2:
      m.SetColumn(0, right);
      m.SetColumn(1, up);
      m.SetColumn(2, facing);
      break;
    case 3:
    case 4:
      ReportNotPorted("NiBillboardNode::FaceCamera: modes 3 / 4 (0x001100E0)");
      break;
    default:
      break;
  }
  world.rotation = w * m;
  for (std::size_t i = 0; i < GetArrayCount(); ++i) {
    const NiPointer<NiAVObject> child = GetAt(static_cast<std::uint32_t>(i));
    if (child) child->UpdateDownward(lastUpdateTime, lastUpdateControllers != 0);
  }
}

void NiSwitchNode::OnVisible(NiCullContext& context) {
  const NiPointer<NiAVObject> chosen = GetChosenChild();
  if (!chosen) return;
  if (childRevisions.size() < GetArrayCount()) childRevisions.resize(GetArrayCount(), 0);
  std::uint32_t& revision = childRevisions[static_cast<std::size_t>(childIndex)];
  if (revision != updateRevision) {
    // The child was not chosen when this node was last updated.
    revision = updateRevision;
    chosen->UpdateDownward(lastUpdateTime, lastUpdateControllers != 0);
  }
  context.Process(chosen.Get());
}

void NiFltAnimationNode::OnVisible(NiCullContext& context) {
  const std::uint32_t count = GetArrayCount();
  if (count > 0 && period > 0.0f) {
    float t = std::fmod(lastUpdateTime, period);
    if (t < 0.0f) t += period;
    const float perSecond = static_cast<float>(count) / period;
    const float frame =
        (flags & kPingPong) ? perSecond * (t > period / 2.0f ? period - t : t) * 2.0f : perSecond * t;
    // A period so short that the rate overflows gives an infinite frame (the last child)
    // or none at all (0 x infinity: the first).
    const auto last = static_cast<std::int32_t>(count - 1);
    if (frame >= static_cast<float>(last)) {
      childIndex = last;
    } else {
      childIndex = frame > 0.0f ? static_cast<std::int32_t>(frame) : 0;
    }
  }
  NiSwitchNode::OnVisible(context);
}

void NiLODNode::OnVisible(NiCullContext& context) {
  flags = static_cast<std::uint16_t>(flags & ~kSwitchingActive);
  const NiPoint3 offset = worldLodCenter - context.camera->world.translation;
  const float distanceSquared = offset.Dot(offset) * (context.camera->lodAdjust * context.camera->lodAdjust);
  const std::size_t count = std::min<std::size_t>(ranges.size(), GetArrayCount());
  childIndex = -1;
  for (std::size_t i = count; i-- > 0;) {
    if (ranges[i].nearSquared <= distanceSquared && distanceSquared < ranges[i].farSquared) {
      childIndex = static_cast<std::int32_t>(i);
      break;
    }
  }
  NiSwitchNode::OnVisible(context);
}

// ---- Rooms and portals ----

void NiRoom::OnVisible(NiCullContext& context) {
  // Portals into this room must not be crossed while its contents are visited.
  std::vector<bool> enabled(inPortals.size());
  for (std::size_t i = 0; i < inPortals.size(); ++i) {
    if (!inPortals[i]) continue;
    enabled[i] = (inPortals[i]->flags & NiPortal::kEnabled) != 0;
    inPortals[i]->flags = static_cast<std::uint16_t>(inPortals[i]->flags & ~NiPortal::kEnabled);
  }
  NiNode::OnVisible(context);
  for (std::size_t i = 0; i < inPortals.size(); ++i) {
    if (inPortals[i] && enabled[i]) inPortals[i]->flags |= NiPortal::kEnabled;
  }
}

void NiRoomGroup::OnVisible(NiCullContext& context) {
  const NiPoint3& location = context.camera->world.translation;
  NiRoom* room = lastRoom && lastRoom->Contains(location) ? lastRoom.Get() : FindRoom(location);
  if (!room) room = lastRoom.Get();
  if (!room) return;
  if (room != lastRoom.Get()) lastRoom = room;
  const NiPointer<NiRoom> hold(room);
  context.Process(room);
}

void NiPortal::OnVisible(NiCullContext& context) {
  if (!(flags & kEnabled) || (flags & kTraversing)) return;
  flags |= kTraversing;
  const std::size_t reserve = std::max<std::size_t>(worldVertices.size(), planeReserve);
  if (edgePlanes.size() < reserve) edgePlanes.resize(reserve);

  const NiPoint3& location = context.camera->world.translation;
  const std::size_t firstPushed = context.planes.size();
  const std::size_t vertexCount = worldVertices.size();
  for (std::size_t i = 0; i < vertexCount; ++i) {
    const NiPoint3& from = worldVertices[i];
    const NiPoint3& to = worldVertices[i + 1 == vertexCount ? 0 : i + 1];
    NiPlane& plane = edgePlanes[i];
    plane.normal = NiPoint3::NormalizedCross(to - from, from - location);
    plane.constant = plane.normal.Dot(location);
    // The mask holds no more planes: the view stays wider than the portal, never
    // narrower, so nothing visible is lost.
    if (context.planes.size() >= NiCullContext::kMaxPlanes) continue;
    context.SetMasked(context.planes.size(), false);
    context.planes.push_back(&plane);
    ++context.activeCount;
  }
  const std::int32_t pushed = static_cast<std::int32_t>(context.planes.size() - firstPushed);

  bool unmasked[6] = {};
  for (std::size_t i = 0; i < 6; ++i) {
    if (!context.IsMasked(i)) continue;
    unmasked[i] = true;
    context.SetMasked(i, false);
    ++context.activeCount;
  }
  if (adjoiner) adjoiner->OnVisible(context);
  for (std::size_t i = 0; i < 6; ++i) {
    if (!unmasked[i]) continue;
    context.SetMasked(i, true);
    --context.activeCount;
  }
  context.planes.resize(firstPushed);
  context.activeCount -= pushed;
  flags = static_cast<std::uint16_t>(flags & ~kTraversing);
}

}  // namespace zov::ni

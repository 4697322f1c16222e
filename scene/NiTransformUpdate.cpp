// The downward and selective update passes: world transforms, world bounds and the
// selective-update flags of every scene class.
#include <algorithm>
#include <cmath>

#include "scene/NiBSPNode.h"
#include "scene/NiBillboardNode.h"
#include "scene/NiCamera.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiLight.h"
#include "scene/NiNode.h"
#include "scene/NiPortal.h"
#include "scene/NiProperty.h"
#include "scene/NiSkinData.h"
#include "scene/NiSkinInstance.h"
#include "scene/NiSwitchNode.h"
#include "scene/NiTextureEffect.h"
#include "scene/NiTimeController.h"

namespace zov::ni {

namespace {

constexpr std::uint16_t kSelectiveFlags =
    NiAVObject::kSelectiveUpdate | NiAVObject::kSelectiveWorldUpdate |
    NiAVObject::kSelectivePropertyControllers | NiAVObject::kSelectiveRigid;

void SetFlag(std::uint16_t& flags, std::uint16_t bit, bool on) {
  flags = static_cast<std::uint16_t>(on ? flags | bit : flags & ~bit);
}

void UpdateChildSelective(NiAVObject* child, float time) {
  if (!(child->flags & NiAVObject::kSelectiveUpdate)) return;
  if (child->flags & NiAVObject::kSelectiveRigid) {
    child->UpdateSelectiveRigid(time);
  } else {
    child->UpdateSelective(time);
  }
}

}  // namespace

// ---- NiAVObject ----

void NiAVObject::UpdateControllers(float time, bool withProperties) {
  // Each controller is held while it runs: an update may move controllers between
  // chains (the keyframe manager binds and unbinds them).
  if (withProperties) {
    for (const NiPointer<NiProperty>& property : properties) {
      if (!property) continue;
      for (NiPointer<NiTimeController> c = property->controllers; c; c = c->next) c->Update(time);
    }
  }
  for (NiPointer<NiTimeController> c = controllers; c; c = c->next) c->Update(time);
}

bool NiAVObject::HasWorldUpdateController() const {
  for (const NiTimeController* c = controllers.Get(); c; c = c->next.Get()) {
    if (c->RequiresWorldUpdate()) return true;
  }
  return false;
}

bool NiAVObject::HasPropertyControllers() const {
  for (const NiPointer<NiProperty>& property : properties) {
    if (property && property->controllers) return true;
  }
  return false;
}

void NiAVObject::UpdateWorldTransform() {
  world = parent_ ? NiTransform::Compose(parent_->world, local) : local;
}

void NiAVObject::UpdateDownward(float time, bool updateControllers) {
  if (updateControllers) UpdateControllers(time, true);
  UpdateWorldTransform();
  UpdateWorldBound();
}

void NiAVObject::ComputeSelectiveFlags(bool& selective, bool parentWorldUpdate, bool& rigid) {
  const bool worldController = HasWorldUpdateController();
  rigid = !worldController;
  const bool worldUpdate = parentWorldUpdate || worldController;
  const bool propertyControllers = HasPropertyControllers();
  if (!propertyControllers && !worldUpdate && !controllers) {
    selective = false;
    flags = static_cast<std::uint16_t>((flags & ~kSelectiveFlags) | kSelectiveRigid);
    return;
  }
  selective = true;
  flags |= kSelectiveUpdate | kSelectiveRigid;
  SetFlag(flags, kSelectiveWorldUpdate, worldUpdate);
  SetFlag(flags, kSelectivePropertyControllers, propertyControllers);
}

void NiAVObject::UpdateSelective(float time) {
  UpdateControllers(time, (flags & kSelectivePropertyControllers) != 0);
  if (flags & kSelectiveWorldUpdate) {
    UpdateWorldTransform();
    UpdateWorldBound();
  }
}

void NiAVObject::UpdateSelectiveRigid(float time) { NiAVObject::UpdateSelective(time); }

// ---- NiNode ----

void NiNode::MergeChildBounds() {
  bool counted = false;
  for (const NiPointer<NiAVObject>& child : children_) {
    if (!child || !child->HasBound()) continue;
    if (!counted) {
      worldBound = child->worldBound;
      counted = true;
    } else {
      worldBound.Merge(child->worldBound);
    }
  }
  SetFlag(flags, kBoundContributed, counted);
}

void NiNode::UpdateWorldBound() { MergeChildBounds(); }

void NiNode::UpdateDownward(float time, bool updateControllers) {
  if (updateControllers) UpdateControllers(time, true);
  UpdateWorldTransform();
  for (std::size_t i = 0; i < children_.size(); ++i) {
    // Held: a controller below may detach the child during its update.
    const NiPointer<NiAVObject> child = children_[i];
    if (child) child->UpdateDownward(time, updateControllers);
  }
  MergeChildBounds();
}

void NiNode::ComputeSelectiveFlags(bool& selective, bool parentWorldUpdate, bool& rigid) {
  const bool worldController = HasWorldUpdateController();
  const bool worldUpdate = parentWorldUpdate || worldController;
  selective = worldUpdate;
  rigid = true;
  for (const NiPointer<NiAVObject>& child : children_) {
    if (!child) continue;
    bool childSelective = false;
    bool childRigid = true;
    child->ComputeSelectiveFlags(childSelective, worldUpdate, childRigid);
    if (childSelective) selective = true;
    if (!childRigid) rigid = false;
  }
  const bool propertyControllers = HasPropertyControllers();
  if (propertyControllers || controllers) selective = true;
  SetFlag(flags, kSelectiveUpdate, selective);
  SetFlag(flags, kSelectiveWorldUpdate, worldUpdate);
  SetFlag(flags, kSelectivePropertyControllers, propertyControllers);
  SetFlag(flags, kSelectiveRigid, rigid);
  if (worldController) rigid = false;
}

void NiNode::UpdateSelective(float time) {
  UpdateControllers(time, (flags & kSelectivePropertyControllers) != 0);
  if (flags & kSelectiveWorldUpdate) UpdateWorldTransform();
  for (std::size_t i = 0; i < children_.size(); ++i) {
    const NiPointer<NiAVObject> child = children_[i];
    if (child) UpdateChildSelective(child.Get(), time);
  }
  MergeChildBounds();
}

void NiNode::UpdateSelectiveRigid(float time) {
  UpdateControllers(time, (flags & kSelectivePropertyControllers) != 0);
  if (flags & kSelectiveWorldUpdate) UpdateWorldTransform();
  for (std::size_t i = 0; i < children_.size(); ++i) {
    const NiPointer<NiAVObject> child = children_[i];
    if (child && (child->flags & kSelectiveUpdate)) child->UpdateSelectiveRigid(time);
  }
}

// ---- NiBillboardNode ----

void NiBillboardNode::UpdateWorldBound() {
  if (GetChildCount() == 0) return;
  const NiPoint3 shift = worldBound.center - world.translation;
  worldBound.radius += std::sqrt(shift.Dot(shift));
  worldBound.center = world.translation;
}

void NiBillboardNode::UpdateDownward(float time, bool updateControllers) {
  lastUpdateTime = time;
  lastUpdateControllers = updateControllers ? 1 : 0;
  NiNode::UpdateDownward(time, updateControllers);
  UpdateWorldBound();
}

void NiBillboardNode::UpdateSelective(float time) {
  lastUpdateTime = time;
  NiNode::UpdateSelective(time);
  UpdateWorldBound();
}

void NiBillboardNode::UpdateSelectiveRigid(float time) {
  lastUpdateTime = time;
  NiNode::UpdateSelectiveRigid(time);
  UpdateWorldBound();
}

// ---- NiSwitchNode ----

NiAVObject* NiSwitchNode::GetChosenChild() const {
  if (childIndex < 0) return nullptr;
  return GetAt(static_cast<std::uint32_t>(childIndex));
}

void NiSwitchNode::RecordChosenRevision() {
  if (childRevisions.size() < GetArrayCount()) childRevisions.resize(GetArrayCount(), 0);
  childRevisions[static_cast<std::size_t>(childIndex)] = updateRevision;
}

void NiSwitchNode::TakeChosenChildBound() {
  const NiAVObject* chosen = GetChosenChild();
  if (chosen && chosen->HasBound()) {
    worldBound = chosen->worldBound;
    flags |= kBoundContributed;
  } else {
    flags = static_cast<std::uint16_t>(flags & ~kBoundContributed);
  }
}

void NiSwitchNode::UpdateWorldBound() {
  if (flags & kSwitchingActive) {
    TakeChosenChildBound();
  } else {
    MergeChildBounds();
  }
}

void NiSwitchNode::UpdateDownward(float time, bool updateControllers) {
  lastUpdateTime = time;
  lastUpdateControllers = updateControllers ? 1 : 0;
  if (!(flags & kSwitchingActive)) {
    NiNode::UpdateDownward(time, updateControllers);
    return;
  }
  ++updateRevision;
  if (childIndex < 0) return;
  if (updateControllers) UpdateControllers(time, true);
  UpdateWorldTransform();
  const NiPointer<NiAVObject> chosen = GetChosenChild();
  if (!chosen) return;
  chosen->UpdateDownward(time, updateControllers);
  RecordChosenRevision();
  TakeChosenChildBound();
}

void NiSwitchNode::UpdateChosenSelective(float time, bool rigid) {
  ++updateRevision;
  if (childIndex < 0) return;
  UpdateControllers(time, (flags & kSelectivePropertyControllers) != 0);
  UpdateWorldTransform();
  const NiPointer<NiAVObject> chosen = GetChosenChild();
  if (!chosen) return;
  if (rigid) {
    if (chosen->flags & kSelectiveUpdate) chosen->UpdateSelectiveRigid(time);
  } else {
    UpdateChildSelective(chosen.Get(), time);
  }
  RecordChosenRevision();
  TakeChosenChildBound();
}

void NiSwitchNode::UpdateSelective(float time) {
  lastUpdateTime = time;
  if (flags & kSwitchingActive) {
    UpdateChosenSelective(time, false);
  } else {
    NiNode::UpdateSelective(time);
  }
}

void NiSwitchNode::UpdateSelectiveRigid(float time) {
  lastUpdateTime = time;
  if (flags & kSwitchingActive) {
    UpdateChosenSelective(time, true);
  } else {
    NiNode::UpdateSelectiveRigid(time);
  }
}

void NiLODNode::UpdateWorldTransform() {
  NiSwitchNode::UpdateWorldTransform();
  worldLodCenter = TransformPoint(world.rotation, lodCenter, world.scale, world.translation);
  const std::size_t count = std::min<std::size_t>(GetArrayCount(), ranges.size());
  for (std::size_t i = 0; i < count; ++i) {
    const float nearDistance = world.scale * ranges[i].nearDistance;
    const float farDistance = world.scale * ranges[i].farDistance;
    ranges[i].nearSquared = nearDistance * nearDistance;
    ranges[i].farSquared = farDistance * farDistance;
  }
}

// ---- Walls, portals, cameras ----

void NiWall::UpdateWorldTransform() {
  NiBSPNode::UpdateWorldTransform();
  worldPlane.normal = world.rotation * modelPlane.normal;
  worldPlane.constant =
      worldPlane.normal.Dot(world.translation) + world.scale * modelPlane.constant;
}

void NiPortal::UpdateWorldTransform() {
  NiAVObject::UpdateWorldTransform();
  worldVertices.resize(modelVertices.size());
  for (std::size_t i = 0; i < modelVertices.size(); ++i) {
    worldVertices[i] =
        TransformPoint(world.rotation, modelVertices[i], world.scale, world.translation);
  }
}

void NiPortal::UpdateWorldBound() { worldBound = modelBound.Transform(world); }

void NiCamera::UpdateWorldTransform() {
  NiAVObject::UpdateWorldTransform();
  UpdateWorldData();
}

void NiCamera::UpdateWorldBound() { worldBound.center = world.translation; }

// ---- Lights and texture effects ----

void NiDirectionalLight::UpdateWorldTransform() {
  NiLight::UpdateWorldTransform();
  worldDirection = world.rotation.GetColumn(0);
  ++revision;
}

void NiPointLight::UpdateWorldTransform() {
  NiLight::UpdateWorldTransform();
  ++revision;
}

void NiTextureEffect::UpdateWorldTransform() {
  NiDynamicEffect::UpdateWorldTransform();
  UpdateProjection();
}

void NiTextureEffect::UpdateProjection() {
  const NiMatrix3& w = world.rotation;
  const NiPoint3& t = world.translation;
  const float s = world.scale;
  if (coordinateGeneration == 2) {
    NiMatrix3 m;
    m.m[0][0] = 0.5f * w.m[0][2];
    m.m[0][1] = 0.5f * w.m[1][2];
    m.m[0][2] = 0.5f * w.m[2][2];
    m.m[1][0] = -0.5f * w.m[0][1];
    m.m[1][1] = -0.5f * w.m[1][1];
    m.m[1][2] = -0.5f * w.m[2][1];
    m.m[2][0] = m.m[2][1] = m.m[2][2] = 0.0f;
    worldProjection = m;
    worldProjectionTranslation = {0.5f, 0.5f, 0.0f};
  } else {
    NiMatrix3 m = modelProjection * w.Transpose();
    const float inverseScale = 1.0f / s;
    for (auto& row : m.m) {
      for (float& value : row) value *= inverseScale;
    }
    worldProjection = m;
    worldProjectionTranslation = modelProjectionTranslation - m * t;
  }
  worldClippingPlane.normal = w * modelClippingPlane.normal;
  worldClippingPlane.constant =
      worldClippingPlane.normal.Dot(t) + s * modelClippingPlane.constant;
  ++revision;
}

// ---- Geometry ----

void NiGeometry::UpdateWorldBound() {
  if (!data) return;
  if (skinInstance) data->modelBound = skinInstance->ComputeModelBound();
  worldBound = data->modelBound.Transform(world);
}

void NiGeometry::ComputeSelectiveFlags(bool& selective, bool parentWorldUpdate, bool& rigid) {
  NiAVObject::ComputeSelectiveFlags(selective, parentWorldUpdate, rigid);
  if (!skinInstance) return;
  flags |= kSelectiveWorldUpdate | kSelectiveUpdate;
  selective = true;
  rigid = false;
}

NiBoundingSphere NiSkinInstance::ComputeModelBound() const {
  if (!skinData || skinData->bones.empty() || bones.empty() || !skeletonRoot) return {};
  const std::vector<NiSkinData::Bone>& records = skinData->bones;
  NiBoundingSphere sphere =
      bones[0] ? records[0].bound.Transform(bones[0]->world) : records[0].bound;
  const std::size_t count = std::min(records.size(), bones.size());
  for (std::size_t i = 1; i < count; ++i) {
    const NiTransform boneWorld = bones[i] ? bones[i]->world : NiTransform{};
    NiBoundingSphere boneSphere;
    boneSphere.center = TransformPoint(boneWorld.rotation, records[i].bound.center,
                                       boneWorld.scale, boneWorld.translation);
    boneSphere.radius = records[i].bound.radius * boneWorld.scale;
    sphere.Merge(boneSphere);
  }
  const NiTransform& root = skeletonRoot->world;
  NiTransform inverseRoot;
  inverseRoot.rotation = root.rotation.Transpose();
  inverseRoot.scale = 1.0f / root.scale;
  const NiPoint3 back = -root.rotation.TransposeTimes(root.translation);
  inverseRoot.translation = {back.x / root.scale, back.y / root.scale, back.z / root.scale};
  const NiTransform toModel = NiTransform::Compose(skinData->skinTransform, inverseRoot);
  NiBoundingSphere result;
  result.center = toModel * sphere.center;
  result.radius = sphere.radius * skinData->skinTransform.scale / root.scale;
  return result;
}

}  // namespace zov::ni

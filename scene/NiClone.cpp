// Copies of scene subtrees for per-instance use.
#include <algorithm>
#include <cfloat>
#include <string>
#include <unordered_map>

#include "base/ReportNotPorted.h"
#include "scene/NiAnimationData.h"
#include "scene/NiBSPNode.h"
#include "scene/NiBillboardNode.h"
#include "scene/NiCamera.h"
#include "scene/NiExtraData.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiLight.h"
#include "scene/NiOutlineData.h"
#include "scene/NiPixelData.h"
#include "scene/NiProperty.h"
#include "scene/NiScreenPolygon.h"
#include "scene/NiScreenTexture.h"
#include "scene/NiSequence.h"
#include "scene/NiSingleDataController.h"
#include "scene/NiSkinData.h"
#include "scene/NiSkinInstance.h"
#include "scene/NiSkinPartition.h"
#include "scene/NiSwitchNode.h"
#include "scene/NiTexture.h"
#include "scene/NiUVController.h"
#include "scene/NiVKTObjects.h"

namespace zov::ni {

namespace {

// Source object to its copy, for controller targets, the fix-up and skin remapping.
// Copying itself does not consult it: an object reached twice is copied twice.
using CloneMap = std::unordered_map<const NiObject*, NiObject*>;

// Declared ahead because the part copies below call it for children, extra data and controllers,
// and it calls them in turn.
NiPointer<NiObject> CloneObject(NiObject* source, CloneMap& map);

template <class T>
T* FindCopy(const CloneMap& map, const NiObject* source) {
  // Gives null both when the source was not copied and when its copy is not a T. The map holds
  // plain pointers, so a copy stays alive only through the tree being built.
  const auto it = map.find(source);
  return it == map.end() ? nullptr : dynamic_cast<T*>(it->second);
}

// Objects of these classes, or of classes derived from them, are not duplicated: CloneObject
// returns the source itself, so a change made through one clone shows in the others.
bool IsSharedData(const NiObject* object) {
  return dynamic_cast<const NiGeometryData*>(object) ||
         dynamic_cast<const NiKeyframeData*>(object) || dynamic_cast<const NiVisData*>(object) ||
         dynamic_cast<const NiFloatData*>(object) || dynamic_cast<const NiPosData*>(object) ||
         dynamic_cast<const NiUVData*>(object) || dynamic_cast<const NiMorphData*>(object) ||
         dynamic_cast<const NiSkinData*>(object) || dynamic_cast<const NiSkinPartition*>(object) ||
         dynamic_cast<const NiPixelData*>(object) || dynamic_cast<const NiTexture*>(object) ||
         dynamic_cast<const NiOutlineData*>(object);
}

void CopyObjectNETPart(const NiObjectNET& source, NiObjectNET& copy, CloneMap& map) {
  // Must come before the controllers are copied. A controller finds its new target through this
  // entry and would otherwise end up with none.
  map[&source] = &copy;
  copy.name = source.name;
  // Each copy goes to the head, so the copied chain runs in reverse.
  for (NiExtraData* extra = source.extraData.Get(); extra; extra = extra->next.Get()) {
    // CloneObject copies just this one object, because CopyExtraDataPart leaves the next link
    // alone. A source chain a, b, c therefore gives c, b, a, and a piece that cannot be copied is
    // skipped without losing the rest.
    NiPointer<NiExtraData> extraCopy(dynamic_cast<NiExtraData*>(CloneObject(extra, map).Get()));
    if (!extraCopy) continue;
    extraCopy->next = copy.extraData;
    copy.extraData = extraCopy;
  }
  // One call copies the whole chain, since CopyControllerPart follows the next links itself. The
  // copied chain ends at the first controller for which CloneObject returns null.
  NiPointer<NiObject> controllers = CloneObject(source.controllers.Get(), map);
  copy.controllers = dynamic_cast<NiTimeController*>(controllers.Get());
}

void CopyAVObjectPart(const NiAVObject& source, NiAVObject& copy, CloneMap& map) {
  CopyObjectNETPart(source, copy, map);
  copy.flags = source.flags;
  // The world transform is not taken over here, so a copy needs a world update before its world
  // position means anything.
  copy.local = source.local;
  for (const NiPointer<NiProperty>& property : source.properties) {
    // CloneObject has no branch that copies a property, so the lookup fails and the copy shares
    // the source's property object. The entries are appended to whatever the copy already holds.
    NiProperty* propertyCopy = FindCopy<NiProperty>(map, property.Get());
    copy.properties.emplace_back(propertyCopy ? propertyCopy : property.Get());
  }
}

void CopyNodePart(const NiNode& source, NiNode& copy, CloneMap& map) {
  CopyAVObjectPart(source, copy, map);
  // Children keep their slot numbers: one in slot 3 goes to slot 3 even if slots 0 to 2 are empty.
  // Switch nodes depend on this, as their childIndex is copied unchanged. A child that cannot be
  // copied gives a null slot.
  for (std::uint32_t i = 0; i < source.GetArrayCount(); ++i) {
    NiAVObject* child = source.GetAt(i);
    if (!child) continue;
    NiPointer<NiObject> childCopy = CloneObject(child, map);
    copy.SetAt(i, dynamic_cast<NiAVObject*>(childCopy.Get()));
  }
}

void CopyControllerPart(const NiTimeController& source, NiTimeController& copy, CloneMap& map) {
  map[&source] = &copy;
  copy.flags = source.flags;
  copy.frequency = source.frequency;
  copy.phase = source.phase;
  copy.beginTime = source.beginTime;
  copy.endTime = source.endTime;
  copy.firstUpdateTime = source.firstUpdateTime;
  copy.lastUpdateTime = source.lastUpdateTime;
  copy.accumulatedTime = source.accumulatedTime;
  // A target that became another class (a room copied as a plain node) is dropped.
  NiObjectNET* targetCopy = FindCopy<NiObjectNET>(map, source.target);
  copy.target = targetCopy && targetCopy->GetClassName() == source.target->GetClassName()
                    ? targetCopy
                    : nullptr;
  // Recurses along the chain, so the last controller is finished before the first one returns to
  // its caller.
  NiPointer<NiObject> nextCopy = CloneObject(source.next.Get(), map);
  copy.next = dynamic_cast<NiTimeController*>(nextCopy.Get());
}

void CopyExtraDataPart(const NiExtraData& source, NiExtraData& copy, CloneMap& map) {
  map[&source] = &copy;
  copy.byteCount = source.byteCount;
  // Derived classes keep their content in fields of their own, such as text or keys, which
  // CloneObject copies after this call.
  if (source.GetClassName() == "NiExtraData") copy.bytes = source.bytes;
  // The chain is relinked by the owner's part copy.
}

// Covers what the light classes share; CloneObject adds the direction or attenuation afterwards.
// The nodes a light is attached to are handled in FixUpClone.
void CopyLightPart(const NiLight& source, NiLight& copy, CloneMap& map) {
  CopyAVObjectPart(source, copy, map);
  copy.revision = source.revision;
  copy.dimmer = source.dimmer;
  copy.ambient = source.ambient;
  copy.diffuse = source.diffuse;
  copy.specular = source.specular;
}

template <class T>
NiPointer<T> CopySwitchNode(const T& source, CloneMap& map) {
  // Creating T itself keeps the copy's class equal to the source's, so callers can go on to set
  // fields such as period or ranges.
  NiPointer<T> copy = NiNew<T>();
  CopyNodePart(source, *copy, map);
  copy->childIndex = source.childIndex;
  return copy;
}

template <class T>
NiPointer<T> CopySingleDataController(const T& source, CloneMap& map) {
  NiPointer<T> copy = NiNew<T>();
  CopyControllerPart(source, *copy, map);
  // The key data is shared, and the begin and end times are those already taken over by
  // CopyControllerPart.
  copy->data = source.data;
  return copy;
}

// A copy of triangle data with every array of the source. Null for other data classes.
NiPointer<NiGeometryData> CopyTriangleData(const NiGeometryData& source) {
  NiPointer<NiTriBasedGeomData> copy;
  // The exact class name decides which static_cast is valid, so a class with a different name
  // takes the null path even if it derives from one of these two.
  const std::string_view name = source.GetClassName();
  if (name == "NiTriShapeData") {
    const auto& shape = static_cast<const NiTriShapeData&>(source);
    NiPointer<NiTriShapeData> shapeCopy = NiNew<NiTriShapeData>();
    shapeCopy->triangleList = shape.triangleList;
    shapeCopy->sharedVertexGroups = shape.sharedVertexGroups;
    copy = shapeCopy;
  } else if (name == "NiTriStripsData") {
    const auto& strips = static_cast<const NiTriStripsData&>(source);
    NiPointer<NiTriStripsData> stripsCopy = NiNew<NiTriStripsData>();
    stripsCopy->stripLengths = strips.stripLengths;
    stripsCopy->stripIndices = strips.stripIndices;
    copy = stripsCopy;
  } else {
    // GiveOwnScrolledData takes null to mean that the geometry keeps the shared data.
    return nullptr;
  }
  copy->triangleCount = static_cast<const NiTriBasedGeomData&>(source).triangleCount;
  copy->vertexCount = source.vertexCount;
  copy->vertices = source.vertices;
  copy->normals = source.normals;
  copy->modelBound = source.modelBound;
  copy->colors = source.colors;
  copy->textureSetCount = source.textureSetCount;
  copy->textureCoords = source.textureCoords;
  // The renderer makes the copy's buffers at its first draw.
  return copy;
}

// A texture-coordinate controller rewrites its target's coordinates in place, starting
// from the values it last applied. Clones of one template share their geometry data, so
// a copied controller whose target still shares the source's data gets data of its own:
// otherwise every clone would move the same coordinates from its own last values, and
// the scroll would add up over the clones and stay in the template.
void GiveOwnScrolledData(const NiUVController& source, NiUVController& copy) {
  auto* geometry = dynamic_cast<NiGeometry*>(copy.target.Get());
  auto* sourceGeometry = dynamic_cast<const NiGeometry*>(source.target.Get());
  // Different data pointers mean the copy already has its own. With two such controllers in a
  // chain, the later one finishes first and makes the data; the earlier one then returns here, so
  // both move the same private coordinates.
  if (!geometry || !sourceGeometry || !geometry->data || geometry->data != sourceGeometry->data) return;
  if (NiPointer<NiGeometryData> own = CopyTriangleData(*geometry->data)) geometry->data = own;
}

NiPointer<NiObject> CopyCamera(const NiCamera& source, CloneMap& map) {
  NiPointer<NiCamera> copy = NiNew<NiCamera>();
  CopyAVObjectPart(source, *copy, map);
  // The derived view data is copied along with its inputs, so the copy has usable axes, planes and
  // matrix before its first world update. The renderer pointer is not copied and stays null, so
  // DrawScene on the copy only culls until one is set.
  copy->world.translation = source.world.translation;
  copy->worldDirection = source.worldDirection;
  copy->worldUp = source.worldUp;
  copy->worldRight = source.worldRight;
  // Copies the 4 by 4 matrix as 16 consecutive floats.
  std::copy(&source.worldToClip[0][0], &source.worldToClip[0][0] + 16, &copy->worldToClip[0][0]);
  copy->frustum = source.frustum;
  copy->viewport = source.viewport;
  copy->lodAdjust = source.lodAdjust;
  std::copy(source.planes, source.planes + 6, copy->planes);
  for (const NiPointer<NiScreenTexture>& texture : source.screenTextures) {
    NiPointer<NiObject> textureCopy = CloneObject(texture.Get(), map);
    // A null result is stored as well, so the slots line up with the source's.
    copy->screenTextures.emplace_back(dynamic_cast<NiScreenTexture*>(textureCopy.Get()));
  }
  for (const NiPointer<NiScreenPolygon>& polygon : source.screenPolygons) {
    NiPointer<NiObject> polygonCopy = CloneObject(polygon.Get(), map);
    copy->screenPolygons.emplace_back(dynamic_cast<NiScreenPolygon*>(polygonCopy.Get()));
  }
  // The copy takes no link ids from the source; its two id lists stay empty too.
  copy->sceneLinkId = kNoLinkId;
  return copy;
}

// Has three outcomes: a new object, the source itself for shared data, or null when there is
// nothing to copy. It dispatches on the exact class name, so a derived class is not mistaken for
// its base and cut down to it. A new class needs its own branch here.
NiPointer<NiObject> CloneObject(NiObject* source, CloneMap& map) {
  if (!source) return nullptr;
  const std::string_view name = source->GetClassName();

  // Walls, rooms and room groups become plain nodes that keep children, properties and local
  // transform but none of their own fields. Controllers that targeted such an object lose their
  // target because the class name changed.
  if (name == "NiNode" || name == "NiWall" || name == "NiRoom" || name == "NiRoomGroup") {
    NiPointer<NiNode> copy = NiNew<NiNode>();
    CopyNodePart(static_cast<const NiNode&>(*source), *copy, map);
    return copy;
  }
  if (name == "NiBillboardNode") {
    NiPointer<NiBillboardNode> copy = NiNew<NiBillboardNode>();
    CopyNodePart(static_cast<const NiNode&>(*source), *copy, map);
    return copy;
  }
  if (name == "NiSwitchNode") return CopySwitchNode(static_cast<const NiSwitchNode&>(*source), map);
  if (name == "NiFltAnimationNode") {
    const auto& node = static_cast<const NiFltAnimationNode&>(*source);
    // Going through CopySwitchNode with the concrete type also brings over childIndex; only period
    // is left to add.
    NiPointer<NiFltAnimationNode> copy = CopySwitchNode(node, map);
    copy->period = node.period;
    return copy;
  }
  if (name == "NiLODNode") {
    const auto& node = static_cast<const NiLODNode&>(*source);
    NiPointer<NiLODNode> copy = CopySwitchNode(node, map);
    copy->lodCenter = node.lodCenter;
    copy->ranges = node.ranges;
    return copy;
  }
  if (name == "NiBSPNode") {
    NiPointer<NiBSPNode> copy = NiNew<NiBSPNode>();
    CopyNodePart(static_cast<const NiNode&>(*source), *copy, map);
    copy->modelPlane = static_cast<const NiBSPNode&>(*source).modelPlane;
    return copy;
  }
  if (name == "NiTriShape" || name == "NiTriStrips") {
    NiPointer<NiGeometry> copy;
    if (name == "NiTriShape") {
      copy = NiNew<NiTriShape>();
    } else {
      copy = NiNew<NiTriStrips>();
    }
    const auto& geometry = static_cast<const NiGeometry&>(*source);
    // The data first: a texture-coordinate controller in the chain copied below may give
    // the copy data of its own.
    copy->data = geometry.data;
    CopyAVObjectPart(geometry, *copy, map);
    return copy;
  }
  if (name == "NiAmbientLight") {
    NiPointer<NiAmbientLight> copy = NiNew<NiAmbientLight>();
    CopyLightPart(static_cast<const NiLight&>(*source), *copy, map);
    return copy;
  }
  if (name == "NiDirectionalLight") {
    NiPointer<NiDirectionalLight> copy = NiNew<NiDirectionalLight>();
    CopyLightPart(static_cast<const NiLight&>(*source), *copy, map);
    copy->worldDirection = static_cast<const NiDirectionalLight&>(*source).worldDirection;
    return copy;
  }
  if (name == "NiPointLight") {
    const auto& light = static_cast<const NiPointLight&>(*source);
    NiPointer<NiPointLight> copy = NiNew<NiPointLight>();
    CopyLightPart(light, *copy, map);
    copy->constantAttenuation = light.constantAttenuation;
    copy->linearAttenuation = light.linearAttenuation;
    copy->quadraticAttenuation = light.quadraticAttenuation;
    return copy;
  }
  if (name == "NiCamera") return CopyCamera(static_cast<const NiCamera&>(*source), map);
  // Left out of the clone without a report; a parent gets an empty slot in their place.
  if (name == "NiVKTNode" || name == "NiVKTObject" || name == "NiBsp") return nullptr;
  if (name == "NiVKTFileObject") {
    const auto& file = static_cast<const NiVKTFileObject&>(*source);
    NiPointer<NiVKTFileObject> copy = NiNew<NiVKTFileObject>();
    // Only the name and file are taken over, and the copy is not entered in the map, so later
    // lookups do not find it.
    copy->name = file.name;
    copy->file = file.file;
    return copy;
  }
  if (name == "NiExtraData") {
    NiPointer<NiExtraData> copy = NiNew<NiExtraData>();
    CopyExtraDataPart(static_cast<const NiExtraData&>(*source), *copy, map);
    return copy;
  }
  if (name == "NiStringExtraData") {
    NiPointer<NiStringExtraData> copy = NiNew<NiStringExtraData>();
    CopyExtraDataPart(static_cast<const NiExtraData&>(*source), *copy, map);
    copy->text = static_cast<const NiStringExtraData&>(*source).text;
    return copy;
  }
  if (name == "NiTextKeyExtraData") {
    NiPointer<NiTextKeyExtraData> copy = NiNew<NiTextKeyExtraData>();
    CopyExtraDataPart(static_cast<const NiExtraData&>(*source), *copy, map);
    copy->keys = static_cast<const NiTextKeyExtraData&>(*source).keys;
    return copy;
  }
  if (name == "NiKeyframeController") {
    const auto& controller = static_cast<const NiKeyframeController&>(*source);
    NiPointer<NiKeyframeController> copy = NiNew<NiKeyframeController>();
    CopyControllerPart(controller, *copy, map);
    // With data, the key range is computed anew. Without data, the begin and end times from
    // CopyControllerPart stand.
    if (controller.data) {
      copy->data = controller.data;
      copy->ComputeKeyRange();
    }
    copy->computesOwnTime = false;
    return copy;
  }
  if (name == "NiVisController") {
    const auto& controller = static_cast<const NiVisController&>(*source);
    NiPointer<NiVisController> copy = NiNew<NiVisController>();
    CopyControllerPart(controller, *copy, map);
    if (controller.data) {
      copy->data = controller.data;
      const NiVisData* keys = controller.GetData();
      // Keys at 0.5, 1 and 2 give the range 0.5 to 2, which relies on the keys being in time
      // order. Without keys, the begin lies above the end, so no time falls inside the range.
      copy->beginTime = keys->keys.empty() ? FLT_MAX : keys->keys.front().time;
      copy->endTime = keys->keys.empty() ? -FLT_MAX : keys->keys.back().time;
    }
    return copy;
  }
  if (name == "NiAlphaController")
    return CopySingleDataController(static_cast<const NiAlphaController&>(*source), map);
  if (name == "NiMaterialColorController")
    return CopySingleDataController(static_cast<const NiMaterialColorController&>(*source), map);
  if (name == "NiUVController") {
    const auto& controller = static_cast<const NiUVController&>(*source);
    NiPointer<NiUVController> copy = NiNew<NiUVController>();
    CopyControllerPart(controller, *copy, map);
    // The geometry data copied by the next call already contains the shift of these applied
    // values. Both have to be taken together, or the first update of the copy would start from the
    // wrong coordinates.
    std::copy(controller.applied, controller.applied + 4, copy->applied);
    // Needs the copied target, which CopyControllerPart has just set, and the geometry's data
    // pointer, which the geometry branch sets before copying its controllers.
    GiveOwnScrolledData(controller, *copy);
    if (controller.data) {
      copy->data = controller.data;
      copy->ComputeKeyRange();
    } else {
      std::copy(controller.cursors, controller.cursors + 4, copy->cursors);
    }
    return copy;
  }
  // Tested after the named branches; the source is returned without a map entry.
  if (IsSharedData(source)) return source;
  ReportNotPorted("CreateClone of " + std::string(name) + " (the clone lacks it)");
  return nullptr;
}

// A skin instance of the copy: new when its root or one of its bones was copied, else
// the source instance.
NiPointer<NiSkinInstance> CloneSkinInstance(NiSkinInstance* instance, CloneMap& map) {
  // With 20 bones in the skin data and 18 in the instance, count is 18. Without skin data it is 0,
  // and the root alone decides whether a new instance is made.
  const std::size_t dataBones = instance->skinData ? instance->skinData->bones.size() : 0;
  // Bones beyond either list do not exist.
  const std::size_t count = std::min(dataBones, instance->bones.size());
  bool copied = FindCopy<NiObject>(map, instance->skeletonRoot) != nullptr;
  for (std::size_t i = 0; i < count && !copied; ++i)
    copied = FindCopy<NiObject>(map, instance->bones[i]) != nullptr;
  // Nothing the skin refers to was copied, so the clone can follow the same skeleton as the
  // source.
  if (!copied) return NiPointer<NiSkinInstance>(instance);

  NiPointer<NiSkinInstance> copy = NiNew<NiSkinInstance>();
  // Lets FixUpClone find this copy again, so geometries that shared one instance in the source
  // share one in the clone.
  map[instance] = copy.Get();
  copy->skinData = instance->skinData;
  NiAVObject* rootCopy = FindCopy<NiAVObject>(map, instance->skeletonRoot);
  // A root or bone outside the copied subtree stays the source's own, so one instance may mix
  // copied and original bones.
  copy->skeletonRoot = rootCopy ? rootCopy : instance->skeletonRoot.Get();
  copy->bones.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    NiAVObject* boneCopy = FindCopy<NiAVObject>(map, instance->bones[i]);
    copy->bones[i] = boneCopy ? boneCopy : instance->bones[i].Get();
  }
  return copy;
}

// Runs after the whole tree has been copied, because an effect or bone may lie in a branch copied
// later than the node or geometry that uses it. It walks the source tree and finds the matching
// copies through the map.
void FixUpClone(NiObject* source, CloneMap& map) {
  if (auto* node = dynamic_cast<NiNode*>(source)) {
    if (NiNode* copy = FindCopy<NiNode>(map, node)) {
      const std::vector<NiDynamicEffect*>& effects = node->GetEffects();
      for (auto it = effects.rbegin(); it != effects.rend(); ++it) {
        NiDynamicEffect* effectCopy = FindCopy<NiDynamicEffect>(map, *it);
        // An effect from outside the subtree is attached itself, so it then acts on both the
        // source node and the copy.
        copy->AttachEffect(effectCopy ? effectCopy : *it);
      }
    }
    for (const NiPointer<NiAVObject>& child : node->GetChildren()) {
      if (child) FixUpClone(child.Get(), map);
    }
    return;
  }
  auto* geometry = dynamic_cast<NiGeometry*>(source);
  if (!geometry || !geometry->skinInstance) return;
  // An instance already copied for an earlier geometry is reused; otherwise CloneSkinInstance
  // decides between a new one and the source's.
  NiPointer<NiSkinInstance> instance(FindCopy<NiSkinInstance>(map, geometry->skinInstance.Get()));
  if (!instance) instance = CloneSkinInstance(geometry->skinInstance.Get(), map);
  if (NiGeometry* copy = FindCopy<NiGeometry>(map, geometry)) copy->skinInstance = instance;
}

}  // namespace

// The map lives for one call, so two clones of the same source do not see each other. A null
// source gives null, as both steps accept it.
NiPointer<NiObject> NiObject::CreateClone(NiObject* source) {
  CloneMap map;
  NiPointer<NiObject> copy = CloneObject(source, map);
  FixUpClone(source, map);
  return copy;
}

// The source must not be null. No scene object enters this map, so controllers that targeted one
// come out with a null target and must be bound to their targets afterwards.
NiPointer<NiSequence> NiSequence::CreateClone(NiSequence* source) {
  CloneMap map;
  NiPointer<NiSequence> copy = NiNew<NiSequence>();
  map[source] = copy.Get();
  copy->name = source->name;
  copy->referenceIndex = source->referenceIndex;
  copy->textKeysLinkId = source->textKeysLinkId;
  copy->textKeys = source->textKeys;
  copy->entries.resize(source->entries.size());
  for (std::size_t i = 0; i < source->entries.size(); ++i) {
    copy->entries[i].targetName = source->entries[i].targetName;
    // The controller pointer is filled in directly below, so no link id is carried over.
    copy->entries[i].controllerLinkId = kNoLinkId;
    copy->entries[i].controller = CloneObject(source->entries[i].controller.Get(), map);
  }
  return copy;
}

// Maps this node to the existing target, so copied controllers, effects and skins that referred to
// this node refer to the target instead. Properties and extra data are added to those the target
// has, while its controller chain is replaced. A controller aimed at this node keeps its target
// only if both nodes have the same class name.
void NiNode::CopyInto(NiNode* target) {
  CloneMap map;
  CopyNodePart(*this, *target, map);
  FixUpClone(this, map);
}

}  // namespace zov::ni

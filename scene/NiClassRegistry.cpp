// The class registry of NiStream: class names as stored in files, mapped to the
// functions that create an empty object of the class.
#include <map>
#include <mutex>
#include <string>

#include "scene/NiAnimationData.h"
#include "scene/NiBSPNode.h"
#include "scene/NiBillboardNode.h"
#include "scene/NiBsp.h"
#include "scene/NiCamera.h"
#include "scene/NiExtraData.h"
#include "scene/NiFlipController.h"
#include "scene/NiGeomMorpherController.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiLight.h"
#include "scene/NiOutline.h"
#include "scene/NiOutlineData.h"
#include "scene/NiPixelData.h"
#include "scene/NiPortal.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiRoom.h"
#include "scene/NiRoomGroup.h"
#include "scene/NiSequence.h"
#include "scene/NiSingleDataController.h"
#include "scene/NiSkinData.h"
#include "scene/NiSkinInstance.h"
#include "scene/NiSkinPartition.h"
#include "scene/NiSourceTexture.h"
#include "scene/NiStream.h"
#include "scene/NiSwitchNode.h"
#include "scene/NiTextureEffect.h"
#include "scene/NiTexturingProperty.h"
#include "scene/NiUVController.h"
#include "scene/NiVKTObjects.h"

namespace zov::ni {

namespace {

using Registry = std::map<std::string, NiStream::CreateFunction, std::less<>>;

// The map is built on the first call, so a RegisterClass made during static initialisation in
// another source file finds it ready whatever the initialisation order.
Registry& GetClassRegistry() {
  static Registry registry;
  return registry;
}

template <class T>
NiObject* Create() {
  // Needs the complete type and an accessible default constructor of T, so a class named in the
  // table below must have its header included. The result is a raw pointer to a new object, which
  // the caller has to take over.
  return new T;
}

std::once_flag g_builtinsRegistered;

}  // namespace

// A name already present is overwritten, so the last registration wins. This call does not trigger
// the built-in table: a function registered for "NiNode" before the first lookup is replaced when
// the table is filled, while one registered after it stays. The name must not be null, as it
// becomes a std::string key.
void NiStream::RegisterClass(const char* name, CreateFunction create) {
  GetClassRegistry()[name] = create;
}

NiStream::CreateFunction NiStream::FindCreateFunction(std::string_view name) {
  // The table is filled at the first lookup, and concurrent first lookups wait until it is
  // complete. The flag covers only this filling; the map has no lock, so later RegisterClass calls
  // must not overlap with lookups.
  std::call_once(g_builtinsRegistered, RegisterBuiltinClasses);
  const Registry& registry = GetClassRegistry();
  // The transparent std::less<> lets the string_view be compared directly, without building a
  // std::string.
  const auto found = registry.find(name);
  // Matching is exact and case-sensitive. An unknown name gives null, which the caller must check
  // before calling the result.
  return found == registry.end() ? nullptr : found->second;
}

// Runs inside call_once, so it must not call FindCreateFunction, which would wait on itself. The
// order of the entries does not matter, since the map sorts by name.
void NiStream::RegisterBuiltinClasses() {
  RegisterClass("NiNode", Create<NiNode>);
  RegisterClass("NiBillboardNode", Create<NiBillboardNode>);
  RegisterClass("NiSwitchNode", Create<NiSwitchNode>);
  // A derived class needs its own entry even when its base has one, as lookup does not fall back
  // to a base class.
  RegisterClass("NiFltAnimationNode", Create<NiFltAnimationNode>);
  RegisterClass("NiLODNode", Create<NiLODNode>);
  RegisterClass("NiBSPNode", Create<NiBSPNode>);
  RegisterClass("NiWall", Create<NiWall>);
  RegisterClass("NiRoom", Create<NiRoom>);
  RegisterClass("NiRoomGroup", Create<NiRoomGroup>);
  RegisterClass("NiOutline", Create<NiOutline>);
  RegisterClass("NiTriShape", Create<NiTriShape>);
  RegisterClass("NiAmbientLight", Create<NiAmbientLight>);
  RegisterClass("NiDirectionalLight", Create<NiDirectionalLight>);
  RegisterClass("NiPointLight", Create<NiPointLight>);
  RegisterClass("NiTextureEffect", Create<NiTextureEffect>);
  // An entry here lets a class be created by name but not copied: CloneObject in NiClone.cpp tests
  // class names in a chain of its own, which has to be extended separately.
  RegisterClass("NiCamera", Create<NiCamera>);
  RegisterClass("NiBsp", Create<NiBsp>);
  RegisterClass("NiPortal", Create<NiPortal>);
  RegisterClass("NiVKTNode", Create<NiVKTNode>);
  RegisterClass("NiVKTFileObject", Create<NiVKTFileObject>);
  RegisterClass("NiVKTObject", Create<NiVKTObject>);
  RegisterClass("NiAlphaProperty", Create<NiAlphaProperty>);
  RegisterClass("NiMaterialProperty", Create<NiMaterialProperty>);
  RegisterClass("NiShadeProperty", Create<NiShadeProperty>);
  RegisterClass("NiSpecularProperty", Create<NiSpecularProperty>);
  RegisterClass("NiStencilProperty", Create<NiStencilProperty>);
  RegisterClass("NiVertexColorProperty", Create<NiVertexColorProperty>);
  RegisterClass("NiZBufferProperty", Create<NiZBufferProperty>);
  RegisterClass("NiTexturingProperty", Create<NiTexturingProperty>);
  RegisterClass("NiSourceTexture", Create<NiSourceTexture>);
  RegisterClass("NiExtraData", Create<NiExtraData>);
  RegisterClass("NiStringExtraData", Create<NiStringExtraData>);
  RegisterClass("NiTextKeyExtraData", Create<NiTextKeyExtraData>);
  RegisterClass("NiKeyframeController", Create<NiKeyframeController>);
  RegisterClass("NiAlphaController", Create<NiAlphaController>);
  RegisterClass("NiMaterialColorController", Create<NiMaterialColorController>);
  RegisterClass("NiVisController", Create<NiVisController>);
  RegisterClass("NiFlipController", Create<NiFlipController>);
  RegisterClass("NiUVController", Create<NiUVController>);
  RegisterClass("NiGeomMorpherController", Create<NiGeomMorpherController>);
  RegisterClass("NiFloatData", Create<NiFloatData>);
  RegisterClass("NiPosData", Create<NiPosData>);
  RegisterClass("NiVisData", Create<NiVisData>);
  RegisterClass("NiUVData", Create<NiUVData>);
  RegisterClass("NiKeyframeData", Create<NiKeyframeData>);
  RegisterClass("NiMorphData", Create<NiMorphData>);
  RegisterClass("NiSequence", Create<NiSequence>);
  RegisterClass("NiTriShapeData", Create<NiTriShapeData>);
  RegisterClass("NiSkinInstance", Create<NiSkinInstance>);
  RegisterClass("NiSkinData", Create<NiSkinData>);
  RegisterClass("NiSkinPartition", Create<NiSkinPartition>);
  RegisterClass("NiPixelData", Create<NiPixelData>);
  RegisterClass("NiOutlineData", Create<NiOutlineData>);
}

}  // namespace zov::ni

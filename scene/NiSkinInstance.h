#pragma once
#include <cstdint>
#include <vector>

#include "scene/NiMath.h"
#include "scene/NiObjectNET.h"
#include "scene/NiWeakPointer.h"

namespace zov::ni {

class NiAVObject;
class NiSkinData;

// Binds a skinned geometry to its skeleton. The skeleton root and the bones are weak
// references: the scene tree holds them, and one that is gone reads as null.
class NiSkinInstance : public NiObject {
 public:
  NiSkinInstance();
  std::string_view GetClassName() const override { return "NiSkinInstance"; }
  void ReadFromStream(NiStream& stream) override;
  void ResolveLinks(NiStream& stream) override;
  void VisitLinks(NiLinkVisitor& visitor) override;

  // The bound, in the geometry's model space, of the bones' spheres where the bones are
  // now; the zero sphere without skin data, bones or skeleton root.
  NiBoundingSphere ComputeModelBound() const;

  std::uint32_t skinDataLinkId = kNoLinkId;
  std::uint32_t skeletonRootLinkId = kNoLinkId;
  std::vector<std::uint32_t> boneLinkIds;
  NiPointer<NiSkinData> skinData;
  NiWeakPointer<NiAVObject> skeletonRoot;
  std::vector<NiWeakPointer<NiAVObject>> bones;  // in bone order; an entry may be null
  // The renderer's frame counter when the vertices were last deformed.
  std::uint32_t deformedFrame = 0xFFFFFFFF;

 protected:
  ~NiSkinInstance() override;
};

}  // namespace zov::ni

#pragma once
#include <cstdint>
#include <vector>

#include "scene/NiMath.h"
#include "scene/NiObjectNET.h"

namespace zov::ni {

class NiCullContext;
class NiDynamicEffectState;
class NiNode;
class NiProperty;
class NiPropertyState;

// A scene object: flags, local and world transforms, render-state properties, a parent
// and a world bound.
class NiAVObject : public NiObjectNET {
 public:
  // Bits 0 to 7 mean the same for every class; bits 8 and up belong to the class.
  static constexpr std::uint16_t kAppCulled =
      0x0001;  // the cull traversal treats the object as outside
  static constexpr std::uint16_t kSelectiveUpdate = 0x0010;  // the selective pass visits the object
  static constexpr std::uint16_t kSelectiveWorldUpdate =
      0x0020;  // ... and computes its world transform anew
  static constexpr std::uint16_t kSelectivePropertyControllers = 0x0040;
  static constexpr std::uint16_t kSelectiveRigid = 0x0080;  // nothing below needs a world update

  NiAVObject();
  std::string_view GetClassName() const override { return "NiAVObject"; }
  void ReadFromStream(NiStream& stream) override;
  void ResolveLinks(NiStream& stream) override;
  void VisitLinks(NiLinkVisitor& visitor) override;

  NiNode* GetParent() const { return parent_; }

  // Replaces the first property of the same class name, or appends.
  void AttachProperty(NiProperty* property);

  // Gathers the ancestors' properties (or dynamic effects) and pushes the state down
  // this subtree. Call after changing properties or effects; nothing updates the
  // states by itself.
  void UpdateProperties();
  void UpdateEffects();

  // This object's properties on top of `inherited`: the inherited state itself when the
  // object has none, else a new copy (copy set) or `inherited` changed in place.
  NiPointer<NiPropertyState> MergeProperties(NiPropertyState* inherited, bool copy);

  virtual void PropagatePropertyState(NiPropertyState* incoming);
  virtual void PropagateEffectState(NiDynamicEffectState* incoming);
  virtual bool HasBound() const { return true; }

  // Controllers, world transform and world bound of this object and its whole subtree.
  virtual void UpdateDownward(float time, bool updateControllers);
  // The world bound from the current world transform; the base keeps the bound it has.
  virtual void UpdateWorldBound() {}
  // The parent's world transform composed with the local one (the local one at a root).
  virtual void UpdateWorldTransform();
  // Marks which objects of the subtree the selective pass visits (flags 0x0010 to
  // 0x0080). `selective` reports whether this object needs visiting, `rigid` whether no
  // world transform below it moves by a controller.
  virtual void ComputeSelectiveFlags(bool& selective, bool parentWorldUpdate, bool& rigid);
  // The selective pass: visits only the flagged objects; the rigid form touches no
  // bound.
  virtual void UpdateSelective(float time);
  virtual void UpdateSelectiveRigid(float time);
  // The cull traversal found the object (partly) inside the view.
  virtual void OnVisible(NiCullContext& context);
  // The object is `distance` places ahead of the one being visited among its siblings:
  // start loading what its visit will read, one pointer further each step closer. A hint
  // only; reads nothing the step before did not ask for.
  virtual void PrefetchForVisit(NiCullContext& context, int distance);
  // One more culled frame, up to 255; returns the new count.
  virtual std::uint8_t CountCulledFrame();

  // Updates the controllers of the properties (when asked), then the object's own.
  void UpdateControllers(float time, bool withProperties);
  bool HasWorldUpdateController() const;
  bool HasPropertyControllers() const;

  std::uint16_t flags = kSelectiveRigid;
  NiTransform local;
  NiPoint3 velocity;
  std::vector<std::uint32_t> propertyLinkIds;  // meaningful only while loading
  std::vector<NiPointer<NiProperty>> properties;
  NiTransform world;  // identity until the first transform update
  NiBoundingSphere worldBound;
  std::uint8_t culledFrames = 0;  // frames culled in a row, up to 255; 0 when drawn

 protected:
  ~NiAVObject() override;

 private:
  friend class NiNode;

  NiNode* parent_ = nullptr;  // not counted: the parent's child slot holds us
};

// The property state of a whole ancestor chain, the object's own properties included.
NiPointer<NiPropertyState> GatherPropertyState(NiAVObject* object);

}  // namespace zov::ni

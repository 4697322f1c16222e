#include "scene/NiSingleDataController.h"

#include "scene/NiAnimationData.h"
#include "scene/NiLinkVisitor.h"
#include "scene/NiStream.h"

namespace zov::ni {

NiSingleDataController::NiSingleDataController() = default;
NiSingleDataController::~NiSingleDataController() = default;
NiKeyframeController::NiKeyframeController() = default;
NiKeyframeController::~NiKeyframeController() = default;
NiAlphaController::NiAlphaController() = default;
NiAlphaController::~NiAlphaController() = default;
NiMaterialColorController::NiMaterialColorController() = default;
NiMaterialColorController::~NiMaterialColorController() = default;
NiVisController::NiVisController() = default;
NiVisController::~NiVisController() = default;

void NiSingleDataController::ReadFromStream(NiStream& stream) {
  NiTimeController::ReadFromStream(stream);
  dataLinkId = stream.ReadU32();
}

void NiSingleDataController::ResolveLinks(NiStream& stream) {
  NiTimeController::ResolveLinks(stream);
  NiObject* object = stream.ResolveLinkID(dataLinkId);
  data = object && AcceptsData(object) ? object : nullptr;
}

void NiSingleDataController::VisitLinks(NiLinkVisitor& visitor) {
  NiTimeController::VisitLinks(visitor);
  visitor.Visit(data);
}

NiKeyframeData* NiKeyframeController::GetData() const {
  return static_cast<NiKeyframeData*>(data.Get());
}
bool NiKeyframeController::AcceptsData(NiObject* object) const {
  return dynamic_cast<NiKeyframeData*>(object) != nullptr;
}

NiFloatData* NiAlphaController::GetData() const { return static_cast<NiFloatData*>(data.Get()); }
bool NiAlphaController::AcceptsData(NiObject* object) const {
  return dynamic_cast<NiFloatData*>(object) != nullptr;
}

NiPosData* NiMaterialColorController::GetData() const {
  return static_cast<NiPosData*>(data.Get());
}
bool NiMaterialColorController::AcceptsData(NiObject* object) const {
  return dynamic_cast<NiPosData*>(object) != nullptr;
}

NiVisData* NiVisController::GetData() const { return static_cast<NiVisData*>(data.Get()); }
bool NiVisController::AcceptsData(NiObject* object) const {
  return dynamic_cast<NiVisData*>(object) != nullptr;
}

}  // namespace zov::ni

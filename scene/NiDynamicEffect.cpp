#include "scene/NiDynamicEffect.h"

#include <algorithm>

#include "scene/NiEffectIndexPool.h"
#include "scene/NiNode.h"
#include "scene/NiStream.h"

namespace zov::ni {

namespace {

template <class T>
bool EraseFirst(std::vector<T*>& list, T* entry) {
  const auto it = std::find(list.begin(), list.end(), entry);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

}  // namespace

NiDynamicEffect::NiDynamicEffect() : effectIndex(NiEffectIndexPool::Get().Take()) {}

NiDynamicEffect::~NiDynamicEffect() {
  RemoveAllAffectedNodes();
  NiEffectIndexPool::Get().Return(effectIndex);
}

void NiDynamicEffect::AddAffectedNode(NiNode* node) {
  if (!node) return;
  if (std::find(affectedNodes_.begin(), affectedNodes_.end(), node) != affectedNodes_.end()) return;
  affectedNodes_.insert(affectedNodes_.begin(), node);
  std::vector<NiDynamicEffect*>& effects = node->effects_;
  if (std::find(effects.begin(), effects.end(), this) == effects.end()) {
    effects.insert(effects.begin(), this);
  }
}

void NiDynamicEffect::RemoveAffectedNode(NiNode* node) {
  if (!node) return;
  EraseFirst(affectedNodes_, node);
  std::vector<NiDynamicEffect*>& effects = node->effects_;
  if (std::find(effects.begin(), effects.end(), this) == effects.end()) return;
  const NiPointer<NiDynamicEffect> hold(this);
  EraseFirst(effects, static_cast<NiDynamicEffect*>(this));
}

void NiDynamicEffect::RemoveAllAffectedNodes() {
  const std::vector<NiNode*> nodes = std::move(affectedNodes_);
  affectedNodes_.clear();
  for (NiNode* node : nodes) EraseFirst(node->effects_, static_cast<NiDynamicEffect*>(this));
}

void NiDynamicEffect::ReadFromStream(NiStream& stream) {
  NiAVObject::ReadFromStream(stream);
  // Old files list the affected nodes here as well; the nodes' effect lists say the same.
  if (stream.GetVersion() < 0x04010000) {
    const std::uint32_t count = stream.ReadU32();
    if (stream.CheckCount(count, 4)) stream.Skip(std::uint64_t{count} * 4);
  }
}

}  // namespace zov::ni

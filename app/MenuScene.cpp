#include "app/MenuScene.h"

#include "scene/NiNode.h"
#include "scene/NiSequence.h"
#include "scene/NiStream.h"
#include "scene/NiSwitchNode.h"
#include "scene/NiTimeController.h"

namespace zov::game::app {

bool LoadMenuScene(const MenuFileReader& reader, const std::string& path, ni::NiNode& root,
                   std::vector<ni::NiPointer<ni::NiSequence>>& sequences) {
  std::vector<std::uint8_t> bytes;
  if (!reader || !reader(path, bytes)) return false;
  ni::NiStream stream;
  if (!stream.Load(bytes.data(), bytes.size())) return false;
  for (std::uint32_t id : stream.GetTopLevelLinkIds()) {
    ni::NiObject* object = stream.ResolveLinkID(id);
    if (auto* sequence = dynamic_cast<ni::NiSequence*>(object)) {
      sequences.emplace_back(sequence);
    } else if (auto* avObject = dynamic_cast<ni::NiAVObject*>(object)) {
      if (avObject->GetParent() == nullptr && avObject != &root) root.AttachChild(avObject, true);
    }
  }
  return true;
}

float SequenceLength(const ni::NiSequence* sequence, bool* hasReference) {
  const ni::NiTimeController* reference = sequence != nullptr ? sequence->GetReferenceController() : nullptr;
  if (hasReference != nullptr) *hasReference = reference != nullptr;
  if (reference == nullptr || reference->frequency == 0.0f) return 0.0f;
  return (reference->endTime - reference->beginTime) / reference->frequency;
}

void SetSequenceCycle(ni::NiSequence* sequence, bool loop) {
  if (sequence == nullptr) return;
  const std::uint16_t cycle = loop ? ni::NiTimeController::kLoop : ni::NiTimeController::kClamp;
  for (std::uint32_t i = 0; i < sequence->entries.size(); ++i) {
    if (ni::NiTimeController* controller = sequence->GetController(i)) {
      controller->flags = static_cast<std::uint16_t>((controller->flags & ~0x6u) | (cycle << 1));
    }
  }
}

void ShowSwitchChild(ni::NiSwitchNode* node, int child) {
  if (node == nullptr || child < 0 || node->GetArrayCount() < static_cast<std::uint32_t>(child) + 1) return;
  node->childIndex = child;
}

}  // namespace zov::game::app

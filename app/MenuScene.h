#pragma once
#include <functional>
#include <string>
#include <vector>

#include "scene/NiPointer.h"
#include "world/DefScene.h"

namespace zov::ni {
class NiAVObject;
class NiNode;
class NiSequence;
class NiSwitchNode;
}  // namespace zov::ni

namespace zov::game::app {

// Helpers shared by the menu screens, which are small scenes loaded from NIF files, found
// by node name and animated by named sequences.

using MenuFileReader = std::function<bool(const std::string&, std::vector<std::uint8_t>&)>;

// Reads a scene file: every top-level object without a parent goes under `root` (first
// free slot), every top-level sequence into `sequences`. False when the file is missing or
// does not parse; `root` then keeps whatever it held.
bool LoadMenuScene(const MenuFileReader& reader, const std::string& path, ni::NiNode& root,
                   std::vector<ni::NiPointer<ni::NiSequence>>& sequences);

// The sequence's length in seconds: its timing reference's time span over the reference's
// frequency. 0, and `hasReference` false, without one.
float SequenceLength(const ni::NiSequence* sequence, bool* hasReference = nullptr);
// Makes every controller of the sequence loop or stop at its end.
void SetSequenceCycle(ni::NiSequence* sequence, bool loop);
// Shows child 0 or 1 of a switch node; the node is only changed when it has the child.
void ShowSwitchChild(ni::NiSwitchNode* node, int child);

// The object of that exact name under `root`, when it is a T.
template <class T>
T* FindMenuNode(ni::NiAVObject* root, const char* name) {
  return root != nullptr ? dynamic_cast<T*>(game::FindObjectByName(root, name)) : nullptr;
}

}  // namespace zov::game::app

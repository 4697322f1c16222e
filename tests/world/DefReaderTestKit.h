#pragma once
// Reads one definition node written by the defs.nif builder.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "WorldTestKit.h"
#include "scene/NiNode.h"
#include "tests/fixtures/DefsNifBuilder.h"
#include "world/LevelServices.h"

namespace zov::game::test {

struct DefNode {
  // The builder's first top-level object is the definition node.
  explicit DefNode(fixtures::DefsNifBuilder& defs) : nif(defs.Finish()), node(dynamic_cast<ni::NiNode*>(nif.Top(0))) {}
  LoadedNif nif;
  ni::NiNode* node;
};

// Services whose sound loader hands out ids 1, 2, ... and records the files.
struct RecordingServices {
  RecordingServices() {
    services.loadSound = [this](const std::string& name, unsigned streamed) {
      loaded.push_back(name + (streamed ? " streamed" : ""));
      return static_cast<unsigned>(loaded.size());
    };
  }
  LevelServices services;
  std::vector<std::string> loaded;
};

}  // namespace zov::game::test

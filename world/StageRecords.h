#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scene/NiMath.h"

namespace zov::game {

class Def;

// The records a stage file gives a level.

struct Waypoint {
  ni::NiPoint3 Position;
  float Heading = 0.0f;  // radians about +Y
  std::string Name;      // at most 15 characters
};

struct Ladder {
  ni::NiPoint3 Position;
  float Heading = 0.0f;
  float Extra[2] = {0.0f, 0.0f};  // [1] is the ladder's height
  bool Valid = false;
};

struct AiNetNode {
  struct LinkSlot {
    std::int32_t Link = -1;  // index in the same net; -1 none
    float Length = -1.0f;    // -1: not computed
  };
  std::uint32_t LinkCount = 0;
  LinkSlot Links[8];
  ni::NiPoint3 Position;
};

struct AiNet {
  // The node nearest the point (the last of equals), or null for an empty net.
  const AiNetNode* NearestNode(const ni::NiPoint3& point) const;

  std::string Name;  // at most 15 characters
  std::vector<AiNetNode> Nodes;
};

struct Edge {
  ni::NiPoint3 P0;
  ni::NiPoint3 P1;
  float MinX = 0.0f;
  float MaxX = 0.0f;
  bool Valid = false;
};

// Ledge edges, sorted by MinX.
struct EdgeSet {
  std::vector<Edge> Edges;
};

// One instance node of a stage file.
struct InstanceRecord {
  ni::NiPoint3 Position;
  float Heading = 0.0f;
  std::string Name;  // at most 31 characters; "(noname)" when the node gives none
  std::uint32_t InstanceId = 0;
  Def* DefRef = nullptr;  // owned by the DefLibrary
  std::optional<std::string> DropList;
};

}  // namespace zov::game

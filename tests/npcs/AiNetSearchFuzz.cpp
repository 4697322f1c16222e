// Path searches over arbitrary nets: any link counts and indices, stored lengths and
// positions (NaN and infinities too), any start and goal. Every search must end and read
// nothing outside the net.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "npcs/AiPathFinder.h"

namespace {

template <typename T>
T Take(const std::uint8_t*& data, std::size_t& size) {
  T value{};
  const std::size_t n = size < sizeof(T) ? size : sizeof(T);
  std::memcpy(&value, data, n);
  data += n;
  size -= n;
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zov::game;
  const std::uint8_t nodeCount = Take<std::uint8_t>(data, size);
  const std::uint8_t start = Take<std::uint8_t>(data, size);
  const std::uint8_t goal = Take<std::uint8_t>(data, size);
  const std::int8_t budget = Take<std::int8_t>(data, size);
  AiNet net;
  net.Nodes.resize(nodeCount);
  for (AiNetNode& node : net.Nodes) {
    // Small counts and indices most of the time, so that searches go somewhere.
    const std::uint8_t shape = Take<std::uint8_t>(data, size);
    node.LinkCount = (shape & 0x80) != 0 ? Take<std::uint32_t>(data, size) : (shape & 0x0F);
    for (AiNetNode::LinkSlot& slot : node.Links) {
      const std::uint8_t link = Take<std::uint8_t>(data, size);
      slot.Link = (link & 0x80) != 0 ? Take<std::int32_t>(data, size) : link;
      if ((shape & 0x40) != 0) slot.Length = Take<float>(data, size);
    }
    node.Position.x = Take<float>(data, size);
    node.Position.y = (shape & 0x20) != 0 ? Take<float>(data, size) : 0.0f;
    node.Position.z = Take<float>(data, size);
  }
  AiPathFinder finder;
  finder.SetNet(&net);
  if (nodeCount == 0) {
    if (net.NearestNode(zov::ni::NiPoint3{0, 0, 0}) != nullptr) std::abort();
    return 0;
  }
  finder.Start(&net.Nodes[start % nodeCount], &net.Nodes[goal % nodeCount]);
  bool stopped = true;
  const PathRecord* head = nullptr;
  // Each budgeted call closes at least one record and a record reopens only for a smaller
  // F, so a search ends well within this many calls.
  for (int call = 0; call < 100000 && stopped; ++call) head = finder.Find(stopped, budget);
  if (stopped) std::abort();
  int length = 0;
  for (const PathRecord* r = head; r != nullptr; r = r->Parent) {
    const std::ptrdiff_t index = r->Node - net.Nodes.data();
    if (index < 0 || index >= nodeCount || ++length > AiPathFinder::PoolSize) std::abort();
  }
  if (head != nullptr && head->Node != finder.StartNode) std::abort();
  (void)net.NearestNode(net.Nodes[0].Position);
  return 0;
}

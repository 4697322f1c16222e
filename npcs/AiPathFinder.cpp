// A* over an AI net with a fixed record pool, an open binary heap ordered by F and a closed
// list. Link lengths are measured on first use and kept in the net, so every agent on the
// net shares them.
#include "npcs/AiPathFinder.h"

#include <cmath>

#include "base/ReportNotPorted.h"

namespace zov::game {

AiPathFinder::AiPathFinder() {
  open_.resize(PoolSize, nullptr);
  closed_.reserve(PoolSize);
}

void AiPathFinder::SetNet(AiNet* net) {
  // The index is rebuilt whether or not the net changes: the records are forgotten below,
  // and an entry left behind would point at a record the next search hands to another node.
  // Same size, same room: nothing allocates when a script names the net the finder has.
  net_ = net;
  byNode_.assign(net != nullptr ? net->Nodes.size() : 0, nullptr);
  StartNode = nullptr;
  GoalNode = nullptr;
  FoundPath = nullptr;
  openCount_ = 0;
  closed_.clear();
  used_ = 0;
  twoRecordsOfANode_ = false;
}

void AiPathFinder::ClearIndex() {
  if (net_ == nullptr) return;
  for (int i = 0; i < used_; ++i) {
    const std::size_t index = static_cast<std::size_t>(pool_[i].Node - net_->Nodes.data());
    if (index < byNode_.size()) byNode_[index] = nullptr;
  }
}

PathRecord* AiPathFinder::RecordOf(const AiNetNode* node) const {
  if (twoRecordsOfANode_) {
    for (PathRecord* record : closed_) {
      if (record->Node == node) return record;
    }
    for (int i = 0; i < openCount_; ++i) {
      if (open_[static_cast<std::size_t>(i)]->Node == node) return open_[static_cast<std::size_t>(i)];
    }
    return nullptr;
  }
  const std::size_t index = static_cast<std::size_t>(node - net_->Nodes.data());
  return index < byNode_.size() ? byNode_[index] : nullptr;
}

void AiPathFinder::Start(const AiNetNode* start, const AiNetNode* goal) {
  ClearIndex();
  StartNode = start;
  GoalNode = goal;
  FoundPath = nullptr;
  openCount_ = 0;
  closed_.clear();
  used_ = 0;
  twoRecordsOfANode_ = false;
  if (net_ == nullptr || start == nullptr || goal == nullptr) return;
  PathRecord* first = AllocRecord(PathRecord{start, 0.0f, 0.0f, nullptr});
  if (first != nullptr) PushOpen(first);
}

PathRecord* AiPathFinder::AllocRecord(const PathRecord& candidate) {
  if (used_ >= PoolSize) return nullptr;
  PathRecord* record = &pool_[static_cast<std::size_t>(used_++)];
  *record = candidate;
  record->HeapPlace = -1;
  record->ClosedPlace = -1;
  const std::size_t index = static_cast<std::size_t>(record->Node - net_->Nodes.data());
  if (index < byNode_.size()) {
    // A link of a node to itself, met while the node's record is being expanded (in
    // neither list), makes a second record of the node. The index then no longer tells
    // which one a lookup finds, so the rest of this search scans the lists in order.
    if (byNode_[index] != nullptr) twoRecordsOfANode_ = true;
    byNode_[index] = record;
  }
  return record;
}

void AiPathFinder::PlaceInHeap(PathRecord* record, int place) {
  open_[static_cast<std::size_t>(place)] = record;
  record->HeapPlace = place;
}

// Moves the record up from `place` past every parent whose F is not below its own (a
// parent with equal F moves down).
void AiPathFinder::SiftUp(PathRecord* record, int place) {
  while (place > 0) {
    const int parent = (place - 1) / 2;
    PathRecord* above = open_[static_cast<std::size_t>(parent)];
    if (above->F < record->F) break;
    PlaceInHeap(above, place);
    place = parent;
  }
  PlaceInHeap(record, place);
}

void AiPathFinder::PushOpen(PathRecord* record) {
  // At most one record per node and PoolSize records: the heap never outgrows its room,
  // but grow it rather than write past it should that ever change.
  if (static_cast<std::size_t>(openCount_) >= open_.size()) open_.resize(open_.size() * 2, nullptr);
  ++openCount_;
  SiftUp(record, openCount_ - 1);
}

void AiPathFinder::SiftDown(int place) {
  if (place < 0 || place >= openCount_) return;
  PathRecord* record = open_[static_cast<std::size_t>(place)];
  for (;;) {
    const int left = 2 * place + 1;
    if (left >= openCount_) break;
    int child = left;
    if (left + 1 < openCount_ && open_[static_cast<std::size_t>(left)]->F > open_[static_cast<std::size_t>(left + 1)]->F) {
      child = left + 1;
    }
    PathRecord* below = open_[static_cast<std::size_t>(child)];
    if (!(record->F > below->F)) break;
    PlaceInHeap(below, place);
    place = child;
  }
  PlaceInHeap(record, place);
}

void AiPathFinder::RemoveClosed(PathRecord* record) {
  const std::size_t place = static_cast<std::size_t>(record->ClosedPlace);
  PathRecord* last = closed_.back();
  closed_[place] = last;
  last->ClosedPlace = static_cast<std::int32_t>(place);
  closed_.pop_back();
  record->ClosedPlace = -1;
}

void AiPathFinder::AddOrUpdate(const PathRecord& candidate) {
  PathRecord* known = RecordOf(candidate.Node);
  if (known != nullptr && known->ClosedPlace >= 0) {
    if (candidate.F < known->F) {
      known->G = candidate.G;
      known->F = candidate.F;
      known->Parent = candidate.Parent;
      RemoveClosed(known);
      PushOpen(known);
    }
    return;
  }
  if (known != nullptr && known->HeapPlace >= 0) {
    if (known->F > candidate.F) {
      known->G = candidate.G;
      known->F = candidate.F;
      known->Parent = candidate.Parent;
      SiftUp(known, known->HeapPlace);
    }
    return;
  }
  PathRecord* record = AllocRecord(candidate);
  if (record != nullptr) PushOpen(record);
}

static float Distance3(const ni::NiPoint3& a, const ni::NiPoint3& b) {
  const ni::NiPoint3 d = a - b;
  return std::sqrt(d.Dot(d));
}

void AiPathFinder::Expand(PathRecord* record) {
  const AiNetNode& node = *record->Node;
  // The count is a signed word in the net's records: a negative one means no links.
  const std::int32_t count = static_cast<std::int32_t>(node.LinkCount);
  if (count < 1) return;
  const std::size_t nodeCount = net_->Nodes.size();
  for (std::int32_t i = 0; i < count && i < 8; ++i) {
    AiNetNode::LinkSlot& slot = const_cast<AiNetNode&>(node).Links[i];
    if (slot.Link < 0 || static_cast<std::size_t>(slot.Link) >= nodeCount) {
      ReportNotPorted("AiPathFinder::Expand: a link slot without a node (address 0x44)");
      continue;
    }
    const AiNetNode* neighbour = &net_->Nodes[static_cast<std::size_t>(slot.Link)];
    if (slot.Length <= 0.0f) slot.Length = Distance3(neighbour->Position, node.Position);
    PathRecord candidate;
    candidate.Node = neighbour;
    candidate.G = record->G + slot.Length;
    const ni::NiPoint3 toGoal = GoalNode->Position - neighbour->Position;
    candidate.F = candidate.G + toGoal.Dot(toGoal);
    candidate.Parent = record;
    AddOrUpdate(candidate);
  }
  if (count > 8) ReportNotPorted("AiPathFinder::Expand: a link count above 8");
}

PathRecord* AiPathFinder::Find(bool& stopped, int budget) {
  if (FoundPath != nullptr) {
    stopped = false;
    return FoundPath;
  }
  while (openCount_ > 0) {
    PathRecord* best = open_[0];
    --openCount_;
    best->HeapPlace = -1;
    if (openCount_ > 0) {
      PlaceInHeap(open_[static_cast<std::size_t>(openCount_)], 0);
      SiftDown(0);
    }
    if (best->Node == GoalNode) {
      // Turn the chain around so that it runs from the start to the goal.
      // Parents only change for a strictly shorter F, so the chain holds no loop; the step
      // bound keeps a damaged net from ever spinning here all the same.
      PathRecord* previous = nullptr;
      PathRecord* current = best;
      for (int steps = 0; current != nullptr && steps < PoolSize; ++steps) {
        PathRecord* next = current->Parent;
        current->Parent = previous;
        previous = current;
        current = next;
      }
      FoundPath = previous;
      stopped = false;
      return FoundPath;
    }
    Expand(best);
    best->ClosedPlace = static_cast<std::int32_t>(closed_.size());
    closed_.push_back(best);
    if (budget == 0) {
      stopped = true;
      return nullptr;
    }
    if (budget > 0) --budget;
  }
  stopped = false;
  return FoundPath;
}

}  // namespace zov::game

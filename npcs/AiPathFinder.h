#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "world/StageRecords.h"

namespace zov::game {

// One step of a path search: while searching, Parent points toward the start; in a found
// path it points toward the goal (the next node to walk to).
struct PathRecord {
  const AiNetNode* Node = nullptr;
  float G = 0.0f;  // path length from the start
  float F = 0.0f;  // G plus the squared straight distance to the goal node
  PathRecord* Parent = nullptr;
  // Where the record sits now, so lookups by node need no scan: its place in the open
  // heap or in the closed list (-1 when not there).
  std::int32_t HeapPlace = -1;
  std::int32_t ClosedPlace = -1;
};

// A* over one AI net, run a few expansions per tick. The record pool is fixed: a search
// that needs more than PoolSize records drops the excess candidates. Nothing allocates once
// the finder has seen its net.
class AiPathFinder {
 public:
  static constexpr int PoolSize = 200;

  AiPathFinder();

  // Sets the net searched and forgets any search.
  void SetNet(AiNet* net);
  AiNet* Net() const { return net_; }

  // Starts a new search from `start` to `goal` (nodes of the net): clears both lists, the
  // pool and the found path, and opens the start record.
  void Start(const AiNetNode* start, const AiNetNode* goal);

  // Runs the search: returns the found path's head (the start record), or null. `stopped`
  // is true when the budget ran out first (the search goes on next call). A negative
  // budget never runs out; a budget of n expands at most n + 1 records.
  PathRecord* Find(bool& stopped, int budget);

  void Expand(PathRecord* record);
  void AddOrUpdate(const PathRecord& candidate);
  void PushOpen(PathRecord* record);
  void SiftDown(int place);
  PathRecord* AllocRecord(const PathRecord& candidate);

  const AiNetNode* StartNode = nullptr;
  const AiNetNode* GoalNode = nullptr;
  PathRecord* FoundPath = nullptr;

  int OpenCount() const { return openCount_; }
  int ClosedCount() const { return static_cast<int>(closed_.size()); }
  int UsedCount() const { return used_; }

 private:
  void SiftUp(PathRecord* record, int place);
  void PlaceInHeap(PathRecord* record, int place);
  void RemoveClosed(PathRecord* record);
  PathRecord* RecordOf(const AiNetNode* node) const;
  void ClearIndex();

  AiNet* net_ = nullptr;
  std::array<PathRecord, PoolSize> pool_;
  int used_ = 0;
  std::vector<PathRecord*> open_;  // binary min-heap by F
  int openCount_ = 0;
  std::vector<PathRecord*> closed_;
  // Node index -> its record in this search (a node has at most one, open or closed).
  std::vector<PathRecord*> byNode_;
  bool twoRecordsOfANode_ = false;
};

}  // namespace zov::game

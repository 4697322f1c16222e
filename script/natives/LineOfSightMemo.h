#pragma once

namespace zov::script {

// The last line-of-sight question of the script natives (two points) and its answer. It
// outlives levels: the game's host keeps one for the whole run and hands it to each level's
// natives.
struct LineOfSightMemo {
  float points[6] = {};
  bool clear = false;
};

}  // namespace zov::script

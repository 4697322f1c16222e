#pragma once
// The play-through course's pad script: a text of lines, each a pad held for a number of
// ticks, a named check point, or a level asked for.
//
//   # a comment; blank lines are skipped
//   <ticks> [button ...] [stick <x> <y>] [look <x> <y>] [toward <x> <z>]
//       the pad as given (every other button up, sticks centred) for <ticks> sixtieths of a
//       second; buttons: a b x y lb rb lt rt start back up down left right rs (the right
//       stick's click); stick values from
//       -1 to 1, y up; toward: the stick, at the length given by `stick` (full without),
//       pushed each frame towards that point of the floor as seen through the camera
//   check <name> [within <ticks>] [tapping <button>]
//       waits (the pad as it was) until the check point is reached, at most <ticks>
//       (default 1), tapping the button every 20 frames when given; then asserts its state
//   level <name>
//       asks for the level by name, as a level's script asks for the next one
//   part <name> [wide]
//       begins a part of the course that runs on its own: the lines before the first part
//       (the way into a new game), then the part's lines, up to the next part; its first
//       line asks for its level, so no part depends on where another left the Player; a
//       wide part runs on a 16:9 window (428 x 240), the others on a 320 x 240 one
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace zov::testing {

struct CourseLine {
  enum class Kind { kHold, kCheck, kLevel, kPart };
  Kind kind = Kind::kHold;
  int line = 0;  // in the text, from 1
  int ticks = 0;
  std::uint32_t buttons = 0;  // bit i: kCourseButtons[i]
  float stick[2] = {0.0f, 0.0f};
  float look[2] = {0.0f, 0.0f};
  bool toward = false;
  float target[2] = {0.0f, 0.0f};  // x and z of the floor
  std::string name;  // the check point, the level or the part
  int tapping = -1;  // an index into kCourseButtons
  bool wide = false;  // a part run on a 16:9 screen
};

inline constexpr const char* kCourseButtons[] = {"a",     "b",    "x",  "y",    "lb",   "rb",    "lt",   "rt",
                                                 "start", "back", "up", "down", "left", "right", "rs"};
inline constexpr int kCourseButtonCount = static_cast<int>(sizeof kCourseButtons / sizeof kCourseButtons[0]);

// Reads `text`; every check point must be one of `checks`. False with "<line>: <reason>" in
// `error` at the first line that does not parse.
bool ParseCourse(const std::string& text, const std::set<std::string>& checks, std::vector<CourseLine>& lines,
                 std::string& error);

// The names of the parts in `text`, in order, read from their lines alone (the suite names
// its runs before any check point exists).
std::vector<std::string> CoursePartNames(const std::string& text);

// The lines that run for part `name` of the parsed `lines`: those before the first part, then
// the part's own. Empty when there is no such part.
std::vector<CourseLine> CoursePart(const std::vector<CourseLine>& lines, const std::string& name);

}  // namespace zov::testing

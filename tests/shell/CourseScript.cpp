/*
 * Turns the course's text into a flat list of parsed lines and picks out what one part of it runs.
 * ParseCourse splits the text into lines and words, checks each line against the grammar and the
 * check names it is given, and keeps part headers in the list as markers. CoursePart later walks
 * that list and uses those markers to select lines. CoursePartNames works on the raw text instead,
 * so it needs neither a parse nor the check names. No state is kept between calls.
 */
#include "tests/shell/CourseScript.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace zov::testing {
namespace {

// Digits only, so signs and spaces fail. The limit of seven digits keeps the largest count,
// 9999999, within an int for atoi. "0" is refused too, though value has been written by then.
bool ReadCount(const std::string& word, int& value) {
  if (word.empty() || word.size() > 7) return false;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
  }
  value = std::atoi(word.c_str());
  return value > 0;
}

// The whole word must be consumed, so "0.5x" fails. strtof sets errno only on a range error, hence
// the reset before the call. value stays untouched on failure.
bool ReadAxis(const std::string& word, float& value) {
  if (word.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const float v = std::strtof(word.c_str(), &end);
  if (errno != 0 || end != word.c_str() + word.size() || !std::isfinite(v) || v < -1.0f || v > 1.0f) return false;
  value = v;
  return true;
}

int ButtonIndex(const std::string& word) {
  for (int i = 0; i < kCourseButtonCount; ++i) {
    if (word == kCourseButtons[i]) return i;
  }
  return -1;
}

}  // namespace

// On failure lines is left empty; on success error is left as the caller passed it.
bool ParseCourse(const std::string& text, const std::set<std::string>& checks, std::vector<CourseLine>& lines,
                 std::string& error) {
  lines.clear();
  std::istringstream in(text);
  std::string raw;
  for (int number = 1; std::getline(in, raw); ++number) {
    // The cut comes before the split into words, so a line holding only a comment yields no words
    // and is skipped, yet still counts in the numbering.
    const std::size_t hash = raw.find('#');
    std::istringstream words(hash == std::string::npos ? raw : raw.substr(0, hash));
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    auto fail = [&](const std::string& why) {
      error = std::to_string(number) + ": " + why;
      lines.clear();
      return false;
    };
    CourseLine line;
    line.line = number;
    if (w[0] == "check") {
      line.kind = CourseLine::Kind::kCheck;
      line.ticks = 1;
      if (w.size() < 2) return fail("check without a name");
      line.name = w[1];
      if (checks.count(line.name) == 0) return fail("no check point named '" + line.name + "'");
      // Options are read as word and value pairs in either order; a repeated one overrides the
      // earlier.
      for (std::size_t i = 2; i < w.size(); i += 2) {
        if (i + 1 >= w.size()) return fail("'" + w[i] + "' without its value");
        if (w[i] == "within") {
          if (!ReadCount(w[i + 1], line.ticks)) return fail("'" + w[i + 1] + "' is not a count of ticks");
        } else if (w[i] == "tapping") {
          line.tapping = ButtonIndex(w[i + 1]);
          if (line.tapping < 0) return fail("no button named '" + w[i + 1] + "'");
        } else {
          return fail("unknown word '" + w[i] + "' in a check");
        }
      }
    } else if (w[0] == "level") {
      line.kind = CourseLine::Kind::kLevel;
      if (w.size() != 2) return fail("level takes one name");
      line.name = w[1];
    } else if (w[0] == "part") {
      // The name becomes part of a test's name: letters, digits and underscores only.
      line.kind = CourseLine::Kind::kPart;
      // After the name, "wide" runs the part on a 16:9 screen.
      if (w.size() < 2 || w.size() > 3) return fail("part takes one name");
      if (w.size() == 3 && w[2] != "wide") return fail("unknown word '" + w[2] + "' in a part");
      line.name = w[1];
      line.wide = w.size() == 3;
      for (char c : line.name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return fail("'" + line.name + "' is no part name");
      }
      // CoursePart selects by name, so two parts sharing one would run joined together.
      for (const CourseLine& before : lines) {
        if (before.kind == CourseLine::Kind::kPart && before.name == line.name) {
          return fail("a second part named '" + line.name + "'");
        }
      }
    } else {
      if (!ReadCount(w[0], line.ticks)) return fail("'" + w[0] + "' is neither a count of ticks nor check or level");
      for (std::size_t i = 1; i < w.size(); ++i) {
        if (w[i] == "stick" || w[i] == "look") {
          float* axes = w[i] == "stick" ? line.stick : line.look;
          // The length test comes first, so the two reads never pass the end of w. In "30 stick 0
          // 1", i is 1 and i + 2 is 3, the last index.
          if (i + 2 >= w.size() || !ReadAxis(w[i + 1], axes[0]) || !ReadAxis(w[i + 2], axes[1])) {
            return fail("'" + w[i] + "' takes two values from -1 to 1");
          }
          i += 2;
          continue;
        }
        if (w[i] == "toward") {
          char* end = nullptr;
          // The flag doubles as the loop's success mark: the first bad coordinate clears it and
          // ends the loop. Coordinates have no range limit, but must be finite.
          line.toward = i + 2 < w.size();
          for (int k = 0; k < 2 && line.toward; ++k) {
            const std::string& v = w[i + 1 + static_cast<std::size_t>(k)];
            line.target[k] = std::strtof(v.c_str(), &end);
            line.toward = end == v.c_str() + v.size() && !v.empty() && std::isfinite(line.target[k]);
          }
          if (!line.toward) return fail("'toward' takes a point's x and z");
          i += 2;
          continue;
        }
        const int button = ButtonIndex(w[i]);
        if (button < 0) return fail("no button named '" + w[i] + "'");
        // Buttons combine: "a x" sets bits 0 and 2, giving 5.
        line.buttons |= 1u << button;
      }
    }
    // Only the line straight after a part header is tested, which also refuses two headers in a
    // row.
    if (!lines.empty() && lines.back().kind == CourseLine::Kind::kPart && line.kind != CourseLine::Kind::kLevel) {
      return fail("part '" + lines.back().name + "' does not begin with a level line");
    }
    lines.push_back(line);
  }
  if (lines.empty()) {
    error = "the course has no line";
    return false;
  }
  // A header at the very end has no following line to trigger the test in the loop. The message is
  // built before the clear because the name lives in lines.
  if (lines.back().kind == CourseLine::Kind::kPart) {
    error = "part '" + lines.back().name + "' has no line";
    lines.clear();
    return false;
  }
  return true;
}

std::vector<std::string> CoursePartNames(const std::string& text) {
  std::vector<std::string> names;
  std::istringstream in(text);
  for (std::string raw; std::getline(in, raw);) {
    std::istringstream words(raw.substr(0, raw.find('#')));
    std::string first, name, more;
    // Malformed part lines are passed over without an error: "part p1" and "part p1 wide" give p1,
    // "part p1 tall" gives nothing.
    if (words >> first >> name && first == "part" && (!(words >> more) || (more == "wide" && !(words >> more)))) {
      names.push_back(name);
    }
  }
  return names;
}

// With lines L0, part A, L1, part B, L2, asking for B gives L0, L2; the headers themselves are
// left out.
std::vector<CourseLine> CoursePart(const std::vector<CourseLine>& lines, const std::string& name) {
  std::vector<CourseLine> part;
  bool seenPart = false, inPart = false, found = false;
  for (const CourseLine& line : lines) {
    if (line.kind == CourseLine::Kind::kPart) {
      seenPart = true;
      inPart = line.name == name;
      found = found || inPart;
    } else if (!seenPart || inPart) {
      part.push_back(line);
    }
  }
  // Without this an unknown name would still return the lines before the first part.
  if (!found) part.clear();
  return part;
}

}  // namespace zov::testing

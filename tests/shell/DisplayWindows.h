#pragma once
// What an X display shows, asked of the X server itself: where another process's windows
// really are, whatever that process believes.
#include <string>
#include <vector>

namespace zov::testing {

struct ShownWindow {
  std::string title;
  int x = 0;  // of the window's inside, on the screen
  int y = 0;
  int width = 0;
  int height = 0;
};

// The top-level windows mapped on `display` (":N"); empty when it cannot be opened.
std::vector<ShownWindow> ShownWindows(const std::string& display);

}  // namespace zov::testing

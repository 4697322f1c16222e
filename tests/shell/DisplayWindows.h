#pragma once
// What an X display shows, asked of the X server itself: where another process's windows
// really are, whatever that process believes.
#include <cstdint>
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

// Moves and resizes the mapped top-level window titled `title` as a window manager does when
// the player drags its frame: the program hears of it as of any resize. False when there is
// no such window.
bool PlaceWindow(const std::string& display, const std::string& title, int x, int y, int width, int height);

// What a window shows, as the X server holds it: 0xRRGGBB per pixel, rows top first.
struct WindowPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

// The picture of the mapped top-level window titled `title`; empty when there is no such
// window or it is not wholly on the screen.
WindowPicture ShownPicture(const std::string& display, const std::string& title);

}  // namespace zov::testing

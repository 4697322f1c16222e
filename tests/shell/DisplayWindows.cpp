/*
 * Opens a fresh connection to the named X server for each call, walks the root window's children
 * and keeps the viewable ones with their place, size and title. The listing, the move and the
 * pixel read all start from that same walk, and the latter two pick their window by exact title.
 * Connections close on return, so the error count is the only state that outlasts a call. It is
 * reset before each pixel read, and the handler swap around that read is process-wide.
 */
#include "tests/shell/DisplayWindows.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace zov::testing {

namespace {

// unique_ptr skips its deleter for a null pointer, so a failed XOpenDisplay never reaches
// XCloseDisplay.
struct DisplayCloser {
  void operator()(::Display* x) const { XCloseDisplay(x); }
};
using DisplayHandle = std::unique_ptr<::Display, DisplayCloser>;

std::string WindowTitle(::Display* x, ::Window window) {
  std::string title;
  XTextProperty name{};
  if (XGetWMName(x, window, &name) != 0 && name.value != nullptr) {
    // Copied by count before XFree releases the buffer that Xlib allocated.
    title.assign(reinterpret_cast<const char*>(name.value), name.nitems);
    XFree(name.value);
  }
  return title;
}

// The mapped top-level windows, with what ShownWindows tells of each.
std::vector<std::pair<::Window, ShownWindow>> MappedWindows(::Display* x) {
  std::vector<std::pair<::Window, ShownWindow>> mapped;
  const ::Window root = DefaultRootWindow(x);
  ::Window rootReturn = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(x, root, &rootReturn, &parent, &children, &count) == 0) return mapped;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(x, children[i], &attributes) == 0 || attributes.map_state != IsViewable) continue;
    ShownWindow window;
    ::Window child = 0;
    // Translating the window's own (0, 0) to root coordinates gives the corner inside any border,
    // where attributes.x and y would give the outer corner.
    XTranslateCoordinates(x, children[i], root, 0, 0, &window.x, &window.y, &child);
    window.width = attributes.width;
    window.height = attributes.height;
    window.title = WindowTitle(x, children[i]);
    mapped.emplace_back(children[i], window);
  }
  if (children != nullptr) XFree(children);
  return mapped;
}

// The window may change between asking for its size and reading it (the program resizes
// it too): an X error then fails the read instead of ending the test process.
int xErrors = 0;
int CountError(::Display*, XErrorEvent*) {
  ++xErrors;
  return 0;
}

}  // namespace

std::vector<ShownWindow> ShownWindows(const std::string& display) {
  std::vector<ShownWindow> shown;
  const DisplayHandle x(XOpenDisplay(display.c_str()));
  if (!x) return shown;
  for (const auto& [id, window] : MappedWindows(x.get())) shown.push_back(window);
  return shown;
}

bool PlaceWindow(const std::string& display, const std::string& title, int x, int y, int width, int height) {
  const DisplayHandle server(XOpenDisplay(display.c_str()));
  if (!server) return false;
  for (const auto& [id, window] : MappedWindows(server.get())) {
    // XQueryTree lists children bottom to top, so of several windows with one title the lowest in
    // the stack is taken.
    if (window.title != title) continue;
    XMoveResizeWindow(server.get(), id, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(server.get(), False);
    return true;
  }
  return false;
}

WindowPicture ShownPicture(const std::string& display, const std::string& title) {
  WindowPicture picture;
  const DisplayHandle server(XOpenDisplay(display.c_str()));
  if (!server) return picture;
  ::Display* x = server.get();
  for (const auto& [id, window] : MappedWindows(x)) {
    if (window.title != title) continue;
    // XGetImage fails with BadMatch when part of the window lies off the screen. On a 1280-wide
    // screen, x 160 and width 960 end at 1120 and pass; x 400 would end at 1360 and give an empty
    // picture.
    if (window.x < 0 || window.y < 0 || window.x + window.width > DisplayWidth(x, DefaultScreen(x)) ||
        window.y + window.height > DisplayHeight(x, DefaultScreen(x))) {
      return picture;
    }
    // Errors of earlier requests arrive here, under the previous handler, and so are not counted
    // against the read.
    XSync(x, False);
    xErrors = 0;
    const auto previous = XSetErrorHandler(CountError);
    XImage* image = XGetImage(x, id, 0, 0, static_cast<unsigned>(window.width), static_cast<unsigned>(window.height),
                              AllPlanes, ZPixmap);
    // Brings in outstanding errors while CountError is still installed.
    XSync(x, False);
    XSetErrorHandler(previous);
    if (image == nullptr || xErrors != 0) {
      if (image != nullptr) XDestroyImage(image);
      return picture;
    }
    picture.width = window.width;
    picture.height = window.height;
    // Row by row, the pixel at (column, row) lands at row * width + column: in a 320-wide window,
    // (5, 2) is at 645.
    picture.pixels.reserve(static_cast<std::size_t>(window.width) * static_cast<std::size_t>(window.height));
    for (int row = 0; row < window.height; ++row) {
      for (int column = 0; column < window.width; ++column) {
        // The test displays are 24-bit true colour: red, green and blue are the pixel's bytes.
        picture.pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, column, row)) & 0xFFFFFFu);
      }
    }
    XDestroyImage(image);
    return picture;
  }
  return picture;
}

}  // namespace zov::testing

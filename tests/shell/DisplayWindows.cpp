#include "tests/shell/DisplayWindows.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace zov::testing {

std::vector<ShownWindow> ShownWindows(const std::string& display) {
  std::vector<ShownWindow> shown;
  ::Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return shown;
  const ::Window root = DefaultRootWindow(x);
  ::Window rootReturn = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(x, root, &rootReturn, &parent, &children, &count) != 0) {
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes{};
      if (XGetWindowAttributes(x, children[i], &attributes) == 0 || attributes.map_state != IsViewable) continue;
      ShownWindow window;
      ::Window child = 0;
      XTranslateCoordinates(x, children[i], root, 0, 0, &window.x, &window.y, &child);
      window.width = attributes.width;
      window.height = attributes.height;
      XTextProperty name{};
      if (XGetWMName(x, children[i], &name) != 0 && name.value != nullptr) {
        window.title.assign(reinterpret_cast<const char*>(name.value), name.nitems);
        XFree(name.value);
      }
      shown.push_back(window);
    }
    if (children != nullptr) XFree(children);
  }
  XCloseDisplay(x);
  return shown;
}

}  // namespace zov::testing

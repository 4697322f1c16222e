#pragma once

struct SDL_Window;

namespace zov::platform {

// The native window a graphics device draws into. On this platform it is the SDL window
// itself: the device opens its GL context on it.
using WindowHandle = SDL_Window*;

}  // namespace zov::platform

#pragma once
#include "platform/WindowHandle.h"

#include <cstdint>
#include <string>

struct SDL_Window;

namespace zov::platform {

// The program's one window and what the event pump learned about it.
struct Window {
  SDL_Window* window = nullptr;
  int pixelWidth = 0;          // size in pixels as SDL last reported it
  int pixelHeight = 0;
  bool resizePending = false;  // the pixel size changed; main clears it and resizes the device
  bool quitRequested = false;  // a quit or close request arrived; never cleared
  bool fullscreen = false;     // borderless desktop fullscreen
};

// Initializes SDL (video and gamepads) once per process; the file dialog, which may run
// before the window exists, shares it. On failure prints SDL's message to stderr.
bool InitSdl();

// Creates the window: resizable, high pixel density, hidden unless visible. A refused
// fullscreen leaves the window windowed and is no error.
bool OpenWindow(Window& window, const std::string& title, unsigned width, unsigned height, bool visible,
                bool fullscreen);

// Drains SDL's event queue. Returns false once a quit or close was requested.
bool PumpEvents(Window& window);

// SDL's keyboard state for a scancode; scancodes outside 0..511 are never down.
bool IsKeyDown(int scancode);

WindowHandle GetWindowHandle(const Window& window);
void ShowWindow(Window& window);
void CloseWindow(Window& window);

// Performance-counter ticks per second.
std::uint64_t TimerFrequency();

}  // namespace zov::platform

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

// A rectangle of the desktop, in its coordinates.
struct DesktopRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The largest 4:3 window that fits `usable`, centred in it: false, with `fitted` untouched,
// when width x height fits as it is (or `usable` is too small to hold any).
bool FitWindowToArea(const DesktopRect& usable, unsigned width, unsigned height, DesktopRect& fitted);

// Creates the window: resizable, high pixel density, hidden unless visible. With
// fitToDisplay a size that does not fit the primary display's usable area gives way to the
// largest 4:3 window that does, centred; fullscreen covers the display either way. A
// refused fullscreen leaves the window windowed and is no error.
bool OpenWindow(Window& window, const std::string& title, unsigned width, unsigned height, bool visible,
                bool fullscreen, bool fitToDisplay = false);

// The size in pixels the window has in (desktop) fullscreen: its display's desktop size. A
// window made hidden enters fullscreen only when it shows, so until then its own size is the
// windowed one. False, with width and height untouched, without a window or when SDL cannot
// tell.
bool FullscreenPixelSize(const Window& window, int& width, int& height);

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

#include "shell/Window.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdio>

namespace zov::platform {

namespace {

bool sdlInitialized = false;

// Entering fullscreen hides the cursor, leaving it shows it again. Returns false, with the
// window unchanged, when SDL refuses the switch.
bool SetFullscreen(Window& window, bool on) {
  SDL_SetWindowFullscreenMode(window.window, nullptr);  // borderless desktop, no mode change
  if (!SDL_SetWindowFullscreen(window.window, on)) return false;
  window.fullscreen = on;
  if (on) {
    SDL_HideCursor();
  } else {
    SDL_ShowCursor();
  }
  return true;
}

}  // namespace

bool InitSdl() {
  if (sdlInitialized) return true;
  // Gamepads are read through XInput only and not while the window is in the background.
  // The first four hints name Windows back-ends and have no effect elsewhere.
  SDL_SetHint("SDL_JOYSTICK_GAMEINPUT", "0");
  SDL_SetHint("SDL_JOYSTICK_WGI", "0");
  SDL_SetHint("SDL_JOYSTICK_RAWINPUT", "0");
  SDL_SetHint("SDL_XINPUT_ENABLED", "1");
  SDL_SetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "0");
  if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) {
    std::fprintf(stderr, "SDL_Init failed: %s\n", SDL_GetError());
    return false;
  }
  sdlInitialized = true;
  return true;
}

bool FitWindowToArea(const DesktopRect& usable, unsigned width, unsigned height, DesktopRect& fitted) {
  if (usable.width <= 0 || usable.height <= 0) return false;
  if (width <= static_cast<unsigned>(usable.width) && height <= static_cast<unsigned>(usable.height)) return false;
  // Whole steps of 4 x 3 keep the picture's proportions exact.
  const int step = std::min(usable.width / 4, usable.height / 3);
  if (step <= 0) return false;
  fitted.width = 4 * step;
  fitted.height = 3 * step;
  fitted.x = usable.x + (usable.width - fitted.width) / 2;
  fitted.y = usable.y + (usable.height - fitted.height) / 2;
  return true;
}

bool OpenWindow(Window& window, const std::string& title, unsigned width, unsigned height, bool visible,
                bool fullscreen, bool fitToDisplay) {
  if (!InitSdl()) return false;
  SDL_PropertiesID props = SDL_CreateProperties();
  SDL_SetStringProperty(props, SDL_PROP_WINDOW_CREATE_TITLE_STRING, title.c_str());
  SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_WIDTH_NUMBER, width);
  SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_HEIGHT_NUMBER, height);
  // A window taller or wider than the screen would open partly off it, its title bar out of reach.
  SDL_Rect area{};
  DesktopRect fitted;
  if (fitToDisplay && SDL_GetDisplayUsableBounds(SDL_GetPrimaryDisplay(), &area) &&
      FitWindowToArea({area.x, area.y, area.w, area.h}, width, height, fitted)) {
    SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_X_NUMBER, fitted.x);
    SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_Y_NUMBER, fitted.y);
    SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_WIDTH_NUMBER, fitted.width);
    SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_HEIGHT_NUMBER, fitted.height);
  }
  // The device draws with OpenGL, which can only make its context on a window made for it.
  SDL_WindowFlags flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIGH_PIXEL_DENSITY | SDL_WINDOW_OPENGL;
  if (!visible) flags |= SDL_WINDOW_HIDDEN;
  SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_FLAGS_NUMBER, static_cast<Sint64>(flags));
  window.window = SDL_CreateWindowWithProperties(props);
  SDL_DestroyProperties(props);
  if (!window.window) {
    std::fprintf(stderr, "SDL_CreateWindow failed: %s\n", SDL_GetError());
    return false;
  }
  SDL_GetWindowSizeInPixels(window.window, &window.pixelWidth, &window.pixelHeight);
  if (fullscreen && !window.fullscreen) SetFullscreen(window, true);
  return true;
}

bool FullscreenPixelSize(const Window& window, int& width, int& height) {
  if (!window.window) return false;
  const SDL_DisplayMode* mode = SDL_GetDesktopDisplayMode(SDL_GetDisplayForWindow(window.window));
  if (!mode || mode->w <= 0 || mode->h <= 0) return false;
  const float density = mode->pixel_density > 0.0f ? mode->pixel_density : 1.0f;
  width = static_cast<int>(static_cast<float>(mode->w) * density + 0.5f);
  height = static_cast<int>(static_cast<float>(mode->h) * density + 0.5f);
  return true;
}

bool PumpEvents(Window& window) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_EVENT_QUIT:
      case SDL_EVENT_WINDOW_CLOSE_REQUESTED:
        window.quitRequested = true;
        break;
      case SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED: {
        // A minimized window reports a zero size, which the device cannot take.
        const int w = event.window.data1;
        const int h = event.window.data2;
        if (w > 0 && h > 0 && (w != window.pixelWidth || h != window.pixelHeight)) {
          window.pixelWidth = w;
          window.pixelHeight = h;
          window.resizePending = true;
        }
        break;
      }
      case SDL_EVENT_KEY_DOWN:
        if (event.key.key == SDLK_RETURN && (event.key.mod & SDL_KMOD_ALT) != 0 && !event.key.repeat &&
            window.window) {
          SetFullscreen(window, !window.fullscreen);
        }
        break;
      default:
        // The game reads the keyboard through SDL's keyboard state, not through events.
        break;
    }
  }
  return !window.quitRequested;
}

bool IsKeyDown(int scancode) {
  if (scancode < 0 || scancode > 511) return false;
  int count = 0;
  const bool* keys = SDL_GetKeyboardState(&count);
  return keys && scancode < count && keys[scancode];
}

WindowHandle GetWindowHandle(const Window& window) { return window.window; }

void ShowWindow(Window& window) {
  if (window.window) SDL_ShowWindow(window.window);
}

void CloseWindow(Window& window) {
  if (window.window) SDL_DestroyWindow(window.window);
  window.window = nullptr;
}

std::uint64_t TimerFrequency() { return SDL_GetPerformanceFrequency(); }

}  // namespace zov::platform

#pragma once
#include "shell/Window.h"

#include <SDL3/SDL.h>

namespace zov::testing {

// SDL without a display or sound card: the offscreen video driver, dummy audio, and a file
// dialog that fails at once instead of waiting for a desktop. Must run before SDL starts.
inline bool StartHeadlessSdl() {
  SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
  SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
  SDL_SetHint(SDL_HINT_FILE_DIALOG_DRIVER, "none");
  return zov::platform::InitSdl();
}

}  // namespace zov::testing

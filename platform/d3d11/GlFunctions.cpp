#include "platform/d3d11/GlFunctions.h"

#include <SDL3/SDL_video.h>

namespace zov::platform::d3d11 {

GlFunctions gl;

bool LoadGlFunctions() {
  GlFunctions table;
  bool complete = true;
#define ZOV_GL_LOAD(type, name)                                                           \
  table.name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));                 \
  complete = complete && table.name != nullptr;
  ZOV_GL_FUNCTIONS(ZOV_GL_LOAD)
#undef ZOV_GL_LOAD
  if (!complete) return false;
  gl = table;
  return true;
}

}  // namespace zov::platform::d3d11

/*
 * Lets the decoder write straight into a device surface, with a row pitch of two bytes per pixel.
 */
#include "movies/TextureSurface.h"

#include "render/xd3d/XD3DDevice.h"

namespace zov::game::app {

std::uint32_t TextureSurface::GetFormat() { return surface_->format; }

void* TextureSurface::Lock(std::uint32_t* pitch) {
  if (pitch != nullptr) *pitch = surface_->width * 2;
  return device_->LockSurface(surface_);
}

}  // namespace zov::game::app

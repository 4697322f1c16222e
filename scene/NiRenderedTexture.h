#pragma once
#include <cstdint>

#include "scene/NiTexture.h"

namespace zov::ni {

class NiRenderer;

// A texture that a renderer draws into.
class NiRenderedTexture : public NiTexture {
 public:
  NiRenderedTexture();
  std::string_view GetClassName() const override { return "NiRenderedTexture"; }

  // Null for a missing renderer, a side that is 0 or not a power of two, or a target the
  // renderer refuses to make.
  static NiPointer<NiRenderedTexture> Create(std::uint32_t width, std::uint32_t height,
                                             NiRenderer* renderer);

  std::uint32_t width = 128;
  std::uint32_t height = 128;

 protected:
  ~NiRenderedTexture() override;
};

}  // namespace zov::ni

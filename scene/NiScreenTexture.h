#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "scene/NiMath.h"
#include "scene/NiObject.h"
#include "scene/NiRendererData.h"

namespace zov::ni {

class NiSourceTexture;
class NiTexturingProperty;

// Rectangles cut from one texture, drawn over the scene by a camera.
class NiScreenTexture : public NiObject {
 public:
  // Positions on the 640 x 480 logical screen, texture positions in texels.
  struct Rect {
    std::int16_t top = 0;
    std::int16_t left = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t textureTop = 0;
    std::uint16_t textureLeft = 0;
    NiColorA color;
  };

  enum Anchor : std::uint8_t {
    kAnchorNone = 0,
    kAnchorLeft = 1,
    kAnchorRight = 2,
    kAnchorCenter = 3
  };

  // Shows the texture through a texturing property of its own (apply mode 0, base map
  // clamp mode 0).
  explicit NiScreenTexture(NiSourceTexture* texture);
  std::string_view GetClassName() const override { return "NiScreenTexture"; }

  // Returns the new rectangle's index. The change flags are the caller's to set.
  std::uint32_t AddRect(std::int16_t top, std::int16_t left, std::uint16_t width,
                        std::uint16_t height, std::uint16_t textureTop, std::uint16_t textureLeft,
                        const NiColorA& color);

  std::vector<Rect> rects;
  NiPointer<NiTexturingProperty> texturingProperty;
  // Nonzero after the rectangles changed; the renderer rebuilds its vertices and clears it.
  std::uint16_t changeFlags = 0;
  std::unique_ptr<NiScreenTextureRendererData> rendererData;  // made by the renderer
  std::uint8_t anchor = kAnchorNone;

 protected:
  ~NiScreenTexture() override;
};

}  // namespace zov::ni

#pragma once
#include <cstdint>
#include <vector>

#include "scene/NiMath.h"
#include "scene/NiObject.h"

namespace zov::ni {

class NiProperty;
class NiPropertyState;

// A textured, coloured polygon drawn over the scene by a camera: a triangle fan, or a
// strip when the strip flag is set.
class NiScreenPolygon : public NiObject {
 public:
  enum Anchor : std::uint8_t {
    kAnchorNone = 0,
    kAnchorLeft = 1,
    kAnchorRight = 2,
    kAnchorCenter = 3
  };

  // Copies vertexCount positions (x, y in [0, 1] from the left and bottom, z a depth in
  // [0, 1]); texture coordinates and colours are copied when given.
  NiScreenPolygon(std::uint16_t vertexCount, const NiPoint3* positions,
                  const NiTexCoord* textureCoords, const NiColorA* colors);
  std::string_view GetClassName() const override { return "NiScreenPolygon"; }

  // Replaces the property of the same class name, or appends.
  void AttachProperty(NiProperty* property);
  // The state the renderer draws with. Each call puts the current properties into their
  // slots; slots are never reset, so a property removed from the list stays in it.
  NiPropertyState* GetPropertyState();

  std::vector<NiPointer<NiProperty>> properties;  // at most one per class name
  NiPointer<NiPropertyState> propertyState;       // made on first GetPropertyState
  std::uint16_t vertexCount = 0;
  std::vector<NiPoint3> positions;
  std::vector<NiTexCoord> textureCoords;  // empty or vertexCount entries
  std::vector<NiColorA> colors;           // empty or vertexCount entries
  std::uint8_t strip = 0;
  // Set with the strip flag by the outline pass: drawn right after the scene, then
  // dropped from the camera's list.
  std::uint8_t afterScene = 0;
  std::uint8_t anchor = kAnchorNone;

 protected:
  ~NiScreenPolygon() override;
};

}  // namespace zov::ni

#pragma once
// What a renderer makes and hangs on scene objects. The scene deletes it together with
// its object, outright rather than by count; the renderer derives its own kinds.

namespace zov::ni {

class NiGeometryRendererData {
 public:
  virtual ~NiGeometryRendererData() = default;
};

class NiLightRendererData {
 public:
  virtual ~NiLightRendererData() = default;
};

class NiPropertyRendererData {
 public:
  virtual ~NiPropertyRendererData() = default;
};

class NiScreenTextureRendererData {
 public:
  virtual ~NiScreenTextureRendererData() = default;
};

}  // namespace zov::ni

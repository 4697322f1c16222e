#pragma once
// The render-state property kinds other than texturing.
#include <cstdint>
#include <memory>

#include "scene/NiMath.h"
#include "scene/NiProperty.h"
#include "scene/NiRendererData.h"

namespace zov::ni {

class NiAlphaProperty : public NiProperty {
 public:
  NiAlphaProperty();
  std::string_view GetClassName() const override { return "NiAlphaProperty"; }
  void ReadFromStream(NiStream& stream) override;

  std::uint8_t testReference = 0;

 protected:
  ~NiAlphaProperty() override;
};

class NiMaterialProperty : public NiProperty {
 public:
  NiMaterialProperty();
  std::string_view GetClassName() const override { return "NiMaterialProperty"; }
  void ReadFromStream(NiStream& stream) override;

  NiColor ambient{0.5f, 0.5f, 0.5f};
  NiColor diffuse{0.5f, 0.5f, 0.5f};
  NiColor specular;
  NiColor emissive;
  float shininess = 4.0f;
  float alpha = 1.0f;
  std::uint32_t revision = 1;
  std::unique_ptr<NiPropertyRendererData> rendererData;  // made by the renderer

 protected:
  ~NiMaterialProperty() override;
};

class NiVertexColorProperty : public NiProperty {
 public:
  NiVertexColorProperty();
  std::string_view GetClassName() const override { return "NiVertexColorProperty"; }
  void ReadFromStream(NiStream& stream) override;

  std::uint32_t sourceMode = 0;
  std::uint32_t lightingMode = 0;

 protected:
  ~NiVertexColorProperty() override;
};

class NiZBufferProperty : public NiProperty {
 public:
  NiZBufferProperty();
  std::string_view GetClassName() const override { return "NiZBufferProperty"; }
  void ReadFromStream(NiStream& stream) override;

  std::uint32_t testFunction = 0;

 protected:
  ~NiZBufferProperty() override;
};

class NiShadeProperty : public NiProperty {
 public:
  NiShadeProperty();
  std::string_view GetClassName() const override { return "NiShadeProperty"; }

 protected:
  ~NiShadeProperty() override;
};

class NiSpecularProperty : public NiProperty {
 public:
  NiSpecularProperty();
  std::string_view GetClassName() const override { return "NiSpecularProperty"; }

 protected:
  ~NiSpecularProperty() override;
};

class NiStencilProperty : public NiProperty {
 public:
  NiStencilProperty();
  std::string_view GetClassName() const override { return "NiStencilProperty"; }
  void ReadFromStream(NiStream& stream) override;

  std::uint8_t enabled = 0;
  std::uint32_t function = 4;
  std::uint32_t reference = 0;
  std::uint32_t mask = 0xFFFFFFFF;
  std::uint32_t failAction = 0;
  std::uint32_t depthFailAction = 0;
  std::uint32_t passAction = 3;
  std::uint32_t drawMode = 0;

 protected:
  ~NiStencilProperty() override;
};

// Never read from files; game code builds it.
class NiFogProperty : public NiProperty {
 public:
  NiFogProperty();
  std::string_view GetClassName() const override { return "NiFogProperty"; }

  float depth = 1.0f;
  NiColor color;

 protected:
  ~NiFogProperty() override;
};

}  // namespace zov::ni

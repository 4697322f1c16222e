#pragma once
// The light kinds.
#include <memory>

#include "scene/NiDynamicEffect.h"
#include "scene/NiRendererData.h"

namespace zov::ni {

class NiLight : public NiDynamicEffect {
 public:
  NiLight();
  std::string_view GetClassName() const override { return "NiLight"; }
  void ReadFromStream(NiStream& stream) override;

  float dimmer = 1.0f;
  NiColor ambient{1.0f, 1.0f, 1.0f};
  NiColor diffuse{1.0f, 1.0f, 1.0f};
  NiColor specular{1.0f, 1.0f, 1.0f};
  std::unique_ptr<NiLightRendererData> rendererData;  // made by the renderer

 protected:
  ~NiLight() override;
};

class NiAmbientLight : public NiLight {
 public:
  NiAmbientLight();
  std::string_view GetClassName() const override { return "NiAmbientLight"; }
  std::uint32_t GetEffectType() const override { return 0; }

 protected:
  ~NiAmbientLight() override;
};

class NiDirectionalLight : public NiLight {
 public:
  NiDirectionalLight();
  std::string_view GetClassName() const override { return "NiDirectionalLight"; }
  std::uint32_t GetEffectType() const override { return 1; }
  void UpdateWorldTransform() override;

  NiPoint3 worldDirection{1.0f, 0.0f, 0.0f};  // until the first world update

 protected:
  ~NiDirectionalLight() override;
};

class NiPointLight : public NiLight {
 public:
  NiPointLight();
  std::string_view GetClassName() const override { return "NiPointLight"; }
  void ReadFromStream(NiStream& stream) override;
  std::uint32_t GetEffectType() const override { return 2; }
  void UpdateWorldTransform() override;

  float constantAttenuation = 0.0f;
  float linearAttenuation = 1.0f;
  float quadraticAttenuation = 0.0f;

 protected:
  ~NiPointLight() override;
};

}  // namespace zov::ni

#pragma once
#include <memory>

#include "scene/NiProperty.h"

namespace zov::render::nixbox {

class NiXBoxTexturePipeline;

// Carries a texture pipeline in the renderer-specific slot of a property state; draws
// with that state use the carried pipeline.
class NiXBoxPipelineProperty : public ni::NiProperty {
 public:
  explicit NiXBoxPipelineProperty(std::shared_ptr<NiXBoxTexturePipeline> carried)
      : pipeline(std::move(carried)) {}
  std::string_view GetClassName() const override { return "NiRendererSpecificProperty"; }

  std::shared_ptr<NiXBoxTexturePipeline> pipeline;

 protected:
  ~NiXBoxPipelineProperty() override = default;
};

}  // namespace zov::render::nixbox

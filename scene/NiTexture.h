#pragma once
#include "scene/NiObjectNET.h"

namespace zov::ni {

// Texture base. A dying texture asks every registered renderer to forget what it made
// for it.
class NiTexture : public NiObjectNET {
 public:
  NiTexture();
  std::string_view GetClassName() const override { return "NiTexture"; }

 protected:
  ~NiTexture() override;
};

}  // namespace zov::ni

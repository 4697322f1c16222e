#pragma once
#include <string_view>

#include "scene/NiPointer.h"
#include "scene/NiRefObject.h"

namespace zov::ni {

class NiStream;

// Anything a scene file can hold. Code recognises classes by the exact string that
// GetClassName returns, so every class overrides it with its own name.
class NiObject : public NiRefObject {
 public:
  virtual std::string_view GetClassName() const { return "NiObject"; }
  // Runs once after a load has resolved every link of the stream.
  virtual void FinishLoad(NiStream& stream);

 protected:
  NiObject() = default;
  ~NiObject() override;
};

}  // namespace zov::ni

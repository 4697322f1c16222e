#include "scene/NiSkinInstance.h"

namespace zov::ni {

NiSkinInstance::NiSkinInstance() = default;
NiSkinInstance::~NiSkinInstance() = default;

}  // namespace zov::ni

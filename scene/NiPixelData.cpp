#include "scene/NiPixelData.h"

namespace zov::ni {

NiPixelData::NiPixelData() = default;
NiPixelData::~NiPixelData() = default;

}  // namespace zov::ni

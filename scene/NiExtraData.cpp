#include "scene/NiExtraData.h"

namespace zov::ni {

NiExtraData::NiExtraData() = default;
NiExtraData::~NiExtraData() = default;
NiStringExtraData::NiStringExtraData() = default;
NiStringExtraData::~NiStringExtraData() = default;
NiTextKeyExtraData::NiTextKeyExtraData() = default;
NiTextKeyExtraData::~NiTextKeyExtraData() = default;

}  // namespace zov::ni

#include "scene/NiRenderStateProperties.h"

namespace zov::ni {

NiAlphaProperty::NiAlphaProperty() { flags = 0x00EC; }
NiAlphaProperty::~NiAlphaProperty() = default;
NiMaterialProperty::NiMaterialProperty() = default;
NiMaterialProperty::~NiMaterialProperty() = default;
NiVertexColorProperty::NiVertexColorProperty() = default;
NiVertexColorProperty::~NiVertexColorProperty() = default;
NiZBufferProperty::NiZBufferProperty() = default;
NiZBufferProperty::~NiZBufferProperty() = default;
NiShadeProperty::NiShadeProperty() = default;
NiShadeProperty::~NiShadeProperty() = default;
NiSpecularProperty::NiSpecularProperty() = default;
NiSpecularProperty::~NiSpecularProperty() = default;
NiStencilProperty::NiStencilProperty() = default;
NiStencilProperty::~NiStencilProperty() = default;
NiFogProperty::NiFogProperty() = default;
NiFogProperty::~NiFogProperty() = default;

}  // namespace zov::ni

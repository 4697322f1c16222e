#include "scene/NiGeometryData.h"

namespace zov::ni {

NiGeometryData::NiGeometryData() = default;
NiGeometryData::~NiGeometryData() = default;
NiTriBasedGeomData::NiTriBasedGeomData() = default;
NiTriBasedGeomData::~NiTriBasedGeomData() = default;
NiTriShapeData::NiTriShapeData() = default;
NiTriShapeData::~NiTriShapeData() = default;
NiTriStripsData::NiTriStripsData() = default;
NiTriStripsData::~NiTriStripsData() = default;
NiParticlesData::NiParticlesData() = default;
NiParticlesData::~NiParticlesData() = default;

}  // namespace zov::ni

#pragma once

namespace zov::ni {

// A renderer's home for the vertex memory of many geometry data objects; what it holds
// is the renderer's business.
class NiGeometryGroup {
 public:
  NiGeometryGroup() = default;
  NiGeometryGroup(const NiGeometryGroup&) = delete;
  NiGeometryGroup& operator=(const NiGeometryGroup&) = delete;
  virtual ~NiGeometryGroup() = default;

  // Drops the vertex memory of every member; members are filled again on their next draw.
  virtual void Purge() {}
};

}  // namespace zov::ni

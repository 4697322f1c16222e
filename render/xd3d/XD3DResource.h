#pragma once
#include <cstdint>
#include <vector>

namespace zov::ni {
class NiTexture;
}

namespace zov::render::xd3d {

enum class XD3DResourceKind : std::uint8_t { kVertexBuffer = 0, kIndexBuffer = 1, kTexture = 2, kSurface = 3 };

// One emulated Direct3D resource. The device that made it owns it and frees it when its
// reference count falls to zero (or when the device goes).
class XD3DResource {
 public:
  XD3DResource(const XD3DResource&) = delete;
  XD3DResource& operator=(const XD3DResource&) = delete;

  XD3DResourceKind kind = XD3DResourceKind::kVertexBuffer;
  // Zero-filled at creation. A texture holds all its levels back to back, level 0 first;
  // a surface holds none (it locks into its parent).
  std::vector<std::uint8_t> bytes;
  std::uint32_t refCount = 1;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t format = 0;
  std::uint32_t levels = 0;  // as passed at creation; 1 for surfaces
  XD3DResource* parent = nullptr;  // a surface of a texture level: the texture (counted)
  std::uint32_t level = 0;
  std::uint8_t renderTarget = 0;
  const ni::NiTexture* sourceObject = nullptr;  // the scene texture it was made for, if any
  std::uint32_t changeCounter = 0;  // raised by every lock of one of its levels
  // Distinct for every resource a device ever made, so caches that remember a resource
  // can tell a new one from a freed one that had the same address.
  std::uint64_t serial = 0;
  // The drawing device's own record of it (its uploaded texture), found without a lookup;
  // the device clears it when it drops the record.
  void* deviceRecord = nullptr;

 private:
  friend class XD3DDevice;
  XD3DResource() = default;
  ~XD3DResource() = default;

  std::size_t slot_ = 0;  // position in the device's list
};

}  // namespace zov::render::xd3d

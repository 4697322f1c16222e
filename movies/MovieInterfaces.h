#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace xmv {
class XmvPlatform;
}
namespace zov::ni {
class NiRenderer;
}
namespace zov::render::xd3d {
class XD3DDevice;
}

namespace zov::game::app {

// An open movie file.
class MovieFile {
 public:
  virtual ~MovieFile() = default;
  // Bytes read: fewer at the end of the file, 0 on failure.
  virtual std::uint32_t Read(void* buffer, std::uint32_t count) = 0;
  virtual void Seek(std::uint64_t position) = 0;
};

// What the movie player asks of the host.
class MovieService {
 public:
  virtual ~MovieService() = default;
  virtual render::xd3d::XD3DDevice* GetDevice(ni::NiRenderer* renderer) = 0;
  virtual std::unique_ptr<MovieFile> OpenFile(const std::string& path) = 0;
  virtual xmv::XmvPlatform* GetPlatform() = 0;
  // The codec section copied out of default.xbe, or null when the copy failed.
  virtual const std::vector<std::uint8_t>* GetCodecImage() = 0;
};

}  // namespace zov::game::app

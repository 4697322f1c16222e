/*
 * Serves movies out of memory, so a player can run without a disc image, a real clock or a sound
 * device. A test stores the bytes of a built movie in `files` under the path the player will ask
 * for, and OpenFile hands out a reader over those same bytes. The builders give each frame one
 * flat grey worked out from its number, so a single luma byte shows which frame is on screen.
 */
#pragma once
// Movies from memory for the player's tests: a movie service over files held in memory, the
// fake platform's clock and streams and the fixture codec section, and flat test movies.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "movies/MovieInterfaces.h"
#include "scene/NiRenderer.h"
#include "tests/fixtures/XmvCodecSection.h"
#include "tests/fixtures/XmvFrameWriter.h"
#include "tests/fixtures/XmvWriter.h"
#include "tests/movies/xmv/XmvTestPlatform.h"

namespace zov::game::app::movietest {

using namespace zov::fixtures;
using xmv::testing::FakePlatform;

class MemoryFile : public MovieFile {
 public:
  // Keeps only the pointer, so the movie's entry in the service's map must stay in place and
  // unchanged while the file is open.
  explicit MemoryFile(const std::vector<std::uint8_t>* bytes) : bytes_(bytes) {}
  std::uint32_t Read(void* buffer, std::uint32_t count) override {
    // Seek does not clamp, so the position may lie past the end; without this test the unsigned
    // subtraction below would wrap.
    if (position_ >= bytes_->size()) return 0;
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, bytes_->size() - position_));
    std::memcpy(buffer, bytes_->data() + position_, n);
    position_ += n;
    return n;
  }
  void Seek(std::uint64_t position) override { position_ = position; }

 private:
  const std::vector<std::uint8_t>* bytes_;
  std::uint64_t position_ = 0;
};

// Movies from memory, the fake platform's clock and streams, the fixture codec section.
class MemoryMovieService : public MovieService {
 public:
  render::xd3d::XD3DDevice* GetDevice(ni::NiRenderer* renderer) override {
    return renderer != nullptr ? renderer->GetDevice() : nullptr;
  }
  std::unique_ptr<MovieFile> OpenFile(const std::string& path) override {
    // Noted before the lookup, so a path that is not found is recorded too.
    opened.push_back(path);
    auto it = files.find(path);
    return it == files.end() ? nullptr : std::make_unique<MemoryFile>(&it->second);
  }
  xmv::XmvPlatform* GetPlatform() override { return &platform; }
  const std::vector<std::uint8_t>* GetCodecImage() override { return codec.empty() ? nullptr : &codec; }

  std::map<std::string, std::vector<std::uint8_t>> files;
  std::vector<std::string> opened;
  std::vector<std::uint8_t> codec = XmvCodecSection().Copy();
  FakePlatform platform;
};

constexpr std::uint32_t kSize = 32;
// Neighbouring frames always differ: frames 0, 1 and 2 give 20, 27 and 34, and frame 29 wraps to
// 23. A value first comes back at frame 200.
inline int FrameLuma(int k) { return 20 + (7 * k) % 200; }

// A movie of packets holding these numbers of frames; frame k shows FrameLuma(k).
inline std::vector<std::uint8_t> MovieOfPackets(const std::vector<int>& frameCounts, std::vector<XmvTrack> tracks = {}) {
  XmvCodecSection section;
  XmvFrameWriter writer(section, kSize, kSize, 1 << 6);
  std::vector<XmvPacket> list;
  int k = 0;
  for (std::size_t p = 0; p < frameCounts.size(); ++p) {
    const int framesPerPacket = frameCounts[p];
    XmvPacket packet;
    packet.hasParameters = p == 0;
    packet.parameters = 1 << 6;
    for (int f = 0; f < framesPerPacket; ++f, ++k) {
      std::vector<XmvMacroblock> mbs(4);
      for (auto& mb : mbs)
        for (int b = 0; b < 6; ++b) mb.blocks[b].dc = b < 4 ? FrameLuma(k) : 128;
      packet.frames.push_back({writer.Intra({}, mbs), k == 0 ? 0u : 33u});
    }
    packet.audioMs = 33 * static_cast<std::uint32_t>(framesPerPacket);
    // The size does not depend on the frame count, so a packet without frames still carries sound
    // when the movie has tracks.
    for (const XmvTrack& t : tracks) packet.audio.push_back(std::vector<std::uint8_t>(t.channels * 2 * 1584, 0));
    list.push_back(packet);
  }
  return XmvWriter(kSize, kSize, tracks).Build(list);
}

inline std::vector<std::uint8_t> Movie(int packets, int framesPerPacket, std::vector<XmvTrack> tracks = {}) {
  return MovieOfPackets(std::vector<int>(static_cast<std::size_t>(packets), framesPerPacket), std::move(tracks));
}

}  // namespace zov::game::app::movietest

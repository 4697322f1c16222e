#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "audio/sound/SoundStream.h"

namespace zov::sound {

// The platform audio interface. Only the packet-stream operations are declared here so far.
class SoundBackend {
 public:
  // (context, status, SDL performance counter) of a completed stream packet.
  using PacketDone = std::function<void(std::uint32_t, std::uint32_t, std::uint64_t)>;

  virtual ~SoundBackend() = default;
  // A packet stream of the given WAVE format record; null for a format it cannot play.
  virtual std::unique_ptr<SoundStream> CreateStream(const std::vector<std::uint8_t>& format,
                                                    PacketDone packetDone) = 0;
  // Starts every stream held for a joint start, together.
  virtual void CommitStreamStarts() = 0;
  // Services the streams: packet completions are reported from here.
  virtual void ProcessStreams() = 0;
};

}  // namespace zov::sound

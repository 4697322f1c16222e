#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace xmv {

// Status codes of the decoder and its streams, Windows style.
inline constexpr std::int32_t kXmvOk = 0;
inline constexpr std::uint32_t kXmvPending = 0x8000000A;
inline constexpr std::uint32_t kXmvFailure = 0x80004005;
inline constexpr std::uint32_t kXmvCannotSetUp = 0x8007000E;
inline constexpr std::uint32_t kXmvBadArgument = 0x80070057;

// (context, status, time in platform ticks) of a completed audio packet.
using XmvPacketDone = std::function<void(std::uint32_t, std::uint32_t, std::uint64_t)>;

// What the decoder asks of the platform for one audio track.
struct XmvAudioStreamDesc {
  std::uint32_t value = 0;
  std::uint32_t kind = 2;
  std::vector<std::uint8_t> format;  // WAVEFORMATEX-shaped bytes
  const std::uint8_t* mixBins = nullptr;  // an entry in the codec section, or null
  XmvPacketDone packetDone;
};

// One track's audio of one packet. The stream writes the completed byte count and the status
// word when the packet completes; they stay valid until the packet's buffer is recycled.
struct XmvMediaPacket {
  const std::uint8_t* data = nullptr;
  std::uint32_t bytes = 0;
  std::uint32_t* completed = nullptr;
  std::uint32_t* status = nullptr;
  std::uint32_t context = 0;
};

class XmvAudioStream {
 public:
  static constexpr std::uint32_t kPlaying = 0x10000;

  virtual ~XmvAudioStream() = default;
  virtual std::int32_t Pause(std::uint32_t mode) = 0;  // 0 resume, 1 pause, 2 hold for a joint start
  virtual std::int32_t Process(const XmvMediaPacket& packet) = 0;
  virtual std::int32_t Discontinuity() = 0;
  virtual std::uint32_t GetStatus() = 0;
  virtual void FlushEx(std::uint64_t time, std::uint32_t flags) = 0;
  virtual void SetVolume(std::int32_t hundredthsDb) = 0;  // 0 full, -10000 silent
};

// The picture the decoder writes a due frame into.
class XmvSurface {
 public:
  virtual ~XmvSurface() = default;
  virtual std::uint32_t GetFormat() = 0;  // 0x24: YUY2
  virtual void* Lock(std::uint32_t* pitch) = 0;
};

// The host: clock, video field, audio streams.
class XmvPlatform {
 public:
  virtual ~XmvPlatform() = default;
  virtual std::uint64_t GetTime() = 0;
  virtual std::uint64_t GetTimeFrequency() = 0;
  virtual std::uint32_t GetRefreshRate() = 0;
  // Fills the parity (1 odd, 2 even) and the field count; returns the parity.
  virtual std::uint32_t GetVideoField(std::uint32_t* parity, std::uint32_t* fieldCount) = 0;
  virtual std::unique_ptr<XmvAudioStream> CreateAudioStream(const XmvAudioStreamDesc& desc) = 0;
  virtual std::int32_t StartAudioStreams() = 0;
  virtual void PumpAudio() = 0;
  virtual void Sleep(std::uint32_t milliseconds) = 0;
};

}  // namespace xmv

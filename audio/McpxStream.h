#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "audio/VoiceDriver.h"
#include "audio/vp/VpMemoryMap.h"
#include "audio/vp/VpPio.h"

namespace zov::audio {

// Status codes of the stream operations.
inline constexpr std::uint32_t kStreamPending = 0x8000000A;
inline constexpr std::uint32_t kStreamAborted = 0x80004004;
inline constexpr std::uint32_t kStreamNoFreePacket = 0x88780032;

// A packet-fed sound stream on one hardware voice: packets are laid out as segments of the
// voice's two stream segment lists (SSL A and B), armed on the voice processor and completed
// when the mixer reports a list used up. Game thread only, under the backend's mutex.
class McpxStream {
 public:
  // GetStatus bits.
  static constexpr std::uint32_t kStatusFreePacket = 0x1, kStatusPlaying = 0x10000, kStatusPaused = 0x20000,
                                 kStatusStarved = 0x40000;
  // Flag bits.
  static constexpr std::uint16_t kAlways = 0x0001, kStarted = 0x0002, kPaused = 0x0004, kHeld = 0x0020,
                                 kSyncHold = 0x0040, kStarved = 0x0400, kDiscontinuity = 0x0800,
                                 kStopping = 0x8000;
  static constexpr std::uint64_t kReleaseTime = 5000000;  // 0.5 s in 100-ns units

  using PacketDone = std::function<void(std::uint32_t context, std::uint32_t status)>;
  using Clock = std::function<std::uint64_t()>;  // 100-ns units
  using Yield = std::function<void()>;

  // `notifications`: the mixer's 4 bytes per hardware voice. None of the references is owned.
  McpxStream(vp::VpPio& pio, VoiceDriver& driver, vp::VpMemoryMap& map, std::uint8_t* notifications,
             std::uint32_t voiceId, std::uint32_t packetCount, std::uint16_t formatTag, std::uint16_t channels,
             std::uint16_t bitsPerSample, std::uint16_t blockSize);
  ~McpxStream();
  McpxStream(const McpxStream&) = delete;
  McpxStream& operator=(const McpxStream&) = delete;

  void SetPacketDone(PacketDone callback) { packetDone_ = std::move(callback); }
  void SetClock(Clock clock) { clock_ = std::move(clock); }
  void SetYield(Yield yield) { yield_ = std::move(yield); }

  std::uint32_t Process(const void* data, std::uint32_t size, std::uint32_t* completedBytes, std::uint32_t* status,
                        std::uint32_t context);
  void Pause(std::uint32_t mode);
  void Discontinuity();
  void Flush(std::uint32_t flags);
  std::uint32_t GetStatus() const;
  void ProcessCommands();
  void CheckStarvation();
  // Starts every stream held in pause mode 2 together, in one locked batch.
  static void CommitStarts(std::int32_t& count, std::vector<McpxStream*> streams);

  std::uint32_t VoiceId() const { return voiceId_; }
  unsigned HardwareVoice() const { return voice_; }
  std::uint16_t Flags() const { return flags_; }
  std::uint32_t SegmentFormatBits() const { return segmentBits_; }

 private:
  struct Packet {
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    std::uint32_t* completedBytes = nullptr;
    std::uint32_t* status = nullptr;
    std::uint32_t context = 0;
    std::uint32_t placed = 0;
    std::uint32_t result = kStreamPending;
    std::uint32_t guest = 0;
  };
  enum Command : std::uint8_t { kFinishStop = 0, kReport = 2, kFlushWhenStopped = 3 };

  unsigned Service();
  std::uint32_t FillSsl(unsigned ssl, std::uint32_t packet);
  void CompleteBlocklessPackets();
  void ArmSsl(unsigned ssl);
  void CompleteSsl(unsigned ssl, std::uint32_t status);
  void ReportCompleted();
  void SetPauseBits(std::uint16_t bits);
  void StopNow();
  void CheckStopDone();
  void WaitStopDone();
  void FlushNow();
  void QueueCommand(Command c);
  void DropCommand(Command c);
  bool HasCommand(Command c) const;
  std::uint8_t& Notification(unsigned ssl);
  bool Started() const { return flags_ & kStarted; }

  vp::VpPio& pio_;
  VoiceDriver& driver_;
  vp::VpMemoryMap& map_;
  std::uint8_t* notifications_;
  std::uint8_t spareNotifications_[4] = {};
  std::uint32_t voiceId_;
  unsigned voice_;
  std::uint16_t tag_, channels_, bits_, block_;
  std::uint32_t segmentBits_ = 0;
  std::uint16_t flags_ = kAlways;
  std::vector<Packet> packets_;
  std::deque<std::uint32_t> free_, queued_, inFlight_[2], completed_;
  std::uint32_t sslSegments_[2] = {};
  std::uint32_t sslBytes_[2] = {};
  unsigned current_ = 0;
  unsigned armed_ = 0;
  unsigned lastFilled_ = 0;  // the segment list that took the newest placed bytes
  std::vector<Command> commands_;
  std::uint64_t stopTime_ = 0;
  bool voiceOn_ = false;
  PacketDone packetDone_;
  Clock clock_;
  Yield yield_;
};

}  // namespace zov::audio

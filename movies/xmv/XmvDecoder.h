#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "movies/xmv/XmvPlatform.h"
#include "movies/xmv/XmvVideoCodec.h"

namespace xmv {

struct XmvInfo {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t reserved = 0;  // always 0
  std::uint32_t audioTrackCount = 0;
};

// One open XMV movie: pulls its packets through the caller's two functions, hands each
// packet's audio to one stream per enabled track, decodes the video frames and decides,
// against the video-field clock and the audio clock, when a frame is due.
//
// File layout (little-endian): u32 first-read size at 4, u32 largest packet at 8, width at
// 20, height at 24, u16 track count n at 32, 12-byte track records from 36; the first packet
// follows the header inside the first read. A packet: next packet size, {audio offset from
// word 3 (bits 0-22), frame count (23-30), parameter word present (31)}, audio milliseconds,
// n track sizes, [parameter word], frames {u32 size-in-words-minus-1 | time << 17, data},
// then each track's audio padded to 4 bytes.
class XmvDecoder {
 public:
  static constexpr std::uint32_t kHeaderBytes = 4096;
  static constexpr int kStatusNothing = 0;
  static constexpr int kStatusFrame = 1;
  static constexpr int kStatusEnded = 2;
  static constexpr int kStatusFailed = 3;
  static constexpr std::uint32_t kFlagShowAtOnce = 1;
  static constexpr std::uint32_t kFlagLoop = 2;

  // Gives the buffer of the last requested read and the bytes it holds.
  using BufferGetter = std::function<int(std::uint8_t** data, std::uint32_t* size)>;
  // Asks for `size` bytes at `offset` into the next free buffer; size 0 asks for nothing.
  using ReadRequester = std::function<int(std::uint64_t offset, std::uint32_t size)>;

  // 0, or 0x8007000E when the codec cannot be set up (no section, a bad size, a track table
  // beyond the header) or the timer runs below 1 kHz.
  static std::int32_t Create(std::uint32_t flags, const std::uint8_t* header, std::size_t headerBytes,
                             const std::vector<std::uint8_t>* codecSection, XmvPlatform* platform,
                             BufferGetter getBuffer, ReadRequester requestRead, std::unique_ptr<XmvDecoder>& out);
  ~XmvDecoder();

  std::int32_t EnableAudioStream(std::uint32_t track, std::uint32_t value, const std::uint8_t* mixBins,
                                 XmvAudioStream** out);
  XmvAudioStream* GetAudioStream(std::uint32_t track) const;
  // 0 or a negative result of a packet function, stream or the platform; `status` as the
  // kStatus constants. A damaged packet gives 0x80004005 and status 3, from then on.
  std::int32_t GetNextFrame(XmvSurface* surface, int* status, std::uint32_t* frameTime);
  std::uint32_t GetPlayTime() const;
  XmvInfo GetInfo() const;
  void StopAudioStreams();

  const XmvVideoCodec& Codec() const { return codec_; }
  std::uint64_t FramePeriod() const { return period_; }  // 1/65536 ms
  std::uint32_t AudioOffset() const { return audioOffset_; }

 private:
  struct Track {
    std::uint32_t tag, channels, rate, bits, flags;
  };
  struct Slot {
    std::uint8_t* data = nullptr;  // null: empty
    std::uint32_t size = 0;
    int pair = 0;
  };

  XmvDecoder() = default;
  std::uint64_t Due(std::uint32_t time) const;
  std::int32_t Fail(int* status);
  std::int32_t PickUpPacket(bool drawing, bool& ended);
  bool MoveToVideo();
  bool DecodeNextFrame();

  XmvPlatform* platform_ = nullptr;
  XmvVideoCodec codec_;
  std::uint32_t flags_ = 0;
  BufferGetter getBuffer_;
  ReadRequester requestRead_;
  const std::vector<std::uint8_t>* section_ = nullptr;

  std::uint32_t firstRead_ = 0, headerSize_ = 0, width_ = 0, height_ = 0, trackCount_ = 0;
  std::vector<Track> tracks_;
  std::uint32_t nextSize_ = 0, readOffset_ = 0, pendingSize_ = 0;
  std::uint64_t fileOffset_ = 0;

  Slot requested_, parsed_, video_, draining_;
  std::vector<std::uint32_t> status_[2], completed_[2];

  std::uint32_t framesLeft_ = 0, nextFrame_ = 0;
  std::uint32_t waitingTime_ = 0xFFFFFFFF, frontTime_ = 0;
  bool frontShown_ = true, drainDone_ = false;

  std::uint64_t startTime_ = 0;
  std::uint32_t startCount_ = 0;
  std::uint64_t period_ = 0, ticksPerMs_ = 1;
  std::uint32_t audioClock_ = 0;
  std::uint32_t audioOffset_ = 0;
  bool held_ = false;
  bool broken_ = false;

  std::vector<std::unique_ptr<XmvAudioStream>> ownedStreams_;
  std::vector<XmvAudioStream*> streams_;
  std::vector<std::uint8_t> enabled_, submitted_;
  std::uint32_t firstEnabled_ = 0xFFFFFFFF;
};

}  // namespace xmv

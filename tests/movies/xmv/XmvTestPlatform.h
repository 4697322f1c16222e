/*
 * Replaces the decoder's surroundings with in-memory parts, so that a test controls time, audio
 * completion and file reads. The platform creates audio streams that enter its live list and leave
 * it on destruction, so the platform must outlive them. Submitted packets stay pending until a
 * pump or the test completes them, which fills in their status and calls the stream's callback.
 * The feed passes a movie through two rotating buffers, and the surface holds the resulting
 * picture.
 */
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "movies/xmv/XmvDecoder.h"
#include "movies/xmv/XmvPlatform.h"

namespace xmv::testing {

// A stream that records what it is given; packets complete when the platform says so.
class FakeStream : public XmvAudioStream {
 public:
  FakeStream(XmvAudioStreamDesc d, std::vector<FakeStream*>* live) : desc(std::move(d)), live_(live) {
    live_->push_back(this);
  }
  ~FakeStream() override { live_->erase(std::find(live_->begin(), live_->end(), this)); }
  std::int32_t Pause(std::uint32_t mode) override {
    pauses.push_back(mode);
    return 0;
  }
  std::int32_t Process(const XmvMediaPacket& packet) override {
    // A refused packet leaves no trace: its status is not touched and nothing is queued or
    // counted.
    if (processResult < 0) return processResult;
    *packet.status = kXmvPending;
    // The queued copy still points at the submitter's status, byte count and data, so status and
    // count must stay valid until completion.
    pending.push_back(packet);
    submittedBytes += packet.bytes;
    if (keepBytes) received.insert(received.end(), packet.data, packet.data + packet.bytes);
    return 0;
  }
  std::int32_t Discontinuity() override {
    ++discontinuities;
    return 0;
  }
  std::uint32_t GetStatus() override {
    // Counts down once per call: with stopAfter at 3, the third call clears the status bits and
    // returns 0. At 0 the countdown is off.
    if (stopAfter > 0 && --stopAfter == 0) statusBits = 0;
    return statusBits;
  }
  void FlushEx(std::uint64_t, std::uint32_t flags) override { flushFlags.push_back(flags); }
  void SetVolume(std::int32_t hundredthsDb) override { volume = hundredthsDb; }
  void CompleteAll(std::uint64_t time) {
    for (const XmvMediaPacket& p : pending) {
      *p.status = 0;
      *p.completed = p.bytes;
      if (desc.packetDone) desc.packetDone(p.context, 0, time);
    }
    pending.clear();
  }
  // Completes the oldest pending packet only.
  void CompleteFirst(std::uint64_t time) {
    if (pending.empty()) return;
    const XmvMediaPacket p = pending.front();
    // Removed before the callback runs, so the callback already sees the queue without this
    // packet.
    pending.erase(pending.begin());
    *p.status = 0;
    *p.completed = p.bytes;
    if (desc.packetDone) desc.packetDone(p.context, 0, time);
  }

  XmvAudioStreamDesc desc;
  std::vector<XmvMediaPacket> pending;
  std::vector<std::uint32_t> pauses, flushFlags;
  std::uint64_t submittedBytes = 0;
  bool keepBytes = false;
  std::vector<std::uint8_t> received;  // every packet's bytes in order, when kept
  int discontinuities = 0;
  std::int32_t processResult = 0;
  std::uint32_t statusBits = 0;
  int stopAfter = 0;
  std::int32_t volume = 1;

 private:
  std::vector<FakeStream*>* live_;
};

// A platform with a hand-driven clock: `field` counts 59.94 Hz fields (parity from it),
// `time` is in ticks of `frequency`.
class FakePlatform : public XmvPlatform {
 public:
  std::uint64_t GetTime() override { return time; }
  std::uint64_t GetTimeFrequency() override { return frequency; }
  std::uint32_t GetRefreshRate() override { return rate; }
  std::uint32_t GetVideoField(std::uint32_t* parity, std::uint32_t* count) override {
    *count = field;
    *parity = field % 2 == 1 ? 1 : 2;
    return *parity;
  }
  std::unique_ptr<XmvAudioStream> CreateAudioStream(const XmvAudioStreamDesc& desc) override {
    if (refuseStreams) return nullptr;
    // Counts every stream made so far, while the list holds just those still alive.
    ++created;
    return std::make_unique<FakeStream>(desc, &streams);
  }
  std::int32_t StartAudioStreams() override {
    ++starts;
    return startResult;
  }
  void PumpAudio() override {
    ++pumps;
    // With the flag off, packets stay pending through a pump and the test completes them itself.
    if (completeOnPump)
      for (FakeStream* s : streams) s->CompleteAll(time);
  }
  // Leaves the clock alone, so code that waits for a later time gets there only through Advance or
  // a direct change of `time`.
  void Sleep(std::uint32_t) override { ++sleeps; }
  // Moves the clock on by whole fields (time follows at 1001/60 ms per field).
  void Advance(std::uint32_t fields) {
    field += fields;
    // Multiplying first keeps precision, but each call drops its fraction: at 1000000 ticks per
    // second one field adds 16683, and sixty in one call add 1001000, not 60 x 16683 = 1000980.
    time += fields * frequency * 1001 / 60000;
  }

  std::uint64_t time = 5000000, frequency = 1000000;
  std::uint32_t rate = 60, field = 1;
  std::vector<FakeStream*> streams;  // the live ones, owned by the decoder
  int created = 0;
  bool refuseStreams = false, completeOnPump = true;
  int starts = 0, pumps = 0, sleeps = 0;
  std::int32_t startResult = 0;
};

// Feeds a movie from memory through two packet buffers, as the movie player does.
class MemoryFeed {
 public:
  explicit MemoryFeed(std::vector<std::uint8_t> file) : file_(std::move(file)) {
    std::uint32_t largest = 0, first = 0;
    // A file too short for these two sizes leaves both at 0, so nothing is loaded in advance.
    if (file_.size() >= 12) {
      std::memcpy(&first, file_.data() + 4, 4);
      std::memcpy(&largest, file_.data() + 8, 4);
    }
    // Sized from the file's own field plus 8 bytes, but capped at 1 MiB so that a damaged size
    // cannot ask for a huge buffer.
    const std::size_t size = std::min<std::size_t>(std::size_t{largest} + 8, 1 << 20);
    for (auto& b : buffers_) b.assign(size, 0);
    if (first != 0) {
      filled_ = 0;
      free_ = -1;
      Read(0, first);
    }
  }
  // Each call rotates the roles: the buffer handed out before becomes free, and the filled one is
  // handed out. From the start, filled 0 and handed 1 become handed 0 and free 1. With nothing
  // filled, the caller gets null and size 0 but still result 0. The function keeps a pointer to
  // this feed, which must stay in place.
  XmvDecoder::BufferGetter Getter() {
    return [this](std::uint8_t** data, std::uint32_t* size) {
      ++gets;
      if (getterResult < 0) return getterResult;
      free_ = handed_;
      handed_ = filled_;
      filled_ = -1;
      *data = handed_ >= 0 ? buffers_[handed_].data() : nullptr;
      *size = handed_ >= 0 ? lengths_[handed_] : 0;
      return 0;
    };
  }
  XmvDecoder::ReadRequester Requester() {
    // The offset is ignored because reads run straight through the file. A second request before
    // the next get finds no free buffer and returns -1.
    return [this](std::uint64_t, std::uint32_t size) {
      if (size == 0) return 0;
      ++requests;
      filled_ = free_;
      free_ = -1;
      if (filled_ < 0) return -1;
      Read(filled_, size);
      return 0;
    };
  }
  std::vector<std::uint8_t> Header() const {
    std::vector<std::uint8_t> header(XmvDecoder::kHeaderBytes, 0);
    if (!file_.empty()) std::memcpy(header.data(), file_.data(), std::min(file_.size(), header.size()));
    return header;
  }

  int gets = 0, requests = 0;
  int getterResult = 0;

 private:
  void Read(int buffer, std::uint32_t size) {
    // The smallest of the request, the buffer and the rest of the file, so a read at the end is
    // short or empty and the stored length says so.
    const std::size_t count = std::min<std::size_t>({size, buffers_[buffer].size(),
                                                     position_ < file_.size() ? file_.size() - position_ : 0});
    if (count != 0) std::memcpy(buffers_[buffer].data(), file_.data() + position_, count);
    position_ += count;
    lengths_[buffer] = static_cast<std::uint32_t>(count);
  }

  std::vector<std::uint8_t> file_;
  std::vector<std::uint8_t> buffers_[2];
  std::uint32_t lengths_[2] = {};
  int filled_ = -1, free_ = 0, handed_ = 1;
  std::size_t position_ = 0;
};

// A YUY2 picture in memory.
class MemorySurface : public XmvSurface {
 public:
  MemorySurface(std::uint32_t width, std::uint32_t height) : width_(width), texels(width * 2 * height, 0) {}
  std::uint32_t GetFormat() override { return 0x24; }
  void* Lock(std::uint32_t* pitch) override {
    *pitch = width_ * 2;
    ++locks;
    return texels.data();
  }
  // YUY2 stores luma in the even bytes, two bytes per pixel.
  std::uint8_t Luma(std::uint32_t x, std::uint32_t y) const { return texels[y * width_ * 2 + 2 * x]; }

  std::uint32_t width_;
  std::vector<std::uint8_t> texels;
  int locks = 0;
};

}  // namespace xmv::testing

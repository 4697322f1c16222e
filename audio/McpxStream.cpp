#include "audio/McpxStream.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace zov::audio {

namespace {

std::atomic<int> g_wideStreamReports{0};

}  // namespace

McpxStream::McpxStream(vp::VpPio& pio, VoiceDriver& driver, vp::VpMemoryMap& map, std::uint8_t* notifications,
                       std::uint32_t voiceId, std::uint32_t packetCount, std::uint16_t formatTag,
                       std::uint16_t channels, std::uint16_t bitsPerSample, std::uint16_t blockSize)
    : pio_(pio),
      driver_(driver),
      map_(map),
      notifications_(notifications),
      voiceId_(voiceId),
      voice_(driver.GetHardwareVoice(voiceId)),
      tag_(formatTag),
      channels_(channels ? channels : 1),
      bits_(bitsPerSample),
      block_(blockSize ? blockSize : 1),
      packets_(packetCount) {
  std::uint32_t container = 0;
  if (tag_ == 0x69) {
    container = 2;
  } else if (bits_ == 16) {
    container = 1;
  } else if (bits_ == 32) {
    container = 3;
  }
  segmentBits_ = container << 16 | ((channels_ - 1u) & 0x1F) << 18 | (channels_ >= 2 ? 1u << 23 : 0u);
  for (std::uint32_t i = 0; i < packetCount; ++i) free_.push_back(i);
  if (channels_ > 2 && g_wideStreamReports.fetch_add(1) < 8) {
    std::fprintf(stderr, "NOT PORTED reached: %s\n",
                 "a stream of more than one hardware voice (CMcpxStream, > 2 channels)");
  }
}

McpxStream::~McpxStream() {
  commands_.clear();
  FlushNow();
}

std::uint8_t& McpxStream::Notification(unsigned ssl) {
  if (!notifications_ || voice_ >= VoiceDriver::kNoHardwareVoice) return spareNotifications_[ssl & 3];
  return notifications_[voice_ * 4 + (ssl & 3)];
}

void McpxStream::QueueCommand(Command c) {
  if (!HasCommand(c)) commands_.push_back(c);
}

void McpxStream::DropCommand(Command c) { commands_.erase(std::remove(commands_.begin(), commands_.end(), c), commands_.end()); }

bool McpxStream::HasCommand(Command c) const { return std::find(commands_.begin(), commands_.end(), c) != commands_.end(); }

std::uint32_t McpxStream::Process(const void* data, std::uint32_t size, std::uint32_t* completedBytes,
                                  std::uint32_t* status, std::uint32_t context) {
  if (free_.empty()) return kStreamNoFreePacket;
  if (completedBytes) *completedBytes = 0;
  if (status) *status = kStreamPending;
  flags_ &= ~kDiscontinuity;
  DropCommand(kFlushWhenStopped);
  const std::uint32_t index = free_.front();
  free_.pop_front();
  Packet& p = packets_[index];
  p = Packet{};
  p.data = static_cast<const std::uint8_t*>(data);
  p.size = size;
  p.completedBytes = completedBytes;
  p.status = status;
  p.context = context;
  p.guest = data && size ? map_.Map(data, size, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(data))) : 0;
  queued_.push_back(index);
  if (!(flags_ & kHeld)) Service();
  return 0;
}

// A packet holding less than one block can never be placed. Rather than blocking the packets
// behind it, it rides along with the segment list that holds the packet before it, so that
// completions keep the order of submission; with nothing in flight it completes at once.
void McpxStream::CompleteBlocklessPackets() {
  while (!queued_.empty()) {
    Packet& p = packets_[queued_.front()];
    if (p.size - p.placed >= block_) return;
    p.result = 0;
    if (sslSegments_[lastFilled_] != 0) {
      inFlight_[lastFilled_].push_back(queued_.front());
    } else {
      completed_.push_back(queued_.front());
      QueueCommand(kReport);
    }
    queued_.pop_front();
  }
}

unsigned McpxStream::Service() {
  unsigned result = 0;
  for (;;) {
    unsigned ssl = current_;
    for (int i = 0; i < 2; ++i) {
      if (Notification(ssl) != 1) break;
      CompleteSsl(ssl, 0);
      result |= 1;
      ssl ^= 1;
    }
    CompleteBlocklessPackets();
    unsigned next = (armed_ + current_) & 1;
    for (int i = 0; i < 2; ++i) {
      if (sslSegments_[next] != 0 || queued_.empty()) return result;
      if (FillSsl(next, queued_.front()) == 0) return result;
      while (sslSegments_[next] <= 15 && !queued_.empty()) {
        CompleteBlocklessPackets();
        if (queued_.empty() || FillSsl(next, queued_.front()) == 0) break;
      }
      ArmSsl(next);
      result |= 2;
      next ^= 1;
    }
  }
}

std::uint32_t McpxStream::FillSsl(unsigned ssl, std::uint32_t index) {
  Packet& p = packets_[index];
  const std::uint32_t perSegment = (tag_ == 0x69 ? 1023u : 65535u) * block_;
  const std::uint32_t remaining = p.size - p.placed;
  std::uint32_t added = 0;
  while (sslSegments_[ssl] < 16 && added < remaining) {
    const std::uint32_t units = std::min(perSegment, remaining - added) / block_;
    const std::uint32_t samples = tag_ == 0x69 ? units * 64 : units;
    if (samples == 0) break;
    const std::uint32_t s = voice_ * 32 + ssl * 16 + sslSegments_[ssl];
    pio_.Write(0x190, s & 0x3FFFC0);
    pio_.Write(0x600 + 8 * (s & 0x3F), p.guest + p.placed + added);
    pio_.Write(0x604 + 8 * (s & 0x3F), samples | segmentBits_);
    sslBytes_[ssl] += units * block_;
    added += units * block_;
    ++sslSegments_[ssl];
  }
  if (added == 0) return 0;
  lastFilled_ = ssl;
  // A tail smaller than one block cannot be placed: the packet counts as wholly placed.
  if (remaining - added < block_) {
    queued_.erase(std::find(queued_.begin(), queued_.end(), index));
    inFlight_[ssl].push_back(index);
  } else {
    p.placed += added;
  }
  return added;
}

void McpxStream::ArmSsl(unsigned ssl) {
  pio_.Write(0x2F8, voice_);
  pio_.Write(ssl ? 0x35C : 0x320, sslSegments_[ssl] | (((2 * voice_ + ssl) << 12) & 0xFFFF00));
  Notification(ssl) = 0x80;
  if (armed_++ == 0) current_ = ssl;
  QueueCommand(kReport);
  if (!Started()) {
    WaitStopDone();
    flags_ |= kStarted;
    voiceOn_ = true;
    for (unsigned i = 0; i < 4; ++i) Notification(i) = 0x80;
    driver_.RestartVoice(voiceId_, (flags_ & (kPaused | kSyncHold | kStarved)) != 0);
  }
  SetPauseBits(flags_ & ~kStarved);
}

void McpxStream::CompleteSsl(unsigned ssl, std::uint32_t status) {
  if (sslSegments_[ssl] == 0) return;
  pio_.Write(0x2F8, voice_);
  pio_.Write(ssl ? 0x35C : 0x320, ((2 * voice_ + ssl) << 12) & 0xFFFF00);
  for (std::uint32_t index : inFlight_[ssl]) {
    packets_[index].result = status;
    completed_.push_back(index);
  }
  inFlight_[ssl].clear();
  sslSegments_[ssl] = 0;
  sslBytes_[ssl] = 0;
  if (armed_) --armed_;
  current_ ^= 1;
}

void McpxStream::ReportCompleted() {
  if (!Started()) DropCommand(kReport);
  // The callback may submit the next packet, so take each packet off the list first.
  while (!completed_.empty()) {
    const std::uint32_t index = completed_.front();
    completed_.pop_front();
    free_.push_back(index);
    Packet& p = packets_[index];
    if (p.guest) {
      map_.Unmap(p.guest);
      p.guest = 0;
    }
    if (p.completedBytes) *p.completedBytes = p.size;
    if (p.status) *p.status = p.result;
    if (packetDone_) packetDone_(p.context, p.result);
  }
}

void McpxStream::SetPauseBits(std::uint16_t bits) {
  const std::uint16_t mask = kPaused | kSyncHold | kStarved;
  const std::uint16_t old = flags_ & mask, now = bits & mask;
  if (old == now) return;
  if ((old ^ now) & kSyncHold) {
    std::int32_t& count = driver_.SyncStartCount();
    if (now & kSyncHold) {
      if (count + 1 <= 29) ++count;
    } else {
      --count;
    }
  }
  if (Started() && (old != 0) != (now != 0)) driver_.SetPaused(voiceId_, now != 0);
  flags_ = static_cast<std::uint16_t>((flags_ & ~mask) | now);
}

void McpxStream::Pause(std::uint32_t mode) {
  switch (mode) {
    case 0:
      if (flags_ & kHeld) {
        flags_ &= ~kHeld;
        Service();
      }
      SetPauseBits(flags_ & ~(kPaused | kSyncHold));
      break;
    case 1:
      SetPauseBits((flags_ & ~(kPaused | kSyncHold)) | kPaused);
      break;
    case 2:
      SetPauseBits((flags_ & ~(kPaused | kSyncHold)) | kSyncHold);
      break;
    case 3:
      if (Started()) {
        SetPauseBits(flags_ & ~(kPaused | kSyncHold));
      } else {
        flags_ |= kHeld;
      }
      break;
    default:
      break;
  }
}

void McpxStream::Discontinuity() {
  if (!queued_.empty() || armed_ > 0) {
    flags_ |= kDiscontinuity;
  } else if (Started()) {
    StopNow();
    QueueCommand(kFlushWhenStopped);
  }
}

void McpxStream::StopNow() {
  SetPauseBits(flags_ & ~kSyncHold);
  if (Started()) {
    flags_ = kAlways;
    if (voiceOn_) {
      flags_ |= kStopping;
      driver_.StopVoice(voiceId_);
    }
    if (clock_) {
      stopTime_ = clock_();
    } else {
      flags_ &= ~kStopping;
      voiceOn_ = false;
    }
    QueueCommand(kFinishStop);
  } else if (!(flags_ & kStopping)) {
    DropCommand(kFinishStop);
  }
}

void McpxStream::CheckStopDone() {
  if (!(flags_ & kStopping)) {
    DropCommand(kFinishStop);
    return;
  }
  if (clock_ && clock_() < stopTime_ + kReleaseTime) return;
  voiceOn_ = false;
  flags_ &= ~kStopping;
  if (Started()) CheckStarvation();
}

void McpxStream::WaitStopDone() {
  while (flags_ & kStopping) {
    CheckStopDone();
    if ((flags_ & kStopping) && yield_) yield_();
  }
}

void McpxStream::Flush(std::uint32_t flags) {
  if (flags == 1) {
    if (Started()) {
      StopNow();
      QueueCommand(kFlushWhenStopped);
    }
  } else if (flags == 0) {
    FlushNow();
  }
}

void McpxStream::FlushNow() {
  commands_.clear();
  CompleteSsl(0, kStreamAborted);
  CompleteSsl(1, kStreamAborted);
  current_ = 0;
  StopNow();
  WaitStopDone();
  while (!queued_.empty()) {
    packets_[queued_.front()].result = kStreamAborted;
    completed_.push_back(queued_.front());
    queued_.pop_front();
  }
  ReportCompleted();
}

void McpxStream::ProcessCommands() {
  const std::vector<Command> copy = commands_;
  for (Command c : copy) {
    if (!HasCommand(c)) continue;
    DropCommand(c);
    commands_.push_back(c);
    switch (c) {
      case kFinishStop:
        CheckStopDone();
        break;
      case kReport:
        ReportCompleted();
        break;
      case kFlushWhenStopped:
        if (!(flags_ & kStopping) && !Started()) FlushNow();
        break;
    }
  }
}

void McpxStream::CheckStarvation() {
  if (!Started()) return;
  const unsigned r = Service();
  if ((r & 1) && !(r & 2) && armed_ == 0) {
    if (flags_ & kDiscontinuity) {
      StopNow();
      current_ = 0;
    } else if (!(flags_ & kStarved)) {
      SetPauseBits(flags_ | kStarved);
    }
  }
}

std::uint32_t McpxStream::GetStatus() const {
  std::uint32_t s = free_.empty() ? 0 : kStatusFreePacket;
  if (Started()) {
    if (flags_ & (kPaused | kSyncHold | kStarved)) {
      s |= kStatusPaused;
      if (flags_ & kStarved) s |= kStatusStarved;
    } else {
      s |= kStatusPlaying;
    }
  } else if (flags_ & kStopping) {
    s |= kStatusPlaying;
  }
  return s;
}

void McpxStream::CommitStarts(std::int32_t& count, std::vector<McpxStream*> streams) {
  if (count == 0) return;
  streams.erase(std::remove(streams.begin(), streams.end(), nullptr), streams.end());
  std::sort(streams.begin(), streams.end(),
            [](const McpxStream* a, const McpxStream* b) { return a->voice_ < b->voice_; });
  std::vector<unsigned> voices;
  for (McpxStream* s : streams) {
    if (s->Started() && (s->flags_ & kSyncHold) && !(s->flags_ & (kPaused | kStarved))) voices.push_back(s->voice_);
    s->flags_ &= ~kSyncHold;
  }
  count = 0;
  if (streams.empty()) return;
  vp::VpPio& pio = streams.front()->pio_;
  pio.Write(0x2F8, voices.empty() ? 0 : voices.front());
  pio.Write(0x2FC, 1);
  for (unsigned v : voices) pio.Write(0x140, v);
  pio.Write(0x2FC, 0);
}

}  // namespace zov::audio

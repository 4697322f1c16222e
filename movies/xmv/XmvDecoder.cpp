/*
 * Plays a movie by moving two packet buffers through four slots: requested while a read fills it,
 * parsed once its audio has gone to the streams, video while its frames are decoded, and draining
 * until that audio completes, when the buffer is requested again. GetNextFrame drives the cycle
 * and must be called repeatedly; a read that is not finished simply leaves the work for the next
 * call. Frame times are compared with a count of video fields, shifted by the measured lag of the
 * audio, so the picture follows the sound. A damaged packet stops the decoder for good.
 */
#include "movies/xmv/XmvDecoder.h"

#include <cstdio>
#include <cstring>

namespace xmv {

namespace {

// Stands for a free packet buffer in the requested and draining slots, so that exactly two
// buffers circulate.
std::uint8_t freeBufferMarker;

// Copies through memcpy because packet fields can lie at addresses not aligned to 4. The bytes are
// taken in host order, which matches the file on a little-endian machine.
std::uint32_t U32(const std::uint8_t* p) {
  std::uint32_t value;
  std::memcpy(&value, p, 4);
  return value;
}
std::uint16_t U16(const std::uint8_t* p) {
  std::uint16_t value;
  std::memcpy(&value, p, 2);
  return value;
}
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Turns a code such as 0x80004005 into a negative number, which is what the result < 0 tests rely
// on.
constexpr std::int32_t Code(std::uint32_t code) { return static_cast<std::int32_t>(code); }

}  // namespace

std::int32_t XmvDecoder::Create(std::uint32_t flags, const std::uint8_t* header, std::size_t headerBytes,
                                const std::vector<std::uint8_t>* codecSection, XmvPlatform* platform,
                                BufferGetter getBuffer, ReadRequester requestRead,
                                std::unique_ptr<XmvDecoder>& out) {
  if (header == nullptr || headerBytes < 36 || platform == nullptr) return Code(kXmvCannotSetUp);
  const std::uint32_t width = U32(header + 20), height = U32(header + 24);
  const std::uint32_t trackCount = U16(header + 32);
  // The track table must lie inside the header bytes the caller read (at most 4096).
  const std::uint32_t headerSize = 36 + 12 * trackCount;
  // This check must come before the track records are read. With 12 bytes per record, a 4096-byte
  // header has room for at most 338 tracks.
  if (headerSize > headerBytes || headerSize > kHeaderBytes) return Code(kXmvCannotSetUp);
  std::unique_ptr<XmvDecoder> decoder(new XmvDecoder());
  // The border value is the low byte of the first track's format tag, or 0 for a movie without
  // sound.
  const std::uint8_t border = trackCount != 0 ? static_cast<std::uint8_t>(U16(header + 36)) : 0;
  if (!decoder->codec_.Init(codecSection, width, height, border)) return Code(kXmvCannotSetUp);
  const std::uint64_t frequency = platform->GetTimeFrequency();
  // A slower timer would make ticksPerMs_ zero, and the time calculations divide by it.
  if (frequency <= 999) return Code(kXmvCannotSetUp);
  decoder->ticksPerMs_ = frequency / 1000;
  const std::uint32_t rate = platform->GetRefreshRate();
  // The field period is in 1/65536 ms. A rate of 50 gives 1310720, exactly 20 ms; 60 or an unknown
  // rate gives 1093360, about 16.683 ms, the 59.94 Hz field.
  decoder->period_ = (rate == 60 || rate == 0) ? 1093360 : 65536000 / rate;

  decoder->platform_ = platform;
  decoder->flags_ = flags;
  decoder->section_ = codecSection;
  decoder->getBuffer_ = std::move(getBuffer);
  decoder->requestRead_ = std::move(requestRead);
  decoder->width_ = width;
  decoder->height_ = height;
  decoder->trackCount_ = trackCount;
  decoder->headerSize_ = headerSize;
  for (std::uint32_t i = 0; i < trackCount; ++i) {
    const std::uint8_t* t = header + 36 + 12 * i;
    decoder->tracks_.push_back({U16(t), U16(t + 2), U32(t + 4), U16(t + 8), U16(t + 10)});
  }
  // The first read covers the header and the first packet, so parsing starts at headerSize_ within
  // it. No read is requested here: the caller must already have started this one, because the
  // first GetNextFrame goes straight to getBuffer_.
  decoder->firstRead_ = decoder->nextSize_ = decoder->pendingSize_ = U32(header + 4);
  decoder->readOffset_ = headerSize;
  for (int p = 0; p < 2; ++p) {
    decoder->status_[p].assign(trackCount, 0);
    decoder->completed_[p].assign(trackCount, 0);
  }
  decoder->ownedStreams_.resize(trackCount);
  decoder->streams_.assign(trackCount, nullptr);
  decoder->enabled_.assign(trackCount, 0);
  decoder->submitted_.assign(trackCount, 0);
  // The pair number travels with a buffer through the slots and selects its status_ and completed_
  // arrays. The second buffer starts as draining with zeroed status words, so it counts as
  // finished and its read is requested as soon as the first packet has been picked up.
  decoder->requested_ = {&freeBufferMarker, 0, 0};
  decoder->draining_ = {&freeBufferMarker, 0, 1};
  out = std::move(decoder);
  return 0;
}

XmvDecoder::~XmvDecoder() = default;

// Creates or replaces the stream of one track. When a track with flags 1 is enabled with no value,
// mix bins or out pointer, up to two following tracks are enabled too: track 0 of 3 brings in 1
// and 2, track 2 of 4 brings in 3. On failure, tracks already handled in the loop stay enabled.
std::int32_t XmvDecoder::EnableAudioStream(std::uint32_t track, std::uint32_t value, const std::uint8_t* mixBins,
                                           XmvAudioStream** out) {
  if (track >= trackCount_) return Code(kXmvBadArgument);
  std::uint32_t last = track;
  if (value == 0 && mixBins == nullptr && out == nullptr && tracks_[track].flags == 1)
    last = std::min(track + 2, trackCount_ - 1);
  XmvAudioStream* lastStream = nullptr;
  for (std::uint32_t t = track; t <= last; ++t) {
    const Track& info = tracks_[t];
    ownedStreams_[t].reset();
    streams_[t] = nullptr;
    enabled_[t] = 0;
    XmvAudioStreamDesc desc;
    desc.value = value;
    std::vector<std::uint8_t>& f = desc.format;
    if (info.tag == 0x69) {
      // A block takes 36 bytes per channel and holds 64 samples, hence the shift by 6. Stereo at
      // 44100 gives blocks of 72 bytes and 72 * 44100 / 64 = 49612 bytes per second.
      const std::uint32_t align = info.channels * 36;
      Put16(f, info.tag);
      Put16(f, info.channels);
      Put32(f, info.rate);
      Put32(f, static_cast<std::uint32_t>((std::uint64_t{static_cast<std::uint16_t>(align)} * info.rate) >> 6));
      Put16(f, align);
      Put16(f, info.bits);
      Put16(f, 2);
      Put16(f, 64);
    } else {
      const std::uint32_t align = info.channels * info.bits / 8;
      Put16(f, info.tag);
      Put16(f, info.channels);
      Put32(f, info.rate);
      Put32(f, static_cast<std::uint32_t>(static_cast<std::uint16_t>(align) * std::uint64_t{info.rate}));
      Put16(f, align);
      Put16(f, info.bits);
      Put16(f, 0);
    }
    desc.mixBins = mixBins;
    if (desc.mixBins == nullptr && (info.flags & 7) != 0 && section_ != nullptr) {
      // Without mix bins from the caller, the 8-byte table entry numbered by the track's flags is
      // used. The pointer leads into the codec section itself and stays null if the entry would
      // run past its end.
      const std::uint32_t offset = codec::kMixBins - kCodecSectionAddress + 8 * info.flags;
      if (std::size_t{offset} + 8 <= section_->size()) desc.mixBins = section_->data() + offset;
    }
    // Measures how far the sound lags behind the clock: a packet whose audio ends at 500 ms and
    // completes at 520 ms gives 20. Sound that runs ahead wraps around as an unsigned value, which
    // the addition in Due undoes. The callback holds this, so the decoder must outlive the
    // stream's use of it.
    desc.packetDone = [this](std::uint32_t context, std::uint32_t status, std::uint64_t time) {
      if (status == 0 && context != 0)
        audioOffset_ = static_cast<std::uint32_t>((time - startTime_) / ticksPerMs_) - context;
    };
    std::unique_ptr<XmvAudioStream> stream = platform_->CreateAudioStream(desc);
    if (stream == nullptr) return Code(kXmvFailure);
    streams_[t] = stream.get();
    ownedStreams_[t] = std::move(stream);
    enabled_[t] = 1;
    // The first track enabled becomes the audio clock and keeps that role, even if a
    // lower-numbered track is enabled later.
    if (firstEnabled_ == 0xFFFFFFFF) firstEnabled_ = t;
    lastStream = streams_[t];
  }
  if (out != nullptr) *out = lastStream;
  return 0;
}

// The decoder keeps ownership. The pointer is dead once the track is enabled again or
// StopAudioStreams has run.
XmvAudioStream* XmvDecoder::GetAudioStream(std::uint32_t track) const {
  return track < trackCount_ && enabled_[track] ? streams_[track] : nullptr;
}

XmvInfo XmvDecoder::GetInfo() const { return {width_, height_, 0, trackCount_}; }

std::uint32_t XmvDecoder::GetPlayTime() const {
  if (startTime_ == 0) return 0;
  return static_cast<std::uint32_t>((platform_->GetTime() - startTime_) / ticksPerMs_);
}

// Converts a frame time in ms to the field, counted from the start, at which it is due. Adding
// 0xFFFF allows for times cut to whole ms: at 60 Hz, 33 ms is 1.98 fields and becomes 2 rather
// than 1.
std::uint64_t XmvDecoder::Due(std::uint32_t time) const {
  const std::uint32_t shifted = time + audioOffset_;
  return (std::uint64_t{shifted} * 65536 + 0xFFFF) / period_;
}

std::int32_t XmvDecoder::Fail(int* status) {
  broken_ = true;
  *status = kStatusFailed;
  return Code(kXmvFailure);
}

// Step 1: takes the requested buffer as the next packet and hands its audio out.
std::int32_t XmvDecoder::PickUpPacket(bool drawing, bool& ended) {
  ended = false;
  if (requested_.data == nullptr || parsed_.data != nullptr) return 0;
  if (nextSize_ == 0) {
    // The movie ends once the last packet's sound has played and its last frame has had its
    // turn on screen: shown, or, when no picture is asked for, due.
    bool lastFrameDone = waitingTime_ == 0xFFFFFFFF && frontShown_;
    if (waitingTime_ == 0xFFFFFFFF && !frontShown_ && !drawing && startTime_ != 0) {
      std::uint32_t parity = 0, count = 0;
      platform_->GetVideoField(&parity, &count);
      lastFrameDone = Due(frontTime_) <= std::uint64_t{count - startCount_};
    }
    ended = draining_.data != nullptr && drainDone_ && lastFrameDone;
    return 0;
  }
  std::uint8_t* buffer = nullptr;
  std::uint32_t got = 0;
  const int result = getBuffer_(&buffer, &got);
  if (result < 0) return result;
  // The read is still under way. Nothing has been changed yet, so the next call asks again.
  if (buffer == nullptr) return 0;
  fileOffset_ += got;
  // Sizes in the file are checked against what was read before anything is used.
  const std::uint32_t extent = std::min(got, pendingSize_);
  if (readOffset_ > extent) return Code(kXmvFailure);
  std::uint8_t* packet = buffer + readOffset_;
  const std::uint32_t size = extent - readOffset_;
  readOffset_ = 0;
  if (size < 12 + std::uint64_t{4} * trackCount_) return Code(kXmvFailure);
  parsed_ = {packet, size, requested_.pair};
  requested_ = {};
  nextSize_ = U32(packet);
  audioClock_ += U32(packet + 8);
  // Offsets and sizes are added in 64 bits, so a huge size in the file cannot wrap around and pass
  // the checks against size.
  std::uint64_t offset = 12 + std::uint64_t{U32(packet + 4) & 0x7FFFFF};
  if (offset > size) return Code(kXmvFailure);
  const int pair = parsed_.pair;
  for (std::uint32_t i = 0; i < trackCount_; ++i) {
    const std::uint32_t bytes = U32(packet + 12 + 4 * i);
    if (offset + bytes > size) return Code(kXmvFailure);
    if (enabled_[i]) {
      // A stream's first packet is held so that the tracks start together; held_ makes
      // GetNextFrame release them.
      if (!submitted_[i]) {
        const std::int32_t r = streams_[i]->Pause(2);
        if (r < 0) return r;
        held_ = true;
      }
      XmvMediaPacket media;
      media.data = packet + offset;
      media.bytes = bytes;
      // The stream keeps writing to these words after Process returns, so the arrays must not be
      // resized while packets are in flight. The decoder does not set kXmvPending itself; the
      // drain test depends on the stream doing so.
      media.completed = &completed_[pair][i];
      media.status = &status_[pair][i];
      media.context = i == firstEnabled_ ? audioClock_ : 0;
      const std::int32_t r = streams_[i]->Process(media);
      if (r < 0) return r;
      submitted_[i] = 1;
    } else if (submitted_[i]) {
      const std::int32_t r = streams_[i] != nullptr ? streams_[i]->Discontinuity() : 0;
      if (r < 0) return r;
      submitted_[i] = 0;
    }
    // Skips the padding, so 5 bytes advance the offset by 8. The check above uses the unpadded
    // size, so the last track's padding may be absent.
    offset += (std::uint64_t{bytes} + 3) & ~std::uint64_t{3};
  }
  return 0;
}

// Step 2: the parsed packet becomes the one whose frames are decoded.
bool XmvDecoder::MoveToVideo() {
  if (parsed_.data == nullptr || video_.data != nullptr) return true;
  video_ = parsed_;
  parsed_ = {};
  const std::uint8_t* packet = video_.data;
  const std::uint32_t word1 = U32(packet + 4);
  std::uint32_t offset = 12 + 4 * trackCount_;
  if ((word1 & 0x80000000u) != 0) {
    if (std::uint64_t{offset} + 4 > video_.size) return false;
    codec_.SetParameters(U32(packet + offset));
    offset += 4;
  }
  framesLeft_ = (word1 >> 23) & 0xFF;
  nextFrame_ = offset;
  return true;
}

// Decodes one frame into the waiting position, which must be empty. The time in its header is
// relative to the frame before it: 0x00420009 means 10 words, or 40 bytes, shown 33 ms after the
// front frame.
bool XmvDecoder::DecodeNextFrame() {
  if (std::uint64_t{nextFrame_} + 4 > video_.size) return false;
  const std::uint32_t header = U32(video_.data + nextFrame_);
  const std::uint64_t bytes = (std::uint64_t{header & 0x1FFFF} + 1) * 4;
  if (nextFrame_ + 4 + bytes > video_.size) return false;
  waitingTime_ = frontTime_ + (header >> 17);
  codec_.DecodeFrame(video_.data + nextFrame_ + 4, static_cast<std::uint32_t>(bytes));
  nextFrame_ += static_cast<std::uint32_t>(4 + bytes);
  --framesLeft_;
  return true;
}

std::int32_t XmvDecoder::GetNextFrame(XmvSurface* surface, int* status, std::uint32_t* frameTime) {
  int ignored;
  if (status == nullptr) status = &ignored;
  *status = kStatusFailed;
  if (broken_) return Code(kXmvFailure);

  bool ended = false;
  std::int32_t result = PickUpPacket(surface != nullptr && width_ != 0, ended);
  if (result < 0) {
    // Other negative results are passed on without marking the decoder broken, so the caller can
    // try again.
    if (result == Code(kXmvFailure)) broken_ = true;
    return result;
  }
  if (ended) {
    *status = kStatusEnded;
    return 0;
  }
  if (!MoveToVideo()) return Fail(status);

  const bool startedBefore = startTime_ != 0;
  std::uint32_t parity = 0, count = 0, elapsed = 0;
  // Keeps one frame in front and one decoded behind it. If the waiting frame is already due while
  // the front one is unshown, the front one is dropped: at field 10, frames of 100 and 133 ms are
  // due at fields 6 and 8, so the second replaces the first. The break then keeps it for display,
  // which limits a call to one dropped frame. The field is read again each round because decoding
  // takes time.
  do {
    if (waitingTime_ == 0xFFFFFFFF && framesLeft_ > 0 && video_.data != nullptr && !DecodeNextFrame())
      return Fail(status);
    platform_->GetVideoField(&parity, &count);
    elapsed = count - startCount_;
    const bool started = startTime_ != 0;
    if (waitingTime_ != 0xFFFFFFFF) {
      const bool dropped = !frontShown_ && started && Due(waitingTime_) <= elapsed;
      if (frontShown_ || dropped) {
        codec_.Swap();
        frontTime_ = waitingTime_;
        waitingTime_ = 0xFFFFFFFF;
        frontShown_ = false;
      }
    }
    if (!frontShown_ && started && Due(frontTime_) <= elapsed) break;
  } while (waitingTime_ == 0xFFFFFFFF && framesLeft_ > 0 && video_.data != nullptr);

  if (startTime_ == 0) {
    // The clock starts on an even field with a packet in hand, and the sound starts with it. A
    // time of 0 is refused because startTime_ == 0 means not started.
    if (video_.data != nullptr && parity == 2) {
      const std::uint64_t now = platform_->GetTime();
      if (now != 0) {
        startTime_ = now;
        startCount_ = count;
        held_ = false;
        result = platform_->StartAudioStreams();
        if (result < 0) return result;
      }
    }
  } else if (held_) {
    held_ = false;
    result = platform_->StartAudioStreams();
    if (result < 0) return result;
  }

  // Uses startedBefore because elapsed was computed before startCount_ was set in a call that
  // starts the clock. The frame counts as shown even when the surface cannot take the picture, so
  // decoding moves on.
  if (!frontShown_ && surface != nullptr && width_ != 0 &&
      ((flags_ & kFlagShowAtOnce) != 0 || (startedBefore && Due(frontTime_) <= elapsed))) {
    const std::uint32_t format = surface->GetFormat();
    std::uint32_t pitch = 0;
    void* texels = surface->Lock(&pitch);
    if (format == 0x24 && texels != nullptr && pitch >= width_ * 2)
      codec_.ToYuy2(static_cast<std::uint8_t*>(texels), pitch);
    frontShown_ = true;
    if (frameTime != nullptr) *frameTime = frontTime_ + audioOffset_;
    *status = kStatusFrame;
  }

  if (framesLeft_ == 0 && video_.data != nullptr && draining_.data == nullptr) {
    draining_ = video_;
    video_ = {};
    drainDone_ = false;
  }

  if (draining_.data != nullptr) {
    bool ready = drainDone_;
    if (!ready) {
      platform_->PumpAudio();
      ready = true;
      for (std::uint32_t i = 0; i < trackCount_; ++i)
        if (status_[draining_.pair][i] == kXmvPending) ready = false;
      drainDone_ = ready;
    }
    if (ready && requested_.data == nullptr) {
      requested_ = draining_;
      draining_ = {};
      // The requested slot empties only when the newest packet is parsed, so nextSize_ already
      // describes the packet after it. When looping, frontTime_ and audioClock_ run on, so times
      // in the second pass continue from the first.
      if (nextSize_ == 0) {
        if ((flags_ & kFlagLoop) != 0) {
          nextSize_ = firstRead_;
          readOffset_ = headerSize_;
          fileOffset_ = 0;
        } else {
          for (std::uint32_t i = 0; i < trackCount_; ++i) {
            if (!enabled_[i]) continue;
            result = streams_[i]->Discontinuity();
            if (result < 0) return result;
          }
        }
      }
      // Must match the size requested, since PickUpPacket trusts no more than this many bytes of
      // the buffer.
      pendingSize_ = nextSize_;
      result = requestRead_(fileOffset_, nextSize_);
      if (result < 0) return result;
    }
  }
  if (*status == kStatusFailed) *status = kStatusNothing;
  return 0;
}

// Flushes the streams before waiting on any of them, so they wind down side by side. PumpAudio is
// called while waiting to let the flush make progress.
void XmvDecoder::StopAudioStreams() {
  for (XmvAudioStream* stream : streams_)
    if (stream != nullptr) stream->FlushEx(0, 1);
  bool gaveUp = false;
  for (XmvAudioStream* stream : streams_) {
    if (stream == nullptr) continue;
    // A stream that never reports the end of its flush is released after about a second.
    for (int waited = 0; (stream->GetStatus() & XmvAudioStream::kPlaying) != 0; ++waited) {
      if (waited == 1000) {
        gaveUp = true;
        break;
      }
      platform_->Sleep(1);
      platform_->PumpAudio();
    }
  }
  if (gaveUp) std::fprintf(stderr, "XmvDecoder: an audio stream did not stop within 1 s; released\n");
  for (auto& stream : ownedStreams_) stream.reset();
  std::fill(streams_.begin(), streams_.end(), nullptr);
  std::fill(enabled_.begin(), enabled_.end(), 0);
  std::fill(submitted_.begin(), submitted_.end(), 0);
}

}  // namespace xmv

#pragma once
#include <memory>

#include "audio/sound/SoundStream.h"
#include "movies/xmv/XmvPlatform.h"

namespace zov::platform {

// A movie audio stream over a sound-backend stream, which it owns.
class BackendStream : public xmv::XmvAudioStream {
 public:
  explicit BackendStream(std::unique_ptr<sound::SoundStream> stream) : stream_(std::move(stream)) {}

  std::int32_t Pause(std::uint32_t mode) override { return static_cast<std::int32_t>(stream_->Pause(mode)); }
  std::int32_t Process(const xmv::XmvMediaPacket& p) override {
    return static_cast<std::int32_t>(stream_->Process(p.data, p.bytes, p.completed, p.status, p.context));
  }
  std::int32_t Discontinuity() override { return static_cast<std::int32_t>(stream_->Discontinuity()); }
  std::uint32_t GetStatus() override { return stream_->GetStatus(); }
  // The backend's flush always ends the stream now; time and flags have no further meaning there.
  void FlushEx(std::uint64_t, std::uint32_t) override { stream_->Flush(); }
  void SetVolume(std::int32_t hundredthsDb) override { stream_->SetVolume(hundredthsDb); }

  sound::SoundStream* Stream() const { return stream_.get(); }

 private:
  std::unique_ptr<sound::SoundStream> stream_;
};

}  // namespace zov::platform

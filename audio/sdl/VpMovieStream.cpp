/*
 * Passes a movie's sound calls on to the packet stream of one voice. Apart from the volume, each
 * call finds the stream by voice id and then works on it under the backend's mutex. Volume and
 * destruction go to the backend by id instead.
 */
#include "audio/sdl/VpMovieStream.h"

#include <mutex>

#include "audio/sdl/SdlAudioState.h"
#include "audio/sdl/SdlSoundBackend.h"

namespace zov::platform {

namespace {
constexpr std::uint32_t kFail = 0x80004005;
}

// The voice ends with this object, so the backend must outlive it.
VpMovieStream::~VpMovieStream() { backend_.DestroyVoice(voice_); }

audio::McpxStream* VpMovieStream::Find() {
  const auto it = state_.voices.find(voice_);
  // Null for an unknown id and also for a voice that holds no packet stream. The voice's record
  // keeps ownership.
  return it == state_.voices.end() ? nullptr : it->second.stream.get();
}

std::uint32_t VpMovieStream::Process(const void* data, std::uint32_t bytes, std::uint32_t* completed,
                                     std::uint32_t* status, std::uint32_t context) {
  audio::McpxStream* stream = Find();
  // Only Process reports a missing stream as a failure; the control calls below do nothing and
  // return 0.
  if (stream == nullptr) return kFail;
  std::lock_guard<std::mutex> lock(state_.mutex);
  return stream->Process(data, bytes, completed, status, context);
}

std::uint32_t VpMovieStream::Pause(std::uint32_t mode) {
  audio::McpxStream* stream = Find();
  if (stream == nullptr) return 0;
  std::lock_guard<std::mutex> lock(state_.mutex);
  stream->Pause(mode);
  return 0;
}

std::uint32_t VpMovieStream::Discontinuity() {
  audio::McpxStream* stream = Find();
  if (stream == nullptr) return 0;
  std::lock_guard<std::mutex> lock(state_.mutex);
  stream->Discontinuity();
  return 0;
}

std::uint32_t VpMovieStream::Flush() {
  audio::McpxStream* stream = Find();
  if (stream == nullptr) return 0;
  std::lock_guard<std::mutex> lock(state_.mutex);
  stream->Flush(1);
  return 0;
}

std::uint32_t VpMovieStream::GetStatus() {
  audio::McpxStream* stream = Find();
  if (stream == nullptr) return 0;
  std::lock_guard<std::mutex> lock(state_.mutex);
  return stream->GetStatus();
}

void VpMovieStream::SetVolume(std::int32_t hundredthsDb) { backend_.SetVolume(voice_, hundredthsDb); }

}  // namespace zov::platform

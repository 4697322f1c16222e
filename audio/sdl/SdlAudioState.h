#pragma once
#include <SDL3/SDL.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "audio/Ds3dModel.h"
#include "audio/VoiceDriver.h"
#include "audio/sdl/SdlGpHostPath.h"
#include "audio/sdl/SdlGpPath.h"
#include "audio/sdl/SdlVoiceRecord.h"
#include "audio/vp/VpFifo.h"
#include "audio/vp/VpFrontEnd.h"
#include "audio/vp/VpMemoryMap.h"
#include "audio/vp/VpVoiceEngine.h"

namespace zov::platform {

// Figures of the audio thread's rendering, kept under the mutex.
struct SdlRenderStats {
  std::uint64_t callbacks = 0;
  std::uint64_t lockedPasses = 0;  // RenderBlocks calls
  std::uint64_t blocks = 0;
  std::uint32_t maxBlocksPerPass = 0;
  std::uint32_t lastCallbackPasses = 0;
  std::uint32_t lastCallbackBlocks = 0;
};

// Everything the SDL backend keeps. The game thread owns the voice table, the model, the
// driver, the game-side queue, the pending effect block and the software clock; the mutex
// guards what the audio thread touches: the voice processor and the memory map, the
// handover queue, the GP, the audio-side effect block, the DSP-stopped flag and the streams.
struct SdlAudioState {
  SdlAudioState()
      : model(&tables), driver(gameQueue, memoryMap, model), voiceEngine(frontEnd, memoryMap),
        gp(std::make_unique<SdlGpHostPath>()) {
    voiceEngine.SetNotifications(notifications);
  }

  std::uint8_t surround = 0;
  std::uint8_t softwareClock = 0;
  std::uint8_t offline = 0;
  std::uint8_t audioSubsystemStarted = 0;
  std::uint8_t hardwareUp = 0;
  audio::XbeAudioTables tables;
  audio::Ds3dModel model;
  std::vector<std::uint8_t> xbeImage;
  std::vector<std::uint8_t> effectsImage;
  std::unordered_map<std::uint32_t, SdlVoiceRecord> voices;
  std::mutex mutex;
  audio::vp::VpFrontEnd frontEnd;
  audio::vp::VpFifo gameQueue;      // game thread: every method write of the driver and streams
  audio::vp::VpFifo handoverQueue;  // filled under the mutex, replayed by the renderer
  audio::vp::VpMemoryMap memoryMap;
  audio::VoiceDriver driver;
  audio::vp::VpVoiceEngine voiceEngine;
  std::uint8_t notifications[1024] = {};
  std::unique_ptr<SdlGpPath> gp;
  std::uint32_t pendingEffectBlock[SdlGpPath::kEffectBlockWords] = {};
  std::int32_t lastReverbGeneration = 0;
  std::uint8_t effectBlockPending = 0;
  std::uint32_t audioEffectBlock[SdlGpPath::kEffectBlockWords] = {};
  std::uint8_t applyEffectBlock = 0;
  std::uint8_t dspStopped = 0;
  std::uint32_t channels = 2;
  SDL_AudioStream* stream = nullptr;
  std::vector<std::int32_t> intBuffer;
  std::vector<float> floatBuffer;
  std::vector<std::int32_t> mixbins = std::vector<std::int32_t>(audio::vp::kMixbinCount * audio::vp::kFrameSamples);
  std::vector<std::int32_t> gpRows = std::vector<std::int32_t>(SdlGpPath::kOutputRows * audio::vp::kFrameSamples);
  SdlRenderStats stats;
};

}  // namespace zov::platform

/*
 * Stands in for a real backend and plays nothing; it only keeps what it was asked. Calls whose
 * order matters go as text into one log, while per-voice settings go into maps that hold the
 * latest value, so a test can compare the log exactly without them. Voices for buffers and for
 * streams take their ids from the same counter. The state is public: a test reads it, clears the
 * log between steps, or erases a voice from `playing` to let it end by itself.
 */
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "audio/sound/SoundBackend.h"

namespace zov::sound {

// A sound backend that records every call, for tests of the code above the backend.
// Voices report playing while `playing` holds them (Play adds, Stop removes).
class RecordingBackend : public SoundBackend {
 public:
  // Holds a copy of the data, so a test can still compare it after the sender has reused its
  // buffer.
  struct Packet {
    std::uint32_t voice;
    std::vector<std::uint8_t> bytes;
  };

  void Start() override { log.push_back("Start"); }
  void Prepare() override { log.push_back("Prepare"); }
  void SetDopplerFactor(float f, bool d) override { Log("SetDopplerFactor", f, d); }
  void SetDistanceFactor(float f, bool d) override { Log("SetDistanceFactor", f, d); }
  void SetRolloffFactor(float f, bool d) override { Log("SetRolloffFactor", f, d); }
  void SetEnvironment(std::uint32_t preset, bool d) override {
    log.push_back("SetEnvironment " + std::to_string(preset) + (d ? " deferred" : ""));
  }
  // The text leaves out the deferred flag, so expected log lines for the listener's position carry
  // no " deferred".
  void SetListenerPosition(float x, float y, float z, bool) override {
    log.push_back("SetListenerPosition " + Xyz(x, y, z));
  }
  void SetListenerVelocity(float, float, float, bool) override { log.push_back("SetListenerVelocity"); }
  void SetListenerOrientation(float fx, float fy, float fz, float tx, float ty, float tz, bool) override {
    log.push_back("SetListenerOrientation " + Xyz(fx, fy, fz) + " " + Xyz(tx, ty, tz));
  }
  void CommitDeferredSettings() override { log.push_back("CommitDeferredSettings"); }
  void Update() override { log.push_back("Update"); }
  // Ids start at 1 and aren't reused after DestroyVoice.
  std::uint32_t CreateVoice(std::uint32_t flags, const std::vector<std::uint8_t>& format) override {
    const std::uint32_t id = nextId++;
    created[id] = {flags, format};
    log.push_back("CreateVoice " + std::to_string(id) + " flags " + std::to_string(flags));
    return id;
  }
  // Only the size is recorded; the data isn't read.
  void SetBufferData(std::uint32_t voice, const std::uint8_t*, std::uint32_t bytes) override {
    log.push_back("SetBufferData " + std::to_string(voice) + " " + std::to_string(bytes));
  }
  void Play(std::uint32_t voice, bool loop) override {
    playing.insert(voice);
    log.push_back("Play " + std::to_string(voice) + (loop ? " loop" : ""));
  }
  void Stop(std::uint32_t voice) override {
    if (!stickyPlaying) playing.erase(voice);
    log.push_back("Stop " + std::to_string(voice));
  }
  std::uint32_t CreateStreamVoice(std::uint32_t flags, std::uint32_t packets,
                                  const std::vector<std::uint8_t>& format) override {
    const std::uint32_t id = nextId++;
    created[id] = {flags, format};
    log.push_back("CreateStreamVoice " + std::to_string(id) + " packets " + std::to_string(packets));
    return id;
  }
  // The status is set to pending and nothing here ever completes it, so a sender that waits for
  // free packets sends its first round and then no more. A null status is allowed. Packets go to
  // `packets` and not to the log.
  void SubmitStreamPacket(std::uint32_t voice, const void* data, std::uint32_t bytes, std::uint32_t* status) override {
    const auto* p = static_cast<const std::uint8_t*>(data);
    packets.push_back({voice, std::vector<std::uint8_t>(p, p + bytes)});
    if (status != nullptr) *status = 0x8000000A;
  }
  void Pause(std::uint32_t voice, std::uint32_t mode) override {
    log.push_back("Pause " + std::to_string(voice) + " " + std::to_string(mode));
  }
  // Counted so that a test can bound how long a caller polls.
  bool IsPlaying(std::uint32_t voice) override {
    ++isPlayingCalls;
    return playing.count(voice) != 0;
  }
  void DestroyVoice(std::uint32_t voice) override {
    playing.erase(voice);
    destroyed.push_back(voice);
    log.push_back("DestroyVoice " + std::to_string(voice));
  }
  void SetVolume(std::uint32_t voice, std::int32_t mB) override { volume[voice] = mB; }
  void SetFrequency(std::uint32_t voice, std::uint32_t hz) override { frequency[voice] = hz; }
  // Copies the pairs, so the caller's array need not outlive the call; a later call replaces the
  // whole list.
  void SetMixBins(std::uint32_t voice, const MixBinVolume* pairs, std::uint32_t count) override {
    mixbins[voice].assign(pairs, pairs + count);
  }
  void SetMinDistance(std::uint32_t voice, float d, bool) override { minDistance[voice] = d; }
  void SetMaxDistance(std::uint32_t voice, float d, bool) override { maxDistance[voice] = d; }
  void SetPosition(std::uint32_t voice, float x, float y, float z, bool) override { position[voice] = Xyz(x, y, z); }
  void SetVelocity(std::uint32_t, float, float, float, bool) override {}
  void SetRolloffCurve(std::uint32_t voice, const float* points, std::uint32_t count, bool) override {
    rolloff[voice].assign(points, points + count);
  }
  // Of the source's settings only the room value is kept.
  void SetI3DL2Source(std::uint32_t voice, const I3DL2Source& source, bool) override { i3dl2Room[voice] = source.room; }
  std::unique_ptr<SoundStream> CreateStream(const std::vector<std::uint8_t>&, PacketDone) override { return nullptr; }
  void CommitStreamStarts() override {}
  void ProcessStreams() override {}

  // std::to_string prints six decimals, so 1 becomes "1.000000" and a negative zero "-0.000000";
  // expected strings have to be written that way.
  static std::string Xyz(float x, float y, float z) {
    return std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z);
  }

  std::vector<std::string> log;
  std::uint32_t nextId = 1;
  // Flags and format by voice id. Entries stay after DestroyVoice, so a test can still look them
  // up.
  std::map<std::uint32_t, std::pair<std::uint32_t, std::vector<std::uint8_t>>> created;
  std::set<std::uint32_t> playing;
  bool stickyPlaying = false;  // Stop leaves the voice reporting playing
  int isPlayingCalls = 0;
  std::vector<std::uint32_t> destroyed;
  std::vector<Packet> packets;
  std::map<std::uint32_t, std::int32_t> volume;
  std::map<std::uint32_t, std::uint32_t> frequency;
  std::map<std::uint32_t, std::vector<MixBinVolume>> mixbins;
  std::map<std::uint32_t, float> minDistance, maxDistance;
  std::map<std::uint32_t, std::string> position;
  std::map<std::uint32_t, std::vector<float>> rolloff;
  std::map<std::uint32_t, std::int32_t> i3dl2Room;

 private:
  // Gives lines such as "SetDistanceFactor 0.200000 deferred".
  void Log(const char* what, float f, bool deferred) {
    log.push_back(std::string(what) + " " + std::to_string(f) + (deferred ? " deferred" : ""));
  }
};

}  // namespace zov::sound

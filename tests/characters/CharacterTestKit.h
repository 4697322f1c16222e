#pragma once
// What the character tests share: the executable's animation names, archives loaded into
// Defs through the stream queue, and a level to put characters in.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "characters/Character.h"
#include "characters/CharacterDef.h"
#include "characters/CharacterDefFactory.h"
#include "characters/XbeAnimationName.h"
#include "gamedata/XbeImage.h"
#include "scene/NiStream.h"
#include "scene/StreamService.h"
#include "tests/fixtures/CharConfigWriter.h"
#include "tests/fixtures/CharacterArchiveBuilder.h"
#include "tests/fixtures/XbeBuilder.h"
#include "world/LevelData.h"
#include "world/LevelServices.h"

namespace zov::game::test {

using fixtures::CharacterArchiveBuilder;
using fixtures::CharConfigWriter;

// The process's default.xbe with the synthetic animation names; loaded once.
inline void LoadAnimationNames() {
  static const bool loaded = [] {
    std::string error;
    return platform::LoadXbeImage(fixtures::XbeBuilder().PlaceAnimationNames().Build(), &error);
  }();
  (void)loaded;
}

inline std::string Anim(unsigned index) { return fixtures::XbeBuilder::AnimationName(index); }

// A sequence of the animation index with a reference controller of `duration` seconds.
inline CharacterArchiveBuilder::Sequence Seq(const std::string& name, float duration = 1.0f,
                                             std::vector<CharacterArchiveBuilder::TextKey> keys = {}) {
  CharacterArchiveBuilder::Sequence s;
  s.name = name;
  s.duration = duration;
  s.textKeys = std::move(keys);
  return s;
}

// A stream service that reads from an in-memory file table and is current while it lives.
class TestStreams {
 public:
  TestStreams()
      : service([this](const std::string& path, std::vector<std::uint8_t>& out) {
          auto found = files.find(path);
          if (found == files.end()) return false;
          out = found->second;
          ++reads[path];
          return true;
        }) {
    stream::CurrentService() = &service;
  }
  ~TestStreams() { stream::CurrentService() = nullptr; }
  void PumpUntilIdle() {
    for (int i = 0; i < 100 && !service.IsIdle(); ++i) service.Pump();
  }

  std::map<std::string, std::vector<std::uint8_t>> files;
  std::map<std::string, int> reads;
  stream::Service service;
};

// Loads the archive bytes straight into the Def, as a delivery would.
inline void Deliver(CharacterDef& def, const std::vector<std::uint8_t>& bytes, const LevelServices& options = {}) {
  ni::NiStream stream;
  stream.Load(bytes.data(), bytes.size());
  def.OnArchiveLoaded(stream, options);
}

// A character that records its animation events and whose Init the tests call.
class TestCharacter : public Character {
 public:
  TestCharacter(LevelData* level, CharacterDef* def) : Character(level, def) {}
  void OnAnimationEvent(float time, const char* text) override { events.push_back({time, text, clock}); }
  Character* GetGrabber() override { return grabber; }

  struct Event {
    float time;
    std::string text;
    float clock;  // when it fired
  };
  std::vector<Event> events;
  Character* grabber = nullptr;
};

}  // namespace zov::game::test

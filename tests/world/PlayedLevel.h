#pragma once
// The synthetic level "TestLv" in play as the host plays it: its queue the current one while
// it runs, one tick and one drawn frame at a time, the sound's tick first, from its load
// until it is playable.
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "audio/GameSound.h"
#include "scene/StreamService.h"
#include "script/MemoryManager.h"
#include "script/Program.h"
#include "tests/fixtures/ScriptImageBuilder.h"
#include "tests/fixtures/TestLevel.h"
#include "world/GameObject.h"
#include "world/LevelData.h"
#include "world/LoadLevel.h"
#include "world/LoadedLevel.h"
#include "world/Session.h"
#include "world/SoundListener.h"
#include "world/Stage.h"

namespace zov::game::test {

class PlayedLevel {
 public:
  // The files are read while the level runs: they outlive it, as does the renderer (none: the
  // frames are culled, nothing is drawn).
  PlayedLevel(const fixtures::TestLevelFiles& files, sound::GameSound& sound, ni::NiRenderer* renderer = nullptr) {
    LevelLoadOptions load;
    load.readFile = files.MakeReader();
    load.sound = &sound;
    load.renderer = renderer;
    ok_ = LoadLevel("TestLv", load, loaded_);
    if (!ok_) {
      ADD_FAILURE() << loaded_.error;
      return;
    }
    // The host makes the level's queue the current one while the level runs.
    stream::CurrentService() = loaded_.ownService.get();
    for (int i = 0; i < 600 && !loaded_.session->IsPlayable(); ++i) Frame();
    ok_ = loaded_.session->IsPlayable();
    if (!ok_) ADD_FAILURE() << "the level never became playable";
  }
  bool Ok() const { return ok_; }
  LevelData& Level() { return *loaded_.level; }
  const LevelData& Level() const { return *loaded_.level; }
  void Frame() {
    UpdateLevelSoundListener(loaded_.level->Sound, loaded_.level.get());
    loaded_.session->Tick();
    loaded_.session->Draw(1.0f / 60.0f);
    for (int i = 0; i < 1000 && !loaded_.ownService->IsIdle(); ++i) loaded_.ownService->Pump();
  }
  // Objects of the Def in the level and every stage.
  int Count(const char* defName) const {
    int n = 0;
    auto inOwner = [&n, defName](const Owner& owner) {
      for (GameObject* o = owner.NextObject(nullptr); o != nullptr; o = owner.NextObject(o)) n += o->DefRef->Name == defName;
    };
    inOwner(*loaded_.level);
    for (const auto& stage : loaded_.level->Stages) inOwner(*stage);
    return n;
  }
  // The word the level's script keeps in its globals at `offset`: what it tells the test.
  std::uint32_t ScriptGlobal(std::uint32_t offset) const {
    std::uint32_t v;
    std::memcpy(&v, script::FromVmAddr(loaded_.level->Script->globals + offset), 4);
    return v;
  }

 private:
  // Gives the queue that was current back once the level (declared after it) has gone.
  struct CurrentServiceBack {
    stream::Service* previous = stream::CurrentService();
    ~CurrentServiceBack() { stream::CurrentService() = previous; }
  } serviceBack_;
  LoadedLevel loaded_;
  bool ok_ = false;
};

// The words of the level scripts these tests write: a wait, a word to the test (ScriptGlobal
// reads it), and the Player carried into StageB's room, 20 past the split and 1 above its
// floor, on the level of chained stages with rooms (the camera follows him there).
inline void WaitSeconds(fixtures::ScriptImageBuilder& b, float seconds) {
  b.PushFloat(seconds);
  b.Wait();
}
inline void SetScriptGlobal(fixtures::ScriptImageBuilder& b, std::uint32_t offset, std::uint32_t value) {
  b.PushInt(value);
  b.Pop(fixtures::ScriptImageBuilder::kGlobals, offset);
}
inline void CarryThePlayerIntoStageB(fixtures::ScriptImageBuilder& b) {
  b.PushString("PLAYER");
  for (float v : {fixtures::kStageRoomSplits[0] + 20.0f, 1.0f, 0.0f}) b.PushFloat(v);
  b.Native(0, 66);  // ZsSetTranslate
}

}  // namespace zov::game::test

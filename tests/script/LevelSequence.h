#pragma once
// A level played through a sequence of steps, for the sequence fuzz harness and the tests
// that replay what it found. A step is a native call (any family, its cells drawn from the
// level's own names, the words earlier calls left, and numbers at and past their limits) or
// a pad state held for some ticks; the whole level runs between steps, as the host runs it:
// the pad read, a Session tick, a Session draw (streaming, frame objects), the stream queue
// pumped and the sound listener moved.
//
// The level is the course's combat level (the Player, the goon, the pickups and
// breakables, the weapons, the trigger nodes) with two more stages in rooms of their own
// along x (TestLevelOptions::stageRooms), so that moving the Player across x 20 and 60
// streams the stages out and back in, and AI nets on StageA ("yard", "maze") and StageB
// ("far"). The goon starts on "yard".
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "audio/sound/SoundBackend.h"
#include "audio/sound/XboxSound.h"
#include "characters/Character.h"
#include "characters/Player.h"
#include "gamedata/XbeImage.h"
#include "npcs/AiAgent.h"
#include "npcs/AiCommandList.h"
#include "npcs/AiPathFinder.h"
#include "npcs/AiProfile.h"
#include "scene/NiNode.h"
#include "scene/NiRoom.h"
#include "scene/NiRoomGroup.h"
#include "scene/StreamService.h"
#include "script/MemoryManager.h"
#include "script/Program.h"
#include "script/Thread.h"
#include "script/natives/NativeContext.h"
#include "script/natives/NativeFamilies.h"
#include "shell/GamepadState.h"
#include "shell/Pad.h"
#include "shell/PadSet.h"
#include "tests/fixtures/AiNetWriter.h"
#include "tests/fixtures/FlowGameCopy.h"
#include "tests/fixtures/ScriptImageBuilder.h"
#include "tests/fixtures/TestLevel.h"
#include "tests/fixtures/WavBuilder.h"
#include "tests/fixtures/XbeBuilder.h"
#include "tests/script/NativeCallFuzzScript.h"
#include "world/Camera.h"
#include "world/GameObject.h"
#include "world/LevelData.h"
#include "world/LoadLevel.h"
#include "world/LoadedLevel.h"
#include "world/Session.h"
#include "world/SoundListener.h"
#include "world/Stage.h"
#include "world/StageRecords.h"

namespace zov::script::test {

// --- What the steps draw from ---

// The level's own names: objects, trigger nodes, stages, nets, animations, definitions,
// sounds and effects, and a few that name nothing.
inline constexpr const char* kSequenceNames[] = {
    "PLAYER",   "goon1",       "GOON1",          "crate2",         "crate3",      "mine1",        "Target",
    "ammo1",    "gem1",        "pistol1",        "health1",        "Start",       "door",         "BoxDoor",
    "DoorBox",  "Magnet01",    "Bare",           "StageA",         "StageB",      "StageC",       "yard",
    "maze",     "far",         "DoorA",          "DoorA_open",     "goonskinny",  "ammo_pistol",  "gem",
    "pistol",   "TestCrate",   "TestMine",       "effect_Smoke_XS", "effect_BonFire", "fireball",  "effect_Template",
    "CoinPickup", "Sounds\\Coin.wav", "$cam",    "",               "Nothing",     "RoomB"};
// Numbers at and past their limits, and the handles the object-class natives know.
inline constexpr std::uint32_t kSequenceInts[] = {
    0, 1, 2, 3, 4, 5, 8, 16, 100, 255, 256, 65535, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFF0u,
    kTankHandle, kCannonHandle, 0x10u, 1000};
// Distances, with the rooms' centres along x (StageB's room 20 to 60, StageC's above 60).
inline constexpr float kSequenceFloats[] = {0.0f, 1.0f, -1.0f, 0.5f, 2.0f, 5.0f, -10.0f, 10.0f, 40.0f, 80.0f,
                                            -40.0f, 100.0f, 1.0e6f, -1.0e6f, 3.0e38f, 1.0e-30f};
inline constexpr std::uint32_t kSequenceSlots = 16;  // words a call's result goes to, kept between steps
// The nets of the level's stage files; a stage that returns brings its own again, never more.
inline constexpr std::size_t kSequenceNets = 3;

// One step: a native call (its entry and four cell bytes), or a pad state held for `ticks`.
struct SequenceStep {
  bool pad = false;
  int ticks = 1;
  std::uint32_t entry = 0;     // into SequenceEntries()
  std::uint8_t cells[4] = {};  // the cells' choices; the last also picks the result's word
  input::GamepadState state{};

  std::string Describe() const;
};

inline const std::vector<const NativeEntry*>& SequenceEntries() {
  static const std::vector<const NativeEntry*> entries = EntriesOfFamilies(natives::AllFamilies());
  return entries;
}

inline std::string SequenceStep::Describe() const {
  char text[128];
  if (pad) {
    std::snprintf(text, sizeof text, "pad buttons %04x sticks %d %d %d %d for %d ticks", state.buttons, state.leftX,
                  state.leftY, state.rightX, state.rightY, ticks);
  } else {
    const NativeEntry& e = *SequenceEntries()[entry];
    std::snprintf(text, sizeof text, "native %u:%u cells %u %u %u %u, then %d ticks", e.cls, e.index, cells[0],
                  cells[1], cells[2], cells[3], ticks);
  }
  return text;
}

// Seven bytes a step: the first byte's low bit chooses a pad state (1) or a native (0), the
// rest of it the ticks that follow. A native: two bytes pick the entry, four the cells. A
// pad: the digital buttons, which analog buttons are full, then the four stick axes.
//
// The steps of one input share a budget of ticks: a hold of up to 128 ticks stays reachable,
// and a few of them (a net searched, a stage streamed out and back in) fit, but the ticks,
// not the steps, bound the rate, and an input of long holds would spend seconds where its
// steps need a fraction of it. Past the budget each step still runs, with one tick.
class SequenceReader {
 public:
  static constexpr std::size_t kStepBytes = 7;
  static constexpr int kTickBudget = 512;
  SequenceReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Done() const { return at_ + kStepBytes > size_; }
  SequenceStep Next() {
    const std::uint8_t* b = data_ + at_;
    at_ += kStepBytes;
    SequenceStep step;
    step.pad = (b[0] & 1) != 0;
    if (step.pad) {
      step.ticks = 1 + (b[0] >> 1);
      step.state.buttons = b[1];
      for (int i = 0; i < 8; ++i) step.state.analog[i] = (b[2] >> i) & 1 ? 255 : 0;
      const auto axis = [](std::uint8_t v) { return static_cast<std::int16_t>(static_cast<std::int8_t>(v) * 256); };
      step.state.leftX = axis(b[3]);
      step.state.leftY = axis(b[4]);
      step.state.rightX = axis(b[5]);
      step.state.rightY = axis(b[6]);
    } else {
      step.ticks = 1 + ((b[0] >> 1) & 7);
      step.entry = (b[1] | static_cast<std::uint32_t>(b[2]) << 8) % SequenceEntries().size();
      std::memcpy(step.cells, b + 3, 4);
    }
    step.ticks = std::clamp(kTickBudget - ticks_, 1, step.ticks);
    ticks_ += step.ticks;
    return step;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
  int ticks_ = 0;
};

// --- The device and the copy, made once ---

// A sound backend that plays nothing: a one-shot voice ends some ticks after it starts, a
// loop plays until stopped.
class QuietBackend : public sound::SoundBackend {
 public:
  static constexpr int kOneShotUpdates = 30;
  void Start() override {}
  void Prepare() override {}
  void SetDopplerFactor(float, bool) override {}
  void SetDistanceFactor(float, bool) override {}
  void SetRolloffFactor(float, bool) override {}
  void SetEnvironment(std::uint32_t, bool) override {}
  void SetListenerPosition(float, float, float, bool) override {}
  void SetListenerVelocity(float, float, float, bool) override {}
  void SetListenerOrientation(float, float, float, float, float, float, bool) override {}
  void CommitDeferredSettings() override {}
  void Update() override {
    ++updates_;
    for (auto it = oneShots_.begin(); it != oneShots_.end();) {
      if (updates_ - it->second >= kOneShotUpdates) {
        playing_.erase(it->first);
        it = oneShots_.erase(it);
      } else {
        ++it;
      }
    }
  }
  std::uint32_t CreateVoice(std::uint32_t, const std::vector<std::uint8_t>&) override { return nextId_++; }
  void SetBufferData(std::uint32_t, const std::uint8_t*, std::uint32_t) override {}
  void Play(std::uint32_t voice, bool loop) override {
    playing_.insert(voice);
    if (!loop) oneShots_.emplace_back(voice, updates_);
  }
  void Stop(std::uint32_t voice) override { playing_.erase(voice); }
  std::uint32_t CreateStreamVoice(std::uint32_t, std::uint32_t, const std::vector<std::uint8_t>&) override {
    return nextId_++;
  }
  void SubmitStreamPacket(std::uint32_t, const void*, std::uint32_t, std::uint32_t* status) override {
    if (status != nullptr) *status = 0;
  }
  void Pause(std::uint32_t, std::uint32_t) override {}
  bool IsPlaying(std::uint32_t voice) override { return playing_.count(voice) != 0; }
  void DestroyVoice(std::uint32_t voice) override { playing_.erase(voice); }
  void SetVolume(std::uint32_t, std::int32_t) override {}
  void SetFrequency(std::uint32_t, std::uint32_t) override {}
  void SetMixBins(std::uint32_t, const sound::MixBinVolume*, std::uint32_t) override {}
  void SetMinDistance(std::uint32_t, float, bool) override {}
  void SetMaxDistance(std::uint32_t, float, bool) override {}
  void SetPosition(std::uint32_t, float, float, float, bool) override {}
  void SetVelocity(std::uint32_t, float, float, float, bool) override {}
  void SetRolloffCurve(std::uint32_t, const float*, std::uint32_t, bool) override {}
  void SetI3DL2Source(std::uint32_t, const sound::I3DL2Source&, bool) override {}
  std::unique_ptr<sound::SoundStream> CreateStream(const std::vector<std::uint8_t>&, PacketDone) override {
    return nullptr;
  }
  void CommitStreamStarts() override {}
  void ProcessStreams() override {}

 private:
  std::uint32_t nextId_ = 1;
  std::uint64_t updates_ = 0;
  std::set<std::uint32_t> playing_;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> oneShots_;
};

inline fixtures::TestLevelOptions SequenceLevelOptions() {
  fixtures::TestLevelOptions options = fixtures::CourseCombatLevel();
  options.chainedStages = {"StageB", "StageC"};
  options.stageRooms = true;
  // A grid round the goon with a hole, a random net whose links need not run both ways, and
  // a grid in StageB's room.
  fixtures::AiNetWriter yard = fixtures::AiNetWriter::Grid(6, 6, 6.0f);
  for (auto& node : yard.nodes) {
    node.x -= 15.0f;
    node.z -= 15.0f;
  }
  yard.Isolate(14);
  fixtures::AiNetWriter maze = fixtures::AiNetWriter::Random(40, 36.0f, 3, 7);
  for (auto& node : maze.nodes) {
    node.x -= 18.0f;
    node.y = 0.0f;
    node.z -= 18.0f;
  }
  fixtures::AiNetWriter far = fixtures::AiNetWriter::Grid(4, 4, 8.0f);
  for (auto& node : far.nodes) {
    node.x += 28.0f;
    node.z -= 12.0f;
  }
  options.aiNets["StageA"] = {yard.ToStageBlob("yard"), maze.ToStageBlob("maze")};
  options.aiNets["StageB"] = {far.ToStageBlob("far")};
  return options;
}

// What every input shares: the copy's files (read only) and the sound device.
class SequenceDevice {
 public:
  SequenceDevice()
      : files(MakeFiles()),
        sound(&backend, [this](const std::string& path, std::vector<std::uint8_t>& out) {
          const std::vector<std::uint8_t>* file = files.Find(path);
          if (file == nullptr) return false;
          out = *file;
          return true;
        }) {}

  fixtures::TestLevelFiles files;
  QuietBackend backend;
  sound::XboxSound sound;

 private:
  static fixtures::TestLevelFiles MakeFiles() {
    std::string error;
    platform::LoadXbeImage(fixtures::XbeBuilder().PlaceAnimationNames().Build(), &error);
    fixtures::TestLevelFiles files = fixtures::WriteTestLevel(SequenceLevelOptions());
    files.Set("Chars\\vek.ucf", fixtures::CourseVekArchive());
    // The sound the level's lookup names, so that its events play.
    files.Set("Sounds\\Coin.wav", fixtures::WavBuilder::Pcm16(1, 22050, std::vector<std::int16_t>(441, 0)));
    return files;
  }
};

// --- The level in play ---

class SequenceLevel {
 public:
  static constexpr float kTick = 1.0f / 60.0f;
  static constexpr int kLoadTicks = 600;
  // More objects than this is a leak: the level makes a few dozen of its own (pickups,
  // effects, shots, debris) and no native step makes more than a few.
  static constexpr std::size_t kLevelObjects = 200;
  static constexpr std::size_t kObjectsPerStep = 8;
  // Voices the level plays on its own (a native step may start one more).
  static constexpr std::size_t kLevelVoices = 64;

  explicit SequenceLevel(SequenceDevice& device) : device_(device), loaded_(std::make_unique<game::LoadedLevel>()) {
    previousService_ = stream::CurrentService();
    game::LevelLoadOptions load;
    load.readFile = device.files.MakeReader();
    load.sound = &device.sound;
    ok_ = game::LoadLevel(fixtures::kCourseNextLevel, load, *loaded_);
    if (!ok_) return;
    // The host makes its queue the current one while a level runs.
    stream::CurrentService() = loaded_->ownService.get();
    for (int i = 0; i < kLoadTicks && !loaded_->session->IsPlayable(); ++i) Frame();
    ok_ = loaded_->session->IsPlayable();
    if (!ok_) {
      loaded_->error = "not playable after the load";
      return;
    }
    // What a level's script does first: StageA, which holds "Start", is the respawn stage
    // (kept while the Player is in the other rooms, so that they stream out and back in),
    // and the goon is there, on its net.
    Call({"ZsSetRespawnStageFromTargetable", 0, 326}, {std::string("Start")});
    Call({"ZsSpawnInStage", 0, 325}, {std::string("StageA"), std::string("goon1")});
    Call({"AiSelect", 0, 336}, {std::string("goon1")});
    // It patrols the yard, calm: it looks for no target until a step makes it.
    game::AiProfile profile;
    profile.autoTarget = 0;
    std::uint32_t words[sizeof profile / 4];
    std::memcpy(words, &profile, sizeof words);
    Call({"AiSetProfile", 0, 372}, std::vector<Arg>(std::begin(words), std::end(words)));
    Call({"AiSetMap", 0, 373}, {std::string("yard")});
    Call({"AiSelectSequence", 0, 337}, {1u});
    Call({"AiSetSequenceLoop", 0, 338}, {1u});
    Call({"AiAddCommandGoto", 0, 350}, {10.0f, 0.0f, 10.0f});
    Call({"AiAddCommandGoto", 0, 350}, {-12.0f, 0.0f, -14.0f});
    Frame();
    startObjects_ = CountObjects();
  }
  ~SequenceLevel() {
    loaded_.reset();
    stream::CurrentService() = previousService_;
    // As the host does when a level leaves: the device, kept for the next input, holds
    // nothing of a level that is gone.
    device_.sound.UnloadAll();
  }
  SequenceLevel(const SequenceLevel&) = delete;
  SequenceLevel& operator=(const SequenceLevel&) = delete;

  bool Ok() const { return ok_; }
  const std::string& Error() const { return loaded_->error; }
  game::LevelData& level() { return *loaded_->level; }
  game::Session& session() { return *loaded_->session; }
  int Steps() const { return steps_; }

  void Play(const SequenceStep& step) {
    ++steps_;
    if (step.pad) {
      pad_ = step.state;
    } else {
      ++nativeSteps_;
      RunCall(step);
    }
    for (int i = 0; i < step.ticks; ++i) Frame();
  }

  // One frame as the host runs it.
  void Frame() {
    game::LevelData& data = level();
    if (data.Pads != nullptr && data.Pads->pads[0] != nullptr) data.Pads->pads[0]->Update(&pad_);
    // Which agents think in this tick: an agent's eye is written only by its update, and
    // moves with its character. (One that thinks standing still is not seen: it is, once it
    // walks.)
    eyes_.clear();
    for (game::Character* character : data.Characters) {
      if (character->aiAgent) eyes_.emplace_back(character->aiAgent.get(), character->aiAgent->eye);
    }
    session().Tick();
    thought_.clear();
    for (game::Character* character : data.Characters) {
      const game::AiAgent* agent = character->aiAgent.get();
      if (agent == nullptr) continue;
      const auto before = std::find_if(eyes_.begin(), eyes_.end(), [agent](const auto& e) { return e.first == agent; });
      if (before == eyes_.end() || !(before->second == agent->eye)) thought_.push_back(agent);
    }
    session().Draw(kTick);
    for (int i = 0; i < 1000 && !loaded_->ownService->IsIdle(); ++i) loaded_->ownService->Pump();
    game::UpdateLevelSoundListener(&device_.sound, &data);
  }

  // One line of the level's state: the stages, the Player, the nets, the agents' searches.
  std::string Trace() {
    game::LevelData& data = level();
    std::string line = "stages";
    for (const auto& stage : data.Stages) line += " " + stage->Name + (stage.get() == data.CurrentStage ? "*" : "");
    char text[160];
    const ni::NiPoint3 p = data.Player != nullptr ? data.Player->GetTranslate() : ni::NiPoint3{};
    std::snprintf(text, sizeof text, "; player %.1f %.1f %.1f; nets %zu; objects %zu; voices %zu", p.x, p.y, p.z,
                  data.AiNets.size(), CountObjects(), device_.sound.Engine().Voices().size());
    line += text;
    if (data.CameraRef && data.Rooms) {
      const ni::NiPoint3 c = data.CameraRef->GetPosition();
      const ni::NiRoom* room = data.Rooms->FindRoom(c);
      std::snprintf(text, sizeof text, "; camera %.1f %.1f %.1f in %s", c.x, c.y, c.z,
                    room != nullptr ? room->name.c_str() : "no room");
      line += text;
    }
    for (game::Character* character : data.Characters) {
      if (!character->aiAgent || character->aiAgent->Net() == nullptr) continue;
      const game::AiAgent& agent = *character->aiAgent;
      std::snprintf(text, sizeof text, "; agent on %s, path %zu nodes", agent.Net()->Name.c_str(),
                    Nodes(agent.pathFinder.FoundPath).size());
      line += text;
    }
    return line;
  }

  // Empty when the level holds together; else what broke.
  std::string CheckInvariants() {
    game::LevelData& data = level();
    std::string broken;
    std::size_t objects = 0;
    for (game::GameObject* object = data.NextObject(nullptr); object != nullptr; object = data.NextObject(object)) {
      ++objects;
      if (object->Node && !object->Node->world.translation.IsFinite()) {
        broken += "the object \"" + object->InstanceName.value_or("") + "\" is at a position that is not finite; ";
      }
    }
    if (data.Player != nullptr && !data.Player->GetTranslate().IsFinite()) broken += "the Player's position is not finite; ";
    if (data.CameraRef && !data.CameraRef->GetPosition().IsFinite()) broken += "the camera's position is not finite; ";
    if (objects > startObjects_ + kLevelObjects + kObjectsPerStep * static_cast<std::size_t>(nativeSteps_)) {
      broken += std::to_string(objects) + " objects from " + std::to_string(startObjects_) + " after " +
                std::to_string(nativeSteps_) + " native steps; ";
    }
    if (data.AiNets.size() > kSequenceNets) {
      broken += std::to_string(data.AiNets.size()) + " AI nets in the level, from " + std::to_string(kSequenceNets) +
                " in its stage files; ";
    }
    if (data.Stages.size() > 3) broken += std::to_string(data.Stages.size()) + " stages; ";
    const std::size_t voices = device_.sound.Engine().Voices().size();
    if (voices > kLevelVoices + static_cast<std::size_t>(nativeSteps_)) {
      broken += std::to_string(voices) + " voices after " + std::to_string(nativeSteps_) + " native steps; ";
    }
    for (game::Character* character : data.Characters) {
      if (character->aiAgent) broken += CheckAgent(*character->aiAgent);
    }
    return broken;
  }

 private:
  struct Entry {
    const char* name;
    std::uint32_t cls, index;
  };
  using Arg = std::variant<std::uint32_t, float, std::string>;

  std::size_t CountObjects() {
    std::size_t n = 0;
    for (game::GameObject* o = level().NextObject(nullptr); o != nullptr; o = level().NextObject(o)) ++n;
    return n;
  }

  // The path the agent walks must be what a fresh finder finds from its start to its goal,
  // on a net of the level, and the node it walks to must be on it.
  std::string CheckAgent(game::AiAgent& agent) {
    game::AiNet* net = agent.Net();
    if (net == nullptr) return {};
    game::LevelData& data = level();
    if (std::none_of(data.AiNets.begin(), data.AiNets.end(),
                     [net](const std::shared_ptr<game::AiNet>& n) { return n.get() == net; })) {
      return "an agent searches a net the level no longer has; ";
    }
    const game::AiPathFinder& finder = agent.pathFinder;
    // An agent that went for its goal on a net searched the net for it (MoveTo replans
    // for a goal it has not planned). It went if it thought in the last tick and steers: a
    // character frozen, or beyond its draw distance from the camera, runs no AI (one that
    // fell far away has not planned on a net set meanwhile, and need not have), and its
    // steering is left from the last tick it thought.
    const game::Character* owner = agent.owner;
    const bool went = owner != nullptr && !(owner->moveInput == ni::NiPoint3{}) &&
                      std::find(thought_.begin(), thought_.end(), &agent) != thought_.end();
    if (agent.current.kind == game::AiCommandKind::Goto && agent.lastGoal == agent.current.point &&
        agent.profile.canMove != 0 && agent.profile.canTurn != 0 && !net->Nodes.empty() && went &&
        finder.StartNode == nullptr) {
      return "an agent goes for its goal on net \"" + net->Name + "\" without searching it; ";
    }
    if (finder.FoundPath == nullptr || finder.StartNode == nullptr || finder.GoalNode == nullptr) return {};
    const std::vector<const game::AiNetNode*> walked = Nodes(finder.FoundPath);
    if (agent.pathCursor != nullptr &&
        std::none_of(walked.begin(), walked.end(), [&](const game::AiNetNode* n) { return n == agent.pathCursor->Node; })) {
      return "an agent walks to a node off its path; ";
    }
    auto oracle = std::make_unique<game::AiPathFinder>();
    oracle->SetNet(net);
    oracle->Start(finder.StartNode, finder.GoalNode);
    bool stopped = false;
    const std::vector<const game::AiNetNode*> fresh = Nodes(oracle->Find(stopped, -1));
    if (fresh != walked) {
      return "on net \"" + net->Name + "\" an agent walks a path of " + std::to_string(walked.size()) +
             " nodes where a fresh finder finds " + std::to_string(fresh.size()) + "; ";
    }
    return {};
  }

  static std::vector<const game::AiNetNode*> Nodes(const game::PathRecord* head) {
    std::vector<const game::AiNetNode*> nodes;
    for (const game::PathRecord* r = head; r != nullptr && nodes.size() <= game::AiPathFinder::PoolSize; r = r->Parent) {
      nodes.push_back(r->Node);
    }
    return nodes;
  }

  // A program of one native call whose globals are the kept words.
  void RunProgram(const fixtures::ScriptImageBuilder& b) {
    const std::vector<std::uint8_t> file = b.File();
    SetInstructionBudget(20000);
    auto* program = new (MemoryManager::Alloc(sizeof(Program))) Program;
    if (program->Load(file.data(), file.size())) {
      program->Start();
      program->Update(kTick, level().Natives.get());
      if (program->globals != 0) std::memcpy(slots_, FromVmAddr(program->globals), sizeof slots_);
      program->Stop(level().Natives.get());
    }
    program->~Program();
    MemoryManager::Free(program);
  }

  void BeginProgram(fixtures::ScriptImageBuilder& b) const {
    b.GlobalsSize(kSequenceSlots * 4 + 128);
    for (std::uint32_t slot = 0; slot < kSequenceSlots; ++slot) {
      b.PushInt(slots_[slot]);
      b.Pop(fixtures::ScriptImageBuilder::kGlobals, slot * 4);
    }
  }

  void Call(const Entry& e, const std::vector<Arg>& args) {
    fixtures::ScriptImageBuilder b;
    BeginProgram(b);
    for (const Arg& arg : args) {
      if (const auto* i = std::get_if<std::uint32_t>(&arg)) b.PushInt(*i);
      else if (const auto* f = std::get_if<float>(&arg)) b.PushFloat(*f);
      else b.PushString(std::get<std::string>(arg));
    }
    b.Native(e.cls, e.index);
    const NativeInfo* row = FindNative(e.cls, e.index);
    if (row != nullptr && row->retBytes == 4) b.Pop(fixtures::ScriptImageBuilder::kGlobals, kSequenceSlots * 4);
    else if (row != nullptr && row->retBytes > 0) b.PopBlock(fixtures::ScriptImageBuilder::kGlobals, kSequenceSlots * 4, row->retBytes);
    b.End();
    RunProgram(b);
  }

  void RunCall(const SequenceStep& step) {
    using fixtures::ScriptImageBuilder;
    const NativeEntry& e = *SequenceEntries()[step.entry];
    const NativeInfo& row = *FindNative(e.cls, e.index);
    ScriptImageBuilder b;
    BeginProgram(b);
    for (std::uint32_t cell = 0; cell < row.argBytes / 4; ++cell) {
      const std::uint8_t c = step.cells[cell % 4] + static_cast<std::uint8_t>(cell * 37);
      // The first cell of an object-class native is the variable its handle lives in.
      if (cell == 0 && e.cls != 0 && c % 8 != 0) {
        b.PushAddress(ScriptImageBuilder::kGlobals, (c % kSequenceSlots) * 4);
        continue;
      }
      switch (c % 5) {
        case 0: b.PushString(kSequenceNames[(c / 5) % std::size(kSequenceNames)]); break;
        case 1: b.Push(ScriptImageBuilder::kGlobals, ((c / 5) % kSequenceSlots) * 4); break;
        case 2: b.PushAddress(ScriptImageBuilder::kGlobals, ((c / 5) % kSequenceSlots) * 4); break;
        case 3: b.PushInt(kSequenceInts[(c / 5) % std::size(kSequenceInts)]); break;
        default: b.PushFloat(kSequenceFloats[(c / 5) % std::size(kSequenceFloats)]); break;
      }
    }
    b.Native(e.cls, e.index);
    if (row.retBytes == 4) b.Pop(ScriptImageBuilder::kGlobals, (step.cells[3] % kSequenceSlots) * 4);
    else if (row.retBytes > 0) b.PopBlock(ScriptImageBuilder::kGlobals, kSequenceSlots * 4, row.retBytes);
    b.End();
    RunProgram(b);
  }

  SequenceDevice& device_;
  std::unique_ptr<game::LoadedLevel> loaded_;
  bool ok_ = false;
  stream::Service* previousService_ = nullptr;
  input::GamepadState pad_{};
  std::vector<std::pair<const game::AiAgent*, ni::NiPoint3>> eyes_;  // before the tick
  std::vector<const game::AiAgent*> thought_;                       // in the last tick
  std::uint32_t slots_[kSequenceSlots] = {};
  std::size_t startObjects_ = 0;
  int steps_ = 0;
  int nativeSteps_ = 0;
};

}  // namespace zov::script::test

#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "scene/NiKeyframeManager.h"
#include "scene/NiMath.h"
#include "scene/NiNode.h"
#include "scene/NiPointer.h"
#include "scene/NiSequence.h"
#include "scene/StreamClient.h"

namespace zov::ni {
class NiCamera;
class NiRoom;
}
namespace zov::stream {
class Request;
}

namespace zov::game {

struct AiNet;
struct AiNetNode;
class Character;
class LaserDef;
class LevelData;
class Player;
class ProjectileDef;

// The walker ride: the player sits in a two-legged walking machine that walks by itself
// along the AI-net nodes of the level's stages ("ChickenNet", then "ChickenNet2" and
// "ChickenNet3"), while the move stick aims its turret and the attack controls fire lasers
// and rockets. The view is the cockpit scene "Cockpit\ChickenCockpit.nif", hung under the
// player's node while inside; it loads through the stream queue from construction on.
class ChickenWalker : public stream::Client {
 public:
  static constexpr std::int32_t kMaxRockets = 99;
  static constexpr float kLaserInterval = 0.15f;
  static constexpr float kRocketInterval = 0.55f;
  static constexpr float kLaserCost = 25.0f;
  static constexpr float kMaxEnergy = 500.0f;
  static constexpr float kRideHealth = 400.0f;

  enum State : std::int32_t { kStartup = 0, kWalking = 1, kStanding = 2, kOutOfAction = 4 };

  // Loads the sounds, makes the laser and rocket defs when the level has a def library,
  // and queues the cockpit's load when a stream service runs.
  explicit ChickenWalker(LevelData* level = nullptr, Player* player = nullptr);
  ~ChickenWalker() override;
  ChickenWalker(const ChickenWalker&) = delete;
  ChickenWalker& operator=(const ChickenWalker&) = delete;

  // Names the cockpit file while waiting; builds the cockpit when it arrived.
  bool OnStreamStep(stream::Request& request) override;
  // Builds the cockpit from a loaded scene's top-level objects (the stream step's work).
  void BuildCockpit(const std::vector<ni::NiPointer<ni::NiObject>>& objects);

  // Enters the walker unless it is active: at the stage's "ChickenStart" when there is
  // one, with 400 health. `tag` is never null (the controls pass "ChickenNet").
  void Activate(const char* tag);
  // Leaves the walker: the cockpit comes off, the model shows, the saved health returns.
  void Deactivate();
  bool IsActive() const { return active; }
  // One tick while active: the walk, the aim, the camera, the shots, the cockpit's
  // animations and the HUD. Writes the player's movement and facing for this tick.
  void Update(ni::NiPoint3& move, ni::NiMatrix3& rotation);
  // Per rendered frame: the cockpit's world update at the player's clock.
  void UpdateCockpit();
  // The player was hit inside: the hit indicator towards the attacker and an impact sound.
  void OnHit(Character* attacker);

  // What the level script and the pickups set.
  // Every write of the rocket count goes through here: it is held within 0..99, so a count
  // taken below 0 is 0.
  void SetRockets(std::int64_t count);
  // Adds (or, negative, removes) rockets.
  void AddRockets(std::int64_t count) { SetRockets(rockets + count); }
  // Stores the shake amount, with 2 seconds.
  void SetShake(float value) {
    shakeValue = value;
    shakeTime = 2.0f;
  }

  // --- The route ---
  // The routes are 0-2; kNoRoute is none.
  static constexpr std::int32_t kNoRoute = 3;
  // The route of the first stage that fills `room` and holds a route's start waypoint
  // ("ChickenStart", "ChickenStart2" or "ChickenStart3"); kNoRoute when none does.
  std::int32_t RouteOfRoom(const ni::NiRoom* room) const;
  // Where route `index` (0-2) starts: the net "ChickenNet", "ChickenNet2" or "ChickenNet3"
  // and its node nearest the route's start waypoint, in whichever loaded stage holds it;
  // empty when the net or the waypoint is missing.
  struct RouteStart {
    const AiNet* net = nullptr;
    const AiNetNode* node = nullptr;
  };
  RouteStart StartNode(std::int32_t index) const;
  // Walking `net` from `from`: the node whose next step is `target`, or the last node
  // reached where the chain ends, loops back or breaks off; null when `from` is the target.
  const AiNetNode* Predecessor(const AiNetNode* target, const AiNetNode* from) const;
  // The node after `currentNode`; at a dead end, the start node of the next route, with
  // `advanceNet` set.
  const AiNetNode* NextNode();
  // The launch offset the next rocket advances from; one counter for the whole program.
  static std::int32_t& RocketTurn();

  LevelData* level = nullptr;
  Player* player = nullptr;
  std::shared_ptr<stream::Request> request;
  bool active = false;
  ni::NiPointer<ni::NiNode> cockpit;
  ni::NiSequence* currentSequence = nullptr;
  std::vector<ni::NiPointer<ni::NiSequence>> sequences;
  ni::NiPointer<ni::NiKeyframeManager> joystickManager;
  ni::NiPointer<ni::NiKeyframeManager> walkerManager;
  ni::NiAVObject* turretNode = nullptr;
  ni::NiAVObject* cameraNode = nullptr;
  const AiNetNode* currentNode = nullptr;
  const AiNetNode* previousNode = nullptr;
  const AiNet* net = nullptr;
  std::int32_t state = kStartup;
  std::int32_t previousState = -1;
  float pitchAim = 0.0f;
  float yawAim = 0.0f;
  float startupTimer = 0.0f;
  float laserTimer = 0.0f;
  float speed = 10.0f;
  static constexpr float aimRate = 0.02f;
  float stickY = 0.0f;
  float stickX = 0.0f;
  std::int32_t startupIndex = 0;
  std::int32_t bigAimsIndex = 0;
  std::int32_t greenlineIndex = 0;
  std::int32_t smallAimIndex = 0;
  std::int32_t walkIndex = 0;
  std::int32_t joystickIndices[9] = {};
  std::int32_t pushButtonIndex = 0;
  float shakeValue = 0.0f;
  float shakeTime = 0.0f;
  bool asleep = false;
  LaserDef* laserDef = nullptr;
  ProjectileDef* rocketDef = nullptr;
  std::int32_t rockets = 5;
  float rocketTimer = 0.0f;
  std::int32_t mixFirst = -1;
  std::int32_t mixSecond = -1;
  bool pushButtonDown = false;
  std::int32_t netIndex = 0;  // the route walked (0-2), kNoRoute for none
  float savedHealth = 0.0f;
  float energy = kMaxEnergy;
  bool advanceNet = false;
  std::vector<std::uint32_t> stepSounds;
  std::vector<std::uint32_t> turnSounds;
  std::vector<std::uint32_t> impactSounds;
  std::uint32_t rocketSound = 0;
  std::uint32_t gunSound = 0;
  std::uint32_t pulseSound = 0;
  std::uint32_t turnVoice = 0;
  ni::NiPoint3 viewEdgeNormals[4];
  bool viewEdgesReady = false;

 private:
  // Finds the route of the stage around the player and, with one, puts the cockpit on.
  void Enter();
  // Hides the model and lights the cockpit (inside), or the reverse.
  void ShowCockpit(bool inside);
  ni::NiSequence* SequenceAt(std::int32_t index) const;
  void FireLaser(const ni::NiPoint3& origin, const ni::NiMatrix3& aim);
  void FireRocket(const ni::NiPoint3& origin, const ni::NiMatrix3& aim);
  // Starts the sequence on the manager at the clock, looping or once.
  static void PlaySequence(ni::NiKeyframeManager* manager, ni::NiSequence* sequence, bool loop, int priority,
                           float clock);
  void UpdateAnimations();
  void UpdateJoystick();
  void EndJoystickMix();
  // The events that the sequence's keys raise within this tick.
  void RaiseEvents(ni::NiSequence* sequence);
  void OnEvent(const char* name);
  ni::NiCamera* LevelCamera() const;
  void ShowHitIndicator(const ni::NiPoint3& point);
};

}  // namespace zov::game

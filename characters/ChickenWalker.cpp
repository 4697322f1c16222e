/*
 * Runs a ride in which the player sits in a walker that follows a chain of net nodes on its own
 * while the player only aims and shoots. The constructor loads sounds, registers the laser and
 * rocket definitions and asks the stream service for the cockpit model, which arrives later
 * through OnStreamStep and BuildCockpit. Activate places the player and calls Enter, which picks
 * the route, raises the health and shows the cockpit. From then on Update does the work of a tick
 * in a fixed order: route and state, aim, scene transforms, weapons, animations, then the HUD.
 * Deactivate undoes what entering changed.
 */
#include "characters/ChickenWalker.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "audio/GameSound.h"
#include "base/CaseInsensitiveCompare.h"
#include "base/GameGlobals.h"
#include "base/Random.h"
#include "characters/CharacterAnimation.h"
#include "characters/CharacterDef.h"
#include "characters/Player.h"
#include "characters/RideShared.h"
#include "effects/EmitterDef.h"
#include "effects/Projectile.h"
#include "effects/ProjectileDef.h"
#include "hud/Hud.h"
#include "scene/NiCamera.h"
#include "scene/NiExtraData.h"
#include "scene/NiLight.h"
#include "scene/NiRoomGroup.h"
#include "scene/NiStream.h"
#include "scene/StreamRequest.h"
#include "scene/StreamService.h"
#include "shell/Pad.h"
#include "world/CharBody.h"
#include "world/Camera.h"
#include "world/DefLibrary.h"
#include "world/DefScene.h"
#include "world/LevelData.h"
#include "world/Stage.h"
#include "world/StageRecords.h"

namespace zov::game {

namespace {

// Indexed by route number, in step with kStartNames: route 1 uses "ChickenNet2" and
// "ChickenStart2". An entry added to one table needs its partner in the other.
constexpr const char* kNetNames[3] = {"ChickenNet", "ChickenNet2", "ChickenNet3"};
constexpr const char* kStartNames[3] = {"ChickenStart", "ChickenStart2", "ChickenStart3"};
// Laid out as rows of up, level and down with left, middle and right in each, so UpdateJoystick
// can find a pose as row * 3 + column. Level and right is 1 * 3 + 2 = 5,
// "joystick_pointing_right". Reordering the names breaks that sum.
constexpr const char* kJoystickPoses[9] = {
    "joystick_pointing_up_left", "joystick_pointing_up",         "joystick_pointing_up_right",
    "joystick_pointing_left",    "joystick_centered",            "joystick_pointing_right",
    "joystick_pointing_down_left", "joystick_pointing_down",     "joystick_pointing_down_right",
};
// Cockpit nodes that the player's light is made to affect while the player is inside; ShowCockpit
// adds them and takes them out again by the same list.
constexpr const char* kLitNodes[6] = {"Chickenwalker_vek", "stick1", "stick2", "Joy_stickk", "Red_button", "Greenbutton"};
// Rocket launch points in the turret's frame (x forward), by turn.
const ni::NiPoint3 kRocketOffsets[4] = {{2.5f, -8.0f, 6.0f}, {2.5f, 4.0f, 6.0f}, {2.5f, -8.0f, -6.0f}, {2.5f, 4.0f, -6.0f}};
const ni::NiPoint3 kMuzzleOffset{2.5f, -2.0f, 0.0f};
constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;

// Gives 0 when there is no level or no loader. The constructor stores that 0 like any other
// handle, so a sound list keeps its length even when nothing could be loaded.
std::uint32_t LoadWith(const LevelData* level, const char* path) {
  return level != nullptr && level->LoadSound ? level->LoadSound(path, 0) : 0u;
}

// The node a link slot names, or null for an empty slot or one outside the net.
const AiNetNode* LinkAt(const AiNet& net, const AiNetNode& node, unsigned slot) {
  // LinkCount is capped at 8, so a larger count in the data never leads to reading slot 8 or
  // beyond.
  if (slot >= std::min<std::uint32_t>(node.LinkCount, 8)) return nullptr;
  const std::int32_t link = node.Links[slot].Link;
  if (link < 0 || static_cast<std::size_t>(link) >= net.Nodes.size()) return nullptr;
  return &net.Nodes[static_cast<std::size_t>(link)];
}

// Tells whether a node pointer lies inside this net's own array. Predecessor turns pointers into
// indices by subtracting the start of that array, which has meaning only for nodes that pass this
// test.
bool InNet(const AiNet& net, const AiNetNode* node) {
  return node != nullptr && !net.Nodes.empty() && node >= net.Nodes.data() && node < net.Nodes.data() + net.Nodes.size();
}

// One step along a chain: the first link, or the second when the first leads back.
const AiNetNode* ChainStep(const AiNet& net, const AiNetNode& node, const AiNetNode* cameFrom) {
  const AiNetNode* first = LinkAt(net, node, 0);
  // A node whose single link leads back still returns that link. Predecessor then sees a node it
  // has already visited and stops there.
  if (node.LinkCount > 1 && first != nullptr && first == cameFrom) return LinkAt(net, node, 1);
  return first;
}

float Horizontal(const ni::NiPoint3& v) { return std::sqrt(v.x * v.x + v.z * v.z); }

}  // namespace

// The counter is static, so all walkers share one firing order and a new walker carries on where
// the last one stopped.
std::int32_t& ChickenWalker::RocketTurn() {
  static std::int32_t turn = 0;
  return turn;
}

// With no level nothing is loaded and no cockpit is requested. Update returns early until the
// cockpit has been delivered.
ChickenWalker::ChickenWalker(LevelData* level, Player* player) : level(level), player(player) {
  if (level == nullptr) return;
  stepSounds.push_back(LoadWith(level, "Sounds/Level1/Walker/Step.wav"));
  for (const char* name : {"Sounds/Level1/Walker/Turn-1.wav", "Sounds/Level1/Walker/Turn-2.wav",
                           "Sounds/Level1/Walker/Turn-3.wav", "Sounds/Level1/Walker/Turn-4.wav"}) {
    turnSounds.push_back(LoadWith(level, name));
  }
  for (const char* name : {"Sounds/Level1/Walker/impact-1.wav", "Sounds/Level1/Walker/impact-2.wav",
                           "Sounds/Level1/Walker/impact-3.wav"}) {
    impactSounds.push_back(LoadWith(level, name));
  }
  rocketSound = LoadWith(level, "Sounds/Level1/Walker/rocket.wav");
  gunSound = LoadWith(level, "sounds/level1/walker/gun.wav");
  pulseSound = LoadWith(level, "sounds/level1/walker/pulse.wav");

  if (level->Defs != nullptr) {
    laserDef = level->AddLaserDef("Laser");
    if (laserDef != nullptr) {
      SetLaserColour(*laserDef, 0.1f, 0.25f, 1.0f);
      laserDef->LaserDamage = 75.0f;
      laserDef->BeamRadius = 2.0f;
      laserDef->BeamLength = 40.0f;
      laserDef->Speed = 400.0f;
    }
    auto made = std::make_unique<ProjectileDef>("ChickRocket");
    rocketDef = static_cast<ProjectileDef*>(level->Defs->Add(std::move(made)));
    const float values[9] = {5.0f, 0.0f, 0.0f, 5.0f, 0.0f, 30.0f, 700.0f, 500.0f, 300.0f};
    std::uint32_t record[9];
    // The record is made of raw 32-bit words, so the floats go in as bit patterns. Word 1 is then
    // overwritten because it is an integer flag, and 1.0f would have a quite different pattern.
    for (int i = 0; i < 9; ++i) record[i] = std::bit_cast<std::uint32_t>(values[i]);
    record[1] = 1;  // explodes on contact
    ni::NiAVObject* scene = level->FindEffectNode("ChickenRocket:Animation (Translational)");
    rocketDef->Configure(dynamic_cast<ni::NiNode*>(scene), record);
    rocketDef->TrailEffect = MakeTrailEmitter(*level, "effect_ChickRocket", "smoke.tga", kRocketTrail);
  }
  if (stream::Service* service = stream::CurrentService()) request = service->Enqueue(this, "L16obj", "-");
}

ChickenWalker::~ChickenWalker() {
  // The request was given this object as its receiver, so it is dropped before the members a
  // delivery would fill. The cockpit is then detached, as its parent would otherwise keep holding
  // it.
  request.reset();
  if (cockpit && cockpit->GetParent() != nullptr) cockpit->GetParent()->DetachChild(cockpit.Get());
  walkerManager = nullptr;
  joystickManager = nullptr;
  cockpit = nullptr;
  sequences.clear();
}

// ---- The cockpit ----

bool ChickenWalker::OnStreamStep(stream::Request& step) {
  // Asked before anything is named, the stream may be another request's file.
  if (step.GetState() == stream::Request::kNew) {
    // First step: name the file and return true to go on. The later step builds the cockpit,
    // releases the request and returns false.
    step.SetPath("Cockpit\\ChickenCockpit.nif");
    return true;
  }
  // A delivery without a stream (the queue dropped it) builds no cockpit.
  if (ni::NiStream* stream = step.GetStream()) {
    // The counted pointers keep the top-level objects alive while BuildCockpit sorts them; it
    // takes references of its own to what it keeps.
    std::vector<ni::NiPointer<ni::NiObject>> top;
    for (std::uint32_t id : stream->GetTopLevelLinkIds()) {
      if (ni::NiObject* object = stream->ResolveLinkID(id)) top.emplace_back(object);
    }
    BuildCockpit(top);
  }
  request.reset();
  return false;
}

// Sorts the delivered objects in one pass: sequences are stored in order and remembered by index
// under their names, and a node becomes the cockpit, the last one winning if there are several.
// The managers come afterwards because they need both the finished list and the nodes found inside
// the cockpit.
void ChickenWalker::BuildCockpit(const std::vector<ni::NiPointer<ni::NiObject>>& objects) {
  for (const ni::NiPointer<ni::NiObject>& object : objects) {
    if (auto* sequence = dynamic_cast<ni::NiSequence*>(object.Get())) {
      const auto index = static_cast<std::int32_t>(sequences.size());
      sequences.emplace_back(sequence);
      const std::string& name = sequence->name;
      auto is = [&](const char* wanted) { return EqualsIgnoreCase(name, wanted); };
      if (is("walker_startup_sequence")) {
        startupIndex = index;
      } else if (is("big_aims_looping")) {
        bigAimsIndex = index;
      } else if (is("Greenline_looping")) {
        greenlineIndex = index;
      } else if (is("Small_aim_loop")) {
        smallAimIndex = index;
      } else if (is("Walker_walk")) {
        walkIndex = index;
      } else if (is("push_button")) {
        pushButtonIndex = index;
      } else {
        for (int pose = 0; pose < 9; ++pose) {
          if (is(kJoystickPoses[pose])) joystickIndices[pose] = index;
        }
      }
    } else if (auto* node = dynamic_cast<ni::NiNode*>(object.Get())) {
      cockpit = node;
    }
  }
  if (!cockpit) return;
  // The turret node is required, since Update does nothing without it. The camera node is
  // optional: without it shots start from a zero origin and the camera is left alone.
  cameraNode = FindObjectByName(cockpit.Get(), "Camera_null");
  turretNode = FindObjectByName(cockpit.Get(), "Walker:Animation (Translational)");
  if (turretNode != nullptr && !sequences.empty()) {
    walkerManager = ni::NiNew<ni::NiKeyframeManager>(turretNode);
    for (std::int32_t index : {startupIndex, bigAimsIndex, greenlineIndex, smallAimIndex, walkIndex, pushButtonIndex}) {
      walkerManager->AddSequence(sequences[static_cast<std::size_t>(index)].Get(), true);
    }
  }
  if (ni::NiAVObject* handle = FindObjectByName(cockpit.Get(), "Joy_stick_handle"); handle != nullptr && !sequences.empty()) {
    joystickManager = ni::NiNew<ni::NiKeyframeManager>(handle);
    for (std::int32_t index : joystickIndices) {
      joystickManager->AddSequence(sequences[static_cast<std::size_t>(index)].Get(), true);
    }
  }
}

// Turns an index outside the list into null, which PlaySequence and RaiseEvents ignore, so callers
// need not check whether an animation was found.
ni::NiSequence* ChickenWalker::SequenceAt(std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= sequences.size()) return nullptr;
  return sequences[static_cast<std::size_t>(index)].Get();
}

void ChickenWalker::UpdateCockpit() {
  if (active && cockpit && player != nullptr) cockpit->UpdateDownward(player->clock, true);
}

// ---- Entering and leaving ----

void ChickenWalker::Activate(const char* tag) {
  (void)tag;
  if (active || player == nullptr || level == nullptr) return;
  active = true;
  // A maximum of 100 marks a player on foot. Enter raises it to kRideHealth, so this test keeps a
  // ride's health from being saved as the value Deactivate restores.
  if (player->maxHealth == 100.0f) savedHealth = player->health;
  if (level->CurrentStage != nullptr) {
    // The move has to come before Enter, which reads the route from the room the player stands in.
    if (Waypoint* start = level->CurrentStage->FindWaypoint("ChickenStart")) player->SetTranslate(start->Position);
  }
  Enter();
  if (player->body) player->body->excludeOwnerModel = true;
}

// Also called by Update to restart the ride once a player who was out of action has health again.
void ChickenWalker::Enter() {
  const ni::NiPoint3 at = player->GetTranslate();
  ni::NiRoom* room = level->Rooms ? level->Rooms->FindRoom(at) : nullptr;
  netIndex = RouteOfRoom(room);
  net = netIndex <= 2 ? level->FindAiNet(kNetNames[netIndex]) : nullptr;
  // Without a net the state, health and cockpit stay as they were. If this was a restart from out
  // of action, Update tries again on the next tick.
  if (net == nullptr) return;
  currentNode = net->NearestNode(at);
  const RouteStart start = StartNode(netIndex);
  // Predecessor walks the member net, so net must already be set. The start node counts only if it
  // belongs to that same net.
  previousNode = start.net == net ? Predecessor(currentNode, start.node) : nullptr;
  asleep = false;
  state = kStartup;
  yawAim = startupTimer = pitchAim = 0.0f;

  // On a restart the cockpit already hangs under the player's node and is not attached twice.
  if (cockpit && player->Node && cockpit->GetParent() != player->Node.Get()) {
    player->Node->AttachChild(cockpit.Get(), true);
    ShowCockpit(true);
  }
  player->maxHealth = kRideHealth;
  player->health = kRideHealth;
}

// Swaps the view between player model and cockpit: inside hides the model and lights the cockpit
// nodes, outside reverses both. It uses player->Node without a test, so callers check it first.
void ChickenWalker::ShowCockpit(bool inside) {
  if (player->model) SetHidden(*player->model, inside);
  if (player->Light && cockpit) {
    for (const char* name : kLitNodes) {
      auto* node = dynamic_cast<ni::NiNode*>(FindObjectByName(cockpit.Get(), name));
      if (node == nullptr) continue;
      if (inside) {
        player->Light->AddAffectedNode(node);
      } else {
        player->Light->RemoveAffectedNode(node);
      }
    }
  }
  // Properties and effects are inherited down the scene graph, so a change to the light's nodes
  // takes hold only after these updates.
  player->Node->UpdateProperties();
  player->Node->UpdateEffects();
  player->Node->UpdateDownward(0.0f, true);
}

void ChickenWalker::Deactivate() {
  // Leaving a walker never entered would hand back a health that was never saved.
  if (!active || player == nullptr || level == nullptr) return;
  active = false;
  // Update had tied the camera to the cockpit's camera node; it goes back to following the player
  // before that cockpit is detached.
  if (level->CameraRef) level->CameraRef->SetChaseTarget(player);
  if (input::Pad* pad = LevelPad(level)) pad->SetRumble(0.0f, 0.0f, false);
  if (player->Node) {
    if (cockpit && cockpit->GetParent() == player->Node.Get()) {
      ShowCockpit(false);
      player->Node->DetachChild(cockpit.Get());
      // ShowCockpit ran these updates while the cockpit was still attached. They are repeated
      // because detaching changes the tree again.
      player->Node->UpdateProperties();
      player->Node->UpdateEffects();
      player->Node->UpdateDownward(0.0f, true);
    } else if (player->model) {
      // If no cockpit hangs under the player, the model still has to be made visible.
      SetHidden(*player->model, false);
    }
  }
  player->maxHealth = 100.0f;
  // Damage taken in the walker does not carry over: the player gets back the health saved on
  // entering.
  player->health = savedHealth;
  if (player->body) player->body->excludeOwnerModel = false;
}

void ChickenWalker::SetRockets(std::int64_t count) {
  // Clamping happens in 64 bits, before the narrowing. Cast first, a count of 4294967297 would
  // wrap to 1; this way it becomes kMaxRockets, and a negative count becomes 0.
  rockets = static_cast<std::int32_t>(std::clamp<std::int64_t>(count, 0, kMaxRockets));
}

// ---- The route ----

// Stages stream in and out as the walker goes, so a stage's place in the level's list says
// nothing of its route: each route is known by its start waypoint, in whichever stage is
// loaded with it.
std::int32_t ChickenWalker::RouteOfRoom(const ni::NiRoom* room) const {
  if (room == nullptr) return kNoRoute;
  for (const std::shared_ptr<Stage>& stage : level->Stages) {
    // A stage that holds the room but no start waypoint does not end the search, as a later stage
    // may hold both.
    if (!stage || !stage->HasRoom(room)) continue;
    for (std::int32_t route = 0; route < kNoRoute; ++route) {
      if (stage->FindWaypoint(kStartNames[route]) != nullptr) return route;
    }
  }
  return kNoRoute;
}

// Finds the net of a route and the node nearest its start waypoint. The result is empty for an
// index out of range, which NextNode relies on when it asks for the route after the last, and also
// when the net or the waypoint cannot be found.
ChickenWalker::RouteStart ChickenWalker::StartNode(std::int32_t index) const {
  if (index < 0 || index >= kNoRoute) return {};
  const AiNet* routeNet = level->FindAiNet(kNetNames[index]);
  if (routeNet == nullptr) return {};
  for (const std::shared_ptr<Stage>& stage : level->Stages) {
    const Waypoint* start = stage ? stage->FindWaypoint(kStartNames[index]) : nullptr;
    if (start != nullptr) return {routeNet, routeNet->NearestNode(start->Position)};
  }
  return {};
}

// Finds the node just before target by walking the chain from from. In a chain A, B, C, D with
// target C the walk goes A, B, sees C next and returns B. When target is the start itself there is
// nothing before it, so the result is null.
const AiNetNode* ChickenWalker::Predecessor(const AiNetNode* target, const AiNetNode* from) const {
  if (net == nullptr || !InNet(*net, from) || from == target) return nullptr;
  // A net that loops, or whose links break off, ends the walk at the first node met again
  // or at the last one reached.
  std::vector<bool> visited(net->Nodes.size(), false);
  const AiNetNode* cameFrom = nullptr;
  const AiNetNode* node = from;
  for (;;) {
    visited[static_cast<std::size_t>(node - net->Nodes.data())] = true;
    const AiNetNode* next = ChainStep(*net, *node, cameFrom);
    if (next == target || next == nullptr || visited[static_cast<std::size_t>(next - net->Nodes.data())]) return node;
    cameFrom = node;
    node = next;
  }
}

// Chooses where to go from currentNode. Besides returning the node it refreshes previousNode and
// sets advanceNet, which Update reads when the node is reached, so the flag belongs to the latest
// call only.
const AiNetNode* ChickenWalker::NextNode() {
  advanceNet = false;
  if (net == nullptr || !InNet(*net, currentNode)) return nullptr;
  const AiNetNode& node = *currentNode;
  if (node.LinkCount != 1) {
    // Once the route's own stage has streamed out behind the walker its start is gone with
    // it: the node the walker came from is still the one it left.
    const RouteStart start = StartNode(netIndex);
    if (start.net == net) previousNode = Predecessor(currentNode, start.node);
    // Take the link that does not lead back: with links A and C, having come from A, the answer is
    // C. A node without links gives null, and the walker stands.
    const AiNetNode* first = LinkAt(*net, node, 0);
    if (first != previousNode) return first;
    return node.LinkCount > 1 ? LinkAt(*net, node, 1) : nullptr;
  }
  const AiNetNode* only = LinkAt(*net, node, 0);
  if (only != previousNode) return only;
  // A dead end: the route goes on in the next stage.
  advanceNet = true;
  // Null while the next route's net or start waypoint cannot be found. Update then lets the walker
  // stand and asks again on the next tick, so it waits at the end of its chain until the stage is
  // there.
  return StartNode(netIndex + 1).node;
}

// ---- The tick ----

void ChickenWalker::Update(ni::NiPoint3& move, ni::NiMatrix3& rotation) {
  // move and rotation are results for the caller: this tick's step and the new body frame. An
  // early return leaves both untouched.
  if (!active || !cockpit || turretNode == nullptr || player == nullptr || level == nullptr) return;
  const float dt = TickLength;
  if (currentNode != nullptr) {
    ni::NiPoint3 at = player->GetTranslate();
    // Height comes from the node, not from physics: the player is held 15 above it, and the
    // cockpit is hung 15 below the player further down. Gravity and vertical speed are zeroed
    // later in the tick so that the body does not work against this.
    at.y = currentNode->Position.y + 15.0f;
    player->SetTranslate(at);
    if (player->body) {
      player->body->halfExtents = {1.5f * player->characterDef->boundWidth, 15.0f,
                                   1.5f * player->characterDef->boundDepth};
    }
  }
  if (player->health > 0.0f && state == kOutOfAction) Enter();

  const ni::NiPoint3 position = player->GetTranslate();
  rotation = player->rotation;
  move = {};
  const ni::NiPoint3 forward{rotation.m[0][0], 0.0f, rotation.m[2][0]};
  bool turning = false;

  if (state == kStartup) {
    const AiNetNode* next = NextNode();
    ni::NiPoint3 facing = next != nullptr ? FlatUnit(next->Position - position) : ni::NiPoint3{};
    // With no next node, or one straight above or below, there is no flat direction to face, so
    // the walker faces +x.
    if (facing == ni::NiPoint3{}) facing = {1.0f, 0.0f, 0.0f};
    rotation = FacingFrame(facing);
    // The timer is exactly zero only on the first tick after Enter, so the fade starts once per
    // entry.
    if (startupTimer == 0.0f && level->CameraRef) level->CameraRef->StartFade(0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.25f);
    startupTimer += dt;
    if (startupTimer >= 2.5f) state = kWalking;
  } else if (player->health <= 0.0f || state == kOutOfAction) {
    // Only Enter leads out of this state, through the health check near the top of Update.
    state = kOutOfAction;
  } else {
    const AiNetNode* next = net != nullptr && currentNode != nullptr ? NextNode() : nullptr;
    if (next == nullptr || asleep) {
      state = kStanding;
    } else {
      state = kWalking;
      const ni::NiPoint3 d{next->Position.x - position.x, 0.0f, next->Position.z - position.z};
      const float length = Horizontal(d);
      const ni::NiPoint3 u = length > 0.0f ? d * (1.0f / length) : ni::NiPoint3{};
      // speed is a distance per tick. Farther away than one step, the walker steers and walks;
      // nearer, it moves by exactly the remaining length, so it lands on the node without
      // overshooting.
      if (length > speed) {
        const float dot = std::clamp(forward.x * u.x + forward.z * u.z, -1.0f, 1.0f);
        float angle = std::acos(dot);
        // acos gives only the size of the angle; the cross product supplies the side. A node
        // directly behind gives zero there and falls to the negative side, so the walker still
        // starts turning.
        if (!(u.x * forward.z - u.z * forward.x > 0.0f)) angle = -angle;
        // A tenth of the remaining angle, at most 0.05 radians per tick: an angle of 1.0 gives
        // 0.05, one of 0.2 gives 0.02.
        const float t = std::clamp(angle * 0.1f, -0.05f, 0.05f);
        rotation = RotationY(-t) * rotation;
        // The body turns by -t, so adding t to the turret's yaw keeps its heading while the body
        // turns beneath it.
        yawAim += t;
        turning = true;
        // While t is above 0.005, an angle of more than 0.05 radians, the walker turns on the
        // spot. Below that it walks and goes on correcting.
        move = std::fabs(t) > 0.005f ? ni::NiPoint3{} : u * speed;
      } else {
        // Crossing to the next route leaves previousNode pointing into the old net. No link of the
        // new net can equal it, so NextNode takes the new start's single link as the way forward.
        if (advanceNet) {
          ++netIndex;
          if (netIndex <= 2) net = level->FindAiNet(kNetNames[netIndex]);
        }
        previousNode = currentNode;
        currentNode = next;
        move = u * length;
      }
    }
  }

  if (player->health > 0.0f) {
    pitchAim = std::clamp(pitchAim - player->moveInput.y * aimRate, -0.7f, 0.7f);
    // The clamp, a quarter turn to either side, follows the correction for the body's turn. A
    // turret already at its limit is therefore dragged round with the body.
    yawAim = std::clamp(yawAim + player->moveInput.x * aimRate, -1.570796f, 1.570796f);
  }
  cockpit->local.rotation = RotationY(-kHalfPi);
  cockpit->local.translation = {0.0f, -15.0f, 0.0f};
  turretNode->local.rotation = RotationY(yawAim) * RotationX(pitchAim);
  // Recomputes the world transforms from the local ones just set. The camera and the shot origin
  // below read cameraNode->world, so this must run before them.
  if (player->Node) player->Node->UpdateDownward(player->clock, true);

  Camera* camera = level->CameraRef.get();
  if (cameraNode != nullptr && camera != nullptr) {
    camera->SetStatic(&cameraNode->world.translation, &cameraNode->world.rotation);
    camera->SetFov(50.0f);
  }
  if (!viewEdgesReady) {
    if (const ni::NiCamera* view = LevelCamera()) {
      // Builds outward normals for the four edges of the view in camera space, with x forward, y
      // up and z right. The top normal gives near * y - top * x, which is positive above the edge:
      // with near 1 and top 0.5, the point (10, 6, 0) gives 6 - 5 = 1 before scaling. They are
      // computed once and not refreshed if the frustum changes.
      const ni::NiFrustum& f = view->frustum;
      const float n = f.nearDistance;
      viewEdgeNormals[0] = Unit({-f.top, n, 0.0f});
      viewEdgeNormals[1] = Unit({f.bottom, -n, 0.0f});
      viewEdgeNormals[2] = Unit({f.left, 0.0f, -n});
      viewEdgeNormals[3] = Unit({-f.right, 0.0f, n});
      viewEdgesReady = true;
    }
  }
  if (player->body) {
    player->body->gravity = {0.0f, 0.0f, 0.0f};
    player->body->velocity.y = 0.0f;
  }

  const ni::NiMatrix3& aim = turretNode->local.rotation;
  const ni::NiPoint3 origin = cameraNode != nullptr ? cameraNode->world.translation : ni::NiPoint3{};
  if (player->health > 0.0f && (state == kWalking || state == kStanding)) {
    // The timers run down only while the walker is fit to fire and stop at zero, so a held trigger
    // fires again as soon as its interval is over.
    laserTimer = std::max(laserTimer - dt, 0.0f);
    rocketTimer = std::max(rocketTimer - dt, 0.0f);
    if (player->attackInput0 > 0.1f && laserTimer == 0.0f && laserDef != nullptr && energy >= kLaserCost) {
      energy -= kLaserCost;
      FireLaser(origin, aim);
    }
    if (player->attackInput1 > 0.1f && !(rocketTimer > 0.0f) && rocketDef != nullptr && rockets != 0) {
      FireRocket(origin, aim);
    }
  }

  sound::GameSound* sound = level->Sound;
  if (!turning) {
    // A nonzero turnVoice keeps the sound from starting again on each turning tick; clearing it
    // here lets the next turn play one.
    turnVoice = 0;
  } else if (turnVoice == 0 && !turnSounds.empty() && sound != nullptr) {
    const std::uint32_t sample = turnSounds[static_cast<std::size_t>(Random()) % turnSounds.size()];
    turnVoice = sound->PlaySoundAt(sample, origin + aim * kMuzzleOffset, false);
  }

  UpdateAnimations();

  energy = std::clamp(energy + 100.0f * dt, 0.0f, kMaxEnergy);
  Hud* hud = level->HudRef.get();
  // The HUD takes a fraction: an energy of 500 shows as 1.0.
  if (hud != nullptr) hud->SendNumber("cw_hud", "ammo", energy * 0.002f);
  float shown = 1.0f;
  if (player->health != Player::kInvulnerableHealth) {
    // Only a living player recovers. Otherwise a dead one would climb above zero and Update would
    // restart the ride. The invulnerable value is skipped so that the comparison with it keeps
    // holding, and the bar then shows full.
    if (player->health > 0.0f) player->health = std::min(player->health + 4.5f * dt, kRideHealth);
    shown = player->health * 0.0025f;
  }
  if (hud != nullptr) hud->SendNumber("cw_hud", "health", shown);
}

void ChickenWalker::FireLaser(const ni::NiPoint3& origin, const ni::NiMatrix3& aim) {
  const ni::NiPoint3 muzzle = origin + aim * kMuzzleOffset;
  // The muzzle sits off the aim line, so the direction is taken towards a point 50 along it, where
  // the beam crosses that line.
  const ni::NiPoint3 target = origin + aim * ni::NiPoint3{50.0f, 0.0f, 0.0f};
  ni::NiPoint3 u = Unit(target - muzzle);
  input::Pad* pad = LevelPad(level);
  const float spread = pad != nullptr ? player->controlMap.AnalogValue(pad, 31) : 0.0f;
  const int r1 = Random();
  const int r2 = Random();
  // Scatter: a draw of 0 gives 40 * 0.00083333 = 0.033 and a draw of 79 gives -0.0325, times
  // spread. q pushes sideways along the horizontal perpendicular of u and v pushes up or down.
  // Without a pad spread is 0 and the shot goes straight.
  const float q = static_cast<float>(40 - r1 % 80) * 0.00083333335f * spread;
  const float v = static_cast<float>(40 - r2 % 80) * 0.00083333335f * spread;
  u = Unit(u + ni::NiPoint3{0.0f, v, 0.0f} + ni::NiPoint3{u.z, 0.0f, -u.x} * q);
  ni::NiMatrix3 frame;
  frame.SetColumn(0, u);
  frame.SetColumn(1, {0.0f, 1.0f, 0.0f});
  frame.SetColumn(2, {-u.z, 0.0f, u.x});
  GameObject* shot = laserDef->Spawn(*level, level, muzzle, frame, "Chicken-Laser");
  if (auto* projectile = dynamic_cast<Projectile*>(shot)) projectile->shooter = player;
  player->rumble.Add(0.35f, 0.35f, 0.15f, 0);
  if (sound::GameSound* sound = level->Sound) {
    // A voice of 0 means that nothing is playing, so there is no volume to set.
    if (const std::uint32_t voice = sound->PlaySoundAt(gunSound, muzzle, false)) sound->SetVolume(voice, 0.75f);
  }
  laserTimer = kLaserInterval;
}

// Takes for granted that Update has checked the rocket count, the timer and rocketDef.
void ChickenWalker::FireRocket(const ni::NiPoint3& origin, const ni::NiMatrix3& aim) {
  --rockets;
  rocketTimer += kRocketInterval;
  std::int32_t& turn = RocketTurn();
  // The turn advances before it is used and wraps from 3 to 0. Even turns launch from the offsets
  // with y = -8, odd ones from those with y = 4, and the rumble below swaps its stronger side to
  // match.
  turn = turn >= 3 ? 0 : turn + 1;
  const ni::NiPoint3 launch = origin + aim * kRocketOffsets[turn];
  const ni::NiPoint3 u = Unit(origin + aim * ni::NiPoint3{500.0f, 0.0f, 0.0f} - launch);
  ni::NiMatrix3 frame;
  frame.SetColumn(0, u);
  frame.SetColumn(1, {0.0f, 1.0f, 0.0f});
  frame.SetColumn(2, {-u.z, 0.0f, u.x});
  GameObject* shot = rocketDef->SpawnProjectile(*level, level, launch, frame, 1, nullptr);
  if (auto* projectile = dynamic_cast<Projectile*>(shot)) projectile->shooter = player;
  if (turn % 2 == 0) {
    player->rumble.Add(1.0f, 0.5f, 0.4f, 0);
  } else {
    player->rumble.Add(0.5f, 1.0f, 0.4f, 0);
  }
  if (sound::GameSound* sound = level->Sound) {
    if (const std::uint32_t voice = sound->PlaySoundAt(rocketSound, launch, false)) sound->SetVolume(voice, 1.0f);
  }
}

// ---- Cockpit animations ----

void ChickenWalker::PlaySequence(ni::NiKeyframeManager* manager, ni::NiSequence* sequence, bool loop, int priority,
                                 float clock) {
  if (manager == nullptr || sequence == nullptr) return;
  SetSequenceLooping(sequence, loop);
  // Sequence time is the clock plus this offset, so the animation starts at its own time zero now.
  // RaiseEvents negates the offset to get the start time back.
  sequence->timeOffset = -clock;
  ni::NiSequence::Activate(manager, sequence, static_cast<std::int8_t>(priority));
}

void ChickenWalker::UpdateAnimations() {
  const float x = player->clock;
  ni::NiKeyframeManager* walker = walkerManager.Get();
  // Sequences are started and stopped only on the tick the state changes; joystick and events run
  // on every tick of a state. previousState is therefore updated last.
  const bool entered = state != previousState;
  if (entered) {
    auto stop = [&](std::int32_t index) {
      if (ni::NiSequence* sequence = SequenceAt(index); sequence != nullptr && walker != nullptr) {
        ni::NiSequence::Deactivate(walker, sequence);
      }
    };
    if (previousState == kStartup) stop(startupIndex);
    // These lists mirror what each state starts below. A sequence added to a state must be added
    // here too, or it plays on after the state ends.
    if (previousState == kWalking) {
      for (std::int32_t index : {bigAimsIndex, greenlineIndex, smallAimIndex, walkIndex}) stop(index);
    }
    if (previousState == kStanding) {
      for (std::int32_t index : {bigAimsIndex, greenlineIndex, smallAimIndex}) stop(index);
    }
    if (pushButtonDown && joystickManager) {
      if (ni::NiSequence* push = SequenceAt(pushButtonIndex)) ni::NiSequence::Deactivate(joystickManager.Get(), push);
      pushButtonDown = false;
    }
    currentSequence = nullptr;
  }
  switch (state) {
    case kStartup:
      if (entered) {
        currentSequence = SequenceAt(startupIndex);
        PlaySequence(walker, currentSequence, false, 0, x);
      }
      UpdateJoystick();
      RaiseEvents(currentSequence);
      break;
    case kWalking:
      if (entered) {
        PlaySequence(walker, SequenceAt(bigAimsIndex), true, 1, x);
        PlaySequence(walker, SequenceAt(greenlineIndex), true, 1, x);
        PlaySequence(walker, SequenceAt(smallAimIndex), true, 2, x);
        currentSequence = SequenceAt(walkIndex);
        PlaySequence(walker, currentSequence, true, 0, x);
      }
      UpdateJoystick();
      RaiseEvents(currentSequence);
      RaiseEvents(SequenceAt(smallAimIndex));
      break;
    case kStanding:
      if (entered) {
        PlaySequence(walker, SequenceAt(bigAimsIndex), true, 1, x);
        PlaySequence(walker, SequenceAt(greenlineIndex), true, 1, x);
        PlaySequence(walker, SequenceAt(smallAimIndex), true, 2, x);
      }
      UpdateJoystick();
      RaiseEvents(SequenceAt(smallAimIndex));
      break;
    case kOutOfAction: EndJoystickMix(); break;
    default: break;
  }
  if (joystickManager) {
    ni::NiSequence* push = SequenceAt(pushButtonIndex);
    if (player->attackInput0 > 0.1f && (state == kWalking || state == kStanding)) {
      if (!pushButtonDown) {
        // The button plays on the manager that holds it (the turret's): bound through
        // another manager, its controllers would join a chain nobody drives or releases.
        ni::NiKeyframeManager* owner = push != nullptr && push->manager != nullptr ? push->manager : joystickManager.Get();
        PlaySequence(owner, push, true, 3, x);
        pushButtonDown = true;
      }
    } else if (push != nullptr) {
      // With the trigger released the sequence is not stopped but rewound to its start on each
      // tick. Pulling the trigger again simply stops the rewinding, and the press plays from the
      // beginning.
      push->timeOffset = -x;
    }
  }
  previousState = state;
}

// An index of -1 means that no mix is running, so repeated calls, as on each tick out of action,
// do nothing.
void ChickenWalker::EndJoystickMix() {
  if (joystickManager && mixFirst >= 0) joystickManager->EndMix(SequenceAt(mixFirst), SequenceAt(mixSecond));
  mixFirst = mixSecond = -1;
}

void ChickenWalker::UpdateJoystick() {
  const float newY = std::clamp(player->moveInput.y, -1.0f, 1.0f);
  const float newX = std::clamp(player->moveInput.x, -1.0f, 1.0f);
  // Averages the stick with the last tick's reading: a jump from 0 to 1 shows as 0.5, then as 1.
  // The raw values are stored even without a manager, so the average stays current.
  const float y = (newY + stickY) * 0.5f;
  const float x = (newX + stickX) * 0.5f;
  stickY = newY;
  stickX = newX;
  if (!joystickManager) return;
  const int row = y > 0.1f ? 0 : y < -0.1f ? 2 : 1;
  const std::int32_t left = joystickIndices[row * 3];
  const std::int32_t middle = joystickIndices[row * 3 + 1];
  const std::int32_t right = joystickIndices[row * 3 + 2];
  // Blends the two poses on either side of x; weight is the share of the second. In the level row
  // x = 0.5 mixes centered and right at 0.5, and x = -0.25 mixes left and centered at 0.75.
  const std::int32_t first = x > 0.0f ? middle : left;
  const std::int32_t second = x > 0.0f ? right : middle;
  const float weight = x > 0.0f ? x : x + 1.0f;
  if (first == mixFirst && second == mixSecond) {
    joystickManager->SetMixWeight(weight);
    return;
  }
  // The old mix is ended by the stored indices, so this must come before they are overwritten.
  EndJoystickMix();
  joystickManager->StartMix(SequenceAt(first), SequenceAt(second), weight);
  mixFirst = first;
  mixSecond = second;
}

void ChickenWalker::RaiseEvents(ni::NiSequence* sequence) {
  if (sequence == nullptr) return;
  const float x = player->clock;
  const float dt = TickLength;
  const float duration = GetSequenceDuration(sequence);
  // The window runs from the current clock up to, but not including, the next tick's, so a moment
  // on the border falls to one tick only.
  auto within = [&](float h) { return x <= h && h < x + dt; };
  if (EqualsIgnoreCase(sequence->name, "Walker_walk")) {
    if (!(duration > 0.0f)) return;
    for (int i = 0; i < 2; ++i) {
      // Footfalls come 1.25 and 2.5 into a cycle counted from clock zero, and one already past
      // moves to the next cycle. With a duration of 2.5 and a clock of 7.0 the cycle began at 5.0:
      // the left foot's 6.25 is past and becomes 8.75, while the right foot's is 7.5.
      float h = duration * std::floor(x / duration) + static_cast<float>(i + 1) * 1.25f;
      if (x > h) h += duration;
      if (within(h)) OnEvent(i == 0 ? "lfdown" : "rfdown");
    }
    return;
  }
  if (EqualsIgnoreCase(sequence->name, "Small_aim_loop")) {
    if (!(duration > 0.0f)) return;
    // One pulse per loop, at the cycle's start. With a duration of 2 and a clock of 3.99 the cycle
    // began at 2, so the next start is 4, which raises the event if the tick reaches past it.
    float h = duration * std::floor(x / duration);
    if (x > h) h += duration;
    if (within(h)) OnEvent("pulse");
    return;
  }
  if (!sequence->textKeys) return;
  // The startup sequence plays once, so its keys must not be matched again in later cycles.
  const bool looping = sequence != SequenceAt(startupIndex);
  for (const ni::NiTextKeyExtraData::TextKey& key : sequence->textKeys->keys) {
    if (IsKeyTimeCrossed(key.time, x, -sequence->timeOffset, duration, looping)) OnEvent(key.text.c_str());
  }
}

// Turns an animation event into sound and rumble. Names other than these three are ignored, so
// text keys in the model may hold anything.
void ChickenWalker::OnEvent(const char* name) {
  sound::GameSound* sound = level->Sound;
  if (std::string_view(name) == "lfdown" || std::string_view(name) == "rfdown") {
    if (sound != nullptr && !stepSounds.empty()) {
      sound->PlaySoundAt(stepSounds[static_cast<std::size_t>(Random()) % stepSounds.size()], player->GetTranslate(),
                         false);
    }
    player->rumble.Add(0.0f, 0.5f, 0.35f, 3);
  } else if (std::string_view(name) == "pulse") {
    if (sound != nullptr) {
      if (const std::uint32_t voice = sound->PlaySound(pulseSound, false)) sound->SetVolume(voice, 0.1f);
    }
  }
}

// ---- Hits ----

ni::NiCamera* ChickenWalker::LevelCamera() const {
  // Prefers the game camera's own view and falls back to the level's scene camera. The result may
  // still be null, so callers test it.
  if (level->CameraRef && level->CameraRef->GetNiCamera() != nullptr) return level->CameraRef->GetNiCamera();
  return level->SceneCamera.Get();
}

void ChickenWalker::OnHit(Character* attacker) {
  if (level == nullptr || player == nullptr) return;
  const auto& live = level->Characters;
  // The pointer is looked up in the live list before it is used, since the attacker may be gone by
  // the time the hit is reported. The impact sound plays either way.
  if (attacker != nullptr && std::find(live.begin(), live.end(), attacker) != live.end()) {
    ShowHitIndicator(attacker->GetTranslate());
  }
  sound::GameSound* sound = level->Sound;
  if (!impactSounds.empty() && sound != nullptr && cameraNode != nullptr) {
    sound->PlaySoundAt(impactSounds[static_cast<std::size_t>(Random()) % impactSounds.size()],
                       cameraNode->world * kMuzzleOffset, false);
  }
}

void ChickenWalker::ShowHitIndicator(const ni::NiPoint3& point) {
  Hud* hud = level->HudRef.get();
  const ni::NiCamera* view = LevelCamera();
  if (hud == nullptr || view == nullptr || !level->CameraRef) return;
  // The transposed rotation is the inverse, so this brings the point into the camera space in
  // which the edge normals were built.
  const ni::NiPoint3 c = view->world.rotation.TransposeTimes(point - view->world.translation);
  // Behind the camera the edge tests mean nothing, so such a hit gets its own indicator, 4.
  if (!(c.x > 0.0f)) {
    hud->SendNumber("cw_hud", "show_indicator", 4.0f);
    return;
  }
  // Vertical and horizontal edges are tested apart, so a hit beyond the upper right corner sends
  // both 2 and 1, while one inside the view sends nothing.
  if (viewEdgeNormals[0].Dot(c) > 0.0f) {
    hud->SendNumber("cw_hud", "show_indicator", 2.0f);
  } else if (viewEdgeNormals[1].Dot(c) > 0.0f) {
    hud->SendNumber("cw_hud", "show_indicator", 3.0f);
  }
  if (viewEdgeNormals[2].Dot(c) > 0.0f) {
    hud->SendNumber("cw_hud", "show_indicator", 0.0f);
  } else if (viewEdgeNormals[3].Dot(c) > 0.0f) {
    hud->SendNumber("cw_hud", "show_indicator", 1.0f);
  }
}

}  // namespace zov::game

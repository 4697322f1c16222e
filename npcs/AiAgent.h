#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "npcs/AiCommandList.h"
#include "npcs/AiPathFinder.h"
#include "npcs/AiProfile.h"
#include "scene/NiMath.h"

namespace zov::game {

class AiGroup;
struct AiGroupMember;
class Character;
class GenericNpc;
class LevelData;
class Player;

// The agent's modes; the numbers are what scripts read back.
enum class AiMode : std::int32_t { Calm = 1, Engage = 2, Attack = 3 };

// The AI state every character owns. An NPC's agent decides where it goes, what it looks
// at and whom it attacks, and acts only by writing its owner's requests; the Player's agent
// only plays the command lists scripts give it. The agent joins its level's agent list
// (newest first) on construction and leaves it, and its group, on destruction.
class AiAgent {
 public:
  static constexpr int NoiseSlotCount = 5;

  struct NoiseSlot {
    float strength = 0.0f;
    ni::NiPoint3 position;
    bool taken = false;  // followed in the last tick: skips the slow fade once
  };

  AiAgent(LevelData& level, Character& owner);
  virtual ~AiAgent();
  AiAgent(const AiAgent&) = delete;
  AiAgent& operator=(const AiAgent&) = delete;

  // --- Entry points ---
  // Once per tick of its character; does nothing while inactive, while the level's AI is
  // off, or while the owner is frozen (no time accumulates then).
  virtual void Update(float dt);
  // The owner lost `amount` health to `attacker`.
  virtual void OnDamaged(float amount, Character* attacker);
  // Points a shot leaving `muzzle` for the owner kinds that aim (types 12 and 14); leaves
  // `out` alone for the others.
  virtual void AimAt(const ni::NiPoint3& muzzle, ni::NiMatrix3& out);
  // out gets the columns d, n x d and -n for d = unit direction; a zero direction keeps
  // out's rotation. Sets the owner's shot-requested flag.
  void BuildAimMatrix(const ni::NiPoint3& direction, ni::NiMatrix3& out);

  // --- Modes ---
  void Engage(Character* target);
  void Calm();
  void Attack(Character* target);

  // --- Profile ---
  // Takes a script's profile: squares recomputed, reload timer restarted; a "crocodile"
  // always walks directly.
  void SetProfile(const AiProfile& p);

  // --- Senses ---
  Character* FindTarget();
  // Whether the eye sees the point: range, view cone (not while attacking) and a ray through
  // the level's BSP trees. The last query is cached.
  bool CanSee(const ni::NiPoint3& point);
  void HearNoise(const ni::NiPoint3& point, float strength);
  // Fades the noise slots and follows the strongest above the threshold; false when none.
  bool InvestigateNoise();
  void ClearNoises() { noiseCount = 0; }
  // The noise hook of a level: every active agent not engaging or attacking within hearing
  // range hears it, weaker with distance.
  static void AlertAgents(LevelData& level, const ni::NiPoint3& point, float strength);

  // --- Commands ---
  void ResetRequests();
  // Runs the current command for this tick; true while it keeps the agent busy.
  bool Process();
  // The list of a mode: 1, 2 or 3.
  AiCommandList& List(int mode) { return lists[static_cast<std::size_t>(mode < 1 || mode > 3 ? 0 : mode - 1)]; }
  // Advances the list and copies the command handed out into the current command.
  void TakeNext(AiCommandList& list) { current = list.Advance(); }

  // --- Movement ---
  // 0 when arrived (or unable to move); FLT_MAX while under way; without a net the remaining
  // horizontal distance.
  float MoveTo(const ni::NiPoint3& goal);
  float SteerToward(const ni::NiPoint3& goal);
  float TurnToward(const ni::NiPoint3& point);
  float TurnTowardDirection(const ni::NiPoint3& direction);
  float TurnTowardCharacter(Character& character);
  bool Replan(const ni::NiPoint3& goal);
  // A standable point near the goal's node for a goal off the net.
  ni::NiPoint3 AdjustGoal(const ni::NiPoint3& goal, const AiNetNode* node);
  // The net searched; null steers straight.
  void SetNet(AiNet* net);
  AiNet* Net() const { return pathFinder.Net(); }

  // --- Combat and owner behaviours ---
  // Before the mode logic; false ends the tick's logic.
  bool PreUpdate();
  void UpdateAttack();

  // --- Target ---
  // The target, or null when none or when the character is gone or dead-and-dropped.
  Character* Target() const;
  void SetTarget(Character* character);

  // --- State ---
  LevelData* level;
  Character* owner;
  GenericNpc* npcOwner = nullptr;  // exactly one of the two is set
  Player* playerOwner = nullptr;

  ni::NiPoint3 eye;
  ni::NiPoint3 forward{1.0f, 0.0f, 0.0f};
  ni::NiPoint3 up{0.0f, 1.0f, 0.0f};
  ni::NiPoint3 side{0.0f, 0.0f, 1.0f};
  float elapsed = 0.0f;  // seconds since the last tick that ran the logic

  // CanSee's cache.
  bool seenValid = false;
  ni::NiPoint3 seenPoint;
  ni::NiPoint3 seenEye;
  bool seenResult = false;
  // TurnToward's cache.
  ni::NiPoint3 lookDirection{1.0f, 0.0f, 0.0f};
  ni::NiPoint3 lookTarget;
  ni::NiPoint3 lookEye;

  bool animating = false;
  AiPathFinder pathFinder;
  AiProfile profile;
  AiMode mode = AiMode::Calm;
  std::int32_t noiseCount = 0;
  std::array<NoiseSlot, NoiseSlotCount> noises{};
  float avoidanceTimer = 0.0f;  // in [0, 1]
  bool active = true;
  bool thinking = false;  // other agents' avoidance gives way to thinking agents
  AiCommand current;
  float reloadTimer = 0.0f;
  static constexpr float speedScale = 1.0f;
  float arrivalPrecision = 5.0f;
  float nodePrecision = 5.0f;
  std::array<AiCommandList, 3> lists{AiCommandList(true), AiCommandList(false), AiCommandList(true)};
  bool debug = false;
  bool guard = false;
  bool run = false;
  float loseTargetTimer = 0.0f;
  ni::NiPoint3 lastTargetPosition;
  ni::NiPoint3 aimError;
  float attackPhaseTimer = 0.0f;
  ni::NiPoint3 strafePoint;
  float strafeTime = 0.0f;
  float strafeDecisionTimer = 0.0f;
  float thinkTime = 0.0f;
  float pauseTime = 0.0f;
  float damageTaken = 0.0f;
  float summonTimer = 0.0f;
  std::int32_t lastWarpIndex = 0;
  PathRecord* pathCursor = nullptr;
  ni::NiPoint3 adjustedGoal;
  ni::NiPoint3 lastGoal;
  bool lastGoalKnown = false;  // false until a plan, and again once the net is set
  AiGroup* group = nullptr;
  AiGroupMember* member = nullptr;

 private:
  // The target is watched, not owned: a destroyed character reads as none.
  std::weak_ptr<Character* const> target_;
};

}  // namespace zov::game

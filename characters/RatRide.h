#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scene/NiMath.h"

namespace zov::game {

class LevelData;
class Player;
class Stage;

// The rodent's ride: the rider runs by itself along one smooth path per stage, and the
// player only steers it sideways and jumps. Each stage's path is a clamped quadratic
// B-spline through the nodes of the stage's AI net (walked from the node nearest the
// stage's "Start" to the net's far end), sampled ten times per node when the stage
// arrives. All paths share one sample buffer; a position on the ride is a sample index
// with a fraction (`param`) and a sideways offset.
class RatRide {
 public:
  static constexpr int kMaxSamples = 5000;
  static constexpr int kMaxPaths = 30;
  static constexpr int kSamplesPerNode = 10;
  static constexpr float kStartPhase = 1.0f;  // seconds of the start phase
  static constexpr float kMaxSteer = 1.5f;    // bound of the steering memory
  static constexpr float kMaxLateral = 15.0f;

  RatRide(LevelData* level, Player* player);
  RatRide(const RatRide&) = delete;
  RatRide& operator=(const RatRide&) = delete;

  // The first call only: starts the ride on the paths of the stages present and sets the
  // chase camera to its ride preset.
  void Start();
  // Builds the path of one stage; a stage that has one already, or lacks its net or its
  // "Start", gets none.
  void AddStage(Stage& stage);
  // One tick: the start phase for the first second, then the ride. Writes the rider's
  // velocity and facing for the player's movement step.
  void Update(ni::NiPoint3& move, ni::NiMatrix3& rotation);
  // The camera preset (0-9; 13 selects 3). A negative preset is reported and ignored.
  void SetCameraPreset(int preset);
  // The point at parameter t (sample index with fraction), `offset` to the left of the path.
  ni::NiPoint3 Sample(float t, float offset) const;
  // Moves t to the half-step parameter within `range` whose point lies nearest `point` in
  // x and z, and `point` onto that sample; t stays when the range is empty.
  void FindNearest(ni::NiPoint3& point, float& t, float offset, float range) const;
  // The index of the path named like the stage (ignoring case), or -1.
  int FindPath(const char* stageName) const;
  // The steering memory that every ride shares (the program keeps one).
  static float& SteeringMemory();

  LevelData* level = nullptr;
  Player* player = nullptr;
  bool active = false;
  std::uint32_t startVoice = 0;
  float airTime = 0.0f;
  float groundDistance = 0.0f;
  float speedScale = 1.0f;
  static constexpr float step = 1.0f;
  static constexpr float steerFactor = 1.5f;
  static constexpr float jumpSpeed = 40.0f;
  float param = 0.0f;
  float lateral = 0.0f;
  float rideTimer = 0.0f;
  std::int32_t sampleCount = 0;
  std::unique_ptr<std::int32_t[]> knots;
  std::unique_ptr<ni::NiPoint3[]> samples;
  std::int32_t controlCount = 0;
  std::int32_t controlCapacity = 0;
  std::vector<ni::NiPoint3> controlPoints;
  ni::NiPoint3 direction;
  std::vector<std::unique_ptr<std::string>> pathNames;  // an emptied entry is null
  Stage* currentStage = nullptr;
  std::int32_t pathStarts[kMaxPaths] = {};

 private:
  void StartPhase(ni::NiMatrix3& rotation);
  void Ride(ni::NiPoint3& move, ni::NiMatrix3& rotation);
  void Respawn();
  // The stage whose room holds the player, or null.
  Stage* StageAroundPlayer() const;
  // Fails a path silently after the first report.
  bool fullReported_ = false;
  bool tableReported_ = false;
};

}  // namespace zov::game

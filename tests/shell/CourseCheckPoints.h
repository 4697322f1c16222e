#pragma once
// The play-through course's check points, by name, and what they share. Each part of the
// course keeps its check points in a file of its own (CourseMoves.cpp, ...), added to the
// table by its Add... function; the names must be unique across the parts.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "scene/NiMath.h"

namespace zov::game {
class Player;
namespace app {
class App;
}
}  // namespace zov::game

namespace zov::testing {

// What the checks remember from one to the next; each part of the course keeps its own.
struct CourseState {
  // The moves and ladders of "Level6-1".
  struct Moves {
    ni::NiPoint3 start{};    // the Player's feet on the course level's first playable tick
    float standingY = 0.0f;  // feet and look height while standing, before the jump
    float standingLook = 0.0f;
    bool wasOnLadder = false;
    int offLadderFrames = 0;  // frames in a row off the ladder, its top exit done
    float landingStart = 0.0f;  // the Player's clock when the landing began
    float stillInWaterSince = -1.0f;  // the Player's clock since it stands in the water
    float peakY = -1e9f;  // the highest the feet rose since the last landing
    float waterLook = 0.0f;  // the chase's look height as the Player came into the water
  } moves;

  // Pickups, weapons, the enemy, death, respawn and the quick save.
  struct Combat {
    ni::NiPoint3 start{};  // the Player's feet on the combat level's first playable tick
    float standingY = 0.0f;  // the feet as the Player walks off after the respawn
    int lives = 0;  // the level's lives then
    float hurtHealth = 0.0f;  // the Player's health once the goon hit it
  } combat;

  // The level script's camera modes and the level's end.
  struct Scripted {
    ni::NiPoint3 start{};      // the Player's feet as the scripted level starts
    bool looking = false;      // the static camera that looks at the Player has begun
    ni::NiPoint3 lookFrom{};   // the Player's feet then
    int sideFrames = 0;        // frames on the side camera
    int railFrames = 0;        // frames on the rail camera
    ni::NiPoint3 nextStart{};  // the Player's feet as the level after it starts
  } scripted;

  // Yssel's and Krosso's own moves, and the rides.
  struct Heroes {
    ni::NiPoint3 facing{};  // the hero's forward axis at the check point before
    bool punching = false;  // Krosso's punch has begun
    ni::NiPoint3 punchStart{};
    float punchDrift = 0.0f;  // how far the punch let him move from where it began
    ni::NiPoint3 punchLast{};  // his feet on the punch's last frame
    float punchEnd = 0.0f;    // the Player's clock as the punch is over (its start and length)
    float rideHealth = 0.0f;  // the rodent's health as it mounted
  } heroes;

  // The parts of CourseReach.cpp: the respawn without a save, the gem row.
  struct Reach {
    ni::NiPoint3 start{};  // the Player's feet as the level starts
    ni::NiPoint3 died{};   // where it died
    int lives = 0;         // the level's lives as it starts
    ni::NiPoint3 climbFrom{};  // the feet as the ladder was taken
    float climbClock = 0.0f;   // the Player's clock then
    ni::NiPoint3 jumpedOff{};  // the feet as the Player jumped off the ladder
    ni::NiPoint3 view{};       // the first-person view's direction over the floor
  } reach;

  bool golden = false;  // the run compares its frames with the stored ones (at 60 fps)

  // The walker ride and the player-view camera (CourseWalker.cpp).
  struct Walker {
    float mountClock = 0.0f;  // the Player's clock as the walker took it
    int waypoints = 0;        // the route's waypoints reached so far
    ni::NiPoint3 facing{};    // the Player's facing as the player view began
    ni::NiPoint3 view{};      // the player view's direction at its last check
  } walker;
  // The guns of "Level6-9", their ammo, and the barrels' and the mines' blasts.
  struct Arms {
    int ammo[4] = {};         // the four gun counters as the last check left them
    float blockHealth = 0.0f; // the target block's health as the gun came into the hand
    float health = 0.0f;      // the Player's health the frame before
    ni::NiPoint3 feet{};      // and its feet then
    ni::NiPoint3 leverFeet{}; // the Player's feet as the lever's move began
    int lavaInView = 0;       // frames in a row the lava's fixture has not been culled
    std::uint32_t lavaStamp = 0;  // the lava's frame stamp the frame before
  } arms;
  // The part of CoursePause.cpp: the look stick, the saves to the card and the load.
  struct Pause {
    int lives = 0;              // the level's lives, as the save should hold them
    int ammo = 0;               // the pistol's ammo, as the save should hold it
    int livesBefore = 0;        // the level's lives as the level played began
    float heading = 0.0f;       // the view's heading over the floor, radians
    float pitch = 0.0f;         // the view's pitch as it began, radians
    std::string saveName;       // the first save's name in the save folder
    std::string saveId;         // the first save's container (its folder's name)
    std::filesystem::file_time_type saveWritten{};  // when its file was written
    float age = 0.0f;           // the play clock the save holds, seconds
    float lookClock = 0.0f;     // the Player's clock as the look stick was first read
    int lookTicks = 0;          // ticks the look stick was held
  } pause;
  // The follower of "Level6-0" (CourseFollow.cpp).
  struct Follow {
    bool tracking = false;      // the part's level has begun
    ni::NiPoint3 start{};       // the goon's place as the level began
    ni::NiPoint3 last{};        // its place the frame before
    int stillFrames = 0;        // frames in a row it has not moved
    float nearest[8] = {1e9f, 1e9f, 1e9f, 1e9f, 1e9f, 1e9f, 1e9f, 1e9f};  // its nearest approach to each net node
    std::string passed;         // the net nodes it came within reach of, in order, " south corner ..."
    ni::NiPoint3 stop{};        // where it stopped last
    bool engaged = false;       // it left its calm mode
    float health = 0.0f;        // the Player's health as the level began
    float lowestHealth = 0.0f;  // the lowest it has been since
  } follow;
  // What the player sees on a 16:9 screen (CourseSight.cpp).
  struct Sight {
    bool iconSeen = false;     // the charge-up icon has been drawn
    int iconSlot = 0;          // the charge pip it flies to
    float iconLeft = 0.0f, iconRight = 0.0f, iconTop = 0.0f, iconBottom = 0.0f;  // its last drawn box, logical pixels
  } sight;
};

struct CheckPoint {
  // Whether the check point is reached this frame.
  std::function<bool(game::app::App&, CourseState&)> reached;
  // Once reached: empty when the game's state is what it should be, else what is wrong.
  std::function<std::string(game::app::App&, CourseState&)> verify;
};

using CheckPointTable = std::map<std::string, CheckPoint>;

void AddMoveCheckPoints(CheckPointTable& table);
void AddCombatCheckPoints(CheckPointTable& table);
void AddScriptedCheckPoints(CheckPointTable& table);
void AddHeroCheckPoints(CheckPointTable& table);
void AddReachCheckPoints(CheckPointTable& table);
void AddWalkerCheckPoints(CheckPointTable& table);
void AddArmsCheckPoints(CheckPointTable& table);
void AddPauseCheckPoints(CheckPointTable& table);
void AddHeardCheckPoints(CheckPointTable& table);
void AddFollowCheckPoints(CheckPointTable& table);
void AddSightCheckPoints(CheckPointTable& table);

// The Player of the level playing, or null.
game::Player* CoursePlayer(game::app::App& app);
// The name of the level loaded, or empty.
std::string LevelName(game::app::App& app);
bool PlayingLevel(game::app::App& app, const char* name);
float Horizontal(const ni::NiPoint3& a, const ni::NiPoint3& b);
// "(x, y, z)" to two places, for failure texts.
std::string Point(const ni::NiPoint3& p);
// The level, the Player's place, health, ladder flags and animations, for failure texts.
std::string Describe(game::app::App& app);
// Empty when `ok`, else `what` and the description.
std::string Unless(bool ok, game::app::App& app, const std::string& what);
// Compares the picture presented last with the course's stored `name` (a PNG).
void ExpectCourseGolden(game::app::App& app, const char* name);

}  // namespace zov::testing

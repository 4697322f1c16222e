/*
 * Walks an intermission through Prepare, Start, Update and Reset, with the host replaced by
 * callbacks that record movie calls and a clock the test moves by hand. Prepare takes the file
 * name and decides whether there is a movie, Start begins the run, and repeated updates carry it
 * until the host reports the end. IsDone answers a separate question, whether the cutscene may be
 * ended early, from the showing count, the elapsed time and the force flag.
 */
#include "world/Intermission.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/PadSet.h"

namespace zov::game {
namespace {

// An intermission wired to a host that records its movie calls, with a clock the test sets.
struct HostedIntermission {
  // The callbacks capture this, so the fixture has to stay where it was built: a copy would still
  // write to the first one's calls.
  HostedIntermission() {
    record.padSet = &pads;
    record.playMovie = [this](const char* name) {
      // A null name is the request to stop the movie, and is logged as such.
      calls.push_back(name != nullptr ? std::string("play ") + name : "stop");
      return true;
    };
    record.isMoviePlaying = [this] { return playing; };
    record.clock = [this] { return now; };
    // At a thousand ticks per second, now reads as milliseconds.
    record.ticksPerSecond = 1000;
  }
  Intermission record;
  input::PadSet pads;
  std::vector<std::string> calls;
  bool playing = true;
  std::int64_t now = 0;
};

TEST(IntermissionTest, AMovieCutscenePlaysUntilTheHostSaysItEnded) {
  HostedIntermission h;
  h.record.Prepare("1-1-01.AVI");
  EXPECT_TRUE(h.record.movie);
  EXPECT_EQ(h.record.movieName, "1-1-01");
  EXPECT_TRUE(h.record.entries[0].matched);
  EXPECT_EQ(h.record.entries[0].count, 1);
  ASSERT_TRUE(h.record.camera);
  // The half extents 1 and 0.75 give the movie camera a 4:3 view.
  EXPECT_FLOAT_EQ(h.record.camera->frustum.right, 1.0f);
  EXPECT_FLOAT_EQ(h.record.camera->frustum.top, 0.75f);
  EXPECT_EQ(h.record.camera->frustum.farDistance, 1000.0f);

  h.record.Start();
  EXPECT_TRUE(h.record.running);
  EXPECT_FALSE(h.pads.rumbleEnabled);
  EXPECT_TRUE(h.record.Update());
  EXPECT_EQ(h.calls, (std::vector<std::string>{"play 1-1-01"}));
  EXPECT_TRUE(h.record.Update());
  EXPECT_TRUE(h.record.running) << "the movie goes on";
  h.playing = false;
  // The update that finds the movie over does the cleanup and still returns true; the false comes
  // one call later.
  EXPECT_TRUE(h.record.Update());
  EXPECT_EQ(h.calls, (std::vector<std::string>{"play 1-1-01", "stop"}));
  EXPECT_FALSE(h.record.running);
  EXPECT_FALSE(h.record.camera);
  EXPECT_EQ(h.pads.rumbleResumeTimer, 1.0f) << "rumble comes back after a second";
  EXPECT_FALSE(h.record.Update()) << "nothing runs";
}

TEST(IntermissionTest, WithoutIsMoviePlayingTheMovieEndsOnTheSecondUpdate) {
  HostedIntermission h;
  // With no way to ask, the first update plays the movie and the second takes it as ended.
  h.record.isMoviePlaying = nullptr;
  h.record.Prepare("intro.avi");
  h.record.Start();
  h.record.Update();
  EXPECT_TRUE(h.record.running);
  h.record.Update();
  EXPECT_FALSE(h.record.running);
  EXPECT_EQ(h.calls, (std::vector<std::string>{"play intro", "stop"}));
}

TEST(IntermissionTest, ListedCutscenesAreNotSkippableOnTheirFirstShowing) {
  HostedIntermission h;
  h.record.Prepare("1-1-02.avi");
  h.now = 1000;
  h.record.Start();
  // Nine seconds have passed since Start, well over the 2.5 s wait, so it is the first showing
  // that holds IsDone back.
  h.now = 10000;
  EXPECT_FALSE(h.record.IsDone()) << "first showing";
  h.record.Reset();

  h.record.Prepare("1-1-02.avi");
  h.record.Start();  // at 10 s
  h.now = 12500;
  EXPECT_FALSE(h.record.IsDone()) << "2.5 s is not more than 2.5 s";
  h.now = 12501;
  EXPECT_TRUE(h.record.IsDone());

  h.record.Prepare("other.avi");
  h.record.Start();
  h.now = 20000;
  EXPECT_TRUE(h.record.IsDone()) << "an unlisted cutscene only waits for the clock";
}

TEST(IntermissionTest, TheLevelsOwnRecordIsNeverSkippableUnlessForced) {
  // The clock stands still at 0, so no wait can run out and forceDone alone changes the answer.
  Intermission own;
  own.clock = [] { return std::int64_t{0}; };
  own.Prepare("other.avi");
  own.Start();
  EXPECT_FALSE(own.IsDone());
  own.forceDone = true;  // the skip cheat
  EXPECT_TRUE(own.IsDone());

  HostedIntermission h;
  h.record.Prepare("1-1-01.avi");
  h.record.Start();
  EXPECT_FALSE(h.record.IsDone());
  h.record.forceDone = true;  // the skip cheat
  EXPECT_TRUE(h.record.IsDone()) << "forced ends even a first showing";
}

TEST(IntermissionTest, ANullNameRunsAsANonMovieUntilReset) {
  HostedIntermission h;
  // Both streams are captured and joined, so the counts below hold whichever one the notices go
  // to.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  h.record.Prepare(nullptr);
  h.record.Start();
  // Starting twice shows that each notice is printed once and not per Start.
  h.record.Start();
  const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_FALSE(h.record.movie);
  EXPECT_FALSE(h.record.isNull);
  auto count = [&out](const std::string& text) {
    int n = 0;
    for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("Intermission: ZsStartCutscene without a movie (fade quads, cutscene nodes)"), 1);
  EXPECT_EQ(count("Intermission: the RTM objects (0x000D6450)"), 1);
  // There is no movie whose end could finish this run, so updates leave it running and Reset is
  // what stops it.
  EXPECT_TRUE(h.record.Update());
  EXPECT_TRUE(h.record.running);
  h.record.Reset();
  EXPECT_FALSE(h.record.running);
  EXPECT_TRUE(h.calls.empty()) << "no movie to stop";
  EXPECT_TRUE(h.record.stepPending);
}

}  // namespace
}  // namespace zov::game

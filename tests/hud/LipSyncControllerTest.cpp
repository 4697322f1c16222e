#include "hud/LipSyncController.h"

#include <gtest/gtest.h>

#include "hud/DialogueTracks.h"
#include "tests/hud/HeadScene.h"

namespace zov::game {
namespace {

using testing::FaceWithMorphs;
using testing::HeadScene;

// A face whose NA morph lifts vertex 1 by one unit, and a key file that holds 'A' from 0
// to 1 s at weight 1 and then falls to 'R'.
struct ControllerFixture : ::testing::Test {
  ControllerFixture() : scene(FaceWithMorphs({{"NA", {{1, 0, 1, 0}}}})) {
    fixtures::KeyFileContent content;
    content.keys = {{'A', 0.0f, 1.0f}, {'A', 1.0f, 1.0f}, {'R', 2.0f, 0.0f}};
    keys = new LipSyncKeyFile;
    EXPECT_TRUE(keys->Load(fixtures::WriteLipSyncKeyFile(content)));
    EXPECT_TRUE(controller.LoadFace(scene.file.Get(), scene.head.Get()));
  }
  float Lift() const { return scene.Face().vertices[1].y; }

  HeadScene scene;
  ni::NiPointer<LipSyncKeyFile> keys;
  LipSyncController controller;
};

TEST_F(ControllerFixture, AdvanceDrivesTheFaceAndMovesTheTime) {
  EXPECT_EQ(controller.state, LipSyncController::kStopped);
  controller.Play(keys.Get());
  controller.Advance(0.5f);  // stopped: nothing
  EXPECT_FLOAT_EQ(controller.time, 0.0f);
  EXPECT_FLOAT_EQ(Lift(), 0.0f);

  controller.state = LipSyncController::kPlaying;
  controller.Advance(0.5f);
  EXPECT_FLOAT_EQ(Lift(), 1.0f);
  EXPECT_FLOAT_EQ(controller.time, 0.5f);
  controller.Advance(1.0f);
  controller.Advance(0.0f);  // at 1.5 s: half way from 'A' to 'R'
  EXPECT_NEAR(Lift(), 0.5f, 1e-6f);
}

TEST_F(ControllerFixture, PausedAdvanceKeepsTheTime) {
  controller.Play(keys.Get());
  controller.state = LipSyncController::kPaused;  // the dialogue paused its lip track
  controller.time = 1.5f;  // 1.5 s into the line
  for (int i = 0; i < 3; ++i) {
    scene.Face().vertices[1].y = 9.0f;
    controller.Advance(0.25f);
    EXPECT_FLOAT_EQ(controller.time, 1.5f);
    EXPECT_NEAR(Lift(), 0.5f, 1e-6f);  // posed again every frame
  }
}

TEST_F(ControllerFixture, StopRestsTheFaceOnceAndUnloadLetsTracksGo) {
  controller.Play(keys.Get());
  controller.state = LipSyncController::kPlaying;
  controller.Advance(0.5f);
  controller.Stop();
  EXPECT_FLOAT_EQ(Lift(), 0.0f);
  EXPECT_EQ(controller.state, LipSyncController::kStopped);
  EXPECT_FLOAT_EQ(controller.time, 0.0f);

  scene.Face().vertices[1].y = 7.0f;
  controller.Stop();  // already stopped: the face is not touched
  EXPECT_FLOAT_EQ(Lift(), 7.0f);

  auto track = std::make_unique<LipTrack>(&controller, keys.Get());
  ASSERT_EQ(controller.Tracks().size(), 1u);
  controller.Unload();
  EXPECT_EQ(track->Controller(), nullptr);
  EXPECT_TRUE(controller.Tracks().empty());
  EXPECT_EQ(controller.CurrentFile(), nullptr);
  EXPECT_EQ(controller.Face(), nullptr);
  track.reset();  // nothing left to unregister from
}

TEST_F(ControllerFixture, ADestroyedTrackClearsItsOwnFileOnly) {
  auto track = std::make_unique<LipTrack>(&controller, keys.Get());
  track->Start();
  EXPECT_EQ(controller.CurrentFile(), keys.Get());
  EXPECT_EQ(controller.state, LipSyncController::kPlaying);
  track->Update(0.5f);
  EXPECT_FLOAT_EQ(Lift(), 1.0f);
  track.reset();
  EXPECT_EQ(controller.CurrentFile(), nullptr);
  EXPECT_EQ(controller.state, LipSyncController::kStopped);
  EXPECT_FLOAT_EQ(Lift(), 0.0f);

  ni::NiPointer<LipSyncKeyFile> other = new LipSyncKeyFile;
  auto idle = std::make_unique<LipTrack>(&controller, other.Get());
  controller.Play(keys.Get());
  idle->Update(0.5f);  // not its file: the controller does not advance
  EXPECT_FLOAT_EQ(controller.time, 0.0f);
  idle.reset();
  EXPECT_EQ(controller.CurrentFile(), keys.Get());
}

}  // namespace
}  // namespace zov::game

/*
 * Checks what a character definition takes from an archive: animation entries, transitions, model
 * variants, embedded files and sound events. The first tests hand a built archive straight to the
 * definition with Deliver. The later ones go through RequestLoad and a stream queue that is pumped
 * until idle, which shows when an archive is read again and when waiting characters are started.
 */
#include <gtest/gtest.h>

#include "characters/GenericNPCDef.h"
#include "characters/PlayerDef.h"
#include "scene/NiNode.h"
#include "scene/NiRenderStateProperties.h"
#include "tests/characters/CharacterTestKit.h"
#include "tests/fixtures/LipSyncFiles.h"

namespace zov::game {
namespace {

using test::Anim;
using test::CharacterArchiveBuilder;
using test::Seq;

// A small key file that parses, used under several names to show that the name decides whether it
// is kept.
std::vector<std::uint8_t> KeyFile() {
  fixtures::KeyFileContent content;
  content.keys.push_back({'a', 0.5f, 1.0f});
  return fixtures::WriteLipSyncKeyFile(content);
}

std::vector<std::string> EntryNames(const CharacterDef& def) {
  std::vector<std::string> names;
  for (const auto& entry : def.animations) names.push_back(entry->sequence->name);
  return names;
}

class CharacterArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::LoadAnimationNames();
    archive.Add(Seq(Anim(0))).Add(Seq(Anim(13))).Add(Seq(Anim(14)));
  }
  CharacterArchiveBuilder archive;
};

TEST_F(CharacterArchiveTest, WithoutFilesEverySequenceIsAnEntryWithDefaultTransitions) {
  archive.models = 2;
  PlayerDef def("vek");
  test::Deliver(def, archive.Build());
  EXPECT_EQ(EntryNames(def), (std::vector<std::string>{"Idle", "Walk", "Run"}));
  for (const auto& entry : def.animations) {
    // Three entries give two transitions each: one to every other entry and none to itself.
    ASSERT_EQ(entry->transitions.size(), 2u);
    for (const AnimationTransition& t : entry->transitions) {
      EXPECT_NE(t.target, entry.get());
      EXPECT_FALSE(t.set);
      EXPECT_EQ(t.kind, 1);
      EXPECT_FLOAT_EQ(t.time, 0.0625f);
      EXPECT_EQ(t.blendSequence, "");
    }
  }
  ASSERT_TRUE(def.Model);
  EXPECT_EQ(def.Model->name, "CharacterDef::vek");
  ASSERT_EQ(def.Model->GetChildCount(), 2u);
  EXPECT_EQ(def.Model->GetAt(0)->name, "Chars\\vek.ucf:0");
  EXPECT_EQ(def.Model->GetAt(1)->name, "Chars\\vek.ucf:1");
  EXPECT_EQ(def.archivePath, "");
  // Prepared for drawing: vertex colours light as emission under the node, the variants
  // draw unlit with depth test and write.
  auto* variant = def.Model->GetAt(0);
  // Stays false if the variant has no z-buffer property at all, so a missing one fails as well.
  bool depth = false;
  for (const auto& property : variant->properties) {
    if (auto* z = dynamic_cast<ni::NiZBufferProperty*>(property.Get())) depth = (z->flags & 3) == 3;
  }
  EXPECT_TRUE(depth);
}

TEST_F(CharacterArchiveTest, FileObjectsAreSortedByName) {
  // Puts the files among the model's children, so the child count at the end can show that they
  // were taken out again.
  archive.filesInModel = true;
  const std::vector<std::uint8_t> keys = KeyFile();
  // "electric.key" comes twice. The second one, {9, 9}, does not parse and must not push out the
  // first.
  archive.files = {{"face_lipsync", {1, 2}}, {"Lipsync", keys},       {"IngameEvent", {3}},
                   {"HUD_Head", {4}},        {"SINGLE_BLINK.KEY", keys}, {"electric.key", keys},
                   {"other.key", keys},      {"electric.key", {9, 9}}};
  GenericNPCDef def("grunt");
  test::Deliver(def, archive.Build());
  // Any file object means the entries are char.cfg's: there is none here.
  EXPECT_TRUE(def.animations.empty());
  ASSERT_TRUE(def.lipSyncData);
  EXPECT_EQ(def.lipSyncData->name, "face_lipsync");
  ASSERT_TRUE(def.ingameEventFile);
  ASSERT_TRUE(def.hudHead);
  EXPECT_EQ(def.hudHead->file, (std::vector<std::uint8_t>{4}));
  // "Lipsync" is no lip-sync data: a key file of no kept name, dropped; a key file that
  // does not parse is dropped too and keeps the one before.
  EXPECT_EQ(def.keyFiles.size(), 2u);
  EXPECT_TRUE(def.keyFiles.count(0));
  EXPECT_TRUE(def.keyFiles.count(2));
  // The files are taken out of the model.
  const ni::NiNode* model = dynamic_cast<ni::NiNode*>(def.Model->GetAt(0));
  ASSERT_NE(model, nullptr);
  // Eight files went in, and only the model's own two children may remain.
  EXPECT_EQ(model->GetChildCount(), 2u);
}

TEST_F(CharacterArchiveTest, TextKeysBecomeSoundEvents) {
  CharacterArchiveBuilder keyed;
  keyed.Add(Seq("Swing", 1.0f, {{0.25f, "morph:firew"}, {0.5f, "morph:"}, {0.75f, "sound:step"}}));
  std::vector<std::string> asked;
  LevelServices services;
  services.findSoundEvent = [&](const std::string& name) {
    asked.push_back(name);
    // Numbers the lookups from 11, so an event's id tells which call it came from: "vek:firew"
    // gets 11 and "vek:step" 12.
    return static_cast<int>(asked.size()) + 10;
  };
  PlayerDef def("vek");
  test::Deliver(def, keyed.Build(), services);
  ASSERT_EQ(def.animations.size(), 1u);
  const auto& events = def.animations[0]->events;
  // Three keys make two events: "morph:" has nothing after the colon, so it is neither looked up
  // nor kept.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(asked, (std::vector<std::string>{"vek:firew", "vek:step"}));
  EXPECT_EQ(events[0].text, "morph:firew");
  EXPECT_EQ(events[0].eventId, 11);
  EXPECT_FLOAT_EQ(events[0].time, 0.25f);
  EXPECT_EQ(events[1].eventId, 12);

  PlayerDef unnamed("vek");
  test::Deliver(unnamed, keyed.Build());
  EXPECT_EQ(unnamed.animations[0]->events[0].eventId, 0);  // no lookup: 0
}

// Notes each start in a list owned by the test and shared by several waiters, so the list must
// outlive them.
class TestWaiter : public test::TestCharacter {
 public:
  TestWaiter(LevelData* level, CharacterDef* def, std::vector<TestWaiter*>* order)
      : TestCharacter(level, def), order(order) {}
  void Init() override {
    // Noted before Character::Init, so the order is that of the calls.
    order->push_back(this);
    Character::Init();
  }
  std::vector<TestWaiter*>* order;
};

TEST_F(CharacterArchiveTest, ThroughTheQueueWaitingCharactersStartInListOrder) {
  test::TestStreams streams;
  streams.files["Chars\\vek.ucf"] = archive.Build();
  LevelData level;
  PlayerDef def("vek");
  def.RequestLoad();
  EXPECT_TRUE(def.NoModel);
  std::vector<TestWaiter*> order;
  // Both are made after the request but before the queue is pumped, so they find a definition
  // without a model and have to wait.
  TestWaiter first(&level, &def, &order);
  TestWaiter second(&level, &def, &order);
  streams.PumpUntilIdle();
  EXPECT_EQ(order, (std::vector<TestWaiter*>{&first, &second}));
  EXPECT_EQ(first.characterType, 1u);  // Vek's root bone
  EXPECT_TRUE(first.model);            // a player Def's characters make their model in Init
  EXPECT_EQ(EntryNames(def).size(), 3u);
  // Loaded: never asked for again.
  def.RequestLoad();
  streams.PumpUntilIdle();
  // Still one read after the second request: a loaded definition does not go back to the queue.
  EXPECT_EQ(streams.reads["Chars\\vek.ucf"], 1);
}

TEST_F(CharacterArchiveTest, AnArchiveWithoutNodesIsNotLoadedTwice) {
  test::TestStreams streams;
  CharacterArchiveBuilder bare = archive;
  // Without models the archive still carries its sequences, so the entries are filled while Model
  // stays empty.
  bare.models = 0;
  streams.files["Chars\\grunt.ucf"] = bare.Build();
  LevelData level;
  GenericNPCDef def("grunt");
  std::vector<TestWaiter*> order;
  TestWaiter waiting(&level, &def, &order);
  // Three requests may lead to one read only. An archive that was read counts as loaded even when
  // it brought no model.
  for (int spawn = 0; spawn < 3; ++spawn) {
    def.RequestLoad();
    streams.PumpUntilIdle();
  }
  EXPECT_EQ(streams.reads["Chars\\grunt.ucf"], 1);
  EXPECT_EQ(EntryNames(def), (std::vector<std::string>{"Idle", "Walk", "Run"}));
  EXPECT_FALSE(def.Model);
  EXPECT_TRUE(order.empty());  // no node: the waiting character is not started
  EXPECT_EQ(def.archivePath, "Chars\\grunt.ucf");
}

TEST_F(CharacterArchiveTest, AMissingArchiveIsAskedForAgain) {
  test::TestStreams streams;
  GenericNPCDef def("grunt");
  def.RequestLoad();
  streams.PumpUntilIdle();
  // The failed request leaves the definition as it was and does not mark it as loaded.
  EXPECT_TRUE(def.animations.empty());
  streams.files["Chars\\grunt.ucf"] = archive.Build();
  def.RequestLoad();
  streams.PumpUntilIdle();
  // The one read belongs to the second request; the attempt on the missing file is not counted.
  EXPECT_EQ(streams.reads["Chars\\grunt.ucf"], 1);
  EXPECT_EQ(def.animations.size(), 3u);
}

}  // namespace
}  // namespace zov::game

#include "audio/sound/SoundEventTable.h"

#include <gtest/gtest.h>

#include <map>

namespace zov::game {
namespace {

ni::NiPointer<ni::NiVKTFileObject> EventFile(const std::string& text) {
  ni::NiPointer<ni::NiVKTFileObject> file = ni::NiNew<ni::NiVKTFileObject>();
  file->name = "sounds.txt";
  file->file.assign(text.begin(), text.end());
  return file;
}

class SoundEventTableTest : public ::testing::Test {
 protected:
  // Hands out one handle per file name, 0 for "unknown.wav".
  SoundEventTable::SoundLookup lookup = [this](const std::string& file, std::uint32_t second) -> std::uint32_t {
    EXPECT_EQ(second, 0u);
    lookups.push_back(file);
    if (file == "unknown.wav") return 0;
    auto [it, added] = handles.try_emplace(file, static_cast<std::uint32_t>(handles.size() + 1));
    return it->second;
  };
  std::map<std::string, std::uint32_t> handles;
  std::vector<std::string> lookups;
  SoundEventTable table;
};

TEST_F(SoundEventTableTest, EventLines) {
  table.SetSource(EventFile(
                      "# footsteps and grunts\n"
                      "Step \"PlaySound a.wav\"\n"
                      "step \"PLAYSOUND b.wav, 0.8\"\n"
                      "Thud \"PlaySound3D thud.wav 1 0.7\"\n"
                      "Walk \"PlayFootstepSound\"\n"
                      "Grunt \"PlaySound grunt.wav,0.25,\t0.5 0.75 9\"\n"
                      "Empty \"PlaySound\"\n"
                      "Late \"PlaySound late.wav\"\n"
                      "Late \"PlaySound\"\n"
                      "Odd \"StopSound something.wav\"\n"
                      "Lost \"PlaySound unknown.wav\"\n")
                      .Get());

  const std::int32_t step = table.ResolveEvent("STEP", lookup);
  ASSERT_EQ(step, 0);
  const SoundEventTable::Event* e = table.At(step);
  EXPECT_EQ(e->handles, (std::vector<std::uint32_t>{handles["a.wav"], handles["b.wav"]}));
  EXPECT_EQ(e->is3D, 0);
  EXPECT_EQ(e->first, 0.8f);

  const std::int32_t thud = table.ResolveEvent("Thud", lookup);
  EXPECT_EQ(table.At(thud)->is3D, 1);
  EXPECT_EQ(table.At(thud)->first, 1.0f);
  EXPECT_EQ(table.At(thud)->second, 0.7f);

  const std::int32_t walk = table.ResolveEvent("walk", lookup);
  EXPECT_EQ(table.At(walk)->footstep, 1);
  EXPECT_EQ(table.At(walk)->is3D, 1);
  EXPECT_EQ(table.At(walk)->handles, std::vector<std::uint32_t>{0});

  const std::int32_t grunt = table.ResolveEvent("Grunt", lookup);
  EXPECT_EQ(table.At(grunt)->first, 0.25f);
  EXPECT_EQ(table.At(grunt)->second, 0.5f);
  EXPECT_EQ(table.At(grunt)->third, 0.75f);

  // A value under 11 characters ends the resolution with -1, even after a matching line.
  EXPECT_EQ(table.ResolveEvent("Empty", lookup), -1);
  EXPECT_EQ(table.ResolveEvent("Late", lookup), -1);
  EXPECT_EQ(table.ResolveEvent("Odd", lookup), -1);
  EXPECT_EQ(table.ResolveEvent("Nothing", lookup), -1);

  const std::int32_t lost = table.ResolveEvent("Lost", lookup);
  EXPECT_EQ(table.At(lost)->handles, std::vector<std::uint32_t>{0});
}

TEST_F(SoundEventTableTest, WithoutASourceNothingResolves) {
  EXPECT_EQ(table.ResolveEvent("Step", lookup), -1);
  table.SetSource(EventFile("Step \"PlaySound a.wav\"\n").Get());
  EXPECT_EQ(table.ResolveEvent("Step", nullptr), 0);
  EXPECT_EQ(table.At(0)->handles, std::vector<std::uint32_t>{0});
  // A null source keeps the list; resolved events stay.
  table.SetSource(nullptr);
  EXPECT_EQ(table.ResolveEvent("Step", lookup), 0);
  EXPECT_EQ(table.At(0)->handles.size(), 2u);
  EXPECT_EQ(table.At(7), nullptr);
  EXPECT_EQ(table.At(-1), nullptr);
}

TEST_F(SoundEventTableTest, FileNamesAreCutTo255Characters) {
  const std::string longName(300, 'x');
  table.SetSource(EventFile("Long \"PlaySound " + longName + "\"\n").Get());
  table.ResolveEvent("Long", lookup);
  ASSERT_EQ(lookups.size(), 1u);
  EXPECT_EQ(lookups[0].size(), 255u);
}

}  // namespace
}  // namespace zov::game

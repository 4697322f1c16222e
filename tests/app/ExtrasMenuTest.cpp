// The thumbnail grid and the music list over the synthetic extras scenes and catalogues, on
// the scripted pad of the memory-card host with the front end as a fake.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "app/ExtrasCatalogue.h"
#include "app/FrontendContext.h"
#include "app/MenuMode.h"
#include "app/MusicList.h"
#include "app/ThumbGrid.h"
#include "hud/TextObject.h"
#include "scene/NiNode.h"
#include "scene/NiStream.h"
#include "scene/NiSwitchNode.h"
#include "scene/NiTexturingProperty.h"
#include "tests/app/MemcardFlowHost.h"
#include "tests/fixtures/ExtrasFiles.h"
#include "tests/fixtures/RecordingGameSound.h"

namespace zov::game::app::testing {
namespace {

// Loading a sample that is loaded already gives its handle again, as the sound engine does.
class SharedSound : public fixtures::RecordingGameSound {
 public:
  SampleHandle LoadSound(const std::string& name, bool streamed) override {
    auto it = handles.find(name);
    if (it != handles.end()) return it->second;
    // Names are not taken out again on an unload, so a name keeps its first handle for the whole
    // test.
    return handles[name] = RecordingGameSound::LoadSound(name, streamed);
  }
  std::map<std::string, SampleHandle> handles;
};

TEST(ThumbGridMoveTest, MovesAcrossTheGrid) {
  struct Case {
    int selection;
    int count;
    int direction;
    int expected;
  };
  // The grid has five columns. Left and right wrap within the row, also in a short last row: from
  // 5 of 7 left goes to 6, from 11 of 12 right goes to 10. Up stays put in the top row. Down onto
  // a cell past the end takes the last entry, so 8 of 12 goes to 11 and not 13, while 10 of 12 is
  // already in the last row and stays.
  const Case cases[] = {
      {8, 12, ExtrasMenu::kDown, 11},  {10, 12, ExtrasMenu::kDown, 10}, {5, 10, ExtrasMenu::kDown, 9},
      {2, 12, ExtrasMenu::kDown, 7},   {5, 12, ExtrasMenu::kLeft, 9},   {5, 7, ExtrasMenu::kLeft, 6},
      {6, 12, ExtrasMenu::kLeft, 5},   {11, 12, ExtrasMenu::kRight, 10}, {4, 12, ExtrasMenu::kRight, 0},
      {3, 12, ExtrasMenu::kUp, 3},     {8, 12, ExtrasMenu::kUp, 3},     {0, 1, ExtrasMenu::kLeft, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ThumbGrid::Move(c.selection, c.count, c.direction), c.expected)
        << c.selection << " of " << c.count << " direction " << c.direction;
  }
}

// Runs the real screens over the host's in-memory files, driven by its scripted pad. A test may
// first change the files, then builds a screen with Make, shows it with Open and works it with
// Press and Run.
class ExtrasMenuTest : public ::testing::Test {
 protected:
  ExtrasMenuTest() {
    for (auto& [name, bytes] : fixtures::ExtrasFiles()) host.files[name] = bytes;
    host.app->sound = &sound;
    host.InFrontend();
  }
  // Replaces the catalogue text in the host's files; the tests do this before they make a screen.
  void Catalogue(const std::vector<fixtures::UnlockSection>& sections) {
    const std::string text = fixtures::UnlockTxt(sections);
    host.files["menu/extras/unlock.txt"] = std::vector<std::uint8_t>(text.begin(), text.end());
  }
  // `n` entries "<key><i>=<file><i>.<extension>" in one section.
  static fixtures::UnlockSection Many(const std::string& section, const std::string& key, const std::string& extension,
                                      int n) {
    fixtures::UnlockSection out{section, {}};
    for (int i = 0; i < n; ++i) out.pairs.push_back(key + std::to_string(i) + "=f" + std::to_string(i) + "." + extension);
    return out;
  }
  // Builds a screen from one of the scene files, after giving the catalogue the thumbnails of the
  // thumbs file. The stream ends with this function, so the screen has to hold on to the nodes it
  // needs. The screen gets a plain pointer to the app and must be destroyed before the host.
  template <class Screen>
  std::unique_ptr<Screen> Make(const char* file) {
    const std::vector<std::uint8_t>& bytes = host.files.at(file);
    ni::NiStream stream;
    EXPECT_TRUE(stream.Load(bytes.data(), bytes.size()));
    auto thumbs = host.files.at("menu\\extras\\thumbs.nif");
    ni::NiStream thumbStream;
    EXPECT_TRUE(thumbStream.Load(thumbs.data(), thumbs.size()));
    host.app->extras->AddThumbnails(thumbStream);
    return std::make_unique<Screen>(host.app.get(), stream);
  }
  // Shows the screen and runs its enter animation out.
  void Open(ExtrasMenu& screen, int kind) {
    screen.Show(kind);
    Run(screen, 40);
    // A screen with no current animation has finished entering. A failure here returns from this
    // helper only, and the test itself goes on.
    ASSERT_EQ(screen.current.Get(), nullptr);
  }
  void Tick(ExtrasMenu& screen) {
    // The host goes first, so that the screen updates within the frame the host has just begun.
    host.Tick();
    screen.Update();
  }
  void Run(ExtrasMenu& screen, int n) {
    for (int i = 0; i < n; ++i) Tick(screen);
  }
  // One press and its release, each held for one tick, so that the next call counts as a new
  // press. The D-pad is a set of bits in digital; A and B are pressure values, so they are passed
  // as an index and pressed fully at 255, with -1 for none. Each call also moves the cool-downs on
  // by two ticks.
  void Press(ExtrasMenu& screen, std::uint16_t digital, int analog = -1) {
    if (analog >= 0) host.pad.analog[analog] = 255;
    host.pad.buttons = digital;
    Tick(screen);
    host.pad = input::GamepadState{};
    Tick(screen);
  }
  int Count(const std::string& entry) const { return static_cast<int>(std::count(sound.log.begin(), sound.log.end(), entry)); }

  SharedSound sound;  // outlives the host, whose panels unload through it
  FlowHost host;
};

TEST_F(ExtrasMenuTest, HeldDirectionsRepeatEveryQuarterSecondAndAnotherActsAtOnce) {
  // Twenty entries fill four rows of five, one row more than the grid shows, so only the down
  // arrow is lit at first.
  Catalogue({Many("always", "M", "avi", 20)});
  auto grid = Make<ThumbGrid>("menu/extras/Extra_A.nif");
  Open(*grid, 1);
  ASSERT_EQ(grid->entries.size(), 20u);
  EXPECT_EQ(grid->arrowDown->childIndex, 1);
  EXPECT_EQ(grid->arrowUp->childIndex, 0);
  host.pad.buttons = input::kPadDpadRight;
  // Notes the ticks on which the selection moved. With the button held it moves at 0, 16 and 32;
  // the next move would come at 48, after the 40 ticks.
  std::vector<int> moves;
  for (int i = 0; i < 40; ++i) {
    const int before = grid->selection;
    Tick(*grid);
    if (grid->selection != before) moves.push_back(i);
  }
  ASSERT_EQ(moves.size(), 3u);
  EXPECT_EQ(moves[0], 0);
  EXPECT_EQ(moves[1] - moves[0], 16);
  // Only 8 ticks have passed since the last move, less than the 16 of a repeat, so a move on this
  // tick shows that a new direction does not wait.
  host.pad.buttons = input::kPadDpadDown;
  const int before = grid->selection;
  Tick(*grid);
  EXPECT_EQ(grid->selection, before + 5);
  host.pad = {};
  Tick(*grid);
  // Down to the fourth row: the grid scrolls a row and both arrows show.
  Press(*grid, input::kPadDpadDown);
  // The selection has gone 3, 8, 13 and now 18. That is the fourth row, so the top moves to 5 and
  // the grid shows entries 5 to 19.
  Press(*grid, input::kPadDpadDown);
  EXPECT_EQ(grid->top, 5);
  EXPECT_EQ(grid->arrowUp->childIndex, 1);
  EXPECT_EQ(grid->arrowDown->childIndex, 0);  // 15 entries from top 5 all fit
}

TEST_F(ExtrasMenuTest, ALockedEntryShowsTheDefaultPictureAndTheLockedTitle) {
  auto grid = Make<ThumbGrid>("menu/extras/Extra_A.nif");
  Open(*grid, 3);  // art1 (always), art2 (Level1-1, locked)
  ASSERT_EQ(grid->entries.size(), 2u);
  EXPECT_EQ(grid->labelKey, "EXTRA_ART_1");
  // The picture that a cell of the first row shows at present, or null if it has none.
  const auto& base = [&](int c) { return grid->cellProperties[0][c]->maps[ni::NiTexturingProperty::kBaseMap].texture.Get(); };
  ASSERT_NE(grid->entries[0]->thumbnail.Get(), nullptr);
  EXPECT_EQ(base(0), grid->entries[0]->thumbnail.Get());
  // The locked entry keeps its own thumbnail, but the cell shows the default picture in its place.
  // The cell after the last entry has no picture and is culled.
  EXPECT_EQ(base(1), grid->defaultTexture.Get());
  EXPECT_EQ(base(2), nullptr);
  EXPECT_NE(grid->cells[0][2]->flags & ni::NiAVObject::kAppCulled, 0);
  EXPECT_EQ(grid->cells[1][0]->childIndex, 0);  // a row-2 cell named without the underscore
  Press(*grid, input::kPadDpadRight);
  EXPECT_EQ(grid->labelKey, "EXTRA_LOCKED");
  // Starts the log anew, so that the count below covers the refused accept alone.
  sound.log.clear();
  Press(*grid, 0, input::kPadA);
  EXPECT_EQ(Count("play " + std::to_string(grid->limitSound)), 1);
  EXPECT_EQ(grid->viewer, nullptr);

  // Finished with every Quibbet, the level's pictures open at the next Show.
  host.app->levelProgress.slots[LevelSlot("Level1-1")].allCollected = 1;
  Open(*grid, 3);
  // This reaches the second entry only if Show has put the selection back on the first: with two
  // entries, right from the second would wrap round to the first.
  Press(*grid, input::kPadDpadRight);
  EXPECT_EQ(grid->labelKey, "EXTRA_ART_2");
  EXPECT_EQ(base(1), grid->entries[1]->thumbnail.Get());
}

TEST_F(ExtrasMenuTest, TitlesWhoseNodeIsMissingAreNotWritten) {
  auto grid = Make<ThumbGrid>("menu/extras/Extra_A.nif");
  auto list = Make<MusicList>("menu/extras/Extra_B.nif");
  // Takes the title nodes away after the screens are built, as if the scenes had none.
  grid->headline = nullptr;
  grid->labelNode = nullptr;
  list->headline = nullptr;
  Open(*grid, 3);
  Open(*list, 2);
  ASSERT_TRUE(grid->labels && list->labels);
  EXPECT_TRUE(grid->labels->strings.empty());
  EXPECT_EQ(grid->labelId, 0);
  EXPECT_EQ(list->labels->strings.size(), list->entries.size()) << "the rows' titles only";
  for (const TextObject::StringEntry& entry : list->labels->strings) {
    // Each title that was written hangs under a node; a title for a missing node would have no
    // parent.
    EXPECT_NE(entry.shape->GetParent(), nullptr);
  }
}

TEST_F(ExtrasMenuTest, AcceptCoolsDownForOneAndAHalfSecondsAndTheViewerForHalfASecond) {
  // Opens the level's section as well, so no accept in this test is refused because of a lock.
  host.app->extras->unlockAll = true;  // the cheat
  auto grid = Make<ThumbGrid>("menu/extras/Extra_A.nif");
  Open(*grid, 3);
  Press(*grid, 0, input::kPadA);
  ASSERT_NE(grid->viewer, nullptr);
  Press(*grid, 0, input::kPadB);  // within 1.5 s of the accept
  EXPECT_NE(grid->viewer, nullptr);
  // Lets the 1.5 seconds since the accept run out, so that Back is taken again.
  Run(*grid, 90);
  Press(*grid, 0, input::kPadB);
  EXPECT_EQ(grid->viewer, nullptr);
  Press(*grid, 0, input::kPadA);  // within 0.5 s of closing the viewer
  EXPECT_EQ(grid->viewer, nullptr);
  Run(*grid, 30);
  Press(*grid, 0, input::kPadA);
  EXPECT_NE(grid->viewer, nullptr);

  // A movie: Back during it waits out the cool-down, then stops it, and the front-end
  // music comes back with another 1.5 s before the next accept.
  Run(*grid, 90);
  Press(*grid, 0, input::kPadB);
  ASSERT_EQ(grid->viewer, nullptr);
  // Changes the same grid from pictures to movies. The 40 ticks of Open also outlast the half
  // second that follows the closing of the viewer.
  Open(*grid, 1);
  // The music has to be playing first, or its instance going to 0 for the movie and coming back
  // afterwards would prove nothing.
  host.frontend->StartMusic();
  ASSERT_NE(host.frontend->musicInstance, 0u);
  Press(*grid, 0, input::kPadA);
  ASSERT_TRUE(grid->movie);
  EXPECT_TRUE(host.app->IsMoviePlaying());
  EXPECT_EQ(host.frontend->musicInstance, 0u);
  Press(*grid, 0, input::kPadB);
  EXPECT_TRUE(host.app->IsMoviePlaying());
  Run(*grid, 90);
  Press(*grid, 0, input::kPadB);
  EXPECT_FALSE(grid->movie);
  EXPECT_NE(host.frontend->musicInstance, 0u);
  // Slightly under the full 1.5 seconds, because the press ends with a further tick after the one
  // that stopped the movie.
  EXPECT_GT(grid->coolDown, 1.4f);
}

TEST_F(ExtrasMenuTest, TheMusicListShowsOnlyUnlockedTracksAndKeepsTheFrontEndSample) {
  auto list = Make<MusicList>("menu/extras/Extra_B.nif");
  // The sample the front end loads for its music when it starts.
  host.frontend->musicSample = sound.LoadSound("sounds/Music/01 - front-end.wav", true);
  host.frontend->StartMusic();
  Open(*list, 2);
  ASSERT_EQ(list->entries.size(), 1u);  // the harbour track is locked
  EXPECT_EQ(list->entries[0]->key, "EXTRA_TRACK_1");
  EXPECT_EQ(list->downArrow->childIndex, 0);

  // Makes the fake report that sounds are still playing; otherwise the list would take the track
  // as ended on its next tick.
  sound.playing = true;
  Press(*list, 0, input::kPadA);
  ASSERT_NE(list->trackInstance, 0u);
  // The track and the front-end music are the same file, so loading it again gives the same
  // handle.
  EXPECT_EQ(list->trackSample, host.frontend->musicSample);
  EXPECT_EQ(host.frontend->musicInstance, 0u);
  EXPECT_EQ(list->playStop->childIndex, 1);
  // Counts every stop in the log, whatever its instance. Accepting the track has already stopped
  // the front-end music, so the checks compare with the number before Back.
  const auto stops = [&] { return std::count_if(sound.log.begin(), sound.log.end(), [](const std::string& e) { return e.rfind("stop ", 0) == 0; }); };
  const auto before = stops();
  Press(*list, 0, input::kPadB);  // within 0.5 s
  EXPECT_EQ(stops(), before);
  Run(*list, 30);
  Press(*list, 0, input::kPadB);
  EXPECT_EQ(stops(), before + 1);
  // The fake goes on reporting a playing sound until this is cleared; by the next tick the list
  // must have let go of the track.
  sound.playing = false;
  Tick(*list);
  EXPECT_EQ(list->trackInstance, 0u);
  // The front end still uses this sample for its music, so the list must not unload it when the
  // track ends.
  EXPECT_EQ(Count("unload " + std::to_string(host.frontend->musicSample)), 0);
  EXPECT_EQ(list->playStop->childIndex, 0);

  // Back on the idle list plays the leave animation; the hidden list restarts the music.
  Press(*list, 0, input::kPadB);
  EXPECT_TRUE(list->closing);
  Run(*list, 40);
  EXPECT_FALSE(list->visible);
  EXPECT_NE(host.frontend->musicInstance, 0u);
}

TEST_F(ExtrasMenuTest, TheMusicListArrowShowsPastFourTracks) {
  Catalogue({Many("always", "T", "wav", 6)});
  auto list = Make<MusicList>("menu/extras/Extra_B.nif");
  Open(*list, 2);
  EXPECT_EQ(list->downArrow->childIndex, 1);
  EXPECT_EQ(list->rows[0]->childIndex, 1);
  // Five steps take the selection from 0 to 5. Four rows are shown, so the top ends at 5 - 3 = 2,
  // and with entries 2 to 5 in view only the up arrow stays lit.
  for (int i = 0; i < 5; ++i) Press(*list, input::kPadDpadDown);
  EXPECT_EQ(list->selection, 5);
  EXPECT_EQ(list->top, 2);
  EXPECT_EQ(list->downArrow->childIndex, 0);
  EXPECT_EQ(list->upArrow->childIndex, 1);
  EXPECT_EQ(list->rows[3]->childIndex, 1);  // a row named "box4"
}

TEST_F(ExtrasMenuTest, AnEmptyCatalogueClosesTheScreenAfterItsEnterAnimation) {
  host.files.erase("menu/extras/unlock.txt");
  auto grid = Make<ThumbGrid>("menu/extras/Extra_A.nif");
  grid->Show(1);
  // No button is pressed in these ticks: with no entries the screen has to hide by itself.
  Run(*grid, 40);
  EXPECT_FALSE(grid->visible);
}

}  // namespace
}  // namespace zov::game::app::testing

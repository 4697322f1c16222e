/*
 * Tests the search for a usable copy of the game: a remembered path first, then candidates next to
 * the program, then a file dialog that repeats while the user agrees to pick again. Most tests
 * script a FinderScene, whose callbacks stand in for the desktop and log what the finder asked,
 * and then compare that log, the returned path and the bytes of the settings file. FakeDialog
 * replaces the lower layer, SDL's dialog function, and answers from a second thread, so the
 * handover between threads is exercised too. The last test runs the real path validator on small
 * archives and executables built in a temporary folder.
 */
#include "shell/GameFinder.h"

#include "shell/Settings.h"
#include "tests/fixtures/ArchiveBuilder.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/XbeBuilder.h"
#include "tests/shell/HeadlessSdl.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

using namespace zov::platform;
namespace fs = std::filesystem;
using zov::fixtures::ReadFileBytes;
using zov::fixtures::TempDir;
using zov::fixtures::WriteFile;

std::string ReadText(const fs::path& path) {
  // Returns the file's bytes as a string, so the expectations can tell "\r\n" from "\n".
  const auto bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// A game folder as far as the finder can tell: it holds a default.xbe.
void MakeGameFolder(const fs::path& folder, const std::string& xbeName = "default.xbe") {
  // The content is a dummy: these tests decide what is usable through their own validators. The
  // name parameter lets a test vary the letter case.
  WriteFile(folder / xbeName, "xbe");
}

// A scripted desktop and a validator that accepts a fixed set of paths, recording all it sees.
struct FinderScene {
  // Must stay the first member, since program and settings are initialised from it in declaration
  // order.
  TempDir dir;
  fs::path program = dir / "program";
  // The constructor creates the program folder but not this file or its parent, so the file
  // existing after a search means that the finder saved a pick.
  fs::path settings = dir / "prefs" / "settings.ini";
  std::set<std::string> good;
  std::vector<std::string> validated;
  std::vector<std::string> boxes;
  std::vector<fs::path> picks;  // what the dialog returns, in turn
  // Doubles as the dialog counter: its size after the push selects the entry of picks to return.
  std::vector<fs::path> pickLocations;
  std::vector<bool> answers;    // the warning box's answers, in turn
  int quitInDialog = -1;        // a quit signal ends the dialog with this index (0 first)
  int dialogs = 0;
  bool quit = false;

  FinderScene() { fs::create_directories(program); }

  GameValidator Validator() {
    // Captures this, as the Host() callbacks do, so the scene must outlive the returned function
    // and stay at the same address. The path is logged before it is judged, so rejected paths show
    // up in validated too.
    return [this](const std::string& path, std::string& error) {
      validated.push_back(path);
      if (good.count(path)) return true;
      error = "not a game";
      return false;
    };
  }
  GameFinderHost Host() {
    GameFinderHost host;
    host.settingsPath = settings;
    host.programFolder = program;
    host.pickGameFile = [this](const fs::path& location) {
      // Logged before the quit check, so a chooser that a quit closes still counts as opened.
      pickLocations.push_back(location);
      if (QuitHere()) return fs::path();
      // Once the script runs out, an empty path plays the part of a cancelled dialog. With one
      // scripted pick, the second opening has size 2 > 1 and returns empty.
      if (pickLocations.size() > picks.size()) return fs::path();
      return picks[pickLocations.size() - 1];
    };
    host.showCandidateError = [this](const std::string& text) {
      boxes.push_back("error: " + text);
      // This callback returns nothing, so the finder can learn of a quit here only through
      // quitSignalled.
      QuitHere();
    };
    host.askPickAnother = [this](const std::string& text) {
      boxes.push_back("warning: " + text);
      // A quit wins over the scripted answer, which then stays unused in answers.
      if (QuitHere()) return false;
      // With no answer left the box declines, so a search that fails unexpectedly ends instead of
      // looping.
      if (answers.empty()) return false;
      const bool answer = answers.front();
      answers.erase(answers.begin());
      return answer;
    };
    host.quitSignalled = [this] { return quit; };
    return host;
  }
  bool QuitHere() {
    // Must run exactly once per dialog shown, because dialogs is the index of the current one. It
    // compares before counting: with quitInDialog 1, the first dialog compares 0 and goes on, the
    // second compares 1 and quits. Once set, quit stays set, and -1 never matches.
    quit = quit || dialogs == quitInDialog;
    ++dialogs;
    return quit;
  }
  std::string Locate() { return LocateGameData(Validator(), Host()); }
};

std::vector<std::string> Names(const std::vector<fs::path>& paths, const fs::path& base) {
  std::vector<std::string> names;
  // Keeps the order of the candidates, which is part of what the caller checks. The conversion is
  // purely lexical and does not touch the disk.
  for (const fs::path& p : paths) names.push_back(p == base ? "." : p.lexically_relative(base).string());
  return names;
}

TEST(GameFinderTest, CandidatesNextToTheProgram) {
  struct Case {
    std::vector<std::string> files;  // "name/" is a folder
    std::vector<std::string> expected;
  };
  // The second row shows the ranking: the single image, the folder with the game's name in
  // whatever case, one other folder, then the program folder itself. Both alpha and beta hold an
  // xbe there, but only alpha, first by name, is offered.
  const Case cases[] = {
      {{}, {}},
      {{"game.ISO", "beta/default.xbe", "alpha/DEFAULT.XBE", "ZenTrova/default.xbe", "default.xbe", "empty/"},
       {"game.ISO", "ZenTrova", "alpha", "."}},
      {{"a.iso", "b.iso", "alpha/default.xbe"}, {"alpha"}},     // two images: neither is offered
      {{"zentrova/readme.txt", "beta/default.xbe"}, {"beta"}},  // no xbe: the named folder is skipped
      {{"z.iso/", "x.iso.txt", "default.xbe/"}, {}},            // a folder named .iso, a folder named default.xbe
      {{"one.iso", "zentrova/default.xbe"}, {"one.iso", "zentrova"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const std::string& f : c.files) {
      if (f.back() == '/') {
        fs::create_directories(dir / f);
      } else {
        WriteFile(dir / f, "x");
      }
    }
    EXPECT_EQ(Names(FindGameCandidates(dir.Path()), dir.Path()), c.expected) << c.files.size();
  }
  // A folder that can't be listed yields no candidates rather than an exception.
  EXPECT_TRUE(FindGameCandidates("/nonexistent/folder").empty());
}

TEST(GameFinderTest, RememberedPathComesFirstAndAFailingOneIsPassedOverSilently) {
  {
    FinderScene scene;
    MakeGameFolder(scene.dir / "copy");
    MakeGameFolder(scene.program / "zentrova");
    const std::string remembered = (scene.dir / "copy").string();
    WriteFile(scene.settings, "disc=" + remembered + "\r\n");
    // Both copies are acceptable, so the single entry expected in validated proves that the search
    // stops at the remembered one.
    scene.good = {remembered, (scene.program / "zentrova").string()};
    EXPECT_EQ(scene.Locate(), remembered);
    EXPECT_EQ(scene.validated, std::vector<std::string>{remembered});
    EXPECT_TRUE(scene.pickLocations.empty());
    EXPECT_EQ(ReadText(scene.settings), "disc=" + remembered + "\r\n");
  }
  // Gone, then present but no game: neither shows a box, the next candidate wins.
  for (bool exists : {false, true}) {
    FinderScene scene;
    const fs::path remembered = scene.dir / "old copy";
    if (exists) fs::create_directories(remembered);
    WriteFile(scene.settings, "disc=" + remembered.string() + "\n");
    MakeGameFolder(scene.program / "zentrova");
    const std::string next = (scene.program / "zentrova").string();
    scene.good = {next};
    EXPECT_EQ(scene.Locate(), next);
    std::vector<std::string> expected = {next};
    // A remembered path that is gone never reaches the validator. One that exists is validated
    // first and fails, giving {remembered, next}.
    if (exists) expected.insert(expected.begin(), remembered.string());
    EXPECT_EQ(scene.validated, expected);
    EXPECT_TRUE(scene.boxes.empty());
    // The file was written with "\n" while the finder saves with "\r\n", so even rewriting the
    // same path would show up here.
    EXPECT_EQ(ReadText(scene.settings), "disc=" + remembered.string() + "\n");  // only a dialog pick is remembered
  }
}

TEST(GameFinderTest, FailingCandidatesShowOneBoxEachThenTheDialogRuns) {
  FinderScene scene;
  WriteFile(scene.program / "game.iso", "x");
  MakeGameFolder(scene.program / "Zentrova");
  MakeGameFolder(scene.program);
  // No picks are scripted, so the dialog that follows the three error boxes counts as cancelled
  // and the result is empty.
  EXPECT_EQ(scene.Locate(), "");
  const std::vector<std::string> tried = {(scene.program / "game.iso").string(),
                                          (scene.program / "Zentrova").string(), scene.program.string()};
  EXPECT_EQ(scene.validated, tried);
  // Stops the test on a wrong count, because boxes[0] is read next.
  ASSERT_EQ(scene.boxes.size(), 3u);
  EXPECT_EQ(scene.boxes[0], "error: Found " + tried[0] + " next to the game, but it can't be used:\n\nnot a game");
  EXPECT_EQ(scene.pickLocations, std::vector<fs::path>{scene.program});
  EXPECT_FALSE(fs::exists(scene.settings));
}

TEST(GameFinderTest, DialogPicksAreRememberedOnlyWhenUsable) {
  FinderScene scene;
  const fs::path bad = scene.dir / "bad.iso";
  const fs::path good = scene.dir / "good.iso";
  scene.good = {good.string()};
  // The run goes: bad.iso is rejected, the warning box answers true, the chooser opens again, and
  // good.iso is accepted and saved.
  scene.picks = {bad, good};
  scene.answers = {true};
  EXPECT_EQ(scene.Locate(), good.string());
  ASSERT_EQ(scene.boxes.size(), 1u);
  EXPECT_EQ(scene.boxes[0],
            "warning: That one can't be used:\n\nnot a game\n\nThe game needs your own Zentrova (Xbox, NTSC-U or "
            "PAL) disc image (.iso), or the default.xbe of the extracted disc.");
  EXPECT_EQ(scene.pickLocations.size(), 2u);
  EXPECT_EQ(ReadText(scene.settings), "disc=" + good.string() + "\r\n");

  // Giving up in the warning box, or cancelling the dialog again, ends the search.
  for (bool pickAnother : {false, true}) {
    FinderScene quitter;
    quitter.picks = {bad};
    quitter.answers = {pickAnother};
    EXPECT_EQ(quitter.Locate(), "");
    // Answering true opens a second chooser, which finds the script used up and cancels, hence 2.
    // Answering false ends the search after the first.
    EXPECT_EQ(quitter.pickLocations.size(), pickAnother ? 2u : 1u);
    EXPECT_FALSE(fs::exists(quitter.settings));
  }
}

// A quit signal ends whichever dialog is open, and the search with it: no other dialog
// opens, and nothing is remembered.
TEST(GameFinderTest, AQuitSignalInAnyDialogEndsTheSearch) {
  struct Case {
    const char* name;
    int quitInDialog;
    std::vector<std::string> boxes;  // their kinds, in order
    std::size_t picks;
  };
  // Without a quit: the error box about the bad copy next to the program, the chooser (a bad
  // pick), the warning box (pick another), the chooser again (a good pick).
  const Case cases[] = {
      {"none", -1, {"error", "warning"}, 2},
      {"error box", 0, {"error"}, 0},
      {"chooser", 1, {"error"}, 1},
      {"warning box", 2, {"error", "warning"}, 1},
      {"second chooser", 3, {"error", "warning"}, 2},
  };
  for (const Case& c : cases) {
    FinderScene scene;
    MakeGameFolder(scene.program / "zentrova");
    scene.picks = {scene.dir / "bad.iso", scene.dir / "good.iso"};
    scene.good = {(scene.dir / "good.iso").string()};
    // The script always leads to good.iso, so in the rows with a quit only the signal can explain
    // the empty result.
    scene.answers = {true};
    scene.quitInDialog = c.quitInDialog;
    const std::string found = scene.Locate();
    EXPECT_EQ(found, c.quitInDialog < 0 ? (scene.dir / "good.iso").string() : "") << c.name;
    std::vector<std::string> kinds;
    // The scene prefixes its box texts with their kind, so the part before the first colon is
    // "error" or "warning".
    for (const std::string& box : scene.boxes) kinds.push_back(box.substr(0, box.find(':')));
    EXPECT_EQ(kinds, c.boxes) << c.name;
    EXPECT_EQ(scene.pickLocations.size(), c.picks) << c.name;
    EXPECT_EQ(fs::exists(scene.settings), c.quitInDialog < 0) << c.name;
  }
}

// A file dialog stand-in that answers from another thread, as desktop dialogs may.
struct FakeDialog {
  // The state is static because Show is passed as a plain function pointer and can't capture
  // anything. The answering thread reads files, so change it only after Pick has returned.
  static inline std::vector<std::string> files;  // empty: cancelled
  static inline std::thread answer;
  static inline std::string location, title;
  static inline std::vector<std::pair<std::string, std::string>> filters;

  static void SDLCALL Show(SDL_FileDialogType type, SDL_DialogFileCallback callback, void* userdata,
                           SDL_PropertiesID props) {
    EXPECT_EQ(type, SDL_FILEDIALOG_OPENFILE);
    // Copied into strings because the test reads them after the dialog call is over. The ""
    // default avoids building a string from null when the property is unset.
    location = SDL_GetStringProperty(props, SDL_PROP_FILE_DIALOG_LOCATION_STRING, "");
    title = SDL_GetStringProperty(props, SDL_PROP_FILE_DIALOG_TITLE_STRING, "");
    const auto* list =
        static_cast<const SDL_DialogFileFilter*>(SDL_GetPointerProperty(props, SDL_PROP_FILE_DIALOG_FILTERS_POINTER, nullptr));
    filters.clear();
    for (Sint64 i = 0; list && i < SDL_GetNumberProperty(props, SDL_PROP_FILE_DIALOG_NFILTERS_NUMBER, 0); ++i) {
      filters.emplace_back(list[i].name, list[i].pattern);
    }
    // Show returns at once and the callback comes about 30 ms later, so PickGameFile has to wait
    // for it.
    answer = std::thread([callback, userdata] {
      SDL_Delay(30);
      std::vector<const char*> list;
      for (const std::string& f : files) list.push_back(f.c_str());
      // SDL file lists end with a null entry. The pointers borrow from files and the local vector,
      // so the callback must copy what it keeps.
      list.push_back(nullptr);
      callback(userdata, files.empty() ? nullptr : list.data(), -1);
    });
  }
  static fs::path Pick(const fs::path& location) {
    fs::path picked = PickGameFile(location, Show);
    // Needed before the next Show, since assigning to a thread that is still joinable terminates
    // the program. Joining would throw if Show had never started one.
    answer.join();
    return picked;
  }
};

TEST(GameFinderTest, PickedPathsWithAnyCharactersArePlainPaths) {
  ASSERT_TRUE(zov::testing::StartHeadlessSdl());
  FinderScene scene;
  // Quotes, spaces, a non-ASCII letter and shell syntax must all come through unchanged, both from
  // the dialog and through the settings file.
  const fs::path folder = Utf8ToPath((scene.dir / "my games ä 'q\" $(touch pwned); `id` & |").string());
  MakeGameFolder(folder, "DEFAULT.XBE");
  FakeDialog::files = {PathToUtf8(folder / "DEFAULT.XBE")};

  GameFinderHost host = scene.Host();
  // Replaces just the chooser; the boxes and the quit signal still come from the scene.
  host.pickGameFile = FakeDialog::Pick;
  const GameValidator validator = [](const std::string& path, std::string& error) {
    error = "no default.xbe";
    return HasDefaultXbe(path);
  };
  // The dialog returned the xbe file, but the result, and the path saved below, is the folder
  // holding it.
  EXPECT_EQ(LocateGameData(validator, host), folder.native());
  EXPECT_EQ(FakeDialog::location, PathToUtf8(scene.program));
  EXPECT_EQ(FakeDialog::title, "Select your Zentrova (Xbox) disc image");
  const std::vector<std::pair<std::string, std::string>> filters = {
      {"Zentrova (Xbox) disc image (*.iso)", "iso"},
      {"Extracted disc folder (its default.xbe)", "xbe"},
      {"All files", "*"}};
  EXPECT_EQ(FakeDialog::filters, filters);
  EXPECT_EQ(ReadText(scene.settings), "disc=" + PathToUtf8(folder) + "\r\n");

  // The next start finds it remembered, without a dialog.
  host.pickGameFile = [](const fs::path&) {
    ADD_FAILURE() << "no dialog expected";
    return fs::path();
  };
  EXPECT_EQ(LocateGameData(validator, host), folder.native());
  // Had the path gone through a shell, its $(touch pwned) part could have left this file behind.
  EXPECT_FALSE(fs::exists(scene.dir / "pwned"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

TEST(GameFinderTest, DialogResults) {
  ASSERT_TRUE(zov::testing::StartHeadlessSdl());
  // The test creates none of these paths, so the outcome rests on the text alone. A file name
  // equal to default.xbe in any case gives its folder, without the doubled slash, while
  // default.xbe.iso is a different name and stays whole.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, ""},                                          // cancelled
      {{"/games/Z.iso", "/games/other.iso"}, "/games/Z.iso"},  // only the first file counts
      {{"/games/copy/default.xbe"}, "/games/copy"},
      {{"/games/copy//Default.Xbe"}, "/games/copy"},
      {{"/games/copy/default.xbe.iso"}, "/games/copy/default.xbe.iso"},
  };
  for (const auto& [files, expected] : cases) {
    FakeDialog::files = files;
    EXPECT_EQ(FakeDialog::Pick("/start").native(), expected);
  }
  // The real SDL dialog with no desktop to answer gives nothing, promptly.
  EXPECT_TRUE(PickGameFile("/").empty());
}

TEST(GameFinderTest, HandoverFromAnotherThread) {
  FileDialogHandover handover;
  const char* files[] = {"/a b/c.iso", nullptr};
  // Joined before the fields are read, so the checks can't race with the callback.
  std::thread([&] { OnFileDialogDone(&handover, files, 0); }).join();
  EXPECT_TRUE(handover.done);
  EXPECT_EQ(handover.path, "/a b/c.iso");

  FileDialogHandover failed;
  // A null list must still set done, or a caller waiting on it would never return; the path stays
  // empty.
  OnFileDialogDone(&failed, nullptr, -1);
  EXPECT_TRUE(failed.done);
  EXPECT_EQ(failed.path, "");
}

}  // namespace

// The validator main hands the finder: a copy is usable only when it opens and its
// default.xbe is one of the accepted builds.
TEST(ValidateGamePathTest, AcceptsOnlyAUsableCopy) {
  TempDir dir;
  zov::fixtures::ArchiveBuilder archive;
  archive.AddFile("a.txt", {1});
  WriteFile(dir / "good/sysNTSC.img", archive.Build());
  WriteFile(dir / "good/default.xbe", zov::fixtures::XbeBuilder().PlaceU32(0x20000, 1).Build());
  // Both noxbe and badxbe get the same archive as good, so the xbe alone accounts for their
  // different results.
  WriteFile(dir / "noxbe/sysNTSC.img", archive.Build());
  WriteFile(dir / "badxbe/sysNTSC.img", archive.Build());
  WriteFile(dir / "badxbe/default.xbe", std::string("MZ"));
  std::string error;
  EXPECT_TRUE(ValidateGamePath((dir / "good").string(), error)) << error;
  EXPECT_FALSE(ValidateGamePath((dir / "noxbe").string(), error));
  EXPECT_EQ(error, kMissingXbeText);
  EXPECT_FALSE(ValidateGamePath((dir / "badxbe").string(), error));
  EXPECT_EQ(error, "default.xbe: not an XBE file");
  // This folder was never created. The exact message is left open; there just has to be one.
  EXPECT_FALSE(ValidateGamePath((dir / "missing").string(), error));
  EXPECT_FALSE(error.empty());
}

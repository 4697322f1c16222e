// The catalogue of unlockable extras read from small catalogue texts and from the synthetic
// game's files.
#include <gtest/gtest.h>

#include <cstring>

#include "app/ExtrasCatalogue.h"
#include "gamedata/TextDatabase.h"
#include "scene/NiSourceTexture.h"
#include "scene/NiStream.h"
#include "shell/App.h"
#include "tests/fixtures/ExtrasFiles.h"
#include "tests/fixtures/FlowGameCopy.h"
#include "tests/fixtures/TestGameCopy.h"
#include "world/LevelData.h"

namespace zov::game::app {
namespace {

using Files = std::map<std::string, std::vector<std::uint8_t>>;

// An App that reads its files from a map in memory, so a test can leave out or replace a file by
// editing the map it passes in. The reader holds a pointer to this host, so a host must stay where
// it was built: a moved one would still read the old object's files.
struct CatalogueHost {
  explicit CatalogueHost(Files filesIn = fixtures::ExtrasFiles()) : files(std::move(filesIn)) {
    AppServices services;
    services.readFile = [this](const std::string& name, std::vector<std::uint8_t>& out) {
      // Names are matched exactly, with case and slashes as they stand in the map. A name that is
      // not there returns false and leaves the output untouched, which is how a missing file looks
      // to the app.
      auto it = files.find(name);
      if (it == files.end()) return false;
      out = it->second;
      return true;
    };
    app = std::make_unique<App>(std::move(services));
    app->textDatabase = std::make_unique<TextDatabase>(app->services.readFile);
  }
  ExtrasCatalogue& Catalogue() { return *app->extras; }
  // A thumbs file that names the catalogue's three pictures: they are taken from it by name,
  // before their own files.
  void AddThumbnails() {
    const std::vector<std::uint8_t> bytes = fixtures::TextureNamesNif({"art1.tga", "video.tga", "audio.tga"});
    ni::NiStream stream;
    ASSERT_TRUE(stream.Load(bytes.data(), bytes.size()));
    Catalogue().AddThumbnails(stream);
  }

  // Declared before the app so that it is destroyed after it: the app's reader looks into this
  // map.
  Files files;
  std::unique_ptr<App> app;
};

// Sections as "name:key=file(stem,kind) ..." joined by " | ".
std::string Describe(const ExtrasCatalogue& catalogue) {
  std::string out;
  for (const auto& section : catalogue.sections) {
    if (!out.empty()) out += " | ";
    out += section->name + ":";
    for (const auto& entry : section->entries) {
      out += " " + entry->key + "=" + entry->file + "(" + entry->stem + "," + std::to_string(entry->kind) + ")";
      // Each description also checks that every entry points back to the section that holds it.
      EXPECT_EQ(entry->section, section.get());
    }
  }
  return out;
}

// Parse alone, without files: each text is read into a fresh catalogue and compared with its
// description, which shows the sections in order, duplicates included.
TEST(ExtrasCatalogueTest, ParsesSectionsPairsAndConditions) {
  struct Case {
    const char* text;
    bool ntsc;
    const char* language;
    bool complete;
    const char* expected;
  };
  // The kind follows the extension in either case: avi 1, wav 2, tga 3, anything else 0. The name
  // is split at its first dot, so clip.part.avi has the stem clip and kind 0. Conditions must all
  // hold: Europe drops a pair on NTSC, America drops it elsewhere, so a pair with both never
  // appears. An unknown condition such as Other drops nothing. Language puts the language in place
  // of %s, and drops the pair in italian.
  const Case cases[] = {
      {"[a]\"x.y=Intro.avi\"", true, "English", true, "a: x.y=Intro.avi(Intro,1)"},
      {"[a]\"m=A.AVI\" \"w=B.Wav\" \"p=C.TGA\" \"n=D\"", true, "English", true,
       "a: m=A.AVI(A,1) w=B.Wav(B,2) p=C.TGA(C,3) n=D(,0)"},
      {"[a]\"k=clip.part.avi\"", true, "English", true, "a: k=clip.part.avi(clip,0)"},
      {"[a]\"k=v.avi|Europe|America\" \"e=e.avi|Europe\" \"u=u.avi|America\"", true, "English", true,
       "a: u=u.avi(u,1)"},
      {"[a]\"k=v.avi|Europe|America\" \"e=e.avi|Europe\" \"u=u.avi|America\"", false, "English", true,
       "a: e=e.avi(e,1)"},
      {"[a]\"k=images/%s/p.tga|Language|America\" \"o=o.wav|Other\"", false, "German", true,
       "a: k=images/German/p.tga(images/German/p,3) o=o.wav(o,2)"},
      {"[a]\"k=images/%s/p.tga|Language\" \"o=o.wav\"", true, "italian", true, "a: o=o.wav(o,2)"},
      // Only the first %s takes the language; every other conversion stays text.
      {"[a]\"k=%n%s%s%d%%.wav|Language\"", true, "English", true, "a: k=%nEnglish%s%d%.wav(%nEnglish%s%d%,2)"},
      {"[s]\"a=1.wav\"[s]\"b=2.wav\"", true, "English", true, "s: a=1.wav(1,2) | s: b=2.wav(2,2)"},
      {"remark [a] text \"k=v.wav\" more text\n; note\n", true, "English", true, "a: k=v.wav(v,2)"},
      // A pair left open until the next section does not count there.
      {"[a]\"k=[b]\"x=y.wav\"", true, "English", true, "a: | b: x=y.wav(y,2)"},
      {"[a]\"k=v.wav\"[b", true, "English", false, "a: k=v.wav(v,2)"},
      {"[a]\"k=v.wav\" \"bad\" [b]\"x=y.wav\"", true, "English", false, "a: k=v.wav(v,2)"},
      {"[a]\"k=v.wav", true, "English", false, "a:"},
      {"no sections at all \"k=v\"", true, "English", true, ""},
  };
  for (const Case& c : cases) {
    // A new host for each case, because Parse adds to the sections that are there and the
    // description covers the whole catalogue.
    CatalogueHost host(Files{});
    host.app->isNtsc = c.ntsc;
    host.app->textDatabase->SetLanguage(c.language);
    // The result tells whether the text was read to its end without an error. What was read before
    // the error stays: after the pair "bad", which has no equals sign, section a keeps its first
    // entry and section b is never reached. A text with no section at all is complete and gives
    // nothing.
    EXPECT_EQ(host.Catalogue().Parse(*host.app, c.text), c.complete) << c.text;
    EXPECT_EQ(Describe(host.Catalogue()), c.expected) << c.text;
  }
}

TEST(ExtrasCatalogueTest, ValueIsCutTo511CharactersBeforeAndAfterTheLanguage) {
  CatalogueHost host(Files{});
  host.app->textDatabase->SetLanguage("A-language-of-twenty");
  // Three values around the limit. The first is plain and keeps 511 of its 600 characters. The
  // second loses its condition in the cut, so its %s stays as text: 2 + 509 = 511. The third is 2
  // + 500 + 9 = 511 characters with its condition and just fits; the language of 20 characters
  // then makes it 520, and the second cut leaves 20 + 491.
  const std::string x600(600, 'x');
  const std::string x500(500, 'x');
  // The cut comes first, so a condition past character 511 is lost with the rest.
  ASSERT_TRUE(host.Catalogue().Parse(*host.app, "[a]\"k=" + x600 + "\" \"l=%s" + x600 + "|Language\" \"m=%s" +
                                                     x500 + "|Language\""));
  const auto& entries = host.Catalogue().sections.at(0)->entries;
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0]->file, std::string(511, 'x'));
  EXPECT_EQ(entries[1]->file, "%s" + std::string(509, 'x'));
  EXPECT_EQ(entries[2]->file, "A-language-of-twenty" + std::string(491, 'x'));
}

TEST(ExtrasCatalogueTest, LoadTakesThumbnailsIconsAndTitlesOnceAndReleaseEmptiesIt) {
  CatalogueHost host;
  host.AddThumbnails();
  ExtrasCatalogue& catalogue = host.Catalogue();
  ASSERT_EQ(catalogue.thumbnails.size(), 3u);
  catalogue.Load(*host.app);
  // A repeated Load must not add the sections again, but it counts as one more user: two Release
  // calls are needed below before the catalogue is emptied.
  catalogue.Load(*host.app);
  EXPECT_EQ(Describe(catalogue),
            "always: EXTRA_MOVIE_1=Intro.avi(Intro,1) EXTRA_TRACK_1=Music/01 - front-end.wav(Music/01 - front-end,2) "
            "EXTRA_ART_1=art1.tga(art1,3) | Level1-1: EXTRA_ART_2=art2.tga(art2,3) "
            "EXTRA_TRACK_2=Music/02 - harbour.wav(Music/02 - harbour,2) EXTRA_MOVIE_2=Credits.avi(Credits,1)");
  const auto& always = catalogue.sections[0]->entries;
  const auto& level = catalogue.sections[1]->entries;
  // The lookup asks in capitals for the picture that the thumbs file names video.tga and must get
  // the very texture that the catalogue keeps as its movie icon.
  EXPECT_EQ(catalogue.movieIcon.Get(), catalogue.FindTexture("VIDEO.TGA"));
  EXPECT_EQ(catalogue.musicIcon.Get(), catalogue.FindTexture("audio.tga"));
  // Movies and tracks share the icon of their kind, while a picture gets a thumbnail of its own.
  EXPECT_EQ(always[0]->thumbnail.Get(), catalogue.movieIcon.Get());
  EXPECT_EQ(always[1]->thumbnail.Get(), catalogue.musicIcon.Get());
  EXPECT_EQ(always[2]->thumbnail.Get(), catalogue.FindTexture("art1.tga"));
  // The thumbs file has no art2.tga, so this picture cannot be found by name.
  ASSERT_NE(level[0]->thumbnail.Get(), nullptr);  // from its own file
  EXPECT_TRUE(level[0]->thumbnail->fileName.empty());
  EXPECT_EQ(std::u16string(host.app->textDatabase->Lookup("EXTRA_ART_2", nullptr)), u"Landing sketch");

  catalogue.Release(*host.app);
  // The first Release only takes back one of the two loads, so everything is still there.
  EXPECT_EQ(catalogue.sections.size(), 2u);
  EXPECT_EQ(catalogue.thumbnails.size(), 3u);
  catalogue.Release(*host.app);
  EXPECT_TRUE(catalogue.sections.empty());
  EXPECT_TRUE(catalogue.thumbnails.empty());
  EXPECT_EQ(catalogue.movieIcon.Get(), nullptr);
  // The next front end reads everything again.
  catalogue.Load(*host.app);
  EXPECT_EQ(catalogue.sections.size(), 2u);
}

TEST(ExtrasCatalogueTest, MissingOrMalformedFileLeavesTheTitlesUnrequested) {
  // The null pointer stands for a missing file. The other text has one good pair and then breaks
  // off inside a section name, so Parse fails with one section already read.
  for (const char* text : {static_cast<const char*>(nullptr), "[always]\"EXTRA_ART_1=a.tga\" [broken"}) {
    Files files = fixtures::ExtrasFiles();
    if (text == nullptr) {
      files.erase("menu/extras/unlock.txt");
    } else {
      // The length comes from strlen, so the terminating zero does not become part of the file.
      files["menu/extras/unlock.txt"] = std::vector<std::uint8_t>(text, text + std::strlen(text));
    }
    CatalogueHost host(files);
    host.Catalogue().Load(*host.app);
    EXPECT_EQ(host.Catalogue().sections.size(), text == nullptr ? 0u : 1u);
    // In both cases the title is in the game's text files, yet Load has not asked for it, so the
    // lookup gives the placeholder text. In the malformed case this holds even though the entry
    // itself was kept.
    EXPECT_EQ(std::u16string(host.app->textDatabase->Lookup("EXTRA_ART_1", nullptr)), u"(Not translated)");
  }
}

TEST(ExtrasCatalogueTest, LocksFollowTheLevelProgressAndTheUnlockAllCheat) {
  CatalogueHost host;
  ExtrasCatalogue& catalogue = host.Catalogue();
  catalogue.Load(*host.app);
  // The flags are worked out in UpdateLocks, so it runs before each reading; otherwise new
  // progress would not show in them. The first flag is that of the section always, the second that
  // of Level1-1.
  auto locks = [&] {
    catalogue.UpdateLocks(*host.app);
    return std::vector<bool>{catalogue.sections[0]->locked, catalogue.sections[1]->locked};
  };
  EXPECT_EQ(locks(), (std::vector<bool>{false, true}));

  LevelData level;
  level.Name = "Level1-1";
  level.QuibbetTotal = 3;
  level.QuibbetsFound = 2;
  // Finishing the level is not enough: with 2 of 3 Quibbets found its section stays locked, and it
  // opens when the level is finished again with 3 of 3.
  host.app->FinishLevel(&level, nullptr, 100);
  EXPECT_EQ(locks(), (std::vector<bool>{false, true}));
  level.QuibbetsFound = 3;
  host.app->FinishLevel(&level, nullptr, 100);
  EXPECT_EQ(locks(), (std::vector<bool>{false, false}));

  // A second host without any progress, so that only the cheat can open the level's section.
  CatalogueHost fresh;
  fresh.Catalogue().Load(*fresh.app);
  fresh.Catalogue().unlockAll = true;  // the cheat
  fresh.Catalogue().UpdateLocks(*fresh.app);
  EXPECT_FALSE(fresh.Catalogue().sections[1]->locked);
}

// Every extra of the synthetic game copy's catalogue, locked or not, opens a file the copy
// holds: a movie "Video\<stem>-NTSC.xmv" (as the movie player opens it on an NTSC machine),
// a track "sounds/<stem>.wav", a picture "images/extras/<language>/<stem>.nif" in every
// language of the copy. Its thumbnail, taken after the copy's thumbs file as the front end
// takes them, is a picture of its own: embedded pixel data, not a file the game does not read.
TEST(ExtrasCatalogueTest, EveryExtraOfTheCopyHasItsFileAndAThumbnailWithPixels) {
  const fixtures::TestLevelFiles copy = fixtures::WriteTestGameCopy();
  AppServices services;
  services.readFile = copy.MakeReader();
  auto app = std::make_unique<App>(std::move(services));
  app->textDatabase = std::make_unique<TextDatabase>(app->services.readFile);
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(app->services.readFile("menu\\extras\\thumbs.nif", bytes));
  ni::NiStream thumbs;
  ASSERT_TRUE(thumbs.Load(bytes.data(), bytes.size()));
  // The thumbnails go in before Load, because the entries look for their pictures there by name
  // first.
  app->extras->AddThumbnails(thumbs);
  app->extras->Load(*app);
  int extras = 0;
  for (const auto& section : app->extras->sections) {
    for (const auto& entry : section->entries) {
      ++extras;
      const ni::NiSourceTexture* thumbnail = entry->thumbnail.Get();
      EXPECT_TRUE(thumbnail != nullptr && !thumbnail->external && thumbnail->pixelData) << entry->key;
      std::vector<std::string> paths;
      if (entry->kind == 1) paths.push_back("Video\\" + entry->stem + "-NTSC.xmv");
      if (entry->kind == 2) paths.push_back("sounds/" + entry->stem + ".wav");
      if (entry->kind == 3) {
        for (const char* language : fixtures::kFlowLanguages) {
          paths.push_back("images/extras/" + std::string(language) + "/" + entry->stem + ".nif");
        }
      }
      // An entry of kind 0 adds no path, so without this check the loop below would pass it
      // unseen.
      EXPECT_FALSE(paths.empty()) << entry->key;
      for (const std::string& path : paths) {
        EXPECT_TRUE(app->services.readFile(path, bytes)) << entry->key << ": " << path;
      }
    }
  }
  // Guards the loops above: with an empty catalogue they would check nothing and still pass.
  EXPECT_EQ(extras, 6);
  app->extras->Release(*app);
}

}  // namespace
}  // namespace zov::game::app

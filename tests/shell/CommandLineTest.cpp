/*
 * Feeds argument lists to the start option parser and compares the resulting options, the error
 * text and the notes with expected values. Arguments are handled from left to right, so a later
 * option can override an earlier one. A bad value has one of two outcomes: a size side that cannot
 * be read keeps its previous value and leaves a note, while other bad values make the parser
 * return false with an error. Most tests are tables run in a loop, with fresh options and a fresh
 * error string for each case so that nothing carries over.
 */
#include "shell/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zov::platform::ParseStartOptions;
using zov::platform::StartOptions;

// These defaults are what the later tables expect wherever an option is not given. A filter of 0
// is linear, and a render scale of 0 means auto.
TEST(CommandLineTest, DefaultsWithoutOptions) {
  StartOptions o;
  std::string error;
  ASSERT_TRUE(ParseStartOptions({}, o, error));
  EXPECT_EQ(o.width, 1280u);
  EXPECT_EQ(o.height, 960u);
  EXPECT_TRUE(o.fullscreen);
  EXPECT_EQ(o.presentFilter, 0);
  EXPECT_DOUBLE_EQ(o.aspect, 4.0 / 3.0);
  EXPECT_EQ(o.renderScale, 0.0);
}

TEST(CommandLineTest, AcceptedOptions) {
  struct Case {
    std::vector<std::string> args;
    unsigned width, height;
    bool fullscreen;
    int filter;
    // In both fields 0 stands for auto; for the aspect that differs from the default, which is
    // 4:3.
    double aspect, scale;
  };
  const double a43 = 4.0 / 3.0;
  // A size option switches to windowed mode even when its value cannot be read, and the last of
  // the size and fullscreen options wins: fullscreen after a size gives fullscreen, before it
  // gives windowed. The sides are read one after the other, so "1024xabc" takes the width and
  // keeps 960, but "x600" changes neither. Leading spaces and a plus sign are accepted.
  const Case cases[] = {
      {{"--size", "800x600"}, 800, 600, false, 0, a43, 0},
      {{"--size", "800x600", "--fullscreen"}, 800, 600, true, 0, a43, 0},
      {{"--fullscreen", "--size", "800x600"}, 800, 600, false, 0, a43, 0},
      {{"--size", "abc"}, 1280, 960, false, 0, a43, 0},
      {{"--size", "1024xabc"}, 1024, 960, false, 0, a43, 0},
      {{"--size", "x600"}, 1280, 960, false, 0, a43, 0},
      {{"--size", "1x1"}, 1, 1, false, 0, a43, 0},
      {{"--size", " +16384x 16384"}, 16384, 16384, false, 0, a43, 0},
      {{"--windowed"}, 1280, 960, false, 0, a43, 0},
      {{"--render-scale", "0.25"}, 1280, 960, true, 0, a43, 0.25},
      {{"--render-scale", "16"}, 1280, 960, true, 0, a43, 16},
      {{"--render-scale", "2", "--render-scale", "auto"}, 1280, 960, true, 0, a43, 0},
      {{"--filter", "nearest"}, 1280, 960, true, 1, a43, 0},
      {{"--filter", "nearest", "--filter", "linear"}, 1280, 960, true, 0, a43, 0},
      {{"--aspect", "auto"}, 1280, 960, true, 0, 0, 0},
      {{"--aspect", "16:9"}, 1280, 960, true, 0, 16.0 / 9.0, 0},
      {{"--aspect", "32:9"}, 1280, 960, true, 0, 32.0 / 9.0, 0},
      {{"--aspect", "1:1"}, 1280, 960, true, 0, 1.0, 0},
  };
  for (const Case& c : cases) {
    StartOptions o;
    std::string error;
    // Fatal, so the first refused case ends the whole test; the comparisons below let the loop go
    // on.
    ASSERT_TRUE(ParseStartOptions(c.args, o, error)) << c.args[0] << " " << error;
    EXPECT_EQ(o.width, c.width) << c.args[0];
    EXPECT_EQ(o.height, c.height);
    EXPECT_EQ(o.fullscreen, c.fullscreen);
    EXPECT_EQ(o.presentFilter, c.filter);
    EXPECT_DOUBLE_EQ(o.aspect, c.aspect);
    EXPECT_DOUBLE_EQ(o.renderScale, c.scale);
  }
}

TEST(CommandLineTest, RefusedOptions) {
  const std::string scaleError = "--render-scale takes auto or a factor from 0.25 to 16";
  const std::string aspectError = "--aspect takes auto, 4:3, 16:9, 16:10, 21:9 or <w>:<h>";
  const std::string unknown = "unknown option (or its value missing): ";
  const std::string sizeError = "--size takes WxH, each side from 1 to 16384";
  // A number that reads but lies out of range is refused, unlike text that does not read at all;
  // "0" fails on its width before the missing height matters. The scales 0.2499 and 16.01 sit just
  // outside limits that are themselves accepted. NaN compares false with everything, so a test
  // only for too small or too large would let it through. Names and values are case sensitive, and
  // an option at the end without its value gets the same message as an unknown one.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--size", "0x0"}, sizeError},
      {{"--size", "800x0"}, sizeError},
      {{"--size", "0"}, sizeError},
      {{"--size", "16385x600"}, sizeError},
      {{"--size", "-1x600"}, sizeError},
      // Past 32 bits: wrapped around, this would read as 1000 x 600.
      {{"--size", "4294968296x600"}, sizeError},
      {{"--size", "800x99999999999999999999"}, sizeError},
      {{"--render-scale", "0.2499"}, scaleError},
      {{"--render-scale", "16.01"}, scaleError},
      {{"--render-scale", "abc"}, scaleError},
      {{"--render-scale", "nan"}, scaleError},
      {{"--filter", "Linear"}, "--filter takes linear or nearest"},
      {{"--aspect", "16:0"}, aspectError},
      {{"--aspect", "0:9"}, aspectError},
      {{"--aspect", "wide"}, aspectError},
      {{"--aspect", "16"}, aspectError},
      {{"--Windowed"}, unknown + "--Windowed"},
      {{"extra"}, unknown + "extra"},
      {{"--size"}, unknown + "--size"},
      {{"--windowed", "--saves"}, unknown + "--saves"},
      {{"--render-scale"}, unknown + "--render-scale"},
      {{"--filter"}, unknown + "--filter"},
      {{"--aspect"}, unknown + "--aspect"},
  };
  for (const auto& [args, message] : cases) {
    StartOptions o;
    std::string error;
    EXPECT_FALSE(ParseStartOptions(args, o, error)) << args[0];
    // The whole message is compared, so any change to the parser's wording has to be made here
    // too.
    EXPECT_EQ(error, message);
  }
}

// Every option that takes a value, with values it cannot use: a --size side that does not
// read keeps what was there and says so in one line; every other bad value is refused.
TEST(CommandLineTest, BadValuesOfEveryOptionAreSaid) {
  // Shared by both outcomes: a note puts the rejected value and a colon before it, a refusal only
  // the option's name.
  const std::string sizeTakes = "takes WxH, each side from 1 to 16384";
  struct Case {
    std::vector<std::string> args;
    std::string error;  // refused with this message; empty: accepted
    std::string note;   // the one line said about what was kept
    // Parser defaults, so that a case lists a side only when it ends up different; "1024xabc"
    // gives the width 1024 and leaves the height out.
    unsigned width = 1280, height = 960;
  };
  // A note speaks of the size when neither side was read, and of the height when only the width
  // was. Each case needs at least two arguments, because the failure text below uses the second.
  const Case cases[] = {
      {{"--size", "abc"}, "", "--size abc: " + sizeTakes + "; keeps the size 1280x960 (windowed)"},
      {{"--size", ""}, "", "--size : " + sizeTakes + "; keeps the size 1280x960 (windowed)"},
      {{"--size", "x600"}, "", "--size x600: " + sizeTakes + "; keeps the size 1280x960 (windowed)"},
      {{"--size", "1024xabc"}, "", "--size 1024xabc: " + sizeTakes + "; keeps the height 960 (windowed)", 1024},
      {{"--size", "800"}, "", "--size 800: " + sizeTakes + "; keeps the height 960 (windowed)", 800},
      // What was kept is what an earlier --size set.
      {{"--size", "800x600", "--size", "big"}, "", "--size big: " + sizeTakes + "; keeps the size 800x600 (windowed)",
       800, 600},
      {{"--size", "0x600"}, "--size " + sizeTakes, ""},
      {{"--size", "640x99999"}, "--size " + sizeTakes, ""},
      {{"--render-scale", "abc"}, "--render-scale takes auto or a factor from 0.25 to 16", ""},
      {{"--render-scale", ""}, "--render-scale takes auto or a factor from 0.25 to 16", ""},
      {{"--render-scale", "Auto"}, "--render-scale takes auto or a factor from 0.25 to 16", ""},
      {{"--filter", "cubic"}, "--filter takes linear or nearest", ""},
      {{"--filter", ""}, "--filter takes linear or nearest", ""},
      {{"--aspect", "4/3"}, "--aspect takes auto, 4:3, 16:9, 16:10, 21:9 or <w>:<h>", ""},
      {{"--aspect", ""}, "--aspect takes auto, 4:3, 16:9, 16:10, 21:9 or <w>:<h>", ""},
      {{"--aspect", "-16:9"}, "--aspect takes auto, 4:3, 16:9, 16:10, 21:9 or <w>:<h>", ""},
      // No folder at all: the saves would land in whatever folder the game started from.
      {{"--saves", ""}, "unknown option (or its value missing): --saves", ""},
  };
  for (const Case& c : cases) {
    const std::string what = c.args[0] + " '" + c.args[1] + "'";
    StartOptions o;
    std::string error;
    // The parser must return true exactly when the case expects no error.
    EXPECT_EQ(ParseStartOptions(c.args, o, error), c.error.empty()) << what;
    EXPECT_EQ(error, c.error) << what;
    // After a refusal the options are not examined, so these tests promise nothing about their
    // contents.
    if (!c.error.empty()) continue;
    // Compares the full list, so a second note would fail too. With "800x600" followed by "big",
    // only the second size leaves one.
    EXPECT_EQ(o.notes, c.note.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.note}) << what;
    EXPECT_EQ(o.width, c.width) << what;
    EXPECT_EQ(o.height, c.height) << what;
    EXPECT_FALSE(o.fullscreen) << what;
  }
}

// Only a size the player gave is kept when the display is smaller; the default is fitted.
TEST(CommandLineTest, SizeGivenOnlyWhenASideWasRead) {
  // The flag cannot be found by comparing with the default, since "1280x960" equals it and still
  // counts as given. One side read is enough, and a later unreadable size does not clear the flag.
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{}, false},
      {{"--windowed"}, false},
      {{"--size", "abc"}, false},
      {{"--size", "1280x960"}, true},
      {{"--size", "1024xabc"}, true},
      {{"--size", "640x480", "--size", "abc"}, true},
  };
  for (const auto& [args, given] : cases) {
    StartOptions o;
    std::string error;
    ASSERT_TRUE(ParseStartOptions(args, o, error)) << error;
    // The first case has no arguments, and calling back() on an empty vector is undefined, hence
    // the check.
    EXPECT_EQ(o.sizeGiven, given) << (args.empty() ? "" : args.back());
  }
}

TEST(CommandLineTest, SavesFolderIsAPlainPath) {
  StartOptions o;
  std::string error;
  // The spaces, the semicolon, the shell-like $(x) and the non-ASCII letter have to come through
  // unchanged: the value is neither split nor expanded.
  ASSERT_TRUE(ParseStartOptions({"--saves", "/tmp/my saves/$(x); ä"}, o, error));
  EXPECT_EQ(o.savesFolder.string(), "/tmp/my saves/$(x); ä");
}

}  // namespace

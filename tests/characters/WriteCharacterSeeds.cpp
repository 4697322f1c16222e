// Writes the seeds of the char_cfg and character_archive fuzzers into <dir>/char_cfg and
// <dir>/character_archive.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/fixtures/CharConfigWriter.h"
#include "tests/fixtures/CharacterArchiveBuilder.h"
#include "tests/fixtures/XbeBuilder.h"

namespace {

using zov::fixtures::CharacterArchiveBuilder;
using zov::fixtures::CharConfigWriter;
using zov::fixtures::XbeBuilder;

// Binary mode writes the bytes exactly as given, so the mix of "\r\n" and "\n" in the seeds isn't
// translated on a platform that would do so. The stream is a temporary, so the file is flushed and
// closed when the statement ends.
void Write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Config() {
  CharConfigWriter cfg;
  cfg.Value("control", "1").Value("walkspeed", "12.5").Value("boundwidth", "2").Value("stepheight", "0.05");
  cfg.Value("maxhealth", "150.7");
  cfg.Anim(XbeBuilder::AnimationName(0), 1).Anim(XbeBuilder::AnimationName(13), 2).Anim(XbeBuilder::AnimationName(14), 3);
  // Animation 13 is named a second time, now with a block of values and transitions, so the text
  // holds both a bare entry and a full one under the same name.
  cfg.Anim(XbeBuilder::AnimationName(13), 2).Open().Value("damage", "2.5").Value("damagetype", "3");
  cfg.Transition("blend", XbeBuilder::AnimationName(14), "step", 0.2f).Transition("immed", "Idle", "x", 0.0f);
  cfg.Transition("morph", XbeBuilder::AnimationName(0), "m", -1.0f).Close();
  // Raw text replaces Open and Close here: the brace is followed by "\r\n", the transition has an
  // empty quoted text, and the block isn't closed before the next animation starts.
  cfg.Anim(XbeBuilder::AnimationName(14), 3).Raw("{\r\nblend:Walk \"\"\n");
  // A comment line sits inside this block, and the raw text breaks off in the middle of a quoted
  // word.
  cfg.Anim(XbeBuilder::AnimationName(0), 1).Open().Raw("# comment\n}\nlast \"quoted");
  return cfg.Text();
}

CharacterArchiveBuilder::Sequence Seq(unsigned index, float duration) {
  CharacterArchiveBuilder::Sequence s;
  s.name = XbeBuilder::AnimationName(index);
  s.duration = duration;
  // The key times are deliberately plain data: 0.25 follows 0.5, so they are out of order, and
  // they don't scale with the duration.
  s.textKeys = {{0.0f, "sound:step"}, {0.5f, "hit"}, {0.25f, "morph:firew"}};
  s.rootKeys = {{0.0f, 0.0f, 3.0f, 0.0f}, {duration, 5.0f, 3.0f, 0.0f}};
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: write_character_seeds <dir>\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  // An ofstream doesn't create directories, so both must exist before the first Write. Running
  // again over an existing directory is no error.
  std::filesystem::create_directories(dir / "char_cfg");
  std::filesystem::create_directories(dir / "character_archive");
  Write(dir / "char_cfg" / "full.cfg", Config());
  Write(dir / "char_cfg" / "values.cfg", "walkspeed 3\nrunspeed 4\nSneakSpeed 9\n");

  CharacterArchiveBuilder plain;
  // The indexes 0, 13 and 14 are the ones Config names, so the char.cfg added below refers to
  // sequences the archive holds.
  plain.Add(Seq(0, 2.0f)).Add(Seq(13, 1.0f)).Add(Seq(14, 1.0f));
  auto bytes = plain.Build();
  Write(dir / "character_archive" / "plain.ucf", std::string(bytes.begin(), bytes.end()));

  // The variants below start from their own copies of plain, so files and settings given to one
  // don't reach the next.
  CharacterArchiveBuilder configured = plain;
  configured.models = 2;
  configured.AddFile("char.cfg", Config());
  configured.AddFile("electric.key", "LipSyncKeyFile v1.3");
  bytes = configured.Build();
  Write(dir / "character_archive" / "configured.ucf", std::string(bytes.begin(), bytes.end()));

  CharacterArchiveBuilder inModel = plain;
  inModel.filesInModel = true;
  inModel.AddFile("HUD_Head", "head").AddFile("IngameEvent", "none");
  bytes = inModel.Build();
  Write(dir / "character_archive" / "files-in-model.ucf", std::string(bytes.begin(), bytes.end()));

  CharacterArchiveBuilder bare = plain;
  bare.models = 0;
  bytes = bare.Build();
  Write(dir / "character_archive" / "no-model.ucf", std::string(bytes.begin(), bytes.end()));
  return 0;
}

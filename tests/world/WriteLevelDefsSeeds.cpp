// Writes the seed corpus of the level-definitions fuzz harness: the defs.nif of TestLv as
// the level the harness plays writes it, and as the furnished and the armed levels do (their
// Defs spawn beside the harness level's instances). Run with the corpus folder as argument.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/fixtures/TestLevel.h"

namespace {

bool Write(const std::string& path, const std::vector<std::uint8_t>* bytes) {
  if (bytes == nullptr) return false;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_level_defs_seeds <corpus folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  struct Seed {
    const char* file;
    zov::fixtures::TestLevelOptions options;
  };
  std::vector<Seed> seeds(3);
  seeds[0].file = "/played.nif";
  seeds[0].options.worldObjects = seeds[0].options.npcs = seeds[0].options.breakables = true;
  seeds[0].options.floorPatches = true;
  seeds[1].file = "/furnished.nif";
  seeds[1].options.furnished = true;
  seeds[2].file = "/armed.nif";
  seeds[2].options.weapons = true;
  bool ok = true;
  for (const Seed& seed : seeds) {
    const zov::fixtures::TestLevelFiles level = zov::fixtures::WriteTestLevel(seed.options);
    ok = Write(dir + seed.file, level.Find("Levels\\TestLv\\defs.nif")) && ok;
  }
  return ok ? 0 : 1;
}

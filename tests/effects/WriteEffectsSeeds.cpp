// Writes the seed corpus of the Effects-scene fuzz harness: the full synthetic Effects scene
// and one without templates. Run with the corpus folder as argument.
#include <cstdio>
#include <string>

#include "tests/fixtures/EffectsScene.h"

namespace {

bool Write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_effects_seeds <folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  zov::fixtures::EffectsSceneOptions full;
  full.effectList = {"effect_smoke", "Smack_Impact"};
  zov::fixtures::EffectsSceneOptions bare;
  bare.templates = false;
  if (!Write(folder + "/effects-full.nif", zov::fixtures::WriteEffectsScene(full)) ||
      !Write(folder + "/effects-bare.nif", zov::fixtures::WriteEffectsScene(bare))) {
    std::fprintf(stderr, "write_effects_seeds: cannot write into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}

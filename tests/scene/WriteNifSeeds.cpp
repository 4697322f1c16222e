// Writes the seed corpus of the scene-file fuzz harness: the sample scene at each
// version threshold that changes its layout. Run with the corpus folder as argument.
#include <cstdio>
#include <string>

#include "tests/fixtures/NifSampleScene.h"
#include "tests/fixtures/TempDir.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_nif_seeds <folder>\n");
    return 2;
  }
  for (std::uint32_t version :
       {0x0303000Bu, 0x0303000Du, 0x04000002u, 0x04010009u, 0x0401000Cu, 0x04020100u}) {
    zov::fixtures::NifSampleSceneOptions options;
    options.version = version;
    const auto bytes = zov::fixtures::WriteNifSampleScene(options);
    char name[32];
    std::snprintf(name, sizeof name, "sample-%08x.nif", version);
    zov::fixtures::WriteFile(std::string(argv[1]) + "/" + name,
                             std::vector<unsigned char>(bytes.begin(), bytes.end()));
  }
  return 0;
}

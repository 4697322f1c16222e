// Writes the seed corpus of the physics fuzz harness: small physics scenes with a floor,
// a block, a panel of each flag and a moving platform. Run with the corpus folder as
// argument.
#include <cstdio>
#include <string>

#include "tests/fixtures/PhysicsScene.h"
#include "tests/fixtures/TempDir.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_phys_seeds <folder>\n");
    return 2;
  }
  using zov::fixtures::PhysicsSceneBuilder;
  for (std::uint32_t leafSize : {4u, 8u}) {
    PhysicsSceneBuilder b;
    b.AddFloor(-4.0f, 4.0f, -4.0f, 4.0f, 0.0f, 4.0f);
    b.AddBlock({1.0f, 0.0f, -1.0f}, {2.0f, 1.0f, 1.0f});
    b.AddWall(-3.0f, -2.0f, -3.0f, 2.0f, 0.0f, 3.0f, zov::fixtures::kTriNonBlocking | zov::fixtures::kTriSpecial,
              PhysicsSceneBuilder::kQuadAllEdges);
    b.AddMovingPlatform(1.0f);
    const auto bytes = b.Write(leafSize);
    char name[32];
    std::snprintf(name, sizeof name, "phys-leaf%u.nif", leafSize);
    zov::fixtures::WriteFile(std::string(argv[1]) + "/" + name,
                             std::vector<unsigned char>(bytes.begin(), bytes.end()));
  }
  return 0;
}

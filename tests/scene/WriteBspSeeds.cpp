// Writes the seed corpus of the BSP query fuzz harness: small trees with stored meshes,
// as the level files carry them. Run with the corpus folder as argument.
#include <cstdio>
#include <string>

#include "tests/fixtures/BspWriter.h"
#include "tests/fixtures/TempDir.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_bsp_seeds <folder>\n");
    return 2;
  }
  using zov::fixtures::NifWriter;
  for (std::uint32_t leafSize : {1u, 4u}) {
    zov::fixtures::BspSoup soup;
    for (int i = 0; i < 6; ++i) {
      const float x = static_cast<float>(i * 3);
      soup.vertices.insert(soup.vertices.end(), {x, 0, 0, x + 2, 0, 0, x, 2, 1});
      for (std::uint32_t k = 0; k < 3; ++k) soup.corners.push_back(static_cast<std::uint32_t>(i * 3) + k);
      soup.flags.push_back(static_cast<std::uint32_t>(i));
    }
    NifWriter writer;
    zov::fixtures::WriteBsp(writer, soup, leafSize, {{{0, 1}, {0, 2}, 1}});
    NifWriter::AVObjectFields fields;
    fields.name = "Spinner01";
    writer.TriShape(fields, 2);
    NifWriter::GeometryDataFields data;
    data.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    data.boundCenter[0] = 0.5f;
    data.boundRadius = 1.0f;
    writer.TriShapeData(data, {0, 1, 2, 1, 3, 2});
    const auto bytes = writer.Finish({0});
    char name[32];
    std::snprintf(name, sizeof name, "bsp-leaf%u.nif", leafSize);
    zov::fixtures::WriteFile(std::string(argv[1]) + "/" + name,
                             std::vector<unsigned char>(bytes.begin(), bytes.end()));
  }
  return 0;
}

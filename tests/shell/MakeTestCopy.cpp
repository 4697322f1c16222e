// make_test_copy <folder>: writes the synthetic game copy as the folder and as the XDVDFS
// image "<folder>.iso" beside it, so that the copy can be played by hand.
#include "tests/fixtures/TestGameCopy.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_test_copy <folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  if (!zov::fixtures::WriteTestGameCopyTo(folder)) {
    std::fprintf(stderr, "%s: cannot write the game copy\n", argv[1]);
    return 1;
  }
  std::printf("%s\n%s.iso\n", folder.string().c_str(), folder.string().c_str());
  return 0;
}

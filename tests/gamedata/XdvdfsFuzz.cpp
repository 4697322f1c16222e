// Fuzz entry point for the disc image reader and the game source over it. The input is the
// volume from its descriptor sector on: the harness puts it 0x10000 bytes into an image
// file, where the descriptor of a base-0 volume lies, so small inputs reach the directories.
#include "gamedata/GameSource.h"
#include "gamedata/XdvdfsImage.h"
#include "tests/fixtures/TempDir.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const zov::fixtures::TempDir folder = [] {
    zov::fixtures::RemoveHeldFoldersOnSignals();
    return zov::fixtures::TempDir("xdvdfs-fuzz", zov::fixtures::MemoryFolder());
  }();
  static const std::string path = (folder / "volume.iso").string();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  static const std::vector<std::uint8_t> lead(0x10000, 0);
  std::fwrite(lead.data(), 1, lead.size(), f);
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);

  std::string error;
  zov::platform::XdvdfsImage image;
  if (image.Open(path, error)) {
    int reads = 0;
    for (const auto& [name, entry] : image.Entries()) {
      image.Find(name);
      std::uint8_t buffer[64];
      if (reads++ < 16) image.Read(entry.offset, buffer, entry.size < sizeof buffer ? entry.size : sizeof buffer);
    }
  }
  zov::platform::GameSource source;
  if (source.Open(path, error)) {
    std::vector<std::uint8_t> bytes;
    source.ReadFile("default.xbe", bytes);
    source.ReadFile("data\\level.nif", bytes);
  }
  std::remove(path.c_str());
  return 0;
}

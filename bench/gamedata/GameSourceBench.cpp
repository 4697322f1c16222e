// Opening a disc image of 20,000 files in 500 folders, and reading every file through the
// game source (archives first, then the image).
#include "gamedata/GameSource.h"
#include "tests/fixtures/ArchiveBuilder.h"
#include "tests/fixtures/TempDir.h"
#include "tests/fixtures/XdvdfsImageBuilder.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Builds one disc image in a temporary folder and times two uses of it: opening it, and reading
// its data files through an open source. Both benchmarks take the image from SharedCopy, which
// builds it on the first call, so neither counts the build in its timed loop. The name list and
// byte total gathered during the build become the read loop's work list and its throughput figure.
constexpr int kFolders = 500;
constexpr int kFilesPerFolder = 40;

struct Copy {
  zov::fixtures::TempDir dir;
  std::string image;
  std::vector<std::string> names;
  // Sum of the data files only. The archive is left out of both this total and the name list, so
  // the reported bytes match what the loop reads.
  std::uint64_t bytes = 0;

  Copy() {
    zov::fixtures::XdvdfsImageBuilder builder;
    zov::fixtures::ArchiveBuilder sys;
    sys.AddFile("levels\\level1\\scene.nif", std::vector<std::uint8_t>(4096, 1));
    builder.AddFile("sysNTSC.img", sys.Build());
    for (int f = 0; f < kFolders; ++f) {
      for (int i = 0; i < kFilesPerFolder; ++i) {
        // Numbers run on across folders: f = 2, i = 5 gives 85, so the file is Data2/File_85.bin.
        const int n = f * kFilesPerFolder + i;
        const std::string name = "Data" + std::to_string(f) + "/File_" + std::to_string(n) + ".bin";
        // 64 bytes to 8 KiB, about 4 KiB on average.
        std::vector<std::uint8_t> content(64 + (n * 977u) % 8192, static_cast<std::uint8_t>(n));
        // The size has to be taken before the move on the next line, which gives the content away.
        bytes += content.size();
        builder.AddFile(name, std::move(content));
        names.push_back(name);
      }
    }
    image = (dir / "game.iso").string();
    builder.Write(image);
  }
};

const Copy& SharedCopy() {
  // A function-local static is built once and lives until the program exits, which keeps the
  // temporary folder in place for both benchmarks.
  static const Copy copy;
  return copy;
}

void BM_OpenImage(benchmark::State& state) {
  const Copy& copy = SharedCopy();
  std::size_t entries = 0;
  for (auto _ : state) {
    // A new source per iteration makes every open start from nothing; its construction and
    // destruction are timed too.
    zov::platform::GameSource source;
    std::string error;
    if (!source.Open(copy.image, error)) state.SkipWithError(error.c_str());
    entries = source.Image()->Entries().size();
  }
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_OpenImage)->Unit(benchmark::kMillisecond);

void BM_ReadEveryFile(benchmark::State& state) {
  const Copy& copy = SharedCopy();
  zov::platform::GameSource source;
  std::string error;
  if (!source.Open(copy.image, error)) state.SkipWithError(error.c_str());
  std::vector<std::uint8_t> bytes;
  for (auto _ : state) {
    for (const std::string& name : copy.names) {
      if (!source.ReadFile(name, bytes)) state.SkipWithError(name.c_str());
      benchmark::DoNotOptimize(bytes.data());
    }
  }
  // One iteration reads the whole list, so items are files, not passes.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(copy.names.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(copy.bytes));
}
BENCHMARK(BM_ReadEveryFile)->Unit(benchmark::kMillisecond);

}  // namespace

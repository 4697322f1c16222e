// The level HUD per frame and one string's layout, through a renderer that only counts: the
// time is the HUD's own code and the scene walk of its text, no drawing.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/AllocationCounter.h"
#include "hud/Font.h"
#include "hud/Hud.h"
#include "hud/TextObject.h"
#include "scene/NiCamera.h"
#include "tests/fixtures/FontFiles.h"
#include "tests/fixtures/HudTestLevel.h"
#include "tests/scene/SceneTestObjects.h"

namespace zov::game {
namespace {

class CountingRenderer : public ni::test::RecordingRenderer {
 public:
  long long shapes = 0;
  long long polygons = 0;
  void RenderShape(ni::NiGeometry*) override { ++shapes; }
  void RenderScreenPolygon(ni::NiScreenPolygon*) override { ++polygons; }
};

Font::FileReader FontReader() {
  return [files = fixtures::TestFont::Files()](const std::string& path, std::vector<std::uint8_t>& out) {
    auto found = files.find(path);
    if (found == files.end()) return false;
    out = found->second;
    return true;
  };
}

// A Level2-1 HUD with health, charge and both counters set and the level timer running,
// so its text is written again every frame: one tick of Update, then Draw with the overlay
// camera's polygons.
void BM_HudFrame(benchmark::State& state) {
  Font::Load(0, FontReader());
  fixtures::HudTestLevel fixture("Level2-1");
  CountingRenderer renderer;
  fixture.level->Renderer = &renderer;
  ni::NiCamera* overlay = fixture.level->CameraRef->GetOverlayCamera();
  overlay->renderer = &renderer;
  auto hud = std::make_shared<Hud>(fixture.level.get(), fixture.Reader());
  fixture.level->HudRef = hud;
  hud->CreateElements("Level2-1");
  hud->SendNumber("health", "set", 0.5f);
  hud->SendNumber("charge", "charge", 2.0f);
  hud->SendNumber("timer", "set", 600.0f);
  hud->SendNumber("timer", "play", 0.0f);
  for (int i = 0; i < 120; ++i) hud->Update();
  long long frames = 0;
  const long long before = bench::AllocationCount();
  for (auto _ : state) {
    hud->Update();
    overlay->DrawScene(nullptr);
    hud->Draw();
    ++frames;
  }
  const long long allocations = bench::AllocationCount() - before;
  state.counters["allocs/frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
  state.counters["shapes/frame"] = static_cast<double>(renderer.shapes) / static_cast<double>(frames);
  state.counters["polygons/frame"] = static_cast<double>(renderer.polygons) / static_cast<double>(frames);
}
BENCHMARK(BM_HudFrame);

// A 64-character string added to and removed from a text object.
void BM_AddString64(benchmark::State& state) {
  Font::Load(0, FontReader());
  std::unique_ptr<TextObject> text(TextObject::Create(0, nullptr, nullptr));
  const std::u16string line = u"The quick brown fox jumps over the lazy dog; pack my box with fi";
  long long strings = 0;
  const long long before = bench::AllocationCount();
  for (auto _ : state) {
    const std::uint16_t id = text->AddString(line, 0.1f, 0.9f, 0.8f, -1.0f, nullptr);
    benchmark::DoNotOptimize(id);
    text->RemoveString(id);
    ++strings;
  }
  state.counters["allocs/string"] =
      static_cast<double>(bench::AllocationCount() - before) / static_cast<double>(strings);
}
BENCHMARK(BM_AddString64);

}  // namespace
}  // namespace zov::game

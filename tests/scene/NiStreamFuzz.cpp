// Loads any bytes as a scene file and uses it as the load queue and game code do: drop
// the effects the stream should not keep (the unlisted ones, or all of them as the level
// loader does, by the parity of the size), keep only the first top-level object, drop the
// stream, then update, cull and copy what was kept. Whatever the kept object's plain links
// reached outside its tree is gone by then.
//
// The camera draws through a renderer that does what the outline pass needs of the real
// one (the world vertices of each outlined shape it is handed) and nothing else, so an
// outline in view runs the whole pass. The seeds put each object class in that view.
//
// The mutator knows the file's records: half the time it takes a number inside one record
// (a count, a link, an index) and moves it by a little, to a bound or to another number of
// the same record, which turns a valid index into the first one past its list far more
// often than byte changes do; the other half it leaves to libFuzzer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string_view>
#include <vector>

#include "scene/NiAVObject.h"
#include "scene/NiCamera.h"
#include "scene/NiGeometry.h"
#include "scene/NiOutline.h"
#include "scene/NiRenderer.h"
#include "scene/NiStream.h"

using zov::ni::NiAVObject;
using zov::ni::NiObject;
using zov::ni::NiPointer;

namespace {

class OutlineVertexRenderer : public zov::ni::NiRenderer {
 public:
  void DisplayFrame() override {}
  void ClearBuffer(const float*, std::uint32_t) override {}
  void SetBackgroundColor(const zov::ni::NiColor&) override {}
  std::uint32_t GetTargetWidth() override { return 640; }
  std::uint32_t GetTargetHeight() override { return 480; }
  void BeginFrame() override {}
  void EndFrame() override {}
  void SetCameraData(const zov::ni::NiPoint3&, const zov::ni::NiPoint3&, const zov::ni::NiPoint3&,
                     const zov::ni::NiPoint3&, const zov::ni::NiFrustum&, const zov::ni::NiViewport&) override {}
  // As the game's renderer: an unskinned shape drawn inside an outline hands over its world
  // vertices, as many as the outline has room for.
  void RenderShape(zov::ni::NiGeometry* geometry) override {
    std::size_t room = 0;
    zov::ni::NiPoint3* target = zov::ni::NiOutline::GetVertexTarget(room);
    if (!geometry->skinInstance && target) {
      geometry->ComputeWorldVertices(&target->x, room);
      zov::ni::NiOutline::ClearVertexTarget();
    }
  }
  void RenderParticles(zov::ni::NiParticles*) override {}
  void RenderScreenTexture(zov::ni::NiScreenTexture*) override {}
  void RenderScreenPolygon(zov::ni::NiScreenPolygon*) override {}
  bool BeginSorting(zov::ni::NiCamera*) override { return false; }
  void EndSorting(zov::ni::NiCamera*) override {}
  zov::ni::NiAccumulator* GetSorter() override { return nullptr; }
  void SetSorter(zov::ni::NiAccumulator*) override {}
  bool SetRenderTarget(zov::ni::NiRenderedTexture*) override { return true; }
  bool CreateRenderTarget(zov::ni::NiRenderedTexture*) override { return false; }
  zov::ni::NiGeometryGroup* CreateGeometryGroup(std::uint32_t) override { return nullptr; }
  void ReleaseGeometryGroup(zov::ni::NiGeometryGroup*) override {}
  void CreateGeometryData(zov::ni::NiGeometryGroup*, zov::ni::NiGeometryData*) override {}
  void PrecacheGeometry(zov::ni::NiGeometry*, bool) override {}
};

// Where each record's fields start: after its class name, when the name is one the reader
// knows. Records are not delimited otherwise; a name is found by its length prefix.
std::vector<std::pair<std::size_t, std::size_t>> FindRecords(const std::uint8_t* data, std::size_t size) {
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at + 4 < size; ++at) {
    std::uint32_t length;
    std::memcpy(&length, data + at, 4);
    if (length < 5 || length > 40 || at + 4 + length > size) continue;
    const std::string_view name(reinterpret_cast<const char*>(data + at + 4), length);
    if (!name.starts_with("Ni") || !zov::ni::NiStream::FindCreateFunction(name)) continue;
    starts.push_back(at + 4 + length);
    at += 3 + length;
  }
  std::vector<std::pair<std::size_t, std::size_t>> records;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : size;
    if (end > starts[i]) records.emplace_back(starts[i], end);
  }
  return records;
}

std::size_t MutateNumber(std::uint8_t* data, std::size_t size, unsigned seed) {
  std::minstd_rand random(seed);
  const auto records = FindRecords(data, size);
  if (records.empty()) return 0;
  const auto [begin, end] = records[random() % records.size()];
  const std::size_t width = (random() & 1) ? 2 : 4;
  if (end - begin < width) return 0;
  const std::size_t at = begin + random() % (end - begin - width + 1);
  std::uint32_t value = 0;
  std::memcpy(&value, data + at, width);
  switch (random() % 6) {
    case 0:
      value += 1 + random() % 4;
      break;
    case 1:
      value -= 1 + random() % 4;
      break;
    case 2:
      value = static_cast<std::uint32_t>(random() % 64);
      break;
    case 3:
      value = (random() & 1) ? 0xFFFFFFFFu : (width == 2 ? 0x7FFFu : 0x7FFFFFFFu);
      break;
    default: {
      // Another number of the same record: a count put where an index stands, or the reverse.
      const std::size_t from = begin + random() % (end - begin - width + 1);
      std::uint32_t other = 0;
      std::memcpy(&other, data + from, width);
      value = other + static_cast<std::uint32_t>(random() % 3);
      break;
    }
  }
  std::memcpy(data + at, &value, width);
  return size;
}

}  // namespace

// Present in the fuzzing build only; the seed runner never calls the mutator.
extern "C" __attribute__((weak)) std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size,
                                                              std::size_t maxSize);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
  if ((seed & 1) && size > 0) {
    if (const std::size_t mutated = MutateNumber(data, size, seed >> 1)) return mutated;
  }
  return LLVMFuzzerMutate ? LLVMFuzzerMutate(data, size, maxSize) : size;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<NiPointer<NiObject>> kept;
  {
    zov::ni::NiStream stream;
    stream.Load(data, size);
    if (size % 2) {
      stream.RemoveDynamicEffects();
    } else {
      stream.RemoveUnlistedDynamicEffects();
    }
    const std::vector<std::uint32_t>& topLevel = stream.GetTopLevelLinkIds();
    if (!topLevel.empty()) kept.emplace_back(stream.ResolveLinkID(topLevel.front()));
  }

  // A wide view from the origin along +x, so that most scenes are partly inside it. The
  // near plane stays at least a ten-thousandth of the far one: a far plane at 1000 keeps it
  // at 0.1, where the seeds' objects are.
  OutlineVertexRenderer renderer;
  NiPointer<zov::ni::NiCamera> camera = zov::ni::NiNew<zov::ni::NiCamera>();
  camera->SetFrustum({-2.0f, 2.0f, 2.0f, -2.0f, 0.1f, 1000.0f});
  camera->UpdateWorldTransform();
  camera->renderer = &renderer;
  auto exercise = [&camera](NiAVObject* scene) {
    scene->UpdateProperties();
    scene->UpdateEffects();
    scene->UpdateDownward(0.0f, true);
    scene->UpdateDownward(1.5f, true);
    scene->UpdateSelective(2.0f);
    camera->DrawScene(scene);
  };
  for (const NiPointer<NiObject>& object : kept) {
    if (auto* scene = dynamic_cast<NiAVObject*>(object.Get())) exercise(scene);
  }
  for (const NiPointer<NiObject>& object : kept) {
    NiPointer<NiObject> copy = NiObject::CreateClone(object.Get());
    if (auto* scene = dynamic_cast<NiAVObject*>(copy.Get())) exercise(scene);
  }
  return 0;
}

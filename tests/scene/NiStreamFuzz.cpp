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
// The mutator (tests/scene/NifRecordMutator.h) moves the numbers inside records.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "scene/NiAVObject.h"
#include "scene/NiCamera.h"
#include "scene/NiGeometry.h"
#include "scene/NiOutline.h"
#include "scene/NiRenderer.h"
#include "scene/NiStream.h"
#include "tests/scene/NifRecordMutator.h"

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

}  // namespace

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

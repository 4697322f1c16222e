// Loads any bytes as a scene file and draws what it keeps through the game's renderer on
// the plain device, as the scene-file fuzzer does through a renderer that only hands
// outlines their vertices: so the numbers the renderer uses (skin weights and bones,
// triangle indices, texture sets and modes, texture effects, outline graphs) reach the
// passes that use them. It shares the scene fuzzer's seeds, dictionary and mutator.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Fatal.h"
#include "gamedata/XbeImage.h"
#include "render/nixbox/NiXBoxRenderer.h"
#include "render/xd3d/XD3DDevice.h"
#include "scene/NiAVObject.h"
#include "scene/NiCamera.h"
#include "scene/NiStream.h"
#include "tests/fixtures/RenderTables.h"
#include "tests/fixtures/XbeBuilder.h"
#include "tests/scene/NifRecordMutator.h"

using zov::ni::NiAVObject;
using zov::ni::NiObject;
using zov::ni::NiPointer;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The renderer reads its tables from the executable, as the game's does.
  static const bool loaded = [] {
    zov::fixtures::XbeBuilder xbe;
    std::string error;
    if (!zov::platform::LoadXbeImage(zov::fixtures::RenderTables::Typical().PlaceInto(xbe).Build(), &error)) {
      zov::Fatal("nif_draw: %s", error.c_str());
    }
    return true;
  }();
  (void)loaded;

  zov::render::xd3d::XD3DDevice device;
  device.SetBackBufferSize(640, 480);
  zov::render::nixbox::NiXBoxRenderer renderer(&device);
  std::vector<NiPointer<NiObject>> kept;
  {
    zov::ni::NiStream stream;
    stream.Load(data, size);
    // As the load queue: the unlisted effects are dropped; here every listed object is kept.
    stream.RemoveUnlistedDynamicEffects();
    for (std::uint32_t id : stream.GetTopLevelLinkIds()) kept.emplace_back(stream.ResolveLinkID(id));
  }
  // The scene fuzzer's view: from the origin along +x, near 0.1, far 1000.
  NiPointer<zov::ni::NiCamera> camera = zov::ni::NiNew<zov::ni::NiCamera>();
  camera->SetFrustum({-2.0f, 2.0f, 2.0f, -2.0f, 0.1f, 1000.0f});
  camera->UpdateWorldTransform();
  camera->renderer = &renderer;
  for (const NiPointer<NiObject>& object : kept) {
    auto* scene = dynamic_cast<NiAVObject*>(object.Get());
    if (!scene) continue;
    scene->UpdateProperties();
    scene->UpdateEffects();
    for (float time : {0.0f, 1.5f}) {
      scene->UpdateDownward(time, true);
      camera->DrawScene(scene);
    }
  }
  // The scene goes before the renderer that holds its device data.
  kept.clear();
  camera = nullptr;
  return 0;
}

// Loads any bytes as a scene file and uses it as the load queue and game code do: drop
// the effects the stream should not keep (the unlisted ones, or all of them as the level
// loader does, by the parity of the size), keep only the first top-level object, drop the
// stream, then update, cull and copy what was kept. Whatever the kept object's plain links
// reached outside its tree is gone by then.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "scene/NiAVObject.h"
#include "scene/NiCamera.h"
#include "scene/NiStream.h"

using zov::ni::NiAVObject;
using zov::ni::NiObject;
using zov::ni::NiPointer;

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

  // A wide view from the origin, so that most scenes are partly inside it.
  NiPointer<zov::ni::NiCamera> camera = zov::ni::NiNew<zov::ni::NiCamera>();
  camera->SetFrustum({-2.0f, 2.0f, 2.0f, -2.0f, 0.1f, 1.0e6f});
  camera->UpdateWorldTransform();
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

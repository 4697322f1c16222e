#include "characters/ViewFile.h"

#include <cmath>
#include <numbers>
#include <string_view>
#include <utility>

#include "scene/NiRenderStateProperties.h"
#include "scene/NiStream.h"
#include "scene/StreamRequest.h"
#include "scene/StreamService.h"
#include "world/DefScene.h"
#include "shell/LogicalScreen.h"

namespace zov::game {
namespace {

constexpr int kZBufferSlot = 11;

// The file's first top-level object.
ni::NiObject* FirstTopObject(ni::NiStream& stream) {
  const std::vector<std::uint32_t>& ids = stream.GetTopLevelLinkIds();
  return ids.empty() ? nullptr : stream.ResolveLinkID(ids.front());
}

}  // namespace

ViewFile::ViewFile(std::string name, const char* viewKind, int idx, ni::NiRenderer* renderer)
    : fileName(std::move(name)),
      index(idx),
      firstPersonView(viewKind != nullptr && std::string_view(viewKind) == "FPView") {
  camera = ni::NiNew<ni::NiCamera>();
  camera->renderer = renderer;
  // A horizontal field of view of 45 degrees on a 4:3 screen, widened to the screen's.
  const float t = std::tan(std::numbers::pi_v<float> / 8.0f);
  ni::NiFrustum frustum;
  frustum.left = -t;
  frustum.right = t;
  frustum.top = 0.75f * t;
  frustum.bottom = -0.75f * t;
  frustum.nearDistance = 0.1f;
  frustum.farDistance = 100.0f;
  camera->SetFrustum(frustum);
  app::WidenScreenCamera(*camera);
  if (stream::Service* service = stream::CurrentService()) {
    request = service->Enqueue(this, viewKind != nullptr ? viewKind : "", "-");
  }
}

ViewFile::~ViewFile() {
  request.reset();
  scene = nullptr;
  if (camera) camera->renderer = nullptr;
  camera = nullptr;
  root = nullptr;
  drawRoot = nullptr;
}

bool ViewFile::OnStreamStep(stream::Request& step) {
  // Asked before anything is named, the stream may be another request's file.
  if (step.GetState() == stream::Request::kNew) {
    step.SetPath(fileName);
    return true;
  }
  // A delivery without a stream (the queue dropped it) leaves an empty overlay.
  ni::NiStream* stream = step.GetStream();
  scene = ni::NiPointer<ni::NiNode>(stream != nullptr ? dynamic_cast<ni::NiNode*>(FirstTopObject(*stream)) : nullptr);
  root = ni::NiNew<ni::NiNode>();
  root->local.translation = {0.0f, 0.0f, 0.0f};
  root->local.scale = 1.0f;
  if (scene) {
    root->AttachChild(scene.Get());
    auto* zbuffer = dynamic_cast<ni::NiZBufferProperty*>(FindProperty(scene.Get(), kZBufferSlot));
    if (zbuffer == nullptr) {
      ni::NiPointer<ni::NiZBufferProperty> added = ni::NiNew<ni::NiZBufferProperty>();
      added->flags = 3;
      added->testFunction = 3;
      AddProperty(scene.Get(), added.Get());
      zbuffer = added.Get();
    }
    // Test and write off: the overlay is drawn over everything.
    zbuffer->flags = static_cast<std::uint16_t>(zbuffer->flags & 0xFC);
  }
  const float a = -std::numbers::pi_v<float> / 2.0f;
  ni::NiMatrix3& m = root->local.rotation;
  m.m[0][0] = std::cos(a), m.m[0][1] = 0.0f, m.m[0][2] = -std::sin(a);
  m.m[1][0] = 0.0f, m.m[1][1] = 1.0f, m.m[1][2] = 0.0f;
  m.m[2][0] = std::sin(a), m.m[2][1] = 0.0f, m.m[2][2] = std::cos(a);
  root->UpdateDownward(0.0f, true);
  root->UpdateProperties();
  root->UpdateEffects();
  drawRoot = root;
  camera->local.translation = {-2.0f, 0.0f, 0.0f};
  camera->UpdateDownward(0.0f, true);
  if (scene) {
    scene->UpdateProperties();
    scene->UpdateEffects();
  }
  request.reset();
  return false;
}

}  // namespace zov::game

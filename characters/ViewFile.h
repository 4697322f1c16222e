#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "scene/NiCamera.h"
#include "scene/NiNode.h"
#include "scene/NiPointer.h"
#include "scene/StreamClient.h"

namespace zov::ni {
class NiRenderer;
}
namespace zov::stream {
class Request;
}

namespace zov::game {

// The first-person overlay of a hero: a small scene of its own, loaded through the level's
// stream queue and drawn over the world with its own camera.
class ViewFile : public stream::Client {
 public:
  // Queues the file when a stream service is current; without one the overlay stays empty.
  ViewFile(std::string fileName, const char* viewKind, int index, ni::NiRenderer* renderer);
  ~ViewFile() override;
  ViewFile(const ViewFile&) = delete;
  ViewFile& operator=(const ViewFile&) = delete;

  bool OnStreamStep(stream::Request& request) override;

  std::string fileName;
  std::shared_ptr<stream::Request> request;  // held until the scene arrives
  ni::NiPointer<ni::NiNode> scene;
  ni::NiPointer<ni::NiCamera> camera;
  ni::NiPointer<ni::NiNode> root;  // holds the scene, turned -90 degrees about y
  ni::NiPointer<ni::NiNode> drawRoot;
  std::int32_t index = 0;  // 0 Krosso, 1 Yssel
  bool firstPersonView = false;  // the view kind was "FPView"
  std::int32_t variant = 0;
  bool restart = true;
  bool shown = false;
  float time = 0.0f;
};

}  // namespace zov::game

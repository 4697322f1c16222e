#pragma once
#include <memory>

#include "script/TriggerVolume.h"

namespace zov::game {

// A link to a trigger volume that reads as null once the volume is gone: a script deletes a
// volume at once, while a shot in flight still holds the one it aimed at. A new volume made
// at the same address is not the linked one.
class TriggerVolumeLink {
 public:
  TriggerVolumeLink() = default;
  TriggerVolumeLink(TriggerVolume* volume) { *this = volume; }  // NOLINT: reads like the pointer it replaces
  TriggerVolumeLink& operator=(TriggerVolume* volume) {
    volume_ = volume;
    life_ = volume != nullptr ? volume->life.Watch() : std::weak_ptr<const void>();
    return *this;
  }
  TriggerVolume* Get() const { return life_.expired() ? nullptr : volume_; }
  TriggerVolume* operator->() const { return Get(); }

 private:
  TriggerVolume* volume_ = nullptr;
  std::weak_ptr<const void> life_;
};

}  // namespace zov::game

#pragma once

namespace zov::ni {
class NiAVObject;
}

namespace zov::phys {

// What a body asks of the object that owns it. The level's objects implement it, so the
// physics world stays below them and never needs their types.
class BodyOwner {
 public:
  // The owner's scene node. A character body that leaves its owner's model out of the
  // triangle query reads it at each integration, so a node set later is followed.
  virtual ni::NiAVObject* GetBodyNode() const = 0;

 protected:
  ~BodyOwner() = default;
};

}  // namespace zov::phys

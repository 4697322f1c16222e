#pragma once
#include <cstdint>
#include <vector>

#include "scene/NiObject.h"
#include "scene/NiPointer.h"
#include "scene/NiWeakPointer.h"

namespace zov::ni {

// Walks the references one object holds to others. The load uses it to find reference
// cycles and over-deep nesting, to take a refused scene apart, and to find the objects
// that plain links of kept objects reach.
//
// Plain links here are the uncounted ones a load resolves: controller targets, skin
// skeleton roots and bones, portal adjoiners. They are weak references, so they read as
// null once their object dies; the load still hands their objects to the caller, so
// that a caller keeping every top-level object keeps the scene whole. A child's
// parent and the links between nodes and dynamic effects clear themselves from both
// sides and are not visited.
class NiLinkVisitor {
 public:
  enum Mode : std::uint8_t {
    kCounted,  // report every counted reference
    kRelease,  // report every counted reference and drop it; clear every plain link
    kPlain,    // report the object of every plain link
  };

  NiLinkVisitor(std::vector<NiPointer<NiObject>>& out, Mode mode) : out_(out), mode_(mode) {}

  bool Releasing() const { return mode_ == kRelease; }

  template <class T>
  void Visit(NiPointer<T>& link) {
    if (!link) return;
    Report(link.Get());
    if (mode_ == kRelease) link = nullptr;
  }
  template <class T>
  void VisitAll(std::vector<NiPointer<T>>& links) {
    for (NiPointer<T>& link : links) Visit(link);
  }
  // A counted reference the holder drops itself in release mode. The reported object is
  // held by `out`, so dropping the link cannot destroy it yet.
  void Report(NiObject* object) {
    if (mode_ != kPlain) out_.emplace_back(object);
  }

  template <class T>
  void VisitPlain(NiWeakPointer<T>& link) {
    if (!link) return;
    if (mode_ == kPlain) out_.emplace_back(link.Get());
    if (mode_ == kRelease) link = nullptr;
  }
  template <class T>
  void VisitAllPlain(std::vector<NiWeakPointer<T>>& links) {
    for (NiWeakPointer<T>& link : links) VisitPlain(link);
  }

 private:
  std::vector<NiPointer<NiObject>>& out_;
  Mode mode_;
};

}  // namespace zov::ni

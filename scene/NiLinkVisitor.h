#pragma once
#include <vector>

#include "scene/NiObject.h"
#include "scene/NiPointer.h"

namespace zov::ni {

// Walks the counted references one object holds to others. The load uses it to find
// reference cycles and over-deep nesting, and to take a refused scene apart: in release
// mode every visited reference is dropped after it was reported.
class NiLinkVisitor {
 public:
  NiLinkVisitor(std::vector<NiPointer<NiObject>>& out, bool release)
      : out_(out), release_(release) {}

  bool Releasing() const { return release_; }

  template <class T>
  void Visit(NiPointer<T>& link) {
    if (!link) return;
    Report(link.Get());
    if (release_) link = nullptr;
  }
  template <class T>
  void VisitAll(std::vector<NiPointer<T>>& links) {
    for (NiPointer<T>& link : links) Visit(link);
  }
  // The reported object is held by `out`, so dropping the link cannot destroy it yet.
  void Report(NiObject* object) { out_.emplace_back(object); }

 private:
  std::vector<NiPointer<NiObject>>& out_;
  bool release_;
};

}  // namespace zov::ni

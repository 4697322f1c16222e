#pragma once
#include <cstdint>
#include <vector>

#include "scene/NiStream.h"
#include "tests/fixtures/NifWriter.h"

namespace zov::ni {

// Loads the writer's file; the stream keeps the objects.
struct Loaded {
  explicit Loaded(const fixtures::NifWriter& writer, std::vector<std::uint32_t> top = {0})
      : bytes(writer.Finish(top)) {
    ok = stream.Load(bytes.data(), bytes.size());
  }
  template <class T>
  T* Get(std::uint32_t id) {
    return dynamic_cast<T*>(stream.GetObjects().at(id).Get());
  }
  std::vector<std::uint8_t> bytes;
  NiStream stream;
  bool ok = false;
};

}  // namespace zov::ni

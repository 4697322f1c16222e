/*
 * Builds a head scene in memory from a face file, loads it through a NiStream and keeps the stream
 * together with pointers to the two top-level objects. The face and eye geometry are reached
 * through the head's child order, and FaceWithMorphs supplies face content with chosen morph
 * deltas.
 */
#pragma once
// The fixture head scene loaded: its face file object and head node.
#include <cstdint>
#include <utility>
#include <vector>
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiNode.h"
#include "scene/NiStream.h"
#include "scene/NiVKTObjects.h"
#include "tests/fixtures/LipSyncFiles.h"

namespace zov::game::testing {

struct HeadScene {
  explicit HeadScene(const fixtures::FaceFileContent& face) : HeadScene(fixtures::WriteLipSyncFaceFile(face)) {}
  explicit HeadScene(const std::vector<std::uint8_t>& faceFile) {
    std::vector<std::uint8_t> bytes = fixtures::WriteHeadScene(faceFile);
    loaded = stream.Load(bytes.data(), bytes.size());
    // Top-level link 0 is the face file object and link 1 the head; at() throws when either is
    // absent.
    file = stream.ResolveLinkAs<ni::NiVKTFileObject>(stream.GetTopLevelLinkIds().at(0));
    head = stream.ResolveLinkAs<ni::NiNode>(stream.GetTopLevelLinkIds().at(1));
  }
  // The casts here and in Data are unchecked and rely on the child order: mesh at 0, and under it
  // the face at 0 and the eye at 1.
  ni::NiNode* Mesh() const { return static_cast<ni::NiNode*>(head->GetAt(0)); }
  ni::NiGeometryData& Data(int child) const {
    return *static_cast<ni::NiGeometry*>(Mesh()->GetAt(child))->data;
  }
  ni::NiGeometryData& Face() const { return Data(0); }
  ni::NiGeometryData& Eye() const { return Data(1); }

  ni::NiStream stream;
  bool loaded = false;
  ni::NiPointer<ni::NiVKTFileObject> file;
  ni::NiPointer<ni::NiNode> head;
};

// A face file whose morph targets are named: each gets the given deltas, the rest none.
inline fixtures::FaceFileContent FaceWithMorphs(
    const std::vector<std::pair<const char*, std::vector<fixtures::FaceMeshContent::Delta>>>& named, float scale = 1.0f) {
  fixtures::FaceFileContent content;
  content.version = fixtures::FaceFileContent::kV11;
  content.morphs.resize(37);
  for (auto& morph : content.morphs) morph.scale = scale;
  // LipSyncMorphIndex counts from 1, so index 1 fills slot 0.
  for (const auto& [name, deltas] : named) content.morphs[fixtures::LipSyncMorphIndex(name) - 1].deltas = deltas;
  return content;
}

}  // namespace zov::game::testing

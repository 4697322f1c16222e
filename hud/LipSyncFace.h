#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "scene/NiMath.h"
#include "scene/NiPointer.h"

namespace zov::ni {
class NiAVObject;
class NiVKTFileObject;
}  // namespace zov::ni

namespace zov::game {

class FileCursor;

// One vertex set of a face: a rest mesh (positions and texture coordinates) or a morph
// target (deltas by vertex).
struct FaceMesh {
  struct Delta {
    std::uint16_t vertex = 0;
    std::int16_t dx = 0;
    std::int16_t dy = 0;
    std::int16_t dz = 0;
  };
  using TexCoords = std::vector<std::pair<float, float>>;

  std::int32_t vertexCount = 0;
  std::vector<ni::NiPoint3> positions;
  std::vector<Delta> deltas;
  float scale = 0.0f;  // deltas are divided by it
  std::map<std::int32_t, TexCoords> textureSets;  // by the geometry's first vertex
  float textureOffsetU = 0.0f;  // added to every set when written
  float textureOffsetV = 0.0f;
};

// A speaking character's morphed face: the rest mesh taken from the file or the scene, the
// morph targets of the face file, and the scene node whose geometry it drives.
class LipSyncFace {
 public:
  // Null for a null file, an unknown version or a face without a rest mesh (the older
  // versions build none).
  static std::unique_ptr<LipSyncFace> Load(const ni::NiVKTFileObject* file, ni::NiAVObject* characterNode);

  LipSyncFace();
  ~LipSyncFace();

  // The morph of a two-letter name (rows N, A, H, E; the column is the second letter), or
  // -1 when the face has no such name.
  int MorphIndex(char row, std::uint8_t column) const;

  void ResetToRest();
  void ApplyMorph(int index, float weight);
  // The mouth for phonemes p1 and p2 at their weights, leaning to the A or H side by the
  // axis value (-1..1).
  void BlendMouth(float axis, std::uint8_t p1, float w1, std::uint8_t p2, float w2);
  void SetEyeOffset(float u, float v) {
    working.textureOffsetU = u;
    working.textureOffsetV = v;
  }
  // Positions, then texture coordinates, into the geometry under the face node.
  void WriteToScene();

  ni::NiPointer<ni::NiAVObject> node;  // the portrait may replace it by a node of the same name
  FaceMesh working;
  std::vector<FaceMesh> morphs;  // entry 0: the rest mesh
  std::uint32_t mode = 0;        // 1: no blending between neighbouring phoneme keys
  std::uint32_t version = 0;     // 1 v1.02, 2 v1.03, 3 v1.1, 4 v1.11

 private:
  std::uint8_t table_[4][256];
};

}  // namespace zov::game

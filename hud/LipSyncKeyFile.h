#pragma once
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "scene/NiPointer.h"
#include "scene/NiRefObject.h"

namespace zov::game {

class LipSyncFace;

// 2x² up to 0.5, then 1 - 2(1 - x)²: the rise and fall of shape and phoneme weights.
double LipSyncEase(double x);

// One spoken line's lip-sync keys: the phoneme in force over time, face shapes that rise
// and fall around centre times, and (version 1.3) the curve that moves the eyes.
class LipSyncKeyFile : public ni::NiRefObject {
 public:
  struct Key {
    std::uint8_t phoneme = 0;  // a letter
    float time = 0.0f;
    float weight = 0.0f;
  };
  struct Shape {
    std::uint8_t id = 0;  // a letter
    float centre = 0.0f;
    float peak = 0.0f;
    float hold = 0.0f;
    float attack = 0.0f;
    float release = 0.0f;
  };
  // Carried by the files but not used by the face.
  struct Block {
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    std::vector<std::uint8_t> bytes;
  };
  struct CurvePoint {
    float u = 0.0f;
    float v = 0.0f;
    float time = 0.0f;
  };

  LipSyncKeyFile() = default;

  // False, and the file unchanged, when the header is neither "LipSyncKeyFile v1.2" nor
  // "LipSyncKeyFile v1.3".
  bool Load(std::span<const std::uint8_t> bytes);

  // The key in force at t: -1 before the first key, the last key from its time on.
  int FindKey(float t) const;
  // The distinct shape ids active at t with their summed weights, at most `capacity`.
  int ActiveShapes(float t, std::uint8_t* ids, float* weights, int capacity) const;
  // The eye curve at t; (0, 0) before the first point or without a curve.
  std::pair<float, float> CurveAt(float t) const;
  // Poses the face for time t and writes it into its scene geometry.
  void Apply(LipSyncFace& face, float t) const;
  // The latest key time or shape end (centre + hold + release); 0 for an empty file.
  float Length() const;

  std::uint8_t version = 0;  // 1: v1.2, 2: v1.3
  std::vector<Key> keys;
  std::vector<Shape> shapes;
  std::vector<Block> blocks;
  std::vector<CurvePoint> curve;

 protected:
  ~LipSyncKeyFile() override = default;
};

}  // namespace zov::game

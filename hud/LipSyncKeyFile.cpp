/*
 * Turns a spoken line's key data into a face pose for a given time. Load fills the tables from
 * bytes. Apply then asks ActiveShapes, FindKey and CurveAt what holds at t, hands their answers to
 * the LipSyncFace and ends by writing the pose to the scene. The lookups keep no position between
 * calls, so times may be asked in any order. Nothing here sorts the tables: key and curve times
 * are expected to rise.
 */
#include "hud/LipSyncKeyFile.h"

#include <algorithm>
#include <cmath>

#include "hud/FileCursor.h"
#include "hud/LipSyncFace.h"

namespace zov::game {

namespace {

// Counts below 1 read as 0.
std::uint32_t ReadCount(FileCursor& in) {
  std::int32_t n = in.I32();
  return n < 1 ? 0u : static_cast<std::uint32_t>(n);
}

}  // namespace

double LipSyncEase(double x) {
  if (x <= 0.5) return 2.0 * x * x;
  double r = 1.0 - x;
  return 1.0 - 2.0 * r * r;
}

bool LipSyncKeyFile::Load(std::span<const std::uint8_t> bytes) {
  FileCursor in(bytes);
  char header[32];
  in.Header(header);
  std::uint8_t newVersion;
  if (FileCursor::HeaderIs(header, "LipSyncKeyFile v1.2")) {
    newVersion = 1;
  } else if (FileCursor::HeaderIs(header, "LipSyncKeyFile v1.3")) {
    newVersion = 2;
  } else {
    return false;
  }
  // The members are touched only after the header has matched, which keeps a failed load from
  // changing them.
  version = newVersion;
  keys.clear();
  shapes.clear();
  blocks.clear();
  curve.clear();

  // Records that lie wholly past the end are not made (Bounded), so a hostile count never
  // loops or allocates beyond the file; a record cut by the end reads zeros.
  std::uint32_t n = ReadCount(in);
  // 9 is the packed size in the file, one byte and two floats; sizeof(Key) would count padding as
  // well.
  keys.resize(in.Bounded(n, 9));
  for (Key& key : keys) {
    key.phoneme = in.U8();
    key.time = in.F32();
    key.weight = in.F32();
  }
  in.Skip(static_cast<std::size_t>(n - keys.size()) * 9);

  n = ReadCount(in);
  shapes.resize(in.Bounded(n, 21));
  for (Shape& s : shapes) {
    s.id = in.U8();
    s.centre = in.F32();
    s.peak = in.F32();
    s.hold = in.F32();
    s.attack = in.F32();
    s.release = in.F32();
  }
  in.Skip(static_cast<std::size_t>(n - shapes.size()) * 21);

  n = ReadCount(in);
  for (std::uint32_t i = 0; i < n && !in.AtEnd(); ++i) {
    Block block;
    block.a = in.U32();
    block.b = in.U32();
    std::uint32_t size = in.U32();
    // The size is cut to the bytes left before the buffer is allocated, and the skip below then
    // covers the rest of the declared size.
    block.bytes.resize(std::min<std::size_t>(size, in.Remaining()));
    in.Read(block.bytes.data(), block.bytes.size());
    in.Skip(size - block.bytes.size());
    blocks.push_back(std::move(block));
  }

  if (version == 2) {
    n = ReadCount(in);
    curve.resize(in.Bounded(n, 12));
    for (CurvePoint& p : curve) {
      p.u = in.F32();
      p.v = in.F32();
      p.time = in.F32();
    }
  }
  return true;
}

int LipSyncKeyFile::FindKey(float t) const {
  const int n = static_cast<int>(keys.size());
  if (n < 1 || t < keys[0].time) return -1;
  if (t >= keys[n - 1].time) return n - 1;
  // Starts in the middle and moves by a step that halves down to 1. With times 0, 1, 2, 3 and t =
  // 0.5 it visits keys 2, 1 and 0 and returns 0.
  int i = n / 2;
  int step = n / 2;
  // Ordered times end the search within about 2 log2(n) + n steps; unordered or NaN times
  // from a damaged file could make it swing between two keys for ever, so it is cut off.
  for (int guard = 2 * n + 64; guard > 0 && i >= 0 && i < n; --guard) {
    step = std::max(step / 2, 1);
    if (t >= keys[i].time) {
      if (i + 1 >= n) return -1;
      if (t < keys[i + 1].time) return i;
      i += step;
    } else {
      i -= step;
    }
  }
  return -1;
}

int LipSyncKeyFile::ActiveShapes(float t, std::uint8_t* ids, float* weights, int capacity) const {
  int j = 0;
  if (capacity < 1) return 0;
  for (const Shape& s : shapes) {
    // With centre 1.0, hold 0.1, attack 0.2 and release 0.3 the shape acts between 0.7 and 1.4; at
    // 0.8 it is halfway up its attack and gives half its peak.
    if (!(t > s.centre - (s.attack + s.hold) && t < s.centre + s.hold + s.release)) continue;
    int slot = 0;
    while (slot < j && ids[slot] != s.id) ++slot;
    if (slot == j) {
      ids[j] = s.id;
      weights[j] = 0.0f;
      ++j;
    }
    float d = std::fabs(t - s.centre);
    float w = 0.0f;
    if (d < s.hold) {
      w = s.peak;
    } else if (t < s.centre) {
      if (d < s.attack + s.hold) w = static_cast<float>(LipSyncEase(1.0 - (d - s.hold) / s.attack) * s.peak);
    } else if (t > s.centre) {
      if (d < s.release + s.hold) w = static_cast<float>(LipSyncEase(1.0 - (d - s.hold) / s.release) * s.peak);
    }
    weights[slot] += w;
    // Stopping once the table is full keeps a further id from being written past the caller's
    // arrays.
    if (j >= capacity) break;
  }
  return j;
}

std::pair<float, float> LipSyncKeyFile::CurveAt(float t) const {
  std::size_t i = 0;
  while (i < curve.size() && !(curve[i].time > t)) ++i;
  if (i == 0) return {0.0f, 0.0f};
  if (i == curve.size()) return {curve.back().u, curve.back().v};
  const CurvePoint& a = curve[i - 1];
  const CurvePoint& b = curve[i];
  // Point a is not later than t and b is, so the divisor is above zero for any real times. Between
  // times 1 and 3, t = 2 gives f = 0.5.
  float f = (t - a.time) / (b.time - a.time);
  return {a.u + (b.u - a.u) * f, a.v + (b.v - a.v) * f};
}

void LipSyncKeyFile::Apply(LipSyncFace& face, float t) const {
  face.ResetToRest();

  constexpr int kCapacity = 10;
  std::uint8_t ids[kCapacity];
  float weights[kCapacity];
  int active = ActiveShapes(t, ids, weights, kCapacity);
  float s = 0.0f;
  for (int i = 0; i < active; ++i) {
    // A and H are not applied as morphs: they pull the mouth's axis to opposite sides, so A at
    // 0.25 and H at 0.75 give 0.5.
    if (ids[i] == 'A') {
      s -= weights[i];
    } else if (ids[i] == 'H') {
      s += weights[i];
    } else {
      int morph = face.MorphIndex('E', ids[i]);
      // Index 0 is the rest mesh and -1 an unknown name, so neither is applied.
      if (morph > 0) face.ApplyMorph(morph, std::clamp(weights[i], 0.0f, 1.0f));
    }
  }
  float axis = active > 0 ? std::clamp(s, -1.0f, 1.0f) : 0.0f;

  std::uint8_t p1 = 'R';
  std::uint8_t p2 = 'R';
  float w1 = 0.0f;
  float w2 = 0.0f;
  int k = FindKey(t);
  if (k >= 0) {
    const Key& key = keys[k];
    if (face.mode == 1) {
      p1 = p2 = key.phoneme;
      w1 = 1.0f;
    } else if (k + 1 == static_cast<int>(keys.size())) {
      p1 = p2 = key.phoneme;
      w1 = w2 = key.weight;
    } else {
      const Key& next = keys[k + 1];
      // h is the share of the interval still ahead, 1 at this key and 0 at the next. For keys at 1
      // and 2, t = 1.25 gives h = 0.75 and l = 0.875, so the next phoneme gets 0.125 of its
      // weight.
      double h = std::fabs(t - next.time) / std::fabs(next.time - key.time);
      double l = LipSyncEase(h);
      p1 = key.phoneme;
      w1 = static_cast<float>(key.weight * l);
      p2 = next.phoneme;
      w2 = static_cast<float>(next.weight * (1.0 - l));
    }
  }

  auto [u, v] = CurveAt(t);
  face.SetEyeOffset(u, v);
  face.BlendMouth(axis, p1, w1, p2, w2);
  face.WriteToScene();
}

// Curve points do not count towards the length.
float LipSyncKeyFile::Length() const {
  float length = 0.0f;
  for (const Key& key : keys) length = std::max(length, key.time);
  for (const Shape& s : shapes) length = std::max(length, s.centre + s.hold + s.release);
  return length;
}

}  // namespace zov::game

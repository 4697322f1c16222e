// The controller time mapping, key interpolation, rotations and the controller kinds.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "scene/NiAnimationData.h"
#include "scene/NiFlipController.h"
#include "scene/NiGeomMorpherController.h"
#include "scene/NiGeometry.h"
#include "scene/NiGeometryData.h"
#include "scene/NiKeyInterpolation.h"
#include "scene/NiNode.h"
#include "scene/NiRenderStateProperties.h"
#include "scene/NiSingleDataController.h"
#include "scene/NiSourceTexture.h"
#include "scene/NiTexturingProperty.h"
#include "scene/NiUVController.h"
#include "scene/Quaternion.h"

namespace zov::ni {
namespace {

constexpr float kPi = 3.14159265358979f;

// Builds a controller without a target or data, enough for the time mapping alone. The cycle type
// sits one bit up in the flags, so callers pass it shifted left by one.
NiPointer<NiKeyframeController> MakeController(std::uint16_t flags, float begin, float end) {
  NiPointer<NiKeyframeController> c = NiNew<NiKeyframeController>();
  c->flags = flags;
  c->beginTime = begin;
  c->endTime = end;
  return c;
}

// Looping 5 in the range 0 to 2 leaves 1, and -0.5 wraps up to 1.5. Reversing runs back after the
// end: 3 is one past 2 and gives 1, while 4.5 is 0.5 into the next round trip of length 4. The
// unnamed cycle value 3 clamps, and a range of zero length gives its begin time in each cycle
// type.
TEST(NiTimeControllerTest, CycleTypesFoldTheTimeIntoTheKeyRange) {
  struct Case {
    std::uint16_t cycle;
    float begin, end, time, expected;
  };
  const Case cases[] = {
      {NiTimeController::kLoop, 0, 2, 5, 1},       {NiTimeController::kLoop, 0, 2, -0.5f, 1.5f},
      {NiTimeController::kReverse, 0, 2, 3, 1},    {NiTimeController::kReverse, 0, 2, 4.5f, 0.5f},
      {NiTimeController::kClamp, 1, 2, 0, 1},      {NiTimeController::kClamp, 1, 2, 3, 2},
      {3, 1, 2, 3, 2},                             {NiTimeController::kLoop, 1, 1, 7, 1},
      {NiTimeController::kReverse, 1, 1, 7, 1},    {NiTimeController::kClamp, 1, 1, 7, 1},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh controller, because the first computation stores state that later
    // ones measure from.
    NiPointer<NiKeyframeController> controller =
        MakeController(static_cast<std::uint16_t>(c.cycle << 1), c.begin, c.end);
    // The first computation without the start flag takes the update time as elapsed.
    EXPECT_EQ(controller->ComputeScaledTime(c.time), c.expected)
        << "cycle " << c.cycle << " time " << c.time;
    // ComputeScaledTime only returns the result. Storing it in currentTime is left to SkipUpdate,
    // which compares against the old value first.
    EXPECT_EQ(controller->currentTime, -FLT_MAX);
  }
}

// With the start flag, update time 10 counts as elapsed 0 and 10.5 as 0.5. Without it the elapsed
// time is the update time itself, so the clamped case is already at its end of 1 on the first
// call.
TEST(NiTimeControllerTest, StartFlagCountsFromTheFirstUpdate) {
  struct Case {
    std::uint16_t flags;
    float at10, at10_5;
  };
  const Case cases[] = {
      {NiTimeController::kStartAtFirstUpdate, 0.0f, 0.5f},
      {0, 0.0f, 0.5f},  // 10 and 10.5 wrap to the same times
      {NiTimeController::kClamp << 1, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    NiPointer<NiKeyframeController> controller = MakeController(c.flags, 0, 1);
    EXPECT_EQ(controller->ComputeScaledTime(10.0f), c.at10) << c.flags;
    EXPECT_EQ(controller->ComputeScaledTime(10.5f), c.at10_5) << c.flags;
    // The first update time is recorded in all three cases, also where the start flag is not set.
    EXPECT_EQ(controller->firstUpdateTime, 10.0f);
  }

  // Frequency and phase scale and shift the elapsed time.
  NiPointer<NiKeyframeController> fast =
      MakeController(NiTimeController::kStartAtFirstUpdate | NiTimeController::kClamp << 1, 0, 100);
  // The result is elapsed time times frequency plus phase. The first call at 3 has elapsed 0 and
  // gives 0 * 2 + 1 = 1, and the call at 5 gives 2 * 2 + 1 = 5. The wide range up to 100 keeps the
  // clamp out of the way.
  fast->frequency = 2;
  fast->phase = 1;
  EXPECT_EQ(fast->ComputeScaledTime(3.0f), 1.0);
  EXPECT_EQ(fast->ComputeScaledTime(5.0f), 5.0);
  // The accumulated time holds the scaled 2 * 2 = 4 without the phase.
  EXPECT_EQ(fast->accumulatedTime, 4.0f);
}

// SkipUpdate is a check with side effects: a call that passes also stores the new scaled time in
// currentTime. It refuses an inactive controller, a repeated update time, and a new update time
// that maps to the scaled time already held.
TEST(NiTimeControllerTest, SkipUpdateGate) {
  NiPointer<NiKeyframeController> c = MakeController(NiTimeController::kClamp << 1, 0, 1);
  EXPECT_TRUE(c->SkipUpdate(0.5f));  // inactive
  c->SetActive(true);
  // The refused call while inactive did not use up its update time, so 0.5 goes through once the
  // controller is active.
  EXPECT_FALSE(c->SkipUpdate(0.5f));
  EXPECT_EQ(c->currentTime, 0.5f);
  EXPECT_TRUE(c->SkipUpdate(0.5f));  // same update time
  EXPECT_FALSE(c->SkipUpdate(0.75f));
  EXPECT_FALSE(c->SkipUpdate(2.0f));  // clamped to 1
  EXPECT_TRUE(c->SkipUpdate(3.0f));   // still 1
  // A controller that does not compute its own time has currentTime set from outside. The gate
  // must then let the update pass and leave that value alone; computing it would turn 4 into the
  // clamped 1.
  c->computesOwnTime = false;
  c->currentTime = 0.25f;
  EXPECT_FALSE(c->SkipUpdate(4.0f));
  EXPECT_EQ(c->currentTime, 0.25f);
}

// Covers the key lookup and the blending between two keys. Type 1 is linear, so 0.25 between 0 and
// 10 gives 2.5, while types 3 and 0 do not blend. Type 2 with zero tangents gives 3 * 10 * 0.25 -
// 2 * 10 * 0.125 = 5 at the middle. Times before the first or after the last key take that end
// key's value.
TEST(NiTimeControllerTest, KeyInterpolation) {
  NiFloatKeyGroup group;
  group.keys = {{0, 0, 0, 0}, {1, 10, 0, 0}};
  struct Case {
    std::uint32_t type;
    float time, expected;
  };
  const Case cases[] = {
      {1, 0.25f, 2.5f}, {3, 0.25f, 0.0f}, {0, 0.25f, 0.0f}, {2, 0.5f, 5.0f},
      {1, -1.0f, 0.0f}, {1, 2.0f, 10.0f},
  };
  for (const Case& c : cases) {
    group.type = c.type;
    std::uint32_t cursor = 0;
    EXPECT_EQ(InterpolateFloatKeys(group, c.time, cursor), c.expected)
        << "type " << c.type << " time " << c.time;
  }

  // Quadratic keys use key a's backward and key b's forward tangent.
  group.type = 2;
  // With values 0 and 10 and tangents A = 4 and B = -2, the square's factor is 3 * 10 - 2A - B =
  // 24 and the cube's is A + B - 2 * 10 = -18. At 0.5 the terms are 2, 6 and -2.25.
  group.keys[0].backwardTangent = 4;
  group.keys[1].forwardTangent = -2;
  std::uint32_t cursor = 0;
  // 0 + 4 * 0.5 + (30 - 8 + 2) * 0.25 + (4 - 2 - 20) * 0.125
  EXPECT_EQ(InterpolateFloatKeys(group, 0.5f, cursor), 5.75f);

  // A stale or far cursor still finds the right pair, and is left on it.
  NiFloatKeyGroup steps;
  steps.type = 1;
  for (int i = 0; i < 6; ++i) steps.keys.push_back({static_cast<float>(i), i * 10.0f, 0, 0});
  // Time 2.5 lies between keys 2 and 3. The starts cover a cursor before the pair, one just past
  // it, one on the last key and one outside the list, which must not be used as an index.
  for (std::uint32_t start : {0u, 3u, 5u, 99u}) {
    cursor = start;
    EXPECT_EQ(InterpolateFloatKeys(steps, 2.5f, cursor), 25.0f) << start;
    EXPECT_EQ(cursor, 2u);
  }
  NiFloatKeyGroup empty;
  cursor = 0;
  // A group without keys gives zero instead of reading a key.
  EXPECT_EQ(InterpolateFloatKeys(empty, 1.0f, cursor), 0.0f);
  // A time that does not compare takes the first key, also from a single key.
  for (std::size_t count : {1u, 6u}) {
    NiFloatKeyGroup few = steps;
    few.keys.resize(count);
    cursor = 0;
    EXPECT_EQ(InterpolateFloatKeys(few, std::nanf(""), cursor), 0.0f) << count;
  }

  NiPosKeyGroup positions;
  positions.type = 1;
  positions.keys.resize(2);
  positions.keys[1].time = 2;
  positions.keys[1].value = {2, 4, -8};
  cursor = 0;
  // Time 0.5 is a quarter of the way to the second key at 2, so each component is a quarter of its
  // value.
  EXPECT_EQ(InterpolatePosKeys(positions, 0.5f, cursor), (NiPoint3{0.5f, 1, -2}));

  // Visibility keys hold their value until the next key: 1.5 still takes the key at time 1. Past
  // the last key its value stays, and the cursor is carried from one lookup to the next.
  const std::vector<NiVisKey> visibility = {{0, 1}, {1, 0}, {2, 1}};
  cursor = 0;
  EXPECT_EQ(LookupVisKey(visibility, 1.5f, cursor), 0);
  EXPECT_EQ(LookupVisKey(visibility, 5.0f, cursor), 1);
}

// Gives the full turn angle of a quaternion. Taking atan2 of the vector length and w cancels any
// common scale, which matters because FastSlerp returns quaternions slightly shorter than unit
// length.
float TurnDegrees(const Quaternion& q) {
  return 2.0f * std::atan2(std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z), q.w) * 180.0f / kPi;
}

TEST(NiTimeControllerTest, FastSlerpStaysCloseToTheSphericalPath) {
  const Quaternion identity;
  // A quaternion stores half the angle, so kPi / 4 here is a turn of 90 degrees about z.
  const Quaternion quarter{std::cos(kPi / 4), 0, 0, std::sin(kPi / 4)};
  struct Case {
    float weight, degrees;
  };
  // An exact spherical path would give 22.5, 45 and 67.5 degrees. The approximation is off by
  // about 0.03 at the quarter points, in opposite directions, and meets the exact angle in the
  // middle.
  for (const Case& c : {Case{0.25f, 22.47f}, Case{0.5f, 45.0f}, Case{0.75f, 67.53f}}) {
    const Quaternion q = Quaternion::FastSlerp(c.weight, identity, quarter);
    EXPECT_NEAR(TurnDegrees(q), c.degrees, 0.005f) << c.weight;
    EXPECT_NEAR(q.Dot(q), 1.0f, 1e-3f);
  }
  // The ends are not exact either: both come back scaled by 0.99964. The equal ratios of w and z
  // at weight 1 show that only the length changes, not the rotation, so a caller that needs unit
  // length has to normalize.
  const Quaternion start = Quaternion::FastSlerp(0.0f, identity, quarter);
  const Quaternion end = Quaternion::FastSlerp(1.0f, identity, quarter);
  EXPECT_NEAR(start.w, 0.99964f, 1e-5f);
  EXPECT_EQ(start.z, 0.0f);
  EXPECT_NEAR(end.w / quarter.w, 0.99964f, 1e-5f);
  EXPECT_NEAR(end.z / quarter.z, 0.99964f, 1e-5f);
}

TEST(NiTimeControllerTest, RotationConversionsRoundTrip) {
  const float h = std::sqrt(0.5f);
  // The half turns about z, x and y have w = 0, so w cannot serve as the divisor when the matrix
  // is converted back. The last case has trace 0, the identity 3.
  const Quaternion cases[] = {
      {1, 0, 0, 0},  {h, h, 0, 0}, {h, 0, h, 0}, {0, 0, 0, 1},  // half turn: trace -1
      {0, 1, 0, 0},  {0, 0, 1, 0}, {0.5f, 0.5f, 0.5f, 0.5f},
  };
  for (const Quaternion& q : cases) {
    const Quaternion back = Quaternion::FromRotation(q.ToRotation());
    // A quaternion and its negative are the same rotation, so the conversion may return either
    // sign and the dot product is compared by magnitude.
    EXPECT_NEAR(std::fabs(back.Dot(q)), 1.0f, 1e-6f) << q.w << " " << q.x << " " << q.y;
  }
  // Column 0 of a quarter turn about Z is the y axis.
  const NiMatrix3 m = Quaternion{h, 0, 0, h}.ToRotation();
  // Matrices multiply column vectors, so this entry is the sine of 90 degrees. A transposed matrix
  // would give -1.
  EXPECT_NEAR(m.m[1][0], 1.0f, 1e-6f);
}

// Each axis has a single key, which makes its angle constant, so the result depends on the axis
// order alone.
TEST(NiTimeControllerTest, EulerKeysComposeInTheirAxisOrder) {
  NiEulerRotKeys euler;
  const float angles[3] = {0.3f, -0.7f, 1.1f};
  for (int axis = 0; axis < 3; ++axis) {
    euler.angles[axis].type = 1;
    euler.angles[axis].keys = {{0, angles[axis], 0, 0}};
  }
  // Builds the turn about one axis from its half angle. Indexing from the address of x relies on
  // x, y and z lying next to each other in that order.
  auto turn = [&](int axis) {
    Quaternion q{std::cos(angles[axis] / 2), 0, 0, 0};
    (&q.x)[axis] = std::sin(angles[axis] / 2);
    return q;
  };
  const Quaternion x = turn(0), y = turn(1), z = turn(2);
  // The products are compared with EXPECT_EQ, so their grouping matters: rounding can differ
  // between (z * y) * x and z * (y * x). Orders 6 and 8 use one axis twice, with the same angle
  // both times, and order 9 gives the same product as order 0.
  struct Case {
    std::uint8_t order;
    Quaternion expected;
  };
  // The later axis multiplies from the left.
  const Case cases[] = {{0, z * (y * x)}, {1, y * (z * x)}, {5, x * (y * z)},
                        {6, x * (y * x)}, {8, z * (x * z)}, {9, z * (y * x)}};
  for (const Case& c : cases) {
    euler.axisOrder = c.order;
    EXPECT_EQ(EvaluateEulerRotation(euler, 0.0f), c.expected) << int{c.order};
  }
}

// Follows a sample from the keys through the controller into the node's local transform and on
// into its world transform.
TEST(NiTimeControllerTest, KeyframeControllerSamplesIntoTheTarget) {
  NiPointer<NiNode> node = NiNew<NiNode>();
  NiPointer<NiKeyframeData> data = NiNew<NiKeyframeData>();
  data->positions.type = 1;
  data->positions.keys.resize(2);
  data->positions.keys[1].time = 1;
  data->positions.keys[1].value = {4, 0, 0};
  data->scales.type = 1;
  // The key holds -2 but the node ends up with scale 2, so the sign of a scale key is dropped.
  data->scales.keys = {{0, -2, 0, 0}};
  data->rotations.type = 1;  // quaternion keys are not applied
  data->rotations.keys.resize(1);
  data->rotations.keys[0].w = 0;
  data->rotations.keys[0].z = 1;
  NiPointer<NiKeyframeController> c =
      MakeController(NiTimeController::kActive | NiTimeController::kClamp << 1, 0, 1);
  c->data = data;
  c->SetTarget(node.Get());

  // The controllers run before the world transform is composed, so the sampled position, a quarter
  // of 4, shows up in the world translation within the same pass.
  node->UpdateDownward(0.25f, true);
  EXPECT_EQ(node->local.translation, (NiPoint3{1, 0, 0}));
  EXPECT_EQ(node->local.scale, 2.0f);
  EXPECT_EQ(node->local.rotation, NiMatrix3::Identity());
  EXPECT_EQ(node->world.translation, (NiPoint3{1, 0, 0}));

  // Same update time: nothing, unless forced.
  node->local.translation = {};
  c->Update(0.25f);
  EXPECT_EQ(node->local.translation, (NiPoint3{}));
  // A forced sample gets past the check for a repeated update time, but only once, since the
  // update clears the flag.
  c->forceSample = true;
  c->Update(0.25f);
  EXPECT_EQ(node->local.translation, (NiPoint3{1, 0, 0}));
  EXPECT_FALSE(c->forceSample);

  // Euler keys set the rotation.
  data->rotations.type = 4;
  data->rotations.eulerKeys.resize(1);
  data->rotations.eulerKeys[0].angles[2].type = 1;
  data->rotations.eulerKeys[0].angles[2].keys = {{0, kPi / 2, 0, 0}};
  // The time has to differ from the last one or the new keys would not be sampled. Only axis 2 has
  // keys and the other two count as angle zero, which leaves a quarter turn about z.
  c->Update(0.5f);
  EXPECT_NEAR(node->local.rotation.m[1][0], 1.0f, 1e-6f);
}

// The color controller reads its selector from the flags, starting at bit 4. Selectors 0 to 3 each
// write one of the four material colors and raise the revision by one, while 4 matches no color
// and leaves the revision alone.
TEST(NiTimeControllerTest, MaterialControllers) {
  NiPointer<NiMaterialProperty> material = NiNew<NiMaterialProperty>();
  NiPointer<NiPosData> colors = NiNew<NiPosData>();
  colors->keys.type = 1;
  colors->keys.keys.resize(1);
  colors->keys.keys[0].value = {1.5f, -0.2f, 0.5f};
  for (std::uint16_t selector : {0, 1, 2, 3, 4}) {
    // A new controller for each selector also keeps the repeated update time 1 from being skipped.
    NiPointer<NiMaterialColorController> c = NiNew<NiMaterialColorController>();
    c->flags = static_cast<std::uint16_t>(NiTimeController::kActive | selector << 4);
    c->data = colors;
    c->SetTarget(material.Get());
    const std::uint32_t revision = material->revision;
    c->Update(1.0f);
    EXPECT_EQ(material->revision, revision + (selector < 4 ? 1 : 0)) << selector;
  }
  // Sampled colors are limited to the range 0 to 1, so 1.5 becomes 1 and -0.2 becomes 0.
  const NiColor clamped{1, 0, 0.5f};
  EXPECT_EQ(material->ambient, clamped);
  EXPECT_EQ(material->diffuse, clamped);
  EXPECT_EQ(material->specular, clamped);
  EXPECT_EQ(material->emissive, clamped);

  NiPointer<NiFloatData> alphas = NiNew<NiFloatData>();
  alphas->keys.type = 1;
  alphas->keys.keys = {{0, 0, 0, 0}, {1, 1, 0, 0}};
  NiPointer<NiAlphaController> alpha = NiNew<NiAlphaController>();
  alpha->flags = NiTimeController::kActive | NiTimeController::kClamp << 1;
  alpha->endTime = 1;
  alpha->data = alphas;
  alpha->SetTarget(material.Get());
  alpha->Update(0.25f);
  EXPECT_EQ(material->alpha, 0.25f);
}

// At 1.5 the key from time 1 holds 0, which culls the node. Going back to 0.5 finds the key at 0
// again and must clear the flag, so the cursor has to work backwards too.
TEST(NiTimeControllerTest, VisibilityControllerCullsItsTarget) {
  NiPointer<NiNode> node = NiNew<NiNode>();
  NiPointer<NiVisData> data = NiNew<NiVisData>();
  data->keys = {{0, 1}, {1, 0}};
  NiPointer<NiVisController> c = NiNew<NiVisController>();
  c->flags = NiTimeController::kActive | NiTimeController::kClamp << 1;
  c->endTime = 2;
  c->data = data;
  c->SetTarget(node.Get());
  c->Update(1.5f);
  EXPECT_TRUE(node->flags & NiAVObject::kAppCulled);
  EXPECT_EQ(c->cursor, 1u);
  c->Update(0.5f);
  EXPECT_FALSE(node->flags & NiAVObject::kAppCulled);
}

// Four images over a duration of 2 show for 0.5 each, so 0.6 falls on image 1 and 1.99 on image 3.
// Time 2 itself would compute image 4 and is held at the last one.
TEST(NiTimeControllerTest, FlipControllerShowsImagesOverItsTotalTime) {
  NiPointer<NiTexturingProperty> texturing = NiNew<NiTexturingProperty>();
  NiPointer<NiFlipController> flip = NiNew<NiFlipController>();
  flip->flags = NiTimeController::kActive | NiTimeController::kClamp << 1;
  for (int i = 0; i < 4; ++i) flip->textures.emplace_back(NiNew<NiSourceTexture>());
  flip->duration = 2;
  flip->endTime = 2;
  flip->SetTarget(texturing.Get());

  struct Case {
    float time;
    std::uint32_t image;
  };
  for (const Case& c : {Case{0.6f, 1}, Case{2.0f, 3}, Case{0.0f, 0}, Case{1.99f, 3}}) {
    flip->Update(c.time);
    EXPECT_EQ(flip->currentIndex, c.image) << c.time;
    ASSERT_TRUE(texturing->HasMap(0));
    EXPECT_EQ(texturing->maps[0].texture.Get(), flip->textures[c.image].Get());
  }
  // The first time the slot is made with the flipbook's settings.
  EXPECT_EQ(texturing->maps[0].clampMode, 3u);
  EXPECT_EQ(texturing->maps[0].k, -75);

  // Bump slot gets the bump flag; a flipbook without time shows image 0.
  flip->textureSlot = NiTexturingProperty::kBumpMap;
  // A zero duration leaves no time per image to divide by, so it is handled apart.
  flip->duration = 0;
  flip->Update(5.0f);
  EXPECT_EQ(flip->currentIndex, 0u);
  ASSERT_TRUE(texturing->HasMap(5));
  EXPECT_EQ(texturing->maps[5].bumpFlag, 1);
  EXPECT_EQ(texturing->maps[5].texture.Get(), flip->textures[0].Get());

  // A slot from a damaged file far past any map list leaves the property alone.
  const std::size_t mapCount = texturing->maps.size();
  // The two values are the first slot above the limit and the largest 32-bit number, where adding
  // one to get a list size would wrap to 0.
  for (std::uint32_t slot : {NiFlipController::kMaxTextureSlot + 1, 0xFFFFFFFFu}) {
    flip->textureSlot = slot;
    flip->Update(5.0f);
    EXPECT_EQ(texturing->maps.size(), mapCount);
  }
}

// The update only marks the work as pending, and ApplyDeferred changes the coordinates. Group 0
// shifts u and group 2 scales it: u = 1 becomes 1 * 2 - 0.25 = 1.75. The groups without keys leave
// v as it was.
TEST(NiTimeControllerTest, UvControllerTransformsCoordinatesOnce) {
  NiPointer<NiTriShape> shape = NiNew<NiTriShape>();
  NiPointer<NiTriShapeData> geometry = NiNew<NiTriShapeData>();
  geometry->vertexCount = 2;
  geometry->textureSetCount = 1;
  geometry->textureCoords = {{0, 0}, {1, 1}};
  shape->data = geometry;
  NiPointer<NiUVData> data = NiNew<NiUVData>();
  data->groups[0].type = 1;
  data->groups[0].keys = {{0, 0.25f, 0, 0}};
  data->groups[2].type = 1;
  data->groups[2].keys = {{0, 2, 0, 0}};
  NiPointer<NiUVController> c = NiNew<NiUVController>();
  c->flags = NiTimeController::kActive;
  c->data = data;
  c->SetTarget(shape.Get());

  c->ApplyDeferred();  // nothing pending
  EXPECT_EQ(geometry->textureCoords[1], (NiTexCoord{1, 1}));
  // Repeated draws at the same time must not build on their own result. A second pass over 1.75
  // would give 3.25.
  for (int draw = 0; draw < 3; ++draw) {
    shape->UpdateControllers(0.0f, false);
    c->ApplyDeferred();
    EXPECT_EQ(geometry->textureCoords[0], (NiTexCoord{-0.25f, 0})) << draw;
    EXPECT_EQ(geometry->textureCoords[1], (NiTexCoord{1.75f, 1})) << draw;
  }
  EXPECT_TRUE(geometry->changeFlags & NiGeometryData::kTextureCoordsChanged);
}

// Update sets the pending flag and does not clear it, so the test resets it by hand between calls.
// Updates at 2 and 3 both clamp to 1. The second one then marks the morpher only if it always
// updates or does not compute its own time.
TEST(NiTimeControllerTest, MorpherOnlyMarksItsTargetPending) {
  struct Case {
    bool ownTime, alwaysUpdate;
    bool pendingAtSameTime;  // a second update whose scaled time did not change
  };
  for (const Case& c : {Case{true, false, false}, Case{true, true, true}, Case{false, false, true}}) {
    NiPointer<NiGeomMorpherController> morpher = NiNew<NiGeomMorpherController>();
    morpher->flags = NiTimeController::kActive | NiTimeController::kClamp << 1;
    morpher->endTime = 1;
    morpher->computesOwnTime = c.ownTime;
    morpher->alwaysUpdate = c.alwaysUpdate;
    morpher->Update(0.5f);
    EXPECT_FALSE(morpher->pending);  // no data
    morpher->data = NiNew<NiMorphData>();
    morpher->Update(2.0f);
    EXPECT_TRUE(morpher->pending);
    morpher->pending = false;
    morpher->Update(3.0f);  // clamped to the same time
    EXPECT_EQ(morpher->pending, c.pendingAtSameTime) << c.ownTime << c.alwaysUpdate;
    // The same update time does nothing; a morpher that does not compute its own time
    // never records one.
    morpher->pending = false;
    morpher->Update(3.0f);
    EXPECT_EQ(morpher->pending, !c.ownTime);
  }
}

// SetTarget puts a controller at the head of its target's chain. Activation and deactivation start
// at the root and reach controllers on child nodes and on their attached properties.
TEST(NiTimeControllerTest, ChainsAndActivation) {
  NiPointer<NiNode> root = NiNew<NiNode>();
  NiPointer<NiNode> child = NiNew<NiNode>();
  root->AttachChild(child.Get());
  NiPointer<NiMaterialProperty> material = NiNew<NiMaterialProperty>();
  child->AttachProperty(material.Get());

  NiPointer<NiKeyframeController> a = MakeController(NiTimeController::kStartAtFirstUpdate, 0, 1);
  NiPointer<NiKeyframeController> b = MakeController(0, 0, 1);
  NiPointer<NiAlphaController> onMaterial = NiNew<NiAlphaController>();
  a->SetTarget(child.Get());
  b->SetTarget(child.Get());
  onMaterial->SetTarget(material.Get());
  EXPECT_EQ(child->controllers.Get(), b.Get());  // newest at the head
  EXPECT_EQ(b->next.Get(), a.Get());

  // These values stand for an earlier run, so the checks below can tell a reset from a default.
  a->lastUpdateTime = b->lastUpdateTime = 3;
  a->firstUpdateTime = b->firstUpdateTime = 1;
  ActivateControllers(root.Get());
  EXPECT_TRUE(a->IsActive() && b->IsActive() && onMaterial->IsActive());
  EXPECT_EQ(a->lastUpdateTime, -FLT_MAX);
  EXPECT_EQ(a->firstUpdateTime, -FLT_MAX);
  EXPECT_EQ(b->firstUpdateTime, 1.0f);  // restarts only with the start flag
  DeactivateControllers(root.Get());
  // A null root is accepted and does nothing.
  DeactivateControllers(nullptr);
  EXPECT_FALSE(a->IsActive() || b->IsActive() || onMaterial->IsActive());

  // Moving a controller takes it out of the old chain.
  a->SetTarget(root.Get());
  // The moved controller was behind b, so the old chain has to end at b with a null link.
  EXPECT_EQ(child->controllers.Get(), b.Get());
  EXPECT_EQ(b->next, nullptr);
  EXPECT_EQ(root->controllers.Get(), a.Get());
  child->RemoveController(a.Get());  // not in this chain
  EXPECT_EQ(child->controllers.Get(), b.Get());
  child->RemoveController(b.Get());
  EXPECT_EQ(child->controllers, nullptr);
  // Leaving the chain drops its reference, and only the local pointer remains.
  EXPECT_EQ(b->GetRefCount(), 1u);
}

}  // namespace
}  // namespace zov::ni

/*
 * Checks a lip-sync face from loading to the scene geometry it moves. Load builds a list of morphs
 * with the rest mesh at index 0 and the targets after it; ApplyMorph adds a weighted target to a
 * working mesh, ResetToRest undoes that, and WriteToScene copies the result into the head's
 * geometries. The last test drives the same steps through LipSyncKeyFile::Apply, which turns a
 * time into morph weights. The heads come from a small fixture scene with a face and an eye
 * geometry.
 */
#include "hud/LipSyncFace.h"

#include <gtest/gtest.h>

#include "hud/LipSyncKeyFile.h"
#include "tests/hud/HeadScene.h"

namespace zov::game {
namespace {

using fixtures::FaceFileContent;
using testing::FaceWithMorphs;
using testing::HeadScene;

TEST(LipSyncFaceTest, SceneRestMeshTakesTheEyeFromItsMarker) {
  HeadScene scene(FaceWithMorphs({}));
  ASSERT_TRUE(scene.loaded);
  auto face = LipSyncFace::Load(scene.file.Get(), scene.head.Get());
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->version, 3u);
  EXPECT_EQ(face->node->name, "Head_Mesh");
  // The rest mesh plus 37 targets, present even though no morph was given any deltas.
  EXPECT_EQ(face->morphs.size(), 38u);
  const FaceMesh& rest = face->morphs[0];
  // The geometries share one vertex list, the face's vertices first and the eye's after them.
  ASSERT_EQ(rest.vertexCount, fixtures::kHeadFaceVertices + fixtures::kHeadEyeVertices);
  EXPECT_FLOAT_EQ(rest.positions[3].x, 3.0f);
  EXPECT_FLOAT_EQ(rest.positions[fixtures::kHeadFaceVertices + 2].y, 2.0f);
  ASSERT_EQ(rest.textureSets.size(), 1u);
  // Texture sets are keyed by the offset of their geometry's first vertex, which for the eye is
  // the number of face vertices.
  const auto& eye = rest.textureSets.at(fixtures::kHeadFaceVertices);
  ASSERT_EQ(eye.size(), 3u);
  EXPECT_FLOAT_EQ(eye[2].first, 0.5f);
}

TEST(LipSyncFaceTest, AnIndexListNamesTheEyeGeometriesByOffset) {
  FaceFileContent content = FaceWithMorphs({});
  // Offset 0 is where the face's own vertices begin.
  content.eyeOffsets = {0};
  HeadScene scene(content);
  auto face = LipSyncFace::Load(scene.file.Get(), scene.head.Get());
  ASSERT_NE(face, nullptr);
  // The face geometry is named; the marked eye is not taken when a list is given.
  ASSERT_EQ(face->morphs[0].textureSets.size(), 1u);
  EXPECT_TRUE(face->morphs[0].textureSets.contains(0));
}

TEST(LipSyncFaceTest, OlderVersionsGiveNoFaceAndOneReport) {
  ::testing::internal::CaptureStderr();
  // Three refused loads, one version twice, yet the expected text below holds the report a single
  // time.
  for (auto version : {FaceFileContent::kV102, FaceFileContent::kV103, FaceFileContent::kV102}) {
    FaceFileContent content;
    content.version = version;
    HeadScene scene(content);
    EXPECT_EQ(LipSyncFace::Load(scene.file.Get(), scene.head.Get()), nullptr);
  }
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "NOT PORTED reached: LipSyncFace::Load: LipSync_BuildMorph 0x000A1110 (a v1.02 / v1.03 face, or no "
            "morph from the vertex indices)\n");

  // Forty bytes without a known version, and then no file at all. Both run after the capture has
  // ended, so anything they print is not compared.
  HeadScene unknown(std::vector<std::uint8_t>(40, 'x'));
  EXPECT_EQ(LipSyncFace::Load(unknown.file.Get(), unknown.head.Get()), nullptr);
  EXPECT_EQ(LipSyncFace::Load(nullptr, unknown.head.Get()), nullptr);
}

TEST(LipSyncFaceTest, MeshRecordsOfV111AndScaledMorphs) {
  FaceFileContent content;
  content.version = FaceFileContent::kV111;
  content.mode = 1;
  content.hasMesh = true;
  // Three vertices at x = 0, 1 and 2, taken from the file's own mesh record instead of the scene.
  content.restMesh.positions = {0, 0, 0, 1, 0, 0, 2, 0, 0};
  content.restMesh.textureSets[0] = {{0.25f, 0.75f}};
  content.morphs.resize(1);
  // A delta is a vertex index and three whole numbers that are divided by the scale: 256, 0, -512
  // over 256 is a move of (1, 0, -2). Index 9 lies outside the three vertices.
  content.morphs[0].deltas = {{1, 256, 0, -512}, {9, 256, 0, 0}, {2, 256, 0, 0}};
  content.morphs[0].scale = 256.0f;
  HeadScene scene(content);
  auto face = LipSyncFace::Load(scene.file.Get(), scene.head.Get());
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->mode, 1u);
  // The rest mesh and the one target, so the target is number 1.
  ASSERT_EQ(face->morphs.size(), 2u);
  face->ApplyMorph(1, 0.5f);
  // The delta past the last vertex stops the morph: vertex 2 is not reached.
  EXPECT_FLOAT_EQ(face->working.positions[1].x, 1.5f);
  // Half of the -2 move from a rest z of 0; x likewise goes from 1 to 1 + 0.5 x 1 = 1.5.
  EXPECT_FLOAT_EQ(face->working.positions[1].z, -1.0f);
  EXPECT_FLOAT_EQ(face->working.positions[2].x, 2.0f);
  face->ApplyMorph(5, 1.0f);  // out of range: nothing
  face->ApplyMorph(1, 0.0f);
  // Neither the bad index nor the zero weight has changed the working mesh.
  EXPECT_FLOAT_EQ(face->working.positions[1].x, 1.5f);
  face->ResetToRest();
  EXPECT_FLOAT_EQ(face->working.positions[1].x, 1.0f);
}

TEST(LipSyncFaceTest, HostileCountsMakeOnlyWhatTheFileHolds) {
  FaceFileContent content = FaceWithMorphs({{"NA", {{0, 1, 0, 0}}}});
  std::vector<std::uint8_t> bytes = fixtures::WriteLipSyncFaceFile(content);
  // The morph count follows the mode and the empty index list.
  bytes[40] = bytes[41] = bytes[42] = 0xFF;
  // The low byte comes first, so the count reads 0x7FFFFFFF, over two billion. The face still ends
  // up with the usual 38 morphs, because targets are made only as far as the file holds them.
  bytes[43] = 0x7F;
  HeadScene scene(bytes);
  auto face = LipSyncFace::Load(scene.file.Get(), scene.head.Get());
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->morphs.size(), 38u);

  // All four bytes are now 0xFF, which is -1 as a signed count, and only the rest mesh remains.
  bytes[43] = 0xFF;  // negative: no targets
  HeadScene negative(bytes);
  face = LipSyncFace::Load(negative.file.Get(), negative.head.Get());
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->morphs.size(), 1u);
}

TEST(LipSyncFaceTest, WriteToSceneCopiesPositionsAndShiftsTheEyes) {
  // Morph indices run on from the face into the eye, so index 7 lands on the eye's vertex 1.
  HeadScene scene(FaceWithMorphs({{"NA", {{4, 0, 2, 0}, {7, 1, 0, 0}}}}));
  auto face = LipSyncFace::Load(scene.file.Get(), scene.head.Get());
  ASSERT_NE(face, nullptr);
  // Cleared so that the flags seen below can only come from WriteToScene.
  scene.Face().changeFlags = 0;
  scene.Eye().changeFlags = 0;
  face->WriteToScene();
  EXPECT_EQ(scene.Face().changeFlags & ni::NiGeometryData::kVerticesChanged, 0);  // already at rest

  // At weight 0.5 the move of 2 on vertex 4 becomes 1.0, and the move of 1 on the eye becomes 0.5.
  face->ApplyMorph(fixtures::LipSyncMorphIndex("NA"), 0.5f);
  face->SetEyeOffset(0.125f, -0.25f);
  face->WriteToScene();
  EXPECT_FLOAT_EQ(scene.Face().vertices[4].y, 1.0f);
  EXPECT_FLOAT_EQ(scene.Eye().vertices[1].x, 0.5f);
  EXPECT_NE(scene.Face().changeFlags & ni::NiGeometryData::kVerticesChanged, 0);
  EXPECT_NE(scene.Eye().changeFlags & ni::NiGeometryData::kTextureCoordsChanged, 0);
  // The eye offset shifts only geometries that have a texture set in the rest mesh, and the face
  // has none here.
  EXPECT_EQ(scene.Face().changeFlags & ni::NiGeometryData::kTextureCoordsChanged, 0);
  // The rest u of 0.5 plus the offset of 0.125.
  EXPECT_FLOAT_EQ(scene.Eye().textureCoords[2].u, 0.625f);
  EXPECT_FLOAT_EQ(scene.Eye().textureCoords[2].v, 0.25f);
}

TEST(LipSyncFaceTest, ApplyBlendsNeighbouringPhonemesAndShapes) {
  // NA moves vertex 1 up, NO vertex 2, EQ vertex 3 and HA vertex 4; the H side leans the
  // mouth by the shape 'H'.
  HeadScene scene(FaceWithMorphs({{"NA", {{1, 0, 1, 0}}},
                                  {"NO", {{2, 0, 1, 0}}},
                                  {"EQ", {{3, 0, 1, 0}}},
                                  {"HA", {{4, 0, 1, 0}}},
                                  {"HR", {{5, 0, 1, 0}}}}));
  auto face = LipSyncFace::Load(scene.file.Get(), scene.head.Get());
  ASSERT_NE(face, nullptr);
  fixtures::KeyFileContent content;
  content.keys = {{'A', 0.0f, 1.0f}, {'O', 1.0f, 1.0f}};
  // Held for 1 s on either side of 0.5 s at weight 2, so it is at full strength when applied and
  // has to be clamped.
  content.shapes = {{'Q', 0.5f, 2.0f, 1.0f, 0.0f, 0.0f}};
  ni::NiPointer<LipSyncKeyFile> keys = new LipSyncKeyFile;
  ASSERT_TRUE(keys->Load(fixtures::WriteLipSyncKeyFile(content)));

  // Half way from 'A' at 0 s to 'O' at 1 s, so NA and NO get 0.5 each. Apply writes the scene
  // itself, which is why the vertices can be read straight after it.
  keys->Apply(*face, 0.5f);
  EXPECT_FLOAT_EQ(scene.Face().vertices[1].y, 0.5f);
  EXPECT_FLOAT_EQ(scene.Face().vertices[2].y, 0.5f);
  EXPECT_FLOAT_EQ(scene.Face().vertices[3].y, 1.0f);  // clamped to 1
  EXPECT_FLOAT_EQ(scene.Face().vertices[4].y, 0.0f);

  // A half 'H' shape: a = 0.5, so half the mouth goes to the H row.
  content.shapes = {{'H', 0.0f, 0.5f, 5.0f, 0.0f, 0.0f}};
  // Loading into the same object replaces the earlier keys and shapes, so 'Q' no longer acts on
  // vertex 3.
  ASSERT_TRUE(keys->Load(fixtures::WriteLipSyncKeyFile(content)));
  keys->Apply(*face, 2.0f);  // past the last key: 'O' at its own weight in both places
  EXPECT_FLOAT_EQ(scene.Face().vertices[2].y, 1.0f);  // NO: (1 - 0.5) x 1 twice
  EXPECT_FLOAT_EQ(scene.Face().vertices[3].y, 0.0f);  // back to rest first
  EXPECT_FLOAT_EQ(scene.Face().vertices[5].y, 0.0f);  // HR: (1 - 1 + 0) x 0.5 x 0.5

  face->mode = 1;  // the key's phoneme alone, at weight 1
  // At 0.5 s 'A' is still the key in force, and 'H', held from -5 to 5 s, still takes half the
  // mouth.
  keys->Apply(*face, 0.5f);
  EXPECT_FLOAT_EQ(scene.Face().vertices[1].y, 0.5f);   // NA: (1 - 0.5) x 1
  EXPECT_FLOAT_EQ(scene.Face().vertices[4].y, 0.25f);  // HA: 0.5 x 1 x 0.5
  EXPECT_FLOAT_EQ(scene.Face().vertices[5].y, 0.25f);  // HR: (1 - 1 + 1) x 0.5 x 0.5
}

}  // namespace
}  // namespace zov::game

// The container: header and version checks, the numbered errors, the class registry,
// the primitives' treatment of the end of the data, and hostile counts.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "scene/NiExtraData.h"
#include "scene/NiNode.h"
#include "scene/NiStream.h"
#include "tests/fixtures/NifWriter.h"

namespace zov::ni {
namespace {

using fixtures::NifWriter;

std::vector<std::uint8_t> Bytes(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

void AppendU32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A header line, a version and an object count of 0, and an empty top-level list.
std::vector<std::uint8_t> EmptyFile(std::string_view header, std::uint32_t version) {
  std::vector<std::uint8_t> bytes = Bytes(header);
  AppendU32(bytes, version);
  AppendU32(bytes, 0);
  AppendU32(bytes, 0);
  return bytes;
}

TEST(NiStreamTest, HeaderAndVersionChecks) {
  struct Case {
    std::string header;
    std::uint32_t version;
    std::int32_t code;
    const char* text;
  };
  const Case cases[] = {
      {"NetImmerse File Format, Version 3.3.0.10\n", 0x0303000A, 3, "NIF version is too old."},
      {"NetImmerse File Format, Version 3.3.0.11\n", 0x0303000B, 0, ""},
      {"NetImmerse File Format, Version 4.2.1.0\r\n", 0x04020100, 0, ""},
      {"NetImmerse File Format, Version 4.2.1.1\n", 0x04020101, 4, "Unknown NIF version."},
      {"NetImmerse File Format\n", 0xFFFFFFFF, 4, "Unknown NIF version."},
      {"Gamebryo File Format\n", 0x04020100, 2, "is not a NIF file"},
      {"NetImmerse\n", 0x04020100, 2, "is not a NIF file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    const std::vector<std::uint8_t> file = EmptyFile(c.header, c.version);
    NiStream stream;
    EXPECT_EQ(stream.Load(file.data(), file.size()), c.code == 0);
    EXPECT_EQ(stream.GetErrorCode(), c.code);
    EXPECT_EQ(stream.GetErrorText(), c.text);
    EXPECT_TRUE(stream.GetObjects().empty());
  }

  NiStream empty;
  EXPECT_FALSE(empty.Load(nullptr, 0));
  EXPECT_EQ(empty.GetErrorCode(), 2);
}

TEST(NiStreamTest, LongHeaderLineEndsAfter127Characters) {
  // No line feed among the first 127 characters: the version follows them directly.
  std::string line = "NetImmerse File Format";
  line.resize(127, 'x');
  std::vector<std::uint8_t> file = Bytes(line);
  AppendU32(file, 0x04020100);
  AppendU32(file, 0);
  AppendU32(file, 0);
  for (int i = 0; i < 73; ++i) file.push_back('y');  // the rest of a 200-character line
  NiStream stream;
  EXPECT_TRUE(stream.Load(file.data(), file.size()));
  EXPECT_EQ(stream.GetVersion(), 0x04020100u);
}

TEST(NiStreamTest, ClassNameErrors) {
  struct Case {
    std::string name;
    std::int32_t code;
    std::string text;
  };
  const Case cases[] = {
      {std::string(255, 'A'), 5, "cannot find create function " + std::string(255, 'A')},
      {std::string(256, 'A'), 100, "class name too long"},
      {"NiFogProperty", 5, "cannot find create function NiFogProperty"},
      {"ninode", 5, "cannot find create function ninode"},
      // A zero byte cuts the name.
      {std::string("NiNodeX\0Y", 9), 5, "cannot find create function NiNodeX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    NifWriter writer;
    writer.Begin(c.name);
    const std::vector<std::uint8_t> file = writer.Finish({});
    NiStream stream;
    EXPECT_FALSE(stream.Load(file.data(), file.size()));
    EXPECT_EQ(stream.GetErrorCode(), c.code);
    EXPECT_EQ(stream.GetErrorText(), c.text);
  }
}

TEST(NiStreamTest, EmptySceneLoads) {
  const std::vector<std::uint8_t> file = NifWriter(0x04000002).Finish({});
  NiStream stream;
  EXPECT_TRUE(stream.Load(file.data(), file.size()));
  EXPECT_TRUE(stream.GetObjects().empty());
  EXPECT_TRUE(stream.GetTopLevelLinkIds().empty());
}

TEST(NiStreamTest, ResolveLinkIdAndFirstErrorWins) {
  NifWriter writer;
  writer.Node({}, {});
  const std::vector<std::uint8_t> file = writer.Finish({0});
  NiStream stream;
  ASSERT_TRUE(stream.Load(file.data(), file.size()));
  EXPECT_EQ(stream.ResolveLinkID(0xFFFFFFFF), nullptr);
  EXPECT_EQ(stream.GetErrorCode(), 0);
  EXPECT_NE(stream.ResolveLinkAs<NiNode>(0), nullptr);
  EXPECT_EQ(stream.ResolveLinkAs<NiExtraData>(0), nullptr);
  EXPECT_EQ(stream.ResolveLinkID(1), nullptr);
  EXPECT_EQ(stream.GetErrorCode(), 100);
  EXPECT_EQ(stream.GetErrorText(), "link ID out of range");
  stream.SetError(3, "later");
  EXPECT_EQ(stream.GetErrorCode(), 100);
  EXPECT_EQ(stream.GetErrorText(), "link ID out of range");
}

TEST(NiStreamTest, SecondLoadReleasesTheFirstLoadsObjects) {
  NifWriter writer;
  writer.Node({}, {});
  const std::vector<std::uint8_t> file = writer.Finish({0});
  NiStream stream;
  ASSERT_TRUE(stream.Load(file.data(), file.size()));
  const NiPointer<NiObject> first = stream.GetObjects()[0];
  EXPECT_EQ(first->GetRefCount(), 2u);
  ASSERT_TRUE(stream.Load(file.data(), file.size()));
  EXPECT_EQ(first->GetRefCount(), 1u);
  EXPECT_NE(stream.GetObjects()[0], first);
}

TEST(NiStreamTest, ReadsPastTheEndGiveZeros) {
  const std::uint8_t data[] = {1, 2, 3};
  NiStream stream;
  stream.Load(data, sizeof data);  // not a NIF file; the primitives work all the same
  // The header read consumed everything.
  std::uint32_t value = 0xDEADBEEF;
  EXPECT_EQ(stream.Read(&value, 4), 0u);
  EXPECT_EQ(value, 0u);
  EXPECT_TRUE(stream.IsPastEnd());
}

TEST(NiStreamTest, TopLevelCountBeyondTheDataIsRefused) {
  NifWriter writer;
  writer.Node({}, {});
  std::vector<std::uint8_t> file = writer.Finish({0, 0});
  file.erase(file.end() - 4, file.end());  // the count says 2; one id is present
  NiStream stream;
  EXPECT_FALSE(stream.Load(file.data(), file.size()));
  EXPECT_EQ(stream.GetErrorCode(), 100);
  EXPECT_EQ(stream.GetErrorText(), "array count past end of stream");
}

TEST(NiStreamTest, MissingTopLevelListReadsAsEmpty) {
  NifWriter writer;
  writer.Node({}, {});
  std::vector<std::uint8_t> file = writer.Finish({});
  file.erase(file.end() - 4, file.end());
  NiStream stream;
  EXPECT_TRUE(stream.Load(file.data(), file.size()));
  EXPECT_TRUE(stream.IsPastEnd());
  EXPECT_TRUE(stream.GetTopLevelLinkIds().empty());
  EXPECT_EQ(stream.GetObjects().size(), 1u);
}

TEST(NiStreamTest, RemovingDynamicEffects) {
  NifWriter writer;
  writer.Node({}, {}, {1, 2});
  for (int i = 0; i < 2; ++i) {
    writer.Begin("NiAmbientLight");
    writer.AVObject({}).Floats({1, 0, 0, 0, 1, 1, 1, 1, 1, 1});
  }
  const std::vector<std::uint8_t> file = writer.Finish({0, 2});
  NiStream stream;
  ASSERT_TRUE(stream.Load(file.data(), file.size()));
  const NiPointer<NiObject> unlisted = stream.GetObjects()[1];
  stream.RemoveUnlistedDynamicEffects();
  EXPECT_EQ(stream.GetObjects()[1], nullptr);
  EXPECT_NE(stream.GetObjects()[2], nullptr);
  EXPECT_EQ(unlisted->GetRefCount(), 1u);  // the node's effect list does not count
  stream.RemoveDynamicEffects();
  EXPECT_EQ(stream.GetObjects()[2], nullptr);
  EXPECT_NE(stream.GetObjects()[0], nullptr);
}

TEST(NiStreamTest, StringPastTheEnd) {
  NifWriter writer;
  writer.Begin("NiNode");
  writer.U32(1000);  // the name's length
  const std::vector<std::uint8_t> file = writer.Finish({});
  NiStream stream;
  EXPECT_FALSE(stream.Load(file.data(), file.size()));
  EXPECT_EQ(stream.GetErrorText(), "string length past end of stream");
  ASSERT_EQ(stream.GetObjects().size(), 1u);
  EXPECT_TRUE(static_cast<NiNode*>(stream.GetObjects()[0].Get())->name.empty());
}

// Counts that could never fit in the file are refused before anything is sized from
// them; under the sanitizers a huge allocation would end the test.
TEST(NiStreamTest, HostileCountsAreRefusedBeforeAllocating) {
  struct Case {
    const char* what;
    std::function<void(NifWriter&)> write;
  };
  const NifWriter::AVObjectFields object;
  const Case cases[] = {
      {"link list",
       [&](NifWriter& w) {
         w.Begin("NiNode");
         w.AVObject(object).U32(0xFFFFFFF0);
       }},
      {"texture coordinate sets",
       [](NifWriter& w) {
         w.Begin("NiTriShapeData");
         w.U16(0xFFFF).HasFlag(false).HasFlag(false).Floats({0, 0, 0, 0}).HasFlag(false);
         w.U16(0xFFFF);
       }},
      {"vertices",
       [](NifWriter& w) {
         w.Begin("NiTriShapeData");
         w.U16(0xFFFF).HasFlag(true);
       }},
      {"pixels",
       [](NifWriter& w) {
         w.Begin("NiPixelData");
         for (int i = 0; i < 9; ++i) w.U32(0);
         w.U32(0).U32(4).U32(0xFFFFFFFF);
       }},
      {"keys",
       [](NifWriter& w) {
         w.Begin("NiFloatData");
         w.U32(0x7FFFFFFF).U32(3);
       }},
      {"bsp triangles",
       [&](NifWriter& w) {
         w.Begin("NiBsp");
         w.AVObject(object).Floats({0, 0, 0, 0, 0, 0}).I32(0x7FFFFFFF).I32(0);
       }},
      {"embedded file",
       [&](NifWriter& w) {
         w.Begin("NiVKTFileObject");
         w.AVObject(object).U32(0xFFFFFFFF);
       }},
      {"morph targets",
       [](NifWriter& w) {
         w.Begin("NiMorphData");
         w.U32(0xFFFFFFFF).U32(0xFFFFFFFF).U8(0);
       }},
      {"skin partitions",
       [](NifWriter& w) {
         w.Begin("NiSkinPartition");
         w.U32(1).U16(0xFFFF).U16(0).U16(0).U16(0).U16(0xFFFF);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NifWriter writer(0x04020100);
    c.write(writer);
    const std::vector<std::uint8_t> file = writer.Finish({});
    NiStream stream;
    EXPECT_FALSE(stream.Load(file.data(), file.size()));
    EXPECT_EQ(stream.GetErrorCode(), 100);
    EXPECT_EQ(stream.GetErrorText(), "array count past end of stream");
  }
}

TEST(NiStreamTest, RegistryKnowsTheFileClassesAndTakesNewOnes) {
  for (const char* name : {"NiNode", "NiWall", "NiBsp", "NiSequence", "NiOutlineData",
                           "NiGeomMorpherController", "NiVKTObject", "NiPixelData"}) {
    EXPECT_NE(NiStream::FindCreateFunction(name), nullptr) << name;
  }
  for (const char* name : {"NiTriStrips", "NiParticles", "NiFogProperty", "NiKeyframeManager",
                           "NiObject", "NiAVObject"}) {
    EXPECT_EQ(NiStream::FindCreateFunction(name), nullptr) << name;
  }
  NiStream::RegisterClass("TestMarker", [] { return static_cast<NiObject*>(new NiNode); });
  NifWriter writer;
  writer.Begin("TestMarker");
  writer.AVObject({}).NodePart({});
  const std::vector<std::uint8_t> file = writer.Finish({0});
  NiStream stream;
  EXPECT_TRUE(stream.Load(file.data(), file.size()));
  EXPECT_EQ(stream.GetObjects()[0]->GetClassName(), "NiNode");
}

}  // namespace
}  // namespace zov::ni

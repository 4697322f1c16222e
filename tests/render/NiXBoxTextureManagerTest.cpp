/*
 * Checks how a texture manager turns pixel data into device textures: which device format it
 * picks, how texels are rearranged, and what it does with data it cannot use. The helpers build
 * pixel data and wrap it in a source texture. The tests then precache it or ask for its device
 * texture, and compare the recording device's log, resource count and stored bytes. Source bytes
 * count upwards by offset, so a byte found in the device texture tells where it was copied from.
 * The last test covers textures made on demand, render targets and textures bound from outside,
 * where reference counts show who still holds what.
 */
#include "render/nixbox/NiXBoxTextureManager.h"

#include <gtest/gtest.h>

#include <map>

#include "render/xd3d/TextureFormats.h"
#include "scene/NiPixelData.h"
#include "scene/NiRenderedTexture.h"
#include "scene/NiSourceTexture.h"
#include "tests/render/RecordingDevice.h"
#include "tests/render/RenderTestXbe.h"

namespace {

using zov::ni::NiNew;
using zov::ni::NiPixelData;
using zov::ni::NiPointer;
using zov::ni::NiSourceTexture;
using zov::render::nixbox::NiXBoxTextureManager;
using zov::render::test::RecordingDevice;
using zov::render::xd3d::XD3DResource;
using Bytes = std::vector<std::uint8_t>;

// Pixel data of one format with the given levels; each byte holds its own offset (mod 256)
// unless bytes are given.
NiPointer<NiPixelData> MakePixels(std::uint32_t format, std::uint32_t bits,
                                  std::vector<NiPixelData::MipLevel> levels, std::size_t byteCount) {
  NiPointer<NiPixelData> pixels = NiNew<NiPixelData>();
  pixels->pixelFormat = format;
  pixels->bitsPerPixel = bits;
  pixels->bytesPerPixel = bits / 8;
  // This mask matters for the 16-bit and 32-bit layouts. With format 1 and 32 bits it selects
  // device format 6, the one most tests here expect.
  pixels->greenMask = 0x0000FF00;
  pixels->mipLevels = std::move(levels);
  pixels->pixels.resize(byteCount);
  for (std::size_t i = 0; i < byteCount; ++i) pixels->pixels[i] = static_cast<std::uint8_t>(i);
  return pixels;
}

NiPointer<NiSourceTexture> MakeTexture(NiPointer<NiPixelData> pixels) {
  NiPointer<NiSourceTexture> texture = NiNew<NiSourceTexture>();
  texture->pixelData = pixels;
  // A null pointer yields a texture that says it has no pixel data, which the default image test
  // uses as one of its cases.
  texture->hasPixelData = pixels ? 1 : 0;
  return texture;
}

class NiXBoxTextureManagerTest : public ::testing::Test {
 protected:
  // The comma expression runs the loading step before the manager is constructed and then passes
  // on the device's address.
  NiXBoxTextureManagerTest() : manager((zov::render::test::LoadRenderXbe(), &device)) {}

  // Returns the device texture and drops the two flags. Asking can itself create an empty texture,
  // so tests that want the converted pixels precache first.
  XD3DResource* DeviceTextureOf(zov::ni::NiTexture* texture) {
    XD3DResource* found = nullptr;
    bool bind = false;
    bool mipmaps = false;
    manager.GetDeviceTexture(texture, found, bind, mipmaps);
    return found;
  }

  // Declared before the manager, so it is built first and destroyed last, and the manager can
  // still reach it while releasing its textures.
  RecordingDevice device;
  NiXBoxTextureManager manager;
};

TEST_F(NiXBoxTextureManagerTest, FormatFromPixelLayout) {
  struct Case {
    std::uint32_t format, bits, greenMask;
    std::int32_t code;
  };
  // Each row is the pixel format, its bits, the green mask and the expected code, with -1 where no
  // device format fits. At 16 bits the green mask decides: under format 1, 0x07E0 gives 5, 0x00F0
  // gives 4 and 0x03E0 gives 2. 24-bit data takes the 32-bit code 7, which is why its texels have
  // to be widened.
  const Case cases[] = {
      {0, 16, 0x07E0, 5},  {0, 16, 0x03E0, 3}, {0, 24, 0, 7},      {0, 32, 0, 7},      {0, 8, 0, -1},
      {1, 16, 0x07E0, 5},  {1, 16, 0x00F0, 4}, {1, 16, 0x03E0, 2}, {1, 24, 0, 7},      {1, 32, 0xFF00, 6},
      {1, 8, 0, -1},       {2, 8, 0, 11},      {3, 4, 0, 11},      {4, 0, 0, 12},      {5, 0, 0, 14},
      {6, 0, 0, 15},       {8, 16, 0, 40},     {8, 32, 0, -1},     {9, 16, 0, 39},     {9, 32, 0, 7},
      {9, 8, 0, -1},       {7, 32, 0, -1},     {10, 32, 0, -1},
  };
  for (const Case& c : cases) {
    NiPointer<NiPixelData> pixels = NiNew<NiPixelData>();
    pixels->pixelFormat = c.format;
    pixels->bitsPerPixel = c.bits;
    pixels->greenMask = c.greenMask;
    EXPECT_EQ(NiXBoxTextureManager::GetTextureFormat(*pixels), c.code) << c.format << "/" << c.bits;
  }
}

TEST_F(NiXBoxTextureManagerTest, DefaultImage) {
  manager.MakeDefaultTexture();
  const NiPixelData* image = manager.GetDefaultPixelData();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(NiXBoxTextureManager::GetTextureFormat(*image), 6);
  ASSERT_EQ(image->mipLevels.size(), 1u);
  EXPECT_EQ(image->mipLevels[0].width, 8u);
  EXPECT_EQ(image->pixels.size(), 256u);
  EXPECT_EQ(image->alphaMask, 0xFF000000u);
  std::map<std::uint32_t, int> colors;
  for (std::size_t i = 0; i < 256; i += 4) {
    // Puts the four bytes together with the first one lowest. The top byte is cast before its
    // shift because an int would be shifted into its sign bit.
    colors[image->pixels[i] | image->pixels[i + 1] << 8 | image->pixels[i + 2] << 16 |
           static_cast<std::uint32_t>(image->pixels[i + 3]) << 24]++;
  }
  // The counts cover the whole 8 x 8 image: 39 + 8 + 11 + 6 = 64.
  EXPECT_EQ(colors, (std::map<std::uint32_t, int>{{0, 39}, {0xFFFF0000, 8}, {0xFF0000FF, 11}, {0xFFFFFF00, 6}}));
}

TEST_F(NiXBoxTextureManagerTest, PrecacheSwizzlesOnceAndFreesItsSurfaces) {
  NiPointer<NiSourceTexture> texture = MakeTexture(MakePixels(1, 32, {{4, 2, 0}}, 32));
  const std::size_t count = device.GetResourceCount();
  ASSERT_TRUE(manager.Precache(texture.Get()));
  // The second call finds the texture already made. The log shows one CreateTexture, and the
  // resource count has grown by the texture alone, since the surface used for copying is already
  // released.
  ASSERT_TRUE(manager.Precache(texture.Get()));
  EXPECT_EQ(device.CallsStartingWith("CreateTexture"), (std::vector<std::string>{"CreateTexture 4 2 1 0 6"}));
  EXPECT_EQ(device.GetResourceCount(), count + 1);

  XD3DResource* deviceTexture = DeviceTextureOf(texture.Get());
  ASSERT_NE(deviceTexture, nullptr);
  EXPECT_EQ(deviceTexture->sourceObject, texture.Get());
  // Source texel (3, 1) starts at byte 4 * (1 * 4 + 3) = 28 and lands at texel index 7.
  EXPECT_EQ(Bytes(deviceTexture->bytes.begin() + 28, deviceTexture->bytes.end()), (Bytes{28, 29, 30, 31}));
  // Swizzling interleaves the bits of x and y with x lowest, so texel (1, 0) stays at index 1
  // while (0, 1) moves from 4 to 2. For (3, 1) the bits give 1 + 2 + 4 = 7.
  EXPECT_EQ(Bytes(deviceTexture->bytes.begin() + 4, deviceTexture->bytes.begin() + 8), (Bytes{4, 5, 6, 7}));
  // (0, 1): bytes 16..19 at index 2.
  EXPECT_EQ(Bytes(deviceTexture->bytes.begin() + 8, deviceTexture->bytes.begin() + 12), (Bytes{16, 17, 18, 19}));

  // Purging releases the device texture.
  manager.PurgeTexture(texture.Get());
  EXPECT_EQ(device.GetResourceCount(), count);
  EXPECT_EQ(device.freedSerials.size(), 2u);  // the one surface, then the texture
}

// 24-bit pixel data (RGB or RGBA) goes to the 4-byte X8R8G8B8: each texel of 3 bytes
// becomes 4, its own bytes then an opaque alpha, on every level.
TEST_F(NiXBoxTextureManagerTest, TwentyFourBitTexelsWidenToFourBytesWithOpaqueAlpha) {
  using zov::render::xd3d::SwizzledTexelIndex;
  for (std::uint32_t format : {0u, 1u}) {
    SCOPED_TRACE(format);
    // 4 x 2 texels at 0, then 2 x 1 at 24.
    NiPointer<NiSourceTexture> texture = MakeTexture(MakePixels(format, 24, {{4, 2, 0}, {2, 1, 24}}, 30));
    ASSERT_TRUE(manager.Precache(texture.Get()));
    XD3DResource* made = DeviceTextureOf(texture.Get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->format, 7u);
    // Eight texels and two texels at four bytes each, so the levels lie one after the other with
    // no gap between them.
    Bytes expected(4 * (8 + 2), 0);
    std::size_t levelStart = 0;
    for (const NiPixelData::MipLevel& level : texture->pixelData->mipLevels) {
      for (std::uint32_t y = 0; y < level.height; ++y) {
        for (std::uint32_t x = 0; x < level.width; ++x) {
          // Source bytes equal their offsets, so this offset is also the expected value. Texel (3,
          // 1) of the first level starts at 3 x 7 = 21 and goes to 4 x 7 = 28 as 21, 22, 23, 0xFF.
          const std::size_t from = level.offset + 3 * (y * level.width + x);
          const std::size_t to = levelStart + 4 * SwizzledTexelIndex(x, y, level.width, level.height);
          expected[to] = static_cast<std::uint8_t>(from);
          expected[to + 1] = static_cast<std::uint8_t>(from + 1);
          expected[to + 2] = static_cast<std::uint8_t>(from + 2);
          expected[to + 3] = 0xFF;
        }
      }
      levelStart += 4 * level.width * level.height;
    }
    EXPECT_EQ(made->bytes, expected);
  }
}

TEST_F(NiXBoxTextureManagerTest, CompressedLevelsCopiedUnchanged) {
  // DXT1 8 x 8 then 4 x 4: 32 and 8 bytes.
  NiPointer<NiSourceTexture> texture = MakeTexture(MakePixels(4, 4, {{8, 8, 0}, {4, 4, 32}}, 40));
  ASSERT_TRUE(manager.Precache(texture.Get()));
  XD3DResource* deviceTexture = DeviceTextureOf(texture.Get());
  ASSERT_NE(deviceTexture, nullptr);
  EXPECT_EQ(deviceTexture->format, 12u);
  // Compressed blocks are not swizzled, so the device bytes match the source from end to end.
  EXPECT_EQ(deviceTexture->bytes, texture->pixelData->pixels);
}

TEST_F(NiXBoxTextureManagerTest, UnusablePixelDataShowsTheDefaultImage) {
  struct Case {
    const char* what;
    NiPointer<NiPixelData> pixels;
  };
  // Each row breaks one rule. The last one uses a power of two so that the size limit is what
  // rejects it, and it carries no bytes because none should be read.
  const Case cases[] = {
      {"not a power of two", MakePixels(1, 32, {{100, 64, 0}}, 100 * 64 * 4)},
      {"zero height", MakePixels(1, 32, {{4, 0, 0}}, 16)},
      {"no levels", MakePixels(1, 32, {}, 16)},
      {"unknown layout", MakePixels(7, 32, {{4, 4, 0}}, 64)},
      {"no pixel data", nullptr},
      {"beyond 4096", MakePixels(1, 32, {{8192, 8192, 0}}, 0)},
  };
  for (const Case& c : cases) {
    // Every case has its own device and manager, so the log holds exactly the one 8 x 8 texture
    // that stands in for the bad data. Precache still reports success.
    RecordingDevice fresh;
    NiXBoxTextureManager own(&fresh);
    NiPointer<NiSourceTexture> texture = MakeTexture(c.pixels);
    ASSERT_TRUE(own.Precache(texture.Get())) << c.what;
    EXPECT_EQ(fresh.CallsStartingWith("CreateTexture"), (std::vector<std::string>{"CreateTexture 8 8 1 0 6"}))
        << c.what;
    ASSERT_NE(own.GetDefaultPixelData(), nullptr);
    XD3DResource* made = nullptr;
    bool bind = false;
    bool mipmaps = false;
    ASSERT_TRUE(own.GetDeviceTexture(texture.Get(), made, bind, mipmaps));
    // The default image, swizzled: texel (1, 1) of the pattern is red, at index 3.
    EXPECT_EQ(Bytes(made->bytes.begin() + 12, made->bytes.begin() + 16), (Bytes{0, 0, 0xFF, 0xFF})) << c.what;
  }
}

TEST_F(NiXBoxTextureManagerTest, DamagedLevelsCopyOnlyWhatLiesInside) {
  using zov::render::xd3d::SwizzledTexelIndex;
  // Swizzled: 40 pixel bytes cover texels (0, 0) to (1, 2) of the 4 x 4 level; level 1 lies
  // far past the end.
  NiPointer<NiSourceTexture> swizzled = MakeTexture(MakePixels(1, 32, {{4, 4, 0}, {2, 2, 0xFFFFFFF0}}, 40));
  ASSERT_TRUE(manager.Precache(swizzled.Get()));
  XD3DResource* made = DeviceTextureOf(swizzled.Get());
  ASSERT_NE(made, nullptr);
  // 40 bytes are ten texels: two full rows and two of the third. Texel (1, 2) starts at byte 4 x 9
  // = 36 and is the last one present. The next starts at 40, outside the data, and stays zero.
  EXPECT_EQ(made->bytes[4 * SwizzledTexelIndex(1, 2, 4, 4)], 36);
  EXPECT_EQ(made->bytes[4 * SwizzledTexelIndex(2, 2, 4, 4)], 0);
  // The 4 x 4 level fills 64 bytes, so the 2 x 2 level is the 16 after it. Its offset is close to
  // the 32-bit limit, where adding to it could wrap round and look like a position inside the
  // data.
  EXPECT_EQ(Bytes(made->bytes.begin() + 64, made->bytes.end()), Bytes(16, 0));

  // A later level that claims a size no texture has (its side is read from the file, the
  // top level's is checked) copies nothing, and quickly.
  NiPointer<NiSourceTexture> huge = MakeTexture(MakePixels(1, 32, {{4, 4, 0}, {1u << 20, 1u << 20, 0}}, 64));
  ASSERT_TRUE(manager.Precache(huge.Get()));
  made = DeviceTextureOf(huge.Get());
  ASSERT_NE(made, nullptr);
  // The damaged second level does not spoil the first: texel (3, 3) still arrives from byte 4 x 15
  // = 60.
  EXPECT_EQ(made->bytes[4 * SwizzledTexelIndex(3, 3, 4, 4)], 60);
  EXPECT_EQ(Bytes(made->bytes.begin() + 64, made->bytes.end()), Bytes(16, 0));

  // Unswizzled: level 0 ends (at level 1's offset) before it starts, so it is skipped;
  // level 1 runs to the end of the pixel bytes and is cut to the 8 bytes it has.
  NiPointer<NiSourceTexture> compressed = MakeTexture(MakePixels(4, 4, {{8, 8, 50}, {4, 4, 10}}, 60));
  ASSERT_TRUE(manager.Precache(compressed.Get()));
  made = DeviceTextureOf(compressed.Get());
  ASSERT_NE(made, nullptr);
  // The skipped 8 x 8 level leaves its 32 bytes at zero. The 4 x 4 level then takes 8 bytes from
  // offset 10, with the values 10 to 17.
  Bytes expected(32, 0);
  for (std::uint8_t v = 10; v < 18; ++v) expected.push_back(v);
  EXPECT_EQ(made->bytes, expected);
}

TEST_F(NiXBoxTextureManagerTest, ExternalTexturesGetNoDeviceTexture) {
  NiPointer<NiSourceTexture> texture = NiNew<NiSourceTexture>();
  texture->external = 1;
  texture->fileName = "a.tga";
  // Success here means there was nothing to do: the texture names an outside file and brings no
  // pixels of its own.
  EXPECT_TRUE(manager.Precache(texture.Get()));
  EXPECT_TRUE(device.CallsStartingWith("CreateTexture").empty());
}

TEST_F(NiXBoxTextureManagerTest, DeviceTexturesOnDemandAndFromOutside) {
  // On demand: an empty A8R8G8B8 texture of the pixel data's size.
  NiPointer<NiSourceTexture> texture = MakeTexture(MakePixels(4, 4, {{16, 8, 0}, {8, 4, 64}}, 80));
  XD3DResource* made = nullptr;
  bool bind = false;
  bool mipmaps = false;
  // The texture was not precached, so its compressed pixels are not used. The log shows format 6
  // with both levels, unlike the format 12 that precaching such data gives.
  ASSERT_TRUE(manager.GetDeviceTexture(texture.Get(), made, bind, mipmaps));
  EXPECT_TRUE(bind);
  EXPECT_TRUE(mipmaps);
  EXPECT_EQ(device.CallsStartingWith("CreateTexture"), (std::vector<std::string>{"CreateTexture 16 8 2 0 6"}));
  EXPECT_EQ(made->sourceObject, texture.Get());

  // A texture too large for the device is refused and nothing is allocated.
  NiPointer<NiSourceTexture> huge = MakeTexture(MakePixels(1, 32, {{65536, 65536, 0}}, 0));
  const std::size_t count = device.GetResourceCount();
  EXPECT_FALSE(manager.GetDeviceTexture(huge.Get(), made, bind, mipmaps));
  // The variable still held the texture from the call before, so a refusal has to set it to null.
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(device.GetResourceCount(), count);

  // Render targets bind without mipmaps.
  NiPointer<zov::ni::NiRenderedTexture> target = NiNew<zov::ni::NiRenderedTexture>();
  XD3DResource* targetTexture = device.CreateTexture(128, 128, 1, 1, 6);
  manager.AddRenderTarget(target.Get(), targetTexture);
  ASSERT_TRUE(manager.GetDeviceTexture(target.Get(), made, bind, mipmaps));
  EXPECT_EQ(made, targetTexture);
  EXPECT_TRUE(bind);
  EXPECT_FALSE(mipmaps);
  manager.PurgeTexture(target.Get());
  EXPECT_FALSE(manager.GetDeviceTexture(nullptr, made, bind, mipmaps));

  // Bound from outside: each device texture held once, the previous one released.
  NiPointer<zov::ni::NiRenderedTexture> movie = NiNew<zov::ni::NiRenderedTexture>();
  XD3DResource* x = device.CreateTexture(64, 64, 1, 0, 36);
  XD3DResource* y = device.CreateTexture(64, 64, 1, 0, 36);
  manager.SetTextureDeviceData(movie.Get(), x);
  manager.SetTextureDeviceData(movie.Get(), x);  // rebinding the same one keeps it alive
  // One reference belongs to whoever created the texture and one to the manager. Binding the same
  // texture again must not add a third, nor drop the count on the way so that the texture is
  // freed.
  EXPECT_EQ(x->refCount, 2u);
  manager.SetTextureDeviceData(movie.Get(), y);
  EXPECT_EQ(x->refCount, 1u);
  EXPECT_EQ(y->refCount, 2u);
  EXPECT_EQ(DeviceTextureOf(movie.Get()), y);
  // Null unbinds, which releases the manager's reference and leaves the creator's, so the count
  // returns to 1 and the texture lives on.
  manager.SetTextureDeviceData(movie.Get(), nullptr);
  EXPECT_EQ(y->refCount, 1u);
}

}  // namespace

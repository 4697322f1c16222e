/*
 * Checks that textures reach the GPU with the right contents: raw bytes are written into a
 * resource, a view is requested from the device, and the result is compared with texels computed
 * here by separate reference code. Uncompressed textures are read back directly, while block
 * formats are first drawn through a shader so that the GPU decodes them. Further tests cover the
 * white fallback, pixel data taken from scene objects, render targets, video frames and decoder
 * errors. The device is created once, before the first test, and shared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d11/BuiltInShaders.h"
#include "render/xd3d/D3D11Device.h"
#include "render/xd3d/DecodedImage.h"
#include "render/xd3d/TextureFormats.h"
#include "scene/NiPixelData.h"
#include "scene/NiPointer.h"
#include "scene/NiSourceTexture.h"
#include "tests/render/D3D11TestSupport.h"
#include "tests/render/RenderTestXbe.h"

namespace {

using namespace zov::platform::d3d11;
using zov::render::test::ReadTexture;
using zov::render::test::Rgba;
using zov::render::xd3d::D3D11Device;
using zov::render::xd3d::DecodedImage;
using zov::render::xd3d::DecodedKind;
using zov::render::xd3d::XD3DResource;

// Texel (x, y) of a swizzled level: x and y bits interleaved from the lowest, x first,
// each axis only while it has bits left.
std::uint32_t Swizzle(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
  std::uint32_t index = 0, bit = 0;
  // In an 8 x 4 level, steps 1 and 2 give a bit to x and then to y, and step 4 gives one to x
  // alone, so (5, 3) becomes binary 11011, index 27.
  for (std::uint32_t step = 1; step < w || step < h; step <<= 1) {
    if (step < w) index |= ((x & step) ? 1u : 0u) << bit++;
    if (step < h) index |= ((y & step) ? 1u : 0u) << bit++;
  }
  return index;
}

std::uint32_t Expand(std::uint32_t value, int bits) {
  // Rounds to nearest: 16 in 5 bits is 16 * 255 / 31 = 131.6, giving 132. With bits at 0 the
  // divisor would be 0, so the caller supplies 255 for a missing alpha.
  return static_cast<std::uint32_t>(std::lround(value * 255.0 / ((1u << bits) - 1)));
}

std::uint32_t Next(std::uint32_t& seed) {
  // A linear congruential step, wrapping modulo 2^32, so a given seed repeats the same data on
  // each run. The shift leaves a 24-bit result.
  seed = seed * 1664525u + 1013904223u;
  return seed >> 8;
}

// Reference block decoders. Colours expand 5 and 6 bits by repeating their high bits.
std::uint32_t Color565(std::uint16_t c, int channel) {
  const std::uint32_t r = c >> 11, g = (c >> 5) & 63, b = c & 31;
  return channel == 0 ? (r << 3) | (r >> 2) : channel == 1 ? (g << 2) | (g >> 4) : (b << 3) | (b >> 2);
}

// Decodes two 565 colours and sixteen 2-bit indices into 16 texels in row order. With bc1 set, the
// numeric order of the packed colours picks the mode: c0 above c1 gives four opaque colours,
// otherwise three plus transparent black. Without it, four colours are used whatever the order.
void DecodeColorBlock(const std::uint8_t* block, bool bc1, std::uint32_t out[16]) {
  const std::uint16_t c0 = block[0] | (block[1] << 8), c1 = block[2] | (block[3] << 8);
  std::uint32_t palette[4];
  for (int i = 0; i < 4; ++i) palette[i] = 0;
  for (int ch = 0; ch < 3; ++ch) {
    const std::uint32_t a = Color565(c0, ch), b = Color565(c1, ch);
    std::uint32_t p2, p3;
    if (!bc1 || c0 > c1) {
      // Red ends of 255 and 0 give 170 and 85 here; the other branch gives a midpoint of 127.
      p2 = (2 * a + b) / 3;
      p3 = (a + 2 * b) / 3;
    } else {
      p2 = (a + b) / 2;
      p3 = 0;
    }
    palette[0] |= a << (8 * ch);
    palette[1] |= b << (8 * ch);
    palette[2] |= p2 << (8 * ch);
    palette[3] |= p3 << (8 * ch);
  }
  for (int i = 0; i < 4; ++i) palette[i] |= 0xFF000000u;
  if (bc1 && c0 <= c1) palette[3] = 0;  // transparent black
  // The last byte is widened before its shift because 128 or more shifted by 24 does not fit a
  // signed int. Texel 0 uses the lowest two bits.
  const std::uint32_t indices = block[4] | (block[5] << 8) | (block[6] << 16) | (std::uint32_t{block[7]} << 24);
  for (int t = 0; t < 16; ++t) out[t] = palette[(indices >> (2 * t)) & 3];
}

// Code 12 is a bare 8-byte colour block. The others take 16 bytes, alpha first and colour second,
// so the opaque alpha from the colour step is replaced below.
void DecodeBlock(std::uint32_t format, const std::uint8_t* block, std::uint32_t out[16]) {
  if (format == 12) {
    DecodeColorBlock(block, true, out);
    return;
  }
  DecodeColorBlock(block + 8, false, out);
  for (int t = 0; t < 16; ++t) {
    std::uint32_t alpha;
    if (format == 14) {
      // Each byte holds two alphas, the even texel in the low half; times 17 maps 15 to 255
      // exactly.
      alpha = ((block[t / 2] >> (4 * (t & 1))) & 15) * 17;
    } else {
      const std::uint32_t a0 = block[0], a1 = block[1];
      // The 48 code bits are gathered into one integer because codes cross byte borders: texel 2
      // uses bits 6 to 8.
      std::uint64_t bits = 0;
      for (int i = 0; i < 6; ++i) bits |= std::uint64_t{block[2 + i]} << (8 * i);
      const std::uint32_t code = (bits >> (3 * t)) & 7;
      // With a0 = 255 and a1 = 0, code 2 is 6 * 255 / 7 = 218. When a0 is not above a1, codes 2 to
      // 5 interpolate in fifths, and 6 and 7 are fixed at 0 and 255.
      if (code == 0) alpha = a0;
      else if (code == 1) alpha = a1;
      else if (a0 > a1) alpha = ((8 - code) * a0 + (code - 1) * a1) / 7;
      else if (code < 6) alpha = ((6 - code) * a0 + (code - 1) * a1) / 5;
      else alpha = code == 6 ? 0 : 255;
    }
    out[t] = (out[t] & 0xFFFFFFu) | (alpha << 24);
  }
}

class D3D11TextureUploadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    zov::render::test::LoadRenderXbe();
    // Set ahead of Create because SDL chooses its video driver when its video subsystem starts.
    zov::render::test::UseOffscreenVideo();
    device_ = new D3D11Device();
    std::string error;
    ASSERT_TRUE(device_->Create(nullptr, 1, 1, error)) << error;
  }
  static void TearDownTestSuite() {
    delete device_;
    device_ = nullptr;
  }

  // The returned pointer is borrowed from holder, which has to outlive its use. The cast is
  // unchecked, so the view must be of a 2D texture.
  static ID3D11Texture2D* TextureOf(ID3D11ShaderResourceView* view, ComPtr<ID3D11Texture2D>& holder) {
    ComPtr<ID3D11Resource> resource;
    view->GetResource(resource.GetAddressOf());
    holder = ComPtr<ID3D11Texture2D>(static_cast<ID3D11Texture2D*>(resource.Get()));
    return holder.Get();
  }

  // The texels of one level of the view, as the shaders see them (block formats decoded).
  static std::vector<std::uint32_t> Fetch(ID3D11ShaderResourceView* view, std::uint32_t level, std::uint32_t width,
                                          std::uint32_t height) {
    // Draws the level onto a target of equal size, so each target pixel is the texel at the same
    // place; width and height must be those of the level. Block formats need this because
    // ReadTexture assumes 4 bytes per texel.
    ID3D11Device* d3d = device_->GetD3DDevice();
    ID3D11DeviceContext* context = device_->GetContext();
    const D3D11_TEXTURE2D_DESC desc{width, height, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT,
                                    D3D11_BIND_RENDER_TARGET, 0, 0};
    ComPtr<ID3D11Texture2D> target;
    ComPtr<ID3D11RenderTargetView> targetView;
    d3d->CreateTexture2D(&desc, nullptr, target.GetAddressOf());
    d3d->CreateRenderTargetView(target.Get(), nullptr, targetView.GetAddressOf());
    // texelFetch takes integer coordinates and an explicit level, so filtering cannot alter the
    // result. Binding 4 has to match the slot given to PSSetShaderResources.
    const std::string pixel = "#version 450\nlayout(binding = 4) uniform sampler2D tex;\n"
                              "layout(location = 0) out vec4 color;\n"
                              "void main() { color = texelFetch(tex, ivec2(gl_FragCoord.xy), " +
                              std::to_string(level) + "); }\n";
    const ShaderCode vertex = BlitVertexShaderCode();
    ComPtr<ID3D11VertexShader> vs;
    ComPtr<ID3D11PixelShader> ps;
    d3d->CreateVertexShader(vertex.text, vertex.size, nullptr, vs.GetAddressOf());
    d3d->CreatePixelShader(pixel.data(), pixel.size(), nullptr, ps.GetAddressOf());
    context->ClearState();
    ID3D11RenderTargetView* rtv = targetView.Get();
    context->OMSetRenderTargets(1, &rtv, nullptr);
    const D3D11_VIEWPORT viewport{0, 0, static_cast<float>(width), static_cast<float>(height), 0, 1};
    context->RSSetViewports(1, &viewport);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    context->VSSetShader(vs.Get(), nullptr, 0);
    context->PSSetShader(ps.Get(), nullptr, 0);
    context->PSSetShaderResources(4, 1, &view);
    // No vertex buffer or input layout is bound; the four strip vertices come from the vertex
    // shader alone.
    context->Draw(4, 0);
    context->ClearState();
    return ReadTexture(d3d, context, target.Get());
  }

  static std::uint32_t MipCount(ID3D11ShaderResourceView* view) {
    ComPtr<ID3D11Texture2D> texture;
    D3D11_TEXTURE2D_DESC desc;
    TextureOf(view, texture)->GetDesc(&desc);
    return desc.MipLevels;
  }

  static D3D11Device* device_;
};

D3D11Device* D3D11TextureUploadTest::device_ = nullptr;

// Writes pseudo-random texels at their swizzled places and derives the expected row-order colours
// from the same values. The second level checks that each level's bytes directly follow those of
// the one before.
TEST_F(D3D11TextureUploadTest, ColourFormatsAreUnswizzledAndExpandedTexelByTexel) {
  struct Format {
    std::uint32_t code;
    int a, r, g, b;  // bits per channel, from the top of the texel down
  };
  const Format formats[] = {{2, 1, 5, 5, 5}, {3, 0, 5, 5, 5}, {4, 4, 4, 4, 4},
                            {5, 0, 5, 6, 5}, {6, 8, 8, 8, 8}, {7, 0, 8, 8, 8}};
  for (const Format& f : formats) {
    SCOPED_TRACE(f.code);
    const std::uint32_t bytes = f.code >= 6 ? 4 : 2;
    // Codes 3 and 7 have padding above red that the fields do not count, hence 16 and 32 instead
    // of 15 and 24. The padding gets random bits too, so the test fails if they leak into alpha,
    // which must be 255.
    const int total = f.code == 3 ? 16 : f.code == 7 ? 32 : f.a + f.r + f.g + f.b;
    XD3DResource* texture = device_->CreateTexture(8, 4, 2, 0, f.code);
    ASSERT_NE(texture, nullptr);
    std::vector<std::vector<std::uint32_t>> expected(2);
    std::uint32_t seed = f.code, offset = 0;
    for (std::uint32_t level = 0; level < 2; ++level) {
      const std::uint32_t w = 8 >> level, h = 4 >> level;
      expected[level].resize(w * h);
      for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
          // One draw has 24 bits, so two are combined to fill 32. Their order does not matter,
          // since the same texel feeds both the bytes and the expected value.
          const std::uint32_t texel = total == 32 ? Next(seed) * 131u + Next(seed) : Next(seed) & 0xFFFF;
          std::memcpy(&texture->bytes[offset + Swizzle(x, y, w, h) * bytes], &texel, bytes);
          const int bShift = 0, gShift = f.b, rShift = f.b + f.g, aShift = f.b + f.g + f.r;
          auto field = [&](int shift, int bits) { return (texel >> shift) & ((1u << bits) - 1); };
          expected[level][y * w + x] =
              Rgba(Expand(field(rShift, f.r), f.r), Expand(field(gShift, f.g), f.g), Expand(field(bShift, f.b), f.b),
                   f.a ? Expand(field(aShift, f.a), f.a) : 255);
        }
      }
      offset += w * h * bytes;
    }
    ID3D11ShaderResourceView* view = device_->GetTextureView(texture);
    ASSERT_NE(view, nullptr);
    // White is the fallback for textures that cannot be shown, so it is ruled out before contents
    // are compared.
    ASSERT_NE(view, device_->GetWhiteView());
    EXPECT_EQ(MipCount(view), 2u);
    for (std::uint32_t level = 0; level < 2; ++level) {
      ComPtr<ID3D11Texture2D> holder;
      EXPECT_EQ(ReadTexture(device_->GetD3DDevice(), device_->GetContext(), TextureOf(view, holder), level),
                expected[level])
          << "level " << level;
    }
    EXPECT_EQ(device_->GetTextureView(texture), view) << "made once";
  }
}

// The swizzle order of a side that is not a power of two places texels past the level's own
// texels: (1, 2) and (2, 2) of a 3 x 3 level at indices 9 and 12. Such reads stay inside the
// level's bytes (neither past the texture nor into the next level) and give texel 0.
TEST_F(D3D11TextureUploadTest, SwizzledTexelsPastTheLevelReadAsZero) {
  for (std::uint32_t levels : {1u, 2u}) {
    SCOPED_TRACE(levels);
    // With one level, a read at index 9 would start at byte 36, just past the data; with two, it
    // would return the 1 x 1 level's 4 bytes.
    XD3DResource* texture = device_->CreateTexture(3, 3, levels, 0, 6);
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(texture->bytes.size(), 36u + (levels == 2 ? 4u : 0u));
    // Values run from 1 to at most 40, so no byte is 0 and a zero texel cannot come from the data.
    for (std::size_t i = 0; i < texture->bytes.size(); ++i) texture->bytes[i] = static_cast<std::uint8_t>(i + 1);
    std::vector<std::uint32_t> expected;
    for (std::uint32_t y = 0; y < 3; ++y) {
      for (std::uint32_t x = 0; x < 3; ++x) {
        const std::uint32_t at = 4 * Swizzle(x, y, 3, 3);
        // Bytes are stored blue, green, red, alpha. Texel (2, 1) has index 6 and offset 24, so its
        // bytes 25 to 28 read as Rgba(27, 26, 25, 28).
        expected.push_back(at < 36 ? Rgba(at + 3, at + 2, at + 1, at + 4) : Rgba(0, 0, 0, 0));
      }
    }
    ID3D11ShaderResourceView* view = device_->GetTextureView(texture);
    ASSERT_NE(view, device_->GetWhiteView());
    ComPtr<ID3D11Texture2D> holder;
    EXPECT_EQ(ReadTexture(device_->GetD3DDevice(), device_->GetContext(), TextureOf(view, holder), 0), expected);
  }
}

TEST_F(D3D11TextureUploadTest, ChannelExpansionRoundsToTheNearestOf255Steps) {
  struct Case {
    std::uint32_t pixel, mask;
    std::uint8_t defaultValue, expected;
  };
  // Bits outside the mask are ignored (0x7C00 under 0x8000 gives 0), and an empty mask gives the
  // default, 77. The full 32-bit mask is there because its value times 255 overflows 32 bits.
  // 0x0020 under 0x07E0 is 1 of 63, or 4.05, which rounds to 4.
  const Case cases[] = {
      {0xFC00, 0x8000, 0, 255}, {0x7C00, 0x8000, 0, 0},         {16u << 10, 0x7C00, 0, 132},
      {0xFC00, 0x7C00, 0, 255}, {0x1234, 0, 77, 77},            {0xFFFFFFFF, 0xFFFFFFFF, 0, 255},
      {0x80000000, 0xFF000000, 0, 128}, {0x0020, 0x07E0, 0, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zov::render::xd3d::ExpandChannel(c.pixel, c.mask, c.defaultValue), c.expected)
        << std::hex << c.pixel << " mask " << c.mask;
  }
}

TEST_F(D3D11TextureUploadTest, BlockFormatsKeepTheirBlocksAndStopAtLevelsNarrowerThanABlock) {
  struct Case {
    std::uint32_t code, size, levels, uploaded;
  };
  // Sides halve per level and those under 4 are not uploaded: 64, 32, 16, 8 and 4 remain of the
  // first case's 7 levels, and 8 and 4 of the last one's 4.
  const Case cases[] = {{12, 64, 7, 5}, {14, 16, 3, 3}, {15, 8, 4, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    XD3DResource* texture = device_->CreateTexture(c.size, c.size, c.levels, 0, c.code);
    ASSERT_NE(texture, nullptr);
    std::uint32_t seed = c.code * 7;
    for (std::uint8_t& byte : texture->bytes) byte = static_cast<std::uint8_t>(Next(seed));
    const std::uint32_t blockBytes = c.code == 12 ? 8 : 16;
    if (c.code != 12) {
      // Colour blocks of these formats always hold four colours: keep colour 0 above colour 1.
      for (std::size_t block = 0; block + 16 <= texture->bytes.size(); block += 16) {
        // Colours are stored low byte first, so these are their high bytes: colour 0 becomes at
        // least 0x8000 and colour 1 at most 0x7FFF.
        texture->bytes[block + 9] |= 0x80;
        texture->bytes[block + 11] &= 0x7F;
      }
    }
    ID3D11ShaderResourceView* view = device_->GetTextureView(texture);
    ASSERT_NE(view, device_->GetWhiteView());
    ASSERT_EQ(MipCount(view), c.uploaded);

    std::size_t offset = 0;
    for (std::uint32_t level = 0; level < c.uploaded; ++level) {
      const std::uint32_t w = c.size >> level, blocks = w / 4;
      const std::vector<std::uint32_t> texels = Fetch(view, level, w, w);
      ASSERT_EQ(texels.size(), std::size_t{w} * w);
      // Counts each differing channel, but only the first four are printed, so a broken level does
      // not flood the log.
      int mismatches = 0;
      for (std::uint32_t by = 0; by < blocks; ++by) {
        for (std::uint32_t bx = 0; bx < blocks; ++bx) {
          std::uint32_t expected[16];
          DecodeBlock(c.code, &texture->bytes[offset + (by * blocks + bx) * blockBytes], expected);
          for (std::uint32_t t = 0; t < 16; ++t) {
            // Texel t is at row t / 4, column t % 4 of its block: in an 8 x 8 level, texel 6 of
            // block (1, 0) is at row 1, column 6, index 14.
            const std::uint32_t got = texels[(by * 4 + t / 4) * w + bx * 4 + t % 4];
            for (int ch = 0; ch < 4; ++ch) {
              const int diff = static_cast<int>(zov::render::test::Channel(got, ch)) -
                               static_cast<int>(zov::render::test::Channel(expected[t], ch));
              // Decoders may round the interpolated colours differently.
              if (std::abs(diff) > 2 && ++mismatches <= 4) {
                ADD_FAILURE() << "level " << level << " block " << bx << "," << by << " texel " << t << " channel "
                              << ch << ": " << std::hex << got << " vs " << expected[t];
              }
            }
          }
        }
      }
      EXPECT_EQ(mismatches, 0) << "level " << level;
      offset += std::size_t{blocks} * blocks * blockBytes;
    }
  }
}

TEST_F(D3D11TextureUploadTest, TexturesThatCannotBeMadeShowWhiteAndAreReportedOnce) {
  testing::internal::CaptureStderr();
  // Direct3D 11 refuses a 6 x 6 block-compressed texture, as the top level's sides must be
  // multiples of 4. The fill gives it pixel data, unlike the blank textures below, so creation is
  // the step that fails.
  XD3DResource* odd = device_->CreateTexture(6, 6, 1, 0, 12);
  XD3DResource* odd2 = device_->CreateTexture(6, 6, 1, 0, 12);
  odd->bytes.assign(odd->bytes.size(), 0x55);
  odd2->bytes.assign(odd2->bytes.size(), 0x55);
  XD3DResource* blank = device_->CreateTexture(4, 4, 1, 0, 6);
  XD3DResource* blank2 = device_->CreateTexture(4, 4, 1, 0, 6);
  XD3DResource* unknown = device_->CreateTexture(4, 4, 1, 0, 11);
  unknown->bytes.assign(unknown->bytes.size(), 1);
  for (XD3DResource* texture : {odd, odd2, blank, blank2, unknown}) {
    EXPECT_EQ(device_->GetTextureView(texture), device_->GetWhiteView());
  }
  const std::string output = testing::internal::GetCapturedStderr();
  auto count = [&](const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) ++n;
    return n;
  };
  // One report is expected per kind of failure, not per texture, though two odd and two blank
  // textures were asked for.
  EXPECT_EQ(count("D3D11Device: a texture the device cannot create (white)"), 1u) << output;
  EXPECT_EQ(count("D3D11Device: a texture without decodable pixel data (white)"), 1u) << output;
  // A null texture gives a null view, not the white one.
  EXPECT_EQ(device_->GetTextureView(nullptr), nullptr);
}

TEST_F(D3D11TextureUploadTest, AnUnwrittenTextureTakesItsSceneTexturesPixelData) {
  zov::ni::NiPointer<zov::ni::NiPixelData> pixels = new zov::ni::NiPixelData();
  pixels->pixelFormat = 1;
  pixels->bitsPerPixel = 16;
  pixels->redMask = 0xF800;
  pixels->greenMask = 0x07E0;
  pixels->blueMask = 0x001F;
  // Entries are width, height and byte offset: the 2 x 2 level takes 4 texels of 2 bytes, so the
  // next starts at 8.
  pixels->mipLevels = {{2, 2, 0}, {1, 1, 8}};
  // Little-endian 5-6-5 values: 0xF800 red, 0x07E0 green, 0x001F blue, 0xFFFF white, then 0x0020
  // for the small level, whose green of 1 in 63 expands to 4.
  pixels->pixels = {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF, 0x20, 0x00};
  zov::ni::NiPointer<zov::ni::NiSourceTexture> source = new zov::ni::NiSourceTexture();
  source->pixelData = pixels;

  XD3DResource* texture = device_->CreateTexture(2, 2, 2, 0, 5);
  // The texture's own bytes stay untouched, so its view has to be built from the pixel data
  // reached through sourceObject.
  texture->sourceObject = source.Get();
  ID3D11ShaderResourceView* view = device_->GetTextureView(texture);
  ASSERT_NE(view, device_->GetWhiteView());
  ComPtr<ID3D11Texture2D> holder;
  ID3D11Texture2D* uploaded = TextureOf(view, holder);
  EXPECT_EQ(ReadTexture(device_->GetD3DDevice(), device_->GetContext(), uploaded, 0),
            (std::vector<std::uint32_t>{Rgba(255, 0, 0), Rgba(0, 255, 0), Rgba(0, 0, 255), Rgba(255, 255, 255)}));
  EXPECT_EQ(ReadTexture(device_->GetD3DDevice(), device_->GetContext(), uploaded, 1),
            (std::vector<std::uint32_t>{Rgba(0, 4, 0)}));
}

// A freed resource takes its upload and its target with it, so one made after it (often
// at the same address) is uploaded and given a target of its own.
TEST_F(D3D11TextureUploadTest, ResourcesMadeAfterAFreedOneGetTheirOwnUploadAndTarget) {
  for (std::uint8_t shade = 10; shade <= 50; shade += 20) {
    SCOPED_TRACE(static_cast<int>(shade));
    XD3DResource* texture = device_->CreateTexture(1, 1, 1, 0, 6);
    // Blue is the lowest byte, so the shade lands there. It changes each round, so an upload left
    // over from the freed texture would show the previous shade.
    const std::uint32_t texel = 0xFF000000u | shade;
    std::memcpy(texture->bytes.data(), &texel, 4);
    ID3D11ShaderResourceView* view = device_->GetTextureView(texture);
    ComPtr<ID3D11Texture2D> holder;
    EXPECT_EQ(ReadTexture(device_->GetD3DDevice(), device_->GetContext(), TextureOf(view, holder), 0),
              (std::vector<std::uint32_t>{Rgba(0, 0, shade)}));
    device_->Release(texture);

    // The width follows the shade, so a stale target would show in logicalWidth.
    XD3DResource* targetTexture = device_->CreateTexture(shade, 4, 1, 1, 6);
    D3D11Device::Target* target = device_->GetColorTarget(targetTexture);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->logicalWidth, shade);
    device_->Release(targetTexture);
  }
}

TEST_F(D3D11TextureUploadTest, RenderTargetTexturesShowTheirTarget) {
  XD3DResource* texture = device_->CreateTexture(16, 8, 1, 1, 6);
  D3D11Device::Target* target = device_->GetColorTarget(device_->GetSurfaceLevel(texture, 0));
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(device_->GetColorTarget(texture), target) << "level surfaces share their texture's target";
  // The view is the target's own, so shaders see what was rendered without an upload of the
  // resource's bytes.
  EXPECT_EQ(device_->GetTextureView(texture), target->shaderResourceView.Get());
}

TEST_F(D3D11TextureUploadTest, Yuy2FramesUploadAgainOnlyAfterALock) {
  XD3DResource* texture = device_->CreateTexture(3, 2, 1, 0, 36);
  XD3DResource* surface = device_->GetSurfaceLevel(texture, 0);
  std::uint8_t* frame = device_->LockSurface(surface);
  ASSERT_NE(frame, nullptr);
  // Rows of 3 texels, 6 bytes each; the odd last texel is not shown.
  const std::uint8_t first[12] = {10, 20, 11, 30, 99, 99, 12, 40, 13, 50, 99, 99};
  std::memcpy(frame, first, sizeof first);

  ID3D11ShaderResourceView* view = device_->GetVideoTextureView(texture);
  ASSERT_NE(view, device_->GetWhiteView());
  ASSERT_EQ(device_->GetTextureView(texture), view);
  ComPtr<ID3D11Texture2D> holder;
  ID3D11Texture2D* uploaded = TextureOf(view, holder);
  // Two texels share four bytes as Y0 U Y1 V, so 10, 20, 11, 30 gives (10, 20, 30) and (11, 20,
  // 30). The values stay Y, U and V in red, green and blue, with no colour conversion at upload.
  const std::vector<std::uint32_t> firstTexels{Rgba(10, 20, 30), Rgba(11, 20, 30), Rgba(12, 40, 50),
                                               Rgba(13, 40, 50)};
  EXPECT_EQ(ReadTexture(device_->GetD3DDevice(), device_->GetContext(), uploaded), firstTexels);

  // Written through the pointer from the earlier lock, so nothing tells the device of the change
  // and the old upload stands.
  frame[0] = 200;
  device_->GetVideoTextureView(texture);
  EXPECT_EQ(ReadTexture(device_->GetD3DDevice(), device_->GetContext(), uploaded), firstTexels)
      << "no lock since the last upload";
  // The lock alone makes the next request upload again, picking up the byte written before it. The
  // view must stay the same, as the texture is updated in place and uploaded still points at it.
  device_->LockSurface(surface);
  EXPECT_EQ(device_->GetVideoTextureView(texture), view);
  EXPECT_EQ(ReadTexture(device_->GetD3DDevice(), device_->GetContext(), uploaded)[0], Rgba(200, 20, 30));

  // A width of 1 holds no complete pair of texels, so there is nothing to show.
  XD3DResource* narrow = device_->CreateTexture(1, 4, 1, 0, 36);
  EXPECT_EQ(device_->GetVideoTextureView(narrow), device_->GetWhiteView());
}

TEST_F(D3D11TextureUploadTest, PixelDataDecodeErrors) {
  struct Case {
    const char* name;
    std::uint32_t format, bits;
    std::vector<zov::ni::NiPixelData::MipLevel> levels;
    std::size_t bytes;
    const char* error;
  };
  // Each case isolates one flaw: the 24-bit data has all 12 bytes it needs, the RGBA and DXT5 data
  // are one short of 16, and the palette data has a byte for each of its 4 texels, so the format
  // itself is rejected.
  const Case cases[] = {
      {"no levels", 1, 32, {}, 16, "no mip levels"},
      {"24-bit RGB", 0, 24, {{2, 2, 0}}, 12, "unsupported bits per pixel 24"},
      {"short RGBA", 1, 32, {{2, 2, 0}}, 15, "truncated pixel data"},
      {"short DXT5", 6, 0, {{4, 4, 0}}, 15, "truncated DXT data"},
      {"palette", 2, 8, {{2, 2, 0}}, 4, "unsupported pixel format 2"},
  };
  for (const Case& c : cases) {
    zov::ni::NiPointer<zov::ni::NiPixelData> data = new zov::ni::NiPixelData();
    data->pixelFormat = c.format;
    data->bitsPerPixel = c.bits;
    data->mipLevels = c.levels;
    data->pixels.assign(c.bytes, 0);
    DecodedImage image;
    std::string error;
    EXPECT_FALSE(zov::render::xd3d::DecodePixelData(*data, image, &error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    // The error text is optional; passing null must not change the outcome.
    EXPECT_FALSE(zov::render::xd3d::DecodePixelData(*data, image, nullptr)) << c.name;
  }

  zov::ni::NiPointer<zov::ni::NiPixelData> dxt = new zov::ni::NiPixelData();
  dxt->pixelFormat = 4;
  // DXT levels take whole 8-byte blocks: 8 x 8 fills bytes 0 to 31 and 4 x 4 bytes 32 to 39. The 2
  // x 2 level would need a block ending at 48, past the 44 bytes given, yet decoding succeeds with
  // the two levels before it.
  dxt->mipLevels = {{8, 8, 0}, {4, 4, 32}, {2, 2, 40}};
  dxt->pixels.assign(44, 1);
  DecodedImage image;
  ASSERT_TRUE(zov::render::xd3d::DecodePixelData(*dxt, image, nullptr));
  EXPECT_EQ(image.kind, DecodedKind::kBc1);
  ASSERT_EQ(image.levels.size(), 2u) << "levels from the first that does not fit are dropped";
  EXPECT_EQ(image.levels[0].size(), 32u);
  EXPECT_EQ(image.levels[1].size(), 8u);
}

}  // namespace

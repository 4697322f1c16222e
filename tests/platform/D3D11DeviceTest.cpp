/*
 * Checks device and resource creation, mapping and copying through the returned HRESULTs and the
 * bytes read back, without drawing anything. The refusal tests walk tables of descriptions, most
 * often expecting E_INVALIDARG. The data tests fill a texture or buffer, copy it to a staging
 * resource and map that, which is the way to get at memory the CPU cannot map directly. The last
 * test runs a second device beside the shared one and releases it before its objects.
 */
#include "tests/platform/TestDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace zov::testing;

class D3D11DeviceTest : public SharedDeviceTest {
 protected:

  // Builds a single-sampled, single-layer description; fields not set here stay zero. A mips value
  // of 0 asks for the full chain, down to 1 x 1.
  static D3D11_TEXTURE2D_DESC TextureDesc(UINT w, UINT h, DXGI_FORMAT format, D3D11_USAGE usage, UINT bind,
                                          UINT cpu = 0, UINT mips = 1) {
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = w;
    desc.Height = h;
    desc.MipLevels = mips;
    desc.ArraySize = 1;
    desc.Format = format;
    desc.SampleDesc = {1, 0};
    desc.Usage = usage;
    desc.BindFlags = bind;
    desc.CPUAccessFlags = cpu;
    return desc;
  }

};

TEST_F(D3D11DeviceTest, CreatesAtTheFirstKnownFeatureLevelAndRefusesWhatItCannotBe) {
  EXPECT_EQ(gpu_->device->GetFeatureLevel(), D3D_FEATURE_LEVEL_11_0);
  ComPtr<ID3D11Device> device;
  D3D_FEATURE_LEVEL level{};
  // The device has to pass over the first entry, which it does not know, and settle on the next
  // one instead of failing.
  const D3D_FEATURE_LEVEL only10[] = {static_cast<D3D_FEATURE_LEVEL>(0x9300), D3D_FEATURE_LEVEL_10_0};
  ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, only10, 2, D3D11_SDK_VERSION,
                              device.GetAddressOf(), &level, nullptr),
            S_OK);
  EXPECT_EQ(level, D3D_FEATURE_LEVEL_10_0);

  const D3D_FEATURE_LEVEL unknown[] = {static_cast<D3D_FEATURE_LEVEL>(0x9300)};
  // Each row goes wrong in one respect: the driver type, a list without a known level, or the SDK
  // version. A null list with count 0 asks for the default levels and is not itself an error.
  struct Case {
    D3D_DRIVER_TYPE driver;
    const D3D_FEATURE_LEVEL* levels;
    UINT count;
    UINT sdk;
    HRESULT expected;
  };
  const Case cases[] = {
      {D3D_DRIVER_TYPE_WARP, nullptr, 0, D3D11_SDK_VERSION, DXGI_ERROR_UNSUPPORTED},
      {D3D_DRIVER_TYPE_HARDWARE, unknown, 1, D3D11_SDK_VERSION, DXGI_ERROR_UNSUPPORTED},
      {D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, 0, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    ComPtr<ID3D11Device> refused;
    EXPECT_EQ(D3D11CreateDevice(nullptr, c.driver, nullptr, 0, c.levels, c.count, c.sdk, refused.GetAddressOf(),
                                nullptr, nullptr),
              c.expected);
    // A refused call must leave no device behind in the output pointer.
    EXPECT_EQ(refused.Get(), nullptr);
  }
}

TEST_F(D3D11DeviceTest, RefusesTextureAndBufferDescriptionsDirect3DRefuses) {
  const UINT rt = D3D11_BIND_RENDER_TARGET, sr = D3D11_BIND_SHADER_RESOURCE;
  std::vector<std::uint8_t> texels(16 * 16 * 4);
  // One entry per level of a 16 x 16 chain, with pitches of 4 bytes times the widths 16, 8, 4, 2
  // and 1. All levels can share the same 1024 bytes, since the contents are not checked.
  const D3D11_SUBRESOURCE_DATA init[5] = {{texels.data(), 64, 0}, {texels.data(), 32, 0}, {texels.data(), 16, 0},
                                          {texels.data(), 8, 0},  {texels.data(), 4, 0}};
  struct Case {
    const char* what;
    D3D11_TEXTURE2D_DESC desc;
    bool withData;
  };
  // Each description breaks one rule. BC1 needs sizes that are multiples of 4, which 6 is not, and
  // a 16 x 16 texture has 5 levels, so asking for 6 is one too many.
  const Case refused[] = {
      {"block texture of 6 x 6", TextureDesc(6, 6, DXGI_FORMAT_BC1_UNORM, D3D11_USAGE_DEFAULT, sr), false},
      {"wider than 16384", TextureDesc(16385, 4, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, sr), false},
      {"zero height", TextureDesc(4, 0, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, sr), false},
      {"more levels than the chain", TextureDesc(16, 16, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, sr, 0, 6),
       false},
      {"immutable without data", TextureDesc(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_IMMUTABLE, sr), false},
      {"staging with bind flags",
       TextureDesc(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_STAGING, sr, D3D11_CPU_ACCESS_READ), false},
      {"default with CPU access",
       TextureDesc(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, sr, D3D11_CPU_ACCESS_READ), false},
      {"block texture as render target", TextureDesc(4, 4, DXGI_FORMAT_BC3_UNORM, D3D11_USAGE_DEFAULT, rt), false},
      {"sampled depth", TextureDesc(4, 4, DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_USAGE_DEFAULT, sr), false},
      {"colour as depth",
       TextureDesc(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_DEPTH_STENCIL), false},
      {"index format as texture", TextureDesc(4, 4, DXGI_FORMAT_R32_UINT, D3D11_USAGE_DEFAULT, sr), false},
  };
  for (const Case& c : refused) {
    ComPtr<ID3D11Texture2D> texture;
    EXPECT_EQ(gpu_->device->CreateTexture2D(&c.desc, c.withData ? init : nullptr, texture.GetAddressOf()),
              E_INVALIDARG)
        << c.what;
    EXPECT_EQ(texture.Get(), nullptr) << c.what;
  }

  // MipLevels 0 is the whole chain, and the description says how many that made.
  const D3D11_TEXTURE2D_DESC chain = TextureDesc(16, 16, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_IMMUTABLE, sr, 0, 0);
  ComPtr<ID3D11Texture2D> texture;
  // Immutable textures have to be filled at creation, so data for all five levels is passed
  // although the description asks for 0.
  ASSERT_EQ(gpu_->device->CreateTexture2D(&chain, init, texture.GetAddressOf()), S_OK);
  D3D11_TEXTURE2D_DESC made;
  texture->GetDesc(&made);
  // The levels are 16, 8, 4, 2 and 1 texels wide.
  EXPECT_EQ(made.MipLevels, 5u);

  struct BufferCase {
    const char* what;
    D3D11_BUFFER_DESC desc;
  };
  // Sizes other than the 20 and the 0 are valid for their kind, so those rows fail through their
  // usage or bind flags alone.
  const BufferCase buffers[] = {
      {"constant buffer not a multiple of 16", {20, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0}},
      {"constant buffer shared with vertices",
       {32, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER | D3D11_BIND_VERTEX_BUFFER, 0, 0, 0}},
      {"dynamic without CPU writes", {64, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0}},
      {"empty", {0, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0}},
      {"shader resource buffer", {64, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0, 0}},
  };
  for (const BufferCase& c : buffers) {
    ComPtr<ID3D11Buffer> buffer;
    EXPECT_EQ(gpu_->device->CreateBuffer(&c.desc, nullptr, buffer.GetAddressOf()), E_INVALIDARG) << c.what;
  }
}

TEST_F(D3D11DeviceTest, StagingReadBackReturnsLevelsTopRowFirstWithTheirPitch) {
  // A 4 x 3 texture with a padded source pitch and a 2 x 1 second level.
  std::vector<std::uint32_t> level0(5 * 3, 0xDEADBEEF), level1 = {Rgba(9, 8, 7, 6), Rgba(5, 4, 3, 2)};
  for (std::uint32_t y = 0; y < 3; ++y) {
    // The value depends on both coordinates, so swapped or shifted rows are noticed. Column 4
    // keeps the 0xDEADBEEF filler, which would turn up in the result if the upload ignored the
    // source pitch.
    for (std::uint32_t x = 0; x < 4; ++x) level0[y * 5 + x] = Rgba(x, y, 100 + x + y, 255);
  }
  // The pitch of 20 bytes is five texels, one more than the texture is wide. The second level is 4
  // / 2 = 2 wide and 3 / 2, rounded down, = 1 high.
  const D3D11_SUBRESOURCE_DATA init[2] = {{level0.data(), 20, 0}, {level1.data(), 8, 0}};
  const D3D11_TEXTURE2D_DESC desc =
      TextureDesc(4, 3, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 2);
  ComPtr<ID3D11Texture2D> texture;
  ASSERT_EQ(gpu_->device->CreateTexture2D(&desc, init, texture.GetAddressOf()), S_OK);

  const D3D11_TEXTURE2D_DESC stagingDesc =
      TextureDesc(4, 3, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 2);
  ComPtr<ID3D11Texture2D> staging;
  ASSERT_EQ(gpu_->device->CreateTexture2D(&stagingDesc, nullptr, staging.GetAddressOf()), S_OK);

  // The box update lands where Direct3D puts it: columns 1 and 2 of row 1, from the top.
  const std::uint32_t patch[2] = {Rgba(1, 2, 3, 4), Rgba(5, 6, 7, 8)};
  // The order is left, top, front, right, bottom, back, with the last three exclusive: columns 1
  // and 2, row 1, one slice.
  const D3D11_BOX box{1, 1, 0, 3, 2, 1};
  gpu_->context->UpdateSubresource(texture.Get(), 0, &box, patch, 8, 0);
  gpu_->context->CopyResource(staging.Get(), texture.Get());

  D3D11_MAPPED_SUBRESOURCE mapped{};
  ASSERT_EQ(gpu_->context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
  // Four texels need 16 bytes; the mapping may use more, so the loop steps by RowPitch.
  ASSERT_GE(mapped.RowPitch, 16u);
  for (std::uint32_t y = 0; y < 3; ++y) {
    for (std::uint32_t x = 0; x < 4; ++x) {
      std::uint32_t texel;
      std::memcpy(&texel, static_cast<const std::uint8_t*>(mapped.pData) + y * mapped.RowPitch + x * 4, 4);
      const std::uint32_t expected = (y == 1 && x == 1) ? patch[0] : (y == 1 && x == 2) ? patch[1] : level0[y * 5 + x];
      EXPECT_EQ(texel, expected) << x << "," << y;
    }
  }
  gpu_->context->Unmap(staging.Get(), 0);
  // With a single array layer, subresource 1 is the second mip level.
  ASSERT_EQ(gpu_->context->Map(staging.Get(), 1, D3D11_MAP_READ, 0, &mapped), S_OK);
  EXPECT_EQ(std::memcmp(mapped.pData, level1.data(), 8), 0);
  gpu_->context->Unmap(staging.Get(), 1);

  // Mapping follows the usage: no writes to a read-only staging texture, no discard of a
  // staging texture, no mapping of a default one, no level past the last.
  EXPECT_EQ(gpu_->context->Map(staging.Get(), 0, D3D11_MAP_WRITE, 0, &mapped), E_INVALIDARG);
  // Both levels were unmapped above, so these refusals come from the arguments and not from a
  // mapping still open.
  EXPECT_EQ(gpu_->context->Map(staging.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), E_INVALIDARG);
  EXPECT_EQ(gpu_->context->Map(staging.Get(), 2, D3D11_MAP_READ, 0, &mapped), E_INVALIDARG);
  EXPECT_EQ(gpu_->context->Map(texture.Get(), 0, D3D11_MAP_READ, 0, &mapped), E_INVALIDARG);
}

TEST_F(D3D11DeviceTest, DynamicBufferMapsAreSeenByCopiesAndStagingBuffersReadBack) {
  ComPtr<ID3D11Buffer> dynamic = gpu_->Buffer(D3D11_BIND_VERTEX_BUFFER, nullptr, 16, D3D11_USAGE_DYNAMIC);
  const D3D11_BUFFER_DESC stagingDesc{16, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0, 0};
  ComPtr<ID3D11Buffer> staging;
  ASSERT_TRUE(dynamic);
  ASSERT_EQ(gpu_->device->CreateBuffer(&stagingDesc, nullptr, staging.GetAddressOf()), S_OK);
  // The second round writes another value, so a copy that still returned the first round's data
  // would fail.
  for (std::uint8_t round = 1; round <= 2; ++round) {
    D3D11_MAPPED_SUBRESOURCE mapped{};
    ASSERT_EQ(gpu_->context->Map(dynamic.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
    // The refused call receives the same struct that memset reads next, so it has to leave the
    // valid pointer in place.
    EXPECT_EQ(gpu_->context->Map(dynamic.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), E_INVALIDARG)
        << "mapped twice";
    std::memset(mapped.pData, round, 16);
    // The write must be closed before the copy, which is expected to see it.
    gpu_->context->Unmap(dynamic.Get(), 0);
    gpu_->context->CopyResource(staging.Get(), dynamic.Get());
    ASSERT_EQ(gpu_->context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped), S_OK);
    // Checking the last of the 16 bytes shows that the copy reached the end of the buffer.
    EXPECT_EQ(static_cast<const std::uint8_t*>(mapped.pData)[15], round);
    gpu_->context->Unmap(staging.Get(), 0);
  }
}

TEST_F(D3D11DeviceTest, TwoDevicesKeepTheirOwnObjectsAndObjectsMayOutliveTheirDevice) {
  TestDevice second;
  ASSERT_TRUE(second.Create());
  ComPtr<ID3D11RenderTargetView> firstView, secondView;
  ComPtr<ID3D11Texture2D> first = gpu_->MakeTarget(2, 2, &firstView);
  ComPtr<ID3D11Texture2D> other = second.MakeTarget(2, 2, &secondView);
  const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
  // Calls alternate between the devices; each must reach its own GL context.
  gpu_->context->ClearRenderTargetView(firstView.Get(), red);
  // Both clears happen before either read, and the colours differ, so a clear that landed in the
  // other device's context would show.
  second.context->ClearRenderTargetView(secondView.Get(), green);
  EXPECT_EQ(gpu_->Read(first.Get()), std::vector<std::uint32_t>(4, Rgba(255, 0, 0)));
  EXPECT_EQ(second.Read(other.Get()), std::vector<std::uint32_t>(4, Rgba(0, 255, 0)));

  // The device and its context go first; the texture and view still release cleanly.
  second.context1.Reset();
  second.context.Reset();
  second.device.Reset();
  // These are released after their device, so whatever their release needs has to stay alive until
  // then.
  secondView.Reset();
  other.Reset();
  // The shared device must still work after the second one is gone, even though the calls just
  // before belonged to the other.
  EXPECT_EQ(gpu_->Read(first.Get()), std::vector<std::uint32_t>(4, Rgba(255, 0, 0)));
}

}  // namespace

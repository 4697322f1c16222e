#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/WindowHandle.h"
#include "platform/d3d11/D3D11.h"
#include "render/xd3d/D3D11DrawShaders.h"
#include "render/xd3d/DecodedImage.h"
#include "render/xd3d/XD3DDevice.h"

namespace zov::render::xd3d {

// The emulated Xbox device carried out on Direct3D 11. The emulated frame is drawn into
// targets at a multiple of its logical size (the render scale) and presented letterboxed
// into the window.
class D3D11Device : public XD3DDevice {
 public:
  // What stands for one emulated surface on Direct3D 11.
  struct Target {
    platform::d3d11::ComPtr<platform::d3d11::ID3D11Texture2D> texture;
    platform::d3d11::ComPtr<platform::d3d11::ID3D11RenderTargetView> renderTargetView;  // colour targets
    platform::d3d11::ComPtr<platform::d3d11::ID3D11DepthStencilView> depthStencilView;  // depth targets
    platform::d3d11::ComPtr<platform::d3d11::ID3D11ShaderResourceView> shaderResourceView;  // colour targets
    std::uint32_t logicalWidth = 1;  // the emulated surface's size
    std::uint32_t logicalHeight = 1;
    std::uint32_t scaledWidth = 1;  // the texture's size
    std::uint32_t scaledHeight = 1;
    bool depth = false;
  };

  // The one vertex record every Xbox vertex format is converted into.
  using Vertex = DrawVertex;

  D3D11Device();
  ~D3D11Device() override;

  // The bytes one vertex of the Xbox vertex format occupies when read.
  static std::uint32_t FvfVertexSize(std::uint32_t fvf);
  // Widens one source vertex of the format (FvfVertexSize(fvf) bytes) into `out`.
  static void ConvertVertex(std::uint32_t fvf, const std::uint8_t* source, Vertex& out);
  // The same for `count` vertices `stride` bytes apart.
  static void ConvertVertices(std::uint32_t fvf, const std::uint8_t* source, std::size_t stride, std::size_t count,
                              Vertex* out);
  // Turns the elements of an Xbox primitive (already rebased vertex numbers) into 32-bit
  // indices and a topology; false for a primitive type that is not drawn.
  static bool BuildPrimitiveIndices(std::uint32_t primitiveType, const std::vector<std::uint32_t>& elements,
                                    std::vector<std::uint32_t>& indices,
                                    platform::d3d11::D3D11_PRIMITIVE_TOPOLOGY& topology);
  static platform::d3d11::D3D11_BLEND MapBlend(std::uint32_t xboxBlend);

  // Creates the Direct3D device on the window (presenting into it), or without a window a
  // device that draws into textures only. On false `error` says why.
  bool Create(platform::WindowHandle window, std::uint32_t width, std::uint32_t height, std::string& error);
  // A scale of 0 or below is automatic: the largest factor at which the frame fits the
  // window. May be called before Create, which then applies it.
  void SetRenderScale(double scale);
  // 1: point sampling in the final blit; anything else: linear.
  void SetPresentFilter(int filter);
  // The window's new size in pixels.
  void Resize(std::uint32_t width, std::uint32_t height);

  void Clear(std::uint32_t rectCount, const XD3DRect* rects, std::uint32_t flags, std::uint32_t color, float z,
             std::uint32_t stencil) override;
  void Present() override;
  void DrawVertices(std::uint32_t primitiveType, std::uint32_t startVertex, std::uint32_t vertexCount) override;
  void DrawIndexedVertices(std::uint32_t primitiveType, std::uint32_t indexCount,
                           const std::uint16_t* indices) override;
  // The vertices and indices the last draw wrote into its buffers, read back from them.
  const std::vector<Vertex>& GetStagedVertices() const;
  const std::vector<std::uint32_t>& GetStagedIndices() const;

  // The target of a colour surface (shared by every level surface of a texture) or of a
  // depth surface, made at first use. Null for a null surface or when it cannot be made.
  Target* GetColorTarget(XD3DResource* surface);
  Target* GetDepthTarget(XD3DResource* surface);
  // Draws the source over the viewport of the target view.
  void Blit(platform::d3d11::ID3D11RenderTargetView* target, const platform::d3d11::D3D11_VIEWPORT& viewport,
            platform::d3d11::ID3D11ShaderResourceView* source, platform::d3d11::ID3D11SamplerState* sampler);

  // The view a draw binds for an emulated texture, made at first use and kept: decoded
  // from the texture's bytes, else from its scene texture's pixel data, else white. Null
  // only for a null texture.
  platform::d3d11::ID3D11ShaderResourceView* GetTextureView(XD3DResource* texture);
  // A YUY2 texture as (Y, U, V, 255) texels, uploaded again whenever it was locked since.
  platform::d3d11::ID3D11ShaderResourceView* GetVideoTextureView(XD3DResource* texture);
  bool DecodeXboxTexture(const XD3DResource& texture, DecodedImage& image) const;

  double GetScaleX() const;
  double GetScaleY() const;
  std::uint32_t GetWindowWidth() const;
  std::uint32_t GetWindowHeight() const;
  platform::d3d11::ID3D11Device* GetD3DDevice() const;
  platform::d3d11::ID3D11DeviceContext* GetContext() const;
  platform::d3d11::IDXGISwapChain* GetSwapChain() const;  // null without a window
  platform::d3d11::ID3D11ShaderResourceView* GetWhiteView() const;

 protected:
  void OnResourceFreed(XD3DResource* resource) override;

 private:
  struct State;

  // Clears the record pointers the textures hold into the upload cache.
  void ForgetTextureRecords();
  Target* FindOrCreateTarget(XD3DResource* key, bool depth);
  bool CreateTarget(const XD3DResource& surface, bool depth, Target& target) const;
  void ApplyRenderScale(double sx, double sy);
  void UnbindTargets();
  void DrawPrimitives(std::uint32_t primitiveType, const std::uint16_t* indices, std::uint32_t count,
                      std::uint32_t startVertex);
  void FillDrawConstants(DrawConstants& c, std::uint32_t fvf, const bool hasView[kStageCount]);
  // The draw pixel shader for the constants' stage state: its variant, or the general shader
  // when the variant failed to compile or the variants are at their limit.
  platform::d3d11::ID3D11PixelShader* FindPixelShader(const DrawConstants& constants);
  // Maps a dynamic buffer of at least byteCount bytes (grown by doubling) with discard;
  // the caller writes into it and unmaps. Null when it cannot be made or mapped.
  void* MapDynamicBuffer(platform::d3d11::ComPtr<platform::d3d11::ID3D11Buffer>& buffer, std::uint32_t& capacity,
                         std::size_t byteCount, std::uint32_t bindFlag);
  platform::d3d11::ID3D11BlendState* FindBlendState();
  platform::d3d11::ID3D11DepthStencilState* FindDepthStencilState();
  platform::d3d11::ID3D11RasterizerState* FindRasterizerState();
  platform::d3d11::ID3D11SamplerState* FindSamplerState(std::uint32_t stage);
  platform::d3d11::ComPtr<platform::d3d11::ID3D11ShaderResourceView> CreateImageView(const DecodedImage& image);

  std::unique_ptr<State> d3d_;
};

}  // namespace zov::render::xd3d

// Draws through the emulated device on the Direct3D 11 layer (llvmpipe without a GPU):
// many small lit meshes, and one 100,000-triangle mesh. Each timed run ends with a
// read-back of the target, so the rendering itself is measured, not only the queueing.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "render/xd3d/D3D11Device.h"

namespace {

using namespace zov::platform::d3d11;
using namespace zov::render::xd3d;

// Opens a hidden window with an emulated device, uploads grid meshes and times clearing, drawing
// and reading back the target. Scene owns the window, device and staging texture, and its Open
// sets the fixed state that both benchmarks share. Grid makes vertices and indices, Upload copies
// them into device buffers, and Draw binds and submits them. Each iteration ends in Finish, so its
// time includes the rendering. Open must succeed before anything else is used.
constexpr std::uint32_t kWidth = 640, kHeight = 480;
// The vertex struct below has to keep its members in this order and without gaps, because the
// device reads it by this format: 12 + 12 + 4 = 28 bytes.
constexpr std::uint32_t kFvf = 0x002 | 0x010 | 0x040;  // position, normal, diffuse

struct Vertex {
  float position[3];
  float normal[3];
  std::uint32_t diffuse;
};

struct Scene {
  SDL_Window* window = nullptr;
  std::unique_ptr<D3D11Device> device;
  ComPtr<ID3D11Texture2D> staging;

  // Returns false at the first step that fails. The destructor copes with a half-opened scene,
  // since the window is checked and the smart pointers may be empty.
  bool Open() {
    // The hint has to be set before the video subsystem starts, since the driver is chosen there.
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) return false;
    // The window can be smaller than the 640 x 480 back buffer, because results are read from the
    // colour target and not from the window.
    window = SDL_CreateWindow("draw bench", 64, 48, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) return false;
    device = std::make_unique<D3D11Device>();
    device->SetBackBufferSize(kWidth, kHeight);
    device->SetRenderScale(1.0);
    std::string error;
    if (!device->Create(window, kWidth, kHeight, error)) return false;
    D3D11Device& d = *device;
    d.SetViewport({0, 0, kWidth, kHeight, 0.0f, 1.0f});
    // With every transform set to identity, mesh positions are already clip coordinates, which is
    // why the grids are placed within -1 to 1.
    for (std::uint32_t t = 0; t < kTransformCount; ++t) d.SetTransform(t, XD3DMatrix::Identity());
    d.SetRenderState(67, 0x01010101);
    d.SetRenderState(143, 1);
    d.SetRenderState(64, 1);
    d.SetRenderState(57, 0x203);  // less or equal
    d.SetRenderState(102, 1);     // lighting
    d.SetRenderState(115, 0xFF202020);
    XD3DLight light;
    light.type = kLightDirectional;
    light.diffuse = {1, 1, 1, 1};
    // Light travels towards +z while the grid normals point to -z, so the surfaces face it and get
    // a diffuse term.
    light.direction = {0.3f, -0.5f, 0.8f};
    d.SetLight(0, light);
    d.LightEnable(0, true);
    XD3DMaterial material;
    material.diffuse = {0.8f, 0.7f, 0.6f, 1};
    material.ambient = {1, 1, 1, 1};
    d.SetMaterial(material);
    // Every stage first gets the same values, then stage 0 gets its own. The loop has to come
    // first, or it would overwrite states 12 and 16 of stage 0.
    for (std::uint32_t stage = 0; stage < kStageCount; ++stage) {
      d.SetTextureStageState(stage, 12, 1);
      d.SetTextureStageState(stage, 16, 1);
      d.SetTextureStageState(stage, 20, 1);
    }
    d.SetTextureStageState(0, 12, 2);
    d.SetTextureStageState(0, 13, 0);
    d.SetTextureStageState(0, 16, 2);
    d.SetTextureStageState(0, 17, 0);
    d.SetVertexShader(kFvf);

    D3D11Device::Target* target = d.GetColorTarget(d.GetDefaultColorSurface());
    D3D11_TEXTURE2D_DESC desc;
    target->texture->GetDesc(&desc);
    // The staging copy keeps the target's size and format, which CopyResource requires. Direct3D
    // 11 allows a staging texture no bind flags, so they are cleared.
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    return SUCCEEDED(d.GetD3DDevice()->CreateTexture2D(&desc, nullptr, staging.GetAddressOf()));
  }

  // Waits for everything drawn so far by reading the target back.
  void Finish() {
    D3D11Device::Target* target = device->GetColorTarget(device->GetDefaultColorSurface());
    ID3D11DeviceContext* context = device->GetContext();
    context->CopyResource(staging.Get(), target->texture.Get());
    D3D11_MAPPED_SUBRESOURCE mapped;
    // Mapping for reading without the do-not-wait flag blocks until the copy is done, and the copy
    // has to follow the draws before it.
    if (SUCCEEDED(context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped))) {
      benchmark::DoNotOptimize(*static_cast<const std::uint8_t*>(mapped.pData));
      context->Unmap(staging.Get(), 0);
    }
  }

  ~Scene() {
    staging.Reset();  // the layer's objects need the GL context that lives on the window
    device.reset();
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

// A columns x rows grid of quads over the clip square as an indexed triangle list.
void Grid(std::uint32_t columns, std::uint32_t rows, float x0, float y0, float size, std::vector<Vertex>& vertices,
          std::vector<std::uint16_t>& indices) {
  // Indices count from 0, so the vectors must be empty on entry. They are 16 bits wide, which
  // limits a grid to 65,536 vertices; the largest one here has 225 x 225 = 50,625.
  for (std::uint32_t r = 0; r <= rows; ++r) {
    for (std::uint32_t c = 0; c <= columns; ++c) {
      // The float size is multiplied in first, so no integer division occurs: size 0.1 with c = 1
      // of 4 columns adds 0.025.
      const float x = x0 + size * c / columns, y = y0 + size * r / rows;
      // Setting the top byte by OR keeps alpha at 255 even when the sum runs past 24 bits, as at c
      // = r = 224, where it is 25,233,152.
      vertices.push_back({{x, y, 0.5f}, {0.0f, 0.0f, -1.0f}, 0xFF000000u | (c * 7919u + r * 104729u)});
    }
  }
  for (std::uint32_t r = 0; r < rows; ++r) {
    for (std::uint32_t c = 0; c < columns; ++c) {
      const auto at = [columns](std::uint32_t cc, std::uint32_t rr) {
        // A row has one more vertex than it has quads: with 4 columns, column 1 of row 2 is 2 * 5
        // + 1 = 11.
        return static_cast<std::uint16_t>(rr * (columns + 1) + cc);
      };
      // Both triangles of a quad share the diagonal and wind the same way, so culling would treat
      // them alike.
      indices.insert(indices.end(), {at(c, r), at(c + 1, r), at(c, r + 1), at(c + 1, r), at(c + 1, r + 1), at(c, r + 1)});
    }
  }
}

struct Mesh {
  XD3DResource* vertexBuffer = nullptr;
  XD3DResource* indexBuffer = nullptr;
  std::uint32_t indexCount = 0;
};

// Sizes are in bytes: a small mesh takes 25 * 28 = 700 for vertices and 96 * 2 = 192 for indices.
Mesh Upload(D3D11Device& d, const std::vector<Vertex>& vertices, const std::vector<std::uint16_t>& indices) {
  Mesh mesh;
  mesh.vertexBuffer = d.CreateVertexBuffer(static_cast<std::uint32_t>(vertices.size() * sizeof(Vertex)));
  std::memcpy(mesh.vertexBuffer->bytes.data(), vertices.data(), vertices.size() * sizeof(Vertex));
  mesh.indexBuffer = d.CreateIndexBuffer(static_cast<std::uint32_t>(indices.size() * 2));
  std::memcpy(mesh.indexBuffer->bytes.data(), indices.data(), indices.size() * 2);
  mesh.indexCount = static_cast<std::uint32_t>(indices.size());
  return mesh;
}

void Draw(D3D11Device& d, const Mesh& mesh) {
  d.SetStreamSource(0, mesh.vertexBuffer, sizeof(Vertex));
  d.SetIndices(mesh.indexBuffer, 0);
  // The indices are passed as a pointer into the index buffer's own bytes, so that buffer must
  // still exist at the draw.
  d.DrawIndexedVertices(5, mesh.indexCount, reinterpret_cast<const std::uint16_t*>(mesh.indexBuffer->bytes.data()));
}

// 64 small meshes of 32 triangles (a 4 x 4 grid of quads, 25 vertices), each about 30
// pixels across, with a new world transform before every draw.
void BM_SmallMeshDraws(benchmark::State& state) {
  Scene scene;
  if (!scene.Open()) {
    state.SkipWithError("no device");
    return;
  }
  D3D11Device& d = *scene.device;
  std::vector<Mesh> meshes;
  for (int i = 0; i < 64; ++i) {
    std::vector<Vertex> vertices;
    std::vector<std::uint16_t> indices;
    // Places the meshes in 8 rows of 8. The spacing of 0.22 exceeds the size of 0.1, so they never
    // overlap, and the last one ends at 0.74, inside the clip square.
    Grid(4, 4, -0.9f + 0.22f * (i % 8), -0.9f + 0.22f * (i / 8), 0.1f, vertices, indices);
    meshes.push_back(Upload(d, vertices, indices));
  }
  std::int64_t draws = 0;
  for (auto _ : state) {
    d.Clear(0, nullptr, 0xF1, 0xFF000000u, 1.0f, 0);
    for (const Mesh& mesh : meshes) {
      XD3DMatrix world = XD3DMatrix::Identity();
      // Shifts depth by 0 to 0.099, so z stays between 0.5 and 0.6, within the viewport's range.
      // The count runs on across frames: draw 250 gets 0.05.
      world.m[3][2] = 0.001f * static_cast<float>(draws % 100);
      d.SetTransform(6, world);
      Draw(d, mesh);
      ++draws;
    }
    scene.Finish();
  }
  state.SetItemsProcessed(draws);
  state.counters["draws/s"] = benchmark::Counter(static_cast<double>(draws), benchmark::Counter::kIsRate);
}
// Real time is used because rendering can happen outside the calling thread, where its CPU time
// would miss it.
BENCHMARK(BM_SmallMeshDraws)->Unit(benchmark::kMillisecond)->UseRealTime();

// One draw of 100,352 triangles (a 224 x 224 grid of quads, 50,625 vertices) over the
// whole target.
void BM_LargeMeshDraw(benchmark::State& state) {
  Scene scene;
  if (!scene.Open()) {
    state.SkipWithError("no device");
    return;
  }
  D3D11Device& d = *scene.device;
  std::vector<Vertex> vertices;
  std::vector<std::uint16_t> indices;
  // From -1 with size 2 the grid spans the whole clip square; the world transform stays the
  // identity set in Open.
  Grid(224, 224, -1.0f, -1.0f, 2.0f, vertices, indices);
  const Mesh mesh = Upload(d, vertices, indices);
  for (auto _ : state) {
    d.Clear(0, nullptr, 0xF1, 0xFF000000u, 1.0f, 0);
    Draw(d, mesh);
    scene.Finish();
  }
  // Items are triangles here, three indices each, while the small mesh benchmark counts draws.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(indices.size() / 3));
  state.counters["draws/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LargeMeshDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

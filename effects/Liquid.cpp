#include "effects/Liquid.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "base/CaseInsensitiveCompare.h"
#include "base/GameGlobals.h"
#include "effects/EffectDefs.h"
#include "scene/NiRenderer.h"
#include "world/LevelData.h"
#include "world/Stage.h"

namespace zov::game {

namespace {

// One layer of a kind's look: texture (null for none; "text" for the surface's own),
// blend mode, texture coordinate scale and scroll speed.
struct LayerSpec {
  const char* texture = nullptr;
  int blend = 0;
  float su = 1.0f, sv = 1.0f;
  float speedU = 0.0f, speedV = 0.0f;
};

struct KindLook {
  LayerSpec layers[LiquidResource::kMaxLayers];
  int layerCount = 3;
  bool colours = false;
  ni::NiColorA base, amplitude{1.0f, 1.0f, 1.0f, 1.0f};
  int mode = 0;
};

KindLook LookOf(int kind, float fx, float fz, float waveHeight) {
  KindLook look;
  const bool flow = fx != 0.0f || fz != 0.0f;
  auto glowLook = [&](const char* glow, const char* back, float still, float a, float b, float c) {
    if (!flow) {
      look.layerCount = 5;
      look.layers[0] = {glow, 0, 1, 1, still, 0};
      look.layers[1] = {glow, kind == 0 ? 3 : 5, -1, -1, still, 0};
      look.layers[2] = {glow, kind == 0 ? 3 : 5, -1, 1, 0, still};
      look.layers[3] = {glow, kind == 0 ? 2 : 5, 1, -1, 0, still};
      look.layers[4] = {back, 1, 1, 1, 0, 0};
    } else {
      look.layerCount = 3;
      look.layers[0] = {glow, 0, 1, 1, a * fx, a * fz};
      look.layers[1] = {glow, 2, -1, -1, b * fx, b * fz};
      look.layers[2] = {back, 1, -1, 1, c * fx, (kind == 0 ? -c : c) * fz};
    }
  };
  switch (kind) {
    case 0:
      glowLook("LavaGlow.tga", "LavaBack.tga", 0.01f, 0.04f, -0.03f, -0.012f);
      look.colours = true;
      look.base = {0.9f, 0.25f, 0.0f, 0.0f};
      look.amplitude = {0.1f, 0.75f, 1.0f, 1.0f};
      look.mode = waveHeight > 0.0f ? 4 : 3;
      break;
    case 1:
    case 5:
    case 6: {
      const char* glow = kind == 1 ? "SlimeGlow.tga" : kind == 5 ? "SandTop.tga" : "AlienGlow.tga";
      const char* back = kind == 1 ? "SlimeBack.tga" : kind == 5 ? "SandBack.tga" : "AlienBack.tga";
      glowLook(glow, back, 0.02f, 0.08f, -0.056f, -0.024f);
      look.colours = true;
      look.base = {0.75f, 0.75f, 0.75f, 0.0f};
      look.amplitude = {0.25f, 0.25f, 0.25f, 1.0f};
      look.mode = kind == 5 ? 0 : 3;
      break;
    }
    case 2:
    case 4: {
      const char* top = kind == 2 ? "WaterShine.tga" : "SwampFog.tga";
      const char* back = kind == 2 ? "WaterBack.tga" : "SwampBack.tga";
      look.layerCount = 3;
      if (!flow) {
        look.layers[0] = {top, 0, 1, 1, 0.1f, 0.1f};
        look.layers[1] = {top, 2, -1, -1, 0.1f, 0.1f};
      } else {
        look.layers[0] = {top, 0, 1, 1, 0.4f * fx, 0.4f * fz};
        look.layers[1] = {top, 2, -1, -1, -0.28f * fx, -0.28f * fz};
      }
      look.layers[2] = {back, 1, -1, 1, flow ? -0.12f * fx : 0.0f, flow ? -0.12f * fz : 0.0f};
      break;
    }
    case 7:
      look.layerCount = 4;
      look.layers[0] = {"LavaGlow.tga", 0, -1, -1, 0.02f, 0.02f};
      look.layers[1] = {"LavaGlow.tga", 2, -1, 1, 0.02f, 0.06f};
      look.layers[2] = {"LavaBack.tga", 1, 1, 1, 0, 0};
      look.layers[3] = {"text", 4, 1, 1, 0, 0.02f};
      look.base = {0.9f, 0.25f, 0.0f, 0.0f};
      look.amplitude = {0.1f, 0.75f, 1.0f, 1.0f};
      break;
    case 8:
      look.layerCount = 2;
      look.layers[0] = {"Smoketest.tga", 0, 1, 1, 0, 0.4f};
      look.layers[1] = {"Smoketest.tga", 5, 1, 1, 0, 0};
      break;
    default:  // oil and unknown kinds: three untextured layers
      look.layerCount = 3;
      look.layers[0] = {nullptr, 0};
      look.layers[1] = {nullptr, 2};
      look.layers[2] = {nullptr, 1};
      break;
  }
  return look;
}

std::uint16_t BlendFlags(std::uint16_t flags, int mode) {
  static constexpr std::uint16_t kModeBits[6] = {0, 1, 67, 65, 237, 195};
  if (mode == 0) return static_cast<std::uint16_t>(flags & ~1u);
  return static_cast<std::uint16_t>((flags & 0xFE00) | kModeBits[std::clamp(mode, 0, 5)]);
}

template <class T>
T* FindProperty(ni::NiAVObject& object) {
  for (const ni::NiPointer<ni::NiProperty>& property : object.properties) {
    if (auto* found = dynamic_cast<T*>(property.Get())) return found;
  }
  return nullptr;
}

ni::NiTexturingProperty* BaseTexturing(ni::NiGeometry* surface) {
  if (surface == nullptr) return nullptr;
  ni::NiTexturingProperty* texturing = FindProperty<ni::NiTexturingProperty>(*surface);
  return texturing != nullptr && texturing->HasMap(ni::NiTexturingProperty::kBaseMap) ? texturing : nullptr;
}

}  // namespace

GameObject* LiquidDef::CreateLiquid(LevelData& level, Owner* owner, ni::NiGeometry* surface, float flowX, float flowZ,
                                    float waveHeight) {
  auto* liquid = new Liquid(&level, this);
  liquid->ColourAmplitude = {1.0f, 1.0f, 1.0f, 1.0f};
  liquid->SetOwner(owner);
  liquid->Surface = surface;
  liquid->FlowX = flowX;
  liquid->FlowZ = flowZ;
  liquid->WaveHeight = waveHeight;
  liquid->Init();
  return liquid;
}

Liquid::~Liquid() {
  if (Resource && Resource->GetRefCount() == 2) {
    std::vector<ni::NiPointer<ni::NiObject>>& shares = Level->LiquidShares;
    shares.erase(std::remove(shares.begin(), shares.end(), ni::NiPointer<ni::NiObject>(Resource.Get())), shares.end());
  }
  Resource = nullptr;
  Surface = nullptr;
}

void Liquid::Init() {
  ni::NiTexturingProperty* surfaceTexturing = BaseTexturing(Surface.Get());
  if (surfaceTexturing == nullptr) return;
  const int kind = static_cast<const LiquidDef&>(*DefRef).Kind;
  const KindLook look = LookOf(kind, FlowX, FlowZ, WaveHeight);
  for (int i = 0; i < look.layerCount; ++i) {
    Speeds[i][0] = look.layers[i].speedU;
    Speeds[i][1] = look.layers[i].speedV;
  }
  if (look.colours || kind == 7) {
    BaseColour = look.base;
    ColourAmplitude = look.amplitude;
  }
  ColourMode = look.mode;
  if (ColourMode == 4 && Surface->data && !Surface->data->vertices.empty()) BaseHeight = Surface->data->vertices[0].y;

  for (const ni::NiPointer<ni::NiObject>& share : Level->LiquidShares) {
    auto* resource = static_cast<LiquidResource*>(share.Get());
    if (resource != nullptr && resource->Kind == kind) {
      Resource = resource;
      break;
    }
  }
  if (!Resource) {
    Resource = ni::NiNew<LiquidResource>(*Level, look.layerCount, kind, FlowX, FlowZ);
    auto empty = std::find(Level->LiquidShares.begin(), Level->LiquidShares.end(), nullptr);
    if (empty != Level->LiquidShares.end()) {
      *empty = Resource.Get();
    } else {
      Level->LiquidShares.emplace_back(Resource.Get());
    }
    for (int i = 0; i < look.layerCount; ++i) {
      const LayerSpec& layer = look.layers[i];
      ni::NiSourceTexture* texture = nullptr;
      if (layer.texture != nullptr) {
        texture = kind == 7 && EqualsIgnoreCase(layer.texture, "text")
                      ? surfaceTexturing->maps[ni::NiTexturingProperty::kBaseMap].texture.Get()
                      : Level->FindTexture(layer.texture);
      }
      ni::NiTexturingProperty::MapRecord base;
      base.clampMode = 3;
      base.filterMode = 2;
      base.k = -75;
      base.texture = texture;
      Resource->Texturing[i]->SetMap(ni::NiTexturingProperty::kBaseMap, base);
      if (layer.su != 1.0f || layer.sv != 1.0f) {
        for (ni::NiTexCoord& coord : Resource->Polygons[i]->textureCoords) {
          coord = {layer.su * coord.u + 1.0f, layer.sv * coord.v + 1.0f};
        }
      }
      Resource->Alpha[i]->flags = BlendFlags(Resource->Alpha[i]->flags, layer.blend);
    }
  }
  FrameStamp = Resource->FrameCounter;
  surfaceTexturing->maps[ni::NiTexturingProperty::kBaseMap].renderedTexture = Resource->Target.Get();
  Initialised = true;

  if (ColourMode == 3 || ColourMode == 4) {
    ni::NiGeometryData* data = Surface->data.Get();
    if (data != nullptr && data->colors.size() != data->vertices.size()) {
      data->colors.assign(data->vertices.size(), ni::NiColorA{});
    }
    if (auto* vertexColour = FindProperty<ni::NiVertexColorProperty>(*Surface)) {
      vertexColour->sourceMode = 1;
      AnimateColours();
    } else {
      Surface = nullptr;  // deleted on its first tick
    }
  }
}

void Liquid::IndexAxes(const std::vector<ni::NiPoint3>& vertices) {
  AxisX.clear();
  AxisZ.clear();
  VertexX.resize(vertices.size());
  VertexZ.resize(vertices.size());
  for (const ni::NiPoint3& v : vertices) {
    // NaN has no place in a sorted table; its vertex is left unmatched.
    if (!std::isnan(v.x)) AxisX.push_back(v.x);
    if (!std::isnan(v.z)) AxisZ.push_back(v.z);
  }
  auto distinct = [](std::vector<float>& values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
  };
  distinct(AxisX);
  distinct(AxisZ);
  auto indexOf = [](const std::vector<float>& values, float value) -> std::uint32_t {
    if (values.empty()) return 0;
    const auto at = std::lower_bound(values.begin(), values.end(), value) - values.begin();
    return static_cast<std::uint32_t>(std::min<std::ptrdiff_t>(at, static_cast<std::ptrdiff_t>(values.size()) - 1));
  };
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    VertexX[i] = indexOf(AxisX, vertices[i].x);
    VertexZ[i] = indexOf(AxisZ, vertices[i].z);
  }
}

void Liquid::AnimateColours() {
  ni::NiGeometryData* data = Surface ? Surface->data.Get() : nullptr;
  if (data == nullptr) return;
  const float t = Age;
  const std::size_t count = std::min(data->vertices.size(), data->colors.size());
  std::vector<ni::NiPoint3>& vertices = data->vertices;

  // A grid surface has few distinct x and z values: the inner cos(z + t) and sin(x + t)
  // are taken once per value. Vertices only ever change height here, but anything else
  // moving one sideways (or a NaN coordinate) is seen and the index is rebuilt.
  auto matches = [&] {
    if (VertexX.size() != vertices.size() || (count > 0 && (AxisX.empty() || AxisZ.empty()))) return false;
    for (std::size_t i = 0; i < count; ++i) {
      if (!(AxisX[VertexX[i]] == vertices[i].x && AxisZ[VertexZ[i]] == vertices[i].z)) return false;
    }
    return true;
  };
  bool tabled = matches();
  if (!tabled) {
    IndexAxes(vertices);
    tabled = matches();  // a NaN coordinate never matches: such a surface is computed directly
  }
  if (tabled) {
    SinX.resize(AxisX.size());
    CosZ.resize(AxisZ.size());
    for (std::size_t k = 0; k < AxisX.size(); ++k) SinX[k] = std::sin(AxisX[k] + t);
    for (std::size_t k = 0; k < AxisZ.size(); ++k) CosZ[k] = std::cos(AxisZ[k] + t);
  }

  for (std::size_t i = 0; i < count; ++i) {
    ni::NiPoint3& v = vertices[i];
    const float cosZ = tabled ? CosZ[VertexZ[i]] : std::cos(v.z + t);
    const float sinX = tabled ? SinX[VertexX[i]] : std::sin(v.x + t);
    const float m = 0.6f + 0.2f * (std::sin(2.12f * cosZ + 0.11f * v.x) + std::cos(2.14f * sinX + 0.11f * v.z));
    data->colors[i] = {BaseColour.r + ColourAmplitude.r * m, BaseColour.g + ColourAmplitude.g * m,
                       BaseColour.b + ColourAmplitude.b * m, BaseColour.a + ColourAmplitude.a * m};
    if (ColourMode == 4) v.y = WaveHeight * m + BaseHeight;
  }
  data->changeFlags |= ni::NiGeometryData::kColorsChanged;
  if (ColourMode == 4) data->changeFlags |= ni::NiGeometryData::kVerticesChanged;
}

bool Liquid::Update() {
  if (!Surface) return false;
  PendingTime += TickLength;
  Age += TickLength;
  return true;
}

void Liquid::ScrollAndDraw() {
  LiquidResource& resource = *Resource;
  for (int i = 0; i < resource.LayerCount && i < LiquidResource::kMaxLayers; ++i) {
    if (Speeds[i][0] == 0.0f && Speeds[i][1] == 0.0f) continue;
    float change[2];
    for (int c = 0; c < 2; ++c) {
      change[c] = Speeds[i][c] * PendingTime;
      Offsets[i][c] += change[c];
      if (Offsets[i][c] > 1.0f) {
        Offsets[i][c] -= 1.0f;
        change[c] -= 1.0f;
      } else if (Offsets[i][c] < -1.0f) {
        Offsets[i][c] += 1.0f;
        change[c] += 1.0f;
      }
    }
    for (ni::NiTexCoord& coord : resource.Polygons[i]->textureCoords) {
      coord.u += change[0];
      coord.v += change[1];
    }
  }
  // A resource without its render target draws nothing: drawing would go to the back
  // buffer and present in the middle of the frame.
  ni::NiRenderer* renderer = Level->Renderer;
  if (renderer == nullptr || !resource.Target) return;
  resource.Camera->renderer = renderer;
  if (!renderer->SetRenderTarget(resource.Target.Get())) return;
  resource.Camera->DrawScene(nullptr);
  renderer->DisplayFrame();
  renderer->SetRenderTarget(nullptr);
}

bool Liquid::PostUpdate() {
  if (!Surface) return false;
  if (Surface->GetRefCount() == 1) {
    Surface = nullptr;
    return false;
  }
  if (!Surface->data || !Initialised) return true;
  if (Resource->FrameCounter != 0 && FrameStamp != 0 && Surface->culledFrames != 0) return true;
  const bool drawing = FrameStamp == Resource->FrameCounter;
  if (drawing) ++Resource->FrameCounter;
  FrameStamp = Resource->FrameCounter;
  if (drawing) ScrollAndDraw();
  if (ColourMode == 3 || ColourMode == 4) AnimateColours();
  PendingTime = 0.0f;
  return true;
}

}  // namespace zov::game

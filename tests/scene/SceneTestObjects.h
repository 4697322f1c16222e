/*
 * Tests build scenes from the probe classes and compare one shared counter before and after to
 * find objects that were never destroyed. The renderer draws nothing and answers with fixed
 * values, apart from two results a test can switch. It logs texture precaching and render target
 * creation by name, and purged textures by address.
 */
#pragma once
// Scene classes for tests: objects that count how many of them are alive, and a
// renderer that records what it was asked.
#include <cstdint>
#include <string>
#include <vector>

#include "scene/NiGeometry.h"
#include "scene/NiLight.h"
#include "scene/NiNode.h"
#include "scene/NiRenderer.h"

namespace zov::ni::test {

// One variable across all sources that include this header. It is a plain int, so probes should be
// created and released on one thread.
inline int g_liveObjects = 0;

class ProbeNode : public NiNode {
 public:
  ProbeNode() { ++g_liveObjects; }

 protected:
  // Protected, so tests cannot put a probe on the stack or delete it directly; it goes when its
  // last reference does.
  ~ProbeNode() override { --g_liveObjects; }
};

class ProbeShape : public NiTriShape {
 public:
  ProbeShape() { ++g_liveObjects; }

 protected:
  ~ProbeShape() override { --g_liveObjects; }
};

// A light is both a scene object and a dynamic effect, so one probe can be a child and affect
// nodes as well.
class ProbeLight : public NiPointLight {
 public:
  ProbeLight() { ++g_liveObjects; }

 protected:
  ~ProbeLight() override { --g_liveObjects; }
};

class RecordingRenderer : public NiRenderer {
 public:
  // Set to false to make PrecacheTexture report failure; the call is recorded either way.
  // acceptTargets does the same for CreateRenderTarget.
  bool acceptTextures = true;
  bool acceptTargets = true;
  std::vector<std::string> calls;

  bool PrecacheTexture(NiSourceTexture*) override {
    calls.push_back("PrecacheTexture");
    return acceptTextures;
  }
  // Compare these pointers only; a later texture may reuse the same address.
  void PurgeTexture(NiTexture* texture) override { purged.push_back(texture); }
  void DisplayFrame() override {}
  void ClearBuffer(const float*, std::uint32_t) override {}
  void SetBackgroundColor(const NiColor&) override {}
  std::uint32_t GetTargetWidth() override { return 640; }
  std::uint32_t GetTargetHeight() override { return 480; }
  void BeginFrame() override {}
  void EndFrame() override {}
  void SetCameraData(const NiPoint3&, const NiPoint3&, const NiPoint3&, const NiPoint3&,
                     const NiFrustum&, const NiViewport&) override {}
  void RenderShape(NiGeometry*) override {}
  void RenderParticles(NiParticles*) override {}
  void RenderScreenTexture(NiScreenTexture*) override {}
  void RenderScreenPolygon(NiScreenPolygon*) override {}
  bool BeginSorting(NiCamera*) override { return false; }
  void EndSorting(NiCamera*) override {}
  NiAccumulator* GetSorter() override { return nullptr; }
  void SetSorter(NiAccumulator*) override {}
  // Succeeds whatever acceptTargets says; that flag governs creation only.
  bool SetRenderTarget(NiRenderedTexture*) override { return true; }
  bool CreateRenderTarget(NiRenderedTexture*) override {
    calls.push_back("CreateRenderTarget");
    return acceptTargets;
  }
  NiGeometryGroup* CreateGeometryGroup(std::uint32_t) override { return nullptr; }
  void ReleaseGeometryGroup(NiGeometryGroup*) override {}
  void CreateGeometryData(NiGeometryGroup*, NiGeometryData*) override {}
  void PrecacheGeometry(NiGeometry*, bool) override {}

  // Addresses only: the textures are gone when this is read.
  std::vector<const void*> purged;
};

}  // namespace zov::ni::test

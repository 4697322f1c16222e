#include "world/EffectScene.h"

#include <cstring>

#include "base/CaseInsensitiveCompare.h"
#include "effects/EffectDefFactory.h"
#include "effects/ExplosionDef.h"
#include "effects/MarkInstance.h"
#include "scene/NiNode.h"
#include "scene/NiOutline.h"
#include "scene/NiSourceTexture.h"
#include "scene/NiStream.h"
#include "scene/NiTextureEffect.h"
#include "scene/NiVKTObjects.h"
#include "world/DefLibrary.h"
#include "world/GameObject.h"
#include "world/LevelData.h"
#include "world/ScorchMarkDefs.h"

namespace zov::game {

std::vector<std::string> LevelData::ScanEffectScene(ni::NiStream& stream) {
  ni::NiVKTFileObject* list = nullptr;
  for (std::uint32_t id : stream.GetTopLevelLinkIds()) {
    ni::NiObject* object = stream.ResolveLinkID(id);
    if (auto* node = dynamic_cast<ni::NiNode*>(object)) {
      EffectTemplates->AttachChild(node);
    } else if (auto* texture = dynamic_cast<ni::NiSourceTexture*>(object)) {
      Textures.emplace_back(texture);
    } else if (auto* file = dynamic_cast<ni::NiVKTFileObject*>(object); file != nullptr && file->name == "EffectList.txt") {
      list = file;
    }
  }
  std::vector<std::string> names;
  if (list == nullptr || list->file.empty()) return names;
  // Read from the object's bytes without writing into them, so the list reads the same
  // every time. Each piece ended by ';' is a name, up to its first NUL.
  const std::vector<std::uint8_t>& bytes = list->file;
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != ';') continue;
    const char* piece = reinterpret_cast<const char*>(bytes.data() + start);
    const void* nul = std::memchr(piece, '\0', i - start);
    names.emplace_back(piece, nul != nullptr ? static_cast<const char*>(nul) - piece : i - start);
    start = i + 1;
  }
  return names;
}

void LoadEffectDefs(DefLibrary* library, LevelData* level, ni::NiStream& stream, const LevelServices* services,
                    const std::function<void()>& onLoadEffects) {
  if (library == nullptr || level == nullptr) return;
  if (library->Cached[0] == nullptr) {
    std::unique_ptr<Def> explosion = std::make_unique<ExplosionDef>(services);
    library->Cached[0] = explosion.get();
    library->Add(std::move(explosion));
  }
  if (onLoadEffects) onLoadEffects();

  for (const std::string& name : level->ScanEffectScene(stream)) {
    CreateEffectDef(name.c_str(), level, library->Defs);
  }

  if (!level->ShadeEffect) {
    if (ni::NiSourceTexture* shade = level->FindTexture("newshade.tga")) {
      ni::NiPointer<ni::NiTextureEffect> effect = ni::NiNew<ni::NiTextureEffect>();
      effect->sourceTexture = shade;
      effect->textureFiltering = 0;
      effect->textureClamping = 3;       // wrap in both directions
      effect->textureType = 2;           // environment map
      effect->coordinateGeneration = 2;  // sphere map
      effect->UpdateProjection();
      effect->on = 1;
      level->ShadeEffect = effect;
      level->DynamicNode->AttachChild(effect.Get());
      level->DynamicNode->UpdateProperties();
      level->DynamicNode->UpdateEffects();
      level->DynamicNode->UpdateDownward(0.0f, true);
    }
  }

  if (library->Cached[1] == nullptr) {
    auto factory = std::make_unique<SMarkFactoryDef>("SMarkFactory");
    SMarkFactoryDef* factoryDef = factory.get();
    library->Cached[1] = factoryDef;
    library->Add(std::move(factory));
    auto mark = std::make_unique<ScorchMarkDef>("Scorch_Mark");
    mark->Texture = level->FindTexture("Scorch.TGA");
    factoryDef->MarkDef = mark.get();
    library->Add(std::move(mark));
    level->MarkEffect = MarkInstance::Create(level, factoryDef, level, 64, "MarkEffectInstance");
  }

  library->Cached[2] = library->Find("RespawnEffect");

  if (ni::NiSourceTexture* outline = level->FindTexture("outline.tga")) ni::NiOutline::SetupSharedProperties(outline);
}

}  // namespace zov::game

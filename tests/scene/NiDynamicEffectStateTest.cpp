/*
 * Checks how lights and texture effects are collected into an NiDynamicEffectState and handed to
 * the geometry below a node. The first tests drive a state directly through Add and Equals, or
 * build one from a node with GatherEffectState. The later ones build small trees, call
 * UpdateEffects and look at the effectState each leaf ends up with. Sharing is tested by comparing
 * pointers, not contents, and it depends on the order in which children are attached, since a leaf
 * can only take a state that an earlier leaf left as the shared one.
 */
#include "scene/NiDynamicEffectState.h"

#include <gtest/gtest.h>

#include "scene/NiGeometry.h"
#include "scene/NiLight.h"
#include "scene/NiNode.h"
#include "scene/NiTextureEffect.h"

namespace zov::ni {
namespace {

NiPointer<NiTextureEffect> TextureEffect(std::uint32_t type) {
  NiPointer<NiTextureEffect> effect = NiNew<NiTextureEffect>();
  effect->textureType = type;
  return effect;
}

TEST(NiDynamicEffectStateTest, AddSortsByEffectIndexAndFilesTextureEffectsByType) {
  NiPointer<NiLight> a = NiNew<NiPointLight>();
  NiPointer<NiLight> b = NiNew<NiDirectionalLight>();
  ASSERT_NE(a->effectIndex, b->effectIndex);
  // Picks the two by index, so the test holds whichever light received the smaller one.
  NiLight* low = a->effectIndex < b->effectIndex ? a.Get() : b.Get();
  NiLight* high = low == a.Get() ? b.Get() : a.Get();

  NiPointer<NiDynamicEffectState> state = NiNew<NiDynamicEffectState>();
  // Adding the higher index first means the second call has to insert in front of it; appending
  // alone would fail the check below.
  state->Add(high);
  state->Add(low);
  state->Add(high);  // already listed
  state->Add(nullptr);
  EXPECT_EQ(state->lights, (std::vector<NiLight*>{low, high}));
  EXPECT_EQ(state->textureEffectsFlag, 0u);

  NiPointer<NiTextureEffect> t0 = TextureEffect(0);
  NiPointer<NiTextureEffect> t1 = TextureEffect(1);
  NiPointer<NiTextureEffect> t2 = TextureEffect(2);
  NiPointer<NiTextureEffect> t3 = TextureEffect(3);
  // Types 0 and 1 go into lists, while types 2 and 3 each fill a single slot.
  for (NiTextureEffect* t : {t0.Get(), t1.Get(), t2.Get(), t3.Get()}) state->Add(t);
  EXPECT_EQ(state->textureEffects0, (std::vector<NiTextureEffect*>{t0.Get()}));
  EXPECT_EQ(state->textureEffects1, (std::vector<NiTextureEffect*>{t1.Get()}));
  EXPECT_EQ(state->textureEffect2, t2.Get());
  EXPECT_EQ(state->textureEffect3, t3.Get());

  // A texture type outside 0 to 3 lists nothing but still sets the flag; a plain
  // effect adds nothing at all.
  NiPointer<NiDynamicEffectState> other = NiNew<NiDynamicEffectState>();
  // The temporary effects are released at the end of each statement, so these calls suit only
  // effects that the state does not list.
  other->Add(TextureEffect(5).Get());
  other->Add(NiNew<NiDynamicEffect>().Get());
  other->Add(NiNew<NiLight>().Get());  // type 4, not a texture effect
  EXPECT_EQ(other->textureEffectsFlag, 1u);
  EXPECT_TRUE(other->lights.empty());
  EXPECT_FALSE(other->HasTextureEffects());
}

TEST(NiDynamicEffectStateTest, LightsAttachedInAnyOrderEndAscending) {
  std::vector<NiPointer<NiLight>> lights;
  for (int i = 0; i < 4; ++i) lights.push_back(NiNew<NiPointLight>());
  NiPointer<NiNode> node = NiNew<NiNode>();
  // Attaches in reverse order of creation, then the first light a second time; the state must
  // still hold four entries.
  for (auto it = lights.rbegin(); it != lights.rend(); ++it) node->AttachEffect(it->Get());
  node->AttachEffect(lights[0].Get());
  NiPointer<NiDynamicEffectState> state = GatherEffectState(node.Get());
  ASSERT_EQ(state->lights.size(), 4u);
  for (std::size_t i = 1; i < state->lights.size(); ++i) {
    // Strictly less, so a light listed twice would fail here as well as one out of order.
    EXPECT_LT(state->lights[i - 1]->effectIndex, state->lights[i]->effectIndex);
  }
}

TEST(NiDynamicEffectStateTest, EqualsComparesListsAndSingleEffectsButNotTheFlag) {
  NiPointer<NiLight> light = NiNew<NiPointLight>();
  NiPointer<NiTextureEffect> t2 = TextureEffect(2);
  NiPointer<NiDynamicEffectState> x = NiNew<NiDynamicEffectState>();
  NiPointer<NiDynamicEffectState> y = NiNew<NiDynamicEffectState>();
  EXPECT_FALSE(x->Equals(nullptr));
  x->Add(light.Get());
  EXPECT_FALSE(x->Equals(y.Get()));
  y->Add(light.Get());
  // Set by hand so that the flag is the only difference between the two states, which still
  // compare equal.
  y->textureEffectsFlag = 1;
  EXPECT_TRUE(x->Equals(y.Get()));
  // The lights still match, so the single type 2 slot alone makes the states unequal.
  y->Add(t2.Get());
  EXPECT_FALSE(x->Equals(y.Get()));
}

// root(lightA) -> lit(lightB, texture effect) -> particles p, shapes s1 and s2;
// root -> dark shape d; root -> plain node -> shape s3.
struct EffectTree {
  NiPointer<NiNode> root = NiNew<NiNode>();
  NiPointer<NiNode> lit = NiNew<NiNode>();
  NiPointer<NiNode> plain = NiNew<NiNode>();
  NiPointer<NiTriShape> s1 = NiNew<NiTriShape>();
  NiPointer<NiTriStrips> s2 = NiNew<NiTriStrips>();
  NiPointer<NiTriShape> s3 = NiNew<NiTriShape>();
  NiPointer<NiParticles> p = NiNew<NiParticles>();
  NiPointer<NiLight> lightA = NiNew<NiPointLight>();
  NiPointer<NiLight> lightB = NiNew<NiAmbientLight>();
  NiPointer<NiTextureEffect> texture = TextureEffect(0);

  EffectTree() {
    root->AttachChild(lit.Get());
    root->AttachChild(plain.Get());
    // The particles come before the shapes on purpose: when they are reached, no shape has yet
    // left an equal state to share, so they make their own.
    lit->AttachChild(p.Get());
    lit->AttachChild(s1.Get());
    lit->AttachChild(s2.Get());
    plain->AttachChild(s3.Get());
    root->AttachEffect(lightA.Get());
    lit->AttachEffect(lightB.Get());
    lit->AttachEffect(texture.Get());
  }
};

TEST(NiDynamicEffectStateTest, UpdateEffectsSharesEqualStates) {
  EffectTree t;
  t.root->UpdateEffects();
  // The shared state lasts only for the pass and is null again once UpdateEffects returns.
  EXPECT_EQ(NiDynamicEffectState::SharedCurrent(), nullptr);
  ASSERT_TRUE(t.s1->effectState);
  EXPECT_EQ(t.s1->effectState, t.s2->effectState);  // siblings share one object
  // Two lights: lightA inherited from root and lightB from lit itself.
  EXPECT_EQ(t.s1->effectState->lights.size(), 2u);
  EXPECT_EQ(t.s1->effectState->textureEffects0.size(), 1u);
  // Particles that meet no equal shared state keep the lights only.
  ASSERT_TRUE(t.p->effectState);
  EXPECT_FALSE(t.p->effectState->HasTextureEffects());
  EXPECT_EQ(t.p->effectState->lights, t.s1->effectState->lights);
  // Only root's light arrives here; what lit added must not carry over into its sibling branch.
  EXPECT_EQ(t.s3->effectState->lights, (std::vector<NiLight*>{t.lightA.Get()}));

  // Updating the subtree alone gathers the ancestors' effects first.
  t.lit->UpdateEffects();
  // A pass starting at lit that ignored root would find only lightB and give 1.
  EXPECT_EQ(t.s2->effectState->lights.size(), 2u);
}

TEST(NiDynamicEffectStateTest, ParticlesTakeAnEqualSharedStateUnchanged) {
  // When the shared state is equal, particles take it even with texture effects: only
  // a state they had to make themselves is stripped.
  NiPointer<NiNode> node = NiNew<NiNode>();
  NiPointer<NiTriShape> shape = NiNew<NiTriShape>();
  NiPointer<NiParticles> particles = NiNew<NiParticles>();
  NiPointer<NiTextureEffect> texture = TextureEffect(1);
  // The shape goes first, the reverse of EffectTree, so its state is already shared when the
  // particles are reached.
  node->AttachChild(shape.Get());
  node->AttachChild(particles.Get());
  node->AttachEffect(texture.Get());
  NiPointer<NiNode> root = NiNew<NiNode>();
  root->AttachChild(node.Get());
  root->UpdateEffects();
  EXPECT_EQ(particles->effectState, shape->effectState);
  EXPECT_TRUE(particles->effectState->HasTextureEffects());
}

TEST(NiDynamicEffectStateTest, NoEffectsGiveNoState) {
  EffectTree t;
  // This first pass gives the leaves states, so the nulls below show that a later pass clears old
  // ones instead of leaving them or storing empty states.
  t.root->UpdateEffects();
  t.root->RemoveAllEffects();
  t.lit->RemoveAllEffects();
  t.root->UpdateEffects();
  EXPECT_EQ(t.s1->effectState, nullptr);
  EXPECT_EQ(t.p->effectState, nullptr);
  EXPECT_EQ(t.s3->effectState, nullptr);
}

}  // namespace
}  // namespace zov::ni

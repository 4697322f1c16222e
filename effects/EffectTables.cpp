#include "effects/EffectTables.h"

#include <bit>

namespace zov::game {

namespace {

bool IsIntegerCode(std::int32_t code) {
  switch (code) {
    case 7: case 10: case 11: case 16: case 21: case 23: case 25:
      return true;
    default:
      return false;
  }
}

EmitterParam P(std::int32_t code, float a = 0.0f, float b = 0.0f, float c = 0.0f) {
  return EmitterParam::Make(code, a, b, c);
}
EmitterParam T(std::int32_t code, const char* text) { return EmitterParam::Text(code, text); }

// The shared records of the broken-pot rows (sunpots 1 to 7).
std::vector<EmitterParam> PotPieces(const char* piece) {
  return {P(9, 20), P(0, 7, 20), P(4, 1), P(6, 0), P(2, 2, 2), P(7, 5), T(22, piece)};
}

// The shared tail of the smoke-column rows.
std::vector<EmitterParam> SmokeColumn(float v0, float v1, float l0, float l1, float s0, float s1, float gravity,
                                      float r, float g, float b, float amount) {
  return {P(0, v0, v1), P(2, l0, l1), P(3, 0, 1), P(5, 0, 0), P(8, 10.6f), P(9, gravity), P(17, s0, s1),
          P(19, 0.93f, 0), P(20, r, g, b), P(7, amount), P(16, 0), P(11, 0), P(10, 0), P(12, 0), P(13, 0)};
}

}  // namespace

EmitterParam EmitterParam::Make(std::int32_t code, float a, float b, float c) {
  EmitterParam p;
  p.code = code;
  const float in[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    p.values[i] = IsIntegerCode(code) ? static_cast<std::uint32_t>(static_cast<std::int32_t>(in[i]))
                                      : std::bit_cast<std::uint32_t>(in[i]);
  }
  return p;
}

EmitterParam EmitterParam::Text(std::int32_t code, const char* text) {
  EmitterParam p;
  p.code = code;
  p.text = text;
  return p;
}

float EmitterParam::FloatAt(int i) const { return std::bit_cast<float>(values[i]); }

const std::array<const char*, kEffectNameCount> EffectNames = {
    "effect_pickupflare", "effect_smoke", "effect_smokepuff", "effect_sparks", "effect_bigsmoke",
    "effect_fire", "effect_firetrail", "skeleton_particles", "effect_wood", "effect_parcel",
    "effect_glass", "effect_SteamEmitter", "effect_SparkFountain", "effect_PigBlood", "effect_BonFire",
    "effect_PyrrikHairFire", "effect_FireCircle", "effect_Smoke_XXL", "effect_Smoke_XL", "effect_Smoke_L",
    "effect_Smoke_M", "effect_Smoke_S", "effect_Smoke_XS", "effect_fart", "RippleCroc",
    "Liquid_Lava", "Liquid_Slime", "Liquid_Swamp", "Liquid_Alien", "Liquid_Sand",
    "Liquid_Oil", "Liquid_Water", "effect_sunpot1", "effect_sunpot2", "effect_sunpot3",
    "effect_sunpot4", "effect_sunpot5", "effect_sunpot6", "effect_sunpot7", "effect_glass_bottle",
    "fireball", "qwerty_laser", "spell_summon", "spell_warp", "Shockwave",
    "Shockwave_Pyrrik", "Punch_Particles", "Quibbet_Bang", "Smack_Impact", "Shotgun_Impact",
    "Pistol_Impact", "Tommygun_Impact", "Tank_Impact", "Orlam_Impact", "Destructor_Impact",
    "Shoot_Splash", "Lava_Splash", "Water_Splash", "Mud_Splash", "Slime_Splash",
    "Oil_Splash", "Quicksand_Splash", "effect_generic", "effect_metal", "effect_scrap",
    "effect_pigparts", "Krosso_SpinFlame", "Krosso_Spin", "Krosso_SpinAir", "Krosso_Shockwave",
    "Rotating_Gloria", "Weasel_wind", "Yssel_wind", "RechargeEff", "RespawnEffect",
    "ChargeUpEffect", "Krosso_Crush_Top", "Krosso_Crush_Side", "Krosso_Grinded", "Krosso_Second_Grinded",
    "Krosso_Explode", "effect_PowerCordSparks", "Rock_Effect", "RainFeathers", "Yssel_JPL",
    "Yssel_SPL", "Yssel_UPL", "Yssel_JPR", "Yssel_SPR", "Yssel_UPR",
    "Yssel_ChargeKick", "Yssel_ChargePunch", "Yssel_RunKick", "Yssel_JumpKick", "Yssel_MKL",
    "Yssel_HKL", "Yssel_MKR", "Yssel_HKR", "chicken_shield_on", "chicken_shield_off",
    "effect_Teleport",
};

const std::array<EffectPreset, 37> EffectPresets = {{
    {0, 0, "effect_pickupflare", "pickupflare.tga",
     {P(20, 1, 1, 1), P(9, 0), P(17, 0.1f, 2.5f), P(19, 0.7f, 0), P(0, 0, 0), P(4, 0), P(6, 0), P(7, 1), P(16, 1),
      P(2, 1, 1)}},
    {1, 0, "effect_smoke", "smoke.tga",
     {P(20, 1, 1, 1), P(9, -6), P(17, 0.1f, 1.5f), P(19, 0.7f, 0), P(0, 0, 3), P(4, 0.7f), P(6, 0), P(7, 6)}},
    {2, 0, "effect_smokepuff", "smoke.tga",
     {P(20, 1, 1, 1), P(9, 0), P(17, 0.1f, 1.5f), P(19, 0.7f, 0), P(0, 0, 3), P(4, 1), P(6, 0), P(7, 6)}},
    {3, 0, "effect_sparks", "spark_blue.tga",
     {P(20, 1, 1, 1), P(9, 20), P(8, 0.1f), P(18, 0.2f), P(19, 1, 0), P(0, 5, 15), P(4, 0.8f), P(5, 0, 0.4f),
      P(7, 30), P(16, 1), P(21, 1)}},
    {4, 0, "effect_bigsmoke", "smoke.tga",
     {P(20, 1, 1, 1), P(9, -6), P(17, 1.5f, 3.5f), P(19, 1, 0), P(0, 0, 9), P(4, 1), P(5, 0, 0.5f), P(7, 20),
      P(2, 1, 3)}},
    {5, 0, "effect_fire", "fire2.tga",
     {P(20, 1, 1, 0.7f), P(9, 0), P(17, 1, 3), P(19, 0.5f, 0), P(0, 0, 3), P(4, 1), P(6, 0), P(2, 0.2f, 0.7f),
      P(16, 1), P(7, 10)}},
    {6, 0, "effect_firetrail", "fire2.tga",
     {P(20, 1, 1, 0.7f), P(9, 0), P(17, 2, 6), P(19, 0.5f, 0), P(0, 0, 3), P(4, 1), P(5, 0, 0.5f),
      P(2, 0.2f, 0.7f), P(16, 1), P(7, 20), P(10, 1)}},
    {7, 0, "skeleton_particles", "skel_part.tga",
     {P(20, 1, 1, 1), P(9, 1), P(17, 0.2f, 0.8f), P(19, 1, 0), P(0, 0, 0.2f), P(4, 2), P(2, 0.2f, 0.2f), P(16, 1),
      P(5, 0, 1), P(7, 40), P(10, 1)}},
    {8, 1, "effect_wood", nullptr,
     {P(9, 20), P(0, 7, 20), P(4, 1), P(6, 0), P(2, 2, 2), P(7, 5), T(22, "Woodsplinter_1"), T(22, "Woodsplinter_2"),
      T(22, "Woodsplinter_3"), T(22, "Woodsplinter_4")}},
    {9, 1, "effect_parcel", nullptr,
     {P(9, 20), P(0, 7, 20), P(4, 1), P(6, 0), P(2, 2, 2), P(7, 9), T(22, "Parcel_particle")}},
    {10, 1, "effect_glass", nullptr,
     {P(9, 10), P(0, 0, 5), P(4, 1), P(6, 0), P(2, 2, 2), P(7, 5), T(22, "Glasspiece_1"), T(22, "Glasspiece_2"),
      T(22, "Glasspiece_3"), T(22, "Glasspiece_4")}},
    {11, 0, "effect_SteamEmitter", "smoke.tga",
     {P(20, 1, 1, 1), P(9, -1), P(17, 0.5f, 2.5f), P(19, 0.9f, 0.2f), P(0, 15, 20), P(4, 0.3f), P(5, 0, 0.5f),
      P(2, 0.3f, 0.6f), P(7, 20), P(11, 1), P(12, 1), P(13, 5)}},
    {12, 1, "effect_SparkFountain", nullptr,
     {T(15, "U_bluespawn.tga"), P(14, 0.8f), P(9, 220), P(1, 40), P(3, 0.5f, 1), P(5, 2.1f, 4.9f),
      P(2, 0.29f, 0.33f), P(7, 24), P(11, 1), P(10, 1), P(23, 1), T(22, "Bluespark")}},
    {13, 1, "effect_PigBlood", nullptr,
     {P(9, 30), P(0, 13, 30), P(3, 0.2f, 1), P(5, 0, 0), P(2, 1.55f, 1.61f), P(7, 16), P(11, 0), P(10, 1), P(23, 1),
      T(22, "Pigblood")}},
    {17, 0, "effect_Smoke_XXL", "smoke.tga", SmokeColumn(77, 100, 4.6f, 6.7f, 1.9f, 6.5f, 0, 1, 1, 1, 50)},
    {18, 0, "effect_Smoke_XL", "smoke.tga", SmokeColumn(27, 69, 4.6f, 6.7f, 1.9f, 4.7f, 0, 1, 1, 1, 29)},
    {19, 0, "effect_Smoke_L", "smoke.tga", SmokeColumn(27, 36, 3.5f, 5, 1.9f, 4.7f, 0, 1, 1, 1, 13)},
    {20, 0, "effect_Smoke_M", "smoke.tga", SmokeColumn(18, 27, 3.5f, 5, 1.9f, 3.7f, 0, 1, 1, 1, 10)},
    {21, 0, "effect_Smoke_S", "smoke.tga", SmokeColumn(12, 16.5f, 1.9f, 2.5f, 1.9f, 2.4f, 0, 1, 1, 1, 7)},
    {22, 0, "effect_Smoke_XS", "smoke.tga", SmokeColumn(12, 16.5f, 1.3f, 1.8f, 1, 1.5f, 0, 1, 1, 1, 7)},
    {23, 0, "effect_fart", "smoke.tga",
     SmokeColumn(12, 16.5f, 0.1f, 0.5f, 1, 1.5f, -0.5f, 0.46875f, 0.390625f, 0.2148f, 4)},
    {32, 1, "effect_sunpot1", nullptr, PotPieces("SunPot1_Piece")},
    {33, 1, "effect_sunpot2", nullptr, PotPieces("SunPot_2_Piece")},
    {34, 1, "effect_sunpot3", nullptr, PotPieces("SunPot_3_Piece")},
    {35, 1, "effect_sunpot4", nullptr, PotPieces("SunPot_4_Piece")},
    {36, 1, "effect_sunpot5", nullptr, PotPieces("SunPot_5_Piece")},
    {37, 1, "effect_sunpot6", nullptr, PotPieces("SunPot_6_Piece")},
    {38, 1, "effect_sunpot7", nullptr, PotPieces("SunPot_7_Piece")},
    {39, 1, "effect_glass_bottle", nullptr,
     {P(9, 10), P(0, 0, 5), P(4, 1), P(6, 0), P(2, 2, 2), P(7, 8), T(22, "Glassbottlesplinter_1")}},
    {42, 0, "effect_summon", "fire2.tga",
     {P(20, 1, 1, 1), P(9, -1.5f), P(17, 0.5f, 1.2f), P(19, 1, 0), P(0, 0, 0.2f), P(4, 2), P(2, 0.5f, 0.5f),
      P(16, 1), P(5, 0, 2.5f), P(7, 75), P(10, 1)}},
    {43, 0, "effect_warp", "fire2.tga",
     {P(20, 0, 0, 1), P(9, -1.5f), P(17, 0.5f, 1.2f), P(19, 1, 0), P(0, 0, 0.2f), P(4, 2), P(2, 0.5f, 0.5f),
      P(16, 1), P(5, 0, 2.5f), P(7, 75), P(10, 1)}},
    {46, 0, "Punch_Particles", "spark.tga",
     {P(6, 0), P(0, 1, 20), P(18, 0.2f), P(9, 10), P(8, 2), P(4, 1), P(2, 0, 0.3f), P(7, 80)}},
    {62, 1, "effect_generic", nullptr,
     {P(9, 20), P(0, 3, 10), P(24, 0.3f, 0.6f), P(4, 1), P(6, 0), P(2, 2, 2), P(7, 2), T(22, "Generic_particle")}},
    {63, 1, "effect_metal", nullptr,
     {P(9, 20), P(0, 3, 10), P(24, 0.3f, 0.6f), P(4, 1), P(6, 0), P(2, 2, 2), P(7, 2), T(22, "Metal_particle")}},
    {64, 1, "effect_scrap", nullptr,
     {P(9, 20), P(0, 10, 20), P(24, 1, 1), P(4, 1), P(6, 0), P(2, 6, 6), P(7, 10), T(22, "Bolt"), T(22, "Spring"),
      T(22, "Nut")}},
    {65, 1, "effect_pigparts", nullptr,
     {P(9, 40), P(0, 10, 50), P(24, 1, 1), P(4, 1), P(6, 0), P(2, 6, 6), P(7, 14), T(22, "pig_2"), T(22, "pig_3"),
      T(22, "pig_4"), T(22, "pig_5"), T(22, "pig_6"), T(22, "pig_7"), T(22, "pig_8"), T(22, "pig_9"),
      T(22, "pig_10"), T(22, "pig_11"), T(22, "pig_12"), T(22, "pig_13"), T(22, "pig_14"), T(22, "pig_15"),
      P(25, 0)}},
    {81, 1, "effect_PowerCordSparks", nullptr,
     {T(15, "U_bluespawn.tga"), P(14, 0.8f), P(9, 220), P(1, 40), P(3, 0.2f, 0.6f), P(5, 2.1f, 4.9f),
      P(2, 0.29f, 0.33f), P(7, 16), P(11, 1), P(10, 1), P(23, 1), T(22, "Bluespark")}},
}};

#define IMPACT EffectSpecKind::Impact
#define SPLASH EffectSpecKind::Splash
#define SHOCK EffectSpecKind::Shockwave
#define LIQUID EffectSpecKind::Liquid
#define RIPPLE EffectSpecKind::Ripple

const std::array<EffectSpec, 55> EffectSpecs = {{
    {24, RIPPLE, "RippleCroc", "wave.tga", 0, 0, 0, -1},
    {25, LIQUID, "Liquid_Lava", nullptr, 0, 0, 0, -1},
    {26, LIQUID, "Liquid_Slime", nullptr, 1, 0, 0, -1},
    {27, LIQUID, "Liquid_Swamp", nullptr, 4, 0, 0, -1},
    {28, LIQUID, "Liquid_Alien", nullptr, 6, 0, 0, -1},
    {29, LIQUID, "Liquid_Sand", nullptr, 5, 0, 0, -1},
    {30, LIQUID, "Liquid_Oil", nullptr, 3, 0, 0, -1},
    {31, LIQUID, "Liquid_Water", nullptr, 2, 0, 0, -1},
    {44, SHOCK, "Shockwave", "Highpriest_Shockwave", 1, 0.625f, 0, -1},
    {45, SHOCK, "Shockwave_Pyrrik", "Pyrrik_shockwave", 1, 2.0833333f, 0, -1},
    {47, IMPACT, "Quibbet_Boom", "Cage_Explosion", 1, 0.1736f, 1, 1},
    {48, IMPACT, "Smack_Impact", "Krosso_yssel_hit", 1, 0.1736f, 1, 1},
    {49, IMPACT, "Shotgun_Impact", "Shotgun_impact", 1, 0.35f, 1, -1},
    {50, IMPACT, "Pistol_Impact", "Pistol_1_impact", 1, 0.35f, 1, -1},
    {51, IMPACT, "Tommygun_Impact", "Tommygun_impact", 1, 0.35f, 1, -1},
    {52, IMPACT, "Tank_Impact", "Tank_projectile_impact", 1, 0.35f, 1, -1},
    {53, IMPACT, "Orlam_Impact", "Orlamgun_impact", 1, 0.35f, 1, 1},
    {54, IMPACT, "Destructor_Impact", "Destructor_projectile_impact", 1, 0.35f, 1, 1},
    {55, SPLASH, "Shoot_Splash", "Shoot_Splash", 1, 0.2f, 0, -1},
    {56, SPLASH, "Lava_Splash", "Lava_Death_Splash", 1, 0.5f, 0, -1},
    {57, SPLASH, "Water_Splash", "Water_Death_Splash_mb", 1, 0.6f, 0, -1},
    {58, SPLASH, "Mud_Splash", "Swamp_Water_Death_Splash", 1, 0.6f, 0, -1},
    {59, SPLASH, "Slime_Splash", "Lava_Death_Splash", 1, 0.6f, 0, -1},
    {60, SPLASH, "Oil_Splash", "Water_Death_Splash", 1, 0.6f, 0, -1},
    {61, SPLASH, "Quicksand_Splash", "Lava_Death_Splash", 1, 0.6f, 0, -1},
    {66, IMPACT, "Krosso_SpinFlame", "Swirl_Group", 1, 1, 1, 0},
    {67, IMPACT, "Krosso_Spin", "Spin:Animation (Translational)", 1, 1, 1, 1},
    {68, IMPACT, "Krosso_SpinAir", "Spin_air", 1.6f, 1, 1, 1},
    {69, IMPACT, "Krosso_Shockwave", "Eplosion_shockwave", 1, 0.20833f, 1, 1},
    {70, IMPACT, "Rotating_Gloria", "Starz", 1, 1.375f, 1, 1},
    {71, IMPACT, "Weasel_Wind", "Weasel_wind", 0.444f, 0.6667f, 1, -1},
    {72, IMPACT, "Yssel_Wind", "Yssel_wind:Animation (Translational)", 1.4f, 1.75f, 1, 1},
    {76, IMPACT, "Krosso_Crush_Top", "crushed_top", 1.4f, 1.75f, 1, 1},
    {77, IMPACT, "Krosso_Crush_Side", "crush_side", 1.4f, 1.75f, 1, 1},
    {78, IMPACT, "Krosso_Grinded", "Krosso_Grinded", 1.4f, 1.75f, 1, 1},
    {79, IMPACT, "Krosso_Second_Grinded", "Krosso_Second_Grinded", 1.4f, 1.75f, 1, 1},
    {80, IMPACT, "Krosso_Explode", "Krosso_Explode", 1.4f, 1.75f, 1, 1},
    {82, IMPACT, "Rock_Effect", "Rock_Effect", 1.4f, 1.75f, 1, 1},
    {84, IMPACT, "Yssel_JPL", "Punch_JPL:Animation (Translational)", 1, 0.5f, 0, 1},
    {85, IMPACT, "Yssel_SPL", "Punch_SPL:Animation (Translational)", 1, 0.5f, 0, 1},
    {86, IMPACT, "Yssel_UPL", "Punch_UPL:Animation (Translational)", 1, 0.5f, 0, 1},
    {87, IMPACT, "Yssel_JPR", "Punch_JPR:Animation (Translational)", 1, 0.5f, 0, 1},
    {88, IMPACT, "Yssel_SPR", "Punch_SPR:Animation (Translational)", 1, 0.5f, 0, 1},
    {89, IMPACT, "Yssel_UPR", "Punch_UPR:Animation (Translational)", 1, 0.5f, 0, 1},
    {90, IMPACT, "Yssel_ChargeKick", "Yssel_kick_L_chargekick", 1, 0.5f, 0, 1},
    {91, IMPACT, "Yssel_ChargePunch", "Yssel_punch_chargepunch:Animation (Translational)", 1, 0.5f, 0, 1},
    {92, IMPACT, "Yssel_RunKick", "Yssel_kick_runningkick:Animation (Translational)", 1, 0.5f, 0, 1},
    {93, IMPACT, "Yssel_JumpKick", "Yssel_kick_Jumpkick:Animation (Translational)", 1, 0.5f, 0, 1},
    {94, IMPACT, "Yssel_MKL", "Yssel_kick_MKL:Animation (Translational)", 1, 0.5f, 0, 1},
    {95, IMPACT, "Yssel_HKL", "Yssel_kick_HKL:Animation (Translational)", 1, 0.5f, 0, 1},
    {96, IMPACT, "Yssel_MKR", "Yssel_kick_MKR:Animation (Translational)", 1, 0.5f, 0, 1},
    {97, IMPACT, "Yssel_HKR", "Yssel_kick_HKR:Animation (Translational)", 1, 0.5f, 0, 1},
    {98, IMPACT, "Chicken_shield_on", "Chicken_shield_on", 1, 0.5f, 0, 1},
    {99, IMPACT, "Chicken_shield_off", "Chicken_shield_off", 1, 0.5f, 0, 1},
    {100, IMPACT, "Quibbet_Teleport", "Quibbet_teleport_effect", 1, 0.5f, 1, 1},
}};

#undef IMPACT
#undef SPLASH
#undef SHOCK
#undef LIQUID
#undef RIPPLE

}  // namespace zov::game

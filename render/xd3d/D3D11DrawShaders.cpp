/*
 * Holds the GLSL text of the vertex and pixel shaders that carry out Xbox draws, and the helpers
 * that go with it. Both shaders read one constant block laid out as DrawConstants. The pixel
 * shader exists as a general text that reads its texture-stage state from that block, and as
 * variants in which the same body is compiled with that state fixed. For a variant, the constants
 * are first reduced to a key and the key is then turned into text, so states that shade alike give
 * the same text. SetDrawFog and UnpackDrawColor produce values in the form the shaders expect, so
 * the fog formulas here and in the vertex shader must change together.
 */
#include "render/xd3d/D3D11DrawShaders.h"

#include <string>

namespace zov::render::xd3d {

namespace {

// GLSL wants the version directive ahead of everything but comments and blank space, so it is kept
// apart from the pixel body: a variant's defines have to go between the two.
constexpr char kVersionLine[] = "#version 450\n";

// The constant buffer as both stages declare it; the offsets are those of DrawConstants.
#define ZOV_DRAW_BLOCK                                \
  "struct Light {\n"                                  \
  "  vec4 diffuse;\n"                                 \
  "  vec4 specular;\n"                                \
  "  vec4 ambient;\n"                                 \
  "  vec4 pos;\n"                                     \
  "  vec4 dir;\n"                                     \
  "  vec4 att;\n"                                     \
  "  vec4 spot;\n"                                    \
  "};\n"                                              \
  "layout(std140, binding = 0) uniform Draw {\n"      \
  "  layout(row_major, offset = 0) mat4 world;\n"     \
  "  layout(row_major, offset = 64) mat4 view;\n"     \
  "  layout(row_major, offset = 128) mat4 proj;\n"    \
  "  layout(row_major, offset = 192) mat4 texm[4];\n" \
  "  layout(offset = 448) vec4 vp;\n"                 \
  "  layout(offset = 464) vec4 ssOffset;\n"           \
  "  layout(offset = 480) vec4 matDiffuse;\n"         \
  "  layout(offset = 496) vec4 matAmbient;\n"         \
  "  layout(offset = 512) vec4 matSpecular;\n"        \
  "  layout(offset = 528) vec4 matEmissive;\n"        \
  "  layout(offset = 544) vec4 ambient;\n"            \
  "  layout(offset = 560) vec4 misc0;\n"              \
  "  layout(offset = 576) vec4 misc1;\n"              \
  "  layout(offset = 592) vec4 misc2;\n"              \
  "  layout(offset = 608) vec4 misc3;\n"              \
  "  layout(offset = 624) vec4 fogParams;\n"          \
  "  layout(offset = 640) vec4 fogColor;\n"           \
  "  layout(offset = 656) vec4 tfactor;\n"            \
  "  layout(offset = 672) vec4 alphaTest;\n"          \
  "  layout(offset = 688) ivec4 tci[4];\n"            \
  "  layout(offset = 752) ivec4 colorOp[4];\n"        \
  "  layout(offset = 816) ivec4 alphaOp[4];\n"        \
  "  layout(offset = 880) ivec4 stageMisc[4];\n"      \
  "  layout(offset = 944) ivec4 lightCount;\n"        \
  "  layout(offset = 960) Light lights[8];\n"         \
  "  layout(offset = 1856) vec4 texScale[4];\n"       \
  "};\n"                                              \
  "bool On(float flag) { return flag > 0.5; }\n"

// The adjacent literals join into one string. Vectors stand to the left of row_major matrices, so
// a point passes through world, view and proj in row-vector order. A pretransformed vertex is
// turned back into clip space with r = 1/w: w = 0.5 gives r = 2 and the position (2nx, 2ny, 2z,
// 2), which the hardware's divide brings back to nx, ny, z while interpolation stays
// perspective-correct. Such a vertex skips lighting. Otherwise lighting, fog and generated
// coordinates all work on the eye-space P and N. Every colour is written both smooth and flat, and
// the pixel shader picks one.
constexpr char kDrawVertexShader[] = "#version 450\n" ZOV_DRAW_BLOCK R"(
out gl_PerVertex { vec4 gl_Position; };

layout(location = 0) in vec4 POSITION0;
layout(location = 1) in vec3 NORMAL0;
layout(location = 2) in vec4 COLOR0;
layout(location = 3) in vec4 COLOR1;
layout(location = 4) in vec4 TEXCOORD0;
layout(location = 5) in vec4 TEXCOORD1;
layout(location = 6) in vec4 TEXCOORD2;
layout(location = 7) in vec4 TEXCOORD3;

layout(location = 0) out vec4 diffuseOut;
layout(location = 1) out vec4 specularOut;
layout(location = 2) flat out vec4 flatDiffuseOut;
layout(location = 3) flat out vec4 flatSpecularOut;
layout(location = 4) out vec4 fogOut;
layout(location = 5) out vec4 texCoordOut[4];

vec4 InputSet(int index) {
  if (index <= 0) return TEXCOORD0;
  if (index == 1) return TEXCOORD1;
  if (index == 2) return TEXCOORD2;
  return TEXCOORD3;
}

// A material colour, or the vertex colour it is taken from under colour vertex.
vec4 MaterialColor(float source, vec4 material, vec4 D, vec4 S) {
  if (On(misc0.z)) {
    if (source == 1.0 && On(misc2.y)) return D;
    if (source == 2.0 && On(misc2.z)) return S;
  }
  return material;
}

vec4 StageCoord(int s, vec3 N, vec3 P) {
  ivec4 t = tci[s];
  int count = t.z;
  vec4 q;
  if (t.y == 1) {
    q = vec4(N, 1.0);
  } else if (t.y == 2) {
    q = vec4(P, 1.0);
  } else if (t.y == 3) {
    vec3 E = P / length(P);
    q = vec4(E - 2.0 * dot(N, E) * N, 1.0);
  } else {
    q = InputSet(t.x);
    if (count > 0) {
      // The component after the set's last is 1, so the matrix's translation row applies.
      int size = stageMisc[s].z;
      if (size == 1) q = vec4(q.x, 1.0, 0.0, 0.0);
      else if (size == 2) q = vec4(q.xy, 1.0, 0.0);
      else if (size == 3) q = vec4(q.xyz, 1.0);
    }
  }
  if (count <= 0) return vec4(q.xyz, 1.0);
  vec4 m = q * texm[s];
  float v = count >= 2 ? m.y : 0.0;
  if (t.w == 0) return vec4(m.x, v, count >= 3 ? m.z : 0.0, 1.0);
  return vec4(m.x, v, 0.0, count == 2 ? m.y : (count == 3 ? m.z : m.w));
}

void main() {
  bool pretransformed = On(misc2.w);
  vec3 P;
  vec3 N = vec3(0.0, 0.0, 1.0);
  if (pretransformed) {
    vec2 screen = POSITION0.xy + ssOffset.xy + 0.53125 * ssOffset.zw;
    float nx = (screen.x - vp.x) / vp.z * 2.0 - 1.0;
    float ny = 1.0 - (screen.y - vp.y) / vp.w * 2.0;
    float r = POSITION0.w != 0.0 ? 1.0 / POSITION0.w : 1.0;
    gl_Position = vec4(nx * r, ny * r, POSITION0.z * r, r);
    P = POSITION0.xyz;
  } else {
    vec4 eye = (vec4(POSITION0.xyz, 1.0) * world) * view;
    P = eye.xyz;
    vec4 C = eye * proj;
    vec2 offset = ssOffset.xy + 0.53125 * ssOffset.zw;
    gl_Position = vec4(C.x + 2.0 * C.w / vp.z * offset.x, C.y - 2.0 * C.w / vp.w * offset.y, C.z, C.w);
    if (On(misc2.x)) {
      N = ((vec4(NORMAL0, 0.0) * world) * view).xyz;
      if (On(misc0.w)) N = normalize(N);
    }
  }

  vec4 D = On(misc2.y) ? COLOR0 : vec4(1.0);
  vec4 S = On(misc2.z) ? COLOR1 : vec4(0.0);
  vec4 diffuse = D;
  vec4 specular = S;
  if (On(misc0.y) && !pretransformed) {
    vec4 mDiffuse = MaterialColor(misc1.x, matDiffuse, D, S);
    vec3 mAmbient = MaterialColor(misc1.y, matAmbient, D, S).rgb;
    vec3 mSpecular = MaterialColor(misc1.z, matSpecular, D, S).rgb;
    vec3 mEmissive = MaterialColor(misc1.w, matEmissive, D, S).rgb;
    vec3 V = On(misc3.y) ? normalize(-P) : vec3(0.0, 0.0, 1.0);
    vec3 A = mAmbient * ambient.rgb;
    vec3 Df = vec3(0.0);
    vec3 Sp = vec3(0.0);
    int count = min(lightCount.x, 8);
    for (int i = 0; i < count; ++i) {
      vec3 Ld = normalize(lights[i].dir.xyz);
      vec3 T = lights[i].pos.xyz - P;
      float d = length(T);
      T = T / max(d, 1e-20);
      vec4 att = lights[i].att;
      float attenuation = lights[i].dir.w >= d ? 1.0 / (att.x + att.y * d + att.z * d * d) : 0.0;
      float spot = 1.0;
      if (lights[i].pos.w > 1.5) {
        // A point light's direction may be zero; only spots read rho.
        float rho = dot(-T, Ld);
        vec4 cone = lights[i].spot;
        if (rho > cone.x) spot = 1.0;
        else if (rho <= cone.y) spot = 0.0;
        else spot = pow(clamp((rho - cone.y) / max(cone.x - cone.y, 1e-20), 0.0, 1.0), att.w);
      }
      vec3 L = T;
      if (lights[i].pos.w > 2.5) {
        L = -Ld;
        attenuation = 1.0;
        spot = 1.0;
      }
      float f = attenuation * spot;
      A += f * mAmbient * lights[i].ambient.rgb;
      float NdotL = dot(N, L);
      Df += max(NdotL, 0.0) * f * lights[i].diffuse.rgb * mDiffuse.rgb;
      if (NdotL > 0.0 && On(misc3.x)) {
        vec3 H = normalize(V + L);
        Sp += f * pow(max(dot(N, H), 0.0), misc0.x) * lights[i].specular.rgb * mSpecular;
      }
    }
    diffuse = vec4(clamp(mEmissive + A + Df, 0.0, 1.0), clamp(mDiffuse.a, 0.0, 1.0));
    specular = vec4(On(misc3.x) ? clamp(Sp, 0.0, 1.0) : vec3(0.0), 0.0);
  }

  float fog = 1.0;
  if (On(misc3.z)) {
    int source = int(fogParams.w);
    if (source == 0) {
      fog = specular.a;
    } else {
      float d = source == 1 ? length(P) : P.z;
      int mode = int(misc3.w);
      if (mode == 1) {
        fog = exp2(16.0 * fogParams.y * d) + fogParams.x - 1.5;
      } else if (mode == 2) {
        float e = fogParams.y * d;
        fog = exp2(-32.0 * e * e) + fogParams.x - 1.5;
      } else {
        fog = fogParams.y * d + fogParams.x - 1.0;
      }
    }
  }

  diffuseOut = diffuse;
  specularOut = specular;
  flatDiffuseOut = diffuse;
  flatSpecularOut = specular;
  fogOut = vec4(fog, 0.0, 0.0, 0.0);
  for (int s = 0; s < 4; ++s) texCoordOut[s] = StageCoord(s, N, P);
}
)";

// Without the version line, which a variant's fixed stage words follow.
constexpr char kDrawPixelShaderBody[] = ZOV_DRAW_BLOCK R"(
// A variant defines these as the constants of its texture-stage state; the general shader
// reads the stage words from the constant buffer. STAGE_SAMPLES(s) is false only where no
// argument or operation of a live stage reads the stage's texel.
#ifndef STAGE_WORDS_FIXED
#define STAGE_COLOR_OP(s) colorOp[s]
#define STAGE_ALPHA_OP(s) alphaOp[s]
#define STAGE_RESULT(s) stageMisc[s].x
#define STAGE_HAS_TEXTURE(s) stageMisc[s].y
#define STAGE_YUV(s) On(texScale[s].z)
#define STAGE_SAMPLES(s) true
#define FLAT_SHADING On(alphaTest.w)
#define ALPHA_TEST On(alphaTest.x)
#define SPECULAR_ADD On(misc3.x)
#define FOG_BLEND On(misc3.z)
#endif

layout(location = 0) in vec4 diffuseIn;
layout(location = 1) in vec4 specularIn;
layout(location = 2) flat in vec4 flatDiffuseIn;
layout(location = 3) flat in vec4 flatSpecularIn;
layout(location = 4) in vec4 fogIn;
layout(location = 5) in vec4 texCoordIn[4];

layout(binding = 0) uniform sampler2D tex0;
layout(binding = 1) uniform sampler2D tex1;
layout(binding = 2) uniform sampler2D tex2;
layout(binding = 3) uniform sampler2D tex3;

layout(location = 0) out vec4 target;

vec4 YuvToRgb(vec4 t) {
  float y = 255.0 * t.x - 16.0;
  float u = 255.0 * t.y - 128.0;
  float v = 255.0 * t.z - 128.0;
  const float k = 1.0 / 8355840.0;
  return vec4(clamp((38139.0 * y + 52298.0 * v) * k, 0.0, 1.0),
              clamp((38139.0 * y - 12812.0 * u - 26640.0 * v) * k, 0.0, 1.0),
              clamp((38139.0 * y + 66126.0 * u) * k, 0.0, 1.0), t.a);
}

// Sampled for every stage up front, outside any branch, so derivatives stay defined.
vec4 StageTexture(int s, sampler2D tex) {
  vec4 t = texCoordIn[s];
  vec2 uv = (t.w != 0.0 && t.w != 1.0) ? t.xy / t.w : t.xy;
  vec4 texel = texture(tex, uv * texScale[s].xy);
  if (STAGE_YUV(s)) texel = YuvToRgb(texel);
  return STAGE_HAS_TEXTURE(s) == 0 ? vec4(0.0, 0.0, 0.0, 1.0) : texel;
}

vec4 Source(int code, vec4 diffuse, vec4 current, vec4 texel, vec4 specular, vec4 temp) {
  switch (code & 15) {
    case 0: return diffuse;
    case 1: return current;
    case 2: return texel;
    case 3: return tfactor;
    case 4: return specular;
    default: return temp;
  }
}

vec4 ColorArg(int code, vec4 diffuse, vec4 current, vec4 texel, vec4 specular, vec4 temp) {
  vec4 value = Source(code, diffuse, current, texel, specular, temp);
  if ((code & 0x20) != 0) value.rgb = vec3(value.a);
  if ((code & 0x10) != 0) value = 1.0 - value;
  return value;
}

float AlphaArg(int code, vec4 diffuse, vec4 current, vec4 texel, vec4 specular, vec4 temp) {
  float value = Source(code, diffuse, current, texel, specular, temp).a;
  return (code & 0x10) != 0 ? 1.0 - value : value;
}

// a1.a is the alpha of argument 1 after its complement.
vec3 ColorResult(int op, vec4 a1, vec4 a2, vec4 a0, float Da, float Ca, float Ta, float Fa) {
  switch (op) {
    case 3: return a2.rgb;
    case 4: return a1.rgb * a2.rgb;
    case 5: return 2.0 * a1.rgb * a2.rgb;
    case 6: return 4.0 * a1.rgb * a2.rgb;
    case 7: return a1.rgb + a2.rgb;
    case 8: return a1.rgb + a2.rgb - 0.5;
    case 9: return 2.0 * (a1.rgb + a2.rgb - 0.5);
    case 10: return a1.rgb - a2.rgb;
    case 11: return a1.rgb + a2.rgb - a1.rgb * a2.rgb;
    case 12: return Da * (a1.rgb - a2.rgb) + a2.rgb;
    case 13: return Ca * (a1.rgb - a2.rgb) + a2.rgb;
    case 14: return Ta * (a1.rgb - a2.rgb) + a2.rgb;
    case 15: return Fa * (a1.rgb - a2.rgb) + a2.rgb;
    case 16: return a2.rgb * (1.0 - Ta) + a1.rgb;
    case 18: return a1.a * a2.rgb + a1.rgb;
    case 19: return a1.rgb * a2.rgb + a1.a;
    case 20: return (1.0 - a1.a) * a2.rgb + a1.rgb;
    case 21: return (1.0 - a1.rgb) * a2.rgb + a1.a;
    case 22: return vec3(clamp(4.0 * dot(a1.rgb - 0.5, a2.rgb - 0.5), 0.0, 1.0));
    case 23: return a1.rgb * a2.rgb + a0.rgb;
    case 24: return a0.rgb * (a1.rgb - a2.rgb) + a2.rgb;
    default: return a1.rgb;
  }
}

float AlphaResult(int op, float a1, float a2, float a0, float Da, float Ca, float Ta, float Fa) {
  switch (op) {
    case 1: return Ca;
    case 3: return a2;
    case 4: return a1 * a2;
    case 5: return 2.0 * a1 * a2;
    case 6: return 4.0 * a1 * a2;
    case 7: return a1 + a2;
    case 8: return a1 + a2 - 0.5;
    case 9: return 2.0 * (a1 + a2 - 0.5);
    case 10: return a1 - a2;
    case 11: return a1 + a2 - a1 * a2;
    case 12: return Da * (a1 - a2) + a2;
    case 13: return Ca * (a1 - a2) + a2;
    case 14: return Ta * (a1 - a2) + a2;
    case 15: return Fa * (a1 - a2) + a2;
    case 16: return a2 * (1.0 - Ta) + a1;
    case 19: return a1 * a2;
    case 22: return clamp(12.0 * (a1 - 0.5) * (a2 - 0.5), 0.0, 1.0);
    case 23: return a1 * a2 + a0;
    case 24: return a0 * (a1 - a2) + a2;
    default: return a1;
  }
}

bool AlphaPasses(float alpha) {
  // Both sides as whole 8-bit steps: k * (1/255) and k / 255 are not always the same float.
  float a = roundEven(alpha * 255.0);
  float ref = roundEven(alphaTest.z * 255.0);
  switch (int(alphaTest.y)) {
    case 0: return false;
    case 1: return a < ref;
    case 2: return a == ref;
    case 3: return a <= ref;
    case 4: return a > ref;
    case 5: return a != ref;
    case 6: return a >= ref;
    default: return true;
  }
}

void RunStage(int s, vec4 texel, vec4 diffuse, vec4 specular, inout vec4 current, inout vec4 temp) {
  ivec4 cop = STAGE_COLOR_OP(s);
  ivec4 aop = STAGE_ALPHA_OP(s);
  vec4 c1 = ColorArg(cop.y, diffuse, current, texel, specular, temp);
  vec4 c2 = ColorArg(cop.z, diffuse, current, texel, specular, temp);
  vec4 c0 = ColorArg(cop.w, diffuse, current, texel, specular, temp);
  float a1 = AlphaArg(aop.y, diffuse, current, texel, specular, temp);
  float a2 = AlphaArg(aop.z, diffuse, current, texel, specular, temp);
  float a0 = AlphaArg(aop.w, diffuse, current, texel, specular, temp);
  vec3 rgb = ColorResult(cop.x, c1, c2, c0, diffuse.a, current.a, texel.a, tfactor.a);
  float alpha = AlphaResult(aop.x, a1, a2, a0, diffuse.a, current.a, texel.a, tfactor.a);
  vec4 result = clamp(vec4(rgb, alpha), 0.0, 1.0);
  if (STAGE_RESULT(s) == 5) temp = result;
  else current = result;
}

void main() {
  bool flatShading = FLAT_SHADING;
  vec4 diffuse = flatShading ? flatDiffuseIn : diffuseIn;
  vec4 specular = flatShading ? flatSpecularIn : specularIn;
  vec4 texels[4] = vec4[4](STAGE_SAMPLES(0) ? StageTexture(0, tex0) : vec4(0.0),
                           STAGE_SAMPLES(1) ? StageTexture(1, tex1) : vec4(0.0),
                           STAGE_SAMPLES(2) ? StageTexture(2, tex2) : vec4(0.0),
                           STAGE_SAMPLES(3) ? StageTexture(3, tex3) : vec4(0.0));

  // The stages up to the first disabled one, written out so that a variant's fixed words
  // fold each stage to its own operations.
  vec4 current = diffuse;
  vec4 temp = vec4(0.0);
  if (STAGE_COLOR_OP(0).x != 1) {
    RunStage(0, texels[0], diffuse, specular, current, temp);
    if (STAGE_COLOR_OP(1).x != 1) {
      RunStage(1, texels[1], diffuse, specular, current, temp);
      if (STAGE_COLOR_OP(2).x != 1) {
        RunStage(2, texels[2], diffuse, specular, current, temp);
        if (STAGE_COLOR_OP(3).x != 1) RunStage(3, texels[3], diffuse, specular, current, temp);
      }
    }
  }

  if (ALPHA_TEST && !AlphaPasses(current.a)) discard;
  vec3 rgb = current.rgb;
  if (SPECULAR_ADD) rgb = clamp(rgb + specular.rgb, 0.0, 1.0);
  if (FOG_BLEND) {
    float f = clamp(fogIn.x, 0.0, 1.0);
    rgb = fogColor.rgb + f * (rgb - fogColor.rgb);
  }
  target = vec4(rgb, current.a);
}
)";

#undef ZOV_DRAW_BLOCK

}  // namespace

// The size leaves out the literal's closing zero byte. The array has static storage, so the
// returned pointer stays valid for the whole run.
platform::d3d11::ShaderCode DrawVertexShaderCode() { return {kDrawVertexShader, sizeof kDrawVertexShader - 1}; }
// The general pixel shader: with STAGE_WORDS_FIXED undefined, the body's own macros read the stage
// words from the constant block, so this one text serves any stage state. It samples all four
// textures, since its STAGE_SAMPLES is true throughout.
platform::d3d11::ShaderCode DrawPixelShaderCode() {
  // Static because the result points into this string; a local one would be gone before the caller
  // could use the text. It is joined once, on the first call.
  static const std::string text = std::string(kVersionLine) + kDrawPixelShaderBody;
  return {text.c_str(), text.size()};
}

namespace {

// Which arguments an operation reads: bit 0 argument 1, bit 1 argument 2, bit 2 argument 0.
int ArgumentsRead(std::int32_t op, bool alpha) {
  // This must mirror ColorResult and AlphaResult in the pixel body. Naming an argument that goes
  // unread costs at most a needless variant or texture sample, while leaving out one that is read
  // would fix it to 0 in the variant and change the picture.
  if (alpha && op == 1) return 0;  // the alpha stays current's
  if (op == 2) return 1;
  if (op == 3) return 2;
  // The two operations with a third operand: 23 adds argument 0 to a product, 24 uses it as the
  // blend weight.
  if (op == 23 || op == 24) return 7;
  // 17 is left out since neither result function has a case for it and both fall back to argument
  // 1. For alpha, 18, 20 and 21 also return argument 1 alone, so the mask names argument 2 there
  // without need, which does not alter the result.
  if ((op >= 4 && op <= 16) || (op >= 18 && op <= 22)) return 3;
  return 1;  // anything else takes argument 1
}

// The source code that picks the texel in the shader's Source. It sits in the low four bits, below
// the complement flag 0x10 and the alpha-replicate flag 0x20, so an argument has to be masked with
// 15 before the comparison: 0x12 is the complemented texel and still counts as a read.
constexpr std::int32_t kTextureArgument = 2;

// Copies the words of one operation (operation, argument 1, 2, 0) that it reads, the others
// as 0; true when one of them, or the operation itself, reads the stage's texel.
bool CopyOperation(const std::int32_t (&from)[4], bool alpha, std::int32_t* to) {
  // The mask's bits follow the order of the words after the operation, so bit a belongs to from[1
  // + a].
  const int read = ArgumentsRead(from[0], alpha);
  to[0] = from[0];
  bool texel = from[0] == 14 || from[0] == 16;  // they weigh by the texel's alpha
  for (int a = 0; a < 3; ++a) {
    // An unread word is skipped and does not reach the key. Operation 3 with arguments 2, 0, 1
    // copies only its second argument, giving 3, 0, 0, 0, and the texel in argument 1 no longer
    // counts as read. In the shader a 0 there selects the diffuse colour, which the operation then
    // ignores.
    if ((read & (1 << a)) == 0) continue;
    to[1 + a] = from[1 + a];
    texel = texel || (from[1 + a] & 15) == kTextureArgument;
  }
  return texel;
}

// Appends four words as a GLSL constructor, for example "ivec4(4, 2, 0, 0)".
void AppendIvec4(std::string& text, const std::int32_t* words) {
  text += "ivec4(";
  for (int i = 0; i < 4; ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(words[i]);
  }
  text += ")";
}

// "#define NAME(s) ((s) == 0 ? v0 : (s) == 1 ? v1 : (s) == 2 ? v2 : v3)" over the four stages.
template <typename Value>
void DefineByStage(std::string& text, const char* name, Value value) {
  // The name is written first and the value callback then appends each stage's constant to this
  // same text, so the callback must write into the string passed here and nothing else.
  text += "#define ";
  text += name;
  // The outer parentheses are needed because the body writes STAGE_COLOR_OP(0).x: without them the
  // .x would bind to the last constant alone and not to the whole choice.
  text += "(s) (";
  for (int s = 0; s < 3; ++s) {
    text += "(s) == " + std::to_string(s) + " ? ";
    value(s);
    text += " : ";
  }
  // Stage 3 is the final else and needs no test of its own.
  value(3);
  // The newline ends the directive; without it the next define would become part of this macro's
  // value.
  text += ")\n";
}

}  // namespace

// Keeps just the state that changes the shader's code. What the shader still reads from the
// constant block, such as tfactor, the fog colour, the alpha reference and comparison, and the
// texture scale, stays out, so changing those values needs no new variant. A new piece of fixed
// state has to be added both here and in DrawPixelShaderVariantText, at the same word.
DrawPixelVariantKey DrawPixelVariantKeyOf(const DrawConstants& constants) {
  DrawPixelVariantKey key;
  for (int s = 0; s < 4; ++s) {
    // Within a stage, words 0 to 3 are the colour operation and its arguments, 4 to 7 the alpha
    // ones, 8 the result register, 9 whether a texture is bound, 10 the YUV flag and 11 whether
    // the texel is read.
    std::int32_t* words = key.words.data() + s * DrawPixelVariantKey::kWordsPerStage;
    // Stored before the test below, as the 1 of a disabled stage must be in the key: the shader's
    // nested tests and the live-stage search both stop on it.
    words[0] = constants.colorOp[s][0];
    // The first disabled stage ends the work; it and the later ones stay all 0 but its op.
    if (words[0] == 1) break;
    // For example, colour words 4, 2, 0, 1 become 4, 2, 0, 0, since operation 4 does not read
    // argument 0, and texel is true because argument 1 is 2.
    bool texel = CopyOperation(constants.colorOp[s], false, words);
    // The call stands on the left of the || so that it always runs. With texel first, a colour
    // operation that reads the texel would short-circuit it and the alpha words would never be
    // copied.
    texel = CopyOperation(constants.alphaOp[s], true, words + 4) || texel;
    // The shader only asks whether this is 5, the temporary register; every other value writes
    // current, so all of them are folded into 1.
    words[8] = constants.stageMisc[s][0] == 5 ? 5 : 1;
    // Reduced to 0 or 1 because the shader only compares it with 0. Without a texture the stage's
    // texel is opaque black, whatever the sampler returns.
    words[9] = constants.stageMisc[s][1] != 0 ? 1 : 0;
    // The same 0.5 threshold as the shader's On(), here and for the flags below, so that a variant
    // and the general shader decide alike.
    words[10] = constants.texScale[s][2] > 0.5f ? 1 : 0;
    words[11] = texel ? 1 : 0;
  }
  // The four flags after the stages, in the order of afterNames in DrawPixelShaderVariantText.
  // They are set even when stage 0 is disabled, since these steps run after the stages in any
  // case.
  std::int32_t* after = key.words.data() + 4 * DrawPixelVariantKey::kWordsPerStage;
  after[0] = constants.alphaTest[3] > 0.5f ? 1 : 0;
  after[1] = constants.alphaTest[0] > 0.5f ? 1 : 0;
  after[2] = constants.misc3[0] > 0.5f ? 1 : 0;
  after[3] = constants.misc3[2] > 0.5f ? 1 : 0;
  return key;
}

// Puts together the version line, the fixed macros and the shared body, in that order. The text
// depends on the key alone, so equal keys give equal text.
std::string DrawPixelShaderVariantText(const DrawPixelVariantKey& key) {
  const auto stage = [&key](int s) { return key.words.data() + s * DrawPixelVariantKey::kWordsPerStage; };
  // A stage past the first disabled one is never run; its words only have to compile.
  bool live[4] = {};
  // Stops at the first disabled stage instead of testing each one by itself: the stages behind it
  // hold operation 0 in the key, which is not 1 and would pass for live.
  for (int s = 0; s < 4 && stage(s)[0] != 1; ++s) live[s] = true;
  std::string text = kVersionLine;
  // Turns off the body's fallback macros, which would otherwise define the same names a second
  // time with different values.
  text += "#define STAGE_WORDS_FIXED\n";
  DefineByStage(text, "STAGE_COLOR_OP", [&](int s) { AppendIvec4(text, stage(s)); });
  DefineByStage(text, "STAGE_ALPHA_OP", [&](int s) { AppendIvec4(text, stage(s) + 4); });
  DefineByStage(text, "STAGE_RESULT", [&](int s) { text += std::to_string(stage(s)[8]); });
  DefineByStage(text, "STAGE_HAS_TEXTURE", [&](int s) { text += std::to_string(stage(s)[9]); });
  DefineByStage(text, "STAGE_YUV", [&](int s) { text += stage(s)[10] != 0 ? "true" : "false"; });
  // The && binds tighter than the ?:, so both conditions choose the word. On false the body skips
  // the sample and passes a zero texel, which works because no operation that runs reads it.
  DefineByStage(text, "STAGE_SAMPLES", [&](int s) { text += live[s] && stage(s)[11] != 0 ? "true" : "false"; });
  const std::int32_t* after = key.words.data() + 4 * DrawPixelVariantKey::kWordsPerStage;
  // Positions match the flag words written by DrawPixelVariantKeyOf, so reordering one list means
  // reordering the other. kWordsAfterStages must not exceed the number of names here.
  const char* const afterNames[] = {"FLAT_SHADING", "ALPHA_TEST", "SPECULAR_ADD", "FOG_BLEND"};
  for (int i = 0; i < DrawPixelVariantKey::kWordsAfterStages; ++i) {
    text += "#define ";
    text += afterNames[i];
    text += after[i] != 0 ? " true\n" : " false\n";
  }
  text += kDrawPixelShaderBody;
  return text;
}

// Sets the fog source, the formula and its coefficients for the vertex shader. Whether fog is
// applied at all is misc3[2], which is not touched here. In the exponential modes the 1.5 in
// params[0] cancels the shader's - 1.5.
void SetDrawFog(DrawConstants& constants, std::uint32_t tableMode, float start, float end, float density,
                bool rangeFog) {
  // 1 makes the shader measure fog by the distance from the eye, length(P), and 2 by the eye-space
  // depth P.z.
  const float source = rangeFog ? 1.0f : 2.0f;
  float* params = constants.fogParams;
  float mode = 0.0f;
  if (tableMode == 0) {
    params[0] = 1.0f;
    params[1] = 1.0f;
    // Source 0 takes the fog factor from the specular alpha, and the coefficients and mode are
    // then not read.
    params[3] = 0.0f;
  } else if (tableMode == 1) {
    // 16 x 0.0901680737733841 is log2(e): exp2(16 y d) = e^(-density d).
    params[0] = 1.5f;
    // With density 0.5 at distance 2 the exponent is 16 x -0.0450840 x 2 = -1.4427, and exp2 of
    // that is about 0.368, which is e^-1.
    params[1] = static_cast<float>(density * -0.0901680737733841);
    params[3] = source;
    mode = 1.0f;
  } else if (tableMode == 3) {
    // Linear fog: the shader's y d + x - 1 becomes (end - d) k. For start 100 and end 300, k is
    // 0.005 and the parameters are 2.5 and -0.005, so distance 200 gives 0.5, distance 100 gives 1
    // and distance 300 gives 0. Equal ends would divide by zero; the 8192 turns the ramp into a
    // near step at that distance. Results outside 0 to 1 are clamped in the pixel shader.
    const double k = end == start ? 8192.0 : 1.0 / (static_cast<double>(end) - start);
    params[0] = static_cast<float>(end * k + 1.0);
    params[1] = static_cast<float>(-k);
    params[3] = source;
  } else {
    // 32 x 0.21233002841472626^2 is log2(e): exp2(-32 (y d)^2) = e^(-(density d)^2).
    params[0] = 1.5f;
    // The shader squares y d, so the minus sign has no effect. Density 0.5 at distance 4 gives y d
    // = -0.4247 and exp2(-5.771), about 0.018, which is e^-4.
    params[1] = static_cast<float>(density * -0.21233002841472626);
    params[3] = source;
    mode = 2.0f;
  }
  // Neither shader reads this component; writing it keeps an earlier value from lingering in the
  // constants.
  params[2] = 0.0f;
  // The shader reads this as an integer: 1 for exponential, 2 for squared exponential, anything
  // else for linear. It has to be written on every path, or the mode of an earlier draw would go
  // with the new coefficients.
  constants.misc3[3] = mode;
}

// Turns a packed colour with alpha in the top byte, then red, green and blue, into floats in red,
// green, blue, alpha order. 0x80FF4000 gives about 1.0, 0.251, 0.0, 0.502.
void UnpackDrawColor(std::uint32_t color, float out[4]) {
  out[0] = static_cast<float>((color >> 16) & 255) / 255.0f;
  out[1] = static_cast<float>((color >> 8) & 255) / 255.0f;
  out[2] = static_cast<float>(color & 255) / 255.0f;
  // No mask is needed: shifting an unsigned 32-bit value right by 24 leaves only the top byte.
  out[3] = static_cast<float>(color >> 24) / 255.0f;
}

}  // namespace zov::render::xd3d

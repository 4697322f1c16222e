/*
 * Works out on the CPU what one vertex and its pixel should become under a given set of draw
 * constants. ReferenceVertex turns a vertex into clip position, colours, fog and texture
 * coordinates; ReferencePixel runs that result through up to four texture stages, the alpha test,
 * specular and fog; ReferenceBlend then combines a colour with the destination. ReferenceScreen
 * maps the clip position to the pixel to look at. Nothing is kept between calls, so each step
 * depends only on its arguments. Fog leaves the vertex step unclamped and is clamped in the pixel
 * step.
 */
#include "tests/render/DrawShaderReference.h"

#include <algorithm>
#include <cmath>

namespace zov::testing {

using namespace zov::platform::d3d11;
using zov::render::xd3d::DrawConstants;
using zov::render::xd3d::DrawVertex;

namespace {

struct V3 {
  float x = 0, y = 0, z = 0;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(float s, V3 a) { return {s * a.x, s * a.y, s * a.z}; }
V3 operator*(V3 a, V3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(V3 a) { return std::sqrt(Dot(a, a)); }
// Needs a nonzero vector, since it divides by the length.
V3 Normalize(V3 a) { return (1.0f / Length(a)) * a; }
V3 Rgb(const float* c) { return {c[0], c[1], c[2]}; }
float Sat(float x) { return std::clamp(x, 0.0f, 1.0f); }
V3 Sat(V3 a) { return {Sat(a.x), Sat(a.y), Sat(a.z)}; }
bool On(float flag) { return flag > 0.5f; }

// Row vector times a row-major matrix.
F4 Mul(const F4& v, const float m[4][4]) {
  F4 r{};
  for (int j = 0; j < 4; ++j) r[j] = v[0] * m[0][j] + v[1] * m[1][j] + v[2] * m[2][j] + v[3] * m[3][j];
  return r;
}

F4 Load(const float* p) { return {p[0], p[1], p[2], p[3]}; }

// Builds stage s's coordinate. t[1] picks the source (1 normal, 2 position, 3 reflection vector,
// otherwise a vertex set), t[2] is how many transformed components to keep, and t[3] asks for a
// divisor in the last component, which ReferencePixel divides by.
F4 TexCoord(const DrawConstants& c, const DrawVertex& v, int s, V3 N, V3 P) {
  const std::int32_t* t = c.tci[s];
  const int count = t[2];
  F4 q;
  if (t[1] == 1) {
    q = {N.x, N.y, N.z, 1};
  } else if (t[1] == 2) {
    q = {P.x, P.y, P.z, 1};
  } else if (t[1] == 3) {
    const V3 E = (1.0f / Length(P)) * P;
    const V3 R = E - (2.0f * Dot(N, E)) * N;
    q = {R.x, R.y, R.z, 1};
  } else {
    q = Load(v.texCoords[std::min(t[0], 3)]);
    if (count > 0) {
      // The padding puts a 1 right after the components the vertex supplies, so the matrix row at
      // that index acts as the translation. With two components the input is (u, v, 1, 0), and x
      // becomes u*m[0][0] + v*m[1][0] + m[2][0].
      switch (c.stageMisc[s][2]) {
        case 1:
          q = {q[0], 1, 0, 0};
          break;
        case 2:
          q = {q[0], q[1], 1, 0};
          break;
        case 3:
          q = {q[0], q[1], q[2], 1};
          break;
        default:
          break;
      }
    }
  }
  if (count <= 0) return {q[0], q[1], q[2], 1};
  const F4 m = Mul(q, c.texm[s]);
  const float y = count >= 2 ? m[1] : 0.0f;
  if (t[3] == 0) return {m[0], y, count >= 3 ? m[2] : 0.0f, 1};
  // The divisor is the last component kept: y for a count of 2, z for 3, otherwise w.
  return {m[0], y, 0, count == 2 ? m[1] : count == 3 ? m[2] : m[3]};
}

// Only ever sets onEdge, never clears it, so one flag can gather the result of several stages.
F4 Sample(const RefTexture* texture, float u, float v, bool* onEdge) {
  if (!texture) return {0, 0, 0, 0};
  const float fu = u * texture->width, fv = v * texture->height;
  const float du = fu - std::floor(fu), dv = fv - std::floor(fv);
  if ((texture->width > 1 && (du < 0.01f || du > 0.99f)) || (texture->height > 1 && (dv < 0.01f || dv > 0.99f))) {
    *onEdge = true;
  }
  const int w = texture->width, h = texture->height;
  // C++ remainders keep the sign of the dividend, so the width is added before a second remainder.
  // For width 4 and u = -0.1, fu is -0.4, its floor is -1, and the texel is (-1 + 4) % 4 = 3.
  const int x = ((static_cast<int>(std::floor(fu)) % w) + w) % w;
  const int y = ((static_cast<int>(std::floor(fv)) % h) + h) % h;
  return FromTexel(texture->texels[static_cast<std::size_t>(y) * w + x]);
}

F4 Yuv(const F4& t) {
  const float y = 255 * t[0] - 16, u = 255 * t[1] - 128, v = 255 * t[2] - 128;
  // This is 1 / (255 * 32768): the integer weights are scaled by 32768 and the result by 255.
  // Channels of 235, 128 and 128 give 219 * 38139 * k, about 0.9996, in red, green and blue.
  const float k = 1.0f / 8355840.0f;
  return {Sat((38139 * y + 52298 * v) * k), Sat((38139 * y - 12812 * u - 26640 * v) * k),
          Sat((38139 * y + 66126 * u) * k), t[3]};
}

struct Inputs {
  F4 diffuse, current, texture, tfactor, specular, temp;
};

F4 Select(int code, const Inputs& in) {
  switch (code & 15) {
    case 0:
      return in.diffuse;
    case 1:
      return in.current;
    case 2:
      return in.texture;
    case 3:
      return in.tfactor;
    case 4:
      return in.specular;
    default:
      return in.temp;
  }
}

// The low four bits choose the register, 0x20 spreads its alpha over all channels and 0x10
// complements. Code 0x32 with a texture alpha of 0.25 gives 0.75 in every channel.
F4 ColorArg(int code, const Inputs& in) {
  F4 v = Select(code, in);
  if (code & 0x20) v = {v[3], v[3], v[3], v[3]};
  if (code & 0x10) {
    for (float& x : v) x = 1 - x;
  }
  return v;
}

// Bit 0x20 needs no handling here, because the alpha channel is what gets read anyway.
float AlphaArg(int code, const Inputs& in) {
  const float a = Select(code, in)[3];
  return (code & 0x10) ? 1 - a : a;
}

// One channel of a colour or alpha operation; a1a is argument 1's alpha.
float Combine(int op, float a1, float a2, float a0, float a1a, float Da, float Ca, float Ta, float Fa, bool alpha) {
  switch (op) {
    case 3:
      return a2;
    case 4:
      return a1 * a2;
    case 5:
      return 2 * a1 * a2;
    case 6:
      return 4 * a1 * a2;
    case 7:
      return a1 + a2;
    case 8:
      return a1 + a2 - 0.5f;
    case 9:
      return 2 * (a1 + a2 - 0.5f);
    case 10:
      return a1 - a2;
    case 11:
      return a1 + a2 - a1 * a2;
    case 12:
      return Da * (a1 - a2) + a2;
    case 13:
      return Ca * (a1 - a2) + a2;
    case 14:
      return Ta * (a1 - a2) + a2;
    case 15:
      return Fa * (a1 - a2) + a2;
    case 16:
      return a2 * (1 - Ta) + a1;
    case 18:
      return alpha ? a1 : a1a * a2 + a1;
    case 19:
      return alpha ? a1 * a2 : a1 * a2 + a1a;
    case 20:
      return alpha ? a1 : (1 - a1a) * a2 + a1;
    case 21:
      return alpha ? a1 : (1 - a1) * a2 + a1a;
    case 23:
      return a1 * a2 + a0;
    case 24:
      return a0 * (a1 - a2) + a2;
    default:
      return a1;
  }
}

}  // namespace

F4 FromTexel(std::uint32_t texel) {
  return {(texel & 255) / 255.0f, ((texel >> 8) & 255) / 255.0f, ((texel >> 16) & 255) / 255.0f,
          (texel >> 24) / 255.0f};
}

std::uint32_t ToTexel(const F4& color) {
  std::uint32_t texel = 0;
  for (int i = 0; i < 4; ++i) {
    // Clamping first keeps each channel within its own byte, so none spills into the next. A value
    // of 0.5 scales to 127.5 and rounds to 128.
    texel |= static_cast<std::uint32_t>(std::lround(Sat(color[i]) * 255.0f)) << (8 * i);
  }
  return texel;
}

RefVertexOut ReferenceVertex(const DrawConstants& c, const DrawVertex& v) {
  RefVertexOut out;
  const bool pretransformed = On(c.misc2[3]);
  V3 P, N{0, 0, 1};
  if (pretransformed) {
    const float sx = v.position[0] + c.ssOffset[0] + 0.53125f * c.ssOffset[2];
    const float sy = v.position[1] + c.ssOffset[1] + 0.53125f * c.ssOffset[3];
    // Pixels to -1..1, with y flipped because pixel rows run downwards. In a 640 x 480 viewport at
    // the origin, (320, 120) becomes (0, 0.5).
    const float nx = (sx - c.vp[0]) / c.vp[2] * 2 - 1;
    const float ny = 1 - (sy - c.vp[1]) / c.vp[3] * 2;
    // The fourth position component is a reciprocal w. Multiplying the position by r cancels the
    // later divide by clip w, so the vertex lands on the pixel it named; zero is taken as w = 1.
    const float r = v.position[3] != 0 ? 1 / v.position[3] : 1;
    out.clip = {nx * r, ny * r, v.position[2] * r, r};
    P = {v.position[0], v.position[1], v.position[2]};
  } else {
    const F4 eye = Mul(Mul({v.position[0], v.position[1], v.position[2], 1}, c.world), c.view);
    P = {eye[0], eye[1], eye[2]};
    const F4 C = Mul(eye, c.proj);
    const float ox = c.ssOffset[0] + 0.53125f * c.ssOffset[2], oy = c.ssOffset[1] + 0.53125f * c.ssOffset[3];
    // The offset is in pixels, so it is scaled by w to survive the perspective divide: ox moves
    // the ReferenceScreen result by exactly ox pixels. Y is subtracted because clip y points up.
    out.clip = {C[0] + 2 * C[3] / c.vp[2] * ox, C[1] - 2 * C[3] / c.vp[3] * oy, C[2], C[3]};
    if (On(c.misc2[0])) {
      // A fourth component of 0 keeps the matrices' translation out of the normal.
      const F4 n = Mul(Mul({v.normal[0], v.normal[1], v.normal[2], 0}, c.world), c.view);
      N = {n[0], n[1], n[2]};
      if (On(c.misc0[3])) N = Normalize(N);
    }
  }

  const F4 D = On(c.misc2[1]) ? Load(v.diffuse) : F4{1, 1, 1, 1};
  const F4 S = On(c.misc2[2]) ? Load(v.specular) : F4{0, 0, 0, 0};
  out.diffuse = D;
  out.specular = S;
  if (On(c.misc0[1]) && !pretransformed) {
    // A vertex colour replaces the material's only if the switch is on, the source names it and
    // the vertex has that colour; otherwise the constant is used.
    auto material = [&](float source, const float* m) {
      if (On(c.misc0[2]) && source == 1 && On(c.misc2[1])) return D;
      if (On(c.misc0[2]) && source == 2 && On(c.misc2[2])) return S;
      return Load(m);
    };
    const F4 md = material(c.misc1[0], c.matDiffuse);
    const F4 ma4 = material(c.misc1[1], c.matAmbient), ms4 = material(c.misc1[2], c.matSpecular);
    const F4 me4 = material(c.misc1[3], c.matEmissive);
    const V3 ma{ma4[0], ma4[1], ma4[2]}, ms{ms4[0], ms4[1], ms4[2]}, me{me4[0], me4[1], me4[2]};
    const V3 mdRgb{md[0], md[1], md[2]};
    const V3 V = On(c.misc3[1]) ? Normalize(V3{} - P) : V3{0, 0, 1};
    V3 A = ma * Rgb(c.ambient), Df, Sp;
    for (int i = 0; i < std::min(c.lightCount[0], 8); ++i) {
      const auto& light = c.lights[i];
      V3 T = Rgb(light.pos) - P;
      const float d = Length(T);
      // The lower bound avoids a division by zero when the light sits on the vertex; T is then
      // zero.
      T = (1.0f / std::max(d, 1e-20f)) * T;
      float attenuation = light.dir[3] >= d ? 1 / (light.att[0] + light.att[1] * d + light.att[2] * d * d) : 0.0f;
      float spot = 1;
      V3 L = T;
      // The fourth component of pos is the light's kind, compared between whole numbers: above 2.5
      // directional, above 1.5 spot, otherwise point. A directional light discards the distance
      // attenuation computed above.
      if (light.pos[3] > 2.5f) {
        L = V3{} - Normalize(Rgb(light.dir));
        attenuation = 1;
      } else if (light.pos[3] > 1.5f) {
        const float rho = Dot(V3{} - T, Normalize(Rgb(light.dir)));
        if (rho > light.spot[0]) {
          spot = 1;
        } else if (rho <= light.spot[1]) {
          spot = 0;
        } else {
          // Between the two cone cosines the strength ramps from 0 to 1, shaped by an exponent.
          // With limits 0.9 and 0.7, rho = 0.8 and exponent 2, it is about 0.5 squared, or 0.25.
          spot = std::pow(Sat((rho - light.spot[1]) / std::max(light.spot[0] - light.spot[1], 1e-20f)), light.att[3]);
        }
      }
      const float f = attenuation * spot;
      A = A + f * (ma * Rgb(light.ambient));
      const float NdotL = Dot(N, L);
      Df = Df + (std::max(NdotL, 0.0f) * f) * (Rgb(light.diffuse) * mdRgb);
      if (NdotL > 0 && On(c.misc3[0])) {
        const V3 H = Normalize(V + L);
        Sp = Sp + (f * std::pow(std::max(Dot(N, H), 0.0f), c.misc0[0])) * (Rgb(light.specular) * ms);
      }
    }
    // Clamped only after all lights are summed, so the order of lights does not cut off any
    // contribution.
    const V3 lit = Sat(me + A + Df);
    out.diffuse = {lit.x, lit.y, lit.z, Sat(md[3])};
    const V3 highlight = On(c.misc3[0]) ? Sat(Sp) : V3{};
    out.specular = {highlight.x, highlight.y, highlight.z, 0};
  }

  if (On(c.misc3[2])) {
    // Has to follow lighting, since source 0 reads the final specular alpha. Source 1 measures the
    // distance from the eye, other values the depth.
    const int source = static_cast<int>(c.fogParams[3]);
    if (source == 0) {
      out.fog = out.specular[3];
    } else {
      const float d = source == 1 ? Length(P) : P.z;
      const float y = c.fogParams[1], x = c.fogParams[0];
      switch (static_cast<int>(c.misc3[3])) {
        case 1:
          out.fog = std::exp2(16 * y * d) + x - 1.5f;
          break;
        case 2:
          out.fog = std::exp2(-32 * (y * d) * (y * d)) + x - 1.5f;
          break;
        default:
          // A fog of 1 means no fog and 0 means full fog. To fade from depth 10 to 20, y is -0.1
          // and x is 3: at depth 15 this gives -1.5 + 3 - 1 = 0.5.
          out.fog = y * d + x - 1;
          break;
      }
    }
  }
  for (int s = 0; s < 4; ++s) out.texCoords[s] = TexCoord(c, v, s, N, P);
  return out;
}

// Needs a nonzero clip w. A clip position of (0, 0, 0, 1) in a 160 x 120 viewport at the origin
// lands on (80, 60).
void ReferenceScreen(const F4& clip, const float viewport[4], float* x, float* y) {
  *x = viewport[0] + (clip[0] / clip[3] + 1) * 0.5f * viewport[2];
  *y = viewport[1] + (1 - clip[1] / clip[3]) * 0.5f * viewport[3];
}

RefPixel ReferencePixel(const DrawConstants& c, const RefVertexOut& in,
                        const std::array<const RefTexture*, 4>& textures) {
  RefPixel out;
  // Current starts out as the diffuse colour, so with no active stage the diffuse colour passes
  // straight through.
  Inputs inputs{in.diffuse, in.diffuse, {}, Load(c.tfactor), in.specular, {0, 0, 0, 0}};
  for (int s = 0; s < 4; ++s) {
    const std::int32_t* cop = c.colorOp[s];
    const std::int32_t* aop = c.alphaOp[s];
    // The first stage with colour operation 1 ends the chain; its alpha operation and all later
    // stages are skipped.
    if (cop[0] == 1) break;
    const F4& t = in.texCoords[s];
    float u = t[0], v = t[1];
    if (t[3] != 0 && t[3] != 1) {
      u /= t[3];
      v /= t[3];
    }
    F4 texel = Sample(textures[s], u * c.texScale[s][0], v * c.texScale[s][1], &out.onTexelEdge);
    if (On(c.texScale[s][2])) texel = Yuv(texel);
    // A stage marked as having no texture reads opaque black, unlike a null texture alone, which
    // also has zero alpha.
    if (c.stageMisc[s][1] == 0) texel = {0, 0, 0, 1};
    inputs.texture = texel;

    const F4 a1 = ColorArg(cop[1], inputs), a2 = ColorArg(cop[2], inputs), a0 = ColorArg(cop[3], inputs);
    const float Da = inputs.diffuse[3], Ca = inputs.current[3], Ta = texel[3], Fa = inputs.tfactor[3];
    F4 result;
    if (cop[0] == 22) {
      float dot = 0;
      // Each argument is shifted from 0..1 to be centred on zero. Two arguments of (0.5, 0.5, 1)
      // give 0.25, which times 4 is 1.
      for (int i = 0; i < 3; ++i) dot += (a1[i] - 0.5f) * (a2[i] - 0.5f);
      result[0] = result[1] = result[2] = Sat(4 * dot);
    } else {
      for (int i = 0; i < 3; ++i) result[i] = Combine(cop[0], a1[i], a2[i], a0[i], a1[3], Da, Ca, Ta, Fa, false);
    }
    const float b1 = AlphaArg(aop[1], inputs), b2 = AlphaArg(aop[2], inputs), b0 = AlphaArg(aop[3], inputs);
    if (aop[0] == 1) {
      result[3] = Ca;
    } else if (aop[0] == 22) {
      // The same dot product with alpha in all three components: 4 times three equal products.
      result[3] = Sat(12 * (b1 - 0.5f) * (b2 - 0.5f));
    } else {
      result[3] = Combine(aop[0], b1, b2, b0, b1, Da, Ca, Ta, Fa, true);
    }
    // Stored only after both colour and alpha are computed, so both read the previous stage's
    // registers. Clamping here means a sum of 1.4 enters the next stage as 1. Destination 5 writes
    // temp, which reaches the output only if a later stage reads it.
    for (float& x : result) x = Sat(x);
    (c.stageMisc[s][0] == 5 ? inputs.temp : inputs.current) = result;
  }

  const F4& current = inputs.current;
  if (On(c.alphaTest[0])) {
    // Both sides are rounded to 0..255 steps, so the equality tests compare whole numbers instead
    // of nearly equal floats.
    const float a = std::nearbyint(current[3] * 255), ref = std::nearbyint(c.alphaTest[2] * 255);
    bool pass = true;
    switch (static_cast<int>(c.alphaTest[1])) {
      case 0:
        pass = false;
        break;
      case 1:
        pass = a < ref;
        break;
      case 2:
        pass = a == ref;
        break;
      case 3:
        pass = a <= ref;
        break;
      case 4:
        pass = a > ref;
        break;
      case 5:
        pass = a != ref;
        break;
      case 6:
        pass = a >= ref;
        break;
      default:
        break;
    }
    out.discarded = !pass;
  }
  V3 rgb{current[0], current[1], current[2]};
  // Specular is added before fog so that fog covers highlights too; neither changes alpha.
  if (On(c.misc3[0])) rgb = Sat(rgb + V3{in.specular[0], in.specular[1], in.specular[2]});
  if (On(c.misc3[2])) {
    const float f = Sat(in.fog);
    const V3 fog = Rgb(c.fogColor);
    rgb = fog + f * (rgb - fog);
  }
  out.color = {rgb.x, rgb.y, rgb.z, current[3]};
  return out;
}

F4 ReferenceBlend(const F4& src, const F4& dst, const D3D11_RENDER_TARGET_BLEND_DESC& desc, const F4& factor) {
  // Weight of one channel; a blend value without a case counts as 0.
  auto weight = [&](D3D11_BLEND b, int i) -> float {
    switch (b) {
      case D3D11_BLEND_ZERO:
        return 0;
      case D3D11_BLEND_ONE:
        return 1;
      case D3D11_BLEND_SRC_COLOR:
        return src[i];
      case D3D11_BLEND_INV_SRC_COLOR:
        return 1 - src[i];
      case D3D11_BLEND_SRC_ALPHA:
        return src[3];
      case D3D11_BLEND_INV_SRC_ALPHA:
        return 1 - src[3];
      case D3D11_BLEND_DEST_ALPHA:
        return dst[3];
      case D3D11_BLEND_INV_DEST_ALPHA:
        return 1 - dst[3];
      case D3D11_BLEND_DEST_COLOR:
        return dst[i];
      case D3D11_BLEND_INV_DEST_COLOR:
        return 1 - dst[i];
      case D3D11_BLEND_SRC_ALPHA_SAT:
        return i == 3 ? 1 : std::min(src[3], 1 - dst[3]);
      case D3D11_BLEND_BLEND_FACTOR:
        return factor[i];
      case D3D11_BLEND_INV_BLEND_FACTOR:
        return 1 - factor[i];
    }
    return 0;
  };
  // Results go to a copy because later channels still need the unblended src and dst. With
  // blending off the source passes through unclamped.
  F4 out = src;
  for (int i = 0; i < 4 && desc.BlendEnable; ++i) {
    const bool alpha = i == 3;
    const D3D11_BLEND_OP op = alpha ? desc.BlendOpAlpha : desc.BlendOp;
    const float s = src[i] * weight(alpha ? desc.SrcBlendAlpha : desc.SrcBlend, i);
    const float d = dst[i] * weight(alpha ? desc.DestBlendAlpha : desc.DestBlend, i);
    switch (op) {
      case D3D11_BLEND_OP_SUBTRACT:
        out[i] = s - d;
        break;
      case D3D11_BLEND_OP_REV_SUBTRACT:
        out[i] = d - s;
        break;
      case D3D11_BLEND_OP_MIN:
        // Minimum and maximum ignore the blend weights.
        out[i] = std::min(src[i], dst[i]);
        break;
      case D3D11_BLEND_OP_MAX:
        out[i] = std::max(src[i], dst[i]);
        break;
      default:
        out[i] = s + d;
        break;
    }
    out[i] = Sat(out[i]);
  }
  static const std::uint8_t kMask[4] = {D3D11_COLOR_WRITE_ENABLE_RED, D3D11_COLOR_WRITE_ENABLE_GREEN,
                                        D3D11_COLOR_WRITE_ENABLE_BLUE, D3D11_COLOR_WRITE_ENABLE_ALPHA};
  // The write mask applies even with blending off: a masked channel keeps the destination's value.
  for (int i = 0; i < 4; ++i) {
    if (!(desc.RenderTargetWriteMask & kMask[i])) out[i] = dst[i];
  }
  return out;
}

}  // namespace zov::testing

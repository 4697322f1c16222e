/*
 * Carries out the calls of a Direct3D 11 immediate context in OpenGL. Most setters compare a new
 * value with the recorded one, record it and pass it to GL at once, while the input layout and the
 * shader resources are only marked dirty and reach GL in the next Draw or DrawIndexed. A null
 * state object stands for Direct3D's default state. Clears attach their view to a framebuffer
 * shared through the core, then put back the write masks they had to open. Map hands out a
 * resource's bytes in CPU memory, and Unmap uploads them for dynamic resources.
 */
#include "platform/d3d11/D3D11.h"
#include "platform/d3d11/DeviceCore.h"
#include "platform/d3d11/GlFunctions.h"

#include <algorithm>
#include <cstring>

namespace zov::platform::d3d11 {

namespace {

// Direct3D's clockwise-front rule, as GL sees triangles once the origin is at the top.
constexpr GLenum kClockwiseFront = GL_CW;
constexpr GLenum kCounterClockwiseFront = GL_CCW;

// Factors without a case of their own, D3D11_BLEND_ONE among them, come out as GL_ONE.
GLenum GlBlend(D3D11_BLEND b) {
  switch (b) {
    case D3D11_BLEND_ZERO: return GL_ZERO;
    case D3D11_BLEND_SRC_COLOR: return GL_SRC_COLOR;
    case D3D11_BLEND_INV_SRC_COLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3D11_BLEND_SRC_ALPHA: return GL_SRC_ALPHA;
    case D3D11_BLEND_INV_SRC_ALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3D11_BLEND_DEST_ALPHA: return GL_DST_ALPHA;
    case D3D11_BLEND_INV_DEST_ALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3D11_BLEND_DEST_COLOR: return GL_DST_COLOR;
    case D3D11_BLEND_INV_DEST_COLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3D11_BLEND_SRC_ALPHA_SAT: return GL_SRC_ALPHA_SATURATE;
    case D3D11_BLEND_BLEND_FACTOR: return GL_CONSTANT_COLOR;
    case D3D11_BLEND_INV_BLEND_FACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
  }
}

// D3D11_BLEND_OP_ADD has no case and is answered by the default.
GLenum GlBlendOp(D3D11_BLEND_OP op) {
  switch (op) {
    case D3D11_BLEND_OP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3D11_BLEND_OP_REV_SUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3D11_BLEND_OP_MIN: return GL_MIN;
    case D3D11_BLEND_OP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
  }
}

// Both APIs list the comparisons in the same order, from never to always.
GLenum GlCompare(D3D11_COMPARISON_FUNC f) { return GL_NEVER + (static_cast<GLenum>(f) - 1); }

// The names cross over: Direct3D's INCR wraps from 255 to 0, which GL calls GL_INCR_WRAP, while
// INCR_SAT stops at 255, which is plain GL_INCR. The same holds for the decrements. KEEP falls to
// the default.
GLenum GlStencilOp(D3D11_STENCIL_OP op) {
  switch (op) {
    case D3D11_STENCIL_OP_ZERO: return GL_ZERO;
    case D3D11_STENCIL_OP_REPLACE: return GL_REPLACE;
    case D3D11_STENCIL_OP_INCR_SAT: return GL_INCR;
    case D3D11_STENCIL_OP_DECR_SAT: return GL_DECR;
    case D3D11_STENCIL_OP_INVERT: return GL_INVERT;
    case D3D11_STENCIL_OP_INCR: return GL_INCR_WRAP;
    case D3D11_STENCIL_OP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
  }
}

// GL_POINTS is 0, the same value as GL_NONE, so whether a topology draws is answered apart.
bool GlTopology(D3D11_PRIMITIVE_TOPOLOGY t, GLenum& mode) {
  // On false, mode is left as the caller set it, and both draw calls return before using it.
  switch (t) {
    case D3D11_PRIMITIVE_TOPOLOGY_POINTLIST: mode = GL_POINTS; return true;
    case D3D11_PRIMITIVE_TOPOLOGY_LINELIST: mode = GL_LINES; return true;
    case D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP: mode = GL_LINE_STRIP; return true;
    case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST: mode = GL_TRIANGLES; return true;
    case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP: mode = GL_TRIANGLE_STRIP; return true;
    default: return false;
  }
}

// The state Direct3D uses when no blend state is bound: source times one plus destination times
// zero, all channels written. IndependentBlendEnable stays 0 from the empty initialiser, so
// ApplyBlend reads only the first entry.
D3D11_BLEND_DESC DefaultBlend() {
  D3D11_BLEND_DESC desc{};
  for (D3D11_RENDER_TARGET_BLEND_DESC& rt : desc.RenderTarget) {
    rt = {0, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, D3D11_BLEND_ONE, D3D11_BLEND_ZERO,
          D3D11_BLEND_OP_ADD, D3D11_COLOR_WRITE_ENABLE_ALL};
  }
  return desc;
}

// The state for a null depth-stencil object: depth test on with LESS and writes on, stencil off.
// The initialiser goes by position, so the values must keep the order of the structure's fields.
D3D11_DEPTH_STENCIL_DESC DefaultDepthStencil() {
  const D3D11_DEPTH_STENCILOP_DESC face = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                                           D3D11_COMPARISON_ALWAYS};
  return {1, D3D11_DEPTH_WRITE_MASK_ALL, D3D11_COMPARISON_LESS, 0, 0xFF, 0xFF, face, face};
}

// The state for a null rasterizer object: solid fill, back faces culled, clockwise triangles in
// front, no bias, depth clipping on. These values too go by field position.
D3D11_RASTERIZER_DESC DefaultRasterizer() {
  return {D3D11_FILL_SOLID, D3D11_CULL_BACK, 0, 0, 0.0f, 0.0f, 1, 0, 0, 0};
}

// The setters bind null in place of a buffer created without the matching flag. A null buffer also
// answers false, so callers need no check of their own.
bool HasBindFlag(ID3D11Buffer* buffer, UINT flag) {
  if (!buffer) return false;
  D3D11_BUFFER_DESC desc;
  buffer->GetDesc(&desc);
  return (desc.BindFlags & flag) != 0;
}

}  // namespace

// The vertex array, framebuffer and pipeline are bound once here and stay bound, since the rest of
// this code changes them by name and never binds others. Code that shares the GL context must
// leave these bindings alone, or draws go to the wrong objects. ClearState comes last because it
// writes into all three.
ID3D11DeviceContext::ID3D11DeviceContext(ID3D11Device& device, std::shared_ptr<DeviceCore> core)
    : device_(device), core_(std::move(core)) {
  if (!Begin()) return;
  gl.CreateFramebuffers(1, &framebuffer_);
  gl.CreateVertexArrays(1, &vertexArray_);
  gl.CreateProgramPipelines(1, &pipeline_);
  gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  gl.BindVertexArray(vertexArray_);
  gl.BindProgramPipeline(pipeline_);
  ClearState();
}

// GL names can only be deleted with their context current, so nothing is deleted when Begin fails.
ID3D11DeviceContext::~ID3D11DeviceContext() {
  if (!Begin()) return;
  gl.DeleteFramebuffers(1, &framebuffer_);
  gl.DeleteVertexArrays(1, &vertexArray_);
  gl.DeleteProgramPipelines(1, &pipeline_);
}

// The context has no reference count of its own: references to it count on the device, so holding
// the context keeps the device alive as well.
ULONG ID3D11DeviceContext::AddRef() { return device_.AddRef(); }
ULONG ID3D11DeviceContext::Release() { return device_.Release(); }

HRESULT ID3D11DeviceContext::QueryInterface(ID3D11DeviceContext1** context1) {
  if (!context1) return E_INVALIDARG;
  // The cast below goes down to the derived class, which is valid only if this object was created
  // as an ID3D11DeviceContext1.
  AddRef();
  *context1 = static_cast<ID3D11DeviceContext1*>(this);
  return S_OK;
}

// The caller receives a reference of its own and has to release it.
void ID3D11DeviceContext::GetDevice(ID3D11Device** device) {
  device_.AddRef();
  *device = &device_;
}

// Goes before GL work, because GL calls act on whichever context is current on the thread. On
// false the caller drops its GL work.
bool ID3D11DeviceContext::Begin() { return core_->MakeCurrent(); }

void ID3D11DeviceContext::ClearState() {
  if (!Begin()) return;
  // While this is set, the setters skip their comparison with the recorded value. Otherwise a slot
  // already recorded as null would send nothing, and GL could keep something different from what
  // is recorded here, as in the constructor, where nothing has been sent yet.
  forceState_ = true;
  // Makes the next draw rebind every texture unit instead of trusting unitViews_, so the count of
  // used slots below can start again from 0.
  unitsKnown_ = false;
  resourceSlotsUsed_ = 0;
  IASetInputLayout(nullptr);
  // This array also serves the constant buffer calls below, which need 14 entries of its 32.
  ID3D11Buffer* none[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
  const UINT zeros[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
  IASetVertexBuffers(0, D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT, none, zeros, zeros);
  IASetIndexBuffer(nullptr, DXGI_FORMAT_UNKNOWN, 0);
  IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED);
  VSSetShader(nullptr, nullptr, 0);
  PSSetShader(nullptr, nullptr, 0);
  VSSetConstantBuffers(0, D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT, none);
  PSSetConstantBuffers(0, D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT, none);
  ID3D11ShaderResourceView* noViews[D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT] = {};
  PSSetShaderResources(0, D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT, noViews);
  ID3D11SamplerState* noSamplers[D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT] = {};
  PSSetSamplers(0, D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT, noSamplers);
  RSSetState(nullptr);
  const D3D11_VIEWPORT empty = {0, 0, 0, 0, 0, 0};
  RSSetViewports(1, &empty);
  OMSetRenderTargets(0, nullptr, nullptr);
  OMSetBlendState(nullptr, nullptr, D3D11_DEFAULT_SAMPLE_MASK);
  OMSetDepthStencilState(nullptr, 0);
  forceState_ = false;
}

void ID3D11DeviceContext::Flush() {
  if (Begin()) gl.Flush();
}

void ID3D11DeviceContext::IASetInputLayout(ID3D11InputLayout* layout) {
  if (!forceState_ && layout == inputLayout_.Get()) return;
  inputLayout_ = layout;
  // Attributes are set up at the next draw, so several layout changes between two draws cost one
  // update.
  inputLayoutDirty_ = true;
}

void ID3D11DeviceContext::IASetVertexBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers,
                                             const UINT* strides, const UINT* offsets) {
  // The start slot is checked before the subtraction below, which is unsigned and would wrap to a
  // huge count for a slot past the end. With 32 slots, start 30 and count 4 leave a count of 2.
  if (!Begin() || startSlot >= D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT) return;
  count = std::min(count, D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT - startSlot);
  for (UINT i = 0; i < count; ++i) {
    ID3D11Buffer* buffer = HasBindFlag(buffers[i], D3D11_BIND_VERTEX_BUFFER) ? buffers[i] : nullptr;
    const UINT slot = startSlot + i;
    // An empty slot records zeros whatever the caller passed, so setting null twice with different
    // strides compares as unchanged.
    const UINT offset = buffer ? offsets[i] : 0, stride = buffer ? strides[i] : 0;
    if (!forceState_ && buffer == vertexBuffers_[slot].Get() && offset == vertexOffsets_[slot] &&
        stride == vertexStrides_[slot]) {
      continue;
    }
    vertexBuffers_[slot] = buffer;
    vertexOffsets_[slot] = offset;
    vertexStrides_[slot] = stride;
    gl.VertexArrayVertexBuffer(vertexArray_, slot, buffer ? buffer->glName_ : 0, static_cast<GLintptr>(offset),
                               static_cast<GLsizei>(stride));
  }
}

void ID3D11DeviceContext::IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset) {
  if (!Begin()) return;
  if (!HasBindFlag(buffer, D3D11_BIND_INDEX_BUFFER) ||
      (format != DXGI_FORMAT_R16_UINT && format != DXGI_FORMAT_R32_UINT)) {
    buffer = nullptr;
  }
  // Only the buffer is state of the vertex array. Format and offset are recorded even when the
  // buffer is the same, since DrawIndexed turns them into arguments of the draw call.
  const bool same = !forceState_ && buffer == indexBuffer_.Get();
  indexBuffer_ = buffer;
  indexFormat_ = buffer ? format : DXGI_FORMAT_UNKNOWN;
  indexOffset_ = buffer ? offset : 0;
  if (!same) gl.VertexArrayElementBuffer(vertexArray_, buffer ? buffer->glName_ : 0);
}

void ID3D11DeviceContext::IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) { topology_ = topology; }

// Vertex and pixel programs are separate stages of one pipeline object, so either can be replaced
// without linking the pair again. This needs programs linked as separable. A null shader takes the
// stage out of the pipeline.
void ID3D11DeviceContext::VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const*, UINT) {
  if (!Begin() || (!forceState_ && shader == vertexShader_.Get())) return;
  vertexShader_ = shader;
  gl.UseProgramStages(pipeline_, GL_VERTEX_SHADER_BIT, shader ? shader->glName_ : 0);
}

void ID3D11DeviceContext::PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const*, UINT) {
  if (!Begin() || (!forceState_ && shader == pixelShader_.Get())) return;
  pixelShader_ = shader;
  gl.UseProgramStages(pipeline_, GL_FRAGMENT_SHADER_BIT, shader ? shader->glName_ : 0);
}

// GL has one set of uniform buffer binding points for all stages, so the stages divide it: vertex
// slots 0 to 13 use points 0 to 13, and pixel slots follow from 14. The first index of
// constantBuffers_ is the stage, 0 for vertex and 1 for pixel.
void ID3D11DeviceContext::VSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers) {
  if (!Begin() || startSlot >= D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT) return;
  count = std::min(count, D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT - startSlot);
  for (UINT i = 0; i < count; ++i) {
    ID3D11Buffer* buffer = HasBindFlag(buffers[i], D3D11_BIND_CONSTANT_BUFFER) ? buffers[i] : nullptr;
    if (!forceState_ && buffer == constantBuffers_[0][startSlot + i].Get()) continue;
    constantBuffers_[0][startSlot + i] = buffer;
    gl.BindBufferBase(GL_UNIFORM_BUFFER, startSlot + i, buffer ? buffer->glName_ : 0);
  }
}

void ID3D11DeviceContext::PSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers) {
  if (!Begin() || startSlot >= D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT) return;
  count = std::min(count, D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT - startSlot);
  for (UINT i = 0; i < count; ++i) {
    ID3D11Buffer* buffer = HasBindFlag(buffers[i], D3D11_BIND_CONSTANT_BUFFER) ? buffers[i] : nullptr;
    if (!forceState_ && buffer == constantBuffers_[1][startSlot + i].Get()) continue;
    constantBuffers_[1][startSlot + i] = buffer;
    // Pixel slot 2 lands on binding point 14 + 2 = 16. The uniform blocks of the pixel programs
    // have to use the same numbering.
    gl.BindBufferBase(GL_UNIFORM_BUFFER, D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT + startSlot + i,
                      buffer ? buffer->glName_ : 0);
  }
}

void ID3D11DeviceContext::PSSetShaderResources(UINT startSlot, UINT count, ID3D11ShaderResourceView* const* views) {
  if (!Begin() || startSlot >= D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT) return;
  count = std::min(count, D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT - startSlot);
  for (UINT i = 0; i < count; ++i) {
    ID3D11ShaderResourceView* view = views[i];
    // A resource bound for output cannot be read at the same time; Direct3D binds nothing.
    if (view && IsBoundAsTarget(view->texture_.Get())) view = nullptr;
    shaderResources_[startSlot + i] = view;
    // One past the highest slot that has held a view since the last ClearState; a view in slot 3
    // makes it at least 4. It does not shrink when views are removed, so ApplyShaderResources
    // still visits those slots and clears their units.
    if (view) resourceSlotsUsed_ = std::max(resourceSlotsUsed_, startSlot + i + 1);
  }
  // The units are set at the next draw: binding nothing and then the same view again, as
  // a draw that changes targets does, costs nothing.
  shaderResourcesDirty_ = true;
}

// Brings the texture units in line with shaderResources_. unitViews_ holds what each unit was last
// given, so a view taken out and put back between two draws causes no GL call. Callers must have
// called Begin.
void ID3D11DeviceContext::ApplyShaderResources() {
  if (!shaderResourcesDirty_) return;
  shaderResourcesDirty_ = false;
  // After ClearState the contents of the units are not known, so all slots are bound once. Later
  // draws look only at slots that have been used.
  const UINT slots = unitsKnown_ ? resourceSlotsUsed_ : D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT;
  for (UINT i = 0; i < slots; ++i) {
    ID3D11ShaderResourceView* view = shaderResources_[i].Get();
    if (unitsKnown_ && view == unitViews_[i].Get()) continue;
    unitViews_[i] = view;
    // An empty slot gets the core's empty texture rather than name 0.
    gl.BindTextureUnit(i, view ? view->texture_->glName_ : core_->emptyTexture);
  }
  unitsKnown_ = true;
}

void ID3D11DeviceContext::PSSetSamplers(UINT startSlot, UINT count, ID3D11SamplerState* const* samplers) {
  if (!Begin() || startSlot >= D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT) return;
  count = std::min(count, D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT - startSlot);
  for (UINT i = 0; i < count; ++i) {
    if (!forceState_ && samplers[i] == samplers_[startSlot + i].Get()) continue;
    samplers_[startSlot + i] = samplers[i];
    // An empty slot gets the core's default sampler. Name 0 would make GL fall back on the
    // sampling parameters stored in the texture itself.
    gl.BindSampler(startSlot + i, samplers[i] ? samplers[i]->glName_ : core_->defaultSampler);
  }
}

void ID3D11DeviceContext::RSSetState(ID3D11RasterizerState* state) {
  if (!forceState_ && state == rasterizerState_.Get()) return;
  rasterizerState_ = state;
  ApplyRasterizer();
}

void ID3D11DeviceContext::RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) {
  if (!Begin()) return;
  count = std::min(count, D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE);
  // viewport_ describes GL's state only if the last call set exactly one viewport, which is what
  // oneViewport_ records. After a call with two, the next single viewport is sent even if it
  // equals the stored one.
  if (count == 1 && oneViewport_ && !forceState_ && std::memcmp(&viewports[0], &viewport_, sizeof viewport_) == 0) {
    return;
  }
  oneViewport_ = count == 1;
  if (count == 1) viewport_ = viewports[0];
  for (UINT i = 0; i < count; ++i) {
    const D3D11_VIEWPORT& v = viewports[i];
    gl.ViewportIndexedf(i, v.TopLeftX, v.TopLeftY, v.Width, v.Height);
    gl.DepthRangeIndexed(i, v.MinDepth, v.MaxDepth);
  }
}

void ID3D11DeviceContext::OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views,
                                             ID3D11DepthStencilView* depthView) {
  if (!Begin()) return;
  count = std::min(count, D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT);
  // Slots from count upward are compared with null, because Direct3D unbinds the targets a call
  // leaves out. Binding one target after two is therefore a change, even when the first stays the
  // same.
  bool same = !forceState_ && depthView == depthTarget_.Get();
  for (UINT i = 0; i < D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT && same; ++i) {
    same = renderTargets_[i].Get() == (i < count ? views[i] : nullptr);
  }
  if (same) return;
  for (UINT i = 0; i < D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT; ++i) {
    renderTargets_[i] = i < count ? views[i] : nullptr;
    // The new target wins over a shader resource on the same texture, which is dropped. It does
    // not come back when the target is later replaced; the caller has to set it again.
    // PSSetShaderResources guards the opposite order.
    if (renderTargets_[i]) UnbindResourcesOf(renderTargets_[i]->texture_.Get());
  }
  depthTarget_ = depthView;
  if (depthView) UnbindResourcesOf(depthView->texture_.Get());
  ApplyTargets();
}

void ID3D11DeviceContext::OMSetBlendState(ID3D11BlendState* state, const FLOAT blendFactor[4], UINT) {
  FLOAT factor[4];
  // A null factor means 1 in all four channels. It is filled in before the comparison, so null and
  // an explicit array of ones count as the same state.
  for (int i = 0; i < 4; ++i) factor[i] = blendFactor ? blendFactor[i] : 1.0f;
  if (!forceState_ && state == blendState_.Get() && std::memcmp(factor, blendFactor_, sizeof factor) == 0) return;
  blendState_ = state;
  std::memcpy(blendFactor_, factor, sizeof factor);
  ApplyBlend();
}

void ID3D11DeviceContext::OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencilRef) {
  if (!forceState_ && state == depthStencilState_.Get() && stencilRef == stencilRef_) return;
  depthStencilState_ = state;
  stencilRef_ = stencilRef;
  ApplyDepthStencil();
}

// Sends the whole blend state, also when only the factor changed. The clears call it too, to
// restore the colour mask they opened, so it must work from the recorded state alone.
void ID3D11DeviceContext::ApplyBlend() {
  if (!Begin()) return;
  D3D11_BLEND_DESC desc = DefaultBlend();
  if (blendState_) blendState_->GetDesc(&desc);
  for (GLuint i = 0; i < D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT; ++i) {
    // Without independent blending, entry 0 applies to all eight targets and the other entries are
    // ignored.
    const D3D11_RENDER_TARGET_BLEND_DESC& rt = desc.RenderTarget[desc.IndependentBlendEnable ? i : 0];
    if (rt.BlendEnable) {
      gl.Enablei(GL_BLEND, i);
    } else {
      gl.Disablei(GL_BLEND, i);
    }
    gl.BlendFuncSeparatei(i, GlBlend(rt.SrcBlend), GlBlend(rt.DestBlend), GlBlend(rt.SrcBlendAlpha),
                          GlBlend(rt.DestBlendAlpha));
    gl.BlendEquationSeparatei(i, GlBlendOp(rt.BlendOp), GlBlendOp(rt.BlendOpAlpha));
    // The bits are red 1, green 2, blue 4 and alpha 8, so a mask of 7 writes colour and leaves
    // alpha as it is.
    const UINT mask = rt.RenderTargetWriteMask;
    gl.ColorMaski(i, (mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
  }
  gl.BlendColor(blendFactor_[0], blendFactor_[1], blendFactor_[2], blendFactor_[3]);
}

void ID3D11DeviceContext::ApplyDepthStencil() {
  if (!Begin()) return;
  D3D11_DEPTH_STENCIL_DESC desc = DefaultDepthStencil();
  if (depthStencilState_) depthStencilState_->GetDesc(&desc);
  if (desc.DepthEnable) {
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GlCompare(desc.DepthFunc));
  } else {
    gl.Disable(GL_DEPTH_TEST);
  }
  // The mask also governs GL's clears, which is why ClearDepthStencilView opens it and then calls
  // this method to set it back.
  gl.DepthMask(desc.DepthEnable && desc.DepthWriteMask == D3D11_DEPTH_WRITE_MASK_ALL);
  if (!desc.StencilEnable) {
    gl.Disable(GL_STENCIL_TEST);
    // The functions, operations and masks of an earlier state may stay in GL, as they have no
    // effect on draws while the test is off. They are all set again when a state turns it on.
    return;
  }
  gl.Enable(GL_STENCIL_TEST);
  // The stencil buffer has 8 bits, so only the low byte counts: a reference of 0x1FF compares as
  // 0xFF.
  const GLint ref = static_cast<GLint>(stencilRef_ & 0xFF);
  for (const auto& [face, ops] : {std::pair{GLenum{GL_FRONT}, desc.FrontFace}, std::pair{GLenum{GL_BACK}, desc.BackFace}}) {
    gl.StencilFuncSeparate(face, GlCompare(ops.StencilFunc), ref, desc.StencilReadMask);
    gl.StencilOpSeparate(face, GlStencilOp(ops.StencilFailOp), GlStencilOp(ops.StencilDepthFailOp),
                         GlStencilOp(ops.StencilPassOp));
    gl.StencilMaskSeparate(face, desc.StencilWriteMask);
  }
}

void ID3D11DeviceContext::ApplyRasterizer() {
  if (!Begin()) return;
  D3D11_RASTERIZER_DESC desc = DefaultRasterizer();
  if (rasterizerState_) rasterizerState_->GetDesc(&desc);
  gl.PolygonMode(GL_FRONT_AND_BACK, desc.FillMode == D3D11_FILL_WIREFRAME ? GL_LINE : GL_FILL);
  if (desc.CullMode == D3D11_CULL_NONE) {
    gl.Disable(GL_CULL_FACE);
  } else {
    gl.Enable(GL_CULL_FACE);
    // Culling names the side and FrontFace below decides which winding is that side, so the two
    // settings must come from the same description.
    gl.CullFace(desc.CullMode == D3D11_CULL_FRONT ? GL_FRONT : GL_BACK);
  }
  gl.FrontFace(desc.FrontCounterClockwise ? kCounterClockwiseFront : kClockwiseFront);
  const bool bias = desc.DepthBias != 0 || desc.SlopeScaledDepthBias != 0.0f;
  // GL switches the offset separately for filled, line and point rendering. All three are set so
  // that the bias also holds in wireframe mode.
  for (GLenum mode : {GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT}) {
    if (bias) {
      gl.Enable(mode);
    } else {
      gl.Disable(mode);
    }
  }
  // GL takes the slope factor first and the constant units second.
  gl.PolygonOffset(desc.SlopeScaledDepthBias, static_cast<GLfloat>(desc.DepthBias));
  // The switches are opposites: GL clips at the near and far planes unless depth clamping is on,
  // so turning Direct3D's depth clip off means turning the clamp on.
  if (desc.DepthClipEnable) {
    gl.Disable(GL_DEPTH_CLAMP);
  } else {
    gl.Enable(GL_DEPTH_CLAMP);
  }
}

// Writes all eight colour attachments and the depth attachment, so nothing of the previous set
// stays attached. An empty slot gets texture 0 and GL_NONE as its draw buffer, which keeps shader
// output n matched to target n: targets in slots 0 and 2 leave output 1 discarded.
void ID3D11DeviceContext::ApplyTargets() {
  GLenum drawBuffers[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT];
  for (UINT i = 0; i < D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT; ++i) {
    const GLuint texture = renderTargets_[i] ? renderTargets_[i]->texture_->glName_ : 0;
    gl.NamedFramebufferTexture(framebuffer_, GL_COLOR_ATTACHMENT0 + i, texture, 0);
    drawBuffers[i] = texture ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
  }
  gl.NamedFramebufferDrawBuffers(framebuffer_, D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT, drawBuffers);
  gl.NamedFramebufferTexture(framebuffer_, GL_DEPTH_STENCIL_ATTACHMENT,
                             depthTarget_ ? depthTarget_->texture_->glName_ : 0, 0);
}

// Compares the resources behind the views, since two different views of one texture conflict just
// as one view used twice does.
bool ID3D11DeviceContext::IsBoundAsTarget(const ID3D11Resource* resource) const {
  for (const auto& view : renderTargets_) {
    if (view && view->texture_.Get() == resource) return true;
  }
  return depthTarget_ && depthTarget_->texture_.Get() == resource;
}

// Clears the recorded slots only. The texture unit itself changes in ApplyShaderResources, which
// runs before the next draw and so before the texture is written as a target.
void ID3D11DeviceContext::UnbindResourcesOf(const ID3D11Resource* resource) {
  for (UINT i = 0; i < D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT; ++i) {
    if (shaderResources_[i] && shaderResources_[i]->texture_.Get() == resource) {
      shaderResources_[i].Reset();
      shaderResourcesDirty_ = true;
    }
  }
}

void ID3D11DeviceContext::ApplyInputLayout() {
  if (!inputLayoutDirty_) return;
  inputLayoutDirty_ = false;
  // Attributes of the previous layout are switched off first. A layout with two attributes after
  // one with four would otherwise leave two enabled, reading from slots the new shader does not
  // use.
  for (UINT location : enabledAttributes_) gl.DisableVertexArrayAttrib(vertexArray_, location);
  enabledAttributes_.clear();
  if (!inputLayout_) return;
  for (const ID3D11InputLayout::Attribute& a : inputLayout_->attributes_) {
    gl.EnableVertexArrayAttrib(vertexArray_, a.location);
    // The offset here is that of the attribute inside one vertex. The buffer, its start and the
    // stride belong to the slot and come from IASetVertexBuffers, so layouts and buffers can
    // change independently.
    gl.VertexArrayAttribFormat(vertexArray_, a.location, a.size, a.type, a.normalized, a.offset);
    gl.VertexArrayAttribBinding(vertexArray_, a.location, a.slot);
    // The divisor belongs to the slot, not the attribute. Attributes that share a slot must agree
    // on it, as the last one written wins.
    gl.VertexArrayBindingDivisor(vertexArray_, a.slot, a.divisor);
    enabledAttributes_.push_back(a.location);
  }
}

void ID3D11DeviceContext::Draw(UINT vertexCount, UINT startVertex) {
  GLenum mode = GL_NONE;
  // Every reason to skip the draw is tested before the deferred state is applied, so a skipped
  // draw leaves the dirty flags set for the next one. A pixel shader is not required, which allows
  // draws that only write depth.
  if (!GlTopology(topology_, mode) || !Begin() || vertexCount == 0 || !vertexShader_) return;
  ApplyInputLayout();
  ApplyShaderResources();
  gl.DrawArrays(mode, static_cast<GLint>(startVertex), static_cast<GLsizei>(vertexCount));
}

void ID3D11DeviceContext::DrawIndexed(UINT indexCount, UINT startIndex, INT baseVertex) {
  GLenum mode = GL_NONE;
  if (!GlTopology(topology_, mode) || !Begin() || indexCount == 0 || !vertexShader_ || !indexBuffer_) return;
  ApplyInputLayout();
  ApplyShaderResources();
  const bool wide = indexFormat_ == DXGI_FORMAT_R32_UINT;
  // With an index buffer attached, GL reads the pointer argument as a byte offset into it. An
  // offset of 64 and start index 6 with 16-bit indices give 64 + 6 * 2 = 76. The multiplication is
  // done in pointer width so that a large start index does not wrap at 32 bits.
  const std::uintptr_t offset = indexOffset_ + std::uintptr_t{startIndex} * (wide ? 4 : 2);
  gl.DrawElementsBaseVertex(mode, static_cast<GLsizei>(indexCount), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                            reinterpret_cast<const void*>(offset), baseVertex);
}

void ID3D11DeviceContext::ClearRenderTargetView(ID3D11RenderTargetView* view, const FLOAT color[4]) {
  if (!view || !Begin()) return;
  // A separate framebuffer lets a view be cleared without being bound as a target, and leaves the
  // attachments used for drawing untouched.
  const GLuint fbo = core_->clearFramebuffer;
  gl.NamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, view->texture_->glName_, 0);
  const GLenum drawBuffer = GL_COLOR_ATTACHMENT0;
  gl.NamedFramebufferDrawBuffers(fbo, 1, &drawBuffer);
  // GL applies the colour mask to clears, Direct3D does not. Without this, a blend state that
  // masks out alpha would leave the old alpha in place.
  gl.ColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.ClearNamedFramebufferfv(fbo, GL_COLOR, 0, color);
  // Detached so that the shared framebuffer does not keep the storage of a texture alive after its
  // name is deleted.
  gl.NamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, 0, 0);
  ApplyBlend();  // the write mask
}

void ID3D11DeviceContext::ClearDepthStencilView(ID3D11DepthStencilView* view, UINT clearFlags, FLOAT depth,
                                                std::uint8_t stencil) {
  if (!view || (clearFlags & (D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL)) == 0 || !Begin()) return;
  const GLuint fbo = core_->clearFramebuffer;
  gl.NamedFramebufferTexture(fbo, GL_DEPTH_STENCIL_ATTACHMENT, view->texture_->glName_, 0);
  const GLenum none = GL_NONE;
  // There is no colour attachment here, so colour output is switched off; an earlier colour clear
  // may have left attachment 0 selected.
  gl.NamedFramebufferDrawBuffers(fbo, 1, &none);
  gl.DepthMask(GL_TRUE);
  gl.StencilMaskSeparate(GL_FRONT_AND_BACK, 0xFF);
  depth = std::clamp(depth, 0.0f, 1.0f);
  const GLint s = stencil;
  if ((clearFlags & D3D11_CLEAR_DEPTH) && (clearFlags & D3D11_CLEAR_STENCIL)) {
    // Both parts go in one call when both are asked for. Otherwise only the requested part is
    // cleared and the other keeps its contents.
    gl.ClearNamedFramebufferfi(fbo, GL_DEPTH_STENCIL, 0, depth, s);
  } else if (clearFlags & D3D11_CLEAR_DEPTH) {
    gl.ClearNamedFramebufferfv(fbo, GL_DEPTH, 0, &depth);
  } else {
    gl.ClearNamedFramebufferiv(fbo, GL_STENCIL, 0, &s);
  }
  gl.NamedFramebufferTexture(fbo, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
  ApplyDepthStencil();  // the write masks
}

void ID3D11DeviceContext1::ClearView(ID3D11View* view, const FLOAT color[4], const D3D11_RECT* rects, UINT count) {
  auto* target = dynamic_cast<ID3D11RenderTargetView*>(view);
  // Views other than render target views are ignored, since the cast gives null for them. A count
  // without rectangles is refused, while a count of 0 means the whole view.
  if (!target || (count != 0 && !rects) || !Begin()) return;
  if (count == 0) {
    ClearRenderTargetView(target, color);
    return;
  }
  D3D11_TEXTURE2D_DESC desc;
  target->texture_->GetDesc(&desc);
  const GLuint fbo = core_->clearFramebuffer;
  gl.NamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, target->texture_->glName_, 0);
  const GLenum drawBuffer = GL_COLOR_ATTACHMENT0;
  gl.NamedFramebufferDrawBuffers(fbo, 1, &drawBuffer);
  gl.ColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // Scissoring limits a clear to the rectangle. It has to be off again at the end, because
  // ClearRenderTargetView and the draws rely on it being off.
  gl.Enable(GL_SCISSOR_TEST);
  for (UINT i = 0; i < count; ++i) {
    // Rows count from the top in GL's window coordinates too, since row 0 is the top.
    const LONG left = std::max<LONG>(rects[i].left, 0);
    const LONG top = std::max<LONG>(rects[i].top, 0);
    const LONG right = std::min<LONG>(rects[i].right, static_cast<LONG>(desc.Width));
    const LONG bottom = std::min<LONG>(rects[i].bottom, static_cast<LONG>(desc.Height));
    // Clipping can leave nothing, and a negative size would be an error in GL. A rectangle from -5
    // to 10 becomes left 0 and width 10; one wholly outside the texture is skipped.
    if (left >= right || top >= bottom) continue;
    gl.Scissor(left, top, right - left, bottom - top);
    gl.ClearNamedFramebufferfv(fbo, GL_COLOR, 0, color);
  }
  gl.Disable(GL_SCISSOR_TEST);
  gl.NamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, 0, 0);
  ApplyBlend();
}

namespace {

// A buffer is described as a single row: width and rowPitch are its size in bytes, height and rows
// are 1, and info keeps its default values. For block-compressed formats, rows counts rows of
// blocks rather than of texels.
struct SubresourceShape {
  FormatInfo info;
  UINT width = 0, height = 0;  // of the level, in texels
  UINT rowPitch = 0, rows = 0;
};

// The level a subresource index names and its packed layout; false for an index out of range.
bool ShapeOf(ID3D11Resource* resource, UINT subresource, SubresourceShape& shape) {
  D3D11_RESOURCE_DIMENSION dimension;
  resource->GetType(&dimension);
  if (dimension == D3D11_RESOURCE_DIMENSION_BUFFER) {
    D3D11_BUFFER_DESC desc;
    static_cast<ID3D11Buffer*>(resource)->GetDesc(&desc);
    shape.width = shape.rowPitch = desc.ByteWidth;
    shape.height = shape.rows = 1;
    return subresource == 0;
  }
  D3D11_TEXTURE2D_DESC desc;
  static_cast<ID3D11Texture2D*>(resource)->GetDesc(&desc);
  // The index is used directly as the mip level. Each level halves the size but never goes below
  // 1: level 7 of a 256 by 64 texture is 2 by 1.
  if (subresource >= desc.MipLevels) return false;
  shape.info = GetFormatInfo(desc.Format);
  shape.width = std::max(1u, desc.Width >> subresource);
  shape.height = std::max(1u, desc.Height >> subresource);
  shape.rowPitch = RowPitch(shape.info, shape.width);
  shape.rows = RowCount(shape.info, shape.height);
  return true;
}

}  // namespace

HRESULT ID3D11DeviceContext::Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP mapType, UINT,
                                 D3D11_MAPPED_SUBRESOURCE* mapped) {
  SubresourceShape shape;
  // The mapped flag belongs to the whole resource, so a second level cannot be mapped until the
  // first is unmapped.
  if (!resource || !mapped || resource->mapped_ || !ShapeOf(resource, subresource, shape)) return E_INVALIDARG;
  const bool buffer = resource->dimension_ == D3D11_RESOURCE_DIMENSION_BUFFER;
  UINT cpu = 0;
  if (buffer) {
    D3D11_BUFFER_DESC desc;
    static_cast<ID3D11Buffer*>(resource)->GetDesc(&desc);
    cpu = desc.CPUAccessFlags;
  } else {
    D3D11_TEXTURE2D_DESC desc;
    static_cast<ID3D11Texture2D*>(resource)->GetDesc(&desc);
    cpu = desc.CPUAccessFlags;
  }
  bool allowed = false;
  // Dynamic resources can only be written, and textures among them only with discard. Staging
  // resources follow their CPU access flags, and READ_WRITE needs both. Resources of any other
  // usage cannot be mapped.
  if (resource->usage_ == D3D11_USAGE_DYNAMIC) {
    allowed = mapType == D3D11_MAP_WRITE_DISCARD || (buffer && mapType == D3D11_MAP_WRITE_NO_OVERWRITE);
  } else if (resource->usage_ == D3D11_USAGE_STAGING) {
    const bool read = mapType == D3D11_MAP_READ || mapType == D3D11_MAP_READ_WRITE;
    const bool write = mapType == D3D11_MAP_WRITE || mapType == D3D11_MAP_READ_WRITE;
    allowed = (read || write) && (!read || (cpu & D3D11_CPU_ACCESS_READ)) && (!write || (cpu & D3D11_CPU_ACCESS_WRITE));
  }
  if (!allowed) return E_INVALIDARG;
  resource->mapped_ = true;
  resource->discardOnUnmap_ = mapType == D3D11_MAP_WRITE_DISCARD;
  // The pointer leads into the resource's own CPU memory, so no GL call is made and nothing waits
  // for the GPU. It must not be used after Unmap, which may upload these bytes.
  mapped->pData = resource->memory_.data() + resource->offsets_[subresource];
  mapped->RowPitch = shape.rowPitch;
  mapped->DepthPitch = shape.rowPitch * shape.rows;
  return S_OK;
}

void ID3D11DeviceContext::Unmap(ID3D11Resource* resource, UINT subresource) {
  if (!resource || !resource->mapped_) return;
  // Cleared before the checks that can return early, so the resource can be mapped again even if
  // the upload is skipped.
  resource->mapped_ = false;
  // Staging resources live in CPU memory alone; their bytes reach GL through CopyResource.
  if (resource->usage_ != D3D11_USAGE_DYNAMIC || !Begin()) return;
  SubresourceShape shape;
  if (!ShapeOf(resource, subresource, shape)) return;
  if (resource->dimension_ == D3D11_RESOURCE_DIMENSION_BUFFER) {
    // Draws still queued read the storage they were given. Writing into it would make the
    // driver wait for them (a software rasterizer finishes the whole frame so far), so a
    // discarding Map gets new storage, as Direct3D renames a discarded buffer; the new
    // storage is made with the bytes in one call.
    if (resource->discardOnUnmap_) {
      gl.NamedBufferData(resource->glName_, shape.rowPitch, resource->memory_.data(), GL_STREAM_DRAW);
    } else {
      // A Map without discard keeps the present storage. The whole buffer is sent, however little
      // was written, and memory_ still holds the earlier bytes for the parts left alone.
      gl.NamedBufferSubData(resource->glName_, 0, shape.rowPitch, resource->memory_.data());
    }
  } else {
    UploadTexture(resource->glName_, shape.info, subresource, 0, 0, shape.width, shape.height,
                  resource->memory_.data() + resource->offsets_[subresource], shape.rowPitch);
  }
}

void ID3D11DeviceContext::UpdateSubresource(ID3D11Resource* resource, UINT subresource, const D3D11_BOX* box,
                                            const void* data, UINT rowPitch, UINT) {
  SubresourceShape shape;
  // Only default-usage resources are updated this way; dynamic ones go through Map and immutable
  // ones never change.
  if (!resource || !data || resource->usage_ != D3D11_USAGE_DEFAULT || !ShapeOf(resource, subresource, shape) ||
      shape.info.depth || !Begin()) {
    return;
  }
  // The box is in bytes for a buffer and in texels for a texture. For a buffer, left 16 and right
  // 80 with top 0 and bottom 1 write 64 bytes at offset 16. The data pointer is the first byte of
  // the box, not of the resource.
  D3D11_BOX b = box ? *box : D3D11_BOX{0, 0, 0, shape.width, shape.height, 1};
  if (b.left >= b.right || b.top >= b.bottom || b.right > shape.width || b.bottom > shape.height) return;
  if (resource->dimension_ == D3D11_RESOURCE_DIMENSION_BUFFER) {
    gl.NamedBufferSubData(resource->glName_, b.left, b.right - b.left, data);
    return;
  }
  // Compressed formats store blocks of 4 by 4 texels, so a box has to start on a block corner:
  // left 8 is accepted, left 6 is not.
  if (shape.info.compressed && (b.left % 4 != 0 || b.top % 4 != 0)) return;
  UploadTexture(resource->glName_, shape.info, subresource, b.left, b.top, b.right - b.left, b.bottom - b.top, data,
                rowPitch);
}

void ID3D11DeviceContext::CopyResource(ID3D11Resource* destination, ID3D11Resource* source) {
  if (!destination || !source || destination == source || destination->dimension_ != source->dimension_ ||
      destination->usage_ == D3D11_USAGE_IMMUTABLE || !Begin()) {
    return;
  }
  ID3D11Resource* dst = destination;
  ID3D11Resource* src = source;
  if (dst->dimension_ == D3D11_RESOURCE_DIMENSION_BUFFER) {
    D3D11_BUFFER_DESC dd, sd;
    static_cast<ID3D11Buffer*>(dst)->GetDesc(&dd);
    static_cast<ID3D11Buffer*>(src)->GetDesc(&sd);
    if (dd.ByteWidth != sd.ByteWidth) return;
    const GLsizeiptr size = dd.ByteWidth;
    // A resource without a GL name exists only in memory_. That gives four cases: GL to GL, GL
    // read back to memory, memory uploaded to GL, and memory to memory. The read-back waits until
    // GL has finished writing the source, so a later Map for reading finds complete data.
    if (src->glName_ && dst->glName_) {
      gl.CopyNamedBufferSubData(src->glName_, dst->glName_, 0, 0, size);
    } else if (src->glName_) {
      gl.GetNamedBufferSubData(src->glName_, 0, size, dst->memory_.data());
    } else if (dst->glName_) {
      gl.NamedBufferSubData(dst->glName_, 0, size, src->memory_.data());
    } else {
      dst->memory_ = src->memory_;
    }
    // A dynamic buffer's next Map without discard starts from what it now holds.
    if (dst->glName_ && !dst->memory_.empty()) gl.GetNamedBufferSubData(dst->glName_, 0, size, dst->memory_.data());
    return;
  }
  D3D11_TEXTURE2D_DESC dd, sd;
  static_cast<ID3D11Texture2D*>(dst)->GetDesc(&dd);
  static_cast<ID3D11Texture2D*>(src)->GetDesc(&sd);
  // Nothing is scaled or converted, so the descriptions must match. The layout computed for the
  // destination then holds for the source as well.
  if (dd.Width != sd.Width || dd.Height != sd.Height || dd.MipLevels != sd.MipLevels || dd.Format != sd.Format) return;
  for (UINT level = 0; level < dd.MipLevels; ++level) {
    SubresourceShape shape;
    ShapeOf(dst, level, shape);
    if (src->glName_ && dst->glName_) {
      gl.CopyImageSubData(src->glName_, GL_TEXTURE_2D, static_cast<GLint>(level), 0, 0, 0, dst->glName_, GL_TEXTURE_2D,
                          static_cast<GLint>(level), 0, 0, 0, static_cast<GLsizei>(shape.width),
                          static_cast<GLsizei>(shape.height), 1);
    } else if (src->glName_) {
      // Each level is written at its own offset with the same row pitch that Map reports, so the
      // caller can read it directly after mapping.
      DownloadTexture(src->glName_, shape.info, level, shape.width, shape.height,
                      dst->memory_.data() + dst->offsets_[level], std::size_t{shape.rowPitch} * shape.rows);
    } else if (dst->glName_) {
      if (shape.info.depth) {
        ReportLayerMessage("copies into a depth-stencil texture are not carried");
        return;
      }
      UploadTexture(dst->glName_, shape.info, level, 0, 0, shape.width, shape.height,
                    src->memory_.data() + src->offsets_[level], shape.rowPitch);
    } else {
      dst->memory_ = src->memory_;
    }
  }
}

}  // namespace zov::platform::d3d11

/*
 * Keeps the set of OpenGL functions in one macro list and turns it into a table of function
 * pointers, called as `gl.Enable(...)`. GlFunctions.cpp expands the same list to look up each
 * function by name and to build the timing thunks, so declaration, loading and timing cannot drift
 * apart. The pointers in `gl` are null until LoadGlFunctions first succeeds, which needs a current
 * context, and a failed load leaves the table as it was. Afterwards `gl` holds either the driver's
 * own pointers or the thunks, and callers use both the same way.
 */
#pragma once
// The OpenGL 4.5 core entry points the layer calls, loaded once through SDL.

#include <GL/glcorearb.h>

#ifndef GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
// glcorearb.h covers core and ARB names, while S3TC is an EXT extension, so the constants may be
// absent. The guard tests this one name for all three, so they have to stay together.
// GetFormatInfo uses this RGBA variant for BC1, whose blocks can hold transparent texels.
#define GL_COMPRESSED_RGBA_S3TC_DXT1_EXT 0x83F1
// BC2 in Direct3D's naming: the same colour scheme in 16-byte blocks, with an explicit 4-bit alpha
// for each texel.
#define GL_COMPRESSED_RGBA_S3TC_DXT3_EXT 0x83F2
// BC3 in Direct3D's naming: also 16 bytes a block, but alpha is interpolated between two end
// values stored in the block.
#define GL_COMPRESSED_RGBA_S3TC_DXT5_EXT 0x83F3
#endif

namespace zov::platform::d3d11 {

// Each row gives a pointer type from glcorearb.h and the function's name without its gl prefix,
// which the loader puts back: GetStringi is looked up as "glGetStringi". A new function needs only
// a new row, but every row is required: if SDL returns null for one, LoadGlFunctions fails and
// DeviceCore::Create returns null. The type has to belong to the named function, because the
// loader's reinterpret_cast hides a mismatch. Rows carry no semicolon, since X supplies its own,
// and each line but the last ends in a backslash.
#define ZOV_GL_FUNCTIONS(X)                                              \
  X(PFNGLGETSTRINGPROC, GetString)                                       \
  X(PFNGLGETSTRINGIPROC, GetStringi)                                     \
  X(PFNGLGETINTEGERVPROC, GetIntegerv)                                   \
  X(PFNGLGETERRORPROC, GetError)                                         \
  X(PFNGLENABLEPROC, Enable)                                             \
  X(PFNGLDISABLEPROC, Disable)                                           \
  X(PFNGLENABLEIPROC, Enablei)                                           \
  X(PFNGLDISABLEIPROC, Disablei)                                         \
  X(PFNGLCLIPCONTROLPROC, ClipControl)                                   \
  X(PFNGLPROVOKINGVERTEXPROC, ProvokingVertex)                           \
  X(PFNGLFRONTFACEPROC, FrontFace)                                       \
  X(PFNGLCULLFACEPROC, CullFace)                                         \
  X(PFNGLPOLYGONMODEPROC, PolygonMode)                                   \
  X(PFNGLPOLYGONOFFSETPROC, PolygonOffset)                               \
  X(PFNGLVIEWPORTINDEXEDFPROC, ViewportIndexedf)                         \
  X(PFNGLDEPTHRANGEINDEXEDPROC, DepthRangeIndexed)                       \
  X(PFNGLSCISSORPROC, Scissor)                                           \
  X(PFNGLCOLORMASKIPROC, ColorMaski)                                     \
  X(PFNGLDEPTHMASKPROC, DepthMask)                                       \
  X(PFNGLDEPTHFUNCPROC, DepthFunc)                                       \
  X(PFNGLSTENCILFUNCSEPARATEPROC, StencilFuncSeparate)                   \
  X(PFNGLSTENCILOPSEPARATEPROC, StencilOpSeparate)                       \
  X(PFNGLSTENCILMASKSEPARATEPROC, StencilMaskSeparate)                   \
  X(PFNGLBLENDFUNCSEPARATEIPROC, BlendFuncSeparatei)                     \
  X(PFNGLBLENDEQUATIONSEPARATEIPROC, BlendEquationSeparatei)             \
  X(PFNGLBLENDCOLORPROC, BlendColor)                                     \
  X(PFNGLPIXELSTOREIPROC, PixelStorei)                                   \
  X(PFNGLCREATEBUFFERSPROC, CreateBuffers)                               \
  X(PFNGLNAMEDBUFFERSTORAGEPROC, NamedBufferStorage)                     \
  X(PFNGLNAMEDBUFFERDATAPROC, NamedBufferData)                           \
  X(PFNGLNAMEDBUFFERSUBDATAPROC, NamedBufferSubData)                     \
  X(PFNGLGETNAMEDBUFFERSUBDATAPROC, GetNamedBufferSubData)               \
  X(PFNGLCOPYNAMEDBUFFERSUBDATAPROC, CopyNamedBufferSubData)             \
  X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                               \
  X(PFNGLBINDBUFFERBASEPROC, BindBufferBase)                             \
  X(PFNGLCREATETEXTURESPROC, CreateTextures)                             \
  X(PFNGLTEXTURESTORAGE2DPROC, TextureStorage2D)                         \
  X(PFNGLTEXTURESUBIMAGE2DPROC, TextureSubImage2D)                       \
  X(PFNGLCOMPRESSEDTEXTURESUBIMAGE2DPROC, CompressedTextureSubImage2D)   \
  X(PFNGLGETTEXTURESUBIMAGEPROC, GetTextureSubImage)                     \
  X(PFNGLGETCOMPRESSEDTEXTURESUBIMAGEPROC, GetCompressedTextureSubImage) \
  X(PFNGLCOPYIMAGESUBDATAPROC, CopyImageSubData)                         \
  X(PFNGLDELETETEXTURESPROC, DeleteTextures)                             \
  X(PFNGLBINDTEXTUREUNITPROC, BindTextureUnit)                           \
  X(PFNGLCREATESAMPLERSPROC, CreateSamplers)                             \
  X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)                       \
  X(PFNGLSAMPLERPARAMETERFPROC, SamplerParameterf)                       \
  X(PFNGLSAMPLERPARAMETERFVPROC, SamplerParameterfv)                     \
  X(PFNGLDELETESAMPLERSPROC, DeleteSamplers)                             \
  X(PFNGLBINDSAMPLERPROC, BindSampler)                                   \
  X(PFNGLCREATEFRAMEBUFFERSPROC, CreateFramebuffers)                     \
  X(PFNGLNAMEDFRAMEBUFFERTEXTUREPROC, NamedFramebufferTexture)           \
  X(PFNGLNAMEDFRAMEBUFFERDRAWBUFFERSPROC, NamedFramebufferDrawBuffers)   \
  X(PFNGLNAMEDFRAMEBUFFERREADBUFFERPROC, NamedFramebufferReadBuffer)     \
  X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                           \
  X(PFNGLBLITNAMEDFRAMEBUFFERPROC, BlitNamedFramebuffer)                 \
  X(PFNGLCLEARNAMEDFRAMEBUFFERFVPROC, ClearNamedFramebufferfv)           \
  X(PFNGLCLEARNAMEDFRAMEBUFFERFIPROC, ClearNamedFramebufferfi)           \
  X(PFNGLCLEARNAMEDFRAMEBUFFERIVPROC, ClearNamedFramebufferiv)           \
  X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                     \
  X(PFNGLCREATEVERTEXARRAYSPROC, CreateVertexArrays)                     \
  X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                           \
  X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                     \
  X(PFNGLENABLEVERTEXARRAYATTRIBPROC, EnableVertexArrayAttrib)           \
  X(PFNGLDISABLEVERTEXARRAYATTRIBPROC, DisableVertexArrayAttrib)         \
  X(PFNGLVERTEXARRAYATTRIBFORMATPROC, VertexArrayAttribFormat)           \
  X(PFNGLVERTEXARRAYATTRIBBINDINGPROC, VertexArrayAttribBinding)         \
  X(PFNGLVERTEXARRAYVERTEXBUFFERPROC, VertexArrayVertexBuffer)           \
  X(PFNGLVERTEXARRAYBINDINGDIVISORPROC, VertexArrayBindingDivisor)       \
  X(PFNGLVERTEXARRAYELEMENTBUFFERPROC, VertexArrayElementBuffer)         \
  X(PFNGLCREATESHADERPROGRAMVPROC, CreateShaderProgramv)                 \
  X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                 \
  X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                       \
  X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                               \
  X(PFNGLGETPROGRAMINTERFACEIVPROC, GetProgramInterfaceiv)               \
  X(PFNGLGETPROGRAMRESOURCENAMEPROC, GetProgramResourceName)             \
  X(PFNGLGETPROGRAMRESOURCEIVPROC, GetProgramResourceiv)                 \
  X(PFNGLUNIFORMBLOCKBINDINGPROC, UniformBlockBinding)                   \
  X(PFNGLCREATEPROGRAMPIPELINESPROC, CreateProgramPipelines)             \
  X(PFNGLBINDPROGRAMPIPELINEPROC, BindProgramPipeline)                   \
  X(PFNGLUSEPROGRAMSTAGESPROC, UseProgramStages)                         \
  X(PFNGLDELETEPROGRAMPIPELINESPROC, DeleteProgramPipelines)             \
  X(PFNGLDRAWARRAYSPROC, DrawArrays)                                     \
  X(PFNGLDRAWELEMENTSBASEVERTEXPROC, DrawElementsBaseVertex)             \
  X(PFNGLFLUSHPROC, Flush)

// A plain set of pointers that is copied whole: LoadGlFunctions fills a local table and assigns it
// only when complete, so a partial load never reaches `gl`. The members must stay public and
// non-static, because the timing thunks take pointers to them as template arguments.
struct GlFunctions {
// X(PFNGLENABLEPROC, Enable) becomes `PFNGLENABLEPROC Enable = nullptr;`. The initializer makes an
// entry that has not been loaded a null pointer rather than an indeterminate one.
#define ZOV_GL_DECLARE(type, name) type name = nullptr;
  // Expands to one member per row. Members are reached by name, so the order of the rows does not
  // matter to callers, but source files that include this header must be rebuilt together when the
  // list changes, since the struct's layout changes with it.
  ZOV_GL_FUNCTIONS(ZOV_GL_DECLARE)
#undef ZOV_GL_DECLARE
};

// Filled by LoadGlFunctions while a context is current.
extern GlFunctions gl;

// Loads every entry point; false when one is missing. Called for every new context: SDL
// unloads the GL library once its last GL window is gone and may load it elsewhere later.
bool LoadGlFunctions();

}  // namespace zov::platform::d3d11

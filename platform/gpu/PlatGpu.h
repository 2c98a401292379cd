// The graphics device of the platform layer.
//
// One interface shaped like the device the engine was written against: an
// object that describes adapter 0 and creates the device, the device with
// its states, frame calls and queries, and its surfaces. Every number the
// engine passes through (render states, formats, pools, usages, FVFs,
// result codes) keeps its documented value. Two backends sit behind it:
// "gl" (OpenGL 3.3 core through SDL2) and "null" (no pixels; records every
// call for tests). Nothing above this header knows which one runs.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

using GpuResult = std::uint32_t;
using GpuFormat = std::uint32_t;

// Result codes.
inline constexpr GpuResult kGpuOk = 0x00000000;
inline constexpr GpuResult kGpuFalse = 0x00000001;
inline constexpr GpuResult kGpuErrFail = 0x80004005;
inline constexpr GpuResult kGpuErrOutOfMemory = 0x8007000E;
inline constexpr GpuResult kGpuErrInvalidArg = 0x80070057;
inline constexpr GpuResult kGpuErrOutOfVideoMemory = 0x8876017C;
inline constexpr GpuResult kGpuErrDriverInternal = 0x88760827;
inline constexpr GpuResult kGpuErrNotFound = 0x88760866;
inline constexpr GpuResult kGpuErrDeviceLost = 0x88760868;
inline constexpr GpuResult kGpuErrDeviceNotReset = 0x88760869;
inline constexpr GpuResult kGpuErrNotAvailable = 0x8876086A;
inline constexpr GpuResult kGpuErrInvalidDevice = 0x8876086B;
inline constexpr GpuResult kGpuErrInvalidCall = 0x8876086C;
inline constexpr GpuResult kGpuOkNoAutoGen = 0x0876086F;
inline bool GpuFailed(GpuResult r)
{
    return (r & 0x80000000u) != 0;
}

constexpr GpuFormat GpuFourCC(char a, char b, char c, char d)
{
    return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 | std::uint32_t(std::uint8_t(c)) << 16 |
           std::uint32_t(std::uint8_t(d)) << 24;
}

// Formats.
enum : GpuFormat {
    kFmtUnknown = 0,
    kFmtR8G8B8 = 20,
    kFmtA8R8G8B8 = 21,
    kFmtX8R8G8B8 = 22,
    kFmtR5G6B5 = 23,
    kFmtX1R5G5B5 = 24,
    kFmtA1R5G5B5 = 25,
    kFmtA4R4G4B4 = 26,
    kFmtR3G3B2 = 27,
    kFmtA8 = 28,
    kFmtA8R3G3B2 = 29,
    kFmtX4R4G4B4 = 30,
    kFmtA2B10G10R10 = 31,
    kFmtA8B8G8R8 = 32,
    kFmtX8B8G8R8 = 33,
    kFmtG16R16 = 34,
    kFmtA2R10G10B10 = 35,
    kFmtA16B16G16R16 = 36,
    kFmtA8P8 = 40,
    kFmtP8 = 41,
    kFmtL8 = 50,
    kFmtA8L8 = 51,
    kFmtA4L4 = 52,
    kFmtV8U8 = 60,
    kFmtL6V5U5 = 61,
    kFmtX8L8V8U8 = 62,
    kFmtQ8W8V8U8 = 63,
    kFmtV16U16 = 64,
    kFmtA2W10V10U10 = 67,
    kFmtD16Lockable = 70,
    kFmtD32 = 71,
    kFmtD15S1 = 73,
    kFmtD24S8 = 75,
    kFmtD24X8 = 77,
    kFmtD24X4S4 = 79,
    kFmtD16 = 80,
    kFmtL16 = 81,
    kFmtD32FLockable = 82,
    kFmtD24FS8 = 83,
    kFmtVertexData = 100,
    kFmtIndex16 = 101,
    kFmtIndex32 = 102,
    kFmtQ16W16V16U16 = 110,
    kFmtR16F = 111,
    kFmtG16R16F = 112,
    kFmtA16B16G16R16F = 113,
    kFmtR32F = 114,
    kFmtG32R32F = 115,
    kFmtA32B32G32R32F = 116,
    kFmtCxV8U8 = 117,
    kFmtUYVY = GpuFourCC('U', 'Y', 'V', 'Y'),
    kFmtR8G8_B8G8 = GpuFourCC('R', 'G', 'B', 'G'),
    kFmtYUY2 = GpuFourCC('Y', 'U', 'Y', '2'),
    kFmtG8R8_G8B8 = GpuFourCC('G', 'R', 'G', 'B'),
    kFmtDXT1 = GpuFourCC('D', 'X', 'T', '1'),
    kFmtDXT2 = GpuFourCC('D', 'X', 'T', '2'),
    kFmtDXT3 = GpuFourCC('D', 'X', 'T', '3'),
    kFmtDXT4 = GpuFourCC('D', 'X', 'T', '4'),
    kFmtDXT5 = GpuFourCC('D', 'X', 'T', '5'),
};

// Render states (the ones this layer gives a meaning to; every number
// below 255 is accepted and kept).
enum : std::uint32_t {
    kRsZEnable = 7,
    kRsFillMode = 8,
    kRsShadeMode = 9,
    kRsZWriteEnable = 14,
    kRsAlphaTestEnable = 15,
    kRsLastPixel = 16,
    kRsSrcBlend = 19,
    kRsDestBlend = 20,
    kRsCullMode = 22,
    kRsZFunc = 23,
    kRsAlphaRef = 24,
    kRsAlphaFunc = 25,
    kRsDitherEnable = 26,
    kRsAlphaBlendEnable = 27,
    kRsFogEnable = 28,
    kRsSpecularEnable = 29,
    kRsFogColor = 34,
    kRsFogTableMode = 35,
    kRsFogStart = 36,
    kRsFogEnd = 37,
    kRsFogDensity = 38,
    kRsRangeFogEnable = 48,
    kRsStencilEnable = 52,
    kRsTextureFactor = 60,
    kRsClipping = 136,
    kRsLighting = 137,
    kRsAmbient = 139,
    kRsFogVertexMode = 140,
    kRsColorVertex = 141,
    kRsLocalViewer = 142,
    kRsNormalizeNormals = 143,
    kRsDiffuseMaterialSource = 145,
    kRsSpecularMaterialSource = 146,
    kRsAmbientMaterialSource = 147,
    kRsEmissiveMaterialSource = 148,
    kRsPointSize = 154,
    kRsColorWriteEnable = 168,
    kRsBlendOp = 171,
    kRsScissorTestEnable = 174,
};
inline constexpr std::uint32_t kGpuStateCount = 255;

enum : std::uint32_t { kZbFalse = 0, kZbTrue = 1 };
enum : std::uint32_t { kCullNone = 1, kCullCW = 2, kCullCCW = 3 };
enum : std::uint32_t {
    kCmpNever = 1,
    kCmpLess = 2,
    kCmpEqual = 3,
    kCmpLessEqual = 4,
    kCmpGreater = 5,
    kCmpNotEqual = 6,
    kCmpGreaterEqual = 7,
    kCmpAlways = 8,
};
enum : std::uint32_t {
    kBlendZero = 1,
    kBlendOne = 2,
    kBlendSrcColor = 3,
    kBlendInvSrcColor = 4,
    kBlendSrcAlpha = 5,
    kBlendInvSrcAlpha = 6,
    kBlendDestAlpha = 7,
    kBlendInvDestAlpha = 8,
    kBlendDestColor = 9,
    kBlendInvDestColor = 10,
    kBlendSrcAlphaSat = 11,
};
// Fog formulas (FOGTABLEMODE, FOGVERTEXMODE); FOGSTART, FOGEND and
// FOGDENSITY carry floats as their bits.
enum : std::uint32_t { kFogNone = 0, kFogExp = 1, kFogExp2 = 2, kFogLinear = 3 };
// Where lighting takes a colour from (the *MATERIALSOURCE states).
enum : std::uint32_t { kMcsMaterial = 0, kMcsColor1 = 1, kMcsColor2 = 2 };

// Sampler states and their values.
enum : std::uint32_t {
    kSampAddressU = 1,
    kSampAddressV = 2,
    kSampBorderColor = 4,
    kSampMagFilter = 5,
    kSampMinFilter = 6,
    kSampMipFilter = 7
};
enum : std::uint32_t {
    kTexAddressWrap = 1,
    kTexAddressMirror = 2,
    kTexAddressClamp = 3,
    kTexAddressBorder = 4,
    kTexAddressMirrorOnce = 5,
};
// Texture filters, also the filters of StretchRect.
enum : std::uint32_t { kTexFilterNone = 0, kTexFilterPoint = 1, kTexFilterLinear = 2, kTexFilterAnisotropic = 3 };

// Texture-stage states and their values.
enum : std::uint32_t {
    kTssColorOp = 1,
    kTssColorArg1 = 2,
    kTssColorArg2 = 3,
    kTssAlphaOp = 4,
    kTssAlphaArg1 = 5,
    kTssAlphaArg2 = 6,
    kTssTexCoordIndex = 11,
    kTssColorArg0 = 26,
    kTssAlphaArg0 = 27,
    kTssResultArg = 28,
};
// Stage operations. A stage whose colour operation is kTopDisable ends the
// cascade; so does one that reads its texture while none is bound.
enum : std::uint32_t {
    kTopDisable = 1,
    kTopSelectArg1 = 2,
    kTopSelectArg2 = 3,
    kTopModulate = 4,
    kTopModulate2x = 5,
    kTopModulate4x = 6,
    kTopAdd = 7,
    kTopAddSigned = 8,
    kTopAddSigned2x = 9,
    kTopSubtract = 10,
    kTopAddSmooth = 11,
    kTopBlendDiffuseAlpha = 12,
    kTopBlendTextureAlpha = 13,
    kTopBlendFactorAlpha = 14,
    kTopBlendTextureAlphaPm = 15,
    kTopBlendCurrentAlpha = 16,
    kTopModulateAlphaAddColor = 18,
    kTopModulateColorAddAlpha = 19,
    kTopModulateInvAlphaAddColor = 20,
    kTopModulateInvColorAddAlpha = 21,
    kTopDotProduct3 = 24,
    kTopMultiplyAdd = 25,
    kTopLerp = 26,
};
// Stage arguments and their modifiers.
enum : std::uint32_t {
    kTaDiffuse = 0,
    kTaCurrent = 1,
    kTaTexture = 2,
    kTaTFactor = 3,
    kTaSpecular = 4,
    kTaTemp = 5,
    kTaSelectMask = 0xF,
    kTaComplement = 0x10,
    kTaAlphaReplicate = 0x20,
};

// Pools, usages, resource types, lock flags.
enum : std::uint32_t { kPoolDefault = 0, kPoolManaged = 1, kPoolSystemMem = 2, kPoolScratch = 3 };
enum : std::uint32_t {
    kUsageRenderTarget = 0x1,
    kUsageDepthStencil = 0x2,
    kUsageWriteOnly = 0x8,
    kUsageDynamic = 0x200,
    kUsageAutoGenMipmap = 0x400,
};
enum : std::uint32_t { kRtypeSurface = 1, kRtypeTexture = 3 };
enum : std::uint32_t { kMultiSampleNone = 0 };
enum : std::uint32_t { kLockDiscard = 0x2000 };

// Vertex formats and primitive types.
enum : std::uint32_t {
    kFvfXyz = 0x002,
    kFvfXyzRhw = 0x004,
    kFvfXyzB1 = 0x006,
    kFvfXyzB5 = 0x00E,
    kFvfXyzW = 0x4002,
    kFvfPositionMask = 0x400E,
    kFvfNormal = 0x010,
    kFvfPSize = 0x020,
    kFvfDiffuse = 0x040,
    kFvfSpecular = 0x080,
    kFvfTexCountMask = 0xF00,
    kFvfTexCountShift = 8,
    kFvfLastBetaUByte4 = 0x1000,
    kFvfLastBetaColor = 0x8000,
};
// The size of texture coordinate set n sits in two bits at 16 + 2n: 0 two
// floats, 1 three, 2 four, 3 one.
enum : std::uint32_t {
    kPtPointList = 1,
    kPtLineList = 2,
    kPtLineStrip = 3,
    kPtTriangleList = 4,
    kPtTriangleStrip = 5,
    kPtTriangleFan = 6,
};

// Clear flags, transforms, queries.
enum : std::uint32_t { kClearTarget = 0x1, kClearZBuffer = 0x2, kClearStencil = 0x4 };
enum : std::uint32_t { kTsView = 2, kTsProjection = 3, kTsWorld = 256 };
enum : std::uint32_t { kQueryEvent = 8, kQueryOcclusion = 9 };
enum : std::uint32_t { kIssueEnd = 1, kIssueBegin = 2 };
enum : std::uint32_t { kGetDataFlush = 1 };

// Device types and creation flags.
enum : std::uint32_t { kDevTypeHal = 1, kDevTypeRef = 2 };
enum : std::uint32_t {
    kCreateMultithreaded = 0x4,
    kCreatePureDevice = 0x10,
    kCreateSoftwareVertexProcessing = 0x20,
    kCreateHardwareVertexProcessing = 0x40,
    kCreateMixedVertexProcessing = 0x80,
};
enum : std::uint32_t { kSwapEffectDiscard = 1 };
enum : std::uint32_t { kPresentFlagLockableBackBuffer = 0x1 };
enum : std::uint32_t { kPresentIntervalOne = 0x1, kPresentIntervalImmediate = 0x80000000 };

// Capability bits.
enum : std::uint32_t {
    kDevCapsHwTransformAndLight = 0x10000,
    kDevCapsHwRasterization = 0x80000,
    kDevCapsPureDevice = 0x100000,
};
enum : std::uint32_t {
    kRasterDither = 0x1,
    kRasterAnisotropy = 0x20000,
    kRasterWBuffer = 0x40000,
    kRasterDepthBias = 0x4000000,
};
enum : std::uint32_t { kCaps2CanAutoGenMipmap = 0x40000000 };
enum : std::uint32_t {
    kCmpCapsNever = 0x1,
    kCmpCapsLess = 0x2,
    kCmpCapsEqual = 0x4,
    kCmpCapsLessEqual = 0x8,
    kCmpCapsGreater = 0x10,
    kCmpCapsNotEqual = 0x20,
    kCmpCapsGreaterEqual = 0x40,
    kCmpCapsAlways = 0x80,
};
enum : std::uint32_t {
    kBlendCapsZero = 0x1,
    kBlendCapsOne = 0x2,
    kBlendCapsSrcColor = 0x4,
    kBlendCapsInvSrcColor = 0x8,
    kBlendCapsSrcAlpha = 0x10,
    kBlendCapsInvSrcAlpha = 0x20,
    kBlendCapsDestAlpha = 0x40,
    kBlendCapsInvDestAlpha = 0x80,
    kBlendCapsDestColor = 0x100,
    kBlendCapsInvDestColor = 0x200,
    kBlendCapsSrcAlphaSat = 0x400,
    kBlendCapsBothSrcAlpha = 0x800,
    kBlendCapsBothInvSrcAlpha = 0x1000,
    kBlendCapsBlendFactor = 0x2000,
};
enum : std::uint32_t {
    kTexCapsPerspective = 0x1,
    kTexCapsPow2 = 0x2,
    kTexCapsSquareOnly = 0x20,
    kTexCapsCubeMap = 0x800,
    kTexCapsMipMap = 0x4000,
};
enum : std::uint32_t {
    kAddrCapsWrap = 0x1,
    kAddrCapsMirror = 0x2,
    kAddrCapsClamp = 0x4,
    kAddrCapsBorder = 0x8,
    kAddrCapsIndependentUV = 0x10,
    kAddrCapsMirrorOnce = 0x20,
};
enum : std::uint32_t {
    kStencilCapsKeep = 0x1,
    kStencilCapsZero = 0x2,
    kStencilCapsReplace = 0x4,
    kStencilCapsIncrSat = 0x8,
    kStencilCapsDecrSat = 0x10,
    kStencilCapsInvert = 0x20,
    kStencilCapsIncr = 0x40,
    kStencilCapsDecr = 0x80,
    kStencilCapsTwoSided = 0x100,
};

inline constexpr std::uint32_t GpuVertexShaderVersion(std::uint32_t major, std::uint32_t minor)
{
    return 0xFFFE0000u + (major << 8) + minor;
}
inline constexpr std::uint32_t GpuPixelShaderVersion(std::uint32_t major, std::uint32_t minor)
{
    return 0xFFFF0000u + (major << 8) + minor;
}

struct GpuDisplayMode {
    std::uint32_t width, height, refreshRate;
    GpuFormat format;
};

struct GpuAdapterIdentifier {
    char driver[512];
    char description[512];
    std::uint32_t driverVersionHigh, driverVersionLow;
    std::uint32_t whqlLevel;
};

// The device capabilities the engine reads.
struct GpuCaps {
    std::uint32_t deviceType;
    std::uint32_t caps2;
    std::uint32_t devCaps;
    std::uint32_t rasterCaps;
    std::uint32_t zCmpCaps;
    std::uint32_t srcBlendCaps;
    std::uint32_t destBlendCaps;
    std::uint32_t textureCaps;
    std::uint32_t textureAddressCaps;
    std::uint32_t maxTextureWidth, maxTextureHeight, maxTextureRepeat, maxTextureAspectRatio;
    std::uint32_t stencilCaps;
    float maxVertexW;
    float guardBandLeft, guardBandTop, guardBandRight, guardBandBottom;
    float maxPointSize;
    std::uint32_t maxPrimitiveCount, maxVertexIndex;
    std::uint32_t maxTextureBlendStages, maxSimultaneousTextures;
    std::uint32_t maxActiveLights, maxVertexBlendMatrices, maxVertexBlendMatrixIndex;
    std::uint32_t vertexShaderVersion, pixelShaderVersion, maxVertexShaderConst;
    std::uint32_t dynamicFlowControlDepth, staticFlowControlDepth;
};

struct GpuPresentParameters {
    std::uint32_t backBufferWidth, backBufferHeight;
    GpuFormat backBufferFormat;
    std::uint32_t backBufferCount;
    std::uint32_t multiSampleType, multiSampleQuality;
    std::uint32_t swapEffect;
    void* deviceWindow;
    std::int32_t windowed;
    std::int32_t enableAutoDepthStencil;
    GpuFormat autoDepthStencilFormat;
    std::uint32_t flags;
    std::uint32_t fullScreenRefreshRate;
    std::uint32_t presentationInterval;
};

struct GpuColourValue {
    float r, g, b, a;
};

struct GpuVector {
    float x, y, z;
};

// A fixed-function light; directions and positions in world space.
enum : std::uint32_t { kLightPoint = 1, kLightSpot = 2, kLightDirectional = 3 };
inline constexpr std::uint32_t kGpuMaxLights = 8;
struct GpuLight {
    std::uint32_t type;
    GpuColourValue diffuse, specular, ambient;
    GpuVector position, direction;
    float range, falloff;
    float attenuation0, attenuation1, attenuation2;
    float theta, phi;  // inner and outer cone angles of a spot light
};

struct GpuMaterial {
    GpuColourValue diffuse, ambient, specular, emissive;
    float power;
};

struct GpuViewport {
    std::uint32_t x, y, width, height;
    float minZ, maxZ;
};

// A rectangle in pixels, right and bottom exclusive.
struct GpuRect {
    std::int32_t x1, y1, x2, y2;
};

struct GpuLockedRect {
    std::int32_t pitch;
    void* bits;
};

struct GpuSurfaceDesc {
    GpuFormat format;
    std::uint32_t width, height;
    std::uint32_t usage;  // kUsageRenderTarget, kUsageDepthStencil
    std::uint32_t pool;
};

class GpuQuery {
public:
    virtual ~GpuQuery() = default;
    virtual void Release() = 0;
    virtual GpuResult Issue(std::uint32_t flags) = 0;
    virtual GpuResult GetData(void* data, std::uint32_t size, std::uint32_t flags) = 0;
};

class GpuSurface {
public:
    virtual ~GpuSurface() = default;
    virtual void Release() = 0;
    virtual GpuResult GetDesc(GpuSurfaceDesc* desc) = 0;
    // Locks the whole surface; 32-bit formats are laid out B, G, R, A.
    virtual GpuResult LockRect(GpuLockedRect* locked, std::uint32_t flags) = 0;
    virtual GpuResult UnlockRect() = 0;
    // A context (a plat::GdiDc, PlatGdiDraw.h) for the text and fill calls
    // of the window system's 2D layer over the surface's pixels: the
    // surface is locked while the context is out, and what was drawn lands
    // in it at ReleaseDC. Fails for a surface that cannot be locked (a
    // depth buffer, a render-target texture, a target made not lockable) and
    // while the surface is locked or its context is out.
    virtual GpuResult GetDC(void** dc) = 0;
    virtual GpuResult ReleaseDC(void* dc) = 0;
};

// A texture; its texels are kept at the precision of its format and laid
// out as the format's words (0xAARRGGBB, 1-5-5-5, 4-4-4-4, 5-6-5).
class GpuTexture {
public:
    virtual ~GpuTexture() = default;
    virtual void Release() = 0;
    virtual std::uint32_t GetLevelCount() = 0;
    virtual GpuResult GetLevelDesc(std::uint32_t level, GpuSurfaceDesc* desc) = 0;
    virtual GpuResult LockRect(std::uint32_t level, GpuLockedRect* locked, std::uint32_t flags) = 0;
    virtual GpuResult UnlockRect(std::uint32_t level) = 0;
    // The surface of a level, with one more reference on the texture that
    // the surface's Release gives back. A render-target texture's level is a
    // render target; it cannot be locked, as no default-pool texture can.
    virtual GpuResult GetSurfaceLevel(std::uint32_t level, GpuSurface** surface) = 0;
};

// The number of levels of a texture of width x height when `levels` are
// asked for: 0 asks for the whole chain down to 1 x 1, and more than the
// whole chain is never made. The device's textures and the ones made from
// image files count their levels alike.
std::uint32_t TextureLevelCount(std::uint32_t width, std::uint32_t height, std::uint32_t levels);

// A vertex buffer; locks hand out its memory.
class GpuVertexBuffer {
public:
    virtual ~GpuVertexBuffer() = default;
    virtual void Release() = 0;
    virtual GpuResult Lock(std::uint32_t offset, std::uint32_t size, void** data, std::uint32_t flags) = 0;
    virtual GpuResult Unlock() = 0;
};

// An index buffer of 16-bit (kFmtIndex16) or 32-bit (kFmtIndex32) indices.
class GpuIndexBuffer {
public:
    virtual ~GpuIndexBuffer() = default;
    virtual void Release() = 0;
    virtual GpuResult Lock(std::uint32_t offset, std::uint32_t size, void** data, std::uint32_t flags) = 0;
    virtual GpuResult Unlock() = 0;
};

class GpuEffect;
struct GpuEffectDesc;
class GpuVertexDeclaration;

// The programs an effect pass binds in place of the fixed-function
// pipeline (PlatEffect.h); only the backend that made one can use it.
class GpuShader {
public:
    virtual ~GpuShader() = default;
};

class GpuDevice {
public:
    virtual ~GpuDevice() = default;
    virtual void Release() = 0;

    virtual GpuResult TestCooperativeLevel() = 0;
    virtual GpuResult Reset(const GpuPresentParameters* parameters) = 0;
    virtual GpuResult Present(void* windowOverride) = 0;
    virtual GpuResult BeginScene() = 0;
    virtual GpuResult EndScene() = 0;
    virtual GpuResult Clear(std::uint32_t count, const GpuRect* rects, std::uint32_t flags, std::uint32_t colour,
                            float z, std::uint32_t stencil) = 0;

    virtual GpuResult SetRenderState(std::uint32_t state, std::uint32_t value) = 0;
    virtual GpuResult SetSamplerState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) = 0;
    virtual GpuResult SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) = 0;
    virtual GpuResult SetTexture(std::uint32_t stage, GpuTexture* texture) = 0;
    virtual GpuResult SetSoftwareVertexProcessing(bool on) = 0;
    virtual GpuResult SetViewport(const GpuViewport* viewport) = 0;
    // The rectangle draws and clears keep to while kRsScissorTestEnable is
    // on (x2, y2 exclusive); the whole back buffer after a Reset.
    virtual GpuResult SetScissorRect(const GpuRect* rect) = 0;
    virtual GpuResult SetTransform(std::uint32_t type, const float* matrix16) = 0;
    virtual GpuResult SetDialogBoxMode(bool on) = 0;

    virtual GpuResult GetDeviceCaps(GpuCaps* caps) = 0;
    virtual GpuResult CreateQuery(std::uint32_t type, GpuQuery** query) = 0;
    virtual GpuResult GetBackBuffer(std::uint32_t swapChain, std::uint32_t index, GpuSurface** surface) = 0;

    virtual GpuResult CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                                    std::uint32_t usage, GpuFormat format, std::uint32_t pool,
                                    GpuTexture** texture) = 0;
    // A depth-stencil surface of the default pool; null for no depth buffer.
    virtual GpuResult CreateDepthStencilSurface(std::uint32_t width, std::uint32_t height, GpuFormat format,
                                                std::uint32_t multiSample, std::uint32_t quality, bool discard,
                                                GpuSurface** surface) = 0;
    virtual GpuResult SetDepthStencilSurface(GpuSurface* surface) = 0;

    virtual GpuResult CreateVertexBuffer(std::uint32_t length, std::uint32_t usage, std::uint32_t fvf,
                                         std::uint32_t pool, GpuVertexBuffer** buffer) = 0;
    virtual GpuResult SetStreamSource(std::uint32_t stream, GpuVertexBuffer* buffer, std::uint32_t offset,
                                      std::uint32_t stride) = 0;
    virtual GpuResult DrawPrimitive(std::uint32_t type, std::uint32_t startVertex, std::uint32_t count) = 0;

    virtual GpuResult SetFVF(std::uint32_t fvf) = 0;
    virtual GpuResult DrawPrimitiveUP(std::uint32_t type, std::uint32_t count, const void* vertices,
                                      std::uint32_t stride) = 0;

    // Render targets, off-screen surfaces and copies between surfaces.
    // Render targets and off-screen surfaces of the default pool count as
    // live default-pool resources (Reset waits for them). There is one
    // render target (index 0); setting one sets the viewport to its whole
    // size, as the device the engine was written against does. The device
    // holds no reference of its own on a target or depth buffer: one that is
    // released while set gives way to the back buffer (no depth buffer).
    // A render target; lockable or not, in the default pool.
    virtual GpuResult CreateRenderTarget(std::uint32_t width, std::uint32_t height, GpuFormat format,
                                         std::uint32_t multiSample, std::uint32_t quality, bool lockable,
                                         GpuSurface** surface) = 0;
    // A surface the CPU locks, of the default, system-memory or scratch pool;
    // new ones read back as zeros.
    virtual GpuResult CreateOffscreenPlainSurface(std::uint32_t width, std::uint32_t height, GpuFormat format,
                                                  std::uint32_t pool, GpuSurface** surface) = 0;
    // Index 0 only; the surface is a render target, a render-target
    // texture's level or the back buffer.
    virtual GpuResult SetRenderTarget(std::uint32_t index, GpuSurface* surface) = 0;
    // The current target (the back buffer when none was set), with a reference.
    virtual GpuResult GetRenderTarget(std::uint32_t index, GpuSurface** surface) = 0;
    // The current depth-stencil surface with a reference; kGpuErrNotFound
    // and null when there is none.
    virtual GpuResult GetDepthStencilSurface(GpuSurface** surface) = 0;
    // Copies a rectangle of a colour surface onto a rectangle of a render
    // target (scaled by the filter: kTexFilterNone or kTexFilterPoint take
    // the nearest texel, kTexFilterLinear blends). Null rectangles are the
    // whole surfaces. The source is a surface of the default pool (not a
    // managed texture's level) and not the destination itself.
    virtual GpuResult StretchRect(GpuSurface* source, const GpuRect* sourceRect, GpuSurface* destination,
                                  const GpuRect* destinationRect, std::uint32_t filter) = 0;
    // Fills a rectangle (null: all) of a render target or an off-screen
    // surface of the default pool with one 0xAARRGGBB colour.
    virtual GpuResult ColorFill(GpuSurface* surface, const GpuRect* rect, std::uint32_t colour) = 0;

    // Fixed-function lighting of vertices that are not pre-transformed:
    // lights 0 to kGpuMaxLights - 1. Enabling a light never set enables a
    // white directional light along +z.
    virtual GpuResult SetLight(std::uint32_t index, const GpuLight* light) = 0;
    virtual GpuResult LightEnable(std::uint32_t index, bool enable) = 0;
    virtual GpuResult SetMaterial(const GpuMaterial* material) = 0;

    // Indexed drawing. An index i reads vertex baseVertex + i of the stream;
    // minIndex and vertexCount are the caller's promise about the range and
    // are checked against the indices themselves.
    virtual GpuResult CreateIndexBuffer(std::uint32_t length, std::uint32_t usage, GpuFormat format, std::uint32_t pool,
                                        GpuIndexBuffer** buffer) = 0;
    virtual GpuResult SetIndices(GpuIndexBuffer* buffer) = 0;
    virtual GpuResult DrawIndexedPrimitive(std::uint32_t type, std::int32_t baseVertex, std::uint32_t minIndex,
                                           std::uint32_t vertexCount, std::uint32_t startIndex,
                                           std::uint32_t count) = 0;
    virtual GpuResult DrawIndexedPrimitiveUP(std::uint32_t type, std::uint32_t minIndex, std::uint32_t vertexCount,
                                             std::uint32_t count, const void* indices, GpuFormat indexFormat,
                                             const void* vertices, std::uint32_t stride) = 0;

    // Effects (PlatEffect.h): the backend compiles a parsed effect, with the
    // compiler's message in `errors` when it fails. A pass binds its
    // programs as the vertex and pixel shader; the draws then run them
    // instead of the fixed-function pipeline until the vertex shader is
    // cleared again. An effect reads the render states it changes.
    virtual GpuResult CreateEffect(const GpuEffectDesc& desc, GpuEffect** effect, std::string* errors)
    {
        (void)desc;
        *effect = nullptr;
        if (errors) *errors = "effects are not available on this device";
        return kGpuErrNotAvailable;
    }
    virtual GpuResult SetVertexShader(GpuShader* shader)
    {
        (void)shader;
        return kGpuOk;
    }
    virtual GpuResult SetPixelShader(GpuShader* shader)
    {
        (void)shader;
        return kGpuOk;
    }
    // Vertex declarations (PlatVertexDeclaration.h): the draws after it read
    // the stream by the declaration, until an FVF is set again (and the
    // declaration after an FVF). The device holds a reference of the one
    // set; null sets none. A declaration draws through an effect's
    // programs only. A device without them refuses.
    virtual GpuResult SetVertexDeclaration(GpuVertexDeclaration* declaration)
    {
        (void)declaration;
        return kGpuErrNotAvailable;
    }
    virtual GpuResult GetRenderState(std::uint32_t state, std::uint32_t* value)
    {
        (void)state;
        *value = 0;
        return kGpuErrInvalidCall;
    }
};

// The object that describes adapter 0 and makes the device.
class GpuSystem {
public:
    virtual ~GpuSystem() = default;
    virtual void Release() = 0;

    virtual GpuResult GetAdapterIdentifier(std::uint32_t adapter, std::uint32_t flags,
                                           GpuAdapterIdentifier* identifier) = 0;
    virtual GpuResult GetAdapterDisplayMode(std::uint32_t adapter, GpuDisplayMode* mode) = 0;
    virtual std::uint32_t GetAdapterModeCount(std::uint32_t adapter, GpuFormat format) = 0;
    virtual GpuResult EnumAdapterModes(std::uint32_t adapter, GpuFormat format, std::uint32_t index,
                                       GpuDisplayMode* mode) = 0;
    virtual GpuResult CheckDeviceFormat(std::uint32_t adapter, std::uint32_t deviceType, GpuFormat adapterFormat,
                                        std::uint32_t usage, std::uint32_t resourceType, GpuFormat format) = 0;
    virtual GpuResult GetDeviceCaps(std::uint32_t adapter, std::uint32_t deviceType, GpuCaps* caps) = 0;
    virtual GpuResult CreateDevice(std::uint32_t adapter, std::uint32_t deviceType, void* window,
                                   std::uint32_t behaviourFlags, GpuPresentParameters* parameters,
                                   GpuDevice** device) = 0;
};

// The run-time library the object comes from. The backend is chosen when it
// is loaded: SetGpuBackend, else the environment variable KEST_GPU
// ("null" or "gl"), else "gl".
struct GpuLibrary;
using GpuCreateFunction = GpuSystem* (*)(std::uint32_t sdkVersion);

GpuLibrary* GpuLoadLibrary(const char* name);
GpuCreateFunction GpuGetProcAddress(GpuLibrary* library, const char* name);
void GpuFreeLibrary(GpuLibrary* library);

void SetGpuBackend(const char* name);
const char* GpuBackendName();

// The gl backend draws into the SDL window of a window handle: the window
// part's handle resolves to its system window, any other handle is taken
// for an SDL_Window itself. A handle without a system window (a headless
// run) makes the device draw into a hidden window of its own.
void* GpuResolveWindow(void* window);

// Test seam: every device made from now on is handed to `tap`, and the
// device it returns is the one the caller gets (a recorder in front of the
// backend's device, say); it must forward every call. Null: no tap.
using GpuDeviceTap = GpuDevice* (*)(GpuDevice* device);
void SetGpuDeviceTap(GpuDeviceTap tap);
// Test seam: the device reports itself lost at the next Present and can be
// reset at once afterwards.
void GpuForceDeviceLost();
bool GpuTakeForcedLoss();

}  // namespace plat

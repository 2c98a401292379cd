// The engine's graphics device class.
//
// Kest3D owns the device library, the device object, the one device and
// its two queries, and keeps everything a lost device needs to come back:
// the viewport, the render targets, the camera and every render, sampler
// and texture-stage state ever set. It also resolves the engine's format
// codes, names formats and result codes, and hands the 2D settings to every
// batched 2D renderer. The states, values and codes are named in
// Kest3DConstants.h.
#pragma once

#include "Kest3DConstants.h"
#include "KestTypes.h"
#include "platform/gpu/PlatGpu.h"

// The 2D screen state each batched 2D renderer keeps in its own block.
struct Kest2DState {
    u8 perspectiveOn;
    f32 perspectiveX, perspectiveY;
    f32 depthFactor;
    u8 zoomOn;
    f32 zoomX, zoomY;
    f32 zoomScale;
    u8 clipOn;
    f32 clipLeft, clipTop, clipRight, clipBottom;
};

// The device capabilities the engine decides on, reports and hands out.
struct KestCaps {
    u8 pureDevice, hwTransformAndLight, hwRasterization;
    u32 deviceType;
    u8 anisotropy, dither, depthBias, wBuffer, canAutoGenMipmap;
    u8 zAlways, zEqual, zGreater, zGreaterEqual, zLess, zLessEqual, zNever, zNotEqual;
    // Blend factors, in the order BLENDFACTOR, BOTHINVSRCALPHA, BOTHSRCALPHA,
    // DESTALPHA, DESTCOLOR, INVDESTALPHA, INVDESTCOLOR, INVSRCALPHA,
    // INVSRCCOLOR, ONE, SRCALPHA, SRCALPHASAT, SRCCOLOR, ZERO.
    u8 srcBlend[14];
    u8 destBlend[14];
    u8 cubeMap, mipMap, perspective, pow2, squareOnly;
    u8 addressBorder, addressClamp, addressIndependentUV, addressMirror, addressMirrorOnce, addressWrap;
    u32 maxTextureWidth, maxTextureHeight, maxTextureRepeat, maxTextureAspectRatio;
    u8 stencilKeep, stencilZero, stencilReplace, stencilIncrSat, stencilDecrSat, stencilInvert, stencilIncr,
        stencilDecr, stencilTwoSided;
    f32 maxVertexW, guardBandLeft, guardBandTop, guardBandRight, guardBandBottom, maxPointSize;
    u32 maxPrimitiveCount, maxVertexIndex, maxTextureBlendStages, maxSimultaneousTextures, maxActiveLights,
        maxVertexBlendMatrices, maxVertexBlendMatrixIndex;
    u32 vertexShaderVersion, pixelShaderVersion, maxVertexShaderConst, dynamicFlowControlDepth, staticFlowControlDepth;
};

inline constexpr u32 KEST_DISPLAY_FORMAT_COUNT = 6;
inline constexpr u32 KEST_ADAPTER_MODES = 256;
inline constexpr u32 KEST_ADAPTER_FORMATS = 64;

// What the adapter offers with one display format.
struct KestAdapterFormat {
    u8 used;
    plat::GpuFormat displayFormat;
    u32 modeCount;
    plat::GpuDisplayMode modes[KEST_ADAPTER_MODES];
    u32 depthFormatCount;
    plat::GpuFormat depthFormats[KEST_ADAPTER_FORMATS];
    u32 textureFormatCount;
    plat::GpuFormat textureFormats[KEST_ADAPTER_FORMATS];
    u32 renderTargetFormatCount;
    plat::GpuFormat renderTargetFormats[KEST_ADAPTER_FORMATS];
};

inline constexpr u32 KEST_STATE_CACHE = 255;
inline constexpr u32 KEST_STAGES = 4;
inline constexpr u32 KEST_NAME_TEXT = 128;

struct Kest3DBlock {
    plat::GpuLibrary* library;
    plat::GpuSystem* direct3d;
    plat::GpuDevice* device;
    plat::GpuQuery* eventQuery;
    plat::GpuQuery* occlusionQuery;
    plat::GpuViewport viewport;
    char adapterName[KEST_NAME_TEXT];
    char driverName[KEST_NAME_TEXT];
    char driverVersion[KEST_NAME_TEXT];
    u32 multiSampleType, multiSampleQuality;
    KestCaps caps;
    plat::GpuDisplayMode desktopMode;
    plat::GpuDisplayMode fullScreen16;
    plat::GpuDisplayMode fullScreen32;
    plat::GpuDisplayMode fullScreen32Ex;
    KestAdapterFormat formats[KEST_DISPLAY_FORMAT_COUNT];
    plat::GpuPresentParameters windowedParameters;
    plat::GpuPresentParameters fullScreenParameters;
    KestHandle camera;
    KestHandle renderTargetTexture, renderTargetSurface, depthStencilSurface;
    u32 renderStates[KEST_STATE_CACHE];
    u32 samplerStates[KEST_STAGES][KEST_STATE_CACHE];
    u32 textureStageStates[KEST_STAGES][KEST_STATE_CACHE];
    u32 requiredVertexShaderVersion;
    void* debugFont;
    void* previousFont;
    void* debugContext;
    plat::GpuSurface* debugBackBuffer;
    f32 fogStart, fogEnd;
    KestColor fogColour;
    u8 vsync;
    u8 fullScreen32Bit;
    u8 forceReferenceDevice;
    u8 backBufferLocked;
    u8 occlusionQueryBegun;
    void (*lostDeviceCallback)();
    void (*resetDeviceCallback)();
    // What the back-buffer lock handed out, returned again by a repeated lock.
    void* lockedBits;
    i32 lockedPitch;
    plat::GpuSurfaceDesc lockedDesc;
    plat::GpuSurface* lockedSurface;
    // A failed reset is shown once until a reset succeeds again.
    u8 resetFailureShown;
    // The clip rectangle while the scissor test is on (SetClipRect).
    plat::GpuRect clipRect;
};

// Device-bound classes, in the order of their lost-device hooks.
enum Kest3DClient : u32 {
    KEST3D_SURFACE,
    KEST3D_TEXTURE,
    KEST3D_PRIMITIVE,
    KEST3D_PRIMITIVE3D,
    KEST3D_LINE,
    KEST3D_LINE3D,
    KEST3D_POINT,
    KEST3D_POINT3D,
    KEST3D_MODEL,
    KEST3D_MODELEX,
    KEST3D_FIELD,
    KEST3D_SIMPLE,
    KEST3D_SPRITEEX,
    KEST3D_SHADERFX,
    KEST3D_CLIENT_COUNT
};

// The batched 2D renderers, in the order the 2D settings reach them.
enum Kest2DRenderer : u32 { KEST2D_SPRITEEX, KEST2D_PRIMITIVE, KEST2D_LINE, KEST2D_POINT, KEST2D_RENDERER_COUNT };

// The hooks Kest3D calls in the classes built on it: the lost and reset
// order and the 2D settings, which reach several classes. Each class fills
// its entries when it starts; an empty entry is skipped.
struct Kest3DLinks {
    void (*onLostDevice[KEST3D_CLIENT_COUNT])();
    void (*onResetDevice[KEST3D_CLIENT_COUNT])();
    void (*setPerspective[KEST2D_RENDERER_COUNT])(u8 on, f32 x, f32 y, f32 factor);
    void (*setZoom[KEST2D_RENDERER_COUNT])(u8 on, f32 x, f32 y, f32 scale);
    void (*setClipRect[KEST2D_RENDERER_COUNT])(u8 on, i32* rect);
};

struct KestVector2;
struct KestVector3;

// A window rectangle: right and bottom exclusive, real back-buffer pixels.
struct KestWinRect {
    i32 left, top, right, bottom;
};

class Kest3D {
public:
    // Start-up and end.
    static bool Initialize(Kest3DBlock* block);
    static bool InitializeAdapter();
    static bool Start(KestOsHandle window, u8 windowed);
    static void Finalize();
    static plat::GpuDevice* GetDevice();
    static void ForceReferenceDevice();
    static void SetFullScreen32Bit();
    static void SetVSync();
    static u32 SetRequiredVertexShaderVersion(u16 major, u16 minor);
    static u32 SelectDeviceMode();
    static plat::GpuPresentParameters* BuildPresentParameters(plat::GpuPresentParameters* out, KestOsHandle window,
                                                              u8 windowed, u8 bits32);
    static Kest3DLinks& Links();

    // State caches, blending, texture binding, vertex processing.
    static void SetRenderState(u32 state, u32 value);
    static void SetTextureStageState(i32 stage, u32 type, u32 value);
    static void SetSamplerState(i32 stage, u32 type, u32 value);
    static void EnableAlphaBlend(u8 on);
    static void SetBlendingType(u32 type);
    static void SetBilinearFilter(u8 on);
    static void SetTexture(i32 stage, KestHandle texture);
    static void SetSoftwareVertexProcessing(u16 major, u16 minor);
    static bool IsSoftwareVertexShader(u16 major, u16 minor);
    static bool IsPixelShaderSupported(u16 major, u16 minor);
    static void SetPerspective2D(u8 on, f32 x, f32 y, f32 factor);
    static void SetZoom2D(u8 on, f32 x, f32 y, f32 scale);
    static void SetClipRect2D(u8 on, i32* rect);

    // Frame services and lost-device recovery.
    static bool Clear(u32 flags, KestColor colour, f32 z, u32 stencil, const plat::GpuRect* rect);
    static plat::GpuResult ClearTarget(const plat::GpuRect* rect, KestColor colour);
    static bool BeginScene();
    static void EndScene();
    static void Present(KestOsHandle window);
    static void ResetDevice(u8 force);
    static void RestoreStates();
    static void SetLostDeviceCallback(void (*callback)());
    static void SetResetDeviceCallback(void (*callback)());
    // What gives the main window the windowed style when a full-screen
    // reset was refused and the device went back to the window; installed
    // by the system when it reserves the work area (null: nothing to restyle).
    static void SetWindowedFallbackHook(void (*hook)());

    // Formats and texts.
    static plat::GpuFormat GetFormat(u32 code);
    static const char* GetFormatName(plat::GpuFormat format, char* buffer);
    static const char* GetErrorText(plat::GpuResult result);

    // Viewport, targets, camera.
    static plat::GpuResult SetViewport(const KestWinRect* rect);
    static void GetViewport(KestWinRect* rect);
    // Keeps the draws that follow to a rectangle of the target without
    // changing where anything lands (the device's scissor test); null
    // lets them reach the whole viewport again. A game that covers part of
    // the screen with something opaque drawn later clips what lies under
    // it, so that it is not drawn for nothing.
    static void SetClipRect(const KestWinRect* rect);
    static bool SetDepthStencilSurface(KestHandle surface);
    static bool SetRenderTargetSurface(KestHandle surface);
    static bool SetRenderTargetTexture(KestHandle texture);
    static void SetCamera(KestHandle camera);
    static u32 SetLightEnable(u32 index, u8 enable);
    // Through the active camera: a point to screen pixels (the point itself
    // is left holding its projected coordinates), and screen pixels with a
    // depth 0..1 back to world or camera space.
    static void WorldToScreen(KestVector3* point, KestVector2* screen);
    static void ScreenToWorld(KestVector3* out, const f32* screen);
    static void ScreenToView(KestVector3* out, const f32* screen);
    static bool ClipRect(KestWinRect* dst, KestWinRect* src);

    // Back buffer, debug text, queries, fog, adapter information.
    static bool LockBackBuffer(void** bits, i32* pitch, plat::GpuFormat* format, u32* width, u32* height);
    static void UnlockBackBuffer();
    static bool BeginDebugText(const char* face, i32 height);
    static i32 DebugText(i32 x, i32 y, u32 textColour, u32 backColour, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    static void EndDebugText();
    static void BeginOcclusionQuery();
    static u32 EndOcclusionQuery();
    static bool IsRenderingDone();
    static void SetFog(f32 start, f32 end, KestColor colour);
    static void GetFog(f32* start, f32* end, KestColor* colour);
    static u32 GetDisplayModeCount(u8 bits32);
    static void GetDisplayMode(u8 bits32, u32 index, u32* width, u32* height);
    static u32 GetTextureSizeCount();
    static void GetTextureSize(i32 index, u32* width, u32* height);
    static void GetAdapterName(char* out);
    static void GetDriverName(char* out);
    static void GetDriverVersion(char* out);
    static plat::GpuResult SetDialogBoxMode(u8 on);

    // Capabilities.
    static bool ReadCaps();
    static void FillCaps(const plat::GpuCaps* source, KestCaps* caps);
    static void GetCaps(KestCaps* out);
};

// The block pointer shared by the Kest3D source files.
extern Kest3DBlock* g_kest3D;

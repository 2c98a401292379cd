// The device vocabulary of the engine: the render, sampler and
// texture-stage states with their values, the clear flags, the blending
// types and the engine's format codes. The numbers are the device's own
// (the device layer keeps their documented values); these names are the
// ones the engine's callers write, e.g.
//   Kest3D::SetRenderState(KestRS::CullMode, KestCull::CCW);
#pragma once

#include "KestTypes.h"
#include "platform/gpu/PlatGpu.h"

// Render states (Kest3D::SetRenderState).
namespace KestRS {
inline constexpr u32 ZEnable = plat::kRsZEnable;
inline constexpr u32 FillMode = plat::kRsFillMode;
inline constexpr u32 ShadeMode = plat::kRsShadeMode;
inline constexpr u32 ZWriteEnable = plat::kRsZWriteEnable;
inline constexpr u32 AlphaTestEnable = plat::kRsAlphaTestEnable;
inline constexpr u32 LastPixel = plat::kRsLastPixel;
inline constexpr u32 SrcBlend = plat::kRsSrcBlend;
inline constexpr u32 DestBlend = plat::kRsDestBlend;
inline constexpr u32 CullMode = plat::kRsCullMode;
inline constexpr u32 ZFunc = plat::kRsZFunc;
inline constexpr u32 AlphaRef = plat::kRsAlphaRef;
inline constexpr u32 AlphaFunc = plat::kRsAlphaFunc;
inline constexpr u32 DitherEnable = plat::kRsDitherEnable;
inline constexpr u32 AlphaBlendEnable = plat::kRsAlphaBlendEnable;
inline constexpr u32 FogEnable = plat::kRsFogEnable;
inline constexpr u32 SpecularEnable = plat::kRsSpecularEnable;
inline constexpr u32 FogColor = plat::kRsFogColor;
inline constexpr u32 FogTableMode = plat::kRsFogTableMode;
inline constexpr u32 FogStart = plat::kRsFogStart;
inline constexpr u32 FogEnd = plat::kRsFogEnd;
inline constexpr u32 FogDensity = plat::kRsFogDensity;
inline constexpr u32 RangeFogEnable = plat::kRsRangeFogEnable;
inline constexpr u32 StencilEnable = plat::kRsStencilEnable;
inline constexpr u32 TextureFactor = plat::kRsTextureFactor;
inline constexpr u32 Clipping = plat::kRsClipping;
inline constexpr u32 Lighting = plat::kRsLighting;
inline constexpr u32 Ambient = plat::kRsAmbient;
inline constexpr u32 FogVertexMode = plat::kRsFogVertexMode;
inline constexpr u32 ColorVertex = plat::kRsColorVertex;
inline constexpr u32 LocalViewer = plat::kRsLocalViewer;
inline constexpr u32 NormalizeNormals = plat::kRsNormalizeNormals;
inline constexpr u32 DiffuseMaterialSource = plat::kRsDiffuseMaterialSource;
inline constexpr u32 SpecularMaterialSource = plat::kRsSpecularMaterialSource;
inline constexpr u32 AmbientMaterialSource = plat::kRsAmbientMaterialSource;
inline constexpr u32 EmissiveMaterialSource = plat::kRsEmissiveMaterialSource;
inline constexpr u32 PointSize = plat::kRsPointSize;
inline constexpr u32 ColorWriteEnable = plat::kRsColorWriteEnable;
inline constexpr u32 BlendOp = plat::kRsBlendOp;
}  // namespace KestRS

// Values of ZEnable.
namespace KestZB {
inline constexpr u32 False = plat::kZbFalse;
inline constexpr u32 True = plat::kZbTrue;
}  // namespace KestZB

// Values of CullMode: which winding is culled.
namespace KestCull {
inline constexpr u32 None = plat::kCullNone;
inline constexpr u32 CW = plat::kCullCW;
inline constexpr u32 CCW = plat::kCullCCW;
}  // namespace KestCull

// Values of ZFunc and AlphaFunc.
namespace KestCmp {
inline constexpr u32 Never = plat::kCmpNever;
inline constexpr u32 Less = plat::kCmpLess;
inline constexpr u32 Equal = plat::kCmpEqual;
inline constexpr u32 LessEqual = plat::kCmpLessEqual;
inline constexpr u32 Greater = plat::kCmpGreater;
inline constexpr u32 NotEqual = plat::kCmpNotEqual;
inline constexpr u32 GreaterEqual = plat::kCmpGreaterEqual;
inline constexpr u32 Always = plat::kCmpAlways;
}  // namespace KestCmp

// Blend factors, the values of SrcBlend and DestBlend.
namespace KestBlend {
inline constexpr u32 Zero = plat::kBlendZero;
inline constexpr u32 One = plat::kBlendOne;
inline constexpr u32 SrcColor = plat::kBlendSrcColor;
inline constexpr u32 InvSrcColor = plat::kBlendInvSrcColor;
inline constexpr u32 SrcAlpha = plat::kBlendSrcAlpha;
inline constexpr u32 InvSrcAlpha = plat::kBlendInvSrcAlpha;
inline constexpr u32 DestAlpha = plat::kBlendDestAlpha;
inline constexpr u32 InvDestAlpha = plat::kBlendInvDestAlpha;
inline constexpr u32 DestColor = plat::kBlendDestColor;
inline constexpr u32 InvDestColor = plat::kBlendInvDestColor;
inline constexpr u32 SrcAlphaSat = plat::kBlendSrcAlphaSat;
}  // namespace KestBlend

// Pairs of blend factors, source then destination (Kest3D::SetBlendingType).
namespace KestBlendingType {
enum : u32 {
    Opaque = 0,
    Alpha = 1,
    Add = 2,
    Multiply = 3,
    Invert = 4,
};
}  // namespace KestBlendingType

// Fog formulas (FogTableMode, FogVertexMode).
namespace KestFog {
inline constexpr u32 None = plat::kFogNone;
inline constexpr u32 Exp = plat::kFogExp;
inline constexpr u32 Exp2 = plat::kFogExp2;
inline constexpr u32 Linear = plat::kFogLinear;
}  // namespace KestFog

// Where lighting takes a colour from (the *MaterialSource states).
namespace KestMcs {
inline constexpr u32 Material = plat::kMcsMaterial;
inline constexpr u32 Color1 = plat::kMcsColor1;
inline constexpr u32 Color2 = plat::kMcsColor2;
}  // namespace KestMcs

// Sampler states (Kest3D::SetSamplerState) and their values.
namespace KestSamp {
inline constexpr u32 AddressU = plat::kSampAddressU;
inline constexpr u32 AddressV = plat::kSampAddressV;
inline constexpr u32 BorderColor = plat::kSampBorderColor;
inline constexpr u32 MagFilter = plat::kSampMagFilter;
inline constexpr u32 MinFilter = plat::kSampMinFilter;
inline constexpr u32 MipFilter = plat::kSampMipFilter;
}  // namespace KestSamp

namespace KestTexAddress {
inline constexpr u32 Wrap = plat::kTexAddressWrap;
inline constexpr u32 Mirror = plat::kTexAddressMirror;
inline constexpr u32 Clamp = plat::kTexAddressClamp;
inline constexpr u32 Border = plat::kTexAddressBorder;
inline constexpr u32 MirrorOnce = plat::kTexAddressMirrorOnce;
}  // namespace KestTexAddress

namespace KestTexFilter {
inline constexpr u32 None = plat::kTexFilterNone;
inline constexpr u32 Point = plat::kTexFilterPoint;
inline constexpr u32 Linear = plat::kTexFilterLinear;
inline constexpr u32 Anisotropic = plat::kTexFilterAnisotropic;
}  // namespace KestTexFilter

// Texture-stage states (Kest3D::SetTextureStageState), the stage
// operations and the stage arguments with their modifiers.
namespace KestTSS {
inline constexpr u32 ColorOp = plat::kTssColorOp;
inline constexpr u32 ColorArg1 = plat::kTssColorArg1;
inline constexpr u32 ColorArg2 = plat::kTssColorArg2;
inline constexpr u32 AlphaOp = plat::kTssAlphaOp;
inline constexpr u32 AlphaArg1 = plat::kTssAlphaArg1;
inline constexpr u32 AlphaArg2 = plat::kTssAlphaArg2;
inline constexpr u32 TexCoordIndex = plat::kTssTexCoordIndex;
inline constexpr u32 ColorArg0 = plat::kTssColorArg0;
inline constexpr u32 AlphaArg0 = plat::kTssAlphaArg0;
inline constexpr u32 ResultArg = plat::kTssResultArg;
}  // namespace KestTSS

namespace KestTOP {
inline constexpr u32 Disable = plat::kTopDisable;
inline constexpr u32 SelectArg1 = plat::kTopSelectArg1;
inline constexpr u32 SelectArg2 = plat::kTopSelectArg2;
inline constexpr u32 Modulate = plat::kTopModulate;
inline constexpr u32 Modulate2x = plat::kTopModulate2x;
inline constexpr u32 Modulate4x = plat::kTopModulate4x;
inline constexpr u32 Add = plat::kTopAdd;
inline constexpr u32 AddSigned = plat::kTopAddSigned;
inline constexpr u32 AddSigned2x = plat::kTopAddSigned2x;
inline constexpr u32 Subtract = plat::kTopSubtract;
inline constexpr u32 AddSmooth = plat::kTopAddSmooth;
inline constexpr u32 BlendDiffuseAlpha = plat::kTopBlendDiffuseAlpha;
inline constexpr u32 BlendTextureAlpha = plat::kTopBlendTextureAlpha;
inline constexpr u32 BlendFactorAlpha = plat::kTopBlendFactorAlpha;
inline constexpr u32 BlendTextureAlphaPm = plat::kTopBlendTextureAlphaPm;
inline constexpr u32 BlendCurrentAlpha = plat::kTopBlendCurrentAlpha;
inline constexpr u32 ModulateAlphaAddColor = plat::kTopModulateAlphaAddColor;
inline constexpr u32 ModulateColorAddAlpha = plat::kTopModulateColorAddAlpha;
inline constexpr u32 ModulateInvAlphaAddColor = plat::kTopModulateInvAlphaAddColor;
inline constexpr u32 ModulateInvColorAddAlpha = plat::kTopModulateInvColorAddAlpha;
inline constexpr u32 DotProduct3 = plat::kTopDotProduct3;
inline constexpr u32 MultiplyAdd = plat::kTopMultiplyAdd;
inline constexpr u32 Lerp = plat::kTopLerp;
}  // namespace KestTOP

namespace KestTA {
inline constexpr u32 Diffuse = plat::kTaDiffuse;
inline constexpr u32 Current = plat::kTaCurrent;
inline constexpr u32 Texture = plat::kTaTexture;
inline constexpr u32 TFactor = plat::kTaTFactor;
inline constexpr u32 Specular = plat::kTaSpecular;
inline constexpr u32 Temp = plat::kTaTemp;
inline constexpr u32 Complement = plat::kTaComplement;
inline constexpr u32 AlphaReplicate = plat::kTaAlphaReplicate;
}  // namespace KestTA

// What Kest3D::Clear clears (flags, or-ed).
namespace KestClear {
inline constexpr u32 Target = plat::kClearTarget;
inline constexpr u32 ZBuffer = plat::kClearZBuffer;
inline constexpr u32 Stencil = plat::kClearStencil;
}  // namespace KestClear

// The engine's format codes, taken by every texture and surface creator
// and resolved by Kest3D::GetFormat against what the adapter supports.
// Direct or-ed with a device format passes that format unchanged; 0 has
// the meaning each creator gives it (the image's own or the display's).
namespace KestFormatCode {
enum : u32 {
    Default = 0,
    AlphaTexture = 1,        // texture with alpha, 16 or 32 bits
    AlphaTexture4Or8 = 2,    // texture with 4-bit or 8-bit alpha
    AlphaTexture32 = 3,      // 32-bit texture with alpha
    Display = 4,             // the current display format
    Opaque32 = 5,            // 32 bits without alpha
    Depth16 = 6,             // 16-bit depth
    Depth32 = 7,             // 24/32-bit depth
    DepthStencil = 8,        // depth with stencil
    RenderTarget16 = 9,      // 16-bit render target
    RenderTarget32 = 10,     // 32-bit render target
    AlphaRenderTarget = 11,  // render target with alpha
    Compressed = 12,         // compressed texture
    Direct = 0x80000000u,
};
}  // namespace KestFormatCode

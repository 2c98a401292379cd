// Kest3D device capabilities: the condensed record and its log report.
#include <cstdio>
#include <cstring>

#include "Kest3D.h"
#include "Kest3DInternal.h"

using namespace kest3d;

namespace {

// Turns the device's capability words into a flat KestCaps record and writes that record to the
// log. ReadCaps asks the device for its source structure, has FillCaps condense it into
// g_kest3D->caps, then logs the record section by section and leaves the last numeric lines to
// ReportDeviceCaps. The report is read from the condensed record, not from the device's words, so
// a field that FillCaps leaves out cannot be logged correctly. GetCaps later hands out copies of
// the same record. ReadCaps therefore has to run before GetCaps can return the device's values.
u8 Bit(u32 word, u32 bit)
{
    // The test is reduced to 1 or 0 before the narrowing to u8. Returning the masked word itself
    // would lose high bits: 0x100 & 0x100 is 0x100, which becomes 0 in a u8.
    return (word & bit) ? 1 : 0;
}

// The blend factors in the order of the record (and of the report).
const u32 kBlendBits[14] = {
    plat::kBlendCapsBlendFactor,  plat::kBlendCapsBothInvSrcAlpha,
    plat::kBlendCapsBothSrcAlpha, plat::kBlendCapsDestAlpha,
    plat::kBlendCapsDestColor,    plat::kBlendCapsInvDestAlpha,
    plat::kBlendCapsInvDestColor, plat::kBlendCapsInvSrcAlpha,
    plat::kBlendCapsInvSrcColor,  plat::kBlendCapsOne,
    plat::kBlendCapsSrcAlpha,     plat::kBlendCapsSrcAlphaSat,
    plat::kBlendCapsSrcColor,     plat::kBlendCapsZero,
};
// Paired by index with kBlendBits, so the two tables must change together. Index 9, for example,
// is kBlendCapsOne there and "ONE" here; a row moved in one table only would put the wrong name on
// a flag.
const char* const kBlendLabels[14] = {
    "BLEND FACTOR",  "BOTH INVSRC",   "BOTH SRC", "DEST ALPHA", "DEST COLOR",    "INV DEST ALPHA", "INV DEST COLOR",
    "INV SRC ALPHA", "INV SRC COLOR", "ONE",      "SRC ALPHA",  "SRC ALPHA SAT", "SRC COLOR",      "ZERO",
};

// Logs one yes/no line, a circle for any nonzero value and a cross for zero. The label is passed
// as a %s argument, so a percent sign in it would be printed and not read as a format.
void Flag(u8 on, const char* label)
{
    KEST3D_LINE(Write, "　　　[ %s ] %s", on ? "○" : "×", label);
}

}  // namespace

// Holds the numeric tail of the report. It prints no heading of its own, so its lines belong to
// whatever section the caller opened last; ReadCaps calls it at the end of its final section.
void kest3d::ReportDeviceCaps(const KestCaps& c)
{
    // The cast gives %lf the double it expects, whatever floating type the field has.
    KEST3D_LINE(Write, "　　　ポイントサイズ [ %.3lf ]", f64(c.maxPointSize));
    KEST3D_LINE(Write, "　　　最大プリミティブ数 [ %u ]", c.maxPrimitiveCount);
    KEST3D_LINE(Write, "　　　最大インデックス数 [ %u ]", c.maxVertexIndex);
    KEST3D_LINE(Write, "　　　最大テクスチャステージ数 [ %u ]", c.maxTextureBlendStages);
    KEST3D_LINE(Write, "　　　最大マルチテクスチャ数 [ %u ]", c.maxSimultaneousTextures);
    KEST3D_LINE(Write, "　　　最大ハードウェアライト数 [ %u ]", c.maxActiveLights);
    KEST3D_LINE(Write, "　　　最大ブレンドマトリックス数 [ %u ]", c.maxVertexBlendMatrices);
    KEST3D_LINE(Write, "　　　最大ブレンドインデックス数 [ %u ]", c.maxVertexBlendMatrixIndex);
    KEST3D_LINE(Write, "　　　最大頂点シェーダー定数数 [ %u ]", c.maxVertexShaderConst);
    // The major version sits in bits 8 to 15 and the minor in bits 0 to 7; the masks drop the
    // upper half of the word. 0xFFFE0300 gives (0xFFFE03 & 0xFF) = 3 and 0x00 = 0, printed as
    // "3.0".
    KEST3D_LINE(Write, "　　　頂点シェーダーバージョン [ %u.%u ]", (c.vertexShaderVersion >> 8) & 0xFF,
                c.vertexShaderVersion & 0xFF);
    KEST3D_LINE(Write, "　　　ピクセルシェーダーバージョン[ %u.%u ]", (c.pixelShaderVersion >> 8) & 0xFF,
                c.pixelShaderVersion & 0xFF);
    KEST3D_LINE(Write, "　　　動的フロー制御命令のネスティング [ %u ]", c.dynamicFlowControlDepth);
    KEST3D_LINE(Write, "　　　静的フロー制御命令のネスティング [ %u ]", c.staticFlowControlDepth);
}

// Pure conversion from s to c without logging or access to g_kest3D. Both pointers must be valid,
// since neither is tested. Capability bits become 0 or 1 and limits are copied as they are.
void Kest3D::FillCaps(const plat::GpuCaps* s, KestCaps* c)
{
    c->pureDevice = Bit(s->devCaps, plat::kDevCapsPureDevice);
    c->hwTransformAndLight = Bit(s->devCaps, plat::kDevCapsHwTransformAndLight);
    c->hwRasterization = Bit(s->devCaps, plat::kDevCapsHwRasterization);
    // Kept in the record for callers; ReadCaps prints no line for it.
    c->deviceType = s->deviceType;
    c->anisotropy = Bit(s->rasterCaps, plat::kRasterAnisotropy);
    c->dither = Bit(s->rasterCaps, plat::kRasterDither);
    c->depthBias = Bit(s->rasterCaps, plat::kRasterDepthBias);
    c->wBuffer = Bit(s->rasterCaps, plat::kRasterWBuffer);
    c->canAutoGenMipmap = Bit(s->caps2, plat::kCaps2CanAutoGenMipmap);
    c->zAlways = Bit(s->zCmpCaps, plat::kCmpCapsAlways);
    c->zEqual = Bit(s->zCmpCaps, plat::kCmpCapsEqual);
    c->zGreater = Bit(s->zCmpCaps, plat::kCmpCapsGreater);
    c->zGreaterEqual = Bit(s->zCmpCaps, plat::kCmpCapsGreaterEqual);
    c->zLess = Bit(s->zCmpCaps, plat::kCmpCapsLess);
    c->zLessEqual = Bit(s->zCmpCaps, plat::kCmpCapsLessEqual);
    c->zNever = Bit(s->zCmpCaps, plat::kCmpCapsNever);
    c->zNotEqual = Bit(s->zCmpCaps, plat::kCmpCapsNotEqual);
    // Source and destination factors use the same bit table on two different words, so srcBlend[i]
    // and destBlend[i] refer to the same factor. The 14 here must match the tables, both record
    // arrays and the two report loops in ReadCaps.
    for (u32 i = 0; i < 14; ++i) {
        c->srcBlend[i] = Bit(s->srcBlendCaps, kBlendBits[i]);
        c->destBlend[i] = Bit(s->destBlendCaps, kBlendBits[i]);
    }
    c->cubeMap = Bit(s->textureCaps, plat::kTexCapsCubeMap);
    c->mipMap = Bit(s->textureCaps, plat::kTexCapsMipMap);
    c->perspective = Bit(s->textureCaps, plat::kTexCapsPerspective);
    // This bit and squareOnly below are restrictions, where 1 means the device accepts less. They
    // are stored uninverted, and the report turns them round.
    c->pow2 = Bit(s->textureCaps, plat::kTexCapsPow2);
    c->squareOnly = Bit(s->textureCaps, plat::kTexCapsSquareOnly);
    c->addressBorder = Bit(s->textureAddressCaps, plat::kAddrCapsBorder);
    c->addressClamp = Bit(s->textureAddressCaps, plat::kAddrCapsClamp);
    c->addressIndependentUV = Bit(s->textureAddressCaps, plat::kAddrCapsIndependentUV);
    c->addressMirror = Bit(s->textureAddressCaps, plat::kAddrCapsMirror);
    c->addressMirrorOnce = Bit(s->textureAddressCaps, plat::kAddrCapsMirrorOnce);
    c->addressWrap = Bit(s->textureAddressCaps, plat::kAddrCapsWrap);
    c->maxTextureWidth = s->maxTextureWidth;
    c->maxTextureHeight = s->maxTextureHeight;
    c->maxTextureRepeat = s->maxTextureRepeat;
    c->maxTextureAspectRatio = s->maxTextureAspectRatio;
    c->stencilKeep = Bit(s->stencilCaps, plat::kStencilCapsKeep);
    c->stencilZero = Bit(s->stencilCaps, plat::kStencilCapsZero);
    c->stencilReplace = Bit(s->stencilCaps, plat::kStencilCapsReplace);
    c->stencilIncrSat = Bit(s->stencilCaps, plat::kStencilCapsIncrSat);
    c->stencilDecrSat = Bit(s->stencilCaps, plat::kStencilCapsDecrSat);
    c->stencilInvert = Bit(s->stencilCaps, plat::kStencilCapsInvert);
    c->stencilIncr = Bit(s->stencilCaps, plat::kStencilCapsIncr);
    c->stencilDecr = Bit(s->stencilCaps, plat::kStencilCapsDecr);
    c->stencilTwoSided = Bit(s->stencilCaps, plat::kStencilCapsTwoSided);
    c->maxVertexW = s->maxVertexW;
    c->guardBandLeft = s->guardBandLeft;
    c->guardBandTop = s->guardBandTop;
    c->guardBandRight = s->guardBandRight;
    c->guardBandBottom = s->guardBandBottom;
    c->maxPointSize = s->maxPointSize;
    c->maxPrimitiveCount = s->maxPrimitiveCount;
    c->maxVertexIndex = s->maxVertexIndex;
    c->maxTextureBlendStages = s->maxTextureBlendStages;
    c->maxSimultaneousTextures = s->maxSimultaneousTextures;
    c->maxActiveLights = s->maxActiveLights;
    c->maxVertexBlendMatrices = s->maxVertexBlendMatrices;
    c->maxVertexBlendMatrixIndex = s->maxVertexBlendMatrixIndex;
    c->vertexShaderVersion = s->vertexShaderVersion;
    c->pixelShaderVersion = s->pixelShaderVersion;
    c->maxVertexShaderConst = s->maxVertexShaderConst;
    c->dynamicFlowControlDepth = s->dynamicFlowControlDepth;
    c->staticFlowControlDepth = s->staticFlowControlDepth;
}

// Needs g_kest3D and its direct3d object to exist already, as both are used without a test. The
// return value is true on every path and carries no information about the query.
bool Kest3D::ReadCaps()
{
    KEST3D_LINE(WriteBlue, "デバイス能力の取得");
    // Zeroed first, so a field the query does not write reaches the record as 0 and not as stack
    // garbage.
    plat::GpuCaps source{};
    g_kest3D->direct3d->GetDeviceCaps(0, plat::kDevTypeHal, &source);
    // A reference into the shared block, so FillCaps writes the stored record directly and the
    // lines below print exactly what GetCaps will copy.
    KestCaps& c = g_kest3D->caps;
    FillCaps(&source, &c);

    KEST3D_LINE(WriteBold, "　デバイス能力");
    Flag(c.pureDevice, "ピュアデバイス");
    Flag(c.hwTransformAndLight, "ハードウェアＴｎＬ");
    Flag(c.hwRasterization, "ハードウェアラスタライズ");
    Flag(c.anisotropy, "異方性フィルタリング");
    Flag(c.dither, "ディザリング");
    Flag(c.depthBias, "深度バイアス");
    Flag(c.wBuffer, "Ｗバッファ");
    Flag(c.canAutoGenMipmap, "ミップマップ自動生成");

    KEST3D_LINE(WriteBold, "　深度テスト能力");
    Flag(c.zAlways, "深度テスト ALWAYS");
    Flag(c.zEqual, "深度テスト EQUAL");
    Flag(c.zGreater, "深度テスト GREATER");
    Flag(c.zGreaterEqual, "深度テスト GREATER EQUA");
    Flag(c.zLess, "深度テスト LESS");
    Flag(c.zLessEqual, "深度テスト LESS EQUAL");
    Flag(c.zNever, "深度テスト NEVER");
    Flag(c.zNotEqual, "深度テスト NOT EQUAL");

    // One buffer reused for every blend label; Flag logs it before the next pass overwrites it.
    // snprintf limits the text to 63 bytes and a terminator, which matters if a longer label is
    // added.
    char label[64];
    KEST3D_LINE(WriteBold, "　ソースブレンド能力");
    for (u32 i = 0; i < 14; ++i) {
        std::snprintf(label, sizeof label, "ソースブレンド %s", kBlendLabels[i]);
        Flag(c.srcBlend[i], label);
    }
    KEST3D_LINE(WriteBold, "　デストブレンド能力");
    for (u32 i = 0; i < 14; ++i) {
        std::snprintf(label, sizeof label, "デストブレンド %s", kBlendLabels[i]);
        Flag(c.destBlend[i], label);
    }

    KEST3D_LINE(WriteBold, "　テクスチャ能力");
    Flag(c.cubeMap, "キューブマップ");
    Flag(c.mipMap, "ミップマップ");
    Flag(c.perspective, "パースペクティブコレクト");
    // Inverted because the line names what is possible while the bit names a limit. A device that
    // demands powers of two has pow2 = 1, so !pow2 is 0 and the line for other sizes shows a
    // cross. The next line does the same for squareOnly.
    Flag(!c.pow2, "２のべき乗以外のテクスチャ");
    Flag(!c.squareOnly, "正方形以外のテクスチャ");
    Flag(c.addressBorder, "テクスチャ BORDER");
    Flag(c.addressClamp, "テクスチャ CLAMP");
    Flag(c.addressIndependentUV, "テクスチャ INDEPENDENT");
    Flag(c.addressMirror, "テクスチャ MIRROR");
    Flag(c.addressMirrorOnce, "テクスチャ MIRROR RONCE");
    Flag(c.addressWrap, "テクスチャ WRAP");
    KEST3D_LINE(Write, "　　　テクスチャ最大横幅 [ %u ]", c.maxTextureWidth);
    KEST3D_LINE(Write, "　　　テクスチャ最大縦幅 [ %u ]", c.maxTextureHeight);
    KEST3D_LINE(Write, "　　　テクスチャ最大リピート数 [ %u ]", c.maxTextureRepeat);
    KEST3D_LINE(Write, "　　　テクスチャ最大アスペクト [ %u ]", c.maxTextureAspectRatio);

    KEST3D_LINE(WriteBold, "　ステンシル能力");
    Flag(c.stencilKeep, "ステンシル KEEP");
    Flag(c.stencilZero, "ステンシル ZERO");
    Flag(c.stencilReplace, "ステンシル REPLACE");
    Flag(c.stencilIncrSat, "ステンシル INCRSAT");
    Flag(c.stencilDecrSat, "ステンシル DECRSAT");
    Flag(c.stencilInvert, "ステンシル INVERT");
    Flag(c.stencilIncr, "ステンシル INCR");
    Flag(c.stencilDecr, "ステンシル DECR");
    Flag(c.stencilTwoSided, "ステンシル TWO SIDED");

    KEST3D_LINE(WriteBold, "　その他");
    KEST3D_LINE(Write, "　　　最大ｗ値 [ %lf ]", f64(c.maxVertexW));
    KEST3D_LINE(Write, "　　　ガードバンド　左 [ %.3lf ]", f64(c.guardBandLeft));
    KEST3D_LINE(Write, "　　　ガードバンド　上 [ %.3lf ]", f64(c.guardBandTop));
    KEST3D_LINE(Write, "　　　ガードバンド　右 [ %.3lf ]", f64(c.guardBandRight));
    KEST3D_LINE(Write, "　　　ガードバンド　下 [ %.3lf ]", f64(c.guardBandBottom));
    // Continues the section opened above, so it has to stay after the guard band lines.
    ReportDeviceCaps(c);
    // The last report line has already been ended, so these two breaks leave two empty lines
    // behind the report.
    KestLog::NewLine();
    KestLog::NewLine();
    return true;
}

// Gives the caller its own copy, so changes to it do not reach the shared record. A null pointer
// is ignored.
void Kest3D::GetCaps(KestCaps* out)
{
    if (!out) return;
    if (g_kest3D) {
        *out = g_kest3D->caps;
    } else {
        // Without the block the caller still gets defined contents. All zeros means no capability
        // for the ordinary flags, but for pow2 and squareOnly it reads as no restriction.
        std::memset(out, 0, sizeof *out);
    }
}

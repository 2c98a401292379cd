// Kest3D start-up: the library, the device object, the adapter's modes and
// formats, the device with its fall-back modes, and the end.
#include "Kest3D.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "Kest3DInternal.h"
#include "KestSystemCore.h"
#include "platform/os/PlatClock.h"

namespace {

// Until Initialize hands over the work area's block, every operation sees
// a device class without a device, and does nothing.
Kest3DBlock s_noDevice{};

}  // namespace

// Starting at the zeroed block means device and direct3d can be read before Initialize and simply
// give null. Finalize points it back here.
Kest3DBlock* g_kest3D = &s_noDevice;

namespace kest3d {

// A format's index here is also the index of its record in Kest3DBlock::formats. The order matters
// too: ChooseFullScreenModes walks the records in this order and lets a later match replace an
// earlier one.
const plat::GpuFormat kDisplayFormats[KEST_DISPLAY_FORMAT_COUNT] = {
    plat::kFmtX8R8G8B8, plat::kFmtA8R8G8B8, plat::kFmtA2B10G10R10,
    plat::kFmtR5G6B5,   plat::kFmtA1R5G5B5, plat::kFmtX1R5G5B5,
};

// The text goes in as an argument of "%s", so a percent sign inside it is shown and not read as a
// format.
void ShowBox(const char* caption, const char* text)
{
    KestSystemCore::MessageBox(0x10, caption, "%s", text);
}

// Needs an existing device, which it uses without a test. A query that can't be created is not
// fatal: its pointer stays null, the error is logged, and ReleaseQueries and Finalize skip it.
void CreateQueries()
{
    Kest3DBlock& b = *g_kest3D;
    for (plat::GpuQuery** q : {&b.eventQuery, &b.occlusionQuery}) {
        // The loop runs over the addresses of the two fields, so the address itself tells which
        // query type to ask for.
        const u32 type = q == &b.eventQuery ? plat::kQueryEvent : plat::kQueryOcclusion;
        const plat::GpuResult r = b.device->CreateQuery(type, q);
        if (plat::GpuFailed(r)) {
            *q = nullptr;
            KEST3D_LINE(WriteRed, "　　　エラー：IDirect3DQuery9インターフェースの取得に失敗 [ %s ]",
                        Kest3D::GetErrorText(r));
        }
    }
}

// Both pointers are null afterwards, so a second call does nothing and CreateQueries can fill them
// again.
void ReleaseQueries()
{
    Kest3DBlock& b = *g_kest3D;
    for (plat::GpuQuery** q : {&b.eventQuery, &b.occlusionQuery}) {
        if (*q) (*q)->Release();
        *q = nullptr;
    }
}

}  // namespace kest3d

using namespace kest3d;

namespace {

const char* const kReinstallLine = "　　　DirectX9cが正しくインストールされているか確認して下さい";

// The texture candidates, in the order the format codes search them.
const plat::GpuFormat kTextureCandidates[] = {
    plat::kFmtR5G6B5,      plat::kFmtX1R5G5B5,     plat::kFmtA1R5G5B5,      plat::kFmtA4R4G4B4, plat::kFmtR8G8B8,
    plat::kFmtA8R8G8B8,    plat::kFmtX8R8G8B8,     plat::kFmtR3G3B2,        plat::kFmtA8,       plat::kFmtA8R3G3B2,
    plat::kFmtX4R4G4B4,    plat::kFmtA2B10G10R10,  plat::kFmtA8B8G8R8,      plat::kFmtX8B8G8R8, plat::kFmtG16R16,
    plat::kFmtA2R10G10B10, plat::kFmtA16B16G16R16, plat::kFmtA8P8,          plat::kFmtP8,       plat::kFmtL8,
    plat::kFmtL16,         plat::kFmtA8L8,         plat::kFmtA4L4,          plat::kFmtV8U8,     plat::kFmtQ8W8V8U8,
    plat::kFmtV16U16,      plat::kFmtQ16W16V16U16, plat::kFmtCxV8U8,        plat::kFmtL6V5U5,   plat::kFmtX8L8V8U8,
    plat::kFmtA2W10V10U10, plat::kFmtG8R8_G8B8,    plat::kFmtR8G8_B8G8,     plat::kFmtDXT5,     plat::kFmtDXT4,
    plat::kFmtDXT3,        plat::kFmtDXT2,         plat::kFmtDXT1,          plat::kFmtUYVY,     plat::kFmtYUY2,
    plat::kFmtD16Lockable, plat::kFmtD32,          plat::kFmtD15S1,         plat::kFmtD24S8,    plat::kFmtD24X8,
    plat::kFmtD24X4S4,     plat::kFmtD32FLockable, plat::kFmtD24FS8,        plat::kFmtD16,      plat::kFmtVertexData,
    plat::kFmtIndex16,     plat::kFmtIndex32,      plat::kFmtR16F,          plat::kFmtG16R16F,  plat::kFmtA16B16G16R16F,
    plat::kFmtR32F,        plat::kFmtG32R32F,      plat::kFmtA32B32G32R32F,
};
// A new candidate must be counted here as well. The 58 entries fit the KEST_ADAPTER_FORMATS (64)
// slots of a record's list; past 64, accepted formats would be dropped from the list.
static_assert(sizeof kTextureCandidates / sizeof kTextureCandidates[0] == 58);

// The order is a preference: accepted formats are kept in this order and BuildPresentParameters
// takes the first one, so D16 is used whenever the adapter accepts it.
const plat::GpuFormat kDepthCandidates[] = {
    plat::kFmtD16,     plat::kFmtD32,    plat::kFmtD24S8, plat::kFmtD24X8,
    plat::kFmtD24X4S4, plat::kFmtD24FS8, plat::kFmtD15S1,
};

// One way to create the device: the type and flags passed to CreateDevice, and the line logged
// when that attempt succeeds.
struct DeviceMode {
    u32 type;
    u32 flags;
    const char* line;
};

// SelectDeviceMode returns an index into this table and Start walks from there towards the end, so
// the row order is the fall-back order. Both functions have the last index, 4, written out; adding
// or moving a row means changing them too.
const DeviceMode kDeviceModes[5] = {
    {plat::kDevTypeHal, plat::kCreatePureDevice | plat::kCreateHardwareVertexProcessing,
     "　　　Direct3Dデバイスを ピュアデバイス で生成"},
    {plat::kDevTypeHal, plat::kCreateMixedVertexProcessing, "　　　Direct3Dデバイスを ハードウェアＴｎＬ で生成"},
    {plat::kDevTypeHal, plat::kCreateMixedVertexProcessing,
     "　　　Direct3Dデバイスを ハード＆ソフトウェアＴｎＬ で生成"},
    {plat::kDevTypeHal, plat::kCreateSoftwareVertexProcessing, "　　　Direct3Dデバイスを ソフトウェアＴｎＬ で生成"},
    {plat::kDevTypeRef, plat::kCreateSoftwareVertexProcessing,
     "　　　Direct3Dデバイスを リファレンスラスタライザー で生成"},
};

// Zeroed, so an entry that no class has filled is null. It lives outside the block, so entries can
// be filled before Initialize and are still there after Finalize.
Kest3DLinks g_links = {};

// The output must hold KEST_NAME_TEXT (128) characters. The length is capped at 127 to leave room
// for the terminator: a text of 200 characters is cut to 127 and the zero goes to out[127].
void CopyCut(char* out, const char* text)
{
    const std::size_t n = strnlen(text, KEST_NAME_TEXT - 1);
    std::memcpy(out, text, n);
    out[n] = 0;
}

// Loads the library, finds the create function and makes the Direct3D object, in that order
// because each step needs the one before. Each failure is logged, shown in a box and returned as
// false. If the second or third step fails, the library stays loaded in the block until Finalize
// frees it.
bool LoadDirect3D()
{
    Kest3DBlock& b = *g_kest3D;
    b.library = plat::GpuLoadLibrary("d3d9.dll");
    if (!b.library) {
        KEST3D_LINE(WriteRed, "　　　エラー : DLLの読み込みに失敗");
        KEST3D_LINE(WriteRed, "%s", kReinstallLine);
        ShowBox("Kest3D", "DLLの読み込みに失敗\nDirectX9cが正しくインストールされているか\n確認して下さい");
        return false;
    }
    const plat::GpuCreateFunction create = plat::GpuGetProcAddress(b.library, "Direct3DCreate9");
    if (!create) {
        KEST3D_LINE(WriteRed, "　　　エラー : DLLからの関数呼び出しに失敗");
        KEST3D_LINE(WriteRed, "%s", kReinstallLine);
        ShowBox("Kest3D", "DLLからの関数呼び出しに失敗\nDirectX9cが正しくインストールされているか\n確認して下さい");
        return false;
    }
    b.direct3d = create(32);
    if (!b.direct3d) {
        KEST3D_LINE(WriteRed, "　　　エラー : Direct3Dオブジェクトの生成に失敗");
        KEST3D_LINE(WriteRed, "%s", kReinstallLine);
        ShowBox("Kest3D",
                "Direct3Dオブジェクトの生成に失敗\nDirectX9cが正しくインストールされているか\n確認して下さい");
        return false;
    }
    return true;
}

// Reads adapter 0. If the query fails, the three name texts in the block keep what they held and
// nothing more is logged.
void EnumerateIdentity()
{
    Kest3DBlock& b = *g_kest3D;
    KEST3D_LINE(WriteBlue, "アダプター情報");
    plat::GpuAdapterIdentifier id{};
    if (plat::GpuFailed(b.direct3d->GetAdapterIdentifier(0, 0, &id))) return;
    CopyCut(b.adapterName, id.description);
    CopyCut(b.driverName, id.driver);
    // Each half packs two 16-bit numbers. A high part of 0x0009000F and a low part of 0x000A0C8A
    // give "9.15.10.3210"; the log shows the 9 as the product and the other three as the version.
    const u32 hi = id.driverVersionHigh, lo = id.driverVersionLow;
    std::snprintf(b.driverVersion, KEST_NAME_TEXT, "%u.%u.%u.%u", hi >> 16, hi & 0xFFFF, lo >> 16, lo & 0xFFFF);
    KEST3D_LINE(Write, "　　　Name [ %s ]", b.adapterName);
    KEST3D_LINE(Write, "　　　Driver [ %s ]", b.driverName);
    KEST3D_LINE(Write, "　　　Product [ %u ]", hi >> 16);
    KEST3D_LINE(Write, "　　　Version [ %u.%u.%u ]", hi & 0xFFFF, lo >> 16, lo & 0xFFFF);
    KEST3D_LINE(Write, "　Windows Hardware Quality Lab (WHQL) 認証レベル");
    if (id.whqlLevel == 0) {
        KEST3D_LINE(Write, "　　　認証されていない。");
    } else if (id.whqlLevel == 1) {
        KEST3D_LINE(Write, "　　　WHQL の認証は受けているが、利用できる日付情報はない。");
    } else {
        // Any other level is a packed date: year in the upper 16 bits, then month and day in one
        // byte each. 0x07D5020F prints as 2005.2.15.
        KEST3D_LINE(Write, "　　　%u.%u.%u", id.whqlLevel >> 16, (id.whqlLevel >> 8) & 0xFF, id.whqlLevel & 0xFF);
    }
}

// Stores the desktop mode, then fills one record for each display format that has modes. Nothing
// here resets modeCount, so the records must arrive zeroed.
void EnumerateModes()
{
    Kest3DBlock& b = *g_kest3D;
    KEST3D_LINE(WriteBlue, "現在の画面情報");
    if (!plat::GpuFailed(b.direct3d->GetAdapterDisplayMode(0, &b.desktopMode))) {
        KEST3D_LINE(Write, "　　　Width [ %u ]", b.desktopMode.width);
        KEST3D_LINE(Write, "　　　Height [ %u ]", b.desktopMode.height);
        KEST3D_LINE(Write, "　　　RefreshRate [ %u ]", b.desktopMode.refreshRate);
        KEST3D_LINE(Write, "　　　Format [ %s ]", Kest3D::GetFormatName(b.desktopMode.format, nullptr));
    }

    KEST3D_LINE(WriteBlue, "使用可能な画面モードを列挙");
    for (u32 i = 0; i < KEST_DISPLAY_FORMAT_COUNT; ++i) {
        KestAdapterFormat& rec = b.formats[i];
        const plat::GpuFormat format = kDisplayFormats[i];
        const u32 count = b.direct3d->GetAdapterModeCount(0, format);
        // A format without modes leaves its record's used flag alone, and the later steps skip
        // records whose flag is zero.
        if (count == 0) continue;
        KEST3D_LINE(WriteBold, "　BackBuffer Format [ %s ]", Kest3D::GetFormatName(format, nullptr));
        rec.used = 1;
        rec.displayFormat = format;
        for (u32 j = 0; j < count; ++j) {
            plat::GpuDisplayMode mode;
            if (plat::GpuFailed(b.direct3d->EnumAdapterModes(0, format, j, &mode))) continue;
            // The adapter lists a size once per refresh rate, but only the first of each size is
            // kept. If 1024 x 768 comes at 60 Hz and then at 75 Hz, the 60 Hz entry stays and the
            // other is passed over.
            bool known = false;
            for (u32 k = 0; k < rec.modeCount && !known; ++k) {
                known = rec.modes[k].width == mode.width && rec.modes[k].height == mode.height;
            }
            if (known || rec.modeCount >= KEST_ADAPTER_MODES) continue;
            rec.modes[rec.modeCount++] = mode;
            KEST3D_LINE(Write, "　　　[ %u x %u ] [ %uHz ]", mode.width, mode.height, mode.refreshRate);
        }
        KestLog::NewLine();
    }
}

// Appends to a record's list every candidate the adapter accepts for the
// usage, and logs it under the record's heading.
template <std::size_t N>
void KeepAccepted(const KestAdapterFormat& rec, const plat::GpuFormat (&candidates)[N], u32 usage, u32 type,
                  plat::GpuFormat* list, u32& count)
{
    KEST3D_LINE(WriteBold, "　BackBuffer Format [ %s ]", Kest3D::GetFormatName(rec.displayFormat, nullptr));
    for (plat::GpuFormat f : candidates) {
        // The test is made for the hardware device type, whichever row of kDeviceModes Start ends
        // up using.
        if (plat::GpuFailed(
                g_kest3D->direct3d->CheckDeviceFormat(0, plat::kDevTypeHal, rec.displayFormat, usage, type, f))) {
            continue;
        }
        if (count < KEST_ADAPTER_FORMATS) list[count++] = f;
        KEST3D_LINE(Write, "　　　[ %s ]", Kest3D::GetFormatName(f, nullptr));
    }
}

// Fills the texture, render-target and depth lists of each used record. It must follow
// EnumerateModes, which sets the used flag and the display format tested against. The lists are
// appended to, so their counts must start at zero.
void EnumerateFormats()
{
    Kest3DBlock& b = *g_kest3D;
    auto append = [](plat::GpuFormat* list, u32& count, plat::GpuFormat f) {
        if (count < KEST_ADAPTER_FORMATS) list[count++] = f;
    };

    KEST3D_LINE(WriteBlue, "使用可能なテクスチャフォーマットを列挙");
    for (KestAdapterFormat& rec : b.formats) {
        if (!rec.used) continue;
        KEST3D_LINE(WriteBold, "　BackBuffer Format [ %s ]", Kest3D::GetFormatName(rec.displayFormat, nullptr));
        for (plat::GpuFormat f : kTextureCandidates) {
            const plat::GpuResult r = b.direct3d->CheckDeviceFormat(0, plat::kDevTypeHal, rec.displayFormat,
                                                                    plat::kUsageAutoGenMipmap, plat::kRtypeTexture, f);
            // kGpuOkNoAutoGen is a success code, so GpuFailed doesn't catch it: the texture can be
            // made, but without generated mipmaps. Such a format falls through to the plain check
            // below. Both branches append to the same list, and only the mark in the log tells
            // them apart.
            if (!plat::GpuFailed(r) && r != plat::kGpuOkNoAutoGen) {
                append(rec.textureFormats, rec.textureFormatCount, f);
                KEST3D_LINE(Write, "　　　○ [ %s ]", Kest3D::GetFormatName(f, nullptr));
            } else if (!plat::GpuFailed(b.direct3d->CheckDeviceFormat(0, plat::kDevTypeHal, rec.displayFormat, 0,
                                                                      plat::kRtypeTexture, f))) {
                append(rec.textureFormats, rec.textureFormatCount, f);
                KEST3D_LINE(Write, "　　　× [ %s ]", Kest3D::GetFormatName(f, nullptr));
            }
        }
    }

    KEST3D_LINE(WriteBlue, "使用可能なレンダリングターゲットテクスチャフォーマットを列挙");
    for (KestAdapterFormat& rec : b.formats) {
        if (rec.used) {
            KeepAccepted(rec, kTextureCandidates, plat::kUsageRenderTarget, plat::kRtypeTexture,
                         rec.renderTargetFormats, rec.renderTargetFormatCount);
        }
    }
    KEST3D_LINE(WriteBlue, "使用可能な深度バッファフォーマットを列挙");
    for (KestAdapterFormat& rec : b.formats) {
        if (rec.used) {
            KeepAccepted(rec, kDepthCandidates, plat::kUsageDepthStencil, plat::kRtypeSurface, rec.depthFormats,
                         rec.depthFormatCount);
        }
    }
}

// Picks from the enumerated modes those that match the engine's screen size exactly, one for each
// colour depth. No nearest size is tried.
void ChooseFullScreenModes()
{
    Kest3DBlock& b = *g_kest3D;
    KEST3D_LINE(WriteBlue, "フルスクリーン用ディスプレイモードの検索");
    i32 width = 0, height = 0;
    KestSystemCore::GetScreenInfo(&width, &height, nullptr);
    // Only the format is cleared, so a format of 0 is the sign that no mode was found; the other
    // fields of the mode mean nothing then.
    b.fullScreen16.format = b.fullScreen32.format = b.fullScreen32Ex.format = 0;
    for (const KestAdapterFormat& rec : b.formats) {
        if (!rec.used) continue;
        for (u32 k = 0; k < rec.modeCount; ++k) {
            const plat::GpuDisplayMode& m = rec.modes[k];
            // Widening to 64 bits keeps the signed and unsigned values apart. In 32 bits a width
            // of -1 would equal an unsigned 0xFFFFFFFF.
            if (i64(m.width) != width || i64(m.height) != height) continue;
            switch (m.format) {
                case plat::kFmtA8R8G8B8:
                case plat::kFmtX8R8G8B8:
                    // The last match wins. If both the X8R8G8B8 and the A8R8G8B8 record hold the
                    // size, the second overwrites the first, because it comes later in
                    // kDisplayFormats.
                    b.fullScreen32 = m;
                    break;
                case plat::kFmtR5G6B5:
                case plat::kFmtX1R5G5B5:
                case plat::kFmtA1R5G5B5:
                    b.fullScreen16 = m;
                    break;
                case plat::kFmtA2B10G10R10:
                    b.fullScreen32Ex = m;
                    break;
                default:
                    break;
            }
        }
    }
    KEST3D_LINE(Write, "　　　16BitColor [ %s ]", Kest3D::GetFormatName(b.fullScreen16.format, nullptr));
    KEST3D_LINE(Write, "　　　32BitColor [ %s ]", Kest3D::GetFormatName(b.fullScreen32.format, nullptr));
    KEST3D_LINE(Write, "　　　32BitColorEx [ %s ]", Kest3D::GetFormatName(b.fullScreen32Ex.format, nullptr));
    KestLog::NewLine();
    KestLog::NewLine();
}

// Sets the starting states through the class's own setters and not directly on the device. Start
// runs it after filling the state caches and before RestoreStates.
void SetDefaultStates()
{
    Kest3D::SetRenderState(KestRS::Lighting, 0);
    Kest3D::SetRenderState(KestRS::ZEnable, KestZB::False);
    Kest3D::SetRenderState(KestRS::ZWriteEnable, 0);
    Kest3D::SetRenderState(KestRS::AlphaBlendEnable, 1);
    Kest3D::SetRenderState(KestRS::AlphaTestEnable, 0);
    Kest3D::SetRenderState(KestRS::CullMode, KestCull::None);
    for (i32 s = 0; s < i32(KEST_STAGES); ++s) {
        Kest3D::SetSamplerState(s, KestSamp::AddressU, KestTexAddress::Wrap);
        Kest3D::SetSamplerState(s, KestSamp::AddressV, KestTexAddress::Wrap);
        Kest3D::SetSamplerState(s, KestSamp::MagFilter, KestTexFilter::Linear);
        Kest3D::SetSamplerState(s, KestSamp::MinFilter, KestTexFilter::Linear);
        Kest3D::SetSamplerState(s, KestSamp::MipFilter, KestTexFilter::Linear);
        // Only stage 0 is active: it multiplies the texture by the current colour, which in the
        // first stage is the vertex's diffuse colour. A texel of 0.5 with a diffuse of 0.5 gives
        // 0.25. Stages 1 to 3 are disabled but still get their arguments.
        const u32 op = s == 0 ? KestTOP::Modulate : KestTOP::Disable;
        Kest3D::SetTextureStageState(s, KestTSS::ColorOp, op);
        Kest3D::SetTextureStageState(s, KestTSS::ColorArg1, KestTA::Texture);
        Kest3D::SetTextureStageState(s, KestTSS::ColorArg2, KestTA::Current);
        Kest3D::SetTextureStageState(s, KestTSS::AlphaOp, op);
        Kest3D::SetTextureStageState(s, KestTSS::AlphaArg1, KestTA::Texture);
        Kest3D::SetTextureStageState(s, KestTSS::AlphaArg2, KestTA::Current);
    }
}

}  // namespace

// Hands out the table itself, so callers write their entries straight into it.
Kest3DLinks& Kest3D::Links()
{
    return g_links;
}

// The block must not be null, and it is installed first because the helpers below reach it through
// g_kest3D. The enumeration order is fixed: modes mark the records in use, formats are tested for
// those records, and the full-screen choice reads the modes. After a failure the block stays
// installed, and Start refuses to run while direct3d is null.
bool Kest3D::Initialize(Kest3DBlock* block)
{
    KEST3D_LINE(WriteHeading, "Kest3Dクラスの初期化");
    g_kest3D = block;
    // This default replaces whatever the block held, so SetRequiredVertexShaderVersion has to be
    // called after Initialize to count.
    block->requiredVertexShaderVersion = plat::GpuVertexShaderVersion(3, 0);
    // Without the object there is nothing to enumerate: the adapter steps
    // are skipped rather than run against a missing object.
    if (!LoadDirect3D()) {
        ShowBox("Kest3D", "アダプターの初期化に失敗");
        return false;
    }
    EnumerateIdentity();
    EnumerateModes();
    EnumerateFormats();
    ChooseFullScreenModes();
    ReadCaps();
    return true;
}

// Runs the same steps on the block already installed. Unlike Initialize, it leaves the required
// shader version alone and returns the result of ReadCaps.
bool Kest3D::InitializeAdapter()
{
    if (!g_kest3D || !LoadDirect3D()) return false;
    EnumerateIdentity();
    EnumerateModes();
    EnumerateFormats();
    ChooseFullScreenModes();
    return ReadCaps();
}

// Returns the row of kDeviceModes to try first, so the capabilities must have been read. The tests
// go from the worst case to the best. With hardware rasterization and transform but vertex shader
// 2.0 where 3.0 is required, the answer is 2; with 3.0 it is 0 or 1, depending on pure-device
// support.
u32 Kest3D::SelectDeviceMode()
{
    const Kest3DBlock& b = *g_kest3D;
    if (b.forceReferenceDevice || !b.caps.hwRasterization) return 4;
    if (!b.caps.hwTransformAndLight) return 3;
    if (b.caps.vertexShaderVersion < b.requiredVertexShaderVersion) return 2;
    return b.caps.pureDevice ? 0 : 1;
}

// Fills the caller's structure, which must not be null, and returns the same pointer. It reads the
// desktop mode, the full-screen modes and the depth lists, so the enumeration has to come first.
plat::GpuPresentParameters* Kest3D::BuildPresentParameters(plat::GpuPresentParameters* out, KestOsHandle window,
                                                           u8 windowed, u8 bits32)
{
    const Kest3DBlock& b = *g_kest3D;
    // The windowed flag wins: a window uses the desktop's format and bits32 is ignored. Only full
    // screen chooses between the 32-bit and the 16-bit mode.
    plat::GpuFormat format = windowed ? b.desktopMode.format : bits32 ? b.fullScreen32.format : b.fullScreen16.format;
    i32 width = 0, height = 0;
    KestSystemCore::GetScreenInfo(&width, &height, nullptr);
    plat::GpuFormat depth = 0;
    for (const KestAdapterFormat& rec : b.formats) {
        // At most one record has a given display format, so the search ends at the first match.
        // The depth format stays 0 if no record matches or the matching one has no depth formats.
        if (rec.used && rec.displayFormat == format) {
            if (rec.depthFormatCount) depth = rec.depthFormats[0];
            break;
        }
    }
    *out = {};
    out->backBufferWidth = u32(width);
    out->backBufferHeight = u32(height);
    out->backBufferFormat = format;
    out->backBufferCount = 1;
    out->multiSampleType = b.multiSampleType;
    out->multiSampleQuality = b.multiSampleQuality;
    // Direct3D 9 allows multisampling only with the discard swap effect, so the multisample
    // settings above depend on this value.
    out->swapEffect = plat::kSwapEffectDiscard;
    out->deviceWindow = window;
    out->windowed = windowed;
    // With this off, Direct3D creates no depth buffer along with the device and ignores the format
    // on the next line.
    out->enableAutoDepthStencil = 0;
    out->autoDepthStencilFormat = depth;
    // Without this flag Direct3D 9 refuses to lock the back buffer.
    out->flags = plat::kPresentFlagLockableBackBuffer;
    // Zero asks for the adapter's default rate in full screen and is the only value allowed in a
    // window.
    out->fullScreenRefreshRate = 0;
    out->presentationInterval = b.vsync ? plat::kPresentIntervalOne : plat::kPresentIntervalImmediate;
    return out;
}

// Creates the device and brings the block to its starting state. Both parameter sets are built
// whichever one is used now, so the block holds the windowed and the full-screen set from here on.
// Returns false without a Direct3D object or when no device mode works.
bool Kest3D::Start(KestOsHandle window, u8 windowed)
{
    Kest3DBlock& b = *g_kest3D;
    KEST3D_LINE(WriteHeading, "Kest3Dクラスの起動");
    if (!b.direct3d) return false;
    const u32 start = SelectDeviceMode();
    BuildPresentParameters(&b.windowedParameters, window, 1, 0);
    BuildPresentParameters(&b.fullScreenParameters, window, 0, b.fullScreen32Bit);

    KEST3D_LINE(WriteBold, "　Direct3Dデバイスの生成");
    plat::GpuResult result = plat::kGpuErrInvalidCall;
    u32 mode = start;
    // Tries the chosen mode and then each later row. A start of 2 tries 2, 3 and 4; the row that
    // works stays in mode and selects the log line below.
    for (; mode <= 4; ++mode) {
        // CreateDevice may write into the parameters it is given. A fresh copy for each attempt
        // keeps the stored set as it was built.
        plat::GpuPresentParameters copy = windowed ? b.windowedParameters : b.fullScreenParameters;
        result = b.direct3d->CreateDevice(0, kDeviceModes[mode].type, window,
                                          kDeviceModes[mode].flags | plat::kCreateMultithreaded, &copy, &b.device);
        if (!plat::GpuFailed(result) && b.device) break;
        b.device = nullptr;
    }
    if (!b.device) {
        KEST3D_LINE(WriteRed, "　　　エラー：デバイスの作成に失敗 [ %s ]", GetErrorText(result));
        KEST3D_LINE(
            WriteRed,
            "　　　　　　：DirectX側のエラーで無い場合は他のソフトがビデオカードを占有してる可能性があります。");
        return false;
    }
    KEST3D_LINE(Write, "%s", kDeviceModes[mode].line);

    CreateQueries();

    // From here the block's capabilities are those of the device really created, which may be a
    // later row than the adapter's capabilities suggested.
    plat::GpuCaps caps{};
    b.device->GetDeviceCaps(&caps);
    FillCaps(&caps, &b.caps);
    KEST3D_LINE(WriteBold, "　現在のデバイス情報を取得");
    ReportDeviceCaps(b.caps);
    KestLog::NewLine();
    KestLog::NewLine();

    i32 width = 0, height = 0;
    KestSystemCore::GetScreenInfo(&width, &height, nullptr);
    b.viewport = {0, 0, u32(width), u32(height), 0.0f, 1.0f};

    b.camera = b.renderTargetTexture = b.renderTargetSurface = b.depthStencilSurface = KEST_NONE;
    // Every cache entry becomes 0xFFFFFFFF. The fill has to come before SetDefaultStates, or it
    // would wipe out the defaults recorded there.
    std::memset(b.renderStates, 0xFF, sizeof b.renderStates);
    std::memset(b.samplerStates, 0xFF, sizeof b.samplerStates);
    std::memset(b.textureStageStates, 0xFF, sizeof b.textureStageStates);
    SetDefaultStates();
    RestoreStates();
    return true;
}

// Releases in the reverse order of creation. Each pointer is tested and cleared, so it also works
// after a start that failed halfway.
void Kest3D::Finalize()
{
    KEST3D_LINE(WriteHeading, "Kest3Dクラスの解放");
    if (!g_kest3D) return;
    Kest3DBlock& b = *g_kest3D;
    // A debug text left open gives its context and font back first.
    EndDebugText();
    // A back buffer still locked is unlocked before its surface is released, and both go before
    // the device they belong to.
    if (b.lockedSurface) {
        b.lockedSurface->UnlockRect();
        b.lockedSurface->Release();
        b.lockedSurface = nullptr;
        b.backBufferLocked = 0;
    }
    for (plat::GpuQuery** q : {&b.eventQuery, &b.occlusionQuery}) {
        if (!*q) continue;
        (*q)->Release();
        *q = nullptr;
        KEST3D_LINE(Write, "IDirect3DQuery9インターフェースを解放");
    }
    if (b.device) {
        b.device->Release();
        b.device = nullptr;
        KEST3D_LINE(Write, "Direct3Dデバイスを解放");
    }
    if (b.direct3d) {
        b.direct3d->Release();
        b.direct3d = nullptr;
        KEST3D_LINE(Write, "Direct3Dオブジェクトを解放");
    }
    // The library goes last because the code behind the objects released above lives in it.
    if (b.library) {
        plat::GpuFreeLibrary(b.library);
        b.library = nullptr;
        KEST3D_LINE(Write, "DLLを解放");
    }
    // The block goes with the work area at the engine's end: a call after
    // it sees the device class without a device again, as before the start.
    g_kest3D = &s_noDevice;
}

// Null before Start and after Finalize. No reference is added, so the caller must not release the
// pointer.
plat::GpuDevice* Kest3D::GetDevice()
{
    return g_kest3D ? g_kest3D->device : nullptr;
}

namespace {

// The start-up choices count only until the device exists.
bool BeforeStart()
{
    // This also holds before Initialize, but then a choice is written to the block without a
    // device and doesn't reach the one handed over later. The choices belong between Initialize
    // and Start.
    return g_kest3D && !g_kest3D->device;
}

}  // namespace

// Makes SelectDeviceMode return the last row, so Start tries the reference device and nothing
// else.
void Kest3D::ForceReferenceDevice()
{
    if (BeforeStart()) g_kest3D->forceReferenceDevice = 1;
}

// Only the full-screen parameters depend on this choice; Start builds the windowed ones without
// it.
void Kest3D::SetFullScreen32Bit()
{
    if (BeforeStart()) g_kest3D->fullScreen32Bit = 1;
}

// Read by BuildPresentParameters, which otherwise asks for immediate presentation.
void Kest3D::SetVSync()
{
    if (BeforeStart()) g_kest3D->vsync = 1;
}

// Returns the packed version even when it is not stored, as happens once the device exists, so the
// return value doesn't tell whether the call took effect.
u32 Kest3D::SetRequiredVertexShaderVersion(u16 major, u16 minor)
{
    const u32 v = plat::GpuVertexShaderVersion(major, minor);
    if (BeforeStart()) g_kest3D->requiredVertexShaderVersion = v;
    return v;
}

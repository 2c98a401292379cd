// Kest3D format codes, format names and result texts.
#include <cstdio>
#include <cstring>

#include "Kest3D.h"
#include "Kest3DInternal.h"
#include "KestSystemCore.h"

using namespace kest3d;

namespace {

// Resolves the engine's format codes to device formats and turns device formats and results into
// text. GetFormat finds the current display format, picks the adapter record made for it in
// g_kest3D->formats, and searches one of that record's three lists for a format the code accepts.
// When nothing fits it falls back to A8R8G8B8. The two text functions look their value up in
// constant tables and return a pointer to a static buffer, one for each function, which that
// function's next call may overwrite.
enum class List { Texture, Depth, RenderTarget };

// What one code accepts: the record list to search and a set of formats, of which the first count
// entries are valid. The order inside the set does not decide the result, because Search follows
// the order of the adapter's list. A set can hold six formats at most; the first 32-bit depth row
// already fills it.
struct Wanted {
    List list;
    plat::GpuFormat formats[6];
    u32 count;
};

// Codes 1-12 (4 and 5 need no list).
const Wanted kWanted[13] = {
    {},
    {List::Texture, {plat::kFmtA1R5G5B5, plat::kFmtA4R4G4B4, plat::kFmtA8R8G8B8}, 3},
    {List::Texture, {plat::kFmtA4R4G4B4, plat::kFmtA8R8G8B8}, 2},
    {List::Texture, {plat::kFmtA8R8G8B8}, 1},
    {},
    {},
    {List::Depth, {plat::kFmtD16Lockable, plat::kFmtD15S1, plat::kFmtD16}, 3},
    {List::Depth,
     {plat::kFmtD32, plat::kFmtD24S8, plat::kFmtD24X8, plat::kFmtD24X4S4, plat::kFmtD32FLockable, plat::kFmtD24FS8},
     6},
    {List::Depth, {plat::kFmtD15S1, plat::kFmtD24S8, plat::kFmtD24X4S4, plat::kFmtD24FS8}, 4},
    {List::RenderTarget, {plat::kFmtR5G6B5, plat::kFmtX1R5G5B5, plat::kFmtA1R5G5B5}, 3},
    {List::RenderTarget, {plat::kFmtA8R8G8B8, plat::kFmtX8R8G8B8}, 2},
    {List::RenderTarget, {plat::kFmtA8R8G8B8, plat::kFmtA1R5G5B5, plat::kFmtA4R4G4B4, plat::kFmtA8R3G3B2}, 4},
    {List::Texture, {plat::kFmtDXT1, plat::kFmtDXT2, plat::kFmtDXT3, plat::kFmtDXT4, plat::kFmtDXT5}, 5},
};

// Reads g_kest3D without a test, so it may be called only once the block is known to exist, as
// GetFormat does.
plat::GpuFormat CurrentDisplayFormat()
{
    // Starts as full screen in case the call leaves it unwritten.
    bool windowed = false;
    KestSystemCore::GetScreenInfo(nullptr, nullptr, &windowed);
    const Kest3DBlock& b = *g_kest3D;
    // A window shares the desktop's format; the full-screen modes below apply only when the engine
    // owns the display.
    if (windowed) return b.desktopMode.format;
    return b.fullScreen32Bit ? b.fullScreen32.format : b.fullScreen16.format;
}

// The first entry of the record's list that the wanted set holds; 0 when none.
plat::GpuFormat Search(const KestAdapterFormat& rec, const Wanted& w)
{
    // Texture is the default list; the two tests below replace the pointer and the count together.
    // The comma keeps both assignments under one if, so a list is not walked with another list's
    // count.
    const plat::GpuFormat* list = rec.textureFormats;
    u32 count = rec.textureFormatCount;
    if (w.list == List::Depth) list = rec.depthFormats, count = rec.depthFormatCount;
    if (w.list == List::RenderTarget) list = rec.renderTargetFormats, count = rec.renderTargetFormatCount;
    // The record's list is the outer loop, so the adapter's order wins. If it lists A8R8G8B8
    // before A1R5G5B5, code 1 yields A8R8G8B8 although its set names A1R5G5B5 first. The second
    // bound stops the walk at KEST_ADAPTER_FORMATS even if the stored count is larger.
    for (u32 i = 0; i < count && i < KEST_ADAPTER_FORMATS; ++i) {
        for (u32 k = 0; k < w.count; ++k) {
            if (list[i] == w.formats[k]) return list[i];
        }
    }
    return 0;
}

struct FormatName {
    plat::GpuFormat format;
    const char* name;
};

// Searched from the top with the first match taken, so row order has no meaning for the result.
const FormatName kFormatNames[] = {
    {plat::kFmtUnknown, "UNKNOWN"},
    {plat::kFmtR8G8B8, "R8G8B8"},
    {plat::kFmtA8R8G8B8, "A8R8G8B8"},
    {plat::kFmtX8R8G8B8, "X8R8G8B8"},
    {plat::kFmtR5G6B5, "R5G6B5"},
    {plat::kFmtX1R5G5B5, "X1R5G5B5"},
    {plat::kFmtA1R5G5B5, "A1R5G5B5"},
    {plat::kFmtA4R4G4B4, "A4R4G4B4"},
    {plat::kFmtR3G3B2, "R3G3B2"},
    {plat::kFmtA8, "A8"},
    {plat::kFmtA8R3G3B2, "A8R3G3B2"},
    {plat::kFmtX4R4G4B4, "X4R4G4B4"},
    {plat::kFmtA2B10G10R10, "A2B10G10R10"},
    {plat::kFmtA8B8G8R8, "A8B8G8R8"},
    {plat::kFmtX8B8G8R8, "X8B8G8R8"},
    {plat::kFmtG16R16, "G16R16"},
    {plat::kFmtA2R10G10B10, "A2R10G10B10"},
    {plat::kFmtA16B16G16R16, "A16B16G16R16"},
    {plat::kFmtA8P8, "A8P8"},
    {plat::kFmtP8, "P8"},
    {plat::kFmtL8, "L8"},
    {plat::kFmtA8L8, "A8L8"},
    {plat::kFmtA4L4, "A4L4"},
    {plat::kFmtV8U8, "V8U8"},
    {plat::kFmtL6V5U5, "L6V5U5"},
    {plat::kFmtX8L8V8U8, "X8L8V8U8"},
    {plat::kFmtQ8W8V8U8, "Q8W8V8U8"},
    {plat::kFmtV16U16, "V16U16"},
    {plat::kFmtA2W10V10U10, "A2W10V10U10"},
    {plat::kFmtD16Lockable, "D16_LOCKABLE"},
    {plat::kFmtD32, "D32"},
    {plat::kFmtD15S1, "D15S1"},
    {plat::kFmtD24S8, "D24S8"},
    {plat::kFmtD24X8, "D24X8"},
    {plat::kFmtD24X4S4, "D24X4S4"},
    {plat::kFmtD16, "D16"},
    {plat::kFmtL16, "L16"},
    {plat::kFmtD32FLockable, "D32F_LOCKABLE"},
    {plat::kFmtD24FS8, "D24FS8"},
    {plat::kFmtVertexData, "VERTEXDATA"},
    {plat::kFmtIndex16, "INDEX16"},
    {plat::kFmtIndex32, "INDEX32"},
    {plat::kFmtQ16W16V16U16, "Q16W16V16U16"},
    {plat::kFmtR16F, "R16F"},
    {plat::kFmtG16R16F, "G16R16F"},
    {plat::kFmtA16B16G16R16F, "A16B16G16R16F"},
    {plat::kFmtR32F, "R32F"},
    {plat::kFmtG32R32F, "G32R32F"},
    {plat::kFmtA32B32G32R32F, "A32B32G32R32F"},
    {plat::kFmtCxV8U8, "CxV8U8"},
    {plat::kFmtDXT1, "DXT1"},
    {plat::kFmtDXT2, "DXT2"},
    {plat::kFmtDXT3, "DXT3"},
    {plat::kFmtDXT4, "DXT4"},
    {plat::kFmtDXT5, "DXT5"},
    {plat::kFmtUYVY, "UYVY"},
    {plat::kFmtYUY2, "YUY2"},
    {plat::kFmtG8R8_G8B8, "G8R8_G8B8"},
    {plat::kFmtR8G8_B8G8, "R8G8_B8G8"},
};
// Adding or removing a row stops the build until this number is changed with it.
static_assert(sizeof kFormatNames / sizeof kFormatNames[0] == 59);

struct ErrorText {
    plat::GpuResult result;
    const char* text;
};

// Keyed by the full 32-bit result, compared for equality. Zero has a row too, so a successful
// result also gets a proper text. Results without a row are covered by the default in
// GetErrorText.
const ErrorText kErrorTexts[] = {
    {0x00000000, "エラーは発生していない。"},
    {0x88760B5A, "X ファイルが壊れているか、対応していない形式である。"},
    {0x88760B5B, "X ファイルの個数や番号が範囲を超えている。"},
    {0x80004005, "Direct3D サブシステム内で原因不明のエラーが発生した。"},
    {0x8007000E, "Direct3D が呼び出しを完了するための十分なメモリを割り当てることができなかった。"},
    {0x80070057, "無効なパラメータが戻ってくる関数に渡された。"},
    {0x8876017C, "Direct3D が処理を行うのに十分なディスプレイ メモリがない。"},
    {0x88760818, "テクスチャ サーフェスのピクセル フォーマットが有効でない。"},
    {0x88760819, "カラー値に対して指定されているテクスチャ ブレンディング処理を、デバイスがサポートしていない。"},
    {0x8876081A, "カラー値に対して指定されているテクスチャ ブレンディング引数を、デバイスがサポートしていない。"},
    {0x8876081B,
     "アルファ チャネルに対して指定されているテクスチャ ブレンディング処理を、デバイスがサポートしていない。"},
    {0x8876081C,
     "アルファ チャネルに対して指定されているテクスチャ ブレンディング引数を、デバイスがサポートしていない。"},
    {0x8876081D, "デバイスがサポートしている以上のテクスチャ フィルタリング処理を、アプリケーションが要求している。"},
    {0x8876081E, "現在のテクスチャ フィルタは一緒に使用できない。"},
    {0x8876081F, "デバイスが指定されたテクスチャ係数値をサポートしていない。"},
    {0x88760821, "現在設定されているレンダリング ステートは一緒に使用できない。"},
    {0x88760822, "デバイスが指定されたテクスチャ フィルタをサポートしていない。"},
    {0x88760826,
     "現在のテクスチャは同時に使用できない。一般にマルチテクスチャ "
     "デバイスにおいて、同時に有効にされたパレット化テクスチャで同じパレットを共有する必要がある場合に発生する。"},
    {0x88760827, "内部ドライバ エラー。"},
    {0x88760866, "要求された項目が見つからなかった。"},
    {0x88760867, "指定されたバッファ サイズに保持できる以上のデータが存在する。"},
    {0x88760868, "デバイスが失われていて、現時点では復元できないため、レンダリングは不可能である。"},
    {0x88760869, "デバイスはリセットできない。"},
    {0x8876086A, "このデバイスは、照会されたテクニックをサポートしていない。"},
    {0x8876086B, "要求されたデバイスの種類が有効でない。"},
    {0x8876086C, "メソッドの呼び出しが無効である。たとえば、メソッドのパラメータに無効な値が設定されている場合など。"},
    {0x88760B54, "インデックス バッファを変更できない。 "},
    {0x88760B55, "メッシュが無効である。 "},
    {0x88760B56, "最適化テクニックとして属性のソート (::D3DXMESHOPT_ATTRSORT) はサポートされていない。 "},
    {0x88760B57, "スキニングはサポートされていない。 "},
    {0x88760B58, "指定された影響が多すぎる。 "},
    {0x88760B59, "データが無効である。"},
};

// Large enough for the longest names in the table, such as A16B16G16R16F with 13 characters and
// its terminator. A longer new name would be cut at 15.
char g_formatName[16];
char g_errorText[256];

}  // namespace

// Takes a KestFormatCode value, or Direct or-ed with a device format. Default (0) is not given the
// image's or display's format here; a creator that wants that meaning must handle 0 before
// calling.
plat::GpuFormat Kest3D::GetFormat(u32 code)
{
    // Strips the Direct bit and returns the rest unchecked: 0x80000015 gives 0x15. Standing first,
    // it works without the block and skips the adapter search.
    if (code & 0x80000000u) return code & 0x7FFFFFFFu;
    if (!g_kest3D) return plat::kFmtA8R8G8B8;
    const plat::GpuFormat display = CurrentDisplayFormat();
    // Keeps the index into kWanted within 1 to 12; 0 and unknown codes get the common fallback.
    if (code < 1 || code > 12) return plat::kFmtA8R8G8B8;
    // Codes 4 and 5 must be answered before the search. Their rows in kWanted are empty, so Search
    // would find nothing and both would end as A8R8G8B8.
    if (code == 4) return display;
    if (code == 5) return plat::kFmtX8R8G8B8;
    for (const KestAdapterFormat& rec : g_kest3D->formats) {
        // Support depends on the display format, so only a used record for the current one counts.
        // The first such record decides, since the loop body returns in every case once this test
        // is passed.
        if (!rec.used || rec.displayFormat != display) continue;
        plat::GpuFormat f = Search(rec, kWanted[code]);
        // An adapter without a listed compressed format gets an uncompressed texture with alpha
        // instead, using the set of code 2 (A4R4G4B4 or A8R8G8B8).
        if (!f && code == 12) f = Search(rec, kWanted[2]);
        return f ? f : plat::kFmtA8R8G8B8;
    }
    // Reached when no used record matches the display format.
    return plat::kFmtA8R8G8B8;
}

// The caller's buffer is optional and receives a copy that later calls do not touch; the returned
// pointer is the shared static text in either case.
const char* Kest3D::GetFormatName(plat::GpuFormat format, char* buffer)
{
    // A format without a name leaves the text of the call before.
    for (const FormatName& n : kFormatNames) {
        if (n.format == format) {
            std::snprintf(g_formatName, sizeof g_formatName, "%s", n.name);
            break;
        }
    }
    // The length plus one copies the terminator as well. No size is passed in, so the buffer must
    // have room for 16 bytes, the size of g_formatName.
    if (buffer) std::memcpy(buffer, g_formatName, std::strlen(g_formatName) + 1);
    return g_formatName;
}

// The returned text lasts until the next call, so a caller that keeps it or needs two texts at
// once must copy it.
const char* Kest3D::GetErrorText(plat::GpuResult result)
{
    // Stays in place when no row matches, so an unlisted result replaces the previous call's text
    // with this one.
    const char* text = "未知のエラー。";
    for (const ErrorText& e : kErrorTexts) {
        if (e.result == result) {
            text = e.text;
            break;
        }
    }
    // A text longer than the buffer is cut to 255 bytes and still terminated.
    std::snprintf(g_errorText, sizeof g_errorText, "%s", text);
    return g_errorText;
}

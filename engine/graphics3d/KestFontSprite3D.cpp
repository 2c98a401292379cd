/*
 * Lays out Shift-JIS text as quads in 3D and manages the slots that hold its glyph sheets, with
 * one sprite per sheet. Creation, freeing and glyph lookup are left to the shared KestFontSprite
 * code, which reaches this class's slots and sprites through the function table kSheets. Both draw
 * calls end in Layout, which pushes quads into the sheet sprites; Begin resets those buffers, so
 * it has to come before the draws, and End updates them before Rendering.
 */
#include "KestFontSprite3D.h"

#include "Kest3DManager.h"
#include "KestSjis.h"
#include "KestSprite3D.h"

namespace {

using Manager = Kest3DManager<KestFontSprite3DBlock>;

const Kest3DManagerTexts kTexts{
    {"KestFontSprite3Dクラスの初期化", "フォントスプライト用メモリ確保", "　　　最大フォントスプライト数 [ %u ]",
     "　　　フォントスプライト用メモリの確保に失敗"},
    "KestFontSprite3Dクラスの解放",
    "FontSprite"};

// Sheet sprites keep one texture pair per vertex.
constexpr u32 kSheetVertexType = 1;

// Fits the signature kSheets takes: the second argument is dropped and each sheet sprite gets the
// same vertex type.
KestHandle CreateSheetSprite(u32 vertexCount, u8)
{
    return KestSprite3D::Create(vertexCount, kSheetVertexType);
}

const KestFontSheetKind kSheets{Manager::Take, Manager::At, CreateSheetSprite, KestSprite3D::AttachTexture,
                                KestSprite3D::Release};

enum class Pitch { Fixed, Proportional };

// Keeps the pen x, y in font pixels and applies scale only when a glyph is placed. With fontSize
// 32 and height 2, scale is 0.0625, so a glyph 16 pixels wide becomes a quad 1.0 wide. A fontSize
// of zero or less is turned away because scale divides by it.
void Layout(KestHandle h, const char* text, const KestTransform* transform, f32 height, KestColor colour, Pitch pitch)
{
    const KestFontSprite3DSlot* slot = Manager::Used(h);
    if (!slot || !text || !transform || slot->fontSize <= 0) return;
    // T: the given orientation at the origin, placing the quads' corners;
    // M: T turned half a turn about its own y, placing the glyph centres.
    KestTransform t(*transform);
    // The position is cleared before the copy to turned, so both transforms work about the origin;
    // the real position p is added to each centre afterwards.
    t.SetPosition(0, 0, 0);
    t.Update();
    KestTransform turned(t);
    turned.LocalRotationY(32768);
    turned.Update();
    const KestVector3& p = transform->position;

    const f32 size = static_cast<f32>(slot->fontSize);
    const f32 scale = height / size;
    // Half the longest line at half a font size per byte: 10 bytes at size 32 span 160 pixels, so
    // lines start at -80. Proportional text shares this start although its advances come from
    // glyph widths, so its centring is approximate.
    const f32 lineStart = static_cast<f32>(KestFontSprite3D::GetMaxLineLength(text)) * size * -0.25f;
    f32 x = lineStart;
    f32 y = size * 0.5f;
    for (const char* c = text; *c;) {
        u16 code = 0;
        c += SjisGetChar(c, &code);
        switch (code) {
            case 0x0A:
                x = lineStart;
                y += pitch == Pitch::Fixed ? -size : size;
                continue;
            case 0x09:
                x += 4.0f * size;
                continue;
            case 0x08:
                x -= size;
                continue;
            case 0x20:
                x += size * 0.5f;
                continue;
            default:
                break;
        }
        const KfdGlyph* g = KestFontSprite::FindGlyph(*slot, code);
        if (!g) {
            x += pitch == Pitch::Fixed ? size : size * 0.5f;
            continue;
        }
        const i32 w = g->right - g->left, gh = g->bottom - g->top;
        const f32 offset = pitch == Pitch::Fixed ? static_cast<f32>(g->a) : 0.0f;
        // DrawSquare is given the glyph's centre, hence the half extents; w / 2 is an integer
        // division, so 15 pixels give 7.
        KestVector3 centre((static_cast<f32>(w / 2) + offset + x) * scale, (static_cast<f32>(gh / 2) + y) * scale,
                           0.0f);
        centre.Transform(&turned.world);
        const KestRect source{static_cast<f32>(g->left), static_cast<f32>(g->top), static_cast<f32>(w),
                              static_cast<f32>(gh)};
        KestSprite3D::DrawSquare(slot->sheetSprites[g->sheet], &t, centre.x + p.x, centre.y + p.y, centre.z + p.z,
                                 static_cast<f32>(w) * scale, height, &source, colour, 1);
        if (pitch == Pitch::Fixed) {
            // Also an integer division: a fontSize of 33 advances 16 pixels, not 16.5.
            x += code < 256 ? static_cast<f32>(slot->fontSize / 2) : size;
        } else {
            x += static_cast<f32>(w + 1);
        }
    }
}

}  // namespace

bool KestFontSprite3D::Initialize(KestFontSprite3DBlock* block)
{
    if (!Manager::Start(block, kTexts)) return false;
    for (u32 i = 0; i < block->count; ++i) KestFontSprite::ResetSlot(block->table[i]);
    return true;
}

void KestFontSprite3D::Finalize()
{
    Manager::Stop(kTexts, [](KestFontSprite3DSlot&, KestHandle h) { return Delete(h); });
}

KestHandle KestFontSprite3D::Create(const char* text, u8 alpha, u32 vertexCount, KestHandle font, u8 antiAlias)
{
    KestLog::WriteBlue("KestFontSprite3D::Create");
    return KestFontSprite::CreateOfKind(kSheets, text, alpha, vertexCount, font, 0, antiAlias);
}

KestHandle KestFontSprite3D::CreateFromKFD(const void* image, u32 size, const char* sheetSource, u8 alpha,
                                           u32 vertexCount)
{
    return KestFontSprite::CreateFromKfdOfKind(kSheets, image, size, sheetSource, alpha, vertexCount, 0);
}

KestHandle KestFontSprite3D::CreateFromFile(const char* fileName, const char* sheetSource, u8 alpha, u32 vertexCount)
{
    KestLog::WriteBlue("KestFontSprite3D::CreateFromFile");
    return KestFontSprite::CreateFromFileOfKind(kSheets, fileName, sheetSource, alpha, vertexCount, 0);
}

void KestFontSprite3D::Release(KestHandle fontSprite)
{
    // Logs only when Delete found a used slot, so an unused handle writes nothing.
    if (!Delete(fontSprite)) return;
    KestLog::WriteRed("KestFontSprite3D::Release");
    KestLog::Write(" : [ No.%u ]", fontSprite);
    KestLog::NewLine();
}

bool KestFontSprite3D::Delete(KestHandle fontSprite)
{
    KestFontSprite3DSlot* slot = Manager::Used(fontSprite);
    if (!slot) return false;
    KestFontSprite::FreeSlot(kSheets, *slot);
    return true;
}

void KestFontSprite3D::ClearSlot(KestHandle fontSprite)
{
    // At also gives slots that are not in use, unlike Used. The slot is reset without going
    // through FreeSlot.
    if (KestFontSprite3DSlot* slot = Manager::At(fontSprite)) KestFontSprite::ResetSlot(*slot);
}

KestHandle KestFontSprite3D::AllocSlot()
{
    return Manager::Take();
}

void KestFontSprite3D::Begin(KestHandle fontSprite)
{
    KestFontSprite::ForEachSheet(Manager::Used(fontSprite), KestSprite3D::ResetBuffer);
}

void KestFontSprite3D::End(KestHandle fontSprite)
{
    KestFontSprite::ForEachSheet(Manager::Used(fontSprite), KestSprite3D::Update);
}

void KestFontSprite3D::Rendering(KestHandle fontSprite)
{
    KestFontSprite::ForEachSheet(Manager::Used(fontSprite), KestSprite3D::Rendering);
}

void KestFontSprite3D::DrawString(KestHandle fontSprite, const char* text, const KestTransform* transform, f32 height,
                                  KestColor colour)
{
    Layout(fontSprite, text, transform, height, colour, Pitch::Fixed);
}

void KestFontSprite3D::DrawStringProportional(KestHandle fontSprite, const char* text, const KestTransform* transform,
                                              f32 height, KestColor colour)
{
    Layout(fontSprite, text, transform, height, colour, Pitch::Proportional);
}

// Scanning by byte works because a Shift-JIS trail byte is 0x40 or above and cannot be taken for a
// tab or line feed. A double-byte character counts 2, matching its full-size advance in Layout.
// "AB\n\tC" gives 2, then 4 + 1, and returns 5; null or empty text gives 0.
i32 KestFontSprite3D::GetMaxLineLength(const char* text)
{
    i32 longest = 0, line = 0;
    for (const char* c = text; c && *c; ++c) {
        if (*c == '\n') {
            line = 0;
            continue;
        }
        line += *c == '\t' ? 4 : 1;
        if (line > longest) longest = line;
    }
    return longest;
}

u32 KestFontSprite3D::GetGlyphIndex(u32 code)
{
    return KestFontSprite::GetGlyphIndex(code);
}

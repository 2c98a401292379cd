#include "KestFontSprite3D.h"

#include "Kest3DManager.h"
#include "KestFile.h"
#include "KestMemory.h"
#include "KestSjis.h"
#include "KestSprite3D.h"
#include "KestTexture.h"

namespace {

using Manager = Kest3DManager<KestFontSprite3DBlock>;

const Kest3DManagerTexts kTexts{
    {"KestFontSprite3Dクラスの初期化", "フォントスプライト用メモリ確保", "　　　最大フォントスプライト数 [ %u ]",
     "　　　フォントスプライト用メモリの確保に失敗"},
    "KestFontSprite3Dクラスの解放",
    "FontSprite"};

// Sheet sprites keep one texture pair per vertex.
constexpr u32 kSheetVertexType = 1;

void ResetSlot(KestFontSprite3DSlot& slot)
{
    KestSlots_Clear(&slot);
    for (KestHandle& t : slot.sheetTextures) t = KEST_NONE;
    for (KestHandle& s : slot.sheetSprites) s = KEST_NONE;
}

void FreeSlot(KestFontSprite3DSlot& slot)
{
    if (slot.glyphs) KestMemory::Free(slot.glyphs);
    for (u32 i = 0; i < KEST_FONT_SPRITE_SHEETS; ++i) {
        KestTexture::Release(slot.sheetTextures[i]);
        KestSprite3D::Release(slot.sheetSprites[i]);
    }
    ResetSlot(slot);
}

// Takes a free slot with its glyph table; KEST_NONE after the red line.
KestHandle TakeSlotWithTable(bool indent)
{
    const KestHandle h = Manager::Take();
    if (h == KEST_NONE) {
        KestLog::WriteRed("空きフォントスプライトが見つかりませんでした");
        KestLog::NewLine();
        return KEST_NONE;
    }
    KestFontSprite3DSlot& slot = *Manager::At(h);
    if (!KestFontSprite::StartGlyphTable(slot, h, indent)) {
        FreeSlot(slot);
        return KEST_NONE;
    }
    return h;
}

void MakeSheetSprites(KestFontSprite3DSlot& slot, u32 vertexCount)
{
    for (i32 i = 0; i < slot.sheetCount; ++i) {
        slot.sheetSprites[i] = KestSprite3D::Create(vertexCount, kSheetVertexType);
        KestSprite3D::AttachTexture(slot.sheetSprites[i], 0, slot.sheetTextures[i]);
    }
}

const KfdGlyph* GlyphOf(const KestFontSprite3DSlot& slot, u16 code)
{
    const KfdGlyph& g = slot.glyphs[code];
    return (g.sheet < 0 || g.sheet >= slot.sheetCount) ? nullptr : &g;
}

enum class Pitch { Fixed, Proportional };

void Layout(KestHandle h, const char* text, const KestTransform* transform, f32 height, KestColor colour, Pitch pitch)
{
    const KestFontSprite3DSlot* slot = Manager::Used(h);
    if (!slot || !text || !transform || slot->fontSize <= 0) return;
    // T: the given orientation at the origin, placing the quads' corners;
    // M: T turned half a turn about its own y, placing the glyph centres.
    KestTransform t(*transform);
    t.SetPosition(0, 0, 0);
    t.Update();
    KestTransform turned(t);
    turned.LocalRotationY(32768);
    turned.Update();
    const KestVector3& p = transform->position;

    const f32 size = static_cast<f32>(slot->fontSize);
    const f32 scale = height / size;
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
        const KfdGlyph* g = GlyphOf(*slot, code);
        if (!g) {
            x += pitch == Pitch::Fixed ? size : size * 0.5f;
            continue;
        }
        const i32 w = g->right - g->left, gh = g->bottom - g->top;
        const f32 offset = pitch == Pitch::Fixed ? static_cast<f32>(g->a) : 0.0f;
        KestVector3 centre((static_cast<f32>(w / 2) + offset + x) * scale, (static_cast<f32>(gh / 2) + y) * scale,
                           0.0f);
        centre.Transform(&turned.world);
        const KestRect source{static_cast<f32>(g->left), static_cast<f32>(g->top), static_cast<f32>(w),
                              static_cast<f32>(gh)};
        KestSprite3D::DrawSquare(slot->sheetSprites[g->sheet], &t, centre.x + p.x, centre.y + p.y, centre.z + p.z,
                                 static_cast<f32>(w) * scale, height, &source, colour, 1);
        if (pitch == Pitch::Fixed) {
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
    for (u32 i = 0; i < block->count; ++i) ResetSlot(block->table[i]);
    return true;
}

void KestFontSprite3D::Finalize()
{
    Manager::Stop(kTexts, [](KestFontSprite3DSlot&, KestHandle h) { return Delete(h); });
}

KestHandle KestFontSprite3D::Create(const char* text, u8 alpha, u32 vertexCount, KestHandle font, u8 antiAlias)
{
    KestLog::WriteBlue("KestFontSprite3D::Create");
    const i32 size = font != KEST_NONE ? KestFontSprite::GetGlyphSource().size(font) : 0;
    if (size <= 0) {
        KestLog::WriteRed("無効なフォントハンドルです");
        KestLog::NewLine();
        return KEST_NONE;
    }
    if (size > static_cast<i32>(KEST_FONT_SPRITE_MAX_SIZE)) {
        KestLog::WriteRed("フォントサイズがでかすぎます");
        KestLog::NewLine();
        return KEST_NONE;
    }
    const KestHandle h = TakeSlotWithTable(false);
    if (h == KEST_NONE) return KEST_NONE;
    KestFontSprite3DSlot& slot = *Manager::At(h);
    KestLog::Write(": ");
    if (!KestFontSprite::BuildSheets(slot, text, font, alpha, antiAlias)) {
        FreeSlot(slot);
        return KEST_NONE;
    }
    MakeSheetSprites(slot, vertexCount);
    KestLog::Write(" } SHEET_NUM [ %u ] : ", static_cast<u32>(slot.sheetCount));
    KestLog::WriteGreen("Success");
    KestLog::NewLine();
    return h;
}

KestHandle KestFontSprite3D::CreateFromKFD(const void* image, u32 size, const char* sheetSource, u8 alpha,
                                           u32 vertexCount)
{
    const KestHandle h = TakeSlotWithTable(true);
    if (h == KEST_NONE) return KEST_NONE;
    KestFontSprite3DSlot& slot = *Manager::At(h);
    // The caller gets no handle for a file that is not one, so the slot is
    // given back at once.
    if (!KestFontSprite::LoadKfd(slot, image, size, sheetSource, alpha)) {
        FreeSlot(slot);
        return KEST_NONE;
    }
    MakeSheetSprites(slot, vertexCount);
    KestLog::Write(" } SHEET_NUM [ %u ] : ", static_cast<u32>(slot.sheetCount));
    return h;
}

KestHandle KestFontSprite3D::CreateFromFile(const char* fileName, const char* sheetSource, u8 alpha, u32 vertexCount)
{
    KestLog::WriteBlue("KestFontSprite3D::CreateFromFile");
    void* image = nullptr;
    u32 size = 0;
    if (!fileName || !KestFile::Load(KestFileKind::Font, fileName, &image, &size)) {
        KestLog::WriteRed("ファイルの読み込みに失敗しました");
        KestLog::NewLine();
        return KEST_NONE;
    }
    const KestHandle h = CreateFromKFD(image, size, sheetSource, alpha, vertexCount);
    KestMemory::FreeQuiet(image);
    if (h != KEST_NONE) {
        KestLog::WriteGreen("Success");
        KestLog::NewLine();
    }
    return h;
}

void KestFontSprite3D::Release(KestHandle fontSprite)
{
    if (!Delete(fontSprite)) return;
    KestLog::WriteRed("KestFontSprite3D::Release");
    KestLog::Write(" : [ No.%u ]", fontSprite);
    KestLog::NewLine();
}

bool KestFontSprite3D::Delete(KestHandle fontSprite)
{
    KestFontSprite3DSlot* slot = Manager::Used(fontSprite);
    if (!slot) return false;
    FreeSlot(*slot);
    return true;
}

void KestFontSprite3D::ClearSlot(KestHandle fontSprite)
{
    if (KestFontSprite3DSlot* slot = Manager::At(fontSprite)) ResetSlot(*slot);
}

KestHandle KestFontSprite3D::AllocSlot()
{
    return Manager::Take();
}

void KestFontSprite3D::Begin(KestHandle fontSprite)
{
    if (const KestFontSprite3DSlot* slot = Manager::Used(fontSprite)) {
        for (i32 i = 0; i < slot->sheetCount; ++i) KestSprite3D::ResetBuffer(slot->sheetSprites[i]);
    }
}

void KestFontSprite3D::End(KestHandle fontSprite)
{
    if (const KestFontSprite3DSlot* slot = Manager::Used(fontSprite)) {
        for (i32 i = 0; i < slot->sheetCount; ++i) KestSprite3D::Update(slot->sheetSprites[i]);
    }
}

void KestFontSprite3D::Rendering(KestHandle fontSprite)
{
    if (const KestFontSprite3DSlot* slot = Manager::Used(fontSprite)) {
        for (i32 i = 0; i < slot->sheetCount; ++i) KestSprite3D::Rendering(slot->sheetSprites[i]);
    }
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
    return code & 0xFFFF;
}

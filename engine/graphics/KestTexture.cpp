#include "KestTexture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Kest3D.h"
#include "KestCountedSlots.h"
#include "KestFile.h"
#include "KestLog.h"
#include "KestMemory.h"
#include "KestSimple.h"
#include "KestSlotTable.h"
#include "KestSurface.h"
#include "KestSystemBlock.h"
#include "platform/d3dx/PlatImage.h"
#include "platform/d3dx/PlatImageAhead.h"

namespace {

KestTextureBlock* s_block = nullptr;

// Triangle filter with dithering.
constexpr u32 kLoadFilter = plat::kFilterTriangle | plat::kFilterDither;

KestTextureSlot* Slot(KestHandle handle)
{
    if (!s_block) return nullptr;
    return KestSlots_Get(s_block->table, s_block->count, handle);
}

void SetImageSize(KestTextureSlot& slot, u32 width, u32 height)
{
    slot.imageWidth = width;
    slot.imageHeight = height;
    slot.inverseWidth = width ? static_cast<f32>(1.0 / width) : 0.0f;
    slot.inverseHeight = height ? static_cast<f32>(1.0 / height) : 0.0f;
}

void ReleaseTexture(KestTextureSlot& slot)
{
    if (slot.texture) slot.texture->Release();
    slot.texture = nullptr;
}

using Slots = KestCountedSlots<KestTextureSlot, ReleaseTexture>;

u32 Drop(KestTextureSlot& slot)
{
    return Slots::Drop(slot);
}

KestHandle TakeSlot()
{
    return Slots::Take(s_block->table, s_block->count, "空きテクスチャが見つかりませんでした。");
}

// The device's texture size rules, read from its capabilities.
plat::TextureSizeRules SizeRules(plat::GpuDevice* device)
{
    plat::GpuCaps caps{};
    plat::TextureSizeRules rules{false, false, 0, 0};
    if (device->GetDeviceCaps(&caps) == plat::kOk) {
        rules.powerOfTwo = (caps.textureCaps & plat::kTexCapsPow2) != 0;
        rules.squareOnly = (caps.textureCaps & plat::kTexCapsSquareOnly) != 0;
        rules.maxWidth = caps.maxTextureWidth;
        rules.maxHeight = caps.maxTextureHeight;
    }
    return rules;
}

// Copies the decoded levels into a new managed texture of as many levels.
plat::GpuResult Upload(plat::GpuDevice* device, const plat::TextureImage& image, plat::GpuTexture** out)
{
    const plat::TextureLevel& top = image.levels.front();
    plat::GpuTexture* texture = nullptr;
    plat::GpuResult r = device->CreateTexture(top.width, top.height, static_cast<u32>(image.levels.size()), 0,
                                              image.format, plat::kPoolManaged, &texture);
    if (r != plat::kOk || !texture) return r != plat::kOk ? r : plat::kErrInvalidCall;
    const u32 count = std::min<u32>(texture->GetLevelCount(), static_cast<u32>(image.levels.size()));
    for (u32 i = 0; i < count && r == plat::kOk; ++i) {
        const plat::TextureLevel& level = image.levels[i];
        plat::GpuLockedRect locked{};
        r = texture->LockRect(i, &locked, 0);
        if (r != plat::kOk) break;
        const u32 rowBytes = level.width * plat::FormatBytesPerPixel(image.format);
        for (u32 y = 0; y < level.height; ++y) {
            std::memcpy(static_cast<u8*>(locked.bits) + static_cast<size_t>(y) * static_cast<u32>(locked.pitch),
                        level.bits.data() + static_cast<size_t>(y) * level.pitch, rowBytes);
        }
        texture->UnlockRect(i);
    }
    if (r != plat::kOk) {
        texture->Release();
        return r;
    }
    *out = texture;
    return plat::kOk;
}

// A picture Prefetch is decoding: its name, the arguments it is decoded
// for and its header.
struct Ahead {
    char name[sizeof(KestTextureSlot::name)];
    u32 formatCode;
    KestColor colorKey;
    plat::ImageInfo info;
    plat::TextureImageAhead texels;
};
constexpr u32 kAheadCount = 4;
Ahead s_ahead[kAheadCount];

Ahead* FindAhead(const char* name)
{
    for (Ahead& a : s_ahead)
        if (a.texels.Pending() && std::strcmp(a.name, name) == 0) return &a;
    return nullptr;
}

// The common step of every creator from an image file in memory; with
// `ahead`, from the texels Prefetch decoded of it instead (data unused).
KestHandle CreateFromMemory(const void* data, u32 size, u32 formatCode, KestColor colorKey, Ahead* ahead = nullptr)
{
    char formatName[64];
    KestHandle h = TakeSlot();
    if (h == KEST_NONE) {
        if (ahead) ahead->texels.Drop();
        return KEST_NONE;
    }
    KestTextureSlot& slot = s_block->table[h];
    KestLog::Write("[ No.%u ] : ", h);

    plat::ImageInfo info{};
    plat::Result r = plat::kOk;
    if (ahead) {
        info = ahead->info;
    } else {
        r = plat::GetImageInfoFromFileInMemory(data, size, &info);
    }
    plat::GpuDevice* device = Kest3D::GetDevice();
    if (r == plat::kOk && !device) r = plat::kErrInvalidCall;
    if (r != plat::kOk) {
        KestLog::WriteRed("ファイルの読み込みに失敗しました [ %s ]", Kest3D::GetErrorText(r));
        if (ahead) ahead->texels.Drop();
        Drop(slot);
        return KEST_NONE;
    }
    const plat::GpuFormat format = formatCode ? Kest3D::GetFormat(formatCode) : info.format;
    KestLog::Write("[ %u x %u ] : [ %s ] : ", info.width, info.height, Kest3D::GetFormatName(format, formatName));

    plat::TextureImage image;
    // The texture has the image's own levels (one but for an image file
    // that carries mip levels).
    if (ahead) {
        r = ahead->texels.Take(&image);
    } else {
        r = plat::CreateTextureImageFromFileInMemory(data, size, info.width, info.height, info.mipLevels, format,
                                                     SizeRules(device), kLoadFilter, colorKey, &image, nullptr);
    }
    plat::GpuTexture* texture = nullptr;
    if (r == plat::kOk) r = Upload(device, image, &texture);
    if (r != plat::kOk) {
        KestLog::WriteRed("テクスチャの生成に失敗 [ %s ]", Kest3D::GetErrorText(r));
        Drop(slot);
        return KEST_NONE;
    }
    plat::GpuSurfaceDesc desc{};
    texture->GetLevelDesc(0, &desc);
    KestLog::Write("Mipmap [ %d ] : ", static_cast<i32>(texture->GetLevelCount()));
    KestLog::Write("[ %u x %u ] : [ %s ] : ", desc.width, desc.height, Kest3D::GetFormatName(desc.format, formatName));
    // An image over the device's largest texture was scaled down to fit:
    // it loads, but with fewer texels than the file has.
    if (desc.width < info.width || desc.height < info.height) {
        KestLog::WriteRed("画像をテクスチャの最大サイズに縮小 [ %u x %u -> %u x %u ] : ", info.width, info.height,
                          desc.width, desc.height);
    }

    slot.texture = texture;
    slot.formatCode = formatCode;
    slot.format = desc.format;
    slot.pool = plat::kPoolManaged;
    slot.width = desc.width;
    slot.height = desc.height;
    SetImageSize(slot, info.width, info.height);
    slot.colorKey = colorKey;
    KestLog::WriteGreen("Success");
    return h;
}

// An empty texture of one level (Create and CreateRenderTarget).
KestHandle CreateEmpty(u32 width, u32 height, u32 formatCode, bool renderTarget)
{
    char formatName[64];
    KestHandle h = TakeSlot();
    if (h == KEST_NONE) return KEST_NONE;
    KestTextureSlot& slot = s_block->table[h];
    KestLog::Write(" : [ No.%u ] : ", h);
    const plat::GpuFormat format = Kest3D::GetFormat(formatCode || renderTarget ? formatCode : 4);
    KestLog::Write("[ %u x %u ] : [ %s ] : ", width, height, Kest3D::GetFormatName(format, formatName));
    const u32 pool = renderTarget ? plat::kPoolDefault : plat::kPoolManaged;
    plat::GpuTexture* texture = nullptr;
    plat::GpuDevice* device = Kest3D::GetDevice();
    plat::GpuResult r = device
                            ? device->CreateTexture(width, height, 1, renderTarget ? u32{plat::kUsageRenderTarget} : 0u,
                                                    format, pool, &texture)
                            : plat::kErrInvalidCall;
    if (r == plat::kOk && !texture) r = plat::kErrInvalidCall;
    if (r != plat::kOk) {
        KestLog::WriteRed("テクスチャの生成に失敗 [ %s ]", Kest3D::GetErrorText(r));
        Drop(slot);
        return KEST_NONE;
    }
    plat::GpuSurfaceDesc desc{};
    texture->GetLevelDesc(0, &desc);
    if (renderTarget) {
        KestLog::Write(" TexSize [ %u x %u ] : ", desc.width, desc.height);
    } else {
        KestLog::Write("MIPMAP [ %d ] : ", static_cast<i32>(texture->GetLevelCount()));
        KestLog::Write("[ %u x %u ] : [ %s ] : ", desc.width, desc.height,
                       Kest3D::GetFormatName(desc.format, formatName));
    }
    std::snprintf(slot.name, sizeof slot.name, "%s", renderTarget ? "RENDER_TARGET" : "CREATE");
    slot.texture = texture;
    slot.formatCode = formatCode;
    slot.format = desc.format;
    slot.pool = pool;
    slot.width = desc.width;
    slot.height = desc.height;
    SetImageSize(slot, width, height);
    slot.defaultPool = renderTarget ? 1 : 0;
    KestLog::WriteGreen("Success");
    return h;
}

}  // namespace

bool KestTexture::Initialize(KestTextureBlock* block)
{
    s_block = block;
    static const KestSlotTexts kTexts{"KestTextureクラスの初期化", "テクスチャ用メモリ確保",
                                      "　　　最大テクスチャ数 [ %u ]", "　　　テクスチャ用メモリの確保に失敗"};
    if (!Slots::Start(block->table, block->count, kTexts, KEST3D_TEXTURE, &OnLostDevice, &OnResetDevice)) return false;
    block->positionOffset = -0.5f;
    block->texelOffset = 0.0f;
    return true;
}

void KestTexture::Finalize()
{
    KestLog::WriteHeading("KestTextureクラスの解放");
    for (Ahead& a : s_ahead) a.texels.Drop();
    Slots::Stop(s_block, "Texture", KEST3D_TEXTURE);
}

void KestTexture::SetMaxCount(u32 count)
{
    if (KestTextureBlock* home = KestWorkAreaBlock<KestTextureBlock>())
        KestSlots_SetCount(home->table, home->count, count);
}

void KestTexture::OnLostDevice()
{
    if (!s_block || !s_block->table) return;
    for (u32 i = 0; i < s_block->count; ++i) {
        KestTextureSlot& slot = s_block->table[i];
        if (slot.defaultPool && slot.texture) {
            slot.texture->Release();
            slot.texture = nullptr;
        }
    }
}

void KestTexture::OnResetDevice()
{
    if (!s_block || !s_block->table) return;
    plat::GpuDevice* device = Kest3D::GetDevice();
    for (u32 i = 0; i < s_block->count; ++i) {
        KestTextureSlot& slot = s_block->table[i];
        if (!slot.used || !slot.defaultPool || slot.texture) continue;
        slot.format = Kest3D::GetFormat(slot.formatCode);
        plat::GpuTexture* texture = nullptr;
        plat::GpuResult r = device ? device->CreateTexture(slot.width, slot.height, 1, plat::kUsageRenderTarget,
                                                           slot.format, slot.pool, &texture)
                                   : plat::kErrInvalidCall;
        if (r == plat::kOk && !texture) r = plat::kErrInvalidCall;
        // A render target that cannot be had again keeps its handle and its
        // references without a texture (operations on it fail) and is tried
        // again at the next reset, so no holder draws into a reused slot.
        if (r != plat::kOk) {
            KestLog::WriteRed("テクスチャのリストアに失敗 [ %s ]", Kest3D::GetErrorText(r));
            continue;
        }
        slot.texture = texture;
    }
}

KestHandle KestTexture::CreateFromFile(const char* name, u32 formatCode, KestColor colorKey)
{
    if (!s_block || !s_block->table || !name) return KEST_NONE;
    KestLog::WriteBlue("KestTexture::CreateFromFile");
    KestLog::Write(" : [ %s ] : ", name);
    if (Ahead* ahead = FindAhead(name)) {
        // Decoded ahead for other arguments, or already loaded under the
        // name: its texels are not the ones wanted.
        const KestHandle shared = Slots::Share(s_block->table, s_block->count, name);
        if (shared != KEST_NONE || ahead->formatCode != formatCode || ahead->colorKey != colorKey) {
            ahead->texels.Drop();
            if (shared != KEST_NONE) return shared;
        } else {
            const KestHandle h = CreateFromMemory(nullptr, 0, formatCode, colorKey, ahead);
            if (h != KEST_NONE) std::snprintf(s_block->table[h].name, sizeof s_block->table[h].name, "%s", name);
            return h;
        }
    }
    return Slots::CreateFromNamedFile(s_block->table, s_block->count, name, [=](const void* data, u32 size) {
        return CreateFromMemory(data, size, formatCode, colorKey);
    });
}

void KestTexture::Prefetch(const char* name, u32 formatCode, KestColor colorKey)
{
    if (!s_block || !s_block->table || !name || std::strlen(name) >= sizeof(Ahead::name)) return;
    plat::GpuDevice* device = Kest3D::GetDevice();
    if (!device || FindAhead(name) || Slots::FindByName(s_block->table, s_block->count, name) != KEST_NONE) return;
    Ahead* free = nullptr;
    for (Ahead& a : s_ahead)
        if (!a.texels.Pending()) free = &a;
    if (!free) return;
    void* data = nullptr;
    u32 size = 0;
    if (!KestFile::Load(KestFileKind::Texture, name, &data, &size)) return;
    if (plat::GetImageInfoFromFileInMemory(data, size, &free->info) == plat::kOk) {
        const plat::GpuFormat format = formatCode ? Kest3D::GetFormat(formatCode) : free->info.format;
        if (free->texels.Start(data, size, free->info.width, free->info.height, free->info.mipLevels, format,
                               SizeRules(device), kLoadFilter, colorKey)) {
            std::snprintf(free->name, sizeof free->name, "%s", name);
            free->formatCode = formatCode;
            free->colorKey = colorKey;
        }
    }
    KestMemory::FreeQuiet(data);
}

KestHandle KestTexture::CreateFromPack(const void* data, u32 size, u32 formatCode, KestColor colorKey)
{
    if (!s_block || !s_block->table) return KEST_NONE;
    KestLog::WriteBlue("KestTexture::CreateFromPack");
    return CreateFromMemory(data, size, formatCode, colorKey);
}

KestHandle KestTexture::CreateFromKAG(const char* archive, const char* entry, u32 formatCode)
{
    if (!s_block || !s_block->table || !archive || !entry) return KEST_NONE;
    KestLog::WriteBlue("KestTexture::CreateFromKAG");
    KestLog::Write(": [ %s / %s ] : ", archive, entry);
    return Slots::CreateFromKagEntry(
        s_block->table, s_block->count, archive, entry,
        [=](const void* data, u32 size) { return CreateFromMemory(data, size, formatCode, 0); },
        [](const char* error) { KestLog::WriteRed("ファイルの読み込みに失敗しました [ %s ]", error); });
}

KestHandle KestTexture::Create(u32 width, u32 height, u32 formatCode)
{
    if (!s_block || !s_block->table) return KEST_NONE;
    KestLog::WriteBlue("KestTexture::Create");
    return CreateEmpty(width, height, formatCode, false);
}

KestHandle KestTexture::CreateRenderTarget(u32 width, u32 height, u32 formatCode)
{
    if (!s_block || !s_block->table) return KEST_NONE;
    KestLog::WriteBlue("KestTexture::CreateRenderTarget");
    return CreateEmpty(width, height, formatCode, true);
}

void KestTexture::Release(KestHandle handle)
{
    if (s_block) Slots::Release(s_block->table, s_block->count, handle, "KestTexture::Release");
}

bool KestTexture::ReleaseQuiet(KestHandle handle)
{
    return s_block && Slots::ReleaseQuiet(s_block->table, s_block->count, handle);
}

void KestTexture::AddRef(KestHandle handle)
{
    if (s_block) Slots::AddRef(s_block->table, s_block->count, handle);
}

KestHandle KestTexture::FindByName(const char* name)
{
    return s_block ? Slots::FindByName(s_block->table, s_block->count, name) : KEST_NONE;
}

u32 KestTexture::GetRefCount(KestHandle handle)
{
    if (!s_block) return 0;
    KestTextureSlot* slot = KestSlots_At(s_block->table, s_block->count, handle);
    return slot ? slot->refCount : 0;
}

void KestTexture::Blt(KestHandle handle, const KestRect* destination, const KestRect* source, KestColor colour)
{
    BltRotate(handle, destination, source, colour, 0);
}

void KestTexture::BltRotate(KestHandle handle, const KestRect* destination, const KestRect* source, KestColor colour,
                            i32 angle)
{
    // None, a free slot and a slot left without a texture draw nothing.
    if (!GetTexturePointer(handle) || !destination || !source) return;
    KestSimple::DrawRectRotate(*destination, angle, source, colour, &handle, 1);
}

void KestTexture::BltMultiTexture(const KestHandle* handles, const KestRect* destination, const KestRect* sources,
                                  KestColor colour, u32 count)
{
    if (!destination) return;
    KestSimple::DrawRectRotate(*destination, 0, sources, colour, handles, count);
}

namespace {

// Whether the tile mask reads texels of the format (the device's colour
// formats, through plat::ReadPixel); any other leaves every tile lit.
bool TilesReadable(u32 format)
{
    switch (format) {
        case plat::kFormatA8R8G8B8:
        case plat::kFormatX8R8G8B8:
        case plat::kFormatR5G6B5:
        case plat::kFormatX1R5G5B5:
        case plat::kFormatA1R5G5B5:
        case plat::kFormatA4R4G4B4:
        case plat::kFormatX4R4G4B4:
            return true;
        default:
            return false;
    }
}

// The texels a linear filter reads for coordinates from a to b (texels of
// the image), and a little past both: from the one left of the first centre
// to the one right of the last.
constexpr f32 kReachSlack = 1.0f / 64.0f;
void FilterReach(f32 a, f32 b, i32* first, i32* last)
{
    *first = static_cast<i32>(std::floor(std::min(a, b) - kReachSlack - 0.5f));
    *last = static_cast<i32>(std::floor(std::max(a, b) + kReachSlack - 0.5f)) + 1;
}

// The texels from (x0, y0) to (x1, y1), both inclusive, wrapped into the
// texture as its addressing does: whether any has a colour (drawn with
// alpha blending: any is not wholly transparent), and the least that any
// of them adds in red, green and blue (nothing, with alpha blending).
struct TileTexels {
    bool lit = false;
    i32 least[3] = {255, 255, 255};
};
// A texel adds, under additive blending, its red, green and blue each
// times its alpha.
TileTexels ScanTile(const u8* bits, i32 pitch, u32 format, i32 width, i32 height, i32 x0, i32 y0, i32 x1, i32 y1,
                    bool alphaBlended)
{
    const u32 bytes = plat::FormatBytesPerPixel(format);
    TileTexels tile;
    for (i32 y = y0; y <= y1; ++y) {
        const u8* row = bits + static_cast<ptrdiff_t>(((y % height) + height) % height) * pitch;
        for (i32 x = x0; x <= x1; ++x) {
            const u32 argb = plat::ReadPixel(row + static_cast<ptrdiff_t>(((x % width) + width) % width) * bytes, format);
            tile.lit = tile.lit || (argb & (alphaBlended ? 0xFF000000u : 0x00FFFFFFu)) != 0;
            const i32 alpha = alphaBlended ? 0 : static_cast<i32>(argb >> 24);
            for (u32 k = 0; k < 3; ++k) {
                const i32 added = static_cast<i32>(argb >> (16 - 8 * k) & 0xFF) * alpha / 255;
                tile.least[k] = std::min(tile.least[k], added);
            }
        }
    }
    return tile;
}

// The edge k of n between the edges first and last, which it keeps exactly.
f32 Edge(f32 first, f32 last, u32 k, u32 n)
{
    if (k == 0) return first;
    if (k == n) return last;
    return first + (last - first) * static_cast<f32>(k) / static_cast<f32>(n);
}

// What a layer adds at the least, in red, green and blue, to every pixel
// of the screen rectangle from (x0, y0) to (x1, y1): its tiles' least
// under the rectangle scaled by its colour and alpha, nothing where the
// rectangle leaves its quad.
void AddLeast(const KestTileLayer& layer, f32 x0, f32 y0, f32 x1, f32 y1, i32 sum[3])
{
    const KestTileMask& m = *layer.mask;
    const KestRect& d = layer.destination;
    if (!(d.w > 0.0f && d.h > 0.0f)) return;
    const f32 c0 = (x0 - d.x) / d.w * static_cast<f32>(m.columns), c1 = (x1 - d.x) / d.w * static_cast<f32>(m.columns);
    const f32 r0 = (y0 - d.y) / d.h * static_cast<f32>(m.rows), r1 = (y1 - d.y) / d.h * static_cast<f32>(m.rows);
    if (!(c0 >= 0.0f && r0 >= 0.0f && c1 < static_cast<f32>(m.columns) && r1 < static_cast<f32>(m.rows))) return;
    i32 least[3] = {255, 255, 255};
    for (u32 r = static_cast<u32>(r0); r <= static_cast<u32>(r1); ++r) {
        for (u32 c = static_cast<u32>(c0); c <= static_cast<u32>(c1); ++c) {
            for (u32 k = 0; k < 3; ++k) least[k] = std::min<i32>(least[k], m.least[r][c][k]);
        }
    }
    const i32 alpha = static_cast<i32>(layer.colour >> 24);
    for (u32 k = 0; k < 3; ++k)
        sum[k] += least[k] * static_cast<i32>(layer.colour >> (16 - 8 * k) & 0xFF) / 255 * alpha / 255;
}

constexpr f32 kHair = 0.001f;

// Whether the layers make the screen rectangle white: each channel's least
// sum past 255 by a margin for the rounding of every blend.
bool UnderIsWhite(const KestTileLayer* under, u32 count, f32 x0, f32 y0, f32 x1, f32 y1)
{
    if (count == 0) return false;
    i32 sum[3] = {0, 0, 0};
    for (u32 i = 0; i < count; ++i) AddLeast(under[i], x0, y0, x1, y1, sum);
    const i32 white = 255 + 2 * static_cast<i32>(count) + 2;
    return sum[0] >= white && sum[1] >= white && sum[2] >= white;
}

// The lit tiles' quads, as two triangles each, gathered for one draw.
constexpr u32 kTileQuadVertices = 6;
constexpr u32 kTileBatch = KEST_SIMPLE_VERTICES / kTileQuadVertices * kTileQuadVertices;
KestVertex2D s_tileBatch[kTileBatch];

}  // namespace

bool KestTexture::FindLitTiles(KestHandle handle, const KestRect* source, u32 columns, u32 rows, KestTileMask* mask,
                               bool alphaBlended)
{
    if (!source || !mask || columns < 1 || rows < 1 || columns > KEST_TILE_MASK_SIDE || rows > KEST_TILE_MASK_SIDE)
        return false;
    void* bits = nullptr;
    i32 pitch = 0;
    u32 format = 0, width = 0, height = 0;
    if (!Lock(handle, &bits, &pitch, &format, &width, &height)) return false;
    const bool readable = TilesReadable(format);
    mask->source = *source;
    mask->columns = columns;
    mask->rows = rows;
    for (u32 r = 0; r < rows; ++r) {
        mask->lit[r] = 0;
        i32 y0 = 0, y1 = 0;
        FilterReach(Edge(source->y, source->y + source->h, r, rows),
                    Edge(source->y, source->y + source->h, r + 1, rows), &y0, &y1);
        for (u32 c = 0; c < columns; ++c) {
            i32 x0 = 0, x1 = 0;
            FilterReach(Edge(source->x, source->x + source->w, c, columns),
                        Edge(source->x, source->x + source->w, c + 1, columns), &x0, &x1);
            const TileTexels tile = readable ? ScanTile(static_cast<const u8*>(bits), pitch, format,
                                                        static_cast<i32>(width), static_cast<i32>(height), x0, y0, x1,
                                                        y1, alphaBlended)
                                             : TileTexels{true, {0, 0, 0}};
            if (tile.lit) mask->lit[r] |= u64{1} << c;
            for (u32 k = 0; k < 3; ++k) mask->least[r][c][k] = static_cast<u8>(tile.least[k]);
        }
    }
    Unlock(handle);
    return true;
}

void KestTexture::BltLitTiles(KestHandle handle, const KestRect* destination, const KestTileMask* mask,
                              KestColor colour, const KestTileLayer* under, u32 count)
{
    if (!under) count = 0;
    if (!GetTexturePointer(handle) || !destination || !mask || !g_system || mask->columns > KEST_TILE_MASK_SIDE ||
        mask->rows > KEST_TILE_MASK_SIDE)
        return;
    // The outer edges as Blt's quad has them, so the tiles fill exactly the
    // pixels it would.
    const f32 hw = destination->w * 0.5f, hh = destination->h * 0.5f;
    const f32 left = (destination->x + hw) - hw, right = (destination->x + hw) + hw;
    const f32 top = (destination->y - hh) + hh, bottom = (destination->y + hh) + hh;
    const KestRect& s = mask->source;
    const f32 screenW = static_cast<f32>(g_system->virtualWidth), screenH = static_cast<f32>(g_system->virtualHeight);
    auto offScreen = [](f32 a, f32 b, f32 size) { return std::max(a, b) < -1.0f || std::min(a, b) > size + 1.0f; };
    // Only the tiles that reach the screen count; of those, rows lit alike
    // are drawn together and the lit tiles of a row as runs, since every
    // edge costs the shading of the pixel blocks along it (a quad lit
    // wherever it is on the screen is drawn whole).
    u64 onScreen = 0;
    for (u32 c = 0; c < mask->columns; ++c) {
        if (!offScreen(Edge(left, right, c, mask->columns), Edge(left, right, c + 1, mask->columns), screenW))
            onScreen |= u64{1} << c;
    }
    // The tiles to draw, each tested against the layers under it. A tile's
    // least holds a little past its sides, so a rectangle a hair inside the
    // tile stands for every pixel centre the tile covers, rounding and all.
    u64 drawn[KEST_TILE_MASK_SIDE] = {};
    for (u32 r = 0; r < mask->rows; ++r) {
        const f32 y0 = Edge(top, bottom, r, mask->rows), y1 = Edge(top, bottom, r + 1, mask->rows);
        if (offScreen(y0, y1, screenH)) continue;
        drawn[r] = mask->lit[r] & onScreen;
        for (u32 c = 0; c < mask->columns && count > 0; ++c) {
            const f32 x0 = Edge(left, right, c, mask->columns), x1 = Edge(left, right, c + 1, mask->columns);
            if ((drawn[r] >> c & 1u) && UnderIsWhite(under, count, std::min(x0, x1) + kHair, std::min(y0, y1) + kHair,
                                                     std::max(x0, x1) - kHair, std::max(y0, y1) - kHair))
                drawn[r] &= ~(u64{1} << c);
        }
    }
    u32 n = 0;
    for (u32 r = 0, next = 0; r < mask->rows; r = next) {
        const u64 lit = drawn[r];
        for (next = r + 1; next < mask->rows && drawn[next] == lit;) ++next;
        if (!lit) continue;
        const f32 y0 = Edge(top, bottom, r, mask->rows), y1 = Edge(top, bottom, next, mask->rows);
        const f32 v0 = Edge(s.y, s.y + s.h, r, mask->rows), v1 = Edge(s.y, s.y + s.h, next, mask->rows);
        for (u32 c = 0; c < mask->columns;) {
            if (!(lit >> c & 1u)) {
                ++c;
                continue;
            }
            const u32 first = c;
            while (c < mask->columns && (lit >> c & 1u)) ++c;
            const f32 x0 = Edge(left, right, first, mask->columns), x1 = Edge(left, right, c, mask->columns);
            const f32 u0 = Edge(s.x, s.x + s.w, first, mask->columns), u1 = Edge(s.x, s.x + s.w, c, mask->columns);
            // Corners in the order of Blt's fan, split along the same
            // diagonal: top left, top right, bottom right; top left, bottom
            // right, bottom left.
            const f32 corners[kTileQuadVertices][4] = {{x0, y0, u0, v0}, {x1, y0, u1, v0}, {x1, y1, u1, v1},
                                                       {x0, y0, u0, v0}, {x1, y1, u1, v1}, {x0, y1, u0, v1}};
            for (const auto& k : corners) {
                KestVertex2D& v = s_tileBatch[n++];
                v = KestVertex2DAt(k[0], k[1], 0.0f, 1.0f, colour);
                v.u0 = k[2];
                v.v0 = k[3];
            }
            if (n == kTileBatch) {
                KestSimple::DrawTriangleList(s_tileBatch, n, &handle, 1);
                n = 0;
            }
        }
    }
    if (n > 0) KestSimple::DrawTriangleList(s_tileBatch, n, &handle, 1);
}

f32 KestTexture::PixelToU(KestHandle handle, f32 x)
{
    KestTextureSlot* slot = Slot(handle);
    return slot ? x * slot->inverseWidth : 0.0f;
}

f32 KestTexture::PixelToV(KestHandle handle, f32 y)
{
    KestTextureSlot* slot = Slot(handle);
    return slot ? y * slot->inverseHeight : 0.0f;
}

void KestTexture::SetPositionOffset(f32 offset)
{
    if (s_block) s_block->positionOffset = offset;
}

f32 KestTexture::GetPositionOffset()
{
    return s_block ? s_block->positionOffset : 0.0f;
}

bool KestTexture::IsStarted()
{
    return s_block && s_block->table;
}

void KestTexture::SetTexelOffset(f32 offset)
{
    if (s_block) s_block->texelOffset = offset;
}

f32 KestTexture::GetTexelOffset()
{
    return s_block ? s_block->texelOffset : 0.0f;
}

plat::GpuTexture* KestTexture::GetTexturePointer(KestHandle handle)
{
    KestTextureSlot* slot = Slot(handle);
    return slot ? slot->texture : nullptr;
}

u32 KestTexture::GetD3DFormat(KestHandle handle)
{
    KestTextureSlot* slot = Slot(handle);
    return slot ? slot->format : 0;
}

u32 KestTexture::GetWidth(KestHandle handle)
{
    KestTextureSlot* slot = Slot(handle);
    return slot ? slot->width : 0;
}

u32 KestTexture::GetHeight(KestHandle handle)
{
    KestTextureSlot* slot = Slot(handle);
    return slot ? slot->height : 0;
}

u32 KestTexture::GetImageWidth(KestHandle handle)
{
    KestTextureSlot* slot = Slot(handle);
    return slot ? slot->imageWidth : 0;
}

u32 KestTexture::GetImageHeight(KestHandle handle)
{
    KestTextureSlot* slot = Slot(handle);
    return slot ? slot->imageHeight : 0;
}

bool KestTexture::Lock(KestHandle handle, void** bits, i32* pitch, u32* format, u32* width, u32* height)
{
    KestTextureSlot* slot = Slot(handle);
    if (!slot || !slot->texture || slot->locked) return false;
    plat::GpuLockedRect locked{};
    if (slot->texture->LockRect(0, &locked, 0) != plat::kOk) return false;
    if (bits) *bits = locked.bits;
    if (pitch) *pitch = locked.pitch;
    if (format) *format = slot->format;
    if (width) *width = slot->width;
    if (height) *height = slot->height;
    slot->locked = 1;
    return true;
}

void KestTexture::Unlock(KestHandle handle)
{
    KestTextureSlot* slot = Slot(handle);
    if (!slot || !slot->locked) return;
    slot->locked = 0;
    if (slot->texture) slot->texture->UnlockRect(0);
}

// One texel of the colour 0xAARRGGBB in a format, 16-bit texels repeated in
// both halves of the word; 0 for formats without a rule.
static u32 FillWord(u32 format, KestColor c)
{
    const u32 a = c >> 24 & 0xFF, r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
    u32 texel = 0;
    switch (format) {
        case plat::kFormatA8R8G8B8:
        case plat::kFormatX8R8G8B8:
            return c;
        case plat::kFormatR5G6B5:
            texel = (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
            break;
        case plat::kFormatX1R5G5B5:
        case plat::kFormatA1R5G5B5:
            texel = (a >= 128 ? 0x8000u : 0u) | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
            break;
        case plat::kFormatA4R4G4B4:
        case plat::kFormatX4R4G4B4:
            texel = (a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4;
            break;
        default:
            return 0;
    }
    return texel << 16 | texel;
}

void KestTexture::Fill(KestHandle handle, KestColor colour)
{
    void* bits = nullptr;
    i32 pitch = 0;
    u32 format = 0, width = 0, height = 0;
    if (!Lock(handle, &bits, &pitch, &format, &width, &height)) return;
    const u32 word = FillWord(format, colour);
    u32* out = static_cast<u32*>(bits);
    const size_t words = static_cast<size_t>(pitch > 0 ? pitch : 0) / 4 * height;
    for (size_t i = 0; i < words; ++i) out[i] = word;
    Unlock(handle);
}

namespace {

// Level 0 of a slot's texture with a reference the caller gives back; null
// for none, a free slot or a slot without a texture.
plat::GpuSurface* LevelZero(KestHandle handle)
{
    plat::GpuTexture* texture = KestTexture::GetTexturePointer(handle);
    plat::GpuSurface* surface = nullptr;
    if (!texture || texture->GetSurfaceLevel(0, &surface) != plat::kOk) return nullptr;
    return surface;
}

}  // namespace

bool KestTexture::Copy(KestHandle destination, const KestWinRect* destinationRect, KestHandle source,
                       const KestWinRect* sourceRect)
{
    KestTextureSlot* d = Slot(destination);
    KestTextureSlot* s = Slot(source);
    plat::GpuDevice* device = Kest3D::GetDevice();
    if (!d || !s || !device) return false;
    plat::GpuRect dr{}, sr{};
    if (!KestSurface::ClipCopy(destinationRect, d->width, d->height, sourceRect, s->width, s->height, &dr, &sr)) {
        return false;
    }
    plat::GpuSurface* from = LevelZero(source);
    if (!from) return false;
    plat::GpuSurface* to = LevelZero(destination);
    const bool copied = to && device->StretchRect(from, &sr, to, &dr, KestTexFilter::None) == plat::kOk;
    from->Release();
    if (to) to->Release();
    return copied;
}

bool KestTexture::SetRenderTarget(KestHandle handle)
{
    plat::GpuDevice* device = Kest3D::GetDevice();
    if (!Slot(handle) || !device) {
        KestLog::WriteRed("KestTexture::SetRenderTarget : Invalid Texture Handle");
        return false;
    }
    plat::GpuSurface* level = LevelZero(handle);
    if (!level) return false;
    // The device keeps its own hold on the target; the level's reference
    // goes back either way.
    const bool set = device->SetRenderTarget(0, level) == plat::kOk;
    level->Release();
    if (!set) KestLog::WriteRed("KestTexture::SetRenderTarget : Failed");
    return set;
}

KestOsHandle KestTexture::GetDC(KestHandle handle)
{
    plat::GpuSurface* level = LevelZero(handle);
    if (!level) return nullptr;
    void* dc = nullptr;
    if (level->GetDC(&dc) != plat::kOk) dc = nullptr;
    level->Release();
    return dc;
}

void KestTexture::ReleaseDC(KestHandle handle, KestOsHandle dc)
{
    if (!dc) return;
    plat::GpuSurface* level = LevelZero(handle);
    if (!level) return;
    level->ReleaseDC(dc);
    level->Release();
}

const KestTextureSlot* KestTexture::GetSlot(KestHandle handle)
{
    return Slot(handle);
}

u32 KestTexture::GetSlotCount()
{
    return s_block && s_block->table ? s_block->count : 0;
}

void KestTexture::ClearSlot(KestHandle handle)
{
    if (s_block) Slots::ClearSlot(s_block->table, s_block->count, handle);
}

KestHandle KestTexture::GetFreeSlot()
{
    if (!s_block || !s_block->table) return KEST_NONE;
    return TakeSlot();
}

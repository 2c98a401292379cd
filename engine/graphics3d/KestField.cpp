// KestField: the slot table, loading a ground from an .x image into its
// blocks, the blocks' device objects (made again after a device reset from
// the kept copies), the quadtree, and release.
#include "KestField.h"

#include <cstring>

#include "Kest3D.h"
#include "KestFieldGrid.h"
#include "KestFieldInternal.h"
#include "KestFile.h"
#include "KestLog.h"
#include "KestMath.h"
#include "KestMatrix.h"
#include "KestMemory.h"
#include "KestSjis.h"
#include "KestTexture.h"
#include "platform/d3dx/PlatFrame.h"
#include "platform/d3dx/PlatMesh.h"
#include "platform/gpu/PlatVertexDeclaration.h"

using namespace kest_field;

namespace {

const Kest3DManagerTexts kTexts{{"KestFieldクラスの初期化", "フィールド用メモリ確保", "　　　最大フィールド数 [ %u ]",
                                 "　　　フィールド用メモリの確保に失敗"},
                                "KestFieldクラスの解放",
                                "Field"};

constexpr u32 kUsageSoftwareProcessing = 0x10;
// Counts the closing zero, so a name keeps at most 255 bytes.
constexpr u32 kTextureNameSize = 256;
// Nulling the pointer lets the lost-device, restore and free paths pass over the same object one
// after another without releasing it twice.
template <class T>
void ReleaseObject(T*& object)
{
    if (object) object->Release();
    object = nullptr;
}

void FreeQuiet(void* p)
{
    if (p) KestMemory::FreeQuiet(p);
}

void ReleaseDeviceObjects(KestFieldBlock& block)
{
    ReleaseObject(block.indexBuffer);
    ReleaseObject(block.vertexBuffer);
    ReleaseObject(block.declaration);
}

// The part of a texture name after its last backslash (a Shift-JIS trail
// byte is not one).
const char* FilePart(const char* name)
{
    // In Shift-JIS a trail byte can be 0x5C, the code of the backslash, so lead and trail are
    // stepped over as a pair. For example, "tex\a.bmp" gives "a.bmp", and a name without a
    // backslash comes back whole.
    const char* part = name;
    for (const char* p = name; *p; ++p) {
        if (SjisIsLeadByte(u8(*p))) {
            // A lead byte with nothing after it ends the scan; stepping over its missing trail
            // would carry p past the closing zero.
            if (!p[1]) break;
            ++p;
        } else if (*p == '\\') {
            part = p + 1;
        }
    }
    return part;
}

// A block's device objects from its copies; false after the red line.
bool MakeDeviceObjects(const KestFieldSlot& slot, KestFieldBlock& block, i32 x, i32 z)
{
    plat::GpuDevice* device = Kest3D::GetDevice();
    if (!device) return false;
    // Where the vertex shader has to run in software, the buffers go to system memory, within the
    // processor's reach. Otherwise they are dynamic buffers of the default pool, which do not
    // survive a device reset; the block's kept vertices and indices are there to fill new ones.
    const bool software = Kest3D::IsSoftwareVertexShader(slot.shaderMajor, slot.shaderMinor);
    const u32 usage =
        software ? plat::kUsageWriteOnly | kUsageSoftwareProcessing : plat::kUsageWriteOnly | plat::kUsageDynamic;
    const u32 pool = software ? plat::kPoolSystemMem : plat::kPoolDefault;
    // The log gives the row before the column, so z is passed first. Objects made before the
    // failure stay in the block for RestoreBuffers to release.
    auto fail = [](const char* format, i32 zz, i32 xx, plat::GpuResult r) {
        KestLog::WriteRed(format, zz, xx, Kest3D::GetErrorText(r));
        KestLog::NewLine();
        return false;
    };

    plat::GpuResult r = plat::GpuVertexDeclaration::Create(
        device, slot.useTangent ? kTangentDeclaration : kPlainDeclaration, &block.declaration);
    if (plat::GpuFailed(r)) {
        KestLog::WriteRed("頂点シェーダ宣言の生成に失敗 [%s]", Kest3D::GetErrorText(r));
        KestLog::NewLine();
        return false;
    }
    const u32 stride = slot.useTangent ? kTangentStride : kPlainStride;
    // The vertex format argument is 0 because the declaration describes the layout. Stride and
    // declaration both hang on useTangent and have to change together.
    r = device->CreateVertexBuffer(u32(block.vertexCount) * stride, usage, 0, pool, &block.vertexBuffer);
    if (plat::GpuFailed(r)) return fail("頂点バッファの生成に失敗 (%d,%d) [%s]", z, x, r);
    void* p = nullptr;
    r = block.vertexBuffer->Lock(0, 0, &p, 0);
    if (plat::GpuFailed(r)) return fail("頂点バッファのロックに失敗 (%d,%d) [%s]", z, x, r);
    auto* out = static_cast<u8*>(p);
    for (i32 i = 0; i < block.vertexCount; ++i, out += stride) {
        const KestFieldVertex& v = block.vertices[i];
        // With tangents the leading bytes of the kept record go over unchanged, so the start of
        // KestFieldVertex has to match the tangent declaration.
        if (slot.useTangent) {
            std::memcpy(out, &v, kTangentStride);
            continue;
        }
        // Without tangents the fields are packed one by one: position at 0, normal at 12, colour
        // at 24, u at 28 and v at 32, which fills 36 bytes. These offsets have to agree with
        // kPlainDeclaration and kPlainStride.
        std::memcpy(out, v.position, 12);
        std::memcpy(out + 12, v.normal, 12);
        std::memcpy(out + 24, &v.colour, 4);
        std::memcpy(out + 28, &v.u, 4);
        std::memcpy(out + 32, &v.v, 4);
    }
    block.vertexBuffer->Unlock();

    // Indices take two bytes each, so 600 of them need 1200 bytes, and a block cannot address more
    // than 65536 vertices. The software flag is masked out here and goes to the vertex buffer
    // alone.
    r = device->CreateIndexBuffer(u32(block.indexCount) * 2, usage & ~kUsageSoftwareProcessing, plat::kFmtIndex16, pool,
                                  &block.indexBuffer);
    if (plat::GpuFailed(r)) return fail("インデックスバッファの生成に失敗 (%d,%d) [%s]", z, x, r);
    r = block.indexBuffer->Lock(0, 0, &p, 0);
    if (plat::GpuFailed(r)) return fail("インデックスバッファのロックに失敗 (%d,%d) [%s]", z, x, r);
    std::memcpy(p, block.indices, std::size_t(block.indexCount) * 2);
    block.indexBuffer->Unlock();
    return true;
}

// A quadtree node over the square of blocks from (x, z), side blocks wide.
void BuildNode(KestFieldNode* node, const KestFieldSlot& slot, i32 x, i32 z, i32 side)
{
    // Every node starts as an inner one; a leaf replaces this with its block index or the empty
    // mark.
    node->blockIndex = KEST_FIELD_NODE_INNER;
    if (side != 1) {
        // A square of side 4 at (0, 0) splits into squares of side 2 at (0, 0), (2, 0), (0, 2) and
        // (2, 2). The side has to be a power of two, since halving an odd side would leave blocks
        // outside the tree.
        const i32 half = side / 2;
        const i32 at[4][2] = {{x, z}, {x + half, z}, {x, z + half}, {x + half, z + half}};
        // The node's bounds start as zeros from the clearing allocation, so the first child that
        // counts has to replace them and only later ones are merged. Without this flag, ground
        // lying between 50 and 80 would get a box reaching down to 0.
        bool bounded = false;
        for (u32 c = 0; c < 4; ++c) {
            auto* child = static_cast<KestFieldNode*>(KEST_ALLOC_QUIET_CLEAR(u32(sizeof(KestFieldNode))));
            node->children[c] = child;
            if (!child) continue;
            BuildNode(child, slot, at[c][0], at[c][1], half);
            // An empty leaf stays linked but adds nothing to its parent's bounds.
            if (child->blockIndex == KEST_FIELD_NODE_EMPTY) continue;
            for (u32 k = 0; k < 3; ++k) {
                node->min[k] = bounded && node->min[k] < child->min[k] ? node->min[k] : child->min[k];
                node->max[k] = bounded && node->max[k] > child->max[k] ? node->max[k] : child->max[k];
            }
            bounded = true;
        }
    } else {
        // Blocks lie row by row: with a divideCount of 8, x 3 and z 2 give block 19.
        const i32 index = z * slot.divideCount + x;
        const KestFieldBlock& block = slot.blocks[index];
        if (block.vertexCount > 0) {
            node->blockIndex = index;
            std::memcpy(node->min, block.min, sizeof node->min);
            std::memcpy(node->max, block.max, sizeof node->max);
        } else {
            node->blockIndex = KEST_FIELD_NODE_EMPTY;
        }
    }
    KestMatrix identity;
    identity.Identity();
    const KestVector3 lo(node->min[0], node->min[1], node->min[2]);
    const KestVector3 hi(node->max[0], node->max[1], node->max[2]);
    KestMath::CreateBox(&node->box, &lo, &hi, &identity);
}

// Children before parents.
void DeleteNode(KestFieldNode* node)
{
    // Ends the recursion below the leaves, and also covers a child that could not be allocated and
    // a field that never got a root.
    if (!node) return;
    for (KestFieldNode* child : node->children) DeleteNode(child);
    KestMemory::FreeQuiet(node);
}

// Stage 0 of each material from the file's texture name; the other stages none.
bool LoadMaterials(KestFieldSlot& slot, const plat::XMaterial* materials, u32 count, u32 formatCode)
{
    // At least one entry is allocated, so a file without materials still gets a table and a null
    // result can only mean that the allocation failed.
    auto* table =
        static_cast<KestFieldMaterial*>(KEST_ALLOC_QUIET_CLEAR(u32(sizeof(KestFieldMaterial)) * (count ? count : 1)));
    if (!table) return false;
    // The zeros of the allocation do not mean "no texture", so all handles are set to KEST_NONE
    // before the slot gets the table. From then on a failed load releases every handle in it.
    for (u32 m = 0; m < count; ++m) {
        for (KestHandle& t : table[m].textures) t = KEST_NONE;
    }
    slot.materials = table;
    slot.materialCount = i32(count);
    for (u32 m = 0; m < count; ++m) {
        if (!materials[m].textureFilename) continue;
        KestLog::Write("　");
        char name[kTextureNameSize];
        std::strncpy(name, FilePart(materials[m].textureFilename), kTextureNameSize - 1);
        // strncpy writes no closing zero when the name fills the space it is given.
        name[kTextureNameSize - 1] = 0;
        table[m].textures[0] = KestTexture::CreateFromFile(name, formatCode, 0);
    }
    return true;
}

}  // namespace

void kest_field::FreeBlock(KestFieldBlock& block)
{
    ReleaseDeviceObjects(block);
    FreeQuiet(block.faceNormals);
    FreeQuiet(block.vertices);
    FreeQuiet(block.indices);
    FreeQuiet(block.ranges);
    // Leaves no freed pointer or old count behind in the block.
    block = KestFieldBlock{};
}

bool KestField::Initialize(KestFieldManagerBlock* block)
{
    return Manager::Start(block, kTexts, {KEST3D_FIELD, &KestField::OnLostDevice, &KestField::OnResetDevice});
}

void KestField::Finalize()
{
    Manager::Stop(kTexts, [](KestFieldSlot& slot, KestHandle i) {
        // ReleaseQuiet only counts down while a field has several owners; setting the count to 1
        // makes this single call free it.
        slot.refCount = 1;
        return ReleaseQuiet(i);
    });
}

// Direct3D 9 refuses a reset while default-pool buffers exist, so they go here. The declaration
// belongs to no pool and stays until RestoreBuffers replaces it.
void KestField::OnLostDevice()
{
    const KestFieldManagerBlock* block = Manager::GetBlock();
    if (!block || !block->table) return;
    for (u32 s = 0; s < block->count; ++s) {
        KestFieldSlot& slot = block->table[s];
        if (!slot.blocks) continue;
        for (i32 i = 0; i < slot.divideCount * slot.divideCount; ++i) {
            ReleaseObject(slot.blocks[i].vertexBuffer);
            ReleaseObject(slot.blocks[i].indexBuffer);
        }
    }
}

void KestField::OnResetDevice()
{
    const KestFieldManagerBlock* block = Manager::GetBlock();
    if (!block || !block->table) return;
    for (u32 s = 0; s < block->count; ++s) RestoreBuffers(s);
}

KestHandle KestField::CreateFromFile(const char* name, i32 levels, i32 size, u32 formatCode, u8 useTangent)
{
    KestLog::WriteBlue("KestField::CreateFromFile");
    KestLog::Write(" : [ %s ] : ", name ? name : "");
    void* data = nullptr;
    u32 bytes = 0;
    // A null name or a failed load ends here, before any slot is taken.
    if (!name || !KestFile::Load(KestFileKind::Model, name, &data, &bytes)) {
        KestLog::WriteRed("ファイルの読み込みに失敗しました");
        KestLog::NewLine();
        return KEST_NONE;
    }
    const KestHandle h = Create(data, bytes, levels, size, formatCode, useTangent);
    // Create is finished with the file image whether it succeeded or not, so both outcomes free it
    // here.
    KestMemory::FreeQuiet(data);
    return h;
}

// The image stays the caller's; nothing here frees it.
KestHandle KestField::CreateFromMemory(const void* data, u32 bytes, i32 levels, i32 size, u32 formatCode, u8 useTangent)
{
    KestLog::WriteBlue("KestField::CreateFromMemory");
    return Create(data, bytes, levels, size, formatCode, useTangent);
}

// Takes a slot, reads the mesh, loads the materials, converts the mesh into blocks, then makes the
// device objects and last the quadtree. Once the slot is taken, each failure leaves through the
// fail lambda, so a new step that can fail should do the same.
KestHandle KestField::Create(const void* data, u32 bytes, i32 levels, i32 size, u32 formatCode, u8 useTangent)
{
    const KestHandle h = Manager::Take();
    if (h == KEST_NONE) {
        KestLog::WriteRed("空きフィールドが見つかりませんでした");
        KestLog::NewLine();
        return KEST_NONE;
    }
    KestFieldSlot& slot = *SlotAt(h);
    slot.refCount = 1;
    // Nothing attached yet, so that a failed load gives back nothing it never took.
    slot.effect = KEST_NONE;
    KestLog::Write("[ No.%u ] : ", h);

    plat::XBuffer* materials = nullptr;
    plat::XMesh* mesh = nullptr;
    u32 materialCount = 0;
    auto done = [&materials, &mesh] {
        ReleaseObject(materials);
        ReleaseObject(mesh);
    };
    // Closes the open log line, releases the loader's two objects, then gives back the slot with
    // whatever was attached to it so far.
    auto fail = [&done, h](const char* line) {
        KestLog::WriteRed("%s", line);
        KestLog::NewLine();
        done();
        ReleaseQuiet(h);
        return KEST_NONE;
    };
    const plat::GpuResult r = plat::XLoadMeshFromXInMemory(data, bytes, plat::kMeshSystemMem, Kest3D::GetDevice(),
                                                           nullptr, &materials, nullptr, &materialCount, &mesh);
    if (plat::GpuFailed(r) || !mesh) return fail("Ｘファイルの読み込みに失敗しました");

    KestLog::Write("{");
    KestLog::NewLine();
    // Without a material buffer the count passed on is 0, whatever the loader reported.
    const auto* list = materials ? static_cast<const plat::XMaterial*>(materials->GetBufferPointer()) : nullptr;
    // A material table that cannot be made fails the load like a failed conversion.
    if (!LoadMaterials(slot, list, list ? materialCount : 0, formatCode)) {
        return fail("フィールドデータへのコンバートに失敗しました");
    }
    KestLog::Write("} : ");
    // Set before the buffers are made, because MakeDeviceObjects chooses declaration, stride and
    // vertex packing by it.
    slot.useTangent = useTangent;
    if (!ConvertMesh(slot, mesh, levels, size)) return fail("フィールドデータへのコンバートに失敗しました");
    // The device buffers are filled from the blocks' own copies, so the loader's mesh can go
    // before they are made.
    done();

    RestoreBuffers(h);
    slot.root = static_cast<KestFieldNode*>(KEST_ALLOC_QUIET_CLEAR(u32(sizeof(KestFieldNode))));
    // Needs the converted blocks, whose bounds and vertex counts the leaves read. The root covers
    // the whole square from (0, 0).
    if (slot.root) BuildNode(slot.root, slot, 0, 0, slot.divideCount);
    KestLog::WriteGreen("Success");
    KestLog::NewLine();
    return h;
}

// Logs only when the field is really freed; a shared one just loses an owner and nothing is
// written.
void KestField::Release(KestHandle field)
{
    if (!ReleaseQuiet(field)) return;
    KestLog::WriteRed("KestField::Release");
    KestLog::Write(" : [ No.%u ]", field);
    KestLog::NewLine();
}

bool KestField::ReleaseQuiet(KestHandle field)
{
    KestFieldSlot* slot = field == KEST_NONE ? nullptr : SlotAt(field);
    if (!slot || !slot->used) return false;
    // False here means the field lives on. With a count of 3, two calls bring it down to 1 and the
    // third frees everything.
    if (slot->refCount > 1) {
        --slot->refCount;
        return false;
    }
    // A failed Create also ends up here with a half-loaded field, so the root, blocks and
    // materials may each still be missing.
    DeleteNode(slot->root);
    if (slot->blocks) {
        for (i32 i = 0; i < slot->divideCount * slot->divideCount; ++i) FreeBlock(slot->blocks[i]);
    }
    for (i32 m = 0; slot->materials && m < slot->materialCount; ++m) {
        for (KestHandle t : slot->materials[m].textures) KestTexture::Release(t);
    }
    KestShaderFx::Release(slot->effect);
    FreeQuiet(slot->materials);
    FreeQuiet(slot->drawList);
    // The array can go only now that FreeBlock has emptied its entries, and the slot is cleared
    // last because the loops above need its counts and pointers.
    FreeQuiet(slot->blocks);
    KestSlots_Clear(slot);
    return true;
}

// Serves both the first creation and the return of the device. The result is true even for a slot
// without blocks or one whose buffers could not be made.
bool KestField::RestoreBuffers(u32 index)
{
    KestFieldSlot* slot = SlotAt(index);
    if (!slot || !slot->blocks) return true;
    const i32 n = slot->divideCount;
    for (i32 z = 0; z < n; ++z) {
        for (i32 x = 0; x < n; ++x) {
            KestFieldBlock& block = slot->blocks[z * n + x];
            // Releases what is still there, such as the declaration that OnLostDevice leaves,
            // before new pointers are written over it.
            ReleaseDeviceObjects(block);
            if (block.vertexCount <= 0 || !block.vertices || !block.indices) continue;
            // A failure can come halfway, so the partial set is dropped: a block ends up with all
            // three device objects or none. The loop goes on with the next block, and a later
            // reset tries this one again.
            if (!MakeDeviceObjects(*slot, block, x, z)) ReleaseDeviceObjects(block);
        }
    }
    return true;
}

void KestField::SetSlotCount(u32 count)
{
    Manager::SetCount(count);
}

void KestField::ClearSlot(KestHandle field)
{
    Manager::Clear(field);
}

KestHandle KestField::FindFreeSlot()
{
    const KestHandle h = Manager::Take();
    // The taker counts as the one owner, just as in Create.
    if (h != KEST_NONE) SlotAt(h)->refCount = 1;
    return h;
}

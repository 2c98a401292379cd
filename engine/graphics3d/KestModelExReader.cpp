// The .x reader of KestModelEx: a walk of its own through the data objects
// of the platform's .x document, building the records of the model.
#include <cstring>

#include "Kest3D.h"
#include "KestFile.h"
#include "KestLog.h"
#include "KestModelEx.h"
#include "KestModelExInternal.h"
#include "KestTexture.h"
#include "platform/d3dx/PlatFrame.h"
#include "platform/d3dx/PlatMesh.h"
#include "platform/d3dx/PlatSkin.h"
#include "platform/d3dx/PlatXFile.h"

using namespace kest_modelex;

namespace {

constexpr u32 kModelFolder = 2;
constexpr f32 kAmbientOfDiffuse = 0.3f;
constexpr char kRootName[] = "FRAME_ROOT";
constexpr char kNoMemory[] = "メモリの確保に失敗";
// Frames and meshes of one model at most: the walks over the tree recurse
// along siblings and children.
constexpr u32 kMaxRecords = 4096;

// Frames and meshes the load in progress has made.
u32 s_records = 0;

// Counts one more frame or mesh; false (with the red line) past the limit.
bool CountRecord()
{
    if (++s_records <= kMaxRecords) return true;
    KestLog::WriteRed("フレームかメッシュが多すぎます");
    KestLog::NewLine();
    return false;
}

bool Is(const plat::XFileData* d, const char* type)
{
    return d->IsKnown() && d->GetType() == type;
}

// The name rule of the reader: only a name longer than the terminator is
// copied (a reference gives the name of what it refers to).
void TakeName(const plat::XFileData* d, char* field)
{
    const std::string& name = d->GetName();
    if (name.size() + 1 > 1) CopyName(field, name.c_str());
}

bool NoMemory()
{
    KestLog::WriteRed("%s", kNoMemory);
    KestLog::NewLine();
    return false;
}

u32 CountAnimations(const KestModelExSlot& slot)
{
    u32 n = 0;
    for (const KestModelExAnimation* a = slot.firstAnimation; a; a = a->next) ++n;
    return n;
}

}  // namespace

KestHandle KestModelEx::CreateFromMemory(const void* image, u32 size, u16 vsMajor, u16 vsMinor, u32 formatCode)
{
    KestLog::WriteBlue("KestModelEx::CreateFromMemory");
    KestModelExBlock* block = Manager::GetBlock();
    if (!block) return KEST_NONE;
    block->textureFormat = formatCode;
    block->vertexShaderVersion = u32(vsMajor) << 8 | (vsMinor & 0xFF);
    return LoadFromMemory(image, size);
}

KestHandle KestModelEx::CreateFromFile(const char* name, u16 vsMajor, u16 vsMinor)
{
    KestLog::WriteBlue("KestModelEx::CreateFromFile");
    KestLog::Write(" : [ %s ] : ", name);
    KestModelExBlock* block = Manager::GetBlock();
    if (!block) return KEST_NONE;
    block->vertexShaderVersion = u32(vsMajor) << 8 | (vsMinor & 0xFF);
    void* image = nullptr;
    u32 size = 0;
    if (!KestFile::Load(kModelFolder, name, &image, &size)) {
        KestLog::WriteRed("ファイルの読み込みに失敗しました");
        KestLog::NewLine();
        return KEST_NONE;
    }
    const KestHandle h = LoadFromMemory(image, size);
    KestMemory::FreeQuiet(image);
    return h;
}

KestHandle KestModelEx::LoadFromMemory(const void* image, u32 size)
{
    const KestHandle h = FindFreeSlot();
    if (h == KEST_NONE) {
        KestLog::WriteRed("空きモデルが見つかりませんでした");
        KestLog::NewLine();
        return KEST_NONE;
    }
    KestLog::Write("[ No.%u ] : ", h);
    // The platform document stands for the file object and its enumeration:
    // it knows the retained-mode and the skinning templates beforehand, and
    // lives for this load only.
    plat::XFileDocument document;
    if (!image || !document.Parse(image, size)) {
        KestLog::WriteRed("列挙オブジェクトの作成に失敗 / ファイルがないか無効な可能性があります [%s]",
                          Kest3D::GetErrorText(0x88760B5Au));
        KestLog::NewLine();
        ReleaseQuiet(h);
        return KEST_NONE;
    }
    KestModelExSlot* slot = Manager::At(h);
    s_records = 0;
    if (!ReadTopLevel(h, &document) || !slot->root) {
        // A file without a top-level frame or mesh has nothing to hold.
        if (!slot->root) {
            KestLog::WriteRed("フレームがありません");
            KestLog::NewLine();
        }
        ReleaseQuiet(h);
        return KEST_NONE;
    }

    const u32 meshes = ListMeshContainers(slot->root, 0, nullptr);
    const u32 frames = ListFrames(slot->root, 0, nullptr);
    slot->meshTable =
        static_cast<KestModelExMeshContainer**>(KEST_ALLOC_QUIET_CLEAR(u32(sizeof(void*)) * (meshes + 1)));
    slot->frameTable = static_cast<KestModelExFrame**>(KEST_ALLOC_QUIET_CLEAR(u32(sizeof(void*)) * (frames + 1)));
    if (!slot->meshTable || !slot->frameTable) {
        NoMemory();
        ReleaseQuiet(h);
        return KEST_NONE;
    }
    ListMeshContainers(slot->root, 0, slot->meshTable);
    ListFrames(slot->root, 0, slot->frameTable);
    slot->meshCount = i32(meshes);
    slot->frameCount = i32(frames);

    // The model box always holds the origin: it starts from the cleared zeros.
    for (u32 i = 0; i < meshes; ++i) {
        const KestModelExMeshContainer* c = slot->meshTable[i];
        for (int k = 0; k < 3; ++k) {
            if (c->boxMin[k] < slot->boxMin[k]) slot->boxMin[k] = c->boxMin[k];
            if (c->boxMax[k] > slot->boxMax[k]) slot->boxMax[k] = c->boxMax[k];
        }
    }

    if (slot->firstAnimation) {
        slot->firstAnimation->wholeMatrix = u8(LinkTracks(slot->root, slot->firstAnimation->firstTrack));
        LinkAnimationList(slot->firstAnimation->next, slot->root);
    }
    KestLog::Write("ANIMATION {");
    KestLog::NewLine();
    BuildAnimationCurves(slot->firstAnimation);

    LinkBones(slot->root->firstMesh, slot->root);
    LinkBonesInTree(slot->root->sibling, slot->root);
    LinkBonesInTree(slot->root->child, slot->root);

    KestLog::Write("} MESH [ %u ] : FRAME [ %u ] : ", meshes, frames);
    KestLog::WriteGreen("Success");
    KestLog::NewLine();
    UpdateVisibility(h, 0);
    return h;
}

bool KestModelEx::ReadTopLevel(KestHandle index, const plat::XFileDocument* document)
{
    KestModelExSlot* slot = Manager::At(index);
    if (!slot) return false;
    for (std::size_t i = 0; i < document->GetCount(); ++i) {
        const plat::XFileData* d = document->Get(i);
        if (Is(d, "Frame")) {
            if (!CountRecord()) return false;
            KestModelExFrame* f = NewRecord<KestModelExFrame>();
            if (!f) return NoMemory();
            // Later top-level frames follow the first as its siblings, so that
            // nothing read before is lost.
            if (!slot->root) {
                slot->root = f;
            } else {
                KestModelExFrame* at = slot->root;
                while (at->sibling) at = at->sibling;
                at->sibling = f;
            }
            if (!ReadFrame(d, f)) return false;
        } else if (Is(d, "Mesh")) {
            if (!CountRecord()) return false;
            if (!slot->root) {
                slot->root = NewRecord<KestModelExFrame>();
                if (!slot->root) return NoMemory();
                CopyName(slot->root->name, kRootName);
            }
            KestModelExMeshContainer* c = AddMeshContainer(slot->root);
            if (!c) return NoMemory();
            if (!ReadMesh(d, c)) return false;
        } else if (Is(d, "AnimationSet")) {
            // Each frame has room for a track in so many animations.
            if (CountAnimations(*slot) >= KEST_MODELEX_MAX_ANIMATIONS) {
                KestLog::WriteRed("アニメーションが多すぎます [ %s ]", d->GetName().c_str());
                KestLog::NewLine();
                continue;
            }
            KestModelExAnimation* a = AddAnimation(index);
            if (!a) return NoMemory();
            if (!ReadAnimationSet(d, a)) return false;
        }
    }
    return true;
}

bool KestModelEx::ReadFrame(const plat::XFileData* data, KestModelExFrame* frame)
{
    TakeName(data, frame->name);
    for (std::size_t i = 0; i < data->GetChildren(); ++i) {
        const plat::XFileData* child = data->GetChild(i);
        // A reference names an object read elsewhere: a frame is not read
        // twice, a referenced mesh or matrix is taken as written here.
        const plat::XFileData* d = child->Resolve();
        if (Is(d, "FrameTransformMatrix")) {
            ReadFrameMatrix(d, frame);
        } else if (Is(d, "Frame") && !child->IsReference()) {
            if (!CountRecord()) return false;
            KestModelExFrame* f = AddChildFrame(frame);
            if (!f) return NoMemory();
            if (!ReadFrame(d, f)) return false;
        } else if (Is(d, "Mesh")) {
            if (!CountRecord()) return false;
            KestModelExMeshContainer* c = AddMeshContainer(frame);
            if (!c) return NoMemory();
            if (!ReadMesh(d, c)) return false;
        }
    }
    return true;
}

bool KestModelEx::ReadFrameMatrix(const plat::XFileData* data, KestModelExFrame* frame)
{
    std::size_t size = 0;
    const u8* p = data->Lock(&size);
    if (size == 16 * sizeof(f32)) {
        f32 m[16];
        std::memcpy(m, p, sizeof m);
        frame->file.Set(m);
    }
    return true;
}

bool KestModelEx::ReadMesh(const plat::XFileData* data, KestModelExMeshContainer* container)
{
    TakeName(data, container->name);
    plat::XBuffer* materials = nullptr;
    u32 materialCount = 0;
    const plat::GpuResult r =
        plat::XLoadSkinMeshFromXof(data, plat::kMeshSystemMem, Kest3D::GetDevice(), &container->adjacency, &materials,
                                   &container->effectInstances, &materialCount, &container->skinInfo, &container->mesh);
    // A mesh that does not load or convert fails the whole model: a model
    // with a hole where a mesh should be is no model its caller asked for.
    if (plat::GpuFailed(r)) {
        KestLog::WriteRed("Ｘファイルのロードに失敗 [%s]", Kest3D::GetErrorText(r));
        KestLog::NewLine();
        return false;
    }
    const bool read = ReadMaterials(container, materialCount, materials);
    materials->Release();
    if (!read) return NoMemory();
    return ConvertMesh(container);
}

bool KestModelEx::ReadMaterials(KestModelExMeshContainer* container, u32 count, plat::XBuffer* buffer)
{
    // A mesh without materials gets one plain white material, so that its
    // faces (all of attribute 0) have one to draw with.
    const plat::XMaterial plain{{{1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, 0}, nullptr};
    const auto* given = count ? static_cast<const plat::XMaterial*>(buffer->GetBufferPointer()) : &plain;
    if (count == 0) count = 1;
    container->materials = NewArray<KestModelExMaterial>(count);
    if (!container->materials) return false;
    container->materialCount = count;
    const u32 format = Manager::GetBlock()->textureFormat;
    for (u32 i = 0; i < count; ++i) {
        KestModelExMaterial& m = container->materials[i];
        m.material = given[i].material;
        for (KestHandle& t : m.textures) t = KEST_NONE;
        if (const char* name = given[i].textureFilename) {
            // The file part of the name: after the last backslash.
            if (const char* slash = std::strrchr(name, '\\')) name = slash + 1;
            KestLog::Write("{");
            KestLog::NewLine();
            KestLog::Write("　");
            m.textures[0] = KestTexture::CreateFromFile(name, format, 0);
            if (m.textures[0] != KEST_NONE) {
                m.material.diffuse.r = 1.0f;
                m.material.diffuse.g = 1.0f;
                m.material.diffuse.b = 1.0f;
            }
            KestLog::Write("} : ");
        }
        m.material.ambient.r = kAmbientOfDiffuse * m.material.diffuse.r;
        m.material.ambient.g = kAmbientOfDiffuse * m.material.diffuse.g;
        m.material.ambient.b = kAmbientOfDiffuse * m.material.diffuse.b;
    }
    return true;
}

void KestModelEx::LinkBonesInTree(KestModelExFrame* frame, KestModelExFrame* root)
{
    for (; frame; frame = frame->sibling) {
        LinkBones(frame->firstMesh, root);
        LinkBonesInTree(frame->child, root);
    }
}

void KestModelEx::LinkBones(KestModelExMeshContainer* c, KestModelExFrame* root)
{
    for (; c; c = c->next) {
        if (!c->skinInfo || c->skinInfo->GetNumBones() == 0 || c->boneMatrices) continue;
        const u32 bones = c->skinInfo->GetNumBones();
        c->boneMatrices = static_cast<KestMatrix**>(KEST_ALLOC_QUIET_CLEAR(u32(sizeof(KestMatrix*)) * bones));
        if (!c->boneMatrices) {
            NoMemory();
            continue;
        }
        for (u32 b = 0; b < bones; ++b) {
            const char* name = c->skinInfo->GetBoneName(b);
            KestModelExFrame* f = FindFrame(root, name);
            if (!f) {
                // A bone without its frame follows the root, so that every
                // bone points at a matrix.
                KestLog::WriteRed("ボーンの接続に失敗 [ %s ]", name ? name : "");
                KestLog::NewLine();
                f = root;
            }
            c->boneMatrices[b] = &f->combined;
        }
    }
}

KestModelExFrame* KestModelEx::FindFrame(KestModelExFrame* frame, const char* name)
{
    if (!frame || !name) return nullptr;
    if (std::strcmp(frame->name, name) == 0) return frame;
    if (KestModelExFrame* f = FindFrame(frame->sibling, name)) return f;
    return FindFrame(frame->child, name);
}

// Fuzzes the .x reader and the frame-hierarchy loader (meshes, materials,
// skin weights, animation keys) on the null device, then the skinned model
// class's own walk of the same image (frames, meshes with their conversion
// to kept vertices and buffers, animation sets, tracks and curves, bones),
// poses and precomputes what loaded and releases it, and the same image as
// a field's ground (cut into blocks, culled, drawn and hit). Every run destroys
// what it built, so leaks show as findings, the engine heap's included.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzEnv.h"
#include "Kest3D.h"
#include "KestAnimation.h"
#include "KestCamera.h"
#include "KestField.h"
#include "KestLight.h"
#include "KestManagerStart.h"
#include "KestMemory.h"
#include "KestModelEx.h"
#include "KestShaderFx.h"
#include "KestSystem.h"
#include "KestTexture.h"
#include "KestWorkArea.h"
#include "platform/d3dx/PlatFrame.h"
#include "platform/d3dx/PlatXFile.h"
#include "platform/gpu/null/PlatGpuNull.h"

namespace {

class Allocator : public plat::XAllocateHierarchy {
public:
    plat::GpuResult CreateFrame(const char* name, plat::XFrame** out) override
    {
        auto* f = new plat::XFrame{};
        f->name = name ? strdup(name) : nullptr;
        *out = f;
        return plat::kGpuOk;
    }
    plat::GpuResult CreateMeshContainer(const char*, const plat::XMeshData* data, const plat::XMaterial*, const void*,
                                        std::uint32_t, const std::uint32_t*, plat::XSkinInfo* skin,
                                        plat::XMeshContainer** out) override
    {
        auto* c = new plat::XMeshContainer{};
        c->meshData = *data;
        data->mesh->AddRef();
        c->skinInfo = skin;
        if (skin) skin->AddRef();
        *out = c;
        return plat::kGpuOk;
    }
    plat::GpuResult DestroyFrame(plat::XFrame* f) override
    {
        free(f->name);
        delete f;
        return plat::kGpuOk;
    }
    plat::GpuResult DestroyMeshContainer(plat::XMeshContainer* c) override
    {
        c->meshData.mesh->Release();
        if (c->skinInfo) c->skinInfo->Release();
        delete c;
        return plat::kGpuOk;
    }
};

plat::GpuDevice* Device()
{
    static plat::GpuDevice* device = [] {
        plat::SetGpuBackend("null");
        // Kept for the process, reachable, so that they are no leak findings.
        static plat::GpuLibrary* library = plat::GpuLoadLibrary("d3d9.dll");
        static plat::GpuSystem* system = plat::GpuGetProcAddress(library, "Direct3DCreate9")(32);
        plat::GpuPresentParameters pp{
            640, 480, plat::kFmtX8R8G8B8, 1, 0, 0, plat::kSwapEffectDiscard, nullptr, 1, 0, 0, 0, 0, 0};
        plat::GpuDevice* d = nullptr;
        system->CreateDevice(0, plat::kDevTypeHal, nullptr, 0x54, &pp, &d);
        return d;
    }();
    return device;
}

const char kEffect[] = R"(effect 1
parameter float4x4 mTransform;
parameter float4x4 mBoneMatrixArray[32];
parameter int BoneWeightCount;
parameter float4 MaterialDiffuse;
parameter float4 LightParameter[4];
parameter texture TextureStage0;
vertex V { in vec4 a_position; void main() { gl_Position = mTransform * a_position; } }
fragment F { out vec4 c; void main() { c = vec4(1.0); } }
technique T { pass P { vertex V; fragment F; } }
)";

// The heap in use once the engine stands (after LLVMFuzzerInitialize).
std::uint32_t s_baseline = 0;

// Gives back what the engine made at start, before the leak check at exit:
// the device objects live in the work area, where the check does not look.
void StopModels()
{
    KestField::Finalize();
    KestModelEx::Finalize();
    KestShaderFx::Finalize();
    KestLight::Finalize();
    KestCamera::Finalize();
    KestTexture::Finalize();
    KestAnimation::Finalize();
    Kest3D::Finalize();
}

void WalkField(const std::uint8_t* data, std::size_t size)
{
    const KestHandle h = KestField::CreateFromMemory(data, std::uint32_t(size), 3, 10, 1, 1);
    if (h == KEST_NONE) return;
    const KestHandle fx = KestShaderFx::CreateFromMemory(kEffect, std::uint32_t(sizeof kEffect - 1));
    KestField::SetShader(h, fx);
    KestField::SetParameterMask(h, 0xFFF);
    KestField::UpdateDrawList(h);
    KestField::Rendering(h);
    const f32 point[3] = {0.5f, 3.0f, 0.5f}, down[3] = {0.1f, -1.0f, 0.2f}, end[3] = {0.5f, -3.0f, 0.5f};
    f32 at[3], normal[3], d;
    KestField::HitGround(h, point, at, normal, &d);
    KestField::HitRay(h, point, down, at, normal, &d);
    KestField::HitSegment(h, point, end, at);
    KestField::Release(h);
    KestShaderFx::Release(fx);
}

void WalkModel(const std::uint8_t* data, std::size_t size)
{
    const std::uint32_t baseline = s_baseline;
    WalkField(data, size);
    const KestHandle h = KestModelEx::CreateFromMemory(data, std::uint32_t(size), 1, 1, 1);
    if (h != KEST_NONE) {
        KestModelEx::TransformReset(h);
        for (std::int32_t a = 0; a < 4; ++a) {
            KestModelEx::SetAnimationEnable(h, a, 1);
            KestModelEx::SetAnimationWeight(h, a, 0.5f);
        }
        KestModelEx::TransformUpdate(h, 7.5f, 1);
        KestModelEx::TransformPreComputeAnimation(h, 3, 5.0f);
        KestModelEx::TransformUpdatePreComputed(h, 12.0f);
        // Drawn through an effect that takes every value, hit by a segment
        // and by itself, and morphed onto itself.
        KestModelEx::SetEffectFromMemory(h, kEffect, std::uint32_t(sizeof kEffect - 1), -1);
        KestModelEx::SetParameterMask(h, 0xFFF, -1);
        KestModelEx::Rendering(h);
        const KestVector3 from(-5, -4, -3), to(5, 4, 3);
        KestModelEx::HitSegment(h, -1, &from, &to, 1);
        for (std::uint32_t mode = 0; mode < 3; ++mode) KestModelEx::HitMeshMesh(mode, h, 0, h, 0, 1.0f);
        KestModelEx::SetMorphTarget(h, -1, h, -1);
        KestModelEx::Rendering(h);
        KestModelEx::Release(h);
    }
    if (KestMemory::GetBlock()->used != baseline || !KestMemory::CheckGuard()) {
        std::fprintf(stderr, "engine heap: %u bytes left in use or a guard broken\n",
                     KestMemory::GetBlock()->used - baseline);
        abort();
    }
    KestMemory::MergeFreeBlocks();
}

}  // namespace

// The engine with a started null device and the classes a skinned model
// uses, made once before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzStartEngine();
    plat::SetGpuBackend("null");
    KestSystem::SetScreenSize(640, 480, true);
    if (!KestStartManager(Kest3D::Initialize) || !Kest3D::Start(reinterpret_cast<void*>(0x1000), 1)) abort();
    if (!KestStartManager(KestAnimation::Initialize) || !KestStartManager(KestTexture::Initialize) ||
        !KestStartManager(KestCamera::Initialize) || !KestStartManager(KestLight::Initialize) ||
        !KestStartManager(KestShaderFx::Initialize) || !KestStartManager(KestModelEx::Initialize) ||
        !KestStartManager(KestField::Initialize))
        abort();
    s_baseline = KestMemory::GetBlock()->used;
    std::atexit(StopModels);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    plat::XFileDocument doc;
    doc.Parse(data, size);
    Allocator allocator;
    plat::XFrame* root = nullptr;
    plat::XAnimationController* controller = nullptr;
    if (plat::XLoadMeshHierarchyFromMemory(data, std::uint32_t(size), plat::kMeshManaged, Device(), &allocator, nullptr,
                                           &root, &controller) == plat::kGpuOk) {
        float centre[3], radius;
        plat::XFrameCalculateBoundingSphere(root, centre, &radius);
        if (controller) {
            controller->AdvanceTime(0.25, nullptr);
            controller->Release();
        }
        for (plat::XFrame* f = root; f; f = f->frameFirstChild) {
            for (plat::XMeshContainer* c = f->meshContainer; c; c = c->nextMeshContainer) {
                if (c->skinInfo) {
                    std::vector<float> bones(std::size_t(c->skinInfo->GetNumBones()) * 16, 0.5f);
                    void* v = nullptr;
                    c->meshData.mesh->LockVertexBuffer(0, &v);
                    c->skinInfo->UpdateSkinnedMesh(bones.data(), nullptr, v, v);
                    c->meshData.mesh->UnlockVertexBuffer();
                }
                for (std::uint32_t a = 0; a < 4; ++a) c->meshData.mesh->DrawSubset(a);
            }
        }
        plat::XFrameDestroy(root, &allocator);
    }
    WalkModel(data, size);
    plat::NullGpuCalls().clear();
    return 0;
}

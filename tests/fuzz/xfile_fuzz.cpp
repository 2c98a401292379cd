// Fuzzes the .x reader and the frame-hierarchy loader (meshes, materials,
// skin weights, animation keys) on the null device; every run destroys what
// it built, so leaks show as findings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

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

}  // namespace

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
    plat::NullGpuCalls().clear();
    return 0;
}

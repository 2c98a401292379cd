// label: data
// The generated models through the engine's own loader, as the stages load
// them: each file builds its frames, meshes and textures from the built data
// folder on the null device, and draws.
#include <filesystem>
#include <string>

#include "KestManagerStart.h"
#include "KestNullDeviceEnv.h"
#include "KestToolRun.h"

#include "KestCamera.h"
#include "KestLight.h"
#include "KestModel.h"
#include "KestModelSub.h"
#include "KestTexture.h"

namespace fs = std::filesystem;

namespace {

// The same fourteen names stand in datamodel_test.cpp, so a model added to one list needs adding
// to the other to get both sets of checks.
const char* const kModels[] = {
    "Stage1Ground.x",   "Stage1Jewel.x",    "Warning.x",         "Stage1BossBody.x",  "Stage1BossRArm.x",
    "Stage1BossLArm.x", "Chara3Bomb.x",     "Stage2Ground.x",    "Stage2BossHead.x",  "Stage2BossBody.x",
    "Stage2BossRArm.x", "Stage2BossLArm.x", "Stage2BossRHand.x", "Stage2BossLHand.x",
};

class DataModelEngine : public KestNullDeviceEnv {
protected:
    // Set in the constructor because the fixture is built before SetUp runs, so the base class's
    // SetUp already sees the flag.
    DataModelEngine() { startMath_ = true; }
    void SetUp() override
    {
        KestNullDeviceEnv::SetUp();
        // The built data folder stands in the program's folder, as beside the game.
        const fs::path data = fs::path(KestBuiltProgram("datagen")).parent_path() / "data";
        ASSERT_TRUE(fs::is_directory(data / "model")) << data;
        // This overload throws when the link can't be made, which fails the test before any
        // manager starts.
        fs::create_directory_symlink(data, TempPath("data"));
        // A failed ASSERT here leaves SetUp at once and skips the test body, but TearDown still
        // runs, so the Finalize calls can come without all four managers having started.
        ASSERT_TRUE(KestStartManager(KestTexture::Initialize));
        ASSERT_TRUE(KestStartManager(KestCamera::Initialize));
        ASSERT_TRUE(KestStartManager(KestLight::Initialize));
        ASSERT_TRUE(KestStartManager(KestModel::Initialize));
        const KestHandle camera = KestCamera::Create();
        // 1.0471976 is 60 degrees in radians and 1.3333334 is 4:3.
        KestCamera::CreateProjection(camera, 1.0471976f, 1.0f, 5000.0f, 1.3333334f);
        KestCamera::TransformReset(camera);
        const KestVector3 eye(0, 40, -60), target(0, 0, 0);
        KestCamera::LookAt(camera, &eye, &target, nullptr);
        KestCamera::Update(camera);
        Kest3D::SetCamera(camera);
    }
    void TearDown() override
    {
        // Finalized in the reverse of the start order, models first and textures last.
        KestModel::Finalize();
        KestLight::Finalize();
        KestCamera::Finalize();
        KestTexture::Finalize();
        KestNullDeviceEnv::TearDown();
    }
};

// Every mesh of a frame tree, counted, with each material's texture checked.
void CheckTree(const plat::XFrame* frame, u32* meshes)
{
    // The loop walks the siblings and the recursion goes down to the children; a null frame ends
    // both, so a leaf needs no test of its own.
    for (; frame; frame = frame->frameSibling) {
        for (const plat::XMeshContainer* c = frame->meshContainer; c; c = c->nextMeshContainer) {
            // The cast is unchecked: it relies on every container in the tree having been made as
            // a KestModelMeshContainer.
            const auto* mc = static_cast<const KestModelMeshContainer*>(c);
            ++*meshes;
            EXPECT_GT(mc->faceCount, 0u);
            for (u32 i = 0; i < mc->numMaterials; ++i) EXPECT_NE(mc->textures[i], KEST_NONE) << "material " << i;
        }
        CheckTree(frame->frameFirstChild, meshes);
    }
}

TEST_F(DataModelEngine, EveryGeneratedModelLoadsWithItsTexturesAndDraws)
{
    for (const char* file : kModels) {
        SCOPED_TRACE(file);
        StartLog();
        const KestHandle h = KestModel::CreateFromFile(file);
        ASSERT_NE(h, KEST_NONE) << Log();
        EXPECT_NE(Log().find("Success"), std::string::npos);
        u32 meshes = 0;
        CheckTree(KestModel::GetRoot(h), &meshes);
        EXPECT_EQ(meshes, 1u);

        KestModel::TransformReset(h);
        KestModel::TransformUpdate(h, 0.0f);
        // Emptied just before Rendering so that the draw found below belongs to this model and not
        // to an earlier one in the loop.
        ClearCalls();
        KestModel::Rendering(h);
        EXPECT_FALSE(Calls("DrawIndexedPrimitive").empty());
        KestModel::Release(h);
    }
}

}  // namespace

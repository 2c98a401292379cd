/*
 * Keeps a table of camera slots and, apart from it, one active view that the device and the
 * visibility test work from. The setters and turns change a slot's projection or orientation
 * frame; Update then turns the frame into the slot's view, eye and view x projection, and
 * SetDevice copies those into the manager block. SetMatrices fills the block without a slot. Both
 * end in SendToDevice, which derives the inverse and the frustum and hands view and projection to
 * the device. A moved camera therefore shows only after Update and then SetDevice, in that order.
 */
#include "KestCamera.h"

#include <cstring>
#include <initializer_list>

#include "Kest3D.h"
#include "Kest3DSceneHooks.h"
#include "KestLog.h"
#include "KestMath.h"
#include "KestMemory.h"
#include "KestSlotTable.h"

namespace {

KestCameraBlock* g_camera = nullptr;

const KestSlotTexts kTexts = {"KestCameraクラスの初期化", "カメラ用メモリ確保", "　　　最大カメラ数 [ %u ]",
                              "　　　カメラ用メモリの確保に失敗"};

// The slot of a handle below the count. Handles are not checked for use
// (a camera is used by handle only while it exists), but an index past the
// table never reaches memory.
KestCameraSlot* At(KestHandle camera)
{
    // This test also turns away handles with the top bit set, as they lie above any count below
    // 0x80000000.
    if (!g_camera || !g_camera->table || camera >= g_camera->count) return nullptr;
    return &g_camera->table[camera];
}

// Zero, re-aligned, free, frame reset, view identity.
void Clear(KestCameraSlot* slot)
{
    // The fill wipes whatever Align and Reset had set up, so they have to run again after it. Only
    // the view gets an identity: the projection is unusable until one of the projection calls, and
    // view x projection until the Update after it.
    std::memset(static_cast<void*>(slot), 0, sizeof *slot);
    slot->projection.Align();
    slot->view.Align();
    slot->viewProjection.Align();
    slot->used = 0;
    slot->transform.Reset();
    slot->view.Identity();
}

// Last step of SetDevice and SetMatrices, which have already tested g_camera and filled the
// block's view x projection.
void SendToDevice()
{
    KestCameraBlock& b = *g_camera;
    b.inverseViewProjection.InverseFrom(&b.viewProjection);
    // These corners span the Direct3D clip volume after the divide by w: x and y from -1 to 1, z
    // from 0 to 1. The inverse made just above carries them back to world space, where they bound
    // the view frustum.
    const KestVector3 lo(-1.0f, -1.0f, 0.0f), hi(1.0f, 1.0f, 1.0f);
    KestMath::CreateBoxProjective(&b.frustum, &lo, &hi, &b.inverseViewProjection);
    // Without a device the block is still complete, so IsVisible and the getters already answer
    // for the new camera.
    if (plat::GpuDevice* device = Kest3D::GetDevice()) {
        device->SetTransform(plat::kTsView, b.view.Get());
        device->SetTransform(plat::kTsProjection, b.projection.Get());
    }
}

}  // namespace

bool KestCamera::Initialize(KestCameraBlock* block)
{
    g_camera = block;
    Kest3DSceneHooks::SetCameraServices(SetDevice, GetMatrices);
    // Identities let GetMatrices return usable matrices before the first SetDevice or SetMatrices.
    // The frustum is not built here.
    for (KestMatrix* m : {&block->projection, &block->view, &block->viewProjection, &block->inverseViewProjection}) {
        m->Align();
        m->Identity();
    }
    if (!KestSlots_Create(block->table, block->count, kTexts)) return false;
    // Gives each slot its aligned matrices and reset frame before Create can hand it out.
    for (u32 i = 0; i < block->count; ++i) Clear(&block->table[i]);
    return true;
}

void KestCamera::Finalize()
{
    KestLog::WriteHeading("KestCameraクラスの解放");
    KestLog::NewLine();
    if (g_camera && g_camera->table) {
        // The callback reaches the slots through g_camera, so that pointer may be dropped only
        // after this call.
        KestSlots_Destroy(g_camera->table, g_camera->count, [](u32 i) {
            Clear(&g_camera->table[i]);
            KestLog::Write("Camera Destroy [ No.%u ]", i);
            KestLog::NewLine();
        });
    }
    // The block goes with the work area at the engine's end: a call after
    // it finds no camera class and does nothing.
    g_camera = nullptr;
}

// A new camera still needs a projection and a pose, then Update and SetDevice, before it can be
// drawn with. KEST_NONE comes back when the class is not running.
KestHandle KestCamera::Create()
{
    return g_camera ? KestSlots_Take(g_camera->table, g_camera->count) : KEST_NONE;
}

// A free slot is left alone and nothing is logged, so releasing a handle twice in a row does no
// more than once. The active view is a copy in the block and outlives the camera it came from.
void KestCamera::Release(KestHandle camera)
{
    KestCameraSlot* slot = At(camera);
    if (!slot || !slot->used) return;
    Clear(slot);
    KestLog::WriteRed("KestCamera::Release");
    KestLog::Write(" : [ No.%u ]", camera);
    KestLog::NewLine();
}

bool KestCamera::ReleaseQuiet(KestHandle camera)
{
    KestCameraSlot* slot = At(camera);
    if (!slot || !slot->used) return false;
    Clear(slot);
    return true;
}

// Unlike the two releases this does not look at the used mark, so it also resets a slot that is
// already free.
void KestCamera::ClearSlot(KestHandle camera)
{
    if (KestCameraSlot* slot = At(camera)) Clear(slot);
}

void KestCamera::CreateProjection(KestHandle camera, f32 fovY, f32 nearZ, f32 farZ, f32 aspect)
{
    KestCameraSlot* slot = At(camera);
    if (!slot) return;
    slot->fovY = fovY;
    slot->nearZ = nearZ;
    slot->farZ = farZ;
    slot->aspect = aspect;
    // The slot's view x projection still holds the old product; Update has to follow before
    // SetDevice, or the block gets the two out of step.
    slot->projection.Perspective(fovY, nearZ, farZ, aspect);
}

void KestCamera::CreateOrthoProjection(KestHandle camera, f32 width, f32 height, f32 nearZ, f32 farZ)
{
    KestCameraSlot* slot = At(camera);
    if (!slot) return;
    slot->projection.Ortho(width, height, nearZ, farZ);
    slot->nearZ = nearZ;
    slot->farZ = farZ;
    // A parallel projection has no opening angle, so fovY gets a fixed 1.0. The aspect comes from
    // the size: 640 by 480 gives 1.333.
    slot->fovY = 1.0f;
    slot->aspect = width / height;
}

// The eye and view x projection keep their old values until the next Update.
void KestCamera::TransformReset(KestHandle camera)
{
    KestCameraSlot* slot = At(camera);
    if (!slot) return;
    slot->transform.Reset();
    slot->view.Identity();
}

void KestCamera::LookAt(KestHandle camera, const KestVector3* eye, const KestVector3* target, const KestVector3* up)
{
    if (KestCameraSlot* slot = At(camera)) slot->transform.LookAt(eye, target, up);
}

void KestCamera::Update(KestHandle camera)
{
    KestCameraSlot* slot = At(camera);
    if (!slot) return;
    // Must come first, as the position and view read below are taken from the frame. Row vectors
    // meet the view before the projection, hence the order of the product.
    slot->transform.Update();
    slot->eye = slot->transform.position;
    slot->view.Assign(&slot->transform.view);
    slot->viewProjection.Multiply(&slot->view, &slot->projection);
}

// Takes what the last Update left in the slot and does not run it itself. A handle past the table
// keeps the former active camera.
void KestCamera::SetDevice(KestHandle camera)
{
    KestCameraSlot* slot = At(camera);
    if (!slot) return;
    KestCameraBlock& b = *g_camera;
    b.eye = slot->eye;
    b.view.Assign(&slot->view);
    b.projection.Assign(&slot->projection);
    b.viewProjection.Assign(&slot->viewProjection);
    SendToDevice();
}

// A null pointer keeps the block's present matrix, and the product is made again from both. The
// block's eye stays that of the last SetDevice.
void KestCamera::SetMatrices(const KestMatrix* projection, const KestMatrix* view)
{
    if (!g_camera) return;
    KestCameraBlock& b = *g_camera;
    if (projection) b.projection.Assign(projection);
    if (view) b.view.Assign(view);
    b.viewProjection.Multiply(&b.view, &b.projection);
    SendToDevice();
}

bool KestCamera::IsVisible(const KestBox* box)
{
    return g_camera && box && KestMath::HitBoxBox(&g_camera->frustum, box);
}

void KestCamera::GetMatrices(KestMatrix* projection, KestMatrix* view, KestMatrix* viewProjection,
                             KestMatrix* inverseViewProjection)
{
    if (!g_camera) return;
    if (projection) projection->Assign(&g_camera->projection);
    if (view) view->Assign(&g_camera->view);
    if (viewProjection) viewProjection->Assign(&g_camera->viewProjection);
    if (inverseViewProjection) inverseViewProjection->Assign(&g_camera->inverseViewProjection);
}

namespace {

// Table indices do not reach the top bit, so it can mark the active camera: 0x80000000 reads the
// block, 3 reads slot 3.
bool IsActive(KestHandle camera)
{
    return (camera & 0x80000000u) != 0;
}

}  // namespace

namespace {

// The active camera's matrix for a handle with the top bit set, else the slot's.
void CopyMatrix(KestHandle camera, KestMatrix* out, KestMatrix KestCameraBlock::*active,
                KestMatrix KestCameraSlot::*own)
{
    // The member pointers let one body serve all three matrix getters. A handle past the table
    // leaves the output unchanged.
    if (!g_camera || !out) return;
    if (IsActive(camera)) {
        out->Assign(&(g_camera->*active));
    } else if (KestCameraSlot* slot = At(camera)) {
        out->Assign(&(slot->*own));
    }
}

}  // namespace

void KestCamera::GetProjection(KestHandle camera, KestMatrix* out)
{
    CopyMatrix(camera, out, &KestCameraBlock::projection, &KestCameraSlot::projection);
}

void KestCamera::GetView(KestHandle camera, KestMatrix* out)
{
    CopyMatrix(camera, out, &KestCameraBlock::view, &KestCameraSlot::view);
}

void KestCamera::GetViewProjection(KestHandle camera, KestMatrix* out)
{
    CopyMatrix(camera, out, &KestCameraBlock::viewProjection, &KestCameraSlot::viewProjection);
}

// The active camera gives the eye copied by the last SetDevice, while a slot gives its frame's
// position at once, even before Update.
void KestCamera::GetPosition(KestHandle camera, KestVector3* out)
{
    if (!g_camera || !out) return;
    if (IsActive(camera)) {
        *out = g_camera->eye;
    } else if (KestCameraSlot* slot = At(camera)) {
        *out = slot->transform.position;
    }
}

// The angle getters know no active camera: a handle with the top bit set fails At and gives 0,
// like one past the table.
i32 KestCamera::GetPitch(KestHandle camera)
{
    KestCameraSlot* slot = At(camera);
    return slot ? slot->transform.GetPitch() : 0;
}

i32 KestCamera::GetYaw(KestHandle camera)
{
    KestCameraSlot* slot = At(camera);
    return slot ? slot->transform.GetYaw() : 0;
}

i32 KestCamera::GetRoll(KestHandle camera)
{
    KestCameraSlot* slot = At(camera);
    return slot ? slot->transform.GetRoll() : 0;
}

// The axis goes into the frame as it is, neither normalised here nor squared against the other
// two, so the caller has to supply axes that fit together.
void KestCamera::SetFront(KestHandle camera, const KestVector3* v)
{
    if (KestCameraSlot* slot = At(camera); slot && v) slot->transform.front = *v;
}

void KestCamera::SetRight(KestHandle camera, const KestVector3* v)
{
    if (KestCameraSlot* slot = At(camera); slot && v) slot->transform.right = *v;
}

void KestCamera::SetUp(KestHandle camera, const KestVector3* v)
{
    if (KestCameraSlot* slot = At(camera); slot && v) slot->transform.up = *v;
}

void KestCamera::GetFront(KestHandle camera, KestVector3* out)
{
    if (KestCameraSlot* slot = At(camera); slot && out) *out = slot->transform.front;
}

void KestCamera::GetRight(KestHandle camera, KestVector3* out)
{
    if (KestCameraSlot* slot = At(camera); slot && out) *out = slot->transform.right;
}

void KestCamera::GetUp(KestHandle camera, KestVector3* out)
{
    if (KestCameraSlot* slot = At(camera); slot && out) *out = slot->transform.up;
}

// Like the other turns and SetPosition, this changes the frame alone; view and eye follow at the
// next Update.
void KestCamera::RotationX(KestHandle camera, i32 angle)
{
    if (KestCameraSlot* slot = At(camera)) slot->transform.RotationX(angle);
}

void KestCamera::RotationY(KestHandle camera, i32 angle)
{
    if (KestCameraSlot* slot = At(camera)) slot->transform.RotationY(angle);
}

void KestCamera::RotationZ(KestHandle camera, i32 angle)
{
    if (KestCameraSlot* slot = At(camera)) slot->transform.RotationZ(angle);
}

void KestCamera::LocalRotationX(KestHandle camera, i32 angle)
{
    if (KestCameraSlot* slot = At(camera)) slot->transform.LocalRotationX(angle);
}

void KestCamera::LocalRotationY(KestHandle camera, i32 angle)
{
    if (KestCameraSlot* slot = At(camera)) slot->transform.LocalRotationY(angle);
}

void KestCamera::LocalRotationZ(KestHandle camera, i32 angle)
{
    if (KestCameraSlot* slot = At(camera)) slot->transform.LocalRotationZ(angle);
}

void KestCamera::SetPosition(KestHandle camera, f32 x, f32 y, f32 z)
{
    if (KestCameraSlot* slot = At(camera)) slot->transform.SetPosition(x, y, z);
}

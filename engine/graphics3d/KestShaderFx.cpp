/*
 * Keeps a table of reference-counted GPU effects and forwards pass and parameter calls to them. An
 * effect enters a slot from a named file, where a second request for the same name shares the
 * slot, or from data in memory, and leaves when its last reference goes. Drawing calls find their
 * effect through Resolve, where the block's current effect takes the place of the caller's handle;
 * the reference calls work on the handle itself. Device loss and reset are passed on to the
 * effects held.
 */
#include "KestShaderFx.h"

#include <cstring>
#include <string>

#include "Kest3D.h"
#include "Kest3DManager.h"
#include "KestFile.h"
#include "KestLog.h"
#include "KestMemory.h"
#include "KestSlotTable.h"
#include "KestSystemCore.h"
#include "KestTexture.h"

namespace {

using Manager = Kest3DManager<KestShaderFxBlock>;

const Kest3DManagerTexts kTexts{{"KestShaderFxクラスの初期化", "エフェクト用メモリ確保",
                                 "　　　最大エフェクト数 [ %u ]", "　　　エフェクト用メモリの確保に失敗"},
                                "KestShaderFxクラスの解放",
                                "エフェクト"};

constexpr const char* kLoadFailed = "エフェクトの読み込みに失敗しました。";

KestShaderFxSlot* At(KestHandle h)
{
    return Manager::At(h);
}

KestShaderFxSlot* Used(KestHandle h)
{
    return Manager::Used(h);
}

KestShaderFxBlock* Block()
{
    return Manager::GetBlock();
}

// The effect an effect operation works on: the current effect while one is
// set, else the handle's; null when neither names a slot with an effect.
plat::GpuEffect* Resolve(KestHandle h)
{
    const KestShaderFxBlock* b = Block();
    if (!b) return nullptr;
    // With current 2 and h 5, slot 2's effect is used. There is no fallback to h when the current
    // slot holds no effect.
    KestShaderFxSlot* slot = At(b->current != KEST_NONE ? b->current : h);
    return slot ? slot->effect : nullptr;
}

// Gives back what a used slot holds and clears it.
void ReleaseSlot(KestShaderFxSlot& slot)
{
    // The pointer is null when creation failed after the slot was taken. The release comes first,
    // since the clear forgets the pointer.
    if (slot.effect) slot.effect->Release();
    KestSlots_Clear(&slot);
}

// Takes the lowest free slot for a new effect, logging the full table.
KestHandle TakeForCreate()
{
    const KestHandle h = KestShaderFx::TakeFreeSlot();
    if (h == KEST_NONE) {
        KestLog::WriteRed("空きエフェクトが見つかりませんでした。");
        KestLog::NewLine();
        return KEST_NONE;
    }
    KestLog::Write("[ No.%u ] : ", h);
    return h;
}

}  // namespace

bool KestShaderFx::Initialize(KestShaderFxBlock* block)
{
    // Handles are table indices starting at 0, so 0 would name the first slot; KEST_NONE is what
    // says that no override is set.
    block->current = KEST_NONE;
    return Manager::Start(block, kTexts, {KEST3D_SHADERFX, &KestShaderFx::OnLostDevice, &KestShaderFx::OnResetDevice});
}

void KestShaderFx::Finalize()
{
    // The callback frees the effect whatever its reference count, so handles still held elsewhere
    // lose their effect here.
    Manager::Stop(kTexts, [](KestShaderFxSlot& slot, KestHandle) { ReleaseSlot(slot); });
}

void KestShaderFx::OnLostDevice()
{
    const KestShaderFxBlock* b = Block();
    if (!b || !b->table || b->count == 0) return;
    for (u32 i = 0; i < b->count; ++i) {
        if (b->table[i].effect) b->table[i].effect->OnLostDevice();
    }
}

void KestShaderFx::OnResetDevice()
{
    const KestShaderFxBlock* b = Block();
    if (!b || !b->table || b->count == 0) return;
    for (u32 i = 0; i < b->count; ++i) {
        if (b->table[i].effect) b->table[i].effect->OnResetDevice();
    }
}

// Fills slot.effect only on success, so after a failure the caller has just the slot itself to
// give back.
bool KestShaderFx::CreateEffect(KestShaderFxSlot& slot, const void* data, u32 size)
{
    std::string errors;
    plat::GpuEffect* effect = nullptr;
    const plat::GpuResult r = plat::GpuCreateEffect(Kest3D::GetDevice(), data, size, &effect, &errors);
    if (!plat::GpuFailed(r) && effect) {
        slot.effect = effect;
        return true;
    }
    KestLog::WriteRed("%s", kLoadFailed);
    KestLog::NewLine();
    if (!errors.empty()) {
        while (!errors.empty() && (errors.back() == '\n' || errors.back() == ' ')) errors.pop_back();
        KestLog::WriteRed("  -> Shader Compile Error [%s]", errors.c_str());
        KestLog::NewLine();
    }
    return false;
}

KestHandle KestShaderFx::CreateFromFile(const char* name)
{
    KestSystemCore::ResetCurrentDirectory();
    KestLog::WriteBlue("KestShaderFx::CreateFromFile");
    KestLog::Write(" : [ %s ] : ", name ? name : "");
    // A name that does not fit the slot is refused: cut short, two names
    // would share one effect.
    if (!name || std::strlen(name) >= sizeof(KestShaderFxSlot::name)) {
        KestLog::WriteRed("ファイルの読み込みに失敗しました");
        KestLog::NewLine();
        return KEST_NONE;
    }
    const KestHandle found = FindByName(name);
    if (found != KEST_NONE) {
        // The caller gets a reference of its own: after two calls with one name the count is 2,
        // the first Release leaves 1 and the second frees the effect.
        ++Block()->table[found].refCount;
        KestLog::Write("[ No.%u ] : Already Existed : ", found);
        KestLog::WriteGreen("Success");
        KestLog::NewLine();
        return found;
    }
    const KestHandle h = TakeForCreate();
    if (h == KEST_NONE) return KEST_NONE;
    void* data = nullptr;
    u32 size = 0;
    if (!KestFile::Load(KestFileKind::Shader, name, &data, &size)) {
        KestLog::WriteRed("ファイルの読み込みに失敗しました");
        KestLog::NewLine();
        // TakeFreeSlot set the count to 1, so this one call brings it to 0 and frees the slot.
        ReleaseQuiet(h);
        return KEST_NONE;
    }
    KestShaderFxSlot& slot = Block()->table[h];
    const bool ok = CreateEffect(slot, data, size);
    KestMemory::FreeQuiet(data);
    if (!ok) {
        KestLog::WriteRed("%s", kLoadFailed);
        KestLog::NewLine();
        ReleaseQuiet(h);
        return KEST_NONE;
    }
    KestLog::WriteGreen("Success");
    KestLog::NewLine();
    // The length test above makes this fit: name has 256 bytes, enough for 255 characters and the
    // terminator. Only a slot whose effect was built gets the name, so a failed load is tried
    // again on the next call.
    std::strcpy(slot.name, name);
    return h;
}

// No lookup is made and no name stored, so the same data passed twice gives two slots with
// separate effects.
KestHandle KestShaderFx::CreateFromMemory(const void* data, u32 size)
{
    KestSystemCore::ResetCurrentDirectory();
    KestLog::WriteBlue("KestShaderFx::CreateFromMemory");
    const KestHandle h = TakeForCreate();
    if (h == KEST_NONE) return KEST_NONE;
    if (!CreateEffect(Block()->table[h], data, size)) {
        KestLog::WriteRed("%s", kLoadFailed);
        KestLog::NewLine();
        ReleaseQuiet(h);
        return KEST_NONE;
    }
    KestLog::WriteGreen("Complete");
    KestLog::NewLine();
    return h;
}

void KestShaderFx::AddRef(KestHandle h)
{
    if (KestShaderFxSlot* slot = Used(h)) ++slot->refCount;
}

// Drops one reference and returns true only when that freed the slot, which tells Release whether
// to log. The count is tested before it is lowered, as an unsigned 0 would wrap to 4294967295 and
// keep the slot alive.
bool KestShaderFx::ReleaseQuiet(KestHandle h)
{
    KestShaderFxSlot* slot = Used(h);
    if (!slot) return false;
    if (slot->refCount > 0) --slot->refCount;
    if (slot->refCount > 0) return false;
    ReleaseSlot(*slot);
    return true;
}

void KestShaderFx::Release(KestHandle h)
{
    if (ReleaseQuiet(h)) {
        KestLog::WriteRed("KestShaderFx::Release");
        KestLog::Write(" : [ No.%u ]", h);
        KestLog::NewLine();
    }
}

void KestShaderFx::SetCurrent(KestHandle h)
{
    KestShaderFxBlock* b = Block();
    if (!b) return;
    // Making the current effect current again changes nothing; otherwise
    // the new one is held before the old one is let go, so that an effect
    // whose last reference the override holds is never freed under it.
    if (h == b->current) return;
    // The override owns a reference. If the old effect's creator has already released it, its
    // count is 1 and the Release below frees it. Passing KEST_NONE ends the override.
    const KestHandle old = b->current;
    b->current = h;
    AddRef(h);
    if (old != KEST_NONE && Used(old)) Release(old);
}

// Returns false both when no effect resolves and when the effect fails to begin; in the first case
// passes is not written. Each later pass call resolves the handle anew, so the current effect must
// not change before End, or the rest would reach another effect.
bool KestShaderFx::Begin(KestHandle h, u32* passes)
{
    plat::GpuEffect* e = Resolve(h);
    if (!e) return false;
    return !plat::GpuFailed(e->Begin(passes, plat::kEffectDontSaveShaderState));
}

void KestShaderFx::BeginPass(KestHandle h, u32 pass)
{
    if (plat::GpuEffect* e = Resolve(h)) e->BeginPass(pass);
}

void KestShaderFx::CommitChanges(KestHandle h)
{
    if (plat::GpuEffect* e = Resolve(h)) e->CommitChanges();
}

void KestShaderFx::EndPass(KestHandle h)
{
    if (plat::GpuEffect* e = Resolve(h)) e->EndPass();
}

void KestShaderFx::End(KestHandle h)
{
    plat::GpuEffect* e = Resolve(h);
    if (!e) return;
    e->End();
    // Begin kept the effect from restoring the programs: the device goes
    // back to the fixed-function pipeline here.
    if (plat::GpuDevice* device = Kest3D::GetDevice()) {
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
    }
}

// Gives 0 when no effect resolves, a value the setters ignore, so the result can be kept without a
// test.
KestShaderParamHandle KestShaderFx::GetParameterByName(KestHandle h, const char* name)
{
    plat::GpuEffect* e = Resolve(h);
    return e ? e->GetParameterByName(0, name) : 0;
}

// The body of the typed setters: it uses the h and p of the method it stands in and brings its own
// semicolon. p goes to whichever effect Resolve gives, so it must have been looked up on that
// effect.
#define KEST_SHADER_SETTER(call) \
    if (p == 0) return;          \
    if (plat::GpuEffect* e = Resolve(h)) e->call;

void KestShaderFx::SetBool(KestHandle h, KestShaderParamHandle p, i32 value)
{
    KEST_SHADER_SETTER(SetBool(p, value))
}
void KestShaderFx::SetBoolArray(KestHandle h, KestShaderParamHandle p, const i32* values, u32 count)
{
    KEST_SHADER_SETTER(SetBoolArray(p, values, count))
}
void KestShaderFx::SetInt(KestHandle h, KestShaderParamHandle p, i32 value)
{
    KEST_SHADER_SETTER(SetInt(p, value))
}
void KestShaderFx::SetIntArray(KestHandle h, KestShaderParamHandle p, const i32* values, u32 count)
{
    KEST_SHADER_SETTER(SetIntArray(p, values, count))
}
void KestShaderFx::SetFloat(KestHandle h, KestShaderParamHandle p, f32 value)
{
    KEST_SHADER_SETTER(SetFloat(p, value))
}
void KestShaderFx::SetFloatArray(KestHandle h, KestShaderParamHandle p, const f32* values, u32 count)
{
    KEST_SHADER_SETTER(SetFloatArray(p, values, count))
}
void KestShaderFx::SetVector(KestHandle h, KestShaderParamHandle p, const f32* xyzw)
{
    KEST_SHADER_SETTER(SetVector(p, xyzw))
}
void KestShaderFx::SetVectorArray(KestHandle h, KestShaderParamHandle p, const f32* xyzw, u32 count)
{
    KEST_SHADER_SETTER(SetVectorArray(p, xyzw, count))
}
void KestShaderFx::SetMatrix(KestHandle h, KestShaderParamHandle p, const f32* m)
{
    KEST_SHADER_SETTER(SetMatrix(p, m))
}
void KestShaderFx::SetMatrixArray(KestHandle h, KestShaderParamHandle p, const f32* m, u32 count)
{
    KEST_SHADER_SETTER(SetMatrixArray(p, m, count))
}
void KestShaderFx::SetMatrixTranspose(KestHandle h, KestShaderParamHandle p, const f32* m)
{
    KEST_SHADER_SETTER(SetMatrixTranspose(p, m))
}
void KestShaderFx::SetMatrixTransposeArray(KestHandle h, KestShaderParamHandle p, const f32* m, u32 count)
{
    KEST_SHADER_SETTER(SetMatrixTransposeArray(p, m, count))
}
void KestShaderFx::SetString(KestHandle h, KestShaderParamHandle p, const char* text)
{
    KEST_SHADER_SETTER(SetString(p, text))
}
void KestShaderFx::SetTexture(KestHandle h, KestShaderParamHandle p, KestHandle texture)
{
    // The texture lookup sits inside the forwarded call, so it is skipped when p is 0 or no effect
    // resolves.
    KEST_SHADER_SETTER(SetTexture(p, KestTexture::GetTexturePointer(texture)))
}

#undef KEST_SHADER_SETTER

// Wipes the record only: an effect held there is not released, which is the work of ReleaseQuiet.
void KestShaderFx::ClearSlot(u32 index)
{
    if (KestShaderFxSlot* slot = At(index)) KestSlots_Clear(slot);
}

KestHandle KestShaderFx::FindFreeSlot()
{
    if (!Block()) return KEST_NONE;
    const KestHandle h = KestSlots_Take(Block()->table, Block()->count);
    if (h != KEST_NONE) Block()->table[h].refCount = 1;
    return h;
}

KestHandle KestShaderFx::TakeFreeSlot()
{
    const KestHandle h = FindFreeSlot();
    if (h == KEST_NONE) return KEST_NONE;
    KestShaderFxSlot& slot = Block()->table[h];
    // The clear also wipes used and refCount, so both have to be written after it, although
    // FindFreeSlot has already set the count.
    KestSlots_Clear(&slot);
    slot.used = 1;
    slot.refCount = 1;
    return h;
}

KestHandle KestShaderFx::FindByName(const char* name)
{
    const KestShaderFxBlock* b = Block();
    if (!b || !b->table || !name) return KEST_NONE;
    for (u32 i = 0; i < b->count; ++i) {
        const KestShaderFxSlot& slot = b->table[i];
        if (slot.used && std::strcmp(slot.name, name) == 0) return i;
    }
    return KEST_NONE;
}

plat::GpuEffect* KestShaderFx::GetEffect(KestHandle h)
{
    return Resolve(h);
}

u32 KestShaderFx::GetRefCount(KestHandle h)
{
    const KestShaderFxSlot* slot = Used(h);
    return slot ? slot->refCount : 0;
}

void KestShaderFx::SetFog(KestHandle h, KestShaderParamHandle parameter, KestShaderParamHandle transform,
                          const f32* worldView)
{
    f32 start = 0, end = 0;
    KestColor colour = 0;
    Kest3D::GetFog(&start, &end, &colour);
    const f32 range = end - start;
    // The factor is depth * fog[0] + fog[1], or (end - depth) / range. With start 10 and end 110
    // the pair is (-0.01, 1.1): depth 10 gives 1, 60 gives 0.5 and 110 gives 0.
    const f32 fog[2] = {-1.0f / range, end / range};
    SetFloatArray(h, parameter, fog, 2);
    // With the matrix stored by rows, the dot product of this column and (x, y, z, 1) is the view
    // depth.
    const f32 column[4] = {worldView[2], worldView[6], worldView[10], worldView[14]};
    SetVector(h, transform, column);
}

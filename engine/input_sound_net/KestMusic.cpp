/*
 * Plays MIDI and wave images as segments kept in a table of reference-counted slots. A create call
 * takes a slot and builds in it a segment, a performance, an audio path and the path's buffer;
 * playing and pausing then work on the segment state, volume and pan on the buffer. The functions
 * share g_music, which Initialize sets and Finalize clears, so creating comes between the two.
 * InitAudio puts the performances on one shared device. A creation that fails midway goes through
 * Delete, which releases just the parts the slot already holds.
 */
#include "KestMusic.h"

#include <cstdio>
#include <cstring>

#include "KestFile.h"
#include "KestLog.h"
#include "KestMemory.h"
#include "KestSlotTable.h"
#include "KestSound.h"
#include "KestSoundLevel.h"
#include "KestSystemBlock.h"
#include "platform/sound/PlatWave.h"

namespace {

KestMusicBlock* g_music = nullptr;

// The loader is the platform's segment maker; the block only records that
// it is there.
int g_loaderTag = 0;

// The start lines: heading, the slot count, and the red line when the
// table cannot be had (no bold allocation line for this class).
const KestSlotTexts kTexts{"KestMusicクラスの初期化", nullptr, "最大ミュージック数 [ %u ]",
                           "ミュージック用メモリの確保に失敗"};

bool InitAudio(plat::MusicPerformance* performance)
{
    // The first initialisation fills in the shared device: the sound
    // class's, or, with sound off, the one that performance made.
    plat::SoundDevice* device = g_music->sound ? g_music->sound : g_music->music;
    if (!performance->InitAudio(device)) return false;
    // The first success records the device; later calls find it set and leave it, so new
    // performances join the same one.
    if (!g_music->music) g_music->music = performance->Device();
    return true;
}

// Loads the file, hands its bytes to the matching memory creator and ties them to the slot, which
// frees them in Delete.
KestHandle CreateFromFile(const char* logName, const char* name, bool midi)
{
    KestLog::WriteBlue("%s", logName);
    KestLog::Write(" : %s : ", name);
    void* bytes = nullptr;
    u32 size = 0;
    if (!KestFile::Load(KestFileKind::Music, name, &bytes, &size)) {
        KestLog::WriteRed("ファイルの読み込みに失敗しました");
        KestLog::NewLine();
        return KEST_NONE;
    }
    const KestHandle handle =
        midi ? KestMusic::CreateMidiFromMemory(bytes, size) : KestMusic::CreateWaveFromMemory(bytes, size);
    if (handle == KEST_NONE) {
        // The slot has no fileData yet when creation fails, so FailCreate's Delete did not touch
        // the bytes and they are freed here, once.
        KestMemory::FreeQuiet(bytes);
        return KEST_NONE;
    }
    KestMusicSlot* slot = &g_music->slots[handle];
    slot->fileData = bytes;
    // A longer name is cut to 255 bytes and a terminator. FindByName compares with this text.
    std::snprintf(slot->name, sizeof slot->name, "%s", name);
    return handle;
}

// Gives the slot back after the red line `line` (empty: already written).
KestHandle FailCreate(KestHandle handle, const char* line)
{
    if (*line) KestLog::WriteRed("%s", line);
    KestLog::NewLine();
    // The slot still has its single reference here, so Delete frees it rather than counting down.
    KestMusic::Delete(handle);
    return KEST_NONE;
}

// Starts from the beginning even when the slot is paused or playing, dropping the old state first
// so that its reference is not lost.
void StartPlay(KestHandle handle, bool loop)
{
    KestMusicSlot* slot = KestMusic::GetSlot(handle);
    if (!slot) return;
    if (slot->state) {
        slot->state->Release();
        slot->state = nullptr;
    }
    // Pause may have left the start point in the middle of the segment.
    plat::SetSegmentStartPoint(slot->segment, 0);
    plat::SetSegmentRepeats(slot->segment, loop);
    slot->state = slot->performance->PlaySegment(slot->segment, slot->path);
    // Playing only when the play took: Pause and Stop work on the state.
    slot->playing = slot->state ? 1 : 0;
    // Kept so that Pause can set the same repeat mode again when it resumes.
    slot->loop = slot->state && loop ? 1 : 0;
    slot->paused = 0;
}

}  // namespace

void KestMusic::SetMaxMusic(u32 count)
{
    // Works on the work area's block rather than g_music, which is null until Initialize has run.
    if (KestMusicBlock* home = KestWorkAreaBlock<KestMusicBlock>())
        KestSlots_SetCount(home->slots, home->slotCount, count);
}

bool KestMusic::Initialize(KestMusicBlock* block)
{
    g_music = block;
    // A count still at zero means nobody chose one; the table then gets 256 slots.
    if (block->slotCount == 0) block->slotCount = 256;
    if (!KestSlots_Create(block->slots, block->slotCount, kTexts)) return false;
    block->loader = &g_loaderTag;
    block->performance = plat::MusicPerformance::Create();
    if (!block->performance) {
        KestLog::WriteRed("エラー : パフォーマンスオブジェクトの生成に失敗");
        KestLog::NewLine();
        return false;
    }
    plat::SoundDevice* device = nullptr;
    KestSound::GetDevice(&device);
    if (device) {
        device->AddRef();
        block->sound = device;
        device->Release();
    }
    // The block's own performance goes first, so the shared device is settled before a slot's
    // performance asks for it.
    if (!InitAudio(block->performance)) {
        KestLog::WriteRed("エラー : パフォーマンスオブジェクトの初期化に失敗");
        KestLog::NewLine();
        return false;
    }
    return true;
}

void KestMusic::Finalize()
{
    if (!g_music) return;
    KestMusicBlock* block = g_music;
    KestLog::WriteHeading("KestMusicクラスの解放");
    KestLog::NewLine();
    KestSlots_Destroy(block->slots, block->slotCount, [block](u32 i) {
        // Forces the count to one, so that Delete frees the slot however many holders it still
        // has.
        block->slots[i].references = 1;
        Delete(i);
        KestLog::Write("Music Destroy [ No.%u ]", i);
        KestLog::NewLine();
    });
    if (block->sound) {
        KestLog::Write("■ DirectSoundを解体");
        KestLog::NewLine();
        block->sound->Release();
        block->sound = nullptr;
    }
    KestLog::Write("■ DirectMusicを解体");
    KestLog::NewLine();
    block->music = nullptr;
    if (block->performance) {
        KestLog::Write("■ DirectMusicPerformanceを解体");
        KestLog::NewLine();
        // The slots' performances are already closed by now; this one closes last, after the
        // objects that shared its device.
        block->performance->CloseDown();
        block->performance->Release();
        block->performance = nullptr;
    }
    KestLog::Write("■ DirectMusicLoaderを解体");
    KestLog::NewLine();
    block->loader = nullptr;
    g_music = nullptr;
}

KestMusicSlot* KestMusic::GetSlot(KestHandle handle)
{
    // Null before Initialize and after Finalize, which lets the playback calls ignore a handle at
    // those times.
    return g_music ? KestSlots_Get(g_music->slots, g_music->slotCount, handle) : nullptr;
}

KestHandle KestMusic::CreateFromMidi(const char* name)
{
    return CreateFromFile("KestMusic::CreateFromMidi", name, true);
}

KestHandle KestMusic::CreateFromWave(const char* name)
{
    return CreateFromFile("KestMusic::CreateFromWave", name, false);
}

namespace {

constexpr const char* kMidiRefused = "MIDIファイルの読み込みに失敗";
constexpr const char* kWaveRefused = "WAVファイルの読み込みに失敗";

// Whether an image given as a wave is one the segment maker plays; false
// with the red line that says why not. Only a RIFF WAVE image is looked
// at: the segment maker takes a MIDI image through either operation.
bool CheckWaveImage(const void* data, u32 size)
{
    const u8* bytes = static_cast<const u8*>(data);
    // Twelve bytes are the least that hold both marks: "RIFF" at 0 to 3, a size at 4 to 7, "WAVE"
    // at 8 to 11. Anything else passes and is left to the segment maker.
    if (!bytes || size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return true;
    const u8* samples = nullptr;
    KestWaveFormat format{};
    if (KestSound::ParseWave(data, size, &samples, &format) == 0) {
        KestLog::WriteRed("%s", kWaveRefused);
        return false;
    }
    plat::SampleFormat kind{};
    return KestSound::CheckWaveFormat(format, &kind);
}

// Builds the slot's parts in order of need: the performance must have its audio before it can make
// a path, and the path supplies the buffer. Each failure returns KEST_NONE with the slot given
// back.
KestHandle CreateFromImage(const void* data, u32 size, bool wave)
{
    if (!g_music || !g_music->slots) return KEST_NONE;
    const KestHandle handle = KestSlots_Take(g_music->slots, g_music->slotCount);
    if (handle == KEST_NONE) {
        KestLog::WriteRed("空きミュージックが見つかりませんでした");
        KestLog::NewLine();
        return KEST_NONE;
    }
    KestMusicSlot* slot = &g_music->slots[handle];
    slot->references = 1;
    KestLog::Write("[ No.%u ] : ", handle);

    // The empty line tells FailCreate that the reason is already in the log.
    if (wave && !CheckWaveImage(data, size)) return FailCreate(handle, "");
    slot->segment = plat::CreateSegmentFromMemory(data, size);
    if (!slot->segment) return FailCreate(handle, wave ? kWaveRefused : kMidiRefused);
    slot->performance = plat::MusicPerformance::Create();
    if (!slot->performance) return FailCreate(handle, "エラー : パフォーマンスオブジェクトの生成に失敗");
    if (!InitAudio(slot->performance)) return FailCreate(handle, "エラー : パフォーマンスオブジェクトの初期化に失敗");
    if (!slot->performance->CreateAudioPath(&slot->path))
        return FailCreate(handle, "エラー : オーディオパスの生成に失敗");
    if (!slot->path->GetBuffer(&slot->buffer)) return FailCreate(handle, "エラー : DirectSoundバッファの取得に失敗");
    slot->performance->Download(slot->segment);
    KestLog::WriteGreen("Success");
    KestLog::NewLine();
    return handle;
}

}  // namespace

KestHandle KestMusic::CreateMidiFromMemory(const void* data, u32 size)
{
    return CreateFromImage(data, size, false);
}

KestHandle KestMusic::CreateWaveFromMemory(const void* data, u32 size)
{
    return CreateFromImage(data, size, true);
}

void KestMusic::Play(KestHandle handle)
{
    StartPlay(handle, false);
}

void KestMusic::LoopPlay(KestHandle handle)
{
    StartPlay(handle, true);
}

void KestMusic::Stop(KestHandle handle)
{
    KestMusicSlot* slot = GetSlot(handle);
    // A paused slot still counts as playing but has no state, so stopping it just clears the flags
    // and a later Pause does not resume it.
    if (!slot || !slot->playing) return;
    if (slot->state) {
        slot->performance->Stop(slot->state);
        slot->state->Release();
        slot->state = nullptr;
    }
    slot->playing = slot->loop = slot->paused = 0;
}

// Toggles: the first call halts and remembers the position, the next resumes from it. Paused at
// position 3000, the segment gets start point 3000 and the resume begins there.
void KestMusic::Pause(KestHandle handle)
{
    KestMusicSlot* slot = GetSlot(handle);
    if (!slot || !slot->playing) return;
    if (!slot->paused) {
        if (!slot->state) return;
        // The position is read while the state is still playing, before Stop.
        const u32 at = slot->state->SeekPosition();
        slot->performance->Stop(slot->state);
        plat::SetSegmentStartPoint(slot->segment, at);
        slot->state->Release();
        slot->state = nullptr;
        slot->paused = 1;
        return;
    }
    if (slot->state) {
        slot->state->Release();
        slot->state = nullptr;
    }
    plat::SetSegmentRepeats(slot->segment, slot->loop != 0);
    slot->state = slot->performance->PlaySegment(slot->segment, slot->path);
    // A refused resume leaves the slot stopped, so the next Pause does nothing.
    if (!slot->state) slot->playing = 0;
    slot->paused = 0;
}

void KestMusic::SetVolume(KestHandle handle, f32 percent)
{
    KestMusicSlot* slot = GetSlot(handle);
    if (slot && slot->buffer) slot->buffer->SetVolume(KestVolumeToHundredthsDb(percent));
}

void KestMusic::SetPan(KestHandle handle, f32 pan)
{
    KestMusicSlot* slot = GetSlot(handle);
    if (slot && slot->buffer) slot->buffer->SetPan(KestPanToHundredthsDb(pan));
}

void KestMusic::AddRef(KestHandle handle)
{
    if (KestMusicSlot* slot = GetSlot(handle)) ++slot->references;
}

// Drops one reference and frees the slot with the last: at 3 it goes to 2 and the sound plays on,
// at 1 everything is released. True means the handle was valid, not that the slot is gone.
bool KestMusic::Delete(KestHandle handle)
{
    KestMusicSlot* slot = GetSlot(handle);
    if (!slot) return false;
    if (slot->references > 1) {
        --slot->references;
        return true;
    }
    if (slot->state) {
        // Stopping needs the performance, which is therefore released last.
        slot->performance->Stop(slot->state);
        slot->state->Release();
    }
    if (slot->buffer) slot->buffer->Release();
    if (slot->path) slot->path->Release();
    if (slot->segment) plat::ReleaseSegment(slot->segment);
    // Freed after the segment, which was made from these bytes.
    if (slot->fileData) KestMemory::FreeQuiet(slot->fileData);
    if (slot->performance) {
        slot->performance->CloseDown();
        slot->performance->Release();
    }
    KestSlots_Clear(slot);
    return true;
}

void KestMusic::Release(KestHandle handle)
{
    // The line is written for each reference dropped, also when the slot lives on.
    if (Delete(handle)) {
        KestLog::WriteRed("KestMusic::Release");
        KestLog::Write(" : [ No.%u ]", handle);
        KestLog::NewLine();
    }
}

// Gives the first finished slot with this name and adds no reference; a caller who keeps the
// handle calls AddRef.
KestHandle KestMusic::FindByName(const char* name)
{
    if (!g_music || !g_music->slots || !name) return KEST_NONE;
    for (u32 i = 0; i < g_music->slotCount; ++i) {
        const KestMusicSlot& slot = g_music->slots[i];
        if (slot.used && slot.buffer && std::strcmp(slot.name, name) == 0) return i;
    }
    return KEST_NONE;
}

// Clears the record alone. Stopping the sound and releasing its parts are Delete's work.
void KestMusic::ClearSlot(KestHandle handle)
{
    if (KestMusicSlot* slot = g_music ? KestSlots_At(g_music->slots, g_music->slotCount, handle) : nullptr)
        KestSlots_Clear(slot);
}

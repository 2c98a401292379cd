/*
 * Plays movies into textures and audio files through playback graphs, both kept as
 * reference-counted slots of one table and addressed by handle. Creation shares a matching slot or
 * takes a free one, finds the file loose or in the pack, and opens it; a failure after the slot is
 * taken ends in FailCreate, which gives the slot back through Delete. The slot's audio flag
 * chooses the player: a movie gets its picture and its end from Update, called by the game, while
 * the end of audio arrives as a window message handled in OnNotify. Initialize comes first, and
 * KestTexture must still work when Finalize runs, since movie slots release their textures there.
 */
#include "KestMedia.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "KestFile.h"
#include "KestLog.h"
#include "KestSlotTable.h"
#include "KestSound.h"
#include "KestSoundLevel.h"
#include "KestSystemCore.h"
#include "KestSystemBlock.h"
#include "KestTexture.h"
#include "platform/d3dx/PlatImage.h"
#include "platform/media/PlatMedia.h"
#include "platform/os/PlatPath.h"
#include "platform/window/PlatWindow.h"

namespace {

// The caller's block, held from Initialize to Finalize and not freed here. GetSlot tests it, so
// calls that go through GetSlot do nothing while it is null.
KestMediaBlock* g_media = nullptr;

const KestSlotTexts kTexts{"KestMediaクラスの初期化", nullptr, "最大メディア数 [ %u ]", "メディア用メモリの確保に失敗"};

// Used only to create the texture; CopyFrame goes by the format that Lock reports, not by this.
constexpr u32 kMovieTextureFormat = 4;
// The message audio graphs send to the game window. The window procedure has to recognise the same
// number and call KestMedia::OnNotify, or audio neither loops nor is marked as stopped at its end.
constexpr u32 kMediaMessage = plat::kMsgUser + 2;

KestMediaSlot* GetSlot(KestHandle handle)
{
    return g_media ? KestSlots_Get(g_media->slots, g_media->slotCount, handle) : nullptr;
}

// Null for an audio slot or one without a stream, so movie-only calls ignore a handle of the wrong
// kind.
KestMediaSlot* MovieSlot(KestHandle handle)
{
    KestMediaSlot* slot = GetSlot(handle);
    return slot && !slot->audio && slot->stream ? slot : nullptr;
}

KestMediaSlot* AudioSlot(KestHandle handle)
{
    KestMediaSlot* slot = GetSlot(handle);
    return slot && slot->audio && slot->graph ? slot : nullptr;
}

// Rounds up by doubling from 1: 640 gives 1024, 512 stays 512, and zero or a negative size gives
// 1. The largest i32 stops at 2^31, so the shift cannot run to zero and loop for ever.
u32 PowerOfTwoAtLeast(i32 size)
{
    u32 p = 1;
    while (p < static_cast<u32>(std::max(size, 1))) p <<= 1;
    return p;
}

// A used slot whose stored path is the name, with one more reference.
KestHandle Share(const char* name)
{
    const KestHandle handle = KestMedia::FindByName(name);
    if (handle == KEST_NONE) return KEST_NONE;
    ++g_media->slots[handle].references;
    KestLog::Write("[ No.%u ] : Already Existed : ", handle);
    KestLog::WriteGreen("Success");
    KestLog::NewLine();
    return handle;
}

// A free slot, cleared, with one reference and no texture.
KestHandle TakeSlot()
{
    // The handle is the slot's index. The texture is set to KEST_NONE after the clear because
    // Delete, Update and GetTexture take any other value for a texture to use.
    const KestHandle handle = KestSlots_Take(g_media->slots, g_media->slotCount);
    if (handle == KEST_NONE) {
        KestLog::WriteRed("空きオブジェクトが見つかりませんでした");
        KestLog::NewLine();
        return KEST_NONE;
    }
    KestMediaSlot& slot = g_media->slots[handle];
    KestSlots_Clear(&slot);
    slot.used = 1;
    slot.references = 1;
    slot.texture = KEST_NONE;
    KestLog::Write("[ No.%u ] : ", handle);
    return handle;
}

// The path to open: the loose file, else a temporary copy out of the pack,
// else the empty path (the open then fails). False when the copy fails.
bool Locate(u32 kind, const char* name, char* path, u8* deleteTemporary)
{
    *deleteTemporary = 0;
    if (KestFile::ExistsLoose(kind, path, name)) return true;
    path[0] = 0;
    // A file found nowhere is not a failure here: the empty path makes the caller report a failed
    // open, while false is kept for a failed extraction.
    if (!KestFile::ExistsInPack(kind, name)) return true;
    if (!KestFile::ExtractToTemp(kind, name, path)) {
        path[0] = 0;
        return false;
    }
    *deleteTemporary = 1;
    return true;
}

// Usable at any stage of creation. With the count at 1, Delete frees instead of counting down, and
// it copes with a half-built slot: a null player, no texture, or a name not yet stored.
KestHandle FailCreate(KestHandle handle, const char* line)
{
    KestLog::WriteRed("%s", line);
    KestLog::NewLine();
    g_media->slots[handle].references = 1;
    KestMedia::Delete(handle);
    return KEST_NONE;
}

// Zero marks a format CopyFrame cannot write; it then skips the copy but still unlocks the
// texture.
u32 BytesPerTexel(u32 format)
{
    switch (format) {
        case plat::kFormatA8R8G8B8:
        case plat::kFormatX8R8G8B8:
            return 4;
        case plat::kFormatR5G6B5:
        case plat::kFormatX1R5G5B5:
        case plat::kFormatA1R5G5B5:
            return 2;
        default:
            return 0;
    }
}

// One X8R8G8B8 texel in a 16-bit format.
u16 To16(u32 x, u32 format)
{
    // Each channel keeps its top bits. For 0x00FF8000 (red 255, green 128, blue 0) R5G6B5 gives
    // 31, 32, 0, which is 0xFC00; the 5-bit formats give 31, 16, 0 with the top bit set, 0xFE00.
    // That bit is the alpha of A1R5G5B5, so the picture is opaque.
    const u32 r = x >> 16 & 0xFF, g = x >> 8 & 0xFF, b = x & 0xFF;
    if (format == plat::kFormatR5G6B5) return static_cast<u16>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
    return static_cast<u16>(0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
}

// The stream's surface into the texture's top-left corner. The surface's
// own format is read: a 32-bit texture takes its rows as they are, a
// 16-bit one gets each texel converted; no row is read or written past the
// end of either.
void CopyFrame(KestMediaSlot& slot)
{
    void* bits = nullptr;
    i32 pitch = 0;
    u32 format = 0, width = 0, height = 0;
    if (!KestTexture::Lock(slot.texture, &bits, &pitch, &format, &width, &height)) return;
    const plat::MovieStream& stream = *slot.stream;
    const u8* source = stream.Surface();
    const i32 sourcePitch = stream.SurfacePitch();
    const u32 texel = BytesPerTexel(format);
    // The smaller of picture and texture bounds the copy, since the texture is normally larger
    // after rounding up to powers of two.
    const u32 columns = std::min(static_cast<u32>(slot.width), width);
    const u32 rows = std::min(static_cast<u32>(slot.height), height);
    if (bits && texel && pitch > 0 && stream.SurfaceFormat() == plat::kFormatX8R8G8B8) {
        for (u32 y = 0; y < rows; ++y) {
            const u8* from = source + static_cast<std::size_t>(y) * sourcePitch;
            u8* to = static_cast<u8*>(bits) + static_cast<std::size_t>(y) * pitch;
            if (texel == 4) {
                std::memcpy(to, from, std::min<std::size_t>(columns * 4u, static_cast<std::size_t>(pitch)));
                continue;
            }
            // Besides the column count, stops at the last texel that fits whole in the row: with a
            // pitch of 8 bytes, x ends at 3.
            for (u32 x = 0; x < columns && (x + 1) * 2 <= static_cast<u32>(pitch); ++x) {
                u32 value;
                // Copied through memcpy because neither byte pointer is promised to be aligned for
                // a u32 or u16.
                std::memcpy(&value, from + x * 4, 4);
                const u16 word = To16(value, format);
                std::memcpy(to + x * 2, &word, 2);
            }
        }
    }
    KestTexture::Unlock(slot.texture);
}

// May give null when there is no device. A device returned carries a reference, which the caller
// releases once the player has been set up.
plat::SoundDevice* BorrowSoundDevice()
{
    plat::SoundDevice* device = nullptr;
    KestSound::GetDevice(&device);
    return device;
}

}  // namespace

bool KestMedia::Initialize(KestMediaBlock* block)
{
    // Stored before the table is created and kept even if that fails, which is why IsStarted tests
    // the slots as well as the block.
    g_media = block;
    return KestSlots_Create(block->slots, block->slotCount, kTexts);
}

void KestMedia::Finalize()
{
    if (!g_media) return;
    KestLog::WriteHeading("KestMediaクラスの解放");
    KestLog::NewLine();
    KestSlots_Destroy(g_media->slots, g_media->slotCount, [](u32 i) {
        // Forcing the count to 1 makes Delete free the slot however many holders remain. g_media
        // is cleared only afterwards, because Delete finds the slot through it.
        g_media->slots[i].references = 1;
        Delete(i);
    });
    g_media = nullptr;
}

bool KestMedia::IsStarted()
{
    return g_media && g_media->slots;
}

KestHandle KestMedia::CreateFromMovie(const char* name)
{
    if (!IsStarted() || !name) return KEST_NONE;
    KestLog::WriteBlue("KestMedia::CreateFromMovie");
    KestLog::Write(" : %s : ", name);
    const KestHandle shared = Share(name);
    if (shared != KEST_NONE) return shared;
    const KestHandle handle = TakeSlot();
    if (handle == KEST_NONE) return KEST_NONE;
    KestMediaSlot& slot = g_media->slots[handle];
    char path[KEST_FILE_PATH_SIZE];
    if (!Locate(KestFileKind::Media, name, path, &slot.deleteTemporary))
        return FailCreate(handle, "テンポラリファイルの生成に失敗");
    // Stored before the open, so that a failure from here on lets Delete remove the temporary file
    // by this name.
    std::snprintf(slot.name, sizeof slot.name, "%s", path);

    slot.stream = new plat::MovieStream;
    if (!path[0] || !slot.stream->OpenFile(plat::ToOsPath(path))) return FailCreate(handle, "ファイル読み込みに失敗");
    plat::SoundDevice* device = BorrowSoundDevice();
    const bool sampled = slot.stream->CreateSample(device);
    // Released before the result is tested, so the failure path does not keep the device's
    // reference.
    if (device) device->Release();
    if (!sampled) return FailCreate(handle, "インターフェースの取得に失敗");
    slot.duration = slot.stream->Duration();
    slot.width = slot.stream->Width();
    slot.height = slot.stream->Height();

    // A 640 x 480 movie gets a 1024 x 512 texture with the picture in its top-left corner. Whoever
    // draws it must limit the source to the slot's width and height, as Update does.
    slot.texture = KestTexture::Create(PowerOfTwoAtLeast(slot.width), PowerOfTwoAtLeast(slot.height),
                                       kMovieTextureFormat);
    KestLog::Write("} %d x %d : ", slot.width, slot.height);
    KestLog::WriteGreen("Success");
    KestLog::NewLine();
    return handle;
}

KestHandle KestMedia::CreateFromAudio(const char* name)
{
    if (!IsStarted() || !name) return KEST_NONE;
    KestSystemCore::ResetCurrentDirectory();
    KestLog::WriteBlue("KestMedia::CreateFromAudio");
    KestLog::Write(" : %s : ", name);
    const KestHandle shared = Share(name);
    if (shared != KEST_NONE) return shared;
    const KestHandle handle = TakeSlot();
    if (handle == KEST_NONE) return KEST_NONE;
    KestMediaSlot& slot = g_media->slots[handle];
    char path[KEST_FILE_PATH_SIZE];
    if (!Locate(KestFileKind::Audio, name, path, &slot.deleteTemporary))
        return FailCreate(handle, "テンポラリファイルの生成に失敗");
    std::snprintf(slot.name, sizeof slot.name, "%s", path);
    // Set before the graph exists, so that later calls treat the slot as audio.
    slot.audio = 1;

    slot.graph = new plat::AudioGraph;
    plat::SoundDevice* device = BorrowSoundDevice();
    // The empty path from Locate fails here without reaching RenderFile; the device is released
    // either way.
    const bool rendered = path[0] && slot.graph->RenderFile(plat::ToOsPath(path), device);
    if (device) device->Release();
    if (!rendered) return FailCreate(handle, "ファイル読み込みに失敗");
    // An audio object carries no picture.
    if (slot.graph->HasVideo()) return FailCreate(handle, "所有者ウィンドウの設定に失敗");
    slot.graph->SetNotifyWindow(KestSystemCore::GetWindowHandle(), kMediaMessage);
    slot.duration = slot.graph->Duration();
    KestLog::WriteGreen("Success");
    KestLog::NewLine();
    return handle;
}

void KestMedia::Play(KestHandle handle, bool loop)
{
    KestMediaSlot* slot = GetSlot(handle);
    if (!slot) return;
    if (slot->audio) {
        if (!slot->graph) return;
        // Rewinds a graph that may be running. It also clears playing and loop, so both are set
        // only after it.
        Stop(handle);
        slot->graph->Run();
    } else {
        if (!slot->stream) return;
        slot->stream->Seek0();
        slot->stream->SetRunning(true);
    }
    slot->playing = 1;
    slot->loop = loop ? 1 : 0;
}

void KestMedia::Stop(KestHandle handle)
{
    KestMediaSlot* slot = GetSlot(handle);
    if (!slot) return;
    if (slot->audio) {
        if (!slot->graph) return;
        slot->graph->Stop();
        slot->graph->SetPosition0();
    } else {
        if (!slot->stream) return;
        slot->stream->SetRunning(false);
        slot->stream->Seek0();
    }
    slot->playing = 0;
    slot->loop = 0;
}

// A toggle: the first call pauses, the next resumes. The playing flag is left alone, so IsPlaying
// stays true during a pause.
void KestMedia::Pause(KestHandle handle)
{
    KestMediaSlot* slot = GetSlot(handle);
    if (!slot) return;
    if (slot->audio) {
        if (!slot->graph) return;
        if (slot->paused)
            slot->graph->Run();
        else
            slot->graph->Pause();
    } else {
        if (!slot->stream) return;
        slot->stream->SetRunning(slot->paused != 0);
    }
    slot->paused = slot->paused ? 0 : 1;
}

bool KestMedia::IsPlaying(KestHandle handle)
{
    const KestMediaSlot* slot = GetSlot(handle);
    return slot && slot->playing;
}

// Called once a frame for a playing movie. True only on the call where a movie without loop
// reaches its end; a looping one rewinds and gives false, as do audio and stopped slots.
bool KestMedia::Update(KestHandle handle, bool draw)
{
    KestMediaSlot* slot = MovieSlot(handle);
    if (!slot || !slot->playing) return false;
    // The texture is rewritten only when the stream reports a new picture; otherwise the last one
    // stays and is drawn again.
    if (slot->stream->Update()) CopyFrame(*slot);
    if (draw && slot->texture != KEST_NONE) {
        i32 screenWidth = 0, screenHeight = 0;
        KestSystemCore::GetScreenInfo(&screenWidth, &screenHeight, nullptr);
        // The picture is stretched over the whole screen, whatever its proportions.
        const KestRect destination{0.0f, 0.0f, static_cast<f32>(screenWidth), static_cast<f32>(screenHeight)};
        const KestRect source{0.0f, 0.0f, static_cast<f32>(slot->width), static_cast<f32>(slot->height)};
        KestTexture::Blt(slot->texture, &destination, &source, 0xFFFFFFFF);
    }
    // A length the file did not give is known once its last frame is read.
    slot->duration = slot->stream->Duration();
    if (slot->stream->GetTime() < slot->duration) return false;
    if (slot->loop) {
        slot->stream->Seek0();
        return false;
    }
    Stop(handle);
    return true;
}

void KestMedia::SetVolume(KestHandle handle, f32 percent)
{
    if (KestMediaSlot* slot = AudioSlot(handle)) slot->graph->SetVolume(KestVolumeToHundredthsDb(percent));
}

void KestMedia::SetPan(KestHandle handle, f32 pan)
{
    if (KestMediaSlot* slot = AudioSlot(handle)) slot->graph->SetBalance(KestPanToHundredthsDb(pan));
}

void KestMedia::SetSpeed(KestHandle handle, f32 percent)
{
    // Percent to a factor: 100 plays at rate 1.0, 150 at 1.5. Movies are ignored.
    if (KestMediaSlot* slot = AudioSlot(handle)) slot->graph->SetRate(static_cast<double>(percent) * 0.01);
}

KestHandle KestMedia::GetTexture(KestHandle handle)
{
    const KestMediaSlot* slot = GetSlot(handle);
    if (!slot || slot->texture == KEST_NONE) return KEST_NONE;
    // The caller receives its own reference and must release it; the slot keeps another, so the
    // texture outlives a Delete of the movie.
    KestTexture::AddRef(slot->texture);
    return slot->texture;
}

void KestMedia::AddRef(KestHandle handle)
{
    if (KestMediaSlot* slot = GetSlot(handle)) ++slot->references;
}

void KestMedia::Release(KestHandle handle)
{
    // Delete also gives true when it merely lowers the count, so the log line marks a reference
    // given up, not necessarily a freed slot.
    if (Delete(handle)) {
        KestLog::WriteRed("KestMedia::Release");
        KestLog::Write(" : [ No.%u ]", handle);
        KestLog::NewLine();
    }
}

bool KestMedia::Delete(KestHandle handle)
{
    KestMediaSlot* slot = GetSlot(handle);
    if (!slot) return false;
    // With two references the first call leaves one and keeps everything; the second frees the
    // slot.
    if (slot->references > 1) {
        --slot->references;
        return true;
    }
    // Both players go before the temporary file is deleted, since one of them may have been
    // reading it. The unused one is null, which delete ignores.
    delete slot->graph;
    delete slot->stream;
    if (slot->texture != KEST_NONE) KestTexture::Release(slot->texture);
    if (slot->deleteTemporary && slot->name[0]) plat::DeleteFile(slot->name);
    KestSlots_Clear(slot);
    slot->texture = KEST_NONE;
    return true;
}

// Compares exactly, case included, with the stored path and gives the first match. It adds no
// reference; Share does that for the create calls.
KestHandle KestMedia::FindByName(const char* name)
{
    if (!IsStarted() || !name) return KEST_NONE;
    for (u32 i = 0; i < g_media->slotCount; ++i) {
        const KestMediaSlot& slot = g_media->slots[i];
        if (slot.used && std::strcmp(slot.name, name) == 0) return i;
    }
    return KEST_NONE;
}

// Only wipes the record: the players, the texture and any temporary file are not freed. Delete is
// the call that frees them.
void KestMedia::ClearSlot(KestHandle handle)
{
    if (KestMediaSlot* slot = GetSlot(handle)) {
        KestSlots_Clear(slot);
        slot->texture = KEST_NONE;
    }
}

void KestMedia::OnNotify()
{
    // The window forwards the message whether or not the class started.
    if (!IsStarted()) return;
    // The call does not say which graph sent the message, so every audio slot is asked for its
    // events.
    for (u32 i = 0; i < g_media->slotCount; ++i) {
        KestMediaSlot& slot = g_media->slots[i];
        if (!slot.used || !slot.audio || !slot.graph) continue;
        i32 code = 0;
        // Empties the graph's queue, passing over events other than completion. The graph is
        // tested again each time because the body calls Stop and Play on the same slot.
        while (slot.graph && slot.graph->GetEvent(&code)) {
            if (code != plat::kMediaEventComplete) continue;
            // Read before Stop, which clears it; Play then sets it again for the next round.
            const bool loop = slot.loop != 0;
            Stop(i);
            if (loop) Play(i, true);
        }
    }
}

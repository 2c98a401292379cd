#include "KestSound.h"

#include <cstdio>
#include <cstring>

#include "KestFile.h"
#include "KestLog.h"
#include "KestMemory.h"
#include "KestSlotTable.h"
#include "KestSoundLevel.h"
#include "KestSystemBlock.h"
#include "KestSystemCore.h"
#include "platform/os/PlatPath.h"
#include "platform/sound/PlatResample.h"
#include "platform/sound/PlatWave.h"

namespace {

KestSoundBlock* g_sound = nullptr;

// The start lines: heading, the slot count, and the red line when the
// table cannot be had (no bold allocation line for this class).
const KestSlotTexts kTexts{"KestSoundクラスの初期化", nullptr, "最大サウンド数 [ %u ]", "サウンド用メモリの確保に失敗"};

constexpr u16 kWaveTagPcm = 1;
constexpr u16 kWaveTagExtensible = 0xFFFE;

u32 ReadU32(const u8* p)
{
    return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24;
}

u16 ReadU16(const u8* p)
{
    return static_cast<u16>(p[0] | p[1] << 8);
}

plat::SoundFormat ToPlatFormat(const KestWaveFormat& f)
{
    return plat::SoundFormat{f.tag,        f.channels,     f.samplesPerSecond, f.averageBytesPerSecond,
                             f.blockAlign, f.bitsPerSample};
}

void CopyName(char* to, const char* from)
{
    std::snprintf(to, KEST_SOUND_NAME_SIZE, "%s", from ? from : "");
}

// A secondary buffer of `bytes` for the format, queried into the slot.
bool CreateSlotBuffer(KestSoundSlot* slot, const KestWaveFormat& format, u32 flags, u32 bytes)
{
    const plat::SoundFormat f = ToPlatFormat(format);
    plat::SoundBuffer* first = nullptr;
    if (!g_sound->sound8->CreateBuffer(plat::BufferDesc{flags, bytes, &f}, &first)) {
        KestLog::WriteRed("エラー : サウンドバッファの生成に失敗");
        return false;
    }
    // The first interface and the version-8 one are the same object here:
    // the slot takes its own reference and the first one is let go.
    first->AddRef();
    slot->buffer = first;
    first->Release();
    return true;
}

constexpr u32 kStaticBufferFlags = plat::kBufferPan | plat::kBufferVolume | plat::kBufferNotify;

// Locks the whole of a slot's new buffer of `bytes`; false with the red line.
bool LockWhole(KestSoundSlot* slot, u32 bytes, void** part, u32* partBytes)
{
    if (slot->buffer->Lock(0, bytes, part, partBytes, nullptr, nullptr)) return true;
    KestLog::WriteRed("エラー : バッファのロックに失敗");
    return false;
}

// The plain PCM format of `channels` channels of 16-bit frames at `rate`
// (or of 8-bit ones), as the mixer takes it.
KestWaveFormat PlainFormat(u16 channels, u32 rate, u16 bits = 16)
{
    const u32 frameBytes = channels * (bits / 8u);
    KestWaveFormat plain{};
    plain.tag = kWaveTagPcm;
    plain.channels = channels;
    plain.samplesPerSecond = rate;
    plain.averageBytesPerSecond = rate * frameBytes;
    plain.blockAlign = static_cast<u16>(frameBytes);
    plain.bitsPerSample = bits;
    return plain;
}

// The format a sound's buffer holds: its own samples when the mixer plays
// them as they are, else 16-bit frames at the mixer's rate.
KestWaveFormat HeldFormat(const plat::SampleFormat& samples)
{
    if (plat::PlaysAsItIs(samples))
        return PlainFormat(samples.channels, samples.rate, samples.kind == plat::SampleKind::Unsigned8 ? 8 : 16);
    return PlainFormat(plat::MixChannels(samples), plat::kMixRate);
}

// The static buffer of a sound whose `bytes` of samples (whole frames) are
// in memory: a copy when the mixer plays them as they are, else converted
// to 16-bit frames of at most two channels at the mixer's rate.
bool CreateStaticBuffer(KestSoundSlot* slot, const plat::SampleFormat& samples, const void* data, u32 bytes)
{
    void* part = nullptr;
    u32 partBytes = 0;
    const KestWaveFormat held = HeldFormat(samples);
    if (plat::PlaysAsItIs(samples)) {
        if (!CreateSlotBuffer(slot, held, kStaticBufferFlags, bytes) || !LockWhole(slot, bytes, &part, &partBytes))
            return false;
        std::memcpy(part, data, partBytes);
        slot->buffer->Unlock(part, partBytes, nullptr, 0);
        return true;
    }
    const u32 frames = bytes / plat::FrameBytes(samples);
    const u64 outBytes = plat::MixRateFrames(frames, samples.rate) * held.blockAlign;
    if (outBytes == 0 || outBytes > 0xFFFFFFFFu) {
        KestLog::WriteRed("エラー : サウンドバッファの生成に失敗");
        return false;
    }
    if (!CreateSlotBuffer(slot, held, kStaticBufferFlags, static_cast<u32>(outBytes)) ||
        !LockWhole(slot, static_cast<u32>(outBytes), &part, &partBytes))
        return false;
    const bool converted = plat::ResampleToMixRate(data, frames, samples, static_cast<std::int16_t*>(part));
    slot->buffer->Unlock(part, partBytes, nullptr, 0);
    if (!converted) KestLog::WriteRed("エラー : サウンドバッファの生成に失敗");
    return converted;
}

// Capabilities to the log, then position 0, full volume and centre.
void FinishBuffer(KestSoundSlot* slot)
{
    plat::BufferCaps caps{};
    slot->buffer->GetCaps(&caps);
    KestLog::Write("転送レート [%.3lfKB] : CPU使用率 [%.3lf] : ", caps.unlockTransferRate / 1024.0,
                   caps.playCpuOverhead / 1024.0);
    slot->buffer->SetCurrentPosition(0);
    slot->buffer->SetVolume(0);
    slot->buffer->SetPan(0);
}

// Takes a free slot for a Create, logging its number; KEST_NONE when none.
KestHandle TakeSlot()
{
    const KestHandle handle = KestSound::GetFreeSlot();
    if (handle != KEST_NONE) KestLog::Write("[ No.%u ] : ", handle);
    return handle;
}

KestHandle FailCreate(KestHandle handle)
{
    KestSound::Delete(handle);
    KestLog::NewLine();
    return KEST_NONE;
}

// ---------------------------------------------------------------- streams

void* StreamThread(void* argument);

// One second of a stream's buffer: of the file's format, or of the mixer's
// when the stream is converted to the mixer's rate as it is read.
u32 StreamSecond(const KestSoundSlot* slot)
{
    return slot->resampler
               ? PlainFormat(plat::MixChannels(slot->streamFormat->channels), plat::kMixRate).averageBytesPerSecond
               : slot->streamFormat->averageBytesPerSecond;
}

// Reads `bytes` of a stream's samples from its file at the read position
// into `to`. Reads stop at `end` and go on from the data start, as they do
// when the file ends early, so that only the sound is read; a short read
// keeps whole frames of `frame` bytes only. False when the file gives
// nothing from the data start or cannot be sought.
bool ReadLooping(KestSoundSlot* slot, u8* to, u32 bytes, u32 end, u32 frame)
{
    u32 left = bytes;
    while (left > 0) {
        const u32 untilEnd = end - slot->readPosition;
        const u32 want = left < untilEnd ? left : untilEnd;
        u32 got = KestFile::Read(slot->file, want, to);
        if (got < want) got -= got % frame;
        to += got;
        left -= got;
        slot->readPosition += got;
        if (got < want || slot->readPosition >= end) {
            if (got == 0 && slot->readPosition == slot->dataStart) return false;
            slot->readPosition = slot->dataStart;
            if (!KestFile::Seek(slot->file, static_cast<i32>(slot->dataStart), KestSeekOrigin::Start)) return false;
        }
    }
    return true;
}

// The converter's input: whole frames of the file's format, from the data
// start again after the last whole frame of the data; 0 when the file
// fails.
std::uint32_t ReadStreamFrames(void* context, void* samples, std::uint32_t frames)
{
    KestSoundSlot* slot = static_cast<KestSoundSlot*>(context);
    const u32 frame = slot->streamFormat->blockAlign;
    const u32 end = slot->dataEnd - slot->dataSize % frame;
    return ReadLooping(slot, static_cast<u8*>(samples), frames * frame, end, frame) ? frames : 0;
}

// Back to the data start for a Play (a resume reads on from where it was):
// a converted stream forgets what it had read, so that its sound begins
// at the data start's instant.
bool RewindStream(KestSoundSlot* slot)
{
    slot->readPosition = slot->dataStart;
    return !slot->resampler || slot->resampler->Restart();
}

// Ends a stream's thread: the quit event and the buffer's stop both wake it.
void EndStreamThread(KestSoundSlot* slot)
{
    if (!slot->threadRunning) {
        if (slot->buffer) slot->buffer->Stop();
        return;
    }
    slot->buffer->Stop();
    if (slot->quit) slot->quit->Set();
    pthread_join(slot->thread, nullptr);
    slot->threadRunning = 0;
    plat::SoundEvent::Destroy(slot->quit);
    slot->quit = nullptr;
}

bool StartStreamThread(KestSoundSlot* slot)
{
    slot->quit = plat::SoundEvent::Create();
    if (pthread_create(&slot->thread, nullptr, StreamThread, slot) != 0) {
        plat::SoundEvent::Destroy(slot->quit);
        slot->quit = nullptr;
        return false;
    }
    slot->threadRunning = 1;
    return true;
}

void* StreamThread(void* argument)
{
    KestSoundSlot* slot = static_cast<KestSoundSlot*>(argument);
    slot->file = KestFile::Open(KestFileKind::Sound, slot->name);
    if (!slot->file) return nullptr;
    plat::SoundEvent* events[4] = {plat::SoundEvent::Create(), plat::SoundEvent::Create(), plat::SoundEvent::Create(),
                                   slot->quit};
    const u32 second = StreamSecond(slot);
    const plat::NotifyPosition positions[3] = {{0, events[0]}, {second, events[1]}, {plat::kNotifyStop, events[2]}};
    if (slot->buffer->SetNotificationPositions(3, positions)) {
        if ((slot->paused || RewindStream(slot)) && KestSound::StreamFill(slot, 0) &&
            plat::SoundEvent::WaitAny(&events[3], 1, 0) < 0) {
            slot->buffer->SetCurrentPosition(0);
            slot->playing = slot->buffer->Play(true) ? 1 : 0;
            slot->paused = 0;
            for (u32 n = 1;; ++n) {
                const int which = plat::SoundEvent::WaitAny(events, 4, -1);
                if (which != 0 && which != 1) break;
                if (!KestSound::StreamFill(slot, n)) break;
            }
        }
        slot->buffer->SetNotificationPositions(0, nullptr);
    }
    for (int i = 0; i < 3; ++i) plat::SoundEvent::Destroy(events[i]);
    KestFile::Close(slot->file);
    slot->file = nullptr;
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- class

void KestSound::SetMaxSound(u32 count)
{
    if (KestSoundBlock* home = KestWorkAreaBlock<KestSoundBlock>())
        KestSlots_SetCount(home->slots, home->slotCount, count);
}

bool KestSound::Initialize(KestSoundBlock* block)
{
    g_sound = block;
    if (block->slotCount == 0) block->slotCount = 256;

    if (!KestSlots_Create(block->slots, block->slotCount, kTexts)) return false;

    block->sound8 = plat::CreateSoundDevice();
    if (!block->sound8) {
        KestLog::WriteRed("エラー : DirectSound8オブジェクトの生成に失敗");
        KestLog::NewLine();
        return false;
    }
    block->sound8->AddRef();
    block->sound = block->sound8;

    void* window = g_system ? g_system->mainWindow : nullptr;
    if (block->sound8->SetCooperativeLevel(window, plat::kLevelPriority)) {
        KestLog::Write("■ 協調レベルを 優先レベル に設定");
    } else if (block->sound8->SetCooperativeLevel(window, plat::kLevelNormal)) {
        KestLog::Write("■ 協調レベルを 通常レベル に設定");
    } else {
        KestLog::WriteRed("エラー : 協調レベルの設定に失敗");
        KestLog::NewLine();
        return false;
    }
    KestLog::NewLine();

    if (!block->sound8->Compact()) {
        KestLog::WriteRed("エラー : メモリのコンパクションに失敗");
        KestLog::NewLine();
    }

    if (!block->sound8->CreateBuffer(plat::BufferDesc{plat::kBufferPrimary, 0, nullptr}, &block->primary)) {
        KestLog::Write("エラー : プライマリサウンドバッファの生成に失敗");
        KestLog::NewLine();
        return false;
    }
    ReportCaps();
    return true;
}

void KestSound::ReportCaps()
{
    plat::DeviceCaps caps{};
    g_sound->sound8->GetCaps(&caps);
    KestLog::Write("■ DirectSoundデバイスの性能をチェック");
    KestLog::NewLine();
    static const struct {
        u32 flag;
        const char* text;
    } kFlags[] = {
        {0x40, "・Microsoftでテストされ、認定されている"},
        {0x20, "・DirectSound ドライバがインストールされていない"},
        {0x8, "・１６ビット サンプリングのプライマリ バッファをサポートする"},
        {0x4, "・８ビット サンプリングのプライマリ バッファをサポートする"},
        {0x1, "・モノラルのプライマリ バッファをサポートする"},
        {0x2, "・ステレオのプライマリ バッファをサポートする"},
        {0x800, "・１６ビット サンプリングでハードウェア ミキシングのセカンダリ サウンド バッファをサポートする"},
        {0x400, "・８ビット サンプリングでハードウェア ミキシングのセカンダリ バッファをサポートする"},
        {0x100, "・ハードウェア ミキシングのモノラル セカンダリ バッファをサポートする"},
        {0x200, "・ハードウェア ミキシングのステレオ セカンダリ バッファをサポートする"},
    };
    for (const auto& f : kFlags) {
        if (caps.flags & f.flag) {
            KestLog::Write("%s", f.text);
            KestLog::NewLine();
        }
    }
    const auto line = [](const char* format, auto value) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        KestLog::Write(format, value);
#pragma GCC diagnostic pop
        KestLog::NewLine();
    };
    line("最小サンプリング レート [%.3lfKHz]", caps.minSecondaryRate / 1024.0);
    line("最大サンプリング レート [%.3lfKHz]", caps.maxSecondaryRate / 1024.0);
    line("最大ハードウェアミキシング可能数 [%u]", caps.maxHwMixingAll);
    line("最大スタティックバッファ数 [%u]", caps.maxHwMixingStatic);
    line("最大ストリーミングバッファ数 [%u]", caps.maxHwMixingStreaming);
    line("最大３Ｄバッファ数 [%u]", caps.maxHw3DAll);
    line("最大３Ｄスタティックバッファ数 [%u]", caps.maxHw3DStatic);
    line("最大３Ｄストリーミングバッファ数 [%u]", caps.maxHw3DStreaming);
    line("最大スタティックバッファメモリ容量 [%.3lfKB]", caps.totalHwMemBytes / 1024.0);
    line("空きメモリ容量 [%.3lfKB]", caps.freeHwMemBytes / 1024.0);
    line("ハードウェアスタティックバッファへのデータ転送速度 [%uKB/s]", caps.unlockTransferRate);
    line("ソフトウェアミキシングの必要なプロセッサ時間 [%u%%]", caps.playCpuOverhead);
}

void KestSound::Finalize()
{
    if (!g_sound) return;
    KestSoundBlock* block = g_sound;
    KestLog::WriteHeading("KestSoundクラスの解放");
    KestLog::NewLine();
    KestSlots_Destroy(block->slots, block->slotCount, [block](u32 i) {
        block->slots[i].references = 1;
        Delete(i);
        KestLog::Write("Sound Destroy [ No.%u ]", i);
        KestLog::NewLine();
    });
    if (block->oggModule) {
        if (block->oggReady && block->oggUninitialize) block->oggUninitialize();
        plat::FreeLibrary(block->oggModule);
    }
    block->oggModule = nullptr;
    block->oggReady = 0;
    block->oggInitialize = nullptr;
    block->oggUninitialize = nullptr;
    block->oggCreateFromFile = nullptr;
    block->oggCreateFromMemory = nullptr;
    block->oggCreateFromHandle = nullptr;
    block->oggGetLastError = nullptr;
    if (block->primary) block->primary->Release();
    if (block->sound) block->sound->Release();
    if (block->sound8) block->sound8->Release();
    block->primary = nullptr;
    block->sound = nullptr;
    block->sound8 = nullptr;
    g_sound = nullptr;
}

KestSoundSlot* KestSound::GetSlot(KestHandle handle)
{
    return g_sound ? KestSlots_Get(g_sound->slots, g_sound->slotCount, handle) : nullptr;
}

u32 KestSound::GetSlotCount()
{
    return g_sound && g_sound->slots ? g_sound->slotCount : 0;
}

KestHandle KestSound::GetFreeSlot()
{
    const KestHandle handle = g_sound ? KestSlots_Take(g_sound->slots, g_sound->slotCount) : KEST_NONE;
    if (handle != KEST_NONE) {
        g_sound->slots[handle].references = 1;
        return handle;
    }
    KestLog::WriteRed("空きサウンドが見つかりませんでした");
    KestLog::NewLine();
    return KEST_NONE;
}

void KestSound::GetDevice(plat::SoundDevice** device)
{
    if (!device) return;
    *device = (g_sound && g_sound->sound8) ? g_sound->sound8 : nullptr;
    if (*device) (*device)->AddRef();
}

// ---------------------------------------------------------------- WAV images

void KestSound::ReadWaveFormat(const u8* chunk, u32 chunkSize, KestWaveFormat* format)
{
    std::memset(format, 0, sizeof *format);
    const u32 copy = chunkSize < sizeof *format ? chunkSize : static_cast<u32>(sizeof *format);
    const u16 tag = copy >= 2 ? ReadU16(chunk) : 0;
    if (tag == kWaveTagExtensible) {
        std::memcpy(format, chunk, copy);
    } else {
        // PCM has no extra bytes; any other tag keeps the chunk's extra-size
        // word, but not the bytes it counts.
        std::memcpy(format, chunk, copy < 16 ? copy : 16);
        format->extraSize = tag != kWaveTagPcm && copy >= 18 ? ReadU16(chunk + 16) : 0;
    }
}

bool KestSound::CheckWaveFormat(const KestWaveFormat& format, plat::SampleFormat* samples)
{
    const plat::WaveRefusal refusal =
        plat::ReadSampleFormat(reinterpret_cast<const u8*>(&format), sizeof format, samples);
    if (refusal == plat::WaveRefusal::None) return true;
    const char* why = "フォーマットが不完全です";
    switch (refusal) {
        case plat::WaveRefusal::Tag:
            why = "圧縮された形式か未知の形式タグです";
            break;
        case plat::WaveRefusal::SubFormat:
            why = "拡張形式のサブフォーマットがPCMでも浮動小数点でもありません";
            break;
        case plat::WaveRefusal::Bits:
            why = "この形式にないサンプルのビット数です";
            break;
        case plat::WaveRefusal::Channels:
            why = "チャンネル数が0か8を超えています";
            break;
        case plat::WaveRefusal::Rate:
            why = "サンプリングレートが100Hzから200000Hzの外です";
            break;
        case plat::WaveRefusal::BlockAlign:
            why = "ブロックサイズがチャンネル数とビット数に合いません";
            break;
        default:
            break;
    }
    KestLog::WriteRed("エラー : 再生できないWAV形式です [ 形式タグ 0x%04X : %uch : %uBit : %uHz ] %s", format.tag,
                      format.channels, format.bitsPerSample, format.samplesPerSecond, why);
    return false;
}

u32 KestSound::ParseWave(const void* image, u32 size, const u8** data, KestWaveFormat* format)
{
    const u8* bytes = static_cast<const u8*>(image);
    if (!bytes || size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) return 0;
    // The walk ends at the RIFF's end, and never past the image.
    u64 end = 8 + u64(ReadU32(bytes + 4));
    if (end > size) end = size;
    bool haveFormat = false;
    u64 at = 12;
    while (at + 8 <= end) {
        const u8* chunk = bytes + at;
        const u32 chunkSize = ReadU32(chunk + 4);
        const u64 body = at + 8;
        if (std::memcmp(chunk, "data", 4) == 0) {
            // A data size past the image's end (a file written to a pipe,
            // whose size could not be filled in, or one cut short) holds
            // the samples up to the end.
            const u64 have = std::min<u64>(chunkSize, size - body);
            if (!haveFormat || have == 0) return 0;
            *data = bytes + body;
            return static_cast<u32>(have);
        }
        if (body + chunkSize > end) return 0;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            ReadWaveFormat(bytes + body, chunkSize, format);
            haveFormat = chunkSize >= 16;
        }
        at = body + chunkSize + (chunkSize & 1);
    }
    return 0;
}

KestHandle KestSound::CreateFromWaveImage(const void* image, u32 size)
{
    const KestHandle handle = TakeSlot();
    if (handle == KEST_NONE) return KEST_NONE;
    KestSoundSlot* slot = &g_sound->slots[handle];

    const u8* data = nullptr;
    KestWaveFormat format{};
    const u32 dataSize = ParseWave(image, size, &data, &format);
    if (dataSize == 0) {
        KestLog::WriteRed(
            " エラー : ウェーブデータの取得に失敗。不正なファイルか作業用メモリが不足している可能性があります");
        return FailCreate(handle);
    }
    KestLog::Write("DataSize %.3lfKB : ", dataSize / 1024.0);
    KestLog::Write("%dBit %.1lfKHz : ", format.bitsPerSample, format.samplesPerSecond / 1024.0);
    plat::SampleFormat samples{};
    if (!CheckWaveFormat(format, &samples)) return FailCreate(handle);
    // A buffer holds whole frames: a trailing partial frame is not played.
    const u32 bytes = dataSize - dataSize % format.blockAlign;
    if (bytes == 0) {
        KestLog::WriteRed("エラー : サウンドバッファの生成に失敗");
        return FailCreate(handle);
    }
    if (!CreateStaticBuffer(slot, samples, data, bytes)) return FailCreate(handle);
    FinishBuffer(slot);
    KestLog::WriteGreen("Success");
    KestLog::NewLine();
    slot->playing = slot->loop = slot->paused = 0;
    return handle;
}

KestHandle KestSound::CreateFromMemory(const void* image, u32 size)
{
    KestLog::WriteBlue("KestSound::CreateFromMemory");
    KestLog::Write(" : ");
    return CreateFromWaveImage(image, size);
}

KestHandle KestSound::CreateFromFile(const char* name)
{
    KestLog::WriteBlue("KestSound::CreateFromFile");
    KestLog::Write(" : %s : ", name);
    void* bytes = nullptr;
    u32 size = 0;
    if (!KestFile::Load(KestFileKind::Sound, name, &bytes, &size)) {
        KestLog::WriteRed("ファイルの読み込みに失敗しました");
        KestLog::NewLine();
        return KEST_NONE;
    }
    const KestHandle handle = CreateFromWaveImage(bytes, size);
    KestMemory::FreeQuiet(bytes);
    if (handle != KEST_NONE) CopyName(g_sound->slots[handle].name, name);
    return handle;
}

KestHandle KestSound::CreateFromKSD(const char* packName, const char* soundName)
{
    KestLog::WriteBlue("KestSound::CreateFromKSD");
    KestLog::Write(" : %s(%s) : ", packName, soundName);
    const KestHandle handle = TakeSlot();
    if (handle == KEST_NONE) return KEST_NONE;
    KestSoundSlot* slot = &g_sound->slots[handle];

    KestSystemCore::ResetCurrentDirectory();
    FILE* file = std::fopen(plat::ToOsPath(packName).c_str(), "rb");
    if (!file) {
        KestLog::WriteRed("エラー : パックファイルが開けません");
        return FailCreate(handle);
    }
    const auto fail = [&](const char* text) {
        KestLog::WriteRed("%s", text);
        std::fclose(file);
        return FailCreate(handle);
    };
    char magic[4];
    for (char& c : magic) {
        const int got = std::fgetc(file);
        c = static_cast<char>(got == EOF ? 0x7F : got);
    }
    if (std::memcmp(magic, "KSD", 4) != 0) return fail("エラー : パックファイルが不正です");

    std::fseek(file, 0, SEEK_END);
    const u64 fileSize = static_cast<u64>(std::ftell(file));
    std::fseek(file, 4, SEEK_SET);
    u64 at = 4;
    u32 dataSize = 0;
    const std::size_t wanted = std::strlen(soundName);
    for (;;) {
        char name[32];
        u8 sizeBytes[4];
        if (std::fread(name, 1, 32, file) != 32 || std::fread(sizeBytes, 1, 4, file) != 4)
            return fail("エラー : データの取得に失敗");
        dataSize = ReadU32(sizeBytes);
        // The name is compared within its 32 bytes, up to its terminator.
        const std::size_t length = strnlen(name, sizeof name);
        const bool same = length == wanted && std::memcmp(name, soundName, length) == 0;
        const u64 next = at + 36 + 18 + u64(dataSize);
        if (same) {
            if (dataSize == 0 || next > fileSize) return fail("エラー : データの取得に失敗");
            break;
        }
        if (next >= fileSize) return fail("エラー : データの取得に失敗");
        at = next;
        std::fseek(file, static_cast<long>(at), SEEK_SET);
    }
    u8 raw[18];
    if (std::fread(raw, 1, 18, file) != 18) return fail("エラー : データの取得に失敗");
    KestWaveFormat format{};
    std::memcpy(&format, raw, 18);
    format.extraSize = 0;
    KestLog::Write("DataSize %.3lfKB : ", dataSize / 1024.0);
    KestLog::Write("%dBit %.1lfKHz : ", format.bitsPerSample, format.samplesPerSecond / 1024.0);
    plat::SampleFormat samples{};
    if (!CheckWaveFormat(format, &samples)) {
        std::fclose(file);
        return FailCreate(handle);
    }
    const u32 bytes = dataSize - dataSize % format.blockAlign;
    if (bytes == 0) {
        std::fclose(file);
        return FailCreate(handle);
    }
    if (plat::PlaysAsItIs(samples)) {
        // At the mixer's rate the samples go straight from the file into the buffer.
        void* part1 = nullptr;
        u32 bytes1 = 0;
        if (!CreateSlotBuffer(slot, HeldFormat(samples), kStaticBufferFlags, bytes)) {
            std::fclose(file);
            return FailCreate(handle);
        }
        if (!LockWhole(slot, bytes, &part1, &bytes1)) {
            std::fclose(file);
            return FailCreate(handle);
        }
        const std::size_t got = std::fread(part1, 1, bytes1, file);
        slot->buffer->Unlock(part1, bytes1, nullptr, 0);
        std::fclose(file);
        if (got != bytes1) {
            KestLog::WriteRed("エラー : データの取得に失敗");
            return FailCreate(handle);
        }
    } else {
        void* data = KEST_ALLOC_QUIET(bytes);
        const bool read = data && std::fread(data, 1, bytes, file) == bytes;
        std::fclose(file);
        if (!read) {
            KestMemory::FreeQuiet(data);
            KestLog::WriteRed("エラー : データの取得に失敗");
            return FailCreate(handle);
        }
        const bool made = CreateStaticBuffer(slot, samples, data, bytes);
        KestMemory::FreeQuiet(data);
        if (!made) return FailCreate(handle);
    }
    FinishBuffer(slot);
    KestLog::WriteGreen("Success");
    KestLog::NewLine();
    CopyName(slot->name, packName);
    return handle;
}

// ---------------------------------------------------------------- streamed WAV

i32 KestSound::StreamParseWave(const char* name, KestWaveFormat** format, u32* dataSize)
{
    KestFileHandle* file = KestFile::Open(KestFileKind::Sound, name);
    if (!file) return -1;
    KestWaveFormat* kept = nullptr;
    const auto finish = [&](i32 result) {
        KestFile::Close(file);
        if (result < 0 && kept) KestMemory::FreeQuiet(kept);
        if (result >= 0) *format = kept;
        return result;
    };
    u8 head[12];
    if (KestFile::Read(file, 12, head) != 12 || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0)
        return finish(-2);
    u64 offset = 12;
    const u64 fileSize = KestFile::GetSize(file);
    for (;;) {
        u8 chunk[8];
        if (KestFile::Read(file, 8, chunk) != 8) return finish(-2);
        const u32 size = ReadU32(chunk + 4);
        const u64 body = offset + 8;
        if (std::memcmp(chunk, "data", 4) == 0) {
            // As for a static sound, a data size past the file's end
            // streams the samples up to the end.
            const u64 have = body < fileSize ? std::min<u64>(size, fileSize - body) : 0;
            if (!kept || have == 0) return finish(-2);
            *dataSize = static_cast<u32>(have);
            return finish(static_cast<i32>(body));
        }
        if (body + size > fileSize) return finish(-2);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The record is read as a whole wave format, so it is never
            // smaller than one; only the last format chunk is kept.
            if (kept) KestMemory::FreeQuiet(kept);
            kept = static_cast<KestWaveFormat*>(KEST_ALLOC_QUIET_CLEAR(sizeof(KestWaveFormat)));
            if (!kept) return finish(-3);
            u8 raw[sizeof(KestWaveFormat)] = {};
            const u32 take = size < sizeof raw ? size : static_cast<u32>(sizeof raw);
            if (KestFile::Read(file, take, raw) != take) return finish(-2);
            ReadWaveFormat(raw, take, kept);
            if (size < 16) return finish(-2);
        }
        offset = body + size + (size & 1);
        if (offset > 0x7FFFFFFF || !KestFile::Seek(file, static_cast<i32>(offset), KestSeekOrigin::Start))
            return finish(-2);
    }
}

KestHandle KestSound::CreateFromFileForStream(const char* name)
{
    KestSystemCore::ResetCurrentDirectory();
    KestLog::WriteBlue("KestSound::CreateFromFileForStream");
    KestLog::Write(" : %s : ", name);
    const KestHandle handle = TakeSlot();
    if (handle == KEST_NONE) return KEST_NONE;
    KestSoundSlot* slot = &g_sound->slots[handle];

    u32 size = 0;
    const i32 start = StreamParseWave(name, &slot->streamFormat, &size);
    if (start < 0) {
        KestLog::WriteRed("%s", start == -1   ? "ERROR : ファイルが読み込めない"
                                : start == -2 ? "ERROR : WAVファイルではない"
                                              : "ERROR : メモリの確保に失敗");
        return FailCreate(handle);
    }
    slot->dataStart = static_cast<u32>(start);
    slot->dataSize = size;
    slot->dataEnd = slot->dataStart + size;
    const KestWaveFormat& format = *slot->streamFormat;
    KestLog::Write("DataSize %.3lfMB : ", size / 1048576.0);
    KestLog::Write("%dBit %.3lfKHz : ", format.bitsPerSample, format.samplesPerSecond / 1024.0);
    const u32 second = format.averageBytesPerSecond;
    if (second == 0 || u64(size) < 5 * u64(second)) {
        KestLog::WriteRed(" エラー : ストリーミング再生を行うにはデータが短すぎます [%.3lf秒]",
                          second ? double(size) / second : 0.0);
        return FailCreate(handle);
    }
    plat::SampleFormat samples{};
    if (!CheckWaveFormat(format, &samples)) return FailCreate(handle);
    // The two halves must hold whole frames for the play cursor to meet
    // their starts; a format whose frames do not fit a second is one the
    // device refuses a buffer for, and says so as it does.
    const bool wholeFrames = second % format.blockAlign == 0;
    // A file the mixer does not play as it is (another rate, another kind
    // of sample, more channels) is converted as it is read, so that its
    // buffer holds two seconds of 16-bit frames at the mixer's rate.
    const bool converted = wholeFrames && !plat::PlaysAsItIs(samples);
    if (converted) slot->resampler = plat::MixRateStream::Create(samples);
    if (!wholeFrames || (converted && !slot->resampler)) {
        KestLog::WriteRed("エラー : サウンドバッファの生成に失敗");
        return FailCreate(handle);
    }
    const KestWaveFormat held = HeldFormat(samples);
    if (!CreateSlotBuffer(slot, held,
                          plat::kBufferSoftware | plat::kBufferPan | plat::kBufferVolume | plat::kBufferNotify,
                          2 * held.averageBytesPerSecond)) {
        return FailCreate(handle);
    }
    FinishBuffer(slot);
    KestLog::WriteGreen("Success");
    KestLog::NewLine();
    slot->stream = 1;
    CopyName(slot->name, name);
    slot->playing = slot->loop = slot->paused = 0;
    return handle;
}

bool KestSound::StreamFill(KestSoundSlot* slot, u32 n)
{
    const u32 second = StreamSecond(slot);
    void* parts[2] = {};
    u32 sizes[2] = {};
    if (!slot->buffer->Lock((n % 2) * second, second, &parts[0], &sizes[0], &parts[1], &sizes[1])) return false;
    bool ok = KestFile::Seek(slot->file, static_cast<i32>(slot->readPosition), KestSeekOrigin::Start);
    for (int p = 0; p < 2 && ok; ++p) {
        if (slot->resampler) {
            // The converter reads the file as its filter needs, and the
            // read position stays that of the file.
            const u32 frames = sizes[p] / (2u * plat::MixChannels(slot->streamFormat->channels));
            ok = slot->resampler->Fill(static_cast<std::int16_t*>(parts[p]), frames, ReadStreamFrames, slot) == frames;
        } else {
            ok = ReadLooping(slot, static_cast<u8*>(parts[p]), sizes[p], slot->dataEnd, 1);
        }
    }
    slot->buffer->Unlock(parts[0], sizes[0], parts[1], sizes[1]);
    return ok;
}

// ---------------------------------------------------------------- Ogg Vorbis

void* KestSound::DriverAlloc(u32 size, const char* file, u32 line)
{
    return KestMemory::AllocQuiet(size, 0, file, static_cast<i32>(line));
}

void KestSound::DriverFree(void* block)
{
    KestMemory::FreeQuiet(block);
}

bool KestSound::LoadOggDriver(const char* fileName)
{
    if (!g_sound) return false;
    if (g_sound->oggModule) return true;
    // The game goes on silent without its driver, so each way of not
    // having one leaves a line where a person will see it.
    plat::Library module = plat::LoadLibrary(fileName);
    if (!module) {
        KestLog::WriteFailure("OggVorbisドライバーを読み込めません [ %s ]", plat::LastLibraryError().c_str());
        return false;
    }
    g_sound->oggModule = module;
    g_sound->oggInitialize = reinterpret_cast<KestOggInitialize>(plat::GetProcAddress(module, "Initialize"));
    g_sound->oggUninitialize = reinterpret_cast<KestOggUninitialize>(plat::GetProcAddress(module, "Uninitialize"));
    g_sound->oggCreateFromFile =
        reinterpret_cast<KestOggCreateFromFile>(plat::GetProcAddress(module, "CreateInstanceFromFile"));
    g_sound->oggCreateFromMemory =
        reinterpret_cast<KestOggCreateFromMemory>(plat::GetProcAddress(module, "CreateInstanceFromMemory"));
    g_sound->oggCreateFromHandle =
        reinterpret_cast<KestOggCreateFromHandle>(plat::GetProcAddress(module, "CreateInstanceFromHandle"));
    g_sound->oggGetLastError = reinterpret_cast<KestOggGetLastError>(plat::GetProcAddress(module, "GetLastError"));
    if (!g_sound->oggInitialize || !g_sound->oggUninitialize || !g_sound->oggCreateFromFile ||
        !g_sound->oggCreateFromMemory || !g_sound->oggGetLastError) {
        KestLog::WriteFailure("OggVorbisドライバーに必要な関数がありません [ %s ]", fileName);
        return false;
    }
    g_sound->oggReady = g_sound->oggInitialize(0, &g_sound->sound, DriverAlloc, DriverFree) != 0 ? 1 : 0;
    if (!g_sound->oggReady) KestLog::WriteFailure("OggVorbisドライバーの初期化に失敗 [ %s ]", fileName);
    return g_sound->oggReady != 0;
}

namespace {

KestHandle CreateOgg(const char* logName, const char* name, u32 stream)
{
    KestLog::WriteBlue("%s", logName);
    KestLog::Write(" : %s : ", name);
    const KestHandle handle = TakeSlot();
    if (handle == KEST_NONE) return KEST_NONE;
    KestSoundSlot* slot = &g_sound->slots[handle];
    if (!g_sound->oggReady || !g_sound->oggCreateFromHandle) {
        KestLog::WriteRed("OggVorbisドライバー(Virel)の初期化が完了していません");
        return FailCreate(handle);
    }
    slot->file = KestFile::Open(KestFileKind::Sound, name);
    if (!slot->file) {
        KestLog::WriteRed("ファイル読み込みに失敗しました");
        return FailCreate(handle);
    }
    slot->instance = g_sound->oggCreateFromHandle(slot->file->osHandle, slot->file->start, slot->file->size, stream);
    if (!slot->instance) {
        KestLog::WriteRed("Virelインターフェースの確保に失敗しました");
        return FailCreate(handle);
    }
    if (!stream) {
        KestFile::Close(slot->file);
        slot->file = nullptr;
    }
    KestLog::WriteGreen("Success");
    KestLog::NewLine();
    CopyName(slot->name, name);
    slot->playing = slot->loop = slot->paused = 0;
    return handle;
}

}  // namespace

KestHandle KestSound::CreateOggVorbisStreamFromFile(const char* name)
{
    return CreateOgg("KestSound::CreateOggVorbisStreamFromFile", name, 1);
}

KestHandle KestSound::CreateOggVorbisFromFile(const char* name)
{
    return CreateOgg("KestSound::CreateOggVorbisFromFile", name, 0);
}

// ---------------------------------------------------------------- playback

namespace {

void (*s_playObserver)(KestHandle handle, bool loop) = nullptr;

// What each kind of sound does for the playback operations. Play starts
// from the beginning; Stop halts the sound (the caller then clears the
// flags); Pause toggles between paused and playing; the levels are a
// percentage and -100..100.
struct SoundKindOps {
    void (*play)(KestSoundSlot* slot, bool loop);
    void (*stop)(KestSoundSlot* slot);
    void (*pause)(KestSoundSlot* slot);
    bool (*isPlaying)(const KestSoundSlot* slot);
    void (*setVolume)(KestSoundSlot* slot, f32 percent);
    void (*setPan)(KestSoundSlot* slot, f32 pan);
};

bool FlagsPlaying(const KestSoundSlot* slot)
{
    return slot->playing && !slot->paused;
}

void TogglePause(KestSoundSlot* slot)
{
    slot->paused = slot->paused ? 0 : 1;
}

void BufferVolume(KestSoundSlot* slot, f32 percent)
{
    slot->buffer->SetVolume(KestVolumeToHundredthsDb(percent));
}

void BufferPan(KestSoundSlot* slot, f32 pan)
{
    slot->buffer->SetPan(KestPanToHundredthsDb(pan));
}

// A used slot that holds nothing yet (a Create still filling it).
const SoundKindOps kEmptyOps{
    [](KestSoundSlot*, bool) {}, [](KestSoundSlot*) {},      TogglePause, FlagsPlaying,
    [](KestSoundSlot*, f32) {},  [](KestSoundSlot*, f32) {},
};

// A WAV held whole in one buffer.
const SoundKindOps kStaticOps{
    [](KestSoundSlot* slot, bool loop) {
        slot->buffer->SetCurrentPosition(0);
        const bool started = slot->buffer->Play(loop);
        slot->playing = started ? 1 : 0;
        slot->loop = started && loop ? 1 : 0;
        slot->paused = 0;
    },
    [](KestSoundSlot* slot) { slot->buffer->Stop(); },
    [](KestSoundSlot* slot) {
        if (slot->paused) {
            slot->buffer->Play(slot->loop != 0);
        } else {
            slot->buffer->Stop();
        }
        TogglePause(slot);
    },
    FlagsPlaying,
    BufferVolume,
    BufferPan,
};

// A WAV streamed from its file by its own thread.
const SoundKindOps kStreamOps{
    [](KestSoundSlot* slot, bool loop) {
        slot->buffer->SetCurrentPosition(0);
        EndStreamThread(slot);
        slot->playing = slot->paused = 0;
        slot->loop = loop ? 1 : 0;
        StartStreamThread(slot);
    },
    EndStreamThread,
    [](KestSoundSlot* slot) {
        // A paused stream ends its thread; the resume starts a new one that
        // reads on from where the file had got to (and clears the pause
        // once its buffer plays).
        if (!slot->paused) {
            EndStreamThread(slot);
            slot->playing = 1;
            slot->paused = 1;
        } else {
            StartStreamThread(slot);
        }
    },
    FlagsPlaying,
    BufferVolume,
    BufferPan,
};

// An Ogg Vorbis sound: the driver's instance does the work.
const SoundKindOps kOggOps{
    [](KestSoundSlot* slot, bool loop) {
        (loop ? slot->instance->operations->loopPlay : slot->instance->operations->play)(slot->instance);
        slot->playing = 1;
        slot->loop = loop ? 1 : 0;
        slot->paused = 0;
    },
    [](KestSoundSlot* slot) { slot->instance->operations->stop(slot->instance); },
    [](KestSoundSlot* slot) {
        slot->instance->operations->pause(slot->instance);
        TogglePause(slot);
    },
    [](const KestSoundSlot* slot) { return slot->instance->operations->isPlaying(slot->instance) != 0; },
    [](KestSoundSlot* slot, f32 percent) { slot->instance->operations->setVolume(slot->instance, percent); },
    [](KestSoundSlot* slot, f32 pan) { slot->instance->operations->setPan(slot->instance, pan); },
};

const SoundKindOps& OpsOf(const KestSoundSlot* slot)
{
    if (slot->instance) return kOggOps;
    if (!slot->buffer) return kEmptyOps;
    return slot->stream ? kStreamOps : kStaticOps;
}

void StartPlay(KestHandle handle, bool loop)
{
    KestSoundSlot* slot = KestSound::GetSlot(handle);
    if (!slot) return;
    if (s_playObserver) s_playObserver(handle, loop);
    OpsOf(slot).play(slot, loop);
}

}  // namespace

void KestSound::Play(KestHandle handle)
{
    StartPlay(handle, false);
}

void KestSound::LoopPlay(KestHandle handle)
{
    StartPlay(handle, true);
}

void KestSound::SetPlayObserver(void (*observer)(KestHandle handle, bool loop))
{
    s_playObserver = observer;
}

void KestSound::Stop(KestHandle handle)
{
    KestSoundSlot* slot = GetSlot(handle);
    if (!slot) return;
    OpsOf(slot).stop(slot);
    slot->playing = slot->loop = slot->paused = 0;
}

void KestSound::Pause(KestHandle handle)
{
    KestSoundSlot* slot = GetSlot(handle);
    if (slot && slot->playing) OpsOf(slot).pause(slot);
}

bool KestSound::IsPlaying(KestHandle handle)
{
    const KestSoundSlot* slot = GetSlot(handle);
    return slot && OpsOf(slot).isPlaying(slot);
}

void KestSound::SetVolume(KestHandle handle, f32 percent)
{
    if (KestSoundSlot* slot = GetSlot(handle)) OpsOf(slot).setVolume(slot, percent);
}

void KestSound::SetPan(KestHandle handle, f32 pan)
{
    if (KestSoundSlot* slot = GetSlot(handle)) OpsOf(slot).setPan(slot, pan);
}

// ---------------------------------------------------------------- lifetime

void KestSound::AddRef(KestHandle handle)
{
    if (KestSoundSlot* slot = GetSlot(handle)) ++slot->references;
}

bool KestSound::Delete(KestHandle handle)
{
    KestSoundSlot* slot = GetSlot(handle);
    if (!slot) return false;
    if (slot->references > 1) {
        --slot->references;
        return true;
    }
    OpsOf(slot).stop(slot);
    if (slot->buffer) slot->buffer->Release();
    plat::MixRateStream::Destroy(slot->resampler);
    if (slot->streamFormat) KestMemory::FreeQuiet(slot->streamFormat);
    // The driver stops reading the file before the file is closed.
    if (slot->instance) slot->instance->operations->release(slot->instance);
    if (slot->file) KestFile::Close(slot->file);
    KestSlots_Clear(slot);
    return true;
}

void KestSound::Release(KestHandle handle)
{
    if (Delete(handle)) {
        KestLog::WriteRed("KestSound::Release");
        KestLog::Write(" : [ No.%u ]", handle);
        KestLog::NewLine();
    }
}

KestHandle KestSound::FindByName(const char* name)
{
    if (!g_sound || !g_sound->slots || !name) return KEST_NONE;
    for (u32 i = 0; i < g_sound->slotCount; ++i) {
        const KestSoundSlot& slot = g_sound->slots[i];
        if (slot.used && std::strcmp(slot.name, name) == 0) return i;
    }
    return KEST_NONE;
}

void KestSound::ClearSlot(KestHandle handle)
{
    if (KestSoundSlot* slot = g_sound ? KestSlots_At(g_sound->slots, g_sound->slotCount, handle) : nullptr)
        KestSlots_Clear(slot);
}

// The PACK archive reader: the input is the archive file "data.bin". Every
// lookup that reaches the archive runs on it (whole loads with the CRC check
// and the LZSS hook, handles with reads and seeks, existence tests); none
// may crash, read outside its buffers or leave heap blocks behind.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "FuzzEnv.h"
#include "KestFile.h"
#include "KestMemory.h"
#include "KestPack.h"

namespace {

// Names whose keys the seed archives carry.
const char* const kNames[] = {"a.txt", "b.png", "music.ogg"};

void WriteArchive(const uint8_t* data, size_t size)
{
    const int fd = open("data.bin", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) abort();
    for (size_t done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) abort();
        done += static_cast<size_t>(n);
    }
    close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzStartEngine();
    WriteArchive(data, size);

    // The directory parser on the bytes themselves.
    u32 count = 0;
    if (size >= KEST_PACK_HEADER_SIZE && KestPack_ReadHeader(data, size, &count)) {
        for (u32 i = 0; i < count; ++i) {
            KestPackEntry entry;
            KestPack_DecodeEntry(data + KEST_PACK_HEADER_SIZE + static_cast<size_t>(i) * KEST_PACK_ENTRY_SIZE, &entry);
        }
        KestPack_Search(data + KEST_PACK_HEADER_SIZE, count, KestPack_Key("TEXTURE\\B.PNG"));
    }

    for (const char* name : kNames) {
        void* buffer = nullptr;
        u32 loaded = 0;
        if (KestFile::Load(KestFileKind::Texture, name, &buffer, &loaded)) KestMemory::FreeQuiet(buffer);
        KestFile::ExistsInPack(KestFileKind::Texture, name);
        if (KestFileHandle* h = KestFile::Open(KestFileKind::Music, name)) {
            u8 chunk[97];
            const u32 entrySize = KestFile::GetSize(h);
            while (KestFile::Read(h, sizeof chunk, chunk)) {
            }
            KestFile::Seek(h, -static_cast<i32>(entrySize / 2), KestSeekOrigin::End);
            KestFile::Read(h, sizeof chunk, chunk);
            KestFile::Seek(h, 5, KestSeekOrigin::Current);
            if (KestFile::GetPosition(h) > entrySize) abort();
            KestFile::Close(h);
        }
    }
    FuzzCheckHeap();
    return 0;
}

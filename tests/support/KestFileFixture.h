// Fixtures for the file layer's tests: a started file layer over a fresh
// module folder, PACK archives built from a list of entries (with the
// faults a test wants), and checks run as a user who is not root.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "KestFile.h"
#include "KestLZSS.h"
#include "KestManagerStart.h"
#include "KestMemory.h"
#include "KestPack.h"
#include "KestTestEnv.h"

struct PackItem {
    std::string path;  // relative to the data folder, as the tool keys it
    std::string data;
    std::optional<u32> crc = std::nullopt;  // a wrong CRC when set
    std::optional<u32> offset = std::nullopt;
    std::optional<u32> size = std::nullopt;
};

// Header, directory, then the data in directory order.
inline std::string BuildPack(const std::vector<PackItem>& items, std::optional<i32> count = std::nullopt)
{
    std::string out(KEST_PACK_HEADER_SIZE + items.size() * KEST_PACK_ENTRY_SIZE, '\0');
    KestPack_WriteHeader(reinterpret_cast<u8*>(out.data()), count.value_or(static_cast<i32>(items.size())));
    std::string data;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const PackItem& item = items[i];
        KestPackEntry e{};
        std::strncpy(e.name, item.path.c_str(), sizeof e.name - 1);
        e.key = KestPack_Key(item.path.c_str());
        e.dataCrc = item.crc.value_or(KestFile::Crc32(item.data.data(), static_cast<i32>(item.data.size())));
        e.offset = item.offset.value_or(static_cast<u32>(out.size() + data.size()));
        e.size = item.size.value_or(static_cast<u32>(item.data.size()));
        KestPack_EncodeEntry(e, reinterpret_cast<u8*>(out.data()) + KEST_PACK_HEADER_SIZE + i * KEST_PACK_ENTRY_SIZE);
        data += item.data;
    }
    return out + data;
}

// LZSS form of a text (the engine's encoder).
inline std::string LzssOf(const std::string& text)
{
    std::string out(text.size() * 2, '\0');
    u32 packed = 0;
    EXPECT_TRUE(KestLZSS::Encode(text.data(), out.data(), static_cast<u32>(text.size()), &packed));
    out.resize(packed);
    return out;
}

class KestFileEnv : public KestTestEnv {
protected:
    void SetUp() override
    {
        KestTestEnv::SetUp();
        ASSERT_TRUE(KestStartManager(KestFile::Initialize));
        ASSERT_TRUE(KestStartManager(KestLZSS::Initialize));
    }

    // Load's result as text; nullopt when it fails.
    std::optional<std::string> LoadText(u32 kind, const char* name)
    {
        void* buffer = nullptr;
        u32 size = 0;
        if (!KestFile::Load(kind, name, &buffer, &size)) return std::nullopt;
        std::string text(static_cast<const char*>(buffer), size);
        KestMemory::FreeQuiet(buffer);
        return text;
    }

    // Everything a handle streams from its position to the end.
    static std::string ReadRest(KestFileHandle* h)
    {
        std::string all;
        char chunk[7];
        while (u32 n = KestFile::Read(h, sizeof chunk, chunk)) all.append(chunk, n);
        return all;
    }

    // Runs a check as a user without root's right to open any file; as root
    // it runs in a child process that has dropped to "nobody".
    bool AsOrdinaryUser(const std::function<bool()>& check)
    {
        if (geteuid() != 0) return check();
        const pid_t child = fork();
        if (child == 0) {
            chmod(TempDir().c_str(), 0755);
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
            _exit(check() ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};

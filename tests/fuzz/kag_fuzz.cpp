// Fuzzes the KAG loader with whole archives: the entry asked for is the
// first entry's own name (so the walk reaches the pixel data) and then a
// name that is not there (so the walk runs to the end). A loaded image must
// be a DDS image the platform decodes to the entry's size.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "KestKagLoader.h"
#include "KestManagerStart.h"
#include "KestMemory.h"
#include "KestSystem.h"
#include "KestWorkArea.h"
#include "platform/d3dx/PlatImage.h"

namespace {

bool StartEngine()
{
    return KestSystem::ReserveWorkArea() && KestStartManager(KestMemory::Initialize) &&
           KestMemory::SetWorkArea(64u << 20, false);
}

void Check(const std::uint8_t* data, std::size_t size, const char* name)
{
    KestKagLoader loader;
    if (loader.LoadFromMemory(data, static_cast<u32>(size), name) != nullptr) return;
    u32 width = 0, height = 0;
    loader.GetImageSize(&width, &height);
    plat::Image image;
    if (plat::DecodeImageFromFileInMemory(loader.GetData(), loader.GetSize(), &image, nullptr) != plat::kOk ||
        image.width != width || image.height != height) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool started = StartEngine();
    if (!started || size > 0xFFFFFFFFu) return 0;
    std::string first = "a";
    if (size >= KEST_KAG_HEADER_SIZE + KEST_KAG_NAME_SIZE) {
        char name[KEST_KAG_NAME_SIZE + 1] = {};
        std::memcpy(name, data + KEST_KAG_HEADER_SIZE, KEST_KAG_NAME_SIZE);
        if (name[0] != 0) first = name;
    }
    Check(data, size, first.c_str());
    Check(data, size, "zzzz-not-there");
    return 0;
}

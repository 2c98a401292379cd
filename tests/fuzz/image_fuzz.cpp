// Fuzzes the platform's image decoders (PNG, JPEG, BMP, TGA, DDS), the
// load into a small surface with a colour key and scaling, and the levels
// of a small texture.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3dx/PlatImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    plat::ImageInfo info{};
    if (plat::GetImageInfoFromFileInMemory(data, size, &info) != plat::kOk) return 0;
    // Keep each run small: big images are valid but slow to scale.
    if (static_cast<std::uint64_t>(info.width) * info.height > (1u << 20)) return 0;
    plat::Image image;
    if (plat::DecodeImageFromFileInMemory(data, size, &image, nullptr) == plat::kOk &&
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height) {
        __builtin_trap();
    }
    // Every level the file holds (a DDS file's mips) and the made ones.
    plat::TextureImage texture;
    if (plat::CreateTextureImageFromFileInMemory(data, size, 16, 8, 0, plat::kFormatA8R8G8B8, {false, false, 0, 0},
                                                 plat::kFilterTriangle, 0xFFFF00FF, &texture, nullptr) == plat::kOk &&
        texture.levels.size() != 5) {
        __builtin_trap();
    }
    std::vector<std::uint16_t> surface(16 * 8);
    plat::LoadSurfaceFromFileInMemory(surface.data(), 32, plat::kFormatA1R5G5B5, 16, 8, nullptr, data, size, nullptr,
                                      plat::kFilterTriangle | plat::kFilterDither, 0xFFFF00FF, nullptr);
    return 0;
}

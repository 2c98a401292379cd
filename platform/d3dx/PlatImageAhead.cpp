// A texture image decoded on a thread of its own (see PlatImageAhead.h).
#include "platform/d3dx/PlatImageAhead.h"

#include <cstring>
#include <utility>

namespace plat {

TextureImageAhead::~TextureImageAhead()
{
    Drop();
}

bool TextureImageAhead::Start(const void* data, std::size_t size, std::uint32_t width, std::uint32_t height,
                              std::uint32_t levels, std::uint32_t format, const TextureSizeRules& rules,
                              std::uint32_t filter, std::uint32_t colorKey)
{
    if (Pending() || !data) return false;
    bytes_.assign(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + size);
    image_ = TextureImage{};
    // By-value capture also copies rules, though it came by reference, so the caller's arguments
    // may end; bytes_, image_ and result_ belong to the thread until the join.
    thread_ = std::thread([=, this] {
        result_ = CreateTextureImageFromFileInMemory(bytes_.data(), bytes_.size(), width, height, levels, format, rules,
                                                     filter, colorKey, &image_, nullptr);
    });
    return true;
}

Result TextureImageAhead::Take(TextureImage* texture)
{
    if (!Pending()) return kErrInvalidCall;
    // Only after the join are image_ and result_ complete; it also turns Pending false, so Start
    // works again.
    thread_.join();
    *texture = std::move(image_);
    image_ = TextureImage{};
    bytes_ = {};
    return result_;
}

void TextureImageAhead::Drop()
{
    // With nothing pending, Take returns before joining, so the destructor may always call Drop.
    TextureImage unused;
    Take(&unused);
}

}  // namespace plat

// Basic types shared by every engine class.
#pragma once

#include <cstddef>
#include <cstdint>

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i8 = std::int8_t;
using i16 = std::int16_t;
using i32 = std::int32_t;
using i64 = std::int64_t;
using f32 = float;
using f64 = double;

// An index into a manager's slot table.
using KestHandle = u32;
inline constexpr KestHandle KEST_NONE = 0xFFFFFFFFu;

// 0xAARRGGBB.
using KestColor = u32;

// Destination (virtual-screen pixels) and source (texels) rectangle of a 2D draw.
struct KestRect {
    f32 x, y, w, h;
};

// Opaque OS handles as the engine stores them.
using KestOsHandle = void*;

// Pointers printed in the log's 8-digit hexadecimal fields.
inline u32 KestAddress32(const void* p)
{
    return static_cast<u32>(reinterpret_cast<std::uintptr_t>(p));
}

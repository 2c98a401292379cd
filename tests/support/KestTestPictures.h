// Small picture files built by the graphics tests.
#pragma once

#include <initializer_list>
#include <string>

#include "KestTypes.h"

// An uncompressed 32-bit TGA, top row first, every pixel `argb`.
inline std::string KestTestTga(u32 width, u32 height, u32 argb)
{
    std::string out(18, '\0');
    out[2] = 2;
    out[12] = static_cast<char>(width & 0xFF);
    out[13] = static_cast<char>(width >> 8);
    out[14] = static_cast<char>(height & 0xFF);
    out[15] = static_cast<char>(height >> 8);
    out[16] = 32;
    out[17] = 0x28;
    for (u32 i = 0; i < width * height; ++i) {
        for (int b = 0; b < 4; ++b) out.push_back(static_cast<char>(argb >> (8 * b)));
    }
    return out;
}

// A 32-bit A8R8G8B8 DDS of width x height whose head names `named` mip
// levels and which holds one level per colour, level i all colours[i].
inline std::string KestTestMipDds(u32 width, u32 height, u32 named, std::initializer_list<u32> colours)
{
    std::string out(128, '\0');
    auto put = [&](std::size_t at, u32 v) {
        for (int b = 0; b < 4; ++b) out[at + b] = static_cast<char>(v >> (8 * b));
    };
    out.replace(0, 4, "DDS ");
    const u32 fields[][2] = {{4, 124},         {8, 0x21007},     {12, height},      {16, width},
                             {28, named},      {76, 32},         {80, 0x41},        {88, 32},
                             {92, 0x00FF0000}, {96, 0x0000FF00}, {100, 0x000000FF}, {104, 0xFF000000}};
    for (const auto& f : fields) put(f[0], f[1]);
    u32 level = 0;
    for (u32 argb : colours) {
        const u32 w = width >> level ? width >> level : 1, h = height >> level ? height >> level : 1;
        for (u32 i = 0; i < w * h; ++i) {
            for (int b = 0; b < 4; ++b) out.push_back(static_cast<char>(argb >> (8 * b)));
        }
        ++level;
    }
    return out;
}

// Small picture files built by the graphics tests.
#pragma once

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

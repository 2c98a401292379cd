// The device context the text and drawing calls of this layer share: the
// selected font and, for a context over pixels, where those pixels are and
// how text is drawn into them.
#pragma once

#include <cstdint>

namespace plat {

struct GdiFont;

struct GdiDc {
    GdiFont* font = nullptr;
    // A context over pixels (0xAARRGGBB, rows `stride` pixels apart); null
    // for a window's context, which has nothing to draw into.
    std::uint32_t* pixels = nullptr;
    std::uint32_t width = 0, height = 0, stride = 0;
    // Colours as 0x00BBGGRR; the defaults are black text on white, opaque.
    std::uint32_t textColour = 0x000000;
    std::uint32_t backColour = 0xFFFFFF;
    int backMode = 2;
    // The font text is drawn in while none is selected, made at first use.
    GdiFont* stockFont = nullptr;
};

}  // namespace plat

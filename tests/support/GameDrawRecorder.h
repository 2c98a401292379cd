// A recorder in front of the graphics device (either backend): every draw
// the engine sends is kept as what it puts on screen, one entry per quad
// or triangle, with the texture, the blend states and the colour it had;
// it can also keep the back buffer of the next presented frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "KestTypes.h"

namespace plat {
class GpuDevice;
}

// One shape the device was asked to draw.
struct GameDraw {
    // The engine texture on stage 0: its name as loaded ("Inter.png"; empty
    // for a texture made without a name) and handle; KEST_NONE untextured.
    std::string texture;
    KestHandle handle = KEST_NONE;
    // Pre-transformed 2D shapes only: the screen rectangle the corners
    // span, exactly as the device got it (the immediate drawer and the
    // sprites shift their corners half a pixel up and left, the primitives
    // do not), and the texels of stage 0 it shows (texture coordinates times
    // the image size; sprites inset them by half a texel).
    KestRect position{};
    KestRect source{};
    KestColor colour = 0;  // the first corner's colour (2D shapes)
    u32 corners = 0;       // 4 a quad, 3 a triangle, else the vertices of the call
    bool screen = false;   // a pre-transformed 2D shape (false: 3D geometry, lines, points)
    bool alphaBlend = false;
    // The KestBlendingType (0-4) the source and destination factors make;
    // -1 for any other pair.
    i32 blend = -1;
};

// The back buffer of one frame, 0x00RRGGBB top row first.
struct GameShot {
    u32 width = 0, height = 0;
    std::vector<u32> pixels;
    u32 At(u32 x, u32 y) const { return pixels[size_t(y) * width + x]; }
    // Writes it as a PNG file; false when it could not.
    bool SavePng(const std::string& path) const;
};

namespace game_test {

// The device tap for plat::SetGpuDeviceTap.
plat::GpuDevice* TapDevice(plat::GpuDevice* device);

// The draws since the last ClearDraws.
const std::vector<GameDraw>& RecordedDraws();
void ClearDraws();

// The next Present keeps the back buffer (just before it is shown).
void ShootNextPresent();
// The frame kept; false (and an empty shot) when none was.
bool TakeShot(GameShot* shot);

}  // namespace game_test

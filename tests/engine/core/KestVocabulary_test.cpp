// label: core
// The engine's names for the numbers its callers pass through carry the
// documented values: the game's data and its hook depend on them.
#include <gtest/gtest.h>

#include <cstring>

#include "Kest3D.h"
#include "KestFile.h"
#include "KestGame.h"
#include "KestInput.h"

// Each row sets a named constant beside the literal number it must have, so renumbering a constant
// fails here even though its callers would still compile. The literals are written out on purpose:
// taking them from the same headers would compare a value with itself.
TEST(KestVocabulary, NamesCarryTheDocumentedNumbers)
{
    struct Case {
        const char* name;
        u32 value, documented;
    };
    const Case cases[] = {
        {"RS ZEnable", KestRS::ZEnable, 7},
        {"RS ZWriteEnable", KestRS::ZWriteEnable, 14},
        {"RS CullMode", KestRS::CullMode, 22},
        {"RS AlphaBlendEnable", KestRS::AlphaBlendEnable, 27},
        {"RS Lighting", KestRS::Lighting, 137},
        {"cull CCW", KestCull::CCW, 3},
        {"blend SrcAlpha", KestBlend::SrcAlpha, 5},
        {"blending type invert", KestBlendingType::Invert, 4},
        {"clear target and depth", KestClear::Target | KestClear::ZBuffer, 3},
        {"format code 16-bit depth", KestFormatCode::Depth16, 6},
        {"format code compressed", KestFormatCode::Compressed, 12},
        {"message key-down", KestWM::KeyDown, 0x100},
        {"virtual key Esc", KestVK::Escape, 27},
        {"virtual key F1", KestVK::F1, 112},
        {"scan code up", KestScan::Up, 200},
        {"scan code down", KestScan::Down, 208},
        {"scan code left", KestScan::Left, 203},
        {"scan code right", KestScan::Right, 205},
        {"scan code Z", KestScan::Z, 44},
        {"scan code B", KestScan::B, 48},
        {"scan code Esc", KestScan::Escape, 1},
        {"pad bit button 1", KestPadBit::Button1, 4},
        {"pad bit button 16", KestPadBit::Button16, 19},
        {"pad view repeat", KestPadDataKind::Repeat, 3},
        {"file kind texture", KestFileKind::Texture, 1},
        {"file kind data", KestFileKind::Data, 9},
    };
    // The name goes into the failure message, since two bare numbers would not tell which row
    // broke.
    for (const Case& c : cases) EXPECT_EQ(c.value, c.documented) << c.name;
}

// The position in the list is the file kind, so texture stands at 1 and data at 9, as in the table
// above.
TEST(KestVocabulary, EachFileKindNamesItsSubFolder)
{
    const char* const expected[] = {"",      "texture", "model", "shader", "font",
                                    "sound", "music",   "audio", "media",  "data"};
    // Count bounds the loop, not the length of the expected list, so a new kind needs its folder
    // name added here in the same change.
    for (u32 kind = 0; kind < KestFileKind::Count; ++kind)
        EXPECT_STREQ(KestSubFolderNames[kind], expected[kind]) << kind;
}

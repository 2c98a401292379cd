// Fuzzes the KFD font-sprite file: the input is the file, read through the
// file layer (loose, and LZSS-unpacked when it begins so) into a font
// sprite on the null device, whose glyphs are then measured and drawn over
// every character code. No glyph may name a sheet the file does not have,
// and nothing may read outside the image or leave heap blocks behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzEnv.h"
#include "Kest3D.h"
#include "KestFontSprite.h"
#include "KestManagerStart.h"
#include "KestMemory.h"
#include "KestSprite.h"
#include "KestSystem.h"
#include "KestTexture.h"
#include "KestWorkArea.h"
#include "platform/gpu/null/PlatGpuNull.h"

namespace {

void Check(bool ok)
{
    if (!ok) __builtin_trap();
}

u32 s_baseline = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string& folder = FuzzStartEngine();
    if (system(("mkdir -p '" + folder + "/data/font'").c_str()) != 0) std::abort();
    plat::SetGpuBackend("null");
    KestSystem::SetScreenSize(640, 480, true);
    if (!KestStartManager(Kest3D::Initialize) || !Kest3D::Start(reinterpret_cast<void*>(0x1000), 1)) std::abort();
    if (!KestStartManager(KestTexture::Initialize) || !KestStartManager(KestSprite::Initialize) ||
        !KestStartManager(KestFontSprite::Initialize))
        std::abort();
    s_baseline = KestMemory::GetBlock()->used;
    std::atexit([] {
        KestFontSprite::Finalize();
        KestSprite::Finalize();
        KestTexture::Finalize();
        Kest3D::Finalize();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The parser on the bytes themselves: every glyph names a sheet of the
    // file or none.
    KestKfdImage image{};
    if (KestFontSprite::ReadKfd(data, static_cast<u32>(size), &image)) {
        Check(image.header.sheetCount <= KEST_FONT_SPRITE_SHEETS);
        char name[KEST_KFD_NAME_SIZE];
        for (u32 s = 0; s <= image.header.sheetCount; ++s) KestFontSprite::GetKfdSheetName(image, s, name);
        for (u32 code = 0; code < KEST_KFD_GLYPHS; code += 7) {
            const KfdGlyph g = KestFontSprite::GetKfdGlyph(image, code);
            Check(g.sheet == -1 || (g.sheet >= 0 && static_cast<u32>(g.sheet) < image.header.sheetCount));
        }
    }

    // The same file as the engine loads it, measured and drawn.
    FuzzWriteFile("data/font/fuzz.kfd", data, size);
    const KestHandle font = KestFontSprite::CreateFromFile("fuzz.kfd", ".png", 1, 256, 0);
    if (font != KEST_NONE) {
        static const char* const kTexts[] = {"ABC xyz 123", "\x82\xa0\x82\xa2\x88\x9f", "\x81", "\xff\xfe\x7f\n\t"};
        for (const char* text : kTexts) {
            i32 a = 0, c = 0;
            u32 b = 0;
            KestFontSprite::GetGlyphMetrics(font, text, &a, &b, &c);
            KestFontSprite::GetStringEnd(font, text, 10, 20);
            KestFontSprite::GetStringEndProportional(font, text, 10, 20);
            KestFontSprite::DrawString(font, text, 10, 20, 0.5f, 0xFFFFFFFF);
            KestFontSprite::DrawStringProportional(font, text, -5, 470, 0.5f, 0x80FFFFFF);
            const KestRect at{100, 100, 32, 32};
            KestFontSprite::DrawChar(font, text, &at, 0.5f, 0xFFFFFFFF);
        }
        i32 fontSize = 0;
        KestFontSprite::GetFontSize(font, &fontSize);
        KestFontSprite::Rendering(font);
        KestFontSprite::Release(font);
    }
    plat::NullGpuCalls().clear();
    if (KestMemory::GetBlock()->used != s_baseline || !KestMemory::CheckGuard()) {
        std::fprintf(stderr, "engine heap: %u bytes left in use or a guard broken\n",
                     KestMemory::GetBlock()->used - s_baseline);
        std::abort();
    }
    KestMemory::MergeFreeBlocks();
    return 0;
}

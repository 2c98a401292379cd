// The KAG image archives: "Shade.kag" (entry "shade", the darkening over
// stage 1's ground) and "PrologueBack2.kag" (entry "prologueback2", the veil
// over the prologue's rolling text). Both need smooth alpha, which the
// archive keeps: each entry is stored in the raw blue, green, red, alpha
// layout the engine's loader reads, converted by the loader's own code.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DatagenCanvas.h"
#include "DatagenOutput.h"
#include "DatagenRegistry.h"
#include "KestKagLoader.h"

namespace datagen {
namespace {

void PutWord(std::vector<std::uint8_t>* out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<std::uint8_t>(value >> (i * 8)));
}

// Writes an archive of one entry; the name is stored in lower case, as the
// loader looks it up.
bool WriteKag(const std::string& path, const char* entry, const Canvas& canvas)
{
    const std::uint32_t w = canvas.Width(), h = canvas.Height();
    const std::vector<std::uint32_t> texels = canvas.Texels();
    const std::uint32_t rawSize = KestKagLoader::GetRawSize(w, h, KEST_KAG_FORMAT_BGRA8);
    std::vector<std::uint8_t> raw(rawSize);
    KestKagLoader::ConvertPixels(w, h, KEST_KAG_FORMAT_BGRA8, texels.data(), KEST_KAG_FORMAT_BGRA8, raw.data());

    std::vector<std::uint8_t> out = {'K', 'A', 'G', 0, 0, 0, 0, 0};
    char name[KEST_KAG_NAME_SIZE] = {};
    std::strncpy(name, entry, sizeof name - 1);
    out.insert(out.end(), name, name + sizeof name);
    PutWord(&out, w);
    PutWord(&out, h);
    PutWord(&out, KEST_KAG_FORMAT_BGRA8);
    PutWord(&out, rawSize);
    out.insert(out.end(), raw.begin(), raw.end());

    return SaveFile(path, out.data(), out.size()) && canvas.SaveContactSheet();
}

// Darkens the edges of the field and leaves its middle clear.
bool DrawShade(const std::string& folder)
{
    Canvas canvas("Shade.kag", 512, 512, kKeyNone, Finish::Alpha);
    Cell c(canvas, 0, 0, 512, 512, "shade");
    cairo_pattern_t* p = cairo_pattern_create_radial(256, 300, 120, 256, 256, 380);
    cairo_pattern_add_color_stop_rgba(p, 0, 0.02, 0.04, 0.1, 0);
    cairo_pattern_add_color_stop_rgba(p, 0.6, 0.02, 0.04, 0.1, 0.35);
    cairo_pattern_add_color_stop_rgba(p, 1, 0.01, 0.02, 0.06, 0.85);
    cairo_set_source(c.cr(), p);
    cairo_paint(c.cr());
    cairo_pattern_destroy(p);
    // A deeper band at the top, where enemies come in out of the dark.
    cairo_pattern_t* top = cairo_pattern_create_linear(0, 0, 0, 160);
    cairo_pattern_add_color_stop_rgba(top, 0, 0, 0, 0.05, 0.6);
    cairo_pattern_add_color_stop_rgba(top, 1, 0, 0, 0.05, 0);
    cairo_set_source(c.cr(), top);
    cairo_paint(c.cr());
    cairo_pattern_destroy(top);
    return WriteKag(folder + "/Shade.kag", "shade", canvas);
}

// The prologue's text rolls up under this veil: it fades in from the bottom
// and out at the top, inside a thin gold frame.
bool DrawPrologueVeil(const std::string& folder)
{
    Canvas canvas("PrologueBack2.kag", 512, 512, kKeyNone, Finish::Alpha);
    Cell c(canvas, 0, 0, 512, 512, "veil");
    cairo_t* cr = c.cr();
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, 512);
    cairo_pattern_add_color_stop_rgba(p, 0, 0.01, 0.02, 0.08, 1);
    cairo_pattern_add_color_stop_rgba(p, 0.2, 0.01, 0.02, 0.08, 0);
    cairo_pattern_add_color_stop_rgba(p, 0.8, 0.01, 0.02, 0.08, 0);
    cairo_pattern_add_color_stop_rgba(p, 1, 0.01, 0.02, 0.08, 1);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    RoundedRect(cr, 12, 12, 488, 488, 14);
    SetColour(cr, Hex(0xE8C060), 0.8);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    RoundedRect(cr, 20, 20, 472, 472, 10);
    SetColour(cr, Hex(0x9A7A30), 0.6);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    return WriteKag(folder + "/PrologueBack2.kag", "prologueback2", canvas);
}

bool WriteArchives(const std::string& out)
{
    const std::string folder = out + "/data/texture";
    return MakeFolder(folder) && DrawShade(folder) && DrawPrologueVeil(folder);
}

const Register kRegister{{"archives", 150, &WriteArchives}};

}  // namespace
}  // namespace datagen

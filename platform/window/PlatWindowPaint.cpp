/*
 * Paints text lists and plain text in software into a canvas of 0x00RRGGBB pixels, then copies
 * that canvas to an SDL window's surface or reads such a surface back. Painting and presenting are
 * separate steps, so nothing painted reaches the screen until the canvas is presented. A list is
 * built from background, scroll bar and text lines, each clipped to the canvas before it writes.
 * The canvas must have its size before painting, since an empty one clips everything away.
 */
#include "platform/window/PlatWindowPaint.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/PlatGdiDraw.h"

namespace plat {
namespace {

constexpr std::int32_t kFontHeight = 12;
constexpr std::int32_t kFontWeight = 400;
constexpr const char* kFontFace = "ＭＳ ゴシック";  // Shift-JIS, as the engine names it

constexpr std::uint32_t kListBackground = 0xFFFFFF;
constexpr std::uint32_t kListText = 0x000000;
constexpr int kListTextLeft = 2;
constexpr std::uint32_t kBarTrack = 0xF0F0F0;
constexpr std::uint32_t kBarFace = 0xCDCDCD;
constexpr std::uint32_t kBarArrow = 0x606060;
constexpr int kThumbMinimum = 8;

// Rectangles that do not overlap give an inverted result (left >= right or top >= bottom), not an
// empty one at zero, so callers must test for that before using it.
PaintRect Intersect(PaintRect a, PaintRect b)
{
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

void FillTriangle(Canvas& canvas, PaintRect box, bool up)
{
    // A small arrow head centred in the box, pointing up or down.
    const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    for (int i = 0; i < 4; ++i) {
        // Row i is 2i + 1 pixels wide, from 1 at the tip to 7 at the base. Both directions cover
        // rows cy - 2 to cy + 1; only the tip's end differs.
        const int y = up ? cy - 2 + i : cy + 1 - i;
        canvas.Fill({cx - i, y, cx + i + 1, y + 1}, kBarArrow);
    }
}

void PaintScrollBar(Canvas& canvas, PaintRect bar, int count, int inView, int topLine)
{
    canvas.Fill(bar, kBarTrack);
    const int side = bar.right - bar.left;
    const PaintRect upper{bar.left, bar.top, bar.right, bar.top + side};
    const PaintRect lower{bar.left, bar.bottom - side, bar.right, bar.bottom};
    FillTriangle(canvas, upper, true);
    FillTriangle(canvas, lower, false);
    const int track = bar.bottom - bar.top - 2 * side;
    // With no room between the two arrow boxes there is no thumb, and a count of 0 would divide by
    // zero below.
    if (track <= 0 || count <= 0) return;
    const int thumb = std::clamp(track * inView / count, kThumbMinimum, track);
    const int range = std::max(count - inView, 1);
    const int at = (track - thumb) * std::clamp(topLine, 0, range) / range;
    canvas.Fill({bar.left + 1, upper.bottom + at, bar.right - 1, upper.bottom + at + thumb}, kBarFace);
}

}  // namespace

// Keeps the overlapping top left part and makes new pixels black; negative sizes count as 0. Rows
// are copied one at a time because the row length changes with the width.
void Canvas::Resize(int newWidth, int newHeight)
{
    newWidth = std::max(newWidth, 0);
    newHeight = std::max(newHeight, 0);
    if (newWidth == width && newHeight == height) return;
    std::vector<std::uint32_t> resized(static_cast<std::size_t>(newWidth) * newHeight, 0);
    for (int y = 0; y < std::min(height, newHeight); ++y)
        std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(y) * width, std::min(width, newWidth),
                    resized.begin() + static_cast<std::ptrdiff_t>(y) * newWidth);
    pixels.swap(resized);
    width = newWidth;
    height = newHeight;
}

void Canvas::Fill(PaintRect rect, std::uint32_t rgb)
{
    rect = Intersect(rect, {0, 0, width, height});
    for (int y = rect.top; y < rect.bottom; ++y) {
        std::uint32_t* line = pixels.data() + static_cast<std::size_t>(y) * width;
        // The max turns an inverted rectangle into an empty span, and the mask keeps the unused
        // top byte clear.
        std::fill(line + rect.left, line + std::max(rect.left, rect.right), rgb & 0xFFFFFF);
    }
}

PaintFont::~PaintFont()
{
    GdiDeleteFont(font_);
}

// The font is made at first use and kept for later calls. This object owns it, so the pointer must
// not be used after the object is gone.
GdiFont* PaintFont::Get()
{
    if (!font_) {
        GdiFontRequest request;
        request.height = kFontHeight;
        request.weight = kFontWeight;
        request.face = kFontFace;
        font_ = GdiCreateFont(request);
    }
    return font_;
}

void PaintText(Canvas& canvas, PaintRect clip, int x, int y, std::uint32_t rgb, const char* sjis, GdiFont* font)
{
    clip = Intersect(clip, {0, 0, canvas.width, canvas.height});
    if (!font || !sjis || clip.left >= clip.right || clip.top >= clip.bottom) return;
    // The canvas has no alpha: the ink's top byte stays clear, and so do
    // the pixels it is blended into.
    GdiDc* dc = GdiGetDc(nullptr);
    GdiSelectFont(dc, font);
    GdiBlendText(dc, canvas.pixels.data(), static_cast<std::uint32_t>(canvas.width),
                 {clip.left, clip.top, clip.right, clip.bottom}, x, y, rgb & 0xFFFFFF, sjis,
                 static_cast<std::int32_t>(std::strlen(sjis)));
    GdiReleaseDc(nullptr, dc);
}

// Counts whole lines only; a height below one item gives 0.
int ListLinesInView(int height)
{
    return std::max(height, 0) / kListItemHeight;
}

void PaintList(Canvas& canvas, PaintRect area, const std::vector<std::string>& lines, int topLine, GdiFont* font)
{
    area = Intersect(area, {0, 0, canvas.width, canvas.height});
    if (area.left >= area.right || area.top >= area.bottom) return;
    canvas.Fill(area, kListBackground);
    const int count = static_cast<int>(lines.size());
    // Counted from the clipped area, so a list cut off by the canvas edge gets its scroll bar by
    // what can really be seen.
    const int inView = ListLinesInView(area.bottom - area.top);
    PaintRect text = area;
    if (count > inView) {
        // Narrowing the text's clip keeps long lines from running over the bar.
        text.right = std::max(area.left, area.right - kScrollBarWidth);
        PaintScrollBar(canvas, {text.right, area.top, area.right, area.bottom}, count, inView, topLine);
    }
    // Runs until the area's bottom, so a partly visible last line is drawn too, cut by the clip,
    // though it is not counted as in view.
    for (int i = std::max(topLine, 0), y = area.top; i < count && y < area.bottom; ++i, y += kListItemHeight)
        PaintText(canvas, text, text.left + kListTextLeft, y + 1, kListText, lines[static_cast<std::size_t>(i)].c_str(),
                  font);
}

void PresentCanvas(SDL_Window* window, const Canvas& canvas)
{
    if (!window || canvas.pixels.empty()) return;
    // Fetched at each call, because SDL invalidates a window's surface when the window is resized.
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) return;
    // Canvas and surface can differ in size; only the common top left part is copied, while the
    // pitch stays that of the full canvas row.
    const int width = std::min(canvas.width, surface->w), height = std::min(canvas.height, surface->h);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_XRGB8888, canvas.pixels.data(), canvas.width * 4,
                      surface->format->format, surface->pixels, surface->pitch);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(window);
}

bool ReadSystemWindow(SDL_Window* window, Canvas* out)
{
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!surface) return false;
    // Size and pixels are reset together: with the old size left in place, Resize could return
    // early and leave the pixel buffer empty.
    out->width = out->height = 0;
    out->pixels.clear();
    out->Resize(surface->w, surface->h);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
                      SDL_PIXELFORMAT_XRGB8888, out->pixels.data(), out->width * 4);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    // The conversion may set the unused top byte, which would spoil comparisons with plain
    // 0x00RRGGBB values.
    for (std::uint32_t& p : out->pixels) p &= 0xFFFFFF;
    return true;
}

}  // namespace plat

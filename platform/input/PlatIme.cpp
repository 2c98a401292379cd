#include "platform/input/PlatIme.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/os/PlatText.h"
#include "platform/window/PlatWindow.h"

namespace plat {
namespace {

ImeState g_state;
constexpr std::uint32_t kConversionNative = 0x1;
constexpr std::uint32_t kConversionFullShape = 0x8;

// Any non-null value serves as the one input context.
int g_context;
// The window the context was given to: where completed text goes.
void* g_contextWindow = nullptr;
// The height of the strip the system's input method places its windows under.
constexpr int kCompositionLineHeight = 16;

bool Valid(ImeContext context)
{
    return context == &g_context && g_state.contextAvailable;
}

void PutU32(std::uint8_t* at, std::uint32_t value)
{
    std::memcpy(at, &value, 4);
}

bool SystemTextInput()
{
    return (SDL_WasInit(SDL_INIT_VIDEO) & SDL_INIT_VIDEO) != 0;
}

// The Shift-JIS length of the first `chars` characters of a UTF-8 text.
std::uint32_t ShiftJisOffset(const std::string& utf8, int chars)
{
    std::size_t at = 0;
    for (int n = 0; n < chars && at < utf8.size(); ++n) {
        ++at;
        while (at < utf8.size() && (static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80) ++at;
    }
    return static_cast<std::uint32_t>(Utf8ToCp932(std::string_view(utf8).substr(0, at)).size());
}

void EndComposition()
{
    g_state.composition.clear();
    g_state.open = false;
    g_state.conversion = 0;
    g_state.cursor = 0;
    g_state.clauses.clear();
    if (SystemTextInput()) SDL_ClearComposition();
}

bool NotifyComposition(std::uint32_t value)
{
    if (g_state.composition.empty()) return false;
    switch (value) {
        case kImeCompositionComplete:
            // The text is taken as typed, as the input method would hand it over.
            for (unsigned char c : g_state.composition) PostMessage(g_contextWindow, kMsgChar, c, 1);
            EndComposition();
            return true;
        case kImeCompositionCancel:
            EndComposition();
            return true;
        default:
            return false;
    }
}

bool NotifyCandidates(std::uint32_t action, std::uint32_t index, std::uint32_t value)
{
    const auto count = static_cast<std::uint32_t>(g_state.candidates.size());
    if (index != 0 || count == 0) return false;
    switch (action) {
        case kImeNotifySelectCandidate:
            if (value >= count) return false;
            g_state.selection = value;
            return true;
        case kImeNotifyPageStart:
            if (value >= count) return false;
            g_state.pageStart = value;
            return true;
        case kImeNotifyPageSize:
            g_state.pageSize = value;
            return true;
        default:
            return false;
    }
}

}  // namespace

ImeContext ImeGetContext(void* window)
{
    if (!window || !g_state.contextAvailable) return nullptr;
    g_contextWindow = window;
    if (SystemTextInput()) {
        SDL_Rect line{0, 0, std::max(GetWindowState(window).clientWidth, 1), kCompositionLineHeight};
        SDL_SetTextInputRect(&line);
        SDL_StartTextInput();
    }
    return &g_context;
}

void ImeReleaseContext(void* window, ImeContext)
{
    if (window == g_contextWindow) g_contextWindow = nullptr;
}

void ImeCloseDefaultWindow(void*)
{
    // The system's input methods draw the composition themselves unless
    // the program says it shows it; SDL says so for its one input context
    // while this hint is "0", also when it is changed after the start, and
    // then sends the composition as text editing. It overrides what the
    // environment asks. The candidate list stays the input method's own
    // window: SDL offers no way to take it over.
    SDL_SetHintWithPriority(SDL_HINT_IME_INTERNAL_EDITING, "0", SDL_HINT_OVERRIDE);
}

bool ImeIsOpen(ImeContext context)
{
    return Valid(context) && g_state.open;
}

bool ImeConversionStatus(ImeContext context, std::uint32_t* conversion, std::uint32_t* sentence)
{
    if (!Valid(context) || !g_state.statusReadable) return false;
    *conversion = g_state.conversion;
    *sentence = g_state.sentence;
    return true;
}

std::uint32_t ImeComposition(ImeContext context, char* out, std::uint32_t size)
{
    if (!size) return 0;
    out[0] = 0;
    if (!Valid(context)) return 0;
    std::uint32_t n = static_cast<std::uint32_t>(g_state.composition.size());
    if (n > size - 1) n = size - 1;
    std::memcpy(out, g_state.composition.data(), n);
    out[n] = 0;
    return n;
}

std::vector<std::uint32_t> ImeClauses(ImeContext context)
{
    return Valid(context) ? g_state.clauses : std::vector<std::uint32_t>();
}

std::int32_t ImeCursor(ImeContext context)
{
    return Valid(context) ? g_state.cursor : 0;
}

std::uint32_t ImeCandidateList(ImeContext context, void* out, std::uint32_t size)
{
    if (!Valid(context) || g_state.candidates.empty()) return 0;
    const auto count = static_cast<std::uint32_t>(g_state.candidates.size());
    std::uint32_t need = kImeCandidateHeader + 4 * count;
    for (const std::string& c : g_state.candidates) need += static_cast<std::uint32_t>(c.size()) + 1;
    if (!out || size < need) return need;
    auto* list = static_cast<std::uint8_t*>(out);
    std::memset(list, 0, need);
    const std::uint32_t head[6] = {need, 1, count, g_state.selection, g_state.pageStart, g_state.pageSize};
    for (int i = 0; i < 6; ++i) PutU32(list + 4 * i, head[i]);
    std::uint32_t at = kImeCandidateHeader + 4 * count;
    for (std::uint32_t i = 0; i < count; ++i) {
        PutU32(list + kImeCandidateHeader + 4 * i, at);
        const std::string& c = g_state.candidates[i];
        std::memcpy(list + at, c.data(), c.size());
        at += static_cast<std::uint32_t>(c.size()) + 1;
    }
    return need;
}

bool ImeNotify(ImeContext context, std::uint32_t action, std::uint32_t index, std::uint32_t value)
{
    // Nothing here can be asked of a closed input method.
    if (!Valid(context) || !g_state.open) return false;
    if (action == kImeNotifyComposition) return NotifyComposition(value);
    return NotifyCandidates(action, index, value);
}

void SetImeComposition(const char* utf8, int start, int length)
{
    // A composition under way is the one time the input method counts as
    // open, and in its native, full-width mode, whatever mode it is really
    // in: the system tells no mode. Offsets are Shift-JIS bytes.
    const std::string text = utf8 ? utf8 : "";
    g_state.composition = Utf8ToCp932(text);
    g_state.open = !g_state.composition.empty();
    g_state.conversion = g_state.open ? kConversionNative | kConversionFullShape : 0;
    g_state.clauses.clear();
    g_state.cursor = 0;
    if (!g_state.open) return;
    const auto size = static_cast<std::uint32_t>(g_state.composition.size());
    std::uint32_t from = 0, to = 0;
    if (start >= 0 && length > 0) {  // a clause marked
        from = std::min(ShiftJisOffset(text, start), size);
        to = std::min(ShiftJisOffset(text, start + length), size);
    }
    g_state.cursor = static_cast<std::int32_t>(start < 0 ? size : std::min(ShiftJisOffset(text, start), size));
    // The clause being converted stands between the text before and after it.
    g_state.clauses = {0};
    for (std::uint32_t edge : {from, to, size}) {
        if (edge > g_state.clauses.back()) g_state.clauses.push_back(edge);
    }
}

// The window part, beneath this one, hands the system's text editing to
// the composition kept here: the receiver is handed over as the program
// loads.
namespace {
[[maybe_unused]] const bool g_textEditingHandedOver = (SetTextEditingReceiver(SetImeComposition), true);
}  // namespace

void SetImeState(const ImeState& state)
{
    g_state = state;
}

ImeState GetImeState()
{
    return g_state;
}

void ResetIme()
{
    g_state = ImeState{};
    g_contextWindow = nullptr;
}

}  // namespace plat

#include "platform/input/PlatIme.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/input/PlatIbus.h"
#include "platform/input/PlatImeKeys.h"
#include "platform/os/PlatPumpHook.h"
#include "platform/os/PlatText.h"
#include "platform/window/PlatWindow.h"

namespace plat {
namespace {

ImeState g_state;
constexpr std::uint32_t kConversionNative = 0x1;
constexpr std::uint32_t kConversionKatakana = 0x2;
constexpr std::uint32_t kConversionFullShape = 0x8;
constexpr std::uint32_t kConversionRoman = 0x10;
constexpr std::uint32_t kSentencePluralClause = 0x1;
constexpr std::uint32_t kSentenceSingleConvert = 0x2;
constexpr std::uint32_t kSentenceAutomatic = 0x4;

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

// The composition from UTF-8 text and character positions: the clause
// being converted [from, to) (none when they are equal) and the cursor (at
// the end when negative). Offsets are Shift-JIS bytes.
void SetComposition(const std::string& text, int from, int to, int cursor)
{
    g_state.composition = Utf8ToCp932(text);
    g_state.clauses.clear();
    g_state.cursor = 0;
    if (g_state.composition.empty()) return;
    const auto size = static_cast<std::uint32_t>(g_state.composition.size());
    const std::uint32_t clauseFrom = from < to ? std::min(ShiftJisOffset(text, from), size) : 0;
    const std::uint32_t clauseTo = from < to ? std::min(ShiftJisOffset(text, to), size) : 0;
    g_state.cursor = static_cast<std::int32_t>(cursor < 0 ? size : std::min(ShiftJisOffset(text, cursor), size));
    // The clause being converted stands between the text before and after it.
    g_state.clauses = {0};
    for (std::uint32_t edge : {clauseFrom, clauseTo, size}) {
        if (edge > g_state.clauses.back()) g_state.clauses.push_back(edge);
    }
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

// The framework's client takes the keys in place of the system's text
// input while a daemon answers; what it learns becomes the state above.
bool g_framework = false;
std::string g_frameworkNote;

std::uint32_t FrameworkConversion(const IbusState& f)
{
    std::uint32_t conversion = 0;
    if (f.inputMode == "InputMode.Katakana")
        conversion = kConversionNative | kConversionKatakana | kConversionFullShape;
    else if (f.inputMode == "InputMode.HalfWidthKatakana")
        conversion = kConversionNative | kConversionKatakana;
    else if (f.inputMode == "InputMode.WideLatin")
        conversion = kConversionFullShape;
    else  // hiragana, and an engine that reports no input mode
        conversion = kConversionNative | kConversionFullShape;
    if (f.typingMode == "TypingMode.Romaji") conversion |= kConversionRoman;
    return conversion;
}

std::uint32_t FrameworkSentence(const IbusState& f)
{
    if (f.segmentMode == "SegmentMode.Multi") return kSentencePluralClause;
    if (f.segmentMode == "SegmentMode.Single") return kSentenceSingleConvert;
    if (f.segmentMode == "SegmentMode.ImmediateMulti") return kSentenceAutomatic | kSentencePluralClause;
    if (f.segmentMode == "SegmentMode.ImmediateSingle") return kSentenceAutomatic | kSentenceSingleConvert;
    return 0;
}

// Open while an engine other than direct input (the framework's keyboard
// layouts, "xkb:...") is on and not in its latin mode.
bool FrameworkOpen(const IbusState& f)
{
    return !f.engine.empty() && f.engine.rfind("xkb:", 0) != 0 && f.inputMode != "InputMode.Latin";
}

void FromFramework()
{
    const IbusState& f = IbusCurrent();
    g_state.open = FrameworkOpen(f);
    g_state.conversion = g_state.open ? FrameworkConversion(f) : 0;
    g_state.sentence = g_state.open ? FrameworkSentence(f) : 0;
    g_state.statusReadable = true;
    SetComposition(f.preedit, f.clauseStart, f.clauseEnd, f.cursor);
    g_state.candidates.clear();
    g_state.selection = g_state.pageStart = g_state.pageSize = 0;
    if (!f.tableVisible) return;
    for (const std::string& c : f.candidates) g_state.candidates.push_back(Utf8ToCp932(c));
    g_state.selection = f.tableCursor;
    g_state.pageSize = f.pageSize;
    g_state.pageStart = f.pageSize ? f.tableCursor - f.tableCursor % f.pageSize : 0;
}

void FrameworkCommit(const std::string& utf8)
{
    for (unsigned char c : Utf8ToCp932(utf8)) PostMessage(g_contextWindow, kMsgChar, c, 1);
}

void StartSystemTextInput(void* window)
{
    if (!SystemTextInput()) return;
    SDL_Rect line{0, 0, std::max(GetWindowState(window).clientWidth, 1), kCompositionLineHeight};
    SDL_SetTextInputRect(&line);
    SDL_StartTextInput();
}

void FrameworkLost()
{
    g_framework = false;
    g_frameworkNote = "SDL text input: the IBus daemon went away";
    std::fprintf(stderr, "input method: %s\n", g_frameworkNote.c_str());
    EndComposition();
    g_state.candidates.clear();
    if (g_contextWindow) StartSystemTextInput(g_contextWindow);
}

// The keys of the program's windows go to the framework as they arrive
// (the window part still sees them as key messages).
int SDLCALL WatchKeys(void*, SDL_Event* e)
{
    if (!g_framework || (e->type != SDL_KEYDOWN && e->type != SDL_KEYUP)) return 0;
    const std::uint32_t sym = KeySymbolFromSdl(e->key.keysym.sym, e->key.keysym.mod);
    if (sym) IbusKey(sym, KeyStateFromSdl(e->key.keysym.mod, e->type == SDL_KEYUP));
    return 0;
}

void PumpFramework(MessagePoster)
{
    if (g_framework) IbusPump();
}

bool StartFramework()
{
    IbusSink sink;
    sink.changed = FromFramework;
    sink.commit = FrameworkCommit;
    sink.lost = FrameworkLost;
    std::string why;
    if (!IbusConnect(sink, &why)) {
        g_frameworkNote = "SDL text input: " + why;
        return false;
    }
    g_frameworkNote = "IBus client";
    AddPumpHook(PumpFramework);
    static bool watching = false;
    if (!watching && SystemTextInput()) {
        SDL_AddEventWatch(WatchKeys, nullptr);
        watching = true;
    }
    // The system's text input would hand the same keys to its own
    // framework client: it stays stopped while this one runs.
    if (SystemTextInput()) SDL_StopTextInput();
    FromFramework();
    return true;
}

void FrameworkKey(std::uint32_t sym)
{
    IbusKey(sym, 0);
    IbusKey(sym, kKeyReleaseMask);
}

bool NotifyFrameworkComposition(std::uint32_t value)
{
    if (g_state.composition.empty()) return false;
    switch (value) {
        case kImeCompositionComplete:
            FrameworkKey(kKeySymReturn);
            return true;
        case kImeCompositionConvert:
            FrameworkKey(kKeySymSpace);
            return true;
        case kImeCompositionRevert:
            // Only a converted composition goes back to what was typed.
            if (g_state.candidates.empty() && IbusCurrent().clauseStart == IbusCurrent().clauseEnd) return false;
            FrameworkKey(kKeySymEscape);
            return true;
        case kImeCompositionCancel:
            IbusReset();
            return true;
        default:
            return false;
    }
}

// The framework moves a selection by keys only; it has no call to set the
// page start or size.
bool NotifyFramework(std::uint32_t action, std::uint32_t index, std::uint32_t value)
{
    if (action == kImeNotifyComposition) return NotifyFrameworkComposition(value);
    const auto count = static_cast<std::uint32_t>(g_state.candidates.size());
    if (action != kImeNotifySelectCandidate || index != 0 || value >= count) return false;
    for (std::uint32_t at = g_state.selection; at < value; ++at) FrameworkKey(kKeySymDown);
    for (std::uint32_t at = g_state.selection; at > value; --at) FrameworkKey(kKeySymUp);
    return true;
}

}  // namespace

ImeContext ImeGetContext(void* window)
{
    if (!window || !g_state.contextAvailable) return nullptr;
    g_contextWindow = window;
    // Each start of text input looks for the framework again.
    g_framework = StartFramework();
    if (!g_framework) StartSystemTextInput(window);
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
    if (g_framework) return NotifyFramework(action, index, value);
    if (action == kImeNotifyComposition) return NotifyComposition(value);
    return NotifyCandidates(action, index, value);
}

void SetImeComposition(const char* utf8, int start, int length)
{
    // A composition under way is the one time the input method counts as
    // open, and in its native, full-width mode, whatever mode it is really
    // in: the system tells no mode.
    const std::string text = utf8 ? utf8 : "";
    const bool marked = start >= 0 && length > 0;
    SetComposition(text, marked ? start : 0, marked ? start + length : 0, start < 0 ? -1 : start);
    g_state.open = !g_state.composition.empty();
    g_state.conversion = g_state.open ? kConversionNative | kConversionFullShape : 0;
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

bool ImeUsesFramework()
{
    return g_framework;
}

const std::string& ImeSourceNote()
{
    return g_frameworkNote;
}

void ResetIme()
{
    IbusDisconnect();
    g_framework = false;
    g_state = ImeState{};
    g_contextWindow = nullptr;
}

}  // namespace plat

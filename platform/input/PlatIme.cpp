#include "platform/input/PlatIme.h"

#include <cstring>

#include "platform/os/PlatText.h"

namespace plat {
namespace {

ImeState g_state;
constexpr std::uint32_t kConversionNative = 0x1;
constexpr std::uint32_t kConversionFullShape = 0x8;

// Any non-null value serves as the one input context.
int g_context;

bool Valid(ImeContext context)
{
    return context == &g_context && g_state.contextAvailable;
}

void PutU32(std::uint8_t* at, std::uint32_t value)
{
    std::memcpy(at, &value, 4);
}

}  // namespace

ImeContext ImeGetContext(void* window)
{
    if (!window || !g_state.contextAvailable) return nullptr;
    return &g_context;
}

void ImeReleaseContext(void*, ImeContext) {}

void ImeCloseDefaultWindow(void*) {}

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

bool ImeNotify(ImeContext context, std::uint32_t, std::uint32_t, std::uint32_t)
{
    // Nothing here can be asked of a closed input method.
    return Valid(context) && g_state.open;
}

void SetImeComposition(const char* utf8, int cursor)
{
    // A composition under way is the one time the input method counts as
    // open: in its native, full-width mode, the whole text one clause.
    g_state.composition = utf8 ? Utf8ToCp932(utf8) : std::string();
    g_state.open = !g_state.composition.empty();
    g_state.conversion = g_state.open ? kConversionNative | kConversionFullShape : 0;
    g_state.cursor = g_state.open ? cursor : 0;
    g_state.clauses.clear();
    if (g_state.open) g_state.clauses = {0, static_cast<std::uint32_t>(g_state.composition.size())};
}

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
}

}  // namespace plat

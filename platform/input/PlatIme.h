// The input method, as far as the engine asks it: an input context per
// window, the open state, the conversion and sentence modes, the
// composition under way and its candidate list.
//
// Text reaches the engine as character messages from the system's text
// input (the window layer). The input method reports itself closed except
// while a composition is under way, which the window layer reports from
// the system's text editing (SetImeComposition). Tests set every value
// through SetImeState.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

using ImeContext = void*;

struct ImeState {
    bool contextAvailable = true;  // windows get an input context
    bool open = false;
    bool statusReadable = true;
    std::uint32_t conversion = 0;
    std::uint32_t sentence = 0;
    std::string composition;             // Shift-JIS
    std::vector<std::uint32_t> clauses;  // clause information: byte offsets, 0 first
    std::int32_t cursor = 0;
    std::vector<std::string> candidates;  // Shift-JIS
    std::uint32_t selection = 0, pageStart = 0, pageSize = 0;
};

// The candidate list as the input method lays it out: six u32 (size,
// style, count, selection, page start, page size), one u32 offset per
// candidate from the list's start, then the zero-terminated strings.
inline constexpr std::uint32_t kImeCandidateHeader = 24;

ImeContext ImeGetContext(void* window);
void ImeReleaseContext(void* window, ImeContext context);
// Closes the input method's own window for `window` (it draws none here).
void ImeCloseDefaultWindow(void* window);
bool ImeIsOpen(ImeContext context);
bool ImeConversionStatus(ImeContext context, std::uint32_t* conversion, std::uint32_t* sentence);
// The composition string (Shift-JIS), at most `size` - 1 bytes, zero-terminated; its length.
std::uint32_t ImeComposition(ImeContext context, char* out, std::uint32_t size);
std::vector<std::uint32_t> ImeClauses(ImeContext context);
std::int32_t ImeCursor(ImeContext context);
// The size of candidate list 0; with a buffer of at least that size, also the list.
std::uint32_t ImeCandidateList(ImeContext context, void* out, std::uint32_t size);
bool ImeNotify(ImeContext context, std::uint32_t action, std::uint32_t index, std::uint32_t value);

// The window layer's composition (UTF-8) and cursor, empty when none.
void SetImeComposition(const char* utf8, int cursor);

// Test support.
void SetImeState(const ImeState& state);
ImeState GetImeState();
void ResetIme();

}  // namespace plat

// The input method, as far as the engine asks it: an input context per
// window, the open state, the conversion and sentence modes, the
// composition under way and its candidate list.
//
// Where the input method framework's daemon answers, its own client
// (PlatIbus.h) serves the context: each start of text input looks for it.
// The keys of the program's windows go to the framework's engine, its
// committed text comes back as character messages, and the state here is
// the engine's: open while an engine other than direct input is on and not
// in latin mode, the modes from its mode menus, the composition with the
// clause it converts and its cursor, and its candidate list. The system's
// text input is stopped meanwhile, so that its own handling of the
// framework never takes the keys too.
//
// Otherwise text reaches the engine as character messages from the
// system's text input (the window layer). The input method reports itself
// closed except while a composition is under way, which the window layer
// reports from the system's text editing (SetImeComposition): the text,
// its cursor, and the clause being converted where the input method marks
// one. The system tells neither whether the input method is switched on
// nor its input mode: a composition under way is reported in the native
// full-width mode, and no composition as closed. The system reports no
// candidate list. Tests set every value through SetImeState.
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

// Actions of ImeNotify.
inline constexpr std::uint32_t kImeNotifySelectCandidate = 0x12;
inline constexpr std::uint32_t kImeNotifyComposition = 0x15;
inline constexpr std::uint32_t kImeNotifyPageStart = 0x16;
inline constexpr std::uint32_t kImeNotifyPageSize = 0x17;
// Values of kImeNotifyComposition.
inline constexpr std::uint32_t kImeCompositionComplete = 1;
inline constexpr std::uint32_t kImeCompositionConvert = 2;
inline constexpr std::uint32_t kImeCompositionRevert = 3;
inline constexpr std::uint32_t kImeCompositionCancel = 4;

// The candidate list as the input method lays it out: six u32 (size,
// style, count, selection, page start, page size), one u32 offset per
// candidate from the list's start, then the zero-terminated strings.
inline constexpr std::uint32_t kImeCandidateHeader = 24;

// The input context of a window; the system's text input is started for
// it, its composition placed at the top left of the window.
ImeContext ImeGetContext(void* window);
void ImeReleaseContext(void* window, ImeContext context);
// Keeps the input method from drawing the composition in a window of its
// own: it hands the composition to the program instead (the system's text
// editing), for every window of the program.
void ImeCloseDefaultWindow(void* window);
bool ImeIsOpen(ImeContext context);
bool ImeConversionStatus(ImeContext context, std::uint32_t* conversion, std::uint32_t* sentence);
// The composition string (Shift-JIS), at most `size` - 1 bytes, zero-terminated; its length.
std::uint32_t ImeComposition(ImeContext context, char* out, std::uint32_t size);
std::vector<std::uint32_t> ImeClauses(ImeContext context);
std::int32_t ImeCursor(ImeContext context);
// The size of candidate list 0; with a buffer of at least that size, also the list.
std::uint32_t ImeCandidateList(ImeContext context, void* out, std::uint32_t size);
// Asks the input method to act: on the composition (complete: its text
// comes to the context's window as character messages; cancel: it is
// dropped; convert, and revert a converted one: only the framework's
// engine can), or on the candidate list (select a candidate; set the page
// start or size: only without the framework, which has no call for it;
// index names list 0). False for anything it did not do.
bool ImeNotify(ImeContext context, std::uint32_t action, std::uint32_t index, std::uint32_t value);

// The composition as the system's text editing reports it, which the
// window layer hands over here (its text-editing receiver):
// the text (UTF-8, empty when the composition has ended), and start and
// length in characters: the clause being converted, or with a negative
// length the cursor at start (a negative start: no cursor known, it
// stands at the end).
void SetImeComposition(const char* utf8, int start, int length);

// Whether the input method framework's own client (PlatIbus.h) serves the
// input context, in place of the system's text input; and a line that says
// which serves it and, for the system's, why the framework does not.
bool ImeUsesFramework();
const std::string& ImeSourceNote();

// Test support.
void SetImeState(const ImeState& state);
ImeState GetImeState();
void ResetIme();

}  // namespace plat

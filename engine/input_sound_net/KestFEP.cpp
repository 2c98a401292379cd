// Text entry and the input method's state.
#include "KestFEP.h"

#include <cstring>
#include <vector>

#include "KestLog.h"
#include "KestMemory.h"
#include "KestSjis.h"
#include "KestSystemBlock.h"
#include "platform/input/PlatIme.h"

namespace {

// Collects the window's character bytes into one bounded Shift-JIS text and mirrors the input
// method's state for a program that draws its own field. OnChar appends to the text in the
// caller's block; Update then snapshots the mode, text and composition, and GetStrings hands those
// snapshots out. Candidates take a separate path: RefreshCandidates loads the list and the
// candidate getters read from it until the next refresh. Initialize must come first, and without
// an input context typed characters are ignored.
KestFEPBlock* s_block = nullptr;
// A lead byte was stored and its trail byte is still to come, or a lead
// byte was dropped for want of room and its trail must go too.
bool s_awaitTrail = false;
bool s_dropTrail = false;

// One byte stays reserved for the terminator, so the text holds at most 2047 bytes.
constexpr u32 kTextLimit = KEST_FEP_TEXT_SIZE - 1;
// Byte offsets of 32-bit words in the candidate list, whose word at 0 is the list's own size.
constexpr u32 kCandidateCount = 8;
constexpr u32 kCandidateSelection = 12;
constexpr u32 kCandidatePageStart = 16;
constexpr u32 kCandidatePageSize = 20;

// Null both before Initialize and when no context was obtained, so one test covers both cases.
void* Context()
{
    return s_block ? s_block->context : nullptr;
}

// Copies the word out because the list is a plain byte buffer. The caller must already know that a
// list is loaded and that the offset lies inside it.
u32 CandidateWord(u32 offset)
{
    u32 value = 0;
    std::memcpy(&value, s_block->candidates + offset, 4);
    return value;
}

// Copies at most `size` - 1 bytes of Shift-JIS text, never splitting a
// two-byte character, and terminates.
void CopyText(char* out, u32 size, const char* text, u32 length)
{
    u32 n = 0;
    while (n < length) {
        const u32 step = SjisIsLeadByte(static_cast<u8>(text[n])) && n + 1 < length ? 2 : 1;
        // With a size of 1024 the limit is 1023 bytes: a two-byte character at n = 1022 is left
        // out whole. The size must be at least 1, or the subtraction wraps.
        if (n + step > size - 1) break;
        n += step;
    }
    std::memcpy(out, text, n);
    out[n] = 0;
}

// `out` must be a terminated buffer of KEST_FEP_STRING_SIZE bytes; once it is full, nothing more
// is added.
void Append(char* out, const char* piece)
{
    std::strncat(out, piece, KEST_FEP_STRING_SIZE - 1 - std::strlen(out));
}

// Does no bounds check: OnChar makes sure of the room first, for both bytes of a pair when it
// takes the lead byte.
void Store(u8 byte)
{
    s_block->text[s_block->length++] = static_cast<char>(byte);
    s_block->text[s_block->length] = 0;
}

}  // namespace

// The block must arrive with a null `candidates`, since a later refresh or Finalize frees whatever
// pointer is there. The result is true even when no context was obtained.
bool KestFEP::Initialize(KestFEPBlock* block)
{
    KestLog::WriteHeading("KestFEPクラスの初期化");
    s_block = block;
    s_block->mainWindow = g_system ? g_system->mainWindow : nullptr;
    s_awaitTrail = s_dropTrail = false;
    // Works only once s_block is set, as ClearText returns at once without it.
    ClearText();
    plat::ImeCloseDefaultWindow(s_block->mainWindow);
    s_block->context = plat::ImeGetContext(s_block->mainWindow);
    // Which serves the text input: the framework's client, or the system's
    // text input and why the framework does not.
    if (s_block->context) KestLog::Write("入力メソッド : %s", plat::ImeSourceNote().c_str());
    KestLog::NewLine();
    return true;
}

void KestFEP::Finalize()
{
    if (!s_block) return;
    KestLog::WriteHeading("KestFEPクラスの解放");
    if (s_block->candidates) KestMemory::FreeQuiet(s_block->candidates);
    s_block->candidates = nullptr;
    if (s_block->context) plat::ImeReleaseContext(s_block->mainWindow, s_block->context);
    s_block->context = nullptr;
    KestLog::NewLine();
    s_block = nullptr;
}

void KestFEP::OnChar(u32 code)
{
    if (!Context()) return;
    const u8 byte = static_cast<u8>(code);
    // Recorded before any filtering, so backspace and escape also replace an earlier Enter in what
    // GetStrings reports.
    s_block->lastChar = byte;
    // Control codes can be tested ahead of the trail flags because Shift-JIS trail bytes start at
    // 0x40.
    if (byte == 8) {
        DeleteLastChar();
        return;
    }
    if (byte == 27) return;
    // The trail byte of a two-byte character has its room already.
    if (s_awaitTrail) {
        s_awaitTrail = false;
        Store(byte);
        return;
    }
    if (s_dropTrail) {
        s_dropTrail = false;
        return;
    }
    if (SjisIsLeadByte(byte)) {
        // A two-byte character goes in whole or not at all.
        if (static_cast<u32>(s_block->length) + 2 > kTextLimit) {
            // The trail byte may equal an ASCII letter, so it has to be swallowed too or it would
            // be stored as a character of its own.
            s_dropTrail = true;
            return;
        }
        s_awaitTrail = true;
        Store(byte);
        return;
    }
    if (static_cast<u32>(s_block->length) >= kTextLimit) return;
    // Enter is stored as a line feed, while lastChar keeps 13.
    Store(byte == 13 ? 10 : byte);
}

// The result counts the terminator: 1 for an empty text, 0 without a context, when `out` is left
// untouched. `out` needs room for KEST_FEP_TEXT_SIZE bytes.
i32 KestFEP::GetText(char* out)
{
    if (!Context()) return 0;
    std::memcpy(out, s_block->text, s_block->length + 1);
    return s_block->length + 1;
}

void KestFEP::ClearText()
{
    if (!s_block) return;
    s_block->lastChar = 0;
    s_block->length = 0;
    std::memset(s_block->text, 0, sizeof s_block->text);
    s_awaitTrail = s_dropTrail = false;
}

void KestFEP::DeleteLastChar()
{
    if (!s_block || s_block->length <= 0) return;
    // Walk by characters to find where the last one starts.
    const u32 length = static_cast<u32>(s_block->length);
    // The walk starts at the front because a trail byte can have the value of a lead byte, so a
    // backward scan could not tell them apart. For 41 82 A0, `last` goes 0, then 1, and the length
    // becomes 1.
    u32 last = 0;
    for (u32 i = 0; i < length;) {
        last = i;
        // A lead byte still waiting for its trail counts as one byte and is removed alone.
        i += SjisIsLeadByte(static_cast<u8>(s_block->text[i])) && i + 1 < length ? 2 : 1;
    }
    std::memset(s_block->text + last, 0, length - last);
    s_block->length = static_cast<i32>(last);
    s_awaitTrail = s_dropTrail = false;
}

void* KestFEP::GetContext()
{
    return Context();
}

bool KestFEP::IsOpen()
{
    return Context() && plat::ImeIsOpen(Context());
}

bool KestFEP::NotifyIME(u32 action, u32 index, u32 value)
{
    return Context() && plat::ImeNotify(Context(), action, index, value);
}

// Builds the text as input mark, sentence marks, width, then script: conversion 0x19 with sentence
// 0x1 gives "Ｒ複全ひ". The text is written even when the status read fails; the result reports that
// read.
bool KestFEP::GetModeText(char* out)
{
    out[0] = 0;
    if (!Context()) return false;
    u32 conversion = 0, sentence = 0;
    const bool read = plat::ImeConversionStatus(Context(), &conversion, &sentence);
    if (!IsOpen() || (conversion & KEST_IME_NOCONVERSION)) {
        Append(out, "英数");
        return read;
    }
    if (conversion & KEST_IME_ROMAN) Append(out, "Ｒ");
    if (sentence & KEST_IME_CONVERSATION) Append(out, "連");
    if (sentence & KEST_IME_PLURALCLAUSE) Append(out, "複");
    if (sentence & KEST_IME_SINGLECONVERT) Append(out, "単");
    if (sentence & KEST_IME_AUTOMATIC) Append(out, "自");
    Append(out, (conversion & KEST_IME_FULLSHAPE) ? "全" : "半");
    // Tested before the native bit because katakana mode can carry both bits.
    if (conversion & KEST_IME_KATAKANA)
        Append(out, "カ");
    else if (conversion & KEST_IME_NATIVE)
        Append(out, "ひ");
    else
        Append(out, "英");
    return read;
}

// Returns the length plus one for the terminator, or 0 without a context; Update takes the one off
// again.
i32 KestFEP::GetCompositionString(char* out)
{
    out[0] = 0;
    if (!Context()) return 0;
    const u32 length = plat::ImeComposition(Context(), out, KEST_FEP_STRING_SIZE);
    return static_cast<i32>(length + 1);
}

i32 KestFEP::GetClauseEnd()
{
    if (!Context()) return 0;
    const std::vector<u32> clauses = plat::ImeClauses(Context());
    return clauses.size() >= 2 ? static_cast<i32>(clauses[1]) : 0;
}

i32 KestFEP::GetCursorPos()
{
    return Context() ? plat::ImeCursor(Context()) : 0;
}

i32 KestFEP::RefreshCandidates()
{
    if (!s_block) return 0;
    if (s_block->candidates) KestMemory::FreeQuiet(s_block->candidates);
    // Dropped before the new query, so any failure below leaves no list and the getters return 0
    // rather than old data.
    s_block->candidates = nullptr;
    if (!Context()) return 0;
    const u32 size = plat::ImeCandidateList(Context(), nullptr, 0);
    if (size < plat::kImeCandidateHeader) return 0;
    auto* list = static_cast<u8*>(KEST_ALLOC_QUIET_CLEAR(size));
    if (!list) return 0;
    // A different size means the list changed between the two calls, so it is discarded.
    if (plat::ImeCandidateList(Context(), list, size) != size) {
        KestMemory::FreeQuiet(list);
        return 0;
    }
    // The list's own size word must not claim more than was read.
    u32 own = 0;
    std::memcpy(&own, list, 4);
    if (own > size) std::memcpy(list, &size, 4);
    s_block->candidates = list;
    return static_cast<i32>(CandidateWord(kCandidateCount));
}

i32 KestFEP::GetCandidateSelection()
{
    return s_block && s_block->candidates ? static_cast<i32>(CandidateWord(kCandidateSelection)) : 0;
}

i32 KestFEP::GetCandidatePageStart()
{
    return s_block && s_block->candidates ? static_cast<i32>(CandidateWord(kCandidatePageStart)) : 0;
}

// The end is exclusive and cut to the count: start 9, page size 9 and 12 candidates give 12, not
// 18.
i32 KestFEP::GetCandidatePageEnd()
{
    if (!s_block || !s_block->candidates) return 0;
    const i32 count = static_cast<i32>(CandidateWord(kCandidateCount));
    const i32 end =
        static_cast<i32>(CandidateWord(kCandidatePageStart)) + static_cast<i32>(CandidateWord(kCandidatePageSize));
    return count < end ? count : end;
}

void KestFEP::GetCandidate(char* out, i32 index)
{
    out[0] = 0;
    if (!s_block || !s_block->candidates || index < 0) return;
    // Offsets come from the input method: each is checked against the list.
    const u32 size = CandidateWord(0);
    const u32 count = CandidateWord(kCandidateCount);
    // Computed in 64 bits so that a large index cannot wrap round to a small offset.
    const u64 slot = plat::kImeCandidateHeader + 4ull * static_cast<u32>(index);
    if (static_cast<u32>(index) >= count || slot + 4 > size) return;
    const u32 offset = CandidateWord(static_cast<u32>(slot));
    if (offset >= size) return;
    const char* text = reinterpret_cast<const char*>(s_block->candidates + offset);
    // The search for the terminator stops at the list's end, so an unterminated string is not read
    // past it.
    CopyText(out, KEST_FEP_STRING_SIZE, text, static_cast<u32>(strnlen(text, size - offset)));
}

void KestFEP::Update()
{
    if (!s_block) return;
    // Emptied first, so that losing the context shows empty strings instead of the last ones.
    s_block->mode[0] = s_block->textCopy[0] = s_block->head[0] = s_block->tail[0] = s_block->fifth[0] = 0;
    if (!Context()) return;
    i32 clauseEnd = GetClauseEnd();
    GetModeText(s_block->mode);
    CopyText(s_block->textCopy, KEST_FEP_STRING_SIZE, s_block->text, static_cast<u32>(s_block->length));
    char composition[KEST_FEP_STRING_SIZE];
    const i32 length = GetCompositionString(composition) - 1;
    // The clause end is the input method's word: keep it inside the composition.
    if (clauseEnd < 0) clauseEnd = 0;
    // With length 10 and clause end 4, head gets 4 bytes and its own terminator, tail the other 6
    // and the composition's terminator.
    if (clauseEnd > length) clauseEnd = length;
    std::memcpy(s_block->tail, composition + clauseEnd, length - clauseEnd + 1);
    std::memcpy(s_block->head, composition, clauseEnd);
    s_block->head[clauseEnd] = 0;
}

// Copies whole KEST_FEP_STRING_SIZE buffers, so each one given must be that large. The result
// stays true on repeated calls until another character arrives or ClearText runs.
bool KestFEP::GetStrings(char* mode, char* text, char* head, char* tail, char* fifth)
{
    if (!s_block) return false;
    const char* strings[] = {s_block->mode, s_block->textCopy, s_block->head, s_block->tail, s_block->fifth};
    char* outs[] = {mode, text, head, tail, fifth};
    for (int i = 0; i < 5; ++i) {
        if (outs[i]) std::memcpy(outs[i], strings[i], KEST_FEP_STRING_SIZE);
    }
    return s_block->lastChar == 13;
}

// Text entry: the window's character messages collected into one Shift-JIS
// text, and the input method's state (mode, composition, candidates) for a
// program that draws its own entry field.
#pragma once

#include "KestTypes.h"

inline constexpr u32 KEST_FEP_TEXT_SIZE = 2048;
inline constexpr u32 KEST_FEP_STRING_SIZE = 1024;

// Conversion mode bits of the input method.
inline constexpr u32 KEST_IME_NATIVE = 0x1;
inline constexpr u32 KEST_IME_KATAKANA = 0x2;
inline constexpr u32 KEST_IME_FULLSHAPE = 0x8;
inline constexpr u32 KEST_IME_ROMAN = 0x10;
inline constexpr u32 KEST_IME_NOCONVERSION = 0x100;
// Sentence mode bits. The input method framework's engines report the
// plural-clause, single-convert and automatic modes (as their segment
// modes); none reports a conversation mode.
inline constexpr u32 KEST_IME_PLURALCLAUSE = 0x1;
inline constexpr u32 KEST_IME_SINGLECONVERT = 0x2;
inline constexpr u32 KEST_IME_AUTOMATIC = 0x4;
inline constexpr u32 KEST_IME_CONVERSATION = 0x8;

struct KestFEPBlock {
    KestOsHandle mainWindow;
    void* context;
    u8* candidates;
    char text[KEST_FEP_TEXT_SIZE];
    i32 length;
    u8 lastChar;
    char mode[KEST_FEP_STRING_SIZE];
    char textCopy[KEST_FEP_STRING_SIZE];
    char head[KEST_FEP_STRING_SIZE];
    char tail[KEST_FEP_STRING_SIZE];
    char fifth[KEST_FEP_STRING_SIZE];
};

class KestFEP {
public:
    static bool Initialize(KestFEPBlock* block);
    static void Finalize();

    // The window procedure's forward of every character message.
    static void OnChar(u32 code);
    static i32 GetText(char* out);
    static void ClearText();
    static void DeleteLastChar();

    static void* GetContext();
    static bool IsOpen();
    static bool NotifyIME(u32 action, u32 index, u32 value);
    static bool GetModeText(char* out);
    static i32 GetCompositionString(char* out);
    static i32 GetClauseEnd();
    static i32 GetCursorPos();

    static i32 RefreshCandidates();
    static i32 GetCandidateSelection();
    static i32 GetCandidatePageStart();
    static i32 GetCandidatePageEnd();
    static void GetCandidate(char* out, i32 index);

    static void Update();
    // Copies the strings whose buffer is given; true right after an Enter.
    static bool GetStrings(char* mode, char* text, char* head, char* tail, char* fifth);
};

// Shift-JIS (code page 932) text and path functions. None of them
// allocates, logs or fails; destinations are the caller's buffers.
//
// A lead byte followed by the terminating zero ends the text: no walker
// reads past the zero, even in damaged text.
#pragma once

#include "KestTypes.h"

bool SjisIsLeadByte(u8 byte);
bool SjisIsHalfKana(u8 byte);

u16 SjisGetCode(const char* text);
i32 SjisGetChar(const char* text, u16* code);
char* SjisSetCode(u16 code, char* destination);

i32 SjisGetToken(char delimiter, const char* source, char* destination);
i32 SjisGetTokenBetween(char opening, char closing, const char* source, char* destination);
i32 ParseNumber(const char* text, i32* value);

i32 SjisHalfKanaToFull(const char* source, char* destination);
void SjisToFullWidth(const char* source, char* destination);

// Two-byte code conversions; destination and source are two bytes each.
void JisToEuc(u8* destination, const u8* source);
void EucToJis(u8* destination, const u8* source);
void JisToSjis(u8* destination, const u8* source);
void SjisToJis(u8* destination, const u8* source);
void EucToSjis(u8* destination, const u8* source);
void SjisToEuc(u8* destination, const u8* source);

// The key form of an archive path: a-z upper-cased, '/' made '\\'.
// The destination holds KEST_PATH_SIZE bytes; a longer path is cut there.
inline constexpr u32 KEST_PATH_SIZE = 256;
void PathNormalize(char* destination, const char* source);

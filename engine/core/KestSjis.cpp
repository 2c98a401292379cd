// Shift-JIS text functions.
#include "KestSjis.h"

namespace {

// Full-width forms of the single bytes 0x20-0x7E and 0xA1-0xDF.
const char* const kWideAscii =
    "　！”＃＄％＆’（）＊＋、－．／０１２３４５６７８９：；＜＝＞？＠ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯ"
    "ＰＱＲＳＴＵＶＷＸＹＺ［￥］＾＿‘ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚ｛｜｝～";
const char* const kWideKana =
    "。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホ"
    "マミムメモヤユヨラリルレロワン゛゜";

constexpr u16 kFullSpace = 0x8140;
constexpr u16 kMiddleDot = 0x8145;
constexpr u16 kLetterU = 0x8345;
constexpr u16 kLetterVu = 0x8394;
constexpr u8 kVoiced = 0xDE;
constexpr u8 kSemiVoiced = 0xDF;

// Two bytes make one character, so both tables must be compiled as Shift-JIS. Index 21 of the kana
// (byte 0xB6) gives 0x834A.
u16 CodeAt(const char* text, int index)
{
    const auto* p = reinterpret_cast<const u8*>(text) + index * 2;
    return static_cast<u16>((p[0] << 8) | p[1]);
}

// Every byte gets some two-byte code; one outside both tables becomes a middle dot (0x7F, 0x80) or
// a full-width space.
u16 FullWidthOf(u8 byte)
{
    if (byte >= 0x20 && byte <= 0x7E) return CodeAt(kWideAscii, byte - 0x20);
    if (byte >= 0xA1 && byte <= 0xDF) return CodeAt(kWideKana, byte - 0xA1);
    if (byte == 0x7F || byte == 0x80) return kMiddleDot;
    return kFullSpace;
}

// Bytes of the character at text: 2 for a lead byte with its trail byte,
// 1 otherwise (a lead byte right before the terminator stands alone).
int CharLength(const char* text)
{
    return (SjisIsLeadByte(static_cast<u8>(text[0])) && text[1] != 0) ? 2 : 1;
}

// Returns the index just past the closing byte, or that of the terminating zero when the text ends
// first.
i32 CopyToken(char closing, const char* source, i32 start, char* destination)
{
    i32 i = start;
    i32 out = 0;
    while (source[i] != 0 && source[i] != closing) {
        // Whole characters are copied, so a trail byte equal to the closing byte, such as 0x5C,
        // does not end the token.
        const int n = CharLength(source + i);
        for (int k = 0; k < n; ++k) destination[out++] = source[i++];
    }
    destination[out] = 0;
    return source[i] == closing ? i + 1 : i;
}

// When the byte is absent the result is the index of the terminating zero, from which CopyToken
// yields an empty token.
i32 FindByte(char c, const char* source)
{
    i32 i = 0;
    while (source[i] != 0 && source[i] != c) ++i;
    return source[i] == c ? i + 1 : i;
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

u32 HexValue(char c)
{
    if (c >= '0' && c <= '9') return static_cast<u32>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<u32>(c - 'a' + 10);
    return static_cast<u32>(c - 'A' + 10);
}

}  // namespace

bool SjisIsLeadByte(u8 byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFE);
}

// Starts at 0xA6, so the half-width punctuation 0xA1-0xA5 is not counted, though FullWidthOf
// converts it.
bool SjisIsHalfKana(u8 byte)
{
    return byte >= 0xA6 && byte <= 0xDF;
}

u16 SjisGetCode(const char* text)
{
    u16 code;
    SjisGetChar(text, &code);
    return code;
}

// Returns the bytes used. At the end of the text it still returns 1, with code 0, so a loop must
// test for the zero before advancing.
i32 SjisGetChar(const char* text, u16* code)
{
    const auto* p = reinterpret_cast<const u8*>(text);
    if (CharLength(text) == 2) {
        *code = static_cast<u16>((p[0] << 8) | p[1]);
        return 2;
    }
    *code = p[0];
    return 1;
}

// The high byte alone decides the length; if it is no lead byte it is dropped. The destination
// needs up to three bytes.
char* SjisSetCode(u16 code, char* destination)
{
    const u8 high = static_cast<u8>(code >> 8);
    if (SjisIsLeadByte(high)) {
        destination[0] = static_cast<char>(high);
        destination[1] = static_cast<char>(code & 0xFF);
        destination[2] = 0;
    } else {
        destination[0] = static_cast<char>(code & 0xFF);
        destination[1] = 0;
    }
    return destination;
}

// The token lies between the first and second delimiter: "a,b,c" with ',' gives "b" and returns 4.
i32 SjisGetToken(char delimiter, const char* source, char* destination)
{
    return CopyToken(delimiter, source, FindByte(delimiter, source), destination);
}

i32 SjisGetTokenBetween(char opening, char closing, const char* source, char* destination)
{
    return CopyToken(closing, source, FindByte(opening, source), destination);
}

// Skips to the first '-' or hex digit and returns the index after the number. Text with neither
// gives 0.
i32 ParseNumber(const char* text, i32* value)
{
    i32 i = 0;
    while (text[i] != 0 && text[i] != '-' && !IsHexDigit(text[i])) ++i;
    // The zero test comes first so that text[i + 1] is not read past the end. "0x1F" gives 31 and
    // returns 4.
    if (text[i] != 0 && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        i += 2;
        u32 v = 0;
        while (IsHexDigit(text[i])) v = v * 16 + HexValue(text[i++]);
        *value = static_cast<i32>(v);
        return i;
    }
    bool negative = false;
    if (text[i] == '-') {
        negative = true;
        ++i;
    }
    // Unsigned arithmetic makes too many digits wrap instead of overflowing a signed value, and
    // lets -2147483648 come out exactly.
    u32 v = 0;
    while (text[i] >= '0' && text[i] <= '9') v = v * 10 + static_cast<u32>(text[i++] - '0');
    *value = static_cast<i32>(negative ? 0u - v : v);
    return i;
}

// Returns the source bytes used, 2 when a sound mark is merged into the character. Writes three
// bytes, the zero included.
i32 SjisHalfKanaToFull(const char* source, char* destination)
{
    u16 code = FullWidthOf(static_cast<u8>(source[0]));
    i32 used = 1;
    if (source[0] != 0) {
        const u8 next = static_cast<u8>(source[1]);
        if (next == kVoiced) {
            // Voiced kana follow their plain form: 0x834A becomes 0x834B. U is the exception,
            // since the next code is the small E.
            code = (code == kLetterU) ? kLetterVu : static_cast<u16>(code + 1);
            used = 2;
        } else if (next == kSemiVoiced) {
            code = static_cast<u16>(code + 2);
            used = 2;
        }
    }
    destination[0] = static_cast<char>(code >> 8);
    destination[1] = static_cast<char>(code & 0xFF);
    destination[2] = 0;
    return used;
}

// Each source byte can grow to two, so the destination needs twice the source length plus one.
void SjisToFullWidth(const char* source, char* destination)
{
    i32 in = 0;
    i32 out = 0;
    while (source[in] != 0) {
        if (CharLength(source + in) == 2) {
            destination[out++] = source[in++];
            destination[out++] = source[in++];
        } else {
            in += SjisHalfKanaToFull(source + in, destination + out);
            out += 2;
        }
    }
    destination[out] = 0;
}

void JisToEuc(u8* destination, const u8* source)
{
    destination[0] = static_cast<u8>(source[0] + 0x80);
    destination[1] = static_cast<u8>(source[1] + 0x80);
}

// Adding 0x80 twice wraps a byte back to itself, so the same addition also undoes it: 0xB0 becomes
// 0x30.
void EucToJis(u8* destination, const u8* source)
{
    JisToEuc(destination, source);
}

// Two JIS rows share one lead byte, the odd row taking the lower trail bytes. 0x3021 becomes
// 0x889F. Reading the source first lets both pointers be the same.
void JisToSjis(u8* destination, const u8* source)
{
    const u8 j1 = source[0];
    const u8 j2 = source[1];
    u8 s1 = static_cast<u8>(((j1 + 1) >> 1) + 0x70);
    // Jumps over 0xA0-0xDF, which holds the single-byte kana.
    if (s1 >= 0xA0) s1 = static_cast<u8>(s1 + 0x40);
    u8 s2 = static_cast<u8>((j1 & 1) ? j2 + 0x1F : j2 + 0x7D);
    // 0x7F is not used as a trail byte, so those from there on move up by one.
    if (s2 >= 0x7F) s2 = static_cast<u8>(s2 + 1);
    destination[0] = s1;
    destination[1] = s2;
}

void SjisToJis(u8* destination, const u8* source)
{
    // Both gaps that JisToSjis leaves are closed first, so that the row arithmetic below runs on
    // continuous values.
    const u8 c1 = static_cast<u8>(source[0] >= 0xE0 ? source[0] - 0x40 : source[0]);
    const u8 c2 = static_cast<u8>(source[1] >= 0x80 ? source[1] - 1 : source[1]);
    // With the gap closed, an odd row ends at 0x9D and an even row starts at 0x9E: 0x889F gives
    // 0x3021.
    if (c2 >= 0x9E) {
        destination[0] = static_cast<u8>((c1 - 0x70) * 2);
        destination[1] = static_cast<u8>(c2 - 0x7D);
    } else {
        destination[0] = static_cast<u8>((c1 - 0x70) * 2 - 1);
        destination[1] = static_cast<u8>(c2 - 0x1F);
    }
}

void EucToSjis(u8* destination, const u8* source)
{
    const u8 jis[2] = {static_cast<u8>(source[0] - 0x80), static_cast<u8>(source[1] - 0x80)};
    JisToSjis(destination, jis);
}

void SjisToEuc(u8* destination, const u8* source)
{
    SjisToJis(destination, source);
    destination[0] = static_cast<u8>(destination[0] + 0x80);
    destination[1] = static_cast<u8>(destination[1] + 0x80);
}

void PathNormalize(char* destination, const char* source)
{
    u32 out = 0;
    u32 in = 0;
    while (source[in] != 0) {
        const int n = CharLength(source + in);
        // One byte stays free for the zero, and a two-byte character that would only half fit is
        // left out whole.
        if (out + n > KEST_PATH_SIZE - 1) break;  // cut a path that does not fit
        // Copied untouched, because a trail byte can have the value of a lower-case letter.
        if (n == 2) {
            destination[out++] = source[in++];
            destination[out++] = source[in++];
            continue;
        }
        char c = source[in++];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c == '/') c = '\\';
        destination[out++] = c;
    }
    destination[out] = 0;
}

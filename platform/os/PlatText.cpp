#include "platform/os/PlatText.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

namespace plat {
namespace {

// How many bytes an input that iconv refused gives up for its one '?'.
using SkipRule = std::size_t (*)(const char* at, std::size_t left);

std::size_t OneByte(const char*, std::size_t)
{
    return 1;
}

// A whole well-formed UTF-8 character (one that has no form in code page
// 932) is one '?'; a byte that starts no well-formed character is one too.
std::size_t OneUtf8Character(const char* at, std::size_t left)
{
    const unsigned char c = static_cast<unsigned char>(at[0]);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    std::uint32_t least = 0;
    if (c >= 0xC2 && c < 0xE0) {
        n = 2, cp = c & 0x1F, least = 0x80;
    } else if (c >= 0xE0 && c < 0xF0) {
        n = 3, cp = c & 0x0F, least = 0x800;
    } else if (c >= 0xF0 && c < 0xF5) {
        n = 4, cp = c & 0x07, least = 0x10000;
    }
    if (n == 0 || n > left) return 1;
    for (std::size_t k = 1; k < n; ++k) {
        const unsigned char t = static_cast<unsigned char>(at[k]);
        if ((t & 0xC0) != 0x80) return 1;
        cp = (cp << 6) | (t & 0x3F);
    }
    const bool surrogate = cp >= 0xD800 && cp < 0xE000;
    return cp < least || cp > 0x10FFFF || surrogate ? 1 : n;
}

// One conversion through iconv; what iconv refuses is replaced by '?' and
// skipped by the rule, so the result is always usable text.
std::string Convert(const char* to, const char* from, std::string_view in, SkipRule skipOnError)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
    std::string out;
    out.resize(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    while (srcLeft > 0) {
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) {
            const std::size_t used = out.size() - dstLeft;
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dstLeft = out.size() - used;
            continue;
        }
        // EILSEQ or EINVAL: replace the character and go on.
        if (dstLeft == 0) {
            const std::size_t used = out.size();
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dstLeft = out.size() - used;
        }
        *dst++ = '?';
        --dstLeft;
        const std::size_t skip = skipOnError(src, srcLeft);
        src += skip;
        srcLeft -= skip;
    }
    out.resize(out.size() - dstLeft);
    iconv_close(cd);
    return out;
}

// UTF-16 of UTF-8 as iconv writes it, a character above the first plane
// as a surrogate pair.
std::u16string Utf16FromUtf8(std::string_view utf8)
{
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        std::uint32_t cp = c;
        std::size_t n = 1;
        if (c >= 0xF0) {
            cp = c & 0x07;
            n = 4;
        } else if (c >= 0xE0) {
            cp = c & 0x0F;
            n = 3;
        } else if (c >= 0xC0) {
            cp = c & 0x1F;
            n = 2;
        }
        for (std::size_t k = 1; k < n && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
        i += n;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// UTF-8 of zero-terminated UTF-16, a surrogate pair as one character. A
// lone surrogate is written as the three bytes its number would take,
// which the conversion to code page 932 then refuses byte by byte.
std::string Utf8FromUtf16(const char16_t* utf16)
{
    std::string utf8;
    for (const char16_t* w = utf16; w && *w; ++w) {
        std::uint32_t cp = *w;
        if (cp >= 0xD800 && cp < 0xDC00 && w[1] >= 0xDC00 && w[1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (w[1] - 0xDC00);
            ++w;
        }
        if (cp < 0x80) {
            utf8.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            utf8.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            utf8.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            utf8.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            utf8.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            utf8.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return utf8;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view sjis)
{
    return Convert("UTF-8", "CP932", sjis, OneByte);
}

std::string Utf8ToCp932(std::string_view utf8)
{
    return Convert("CP932", "UTF-8", utf8, OneUtf8Character);
}

std::u16string Cp932ToUtf16(const char* sjis)
{
    return Utf16FromUtf8(Cp932ToUtf8(sjis ? sjis : ""));
}

std::string Utf16ToCp932(const char16_t* utf16)
{
    return Convert("CP932", "UTF-8", Utf8FromUtf16(utf16), OneByte);
}

}  // namespace plat

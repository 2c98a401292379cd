// Conversion between the engine's Shift-JIS (code page 932) and the UTF-8
// the OS speaks, or the UTF-16 of the session protocol's names. Used only
// at the OS boundary and on the wire.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// A character that has no form in the other encoding becomes one '?', as
// does every byte that starts no character.
std::string Cp932ToUtf8(std::string_view sjis);
std::string Utf8ToCp932(std::string_view utf8);

// The same through UTF-8, for zero-terminated text (null: none). UTF-16
// with no form in code page 932 gives a '?' for every byte its UTF-8 form
// takes: three for a lone surrogate, four for a pair, as many as the
// session layer has always put on the wire for such a name.
std::u16string Cp932ToUtf16(const char* sjis);
std::string Utf16ToCp932(const char16_t* utf16);

}  // namespace plat

// Conversion between the engine's Shift-JIS (code page 932) and the UTF-8
// the OS speaks. Used only at the OS boundary.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// Characters that have no form in the other encoding become '?'.
std::string Cp932ToUtf8(std::string_view sjis);
std::string Utf8ToCp932(std::string_view utf8);

}  // namespace plat

// The code generator's machine code, out of the resident memory while it
// idles.
//
// Mesa's software rasteriser links the code generator's library (LLVM),
// whose machine code the process touches while it makes the code of a new
// combination of states, 50 MB of it and more resident once the warm-up
// has made every listed one. Play makes none (the warm-up made them all),
// so those pages only hold memory. A page of a library's code is never
// written: the process can let go of it at once, and one touched again is
// mapped back from the system's file cache on its first use (a minor page
// fault, in a frame that makes code anyway, tens of ms already).
#pragma once

#include <cstddef>
#include <string>

namespace plat::gl {

// Lets go of the resident pages of the executable mappings of the files
// whose path holds `library`; returns the bytes of those mappings.
std::size_t GlDropIdleCode(const std::string& library = "libLLVM");

}  // namespace plat::gl

// Starting one engine manager in a test, as the boot starts it: its
// Initialize gets its own block of the work area, found through the
// engine's block lookup (KestWorkAreaBlock), so a test names the class and
// never the work area's layout.
//
//     ASSERT_TRUE(KestStartManager(KestTexture::Initialize));
#pragma once

#include "KestSystemBlock.h"

// False when no work area is reserved or the class's Initialize fails.
template <class Block>
bool KestStartManager(bool (*initialize)(Block*))
{
    Block* block = KestWorkAreaBlock<Block>();
    return block && initialize(block);
}

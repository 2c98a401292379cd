// The line buffers are the shared 2D buffer body (KestPointBuffer.h) with
// the line traits; this file holds the one instance of it.
#include "KestLine.h"

template class KestPointBuffer<KestLineTraits>;

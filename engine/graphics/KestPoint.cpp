// The point buffers are the shared 2D buffer body (KestPointBuffer.h) with
// the point traits; this file holds the one instance of it.
#include "KestPoint.h"

template class KestPointBuffer<KestPointTraits>;

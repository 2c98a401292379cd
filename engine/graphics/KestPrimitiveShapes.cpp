// The shapes of the batched 2D buffers: triangles, squares, circles, rings,
// cylinders and the screen wipes, each built from a few parameters and
// handed to KestPrimitive::Push.
#include "KestPrimitive.h"

// One name, given on the command line, taken from the platform namespace
// by a file that includes the platform seam and nothing else.
#include "KestPlatformSeam.h"

using plat::KEST_PROBE_NAME;

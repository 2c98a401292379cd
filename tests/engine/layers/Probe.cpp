// One header, named on the command line, compiled with a layer's include path.
#include KEST_PROBE_HEADER

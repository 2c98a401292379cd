/* A stand-in for a system library that keeps a block for itself and is
   unloaded before the program ends, as a GL driver is: the leak check's
   suppressions name it (lsan.supp). Built without frame pointers, as such
   libraries are, so the leak check's fast unwinder sees little more than
   its own frame. */
#include <stdlib.h>
#include <string.h>

static void* volatile kest_leak_probe_sink;

int kest_leak_probe_lose(void)
{
    char* block = realloc(NULL, 128);
    if (!block) return 0;
    memset(block, 1, 128);
    kest_leak_probe_sink = block;
    kest_leak_probe_sink = NULL;
    return 1;
}

// The program entry. The engine that owns the process is being built up
// class by class; until its main exists the program only says so.
#include <cstdio>

int main()
{
    std::puts("ORVELLIS: the engine's start-up is not built yet; the libraries and tests are.");
    return 0;
}

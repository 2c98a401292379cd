// A recursive critical section that can live in zero-filled memory: it is
// usable only between Init and Delete, like the engine expects of its locks.
#pragma once

#include <pthread.h>

namespace plat {

struct CriticalSection {
    pthread_mutex_t mutex;
    int ready;
};

void InitCriticalSection(CriticalSection* cs);
void EnterCriticalSection(CriticalSection* cs);
void LeaveCriticalSection(CriticalSection* cs);
void DeleteCriticalSection(CriticalSection* cs);

// Holds a critical section for one scope.
class CriticalSectionGuard {
public:
    explicit CriticalSectionGuard(CriticalSection* cs) : cs_(cs) { EnterCriticalSection(cs_); }
    ~CriticalSectionGuard() { LeaveCriticalSection(cs_); }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

private:
    CriticalSection* cs_;
};

}  // namespace plat

/*
 * The ready flag gates the other calls, so Enter, Leave and Delete do nothing on zero-filled or
 * already deleted memory.
 */
#include "platform/os/PlatLock.h"

namespace plat {

void InitCriticalSection(CriticalSection* cs)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // A thread holding the lock may enter again; each Enter needs its own Leave.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&cs->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    cs->ready = 1;
}

void EnterCriticalSection(CriticalSection* cs)
{
    if (cs->ready) pthread_mutex_lock(&cs->mutex);
}

void LeaveCriticalSection(CriticalSection* cs)
{
    if (cs->ready) pthread_mutex_unlock(&cs->mutex);
}

void DeleteCriticalSection(CriticalSection* cs)
{
    if (!cs->ready) return;
    pthread_mutex_destroy(&cs->mutex);
    cs->ready = 0;
}

}  // namespace plat

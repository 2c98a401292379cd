// What the engine and the Ogg Vorbis driver library hand each other: the
// six exports the engine looks up, the two memory callbacks, and the
// instance the driver makes for each sound (its first member points at a
// table of eight operations, each taking the instance).
#pragma once

#include <cstdint>

namespace plat {
class SoundDevice;
}

struct KestOggInstance;

struct KestOggOperations {
    int (*isPlaying)(KestOggInstance* self);
    void (*play)(KestOggInstance* self);
    void (*loopPlay)(KestOggInstance* self);
    void (*stop)(KestOggInstance* self);
    void (*pause)(KestOggInstance* self);
    void (*setVolume)(KestOggInstance* self, float percent);
    void (*setPan)(KestOggInstance* self, float pan);
    void (*release)(KestOggInstance* self);
};

struct KestOggInstance {
    const KestOggOperations* operations;
};

using KestDriverAlloc = void* (*)(std::uint32_t size, const char* file, std::uint32_t line);
using KestDriverFree = void (*)(void* block);

extern "C" {
using KestOggInitialize = int (*)(std::uint32_t reserved, plat::SoundDevice** device, KestDriverAlloc alloc,
                                  KestDriverFree free);
using KestOggUninitialize = void (*)();
using KestOggCreateFromFile = KestOggInstance* (*)(const char* path, std::uint32_t stream);
using KestOggCreateFromMemory = KestOggInstance* (*)(const void* image, std::uint32_t size);
using KestOggCreateFromHandle = KestOggInstance* (*)(int osHandle, std::uint32_t start, std::uint32_t size,
                                                     std::uint32_t stream);
using KestOggGetLastError = std::uint32_t (*)();
}

// Calls into a class after its end. The engine frees the work area, and
// with it every class's block, when it ends; a holder that releases late
// must find no class there. The check ends the class, fills its block with
// garbage as freed memory may hold, makes each call (which must read
// nothing of the block and write none of its lines) and puts the block
// back for the fixture's own end.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>

struct KestLateCall {
    const char* line;  // the line the call writes on a running class, or null
    void (*call)();
};

struct KestEndedClass {
    void (*end)();
    void* block;
    size_t size;
    std::initializer_list<KestLateCall> calls;
};

// log: the log's text now (the fixture has opened it).
inline void KestExpectLateCallsDoNothing(const KestEndedClass& ended, const std::function<std::string()>& log)
{
    ended.end();
    const std::string kept(static_cast<const char*>(ended.block), ended.size);
    std::memset(ended.block, 0xA5, ended.size);
    for (const KestLateCall& c : ended.calls) {
        const size_t before = log().size();
        c.call();
        if (c.line) {
            EXPECT_EQ(log().find(c.line, before), std::string::npos) << c.line;
        }
    }
    std::memcpy(ended.block, kept.data(), ended.size);
}

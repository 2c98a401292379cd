// label: game
// The boss runner on a table of three phases: each frame runs the current
// phase's move; in the frame its end holds, the next phase's entry runs
// after it and that phase's first move in the next frame; the last phase
// lasts; a number outside the table does nothing.
#include <gtest/gtest.h>

#include <string>

#include "Boss.h"

namespace {

std::string g_log;
bool g_end = false;

const BossPhase kPhases[] = {
    {"first", nullptr, [] { g_log += "m0 "; }, [] { return g_end; }},
    {"second", [] { g_log += "e1 "; }, [] { g_log += "m1 "; }, [] { return g_end; }},
    {"last", [] { g_log += "e2 "; }, [] { g_log += "m2 "; }, nullptr},
};

TEST(BossRunner, EachPhaseRunsUntilItsEndThenTheNextBeginsInTheSameFrame)
{
    struct Frame {
        bool end;
        const char* log;
        i32 phaseAfter;
    };
    const Frame frames[] = {
        {false, "m0 ", 0}, {true, "m0 e1 ", 1}, {false, "m1 ", 1}, {true, "m1 e2 ", 2}, {true, "m2 ", 2},
    };
    i32 phase = 0;
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.log);
        g_log.clear();
        g_end = f.end;
        Boss_Run(kPhases, &phase);
        EXPECT_EQ(g_log, f.log);
        EXPECT_EQ(phase, f.phaseAfter);
    }
    for (i32 outside : {-1, 3}) {
        g_log.clear();
        phase = outside;
        Boss_Run(kPhases, &phase);
        EXPECT_EQ(g_log, "");
        EXPECT_EQ(phase, outside);
    }
}

}  // namespace

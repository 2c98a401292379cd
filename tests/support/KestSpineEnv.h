// Fixtures for tests of the engine's run: headless windows, boxes answered
// at once, the virtual clock, and a fresh script and call records.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KestTestEnv.h"

// Puts the platform's window part, boxes, script and start-up records in
// their test state; call from SetUp.
void KestSpine_ResetPlatform();
// The captions and texts of the boxes shown so far, as "caption: text" (Shift-JIS).
std::vector<std::string> KestSpine_Boxes();
// The headings of a log's body, in order (Shift-JIS).
std::vector<std::string> KestSpine_Headings(const std::string& logBody);

// A work area with a heap and a log, and the platform in its test state.
class KestSpineEnv : public KestTestEnv {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Fixtures for engine tests.
//
// KestWorkAreaEnv: a zero-filled work area with the defaults written, its
// module folder pointed at a fresh temporary folder (also the current
// directory), the memory class started without a heap. KestTestEnv adds a 16 MiB engine heap in debug mode.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "KestTypes.h"

class KestWorkAreaEnv : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Names and opens the log "<name>.html" in the module folder.
    void StartLog(const char* name = "test");
    // The log file's bytes as they are on disk now (Shift-JIS, CR LF).
    std::string ReadLog() const;
    // The log's bytes after its head: only what the entries wrote.
    std::string ReadLogBody() const;

    // The temporary folder as an OS path, and a path inside it.
    const std::string& TempDir() const { return tempDir_; }
    std::string TempPath(const std::string& name) const { return tempDir_ + "/" + name; }
    // Writes a file (OS path relative to the temporary folder).
    void WriteFile(const std::string& name, const std::string& bytes) const;
    std::string ReadFile(const std::string& name) const;

private:
    std::string tempDir_;
    std::string logName_;
};

class KestTestEnv : public KestWorkAreaEnv {
protected:
    static constexpr u32 kHeapSize = 16u << 20;
    void SetUp() override;
};

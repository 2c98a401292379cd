/*
 * Builds and removes the surroundings of an engine test: the work area, a temporary module folder,
 * the memory class and, in the derived fixture, a heap. The work area comes first because the
 * folder's name is stored inside it, and teardown releases it only after the memory class and the
 * log are done with it. The file helpers resolve names against the same temporary folder, so the
 * log is read back from there.
 */
#include "KestTestEnv.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "KestLog.h"
#include "KestManagerStart.h"
#include "KestMemory.h"
#include "KestSystem.h"
#include "KestSystemBlock.h"
#include "platform/os/PlatPath.h"

void KestWorkAreaEnv::SetUp()
{
    ASSERT_TRUE(KestSystem::ReserveWorkArea());
    KestSystem::WriteDefaults(nullptr);
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/kest-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    tempDir_ = pattern;
    const std::string folder = plat::ToEnginePath(tempDir_);
    std::snprintf(g_system->moduleFolder, sizeof g_system->moduleFolder, "%s", folder.c_str());
    KestSystem::ResetCurrentDirectory();
    // The memory class starts as the boot starts it, without a heap until
    // a fixture asks for one.
    ASSERT_TRUE(KestStartManager(KestMemory::Initialize));
}

void KestWorkAreaEnv::TearDown()
{
    KestMemory::Finalize();
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so the work area may not exist
    // here, and the folder's name below may still be empty.
    if (g_system) KestLog::Close();
    KestSystem::ReleaseWorkArea();
    if (!tempDir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(tempDir_, ignored);
    }
}

void KestWorkAreaEnv::StartLog(const char* name)
{
    logName_ = std::string(name) + ".html";
    KestLog::SetLogFile(name);
    KestLog::Open();
    ASSERT_TRUE(KestLog::IsOpen());
}

std::string KestWorkAreaEnv::ReadLog() const
{
    return ReadFile(logName_);
}

std::string KestWorkAreaEnv::ReadLogBody() const
{
    const std::string log = ReadLog();
    const std::string bodyTag = "alink=\"#444444\">\r\n";
    const std::size_t at = log.find(bodyTag);
    // A log without the body tag comes back whole, so a failed comparison shows what was there.
    return at == std::string::npos ? log : log.substr(at + bodyTag.size());
}

void KestWorkAreaEnv::WriteFile(const std::string& name, const std::string& bytes) const
{
    const std::filesystem::path path = TempPath(name);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string KestWorkAreaEnv::ReadFile(const std::string& name) const
{
    std::ifstream in(TempPath(name), std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

void KestTestEnv::SetUp()
{
    KestWorkAreaEnv::SetUp();
    ASSERT_TRUE(KestMemory::SetWorkArea(kHeapSize, true));
}


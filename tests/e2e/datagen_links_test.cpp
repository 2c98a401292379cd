// label: data
// The generator in an output folder shared with others: a link planted at
// a name it writes, the file's own or the temporary it writes first, is
// replaced by the new file and never written through.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "KestToolRun.h"

namespace fs = std::filesystem;

namespace {

const char* const kKept = "keep me";

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One step of the generator and one file of each kind it writes.
struct Output {
    const char* step;
    const char* file;  // below the output folder
};

const Output kOutputs[] = {
    {"sprites", "data/texture/Chip1.png"}, {"archives", "data/texture/Shade.kag"}, {"sounds", "data/sound/Cursor.wav"},
    {"music", "data/sound/Title.ogg"},     {"models", "data/model/Warning.x"},     {"tables", "ed/Stage1.emd"},
};

TEST(DataGeneratorLinks, ALinkAtAnyNameItWritesIsReplacedNotWrittenThrough)
{
    const fs::path scratch = fs::temp_directory_path() / ("datagen-links-" + std::to_string(getpid()));
    fs::remove_all(scratch);
    // Every step runs in a folder of its own, all at once: the music alone
    // takes most of the time.
    std::vector<KestToolRun> runs(std::size(kOutputs));
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < std::size(kOutputs); ++i) {
        const Output& o = kOutputs[i];
        const fs::path out = scratch / o.step;
        const fs::path victim = scratch / (std::string(o.step) + "-victim");
        fs::create_directories(fs::path(out / o.file).parent_path());
        std::ofstream(victim) << kKept;
        // The file's name, the temporary a plain writer would use, and the
        // archive the run packs at its end, with its temporary.
        for (const std::string& name : {std::string(o.file), std::string(o.file) + ".part", std::string("data.bin"),
                                        std::string("data.bin.part")})
            fs::create_symlink(victim, out / name);
        threads.emplace_back(
            [&runs, i, out, o] { runs[i] = KestRunProgram("datagen", out.string() + " --only " + o.step); });
    }
    for (std::thread& t : threads) t.join();

    for (std::size_t i = 0; i < std::size(kOutputs); ++i) {
        const Output& o = kOutputs[i];
        SCOPED_TRACE(o.file);
        const fs::path out = scratch / o.step;
        EXPECT_EQ(runs[i].status, 0) << runs[i].out;
        const std::string victim = ReadText(scratch / (std::string(o.step) + "-victim"));
        EXPECT_TRUE(victim == kKept) << "written through a link: the file it points at holds " << victim.size()
                                     << " bytes";
        for (const fs::path& written : {out / o.file, out / "data.bin"}) {
            const fs::file_status status = fs::symlink_status(written);
            EXPECT_TRUE(fs::is_regular_file(status)) << written << " is still a link";
            std::error_code ec;
            EXPECT_GT(fs::file_size(written, ec), 0u) << written;
        }
    }
    fs::remove_all(scratch);
}

}  // namespace

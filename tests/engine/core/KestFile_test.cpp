// label: files
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "KestFileFixture.h"
#include "KestLateCalls.h"
#include "KestLog.h"
#include "KestManagerStart.h"
#include "KestWorkArea.h"
#include "platform/os/PlatPath.h"

// Runs the file layer against real files in a temporary folder and compares what comes back with
// known bytes. Tests that only need lookups derive from this fixture, which lays out loose files
// and a pack with overlapping names, so the text that arrives tells which place won. The other
// tests start from the bare base fixture and write their own files. Settings, the temporary-copy
// counter, the heap and the log are shared manager state, so folders are set before a lookup and
// the log is started before messages are read back. The last test ends the managers one by one.
class KestFileLookup : public KestFileEnv {
protected:
    void SetUp() override
    {
        KestFileEnv::SetUp();
        // This name exists loose and in the pack with different text, so a result of "loose both"
        // or "pack both" shows which source answered first.
        WriteFile("data/both.txt", "loose both");
        WriteFile("data/texture/a.png", "loose texture a");
        // Lies beside the data folder, not in it, so only the step that tries the name without any
        // folder can reach it.
        WriteFile("bare.txt", "bare");
        // What the OS makes of a lead byte before '/': a folder "?".
        WriteFile("data/?/x.txt", "x");
        // Stored packed: loading has to give back the 200 letters, while a stream opened on the
        // same file shows the stored bytes, beginning with the magic.
        WriteFile("data/packed.txt", LzssOf(std::string(200, 'z')));
        // These two names differ only in letter case, so the fixture needs a case-sensitive file
        // system. On another kind the next write would replace this file, and the rows that tell
        // the spellings apart would lose their meaning.
        WriteFile("data/texture/Case.PNG", "loose upper case");
        WriteFile("data/texture/case.png", "loose lower case");
        // The pack sits next to the data folder, and its keys are relative to that folder:
        // data/texture/a.png on disk corresponds to the form texture/b.png in here. b.png and c.x
        // exist only in the pack, so finding them proves that the sub-folder is also joined to the
        // name for pack lookups.
        WriteFile("data.bin", BuildPack({
                                  {"both.txt", "pack both"},
                                  {"only.txt", "pack only"},
                                  {"texture/b.png", "pack texture b"},
                                  {"model/c.x", "pack model c"},
                                  {"lz.txt", LzssOf("unpacked from the pack, unpacked from the pack")},
                              }));
    }
};

// Each row gives a kind, a name and the text that must arrive; nullopt means that the load has to
// fail. The numbers in the row remarks are the steps of the lookup order. Rows depend on the
// fixture's overlapping names, so a file added there can change which step answers.
TEST_F(KestFileLookup, LoadFollowsTheLookupOrder)
{
    // Kept in a named string because the table stores only its c_str() pointer. The file does
    // exist at this path, so the expected nullopt shows that absolute names are refused, not that
    // the file was missing.
    const std::string absolute = TempPath("bare.txt");
    struct Case {
        u32 kind;
        const char* name;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {1, "both.txt", "loose both"},             // 1: loose beats the pack
        {1, "only.txt", "pack only"},              // 2: base folder + name in the pack
        {1, "a.png", "loose texture a"},           // 3: the kind's sub-folder
        {1, "b.png", "pack texture b"},            // 4: sub-folder + name in the pack
        {1, "B.PNG", "pack texture b"},            //    keys ignore letter case
        {1, "A.PNG", "loose texture a"},           //    and so do loose names:
        {1, "BOTH.TXT", "loose both"},             //    loose still beats the pack
        {0, "TEXTURE\\a.PNG", "loose texture a"},  //    in every component
        {1, "case.png", "loose lower case"},       //    the spelling on disk wins,
        {1, "Case.PNG", "loose upper case"},
        {0, "TEXTURE/CASE.png", "loose upper case"},  // else the first in byte order
        {0, "texture/b.png", "pack texture b"},       // 2: a path of any kind
        {0, "texture\\a.png", "loose texture a"},     // 1: data + name
        {2, "c.x", "pack model c"},                   // 4 for another kind
        {1, "bare.txt", "bare"},                      // 6: the bare name
        {0, "a.png", std::nullopt},                   // kind 0 only repeats 1 and 2
        {2, "a.png", std::nullopt},                   // another kind's folder
        {1, "missing.png", std::nullopt},
        {1, "packed.txt", std::string(200, 'z')},  // "LZSS" loose files come unpacked
        {1, "lz.txt", "unpacked from the pack, unpacked from the pack"},
        {42, "only.txt", "pack only"},  // a kind beyond the table keeps steps 1, 2, 6
        {42, "a.png", std::nullopt},
        // Names from data never leave the data folder or the program's folder.
        {1, "../bare.txt", std::nullopt},
        {1, "texture\\..\\..\\bare.txt", std::nullopt},
        {1, absolute.c_str(), std::nullopt},
        {1, "\\bare.txt", std::nullopt},
        // A lead byte before '/' ends no character: the OS is given "?/../".
        {1, "\x81/../both.txt", std::nullopt},
    };
    // The check is an EXPECT, so one wrong row does not hide the rows after it; kind and name are
    // printed to identify the row.
    for (const Case& c : cases) {
        EXPECT_EQ(LoadText(c.kind, c.name), c.expected) << c.kind << " " << c.name;
    }
}

// Repeats part of the load table through handles, because Open has to choose the same file as
// Load. It also checks what only a handle shows: where the data came from, and that the stored
// bytes are passed on without unpacking.
TEST_F(KestFileLookup, OpenFollowsTheSameOrderAndStreamsAsStored)
{
    struct Case {
        u32 kind;
        const char* name;
        std::optional<std::string> expected;
        // Compared with the handle's own inPack field: 1 when the stream comes from the archive, 0
        // for a loose file.
        u32 inPack;
    };
    const Case cases[] = {
        {1, "both.txt", "loose both", 0},  {1, "only.txt", "pack only", 1},    {1, "a.png", "loose texture a", 0},
        {1, "b.png", "pack texture b", 1}, {1, "bare.txt", "bare", 0},         {1, "missing.png", std::nullopt, 0},
        {1, "BOTH.txt", "loose both", 0},  {1, "A.png", "loose texture a", 0}, {1, "../bare.txt", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        KestFileHandle* h = KestFile::Open(c.kind, c.name);
        // Stops the test when a handle is missing or unexpected, so the field access below cannot
        // meet a null pointer. Rows that expect no file pass this line and are skipped by the
        // next.
        ASSERT_EQ(h != nullptr, c.expected.has_value()) << c.name;
        if (!h) continue;
        EXPECT_EQ(h->inPack, c.inPack) << c.name;
        // For a packed file the size must be that of the entry, not of the archive: "pack only"
        // gives 9.
        EXPECT_EQ(KestFile::GetSize(h), c.expected->size()) << c.name;
        EXPECT_EQ(ReadRest(h), *c.expected) << c.name;
        KestFile::Close(h);
    }
    // Streams are not unpacked.
    KestFileHandle* h = KestFile::Open(KestFileKind::Texture, "packed.txt");
    // Load turns this same file into 200 letters. Seeing the four magic bytes through the handle
    // proves that Open hands out the raw stream.
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(ReadRest(h).substr(0, 4), "LZSS");
    KestFile::Close(h);
}

TEST_F(KestFileLookup, NothingFoundLeavesTheOutputsAlone)
{
    // The address of a local serves as a recognisable non-null pointer. A failed load that cleared
    // or replaced the output would be noticed, which a null start value could not show.
    int sentinel = 0;
    void* buffer = &sentinel;
    u32 size = 1234;
    EXPECT_FALSE(KestFile::Load(KestFileKind::Texture, "missing.png", &buffer, &size));
    EXPECT_EQ(buffer, &sentinel);
    EXPECT_EQ(size, 1234u);
}

// ExistsLoose also reports the path it tried, in the engine's backslash form, so the path buffer
// is checked after failures as well as after hits. ExistsInPack looks only at the archive: a.png,
// which is loose, must not be found by it.
TEST_F(KestFileLookup, ExistenceTests)
{
    char path[KEST_FILE_PATH_SIZE];
    EXPECT_TRUE(KestFile::ExistsLoose(KestFileKind::Texture, path, "a.png"));
    EXPECT_STREQ(path, "data\\texture\\a.png");
    EXPECT_TRUE(KestFile::ExistsLoose(KestFileKind::Texture, path, "bare.txt"));
    EXPECT_STREQ(path, "bare.txt");
    EXPECT_FALSE(KestFile::ExistsLoose(KestFileKind::Texture, path, "b.png"));
    EXPECT_STREQ(path, "b.png");  // the path tried last

    EXPECT_TRUE(KestFile::ExistsInPack(KestFileKind::Texture, "b.png"));
    // Another kind still finds only.txt, because the base folder step of the pack lookup does not
    // depend on the kind.
    EXPECT_TRUE(KestFile::ExistsInPack(KestFileKind::Sound, "only.txt"));
    EXPECT_FALSE(KestFile::ExistsInPack(KestFileKind::Texture, "a.png"));
    // The same question was answered with true a few lines above. Once the archive is deleted the
    // answer must change, so it has to follow the disk and not something remembered from the
    // earlier call.
    std::filesystem::remove(TempPath("data.bin"));
    EXPECT_FALSE(KestFile::ExistsInPack(KestFileKind::Texture, "b.png"));
}

TEST_F(KestFileLookup, AReadOnlyInstallIsFound)
{
    // Data owned by another user and not writable: files, the archive and
    // the folders they lie in.
    WriteFile("data/ro.txt", "ro");
    // Permissions are taken away only after the last file is written, files first and then
    // folders. Mode 0555 keeps the search bit, without which nothing inside a folder could be
    // opened.
    for (const char* file : {"data/ro.txt", "data/texture/a.png", "data.bin"}) chmod(TempPath(file).c_str(), 0444);
    for (const char* folder : {"data/texture", "data"}) chmod(TempPath(folder).c_str(), 0555);
    // Permission bits do not hold back root, so the checks go through AsOrdinaryUser. The lambda
    // folds its results into one bool, which is the single thing expected here.
    EXPECT_TRUE(AsOrdinaryUser([this] {
        bool ok = LoadText(KestFileKind::Texture, "ro.txt") == "ro" &&
                  LoadText(KestFileKind::Texture, "a.png") == "loose texture a" &&
                  LoadText(KestFileKind::Texture, "only.txt") == "pack only";
        // Handles stream such files; a write through one moves nothing.
        for (const char* name : {"ro.txt", "only.txt"}) {
            KestFileHandle* h = KestFile::Open(KestFileKind::Texture, name);
            if (!h) return false;
            // The write must report 0 bytes, and the seek back to the start must still succeed.
            // Reading the whole text afterwards shows that the refused write damaged neither the
            // data nor the handle.
            ok = ok && KestFile::Write(h, 2, "XY") == 0u && KestFile::Seek(h, 0, KestSeekOrigin::Start);
            // The first letter picks the expected text: "ro" for the loose ro.txt, "pack only" for
            // only.txt from the archive.
            ok = ok && ReadRest(h) == (name[0] == 'r' ? "ro" : "pack only");
            KestFile::Close(h);
        }
        return ok && KestFile::ExistsInPack(KestFileKind::Texture, "b.png");
    }));
    // Entries cannot be removed from a folder without write permission, so it is restored to let
    // the temporary tree be deleted.
    for (const char* folder : {"data/texture", "data"}) chmod(TempPath(folder).c_str(), 0755);
    EXPECT_EQ(ReadFile("data/ro.txt"), "ro");
}

// Opening a FIFO for reading normally blocks until someone opens it for writing. Nobody does so
// here, so a lookup that opened it that way would hang the test instead of failing it.
TEST_F(KestFileLookup, AFifoOrAFolderIsNoFile)
{
    // Neither a loose file nor the archive may stop the lookup waiting for
    // a FIFO's writer; a folder is not a file either.
    ASSERT_EQ(mkfifo(TempPath("data/fifo.txt").c_str(), 0600), 0);
    std::filesystem::create_directories(TempPath("data/folder.txt"));
    EXPECT_EQ(LoadText(KestFileKind::Texture, "fifo.txt"), std::nullopt);
    EXPECT_EQ(LoadText(KestFileKind::Texture, "folder.txt"), std::nullopt);
    EXPECT_EQ(KestFile::Open(KestFileKind::Texture, "fifo.txt"), nullptr);
    // The real archive has to go first, because mkfifo fails when the path already exists. The
    // names asked for below were in that archive, so a result could only come from reading it.
    std::filesystem::remove(TempPath("data.bin"));
    ASSERT_EQ(mkfifo(TempPath("data.bin").c_str(), 0600), 0);
    EXPECT_EQ(LoadText(KestFileKind::Texture, "only.txt"), std::nullopt);
    EXPECT_EQ(KestFile::Open(KestFileKind::Texture, "only.txt"), nullptr);
    EXPECT_FALSE(KestFile::ExistsInPack(KestFileKind::Texture, "b.png"));
}

TEST_F(KestFileEnv, FoldersTakeOneTrailingBackslash)
{
    KestFile::SetDataFolder("assets", "assets.pak");
    KestFile::SetSubFolder(KestFileKind::Texture, "img\\");
    // Kind 0 has no sub-folder of its own: its entry must still be empty when it is checked below.
    KestFile::SetSubFolder(0, "ignored");
    KestFile::SetSubFolder(10, "beyond");
    KestFile::SetBaseFolder("表");  // a trail byte 0x5C is not a backslash
    // A reference into the live work area, not a copy, so the checks after the later SetBaseFolder
    // calls see the new values.
    const KestFileBlock& b = g_workArea->file;
    EXPECT_STREQ(b.dataFolder, "assets\\");
    EXPECT_STREQ(b.packFile, "assets.pak");
    EXPECT_STREQ(b.subFolder[1], "img\\");
    EXPECT_STREQ(b.subFolder[0], "");
    EXPECT_STREQ(b.baseFolder, "表\\");
    // An empty folder stays empty. A backslash added here would turn relative names into paths
    // from the root.
    KestFile::SetBaseFolder("");
    EXPECT_STREQ(b.baseFolder, "");
    // A folder too long for its field is cut and still ends in a backslash.
    KestFile::SetBaseFolder(std::string(400, 'f').c_str());
    // The 400 letters do not fit. What remains is KEST_FILE_PATH_SIZE - 2 letters, then the
    // backslash, then the terminating zero in the last byte of the field.
    EXPECT_EQ(std::strlen(b.baseFolder), KEST_FILE_PATH_SIZE - 1);
    EXPECT_EQ(b.baseFolder[KEST_FILE_PATH_SIZE - 2], '\\');
    // ... and a lookup through it that does not fit finds nothing.
    WriteFile("bare.txt", "bare");
    // Still found although the base folder is unusable, because the last lookup step uses the name
    // without a folder.
    EXPECT_EQ(LoadText(1, "bare.txt"), "bare");
    EXPECT_EQ(LoadText(1, std::string(300, 'n').c_str()), std::nullopt);
}

// Runs the same steps on a loose file and on a pack entry with equal contents, since callers must
// not notice a difference. The entry lies between two others, so reading or writing past either
// end would touch a neighbour.
TEST_F(KestFileEnv, HandlesStayInsideTheirEntry)
{
    WriteFile("data/loose.bin", "0123456789abcdefghij");
    WriteFile("data.bin",
              BuildPack({{"first.bin", "XXXX"}, {"entry.bin", "0123456789abcdefghij"}, {"last.bin", "YY"}}));
    for (const char* name : {"loose.bin", "entry.bin"}) {
        SCOPED_TRACE(name);
        KestFileHandle* h = KestFile::Open(KestFileKind::None, name);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(KestFile::GetSize(h), 20u);
        EXPECT_EQ(KestFile::GetPosition(h), 0u);

        // Position 20 of 20 is allowed: it is the end, from which a read gives 0 bytes. Valid
        // positions are therefore 0 to 20 inclusive, and the next two seeks, to 21 and to -1, are
        // refused.
        EXPECT_TRUE(KestFile::Seek(h, 0, KestSeekOrigin::End));
        char buffer[100];
        EXPECT_EQ(KestFile::Read(h, 100, buffer), 0u);
        EXPECT_FALSE(KestFile::Seek(h, 1, KestSeekOrigin::End));
        EXPECT_FALSE(KestFile::Seek(h, -1, KestSeekOrigin::Start));
        EXPECT_EQ(KestFile::GetPosition(h), 20u);  // refused seeks keep the position

        // Goes to 20 - 10 = 10. The read asks for 100 bytes and gets the 10 that are left, without
        // running on into the next entry.
        EXPECT_TRUE(KestFile::Seek(h, -10, KestSeekOrigin::End));
        EXPECT_EQ(KestFile::Read(h, 100, buffer), 10u);
        EXPECT_EQ(std::string(buffer, 10), "abcdefghij");

        EXPECT_TRUE(KestFile::Seek(h, 3, KestSeekOrigin::Start));
        // Relative to the position just set: 3 + 2 = 5.
        EXPECT_TRUE(KestFile::Seek(h, 2, KestSeekOrigin::Current));
        EXPECT_EQ(KestFile::GetPosition(h), 5u);
        // An unknown origin is reported as success although nothing moves, unlike a position out
        // of range, which returns false.
        EXPECT_TRUE(KestFile::Seek(h, 7, 9));  // another origin keeps the position
        EXPECT_EQ(KestFile::GetPosition(h), 5u);
        // 5 - 6 would be -1, in front of the first byte.
        EXPECT_FALSE(KestFile::Seek(h, -6, KestSeekOrigin::Current));

        // Writes never grow the file or the entry.
        EXPECT_TRUE(KestFile::Seek(h, -2, KestSeekOrigin::End));
        // From position 18 only two bytes fit, so "WX" is written and 2 returned. The position is
        // then 20, and the second write has no room at all.
        EXPECT_EQ(KestFile::Write(h, 5, "WXYZ!"), 2u);
        EXPECT_EQ(KestFile::Write(h, 5, "WXYZ!"), 0u);
        KestFile::Close(h);
    }
    // Only bytes 18 and 19, "ij", have changed to "WX", and the length is still 20.
    EXPECT_EQ(ReadFile("data/loose.bin"), "0123456789abcdefghWX");
    // The entry after the written one is untouched.
    EXPECT_EQ(LoadText(0, "last.bin"), "YY");

    // A missing handle or OS file does nothing.
    KestFileHandle dead{plat::kInvalidFile, 0, 0, 10, 0, 0, 0};
    // The hand-made handle has an invalid OS file but a 10 among its fields. Size and position
    // must come out as 0 all the same.
    char buffer[4];
    // The cast gives both list elements one type; a plain nullptr beside a handle pointer could
    // not be deduced.
    for (KestFileHandle* h : {static_cast<KestFileHandle*>(nullptr), &dead}) {
        EXPECT_EQ(KestFile::GetSize(h), 0u);
        EXPECT_EQ(KestFile::GetPosition(h), 0u);
        EXPECT_EQ(KestFile::Read(h, 4, buffer), 0u);
        EXPECT_EQ(KestFile::Write(h, 4, buffer), 0u);
        EXPECT_FALSE(KestFile::Seek(h, 0, KestSeekOrigin::Start));
    }
    // Only the null handle is closed, because the other one lives on the stack.
    KestFile::Close(nullptr);
}

// Streams one loose file and one pack entry, then compares the access and modification times of
// the two files on disk with the values set beforehand. timed.bin is also in the pack, but the
// loose one wins, so both files really are read.
TEST_F(KestFileEnv, ReadingThroughAHandleLeavesTheFileTimes)
{
    WriteFile("data/timed.bin", "some bytes to read");
    WriteFile("data.bin", BuildPack({{"timed.bin", "packed"}, {"other.bin", "stream me"}}));
    // Access time first, modification time second. The access time is the older one, so that a
    // system which renews it only when it is not newer than the modification time would renew it
    // on a read. The odd nanoseconds reveal times put back in whole seconds only.
    const timespec past[2] = {{1000000000, 123456789}, {1100000000, 987654321}};
    for (const char* file : {"data/timed.bin", "data.bin"}) {
        // Comes after both files are written, since a write sets a new modification time.
        ASSERT_EQ(utimensat(AT_FDCWD, TempPath(file).c_str(), past, 0), 0);
    }
    for (const char* name : {"timed.bin", "other.bin"}) {
        KestFileHandle* h = KestFile::Open(KestFileKind::None, name);
        ASSERT_NE(h, nullptr);
        ReadRest(h);
        KestFile::Close(h);
    }
    for (const char* file : {"data/timed.bin", "data.bin"}) {
        struct stat st {};
        ASSERT_EQ(stat(TempPath(file).c_str(), &st), 0);
        EXPECT_EQ(st.st_atim.tv_sec, past[0].tv_sec) << file;
        EXPECT_EQ(st.st_atim.tv_nsec, past[0].tv_nsec) << file;
        EXPECT_EQ(st.st_mtim.tv_sec, past[1].tv_sec) << file;
        EXPECT_EQ(st.st_mtim.tv_nsec, past[1].tv_nsec) << file;
    }
}

// Extracts two copies of a loose file and one of a packed file. All three share one counter,
// whatever their kind or source, so repeated extraction of one name gives separate files: 0000,
// 0001, 0002.
TEST_F(KestFileEnv, TemporaryCopiesAreNumberedInAPrivateFolder)
{
    WriteFile("data/media/movie.mpg", "a loose movie");
    WriteFile("data.bin", BuildPack({{"media/clip.mpg", "a packed clip"}}));
    char first[KEST_FILE_PATH_SIZE];
    char second[KEST_FILE_PATH_SIZE];
    char third[KEST_FILE_PATH_SIZE];
    ASSERT_TRUE(KestFile::ExtractToTemp(KestFileKind::Media, "movie.mpg", first));
    ASSERT_TRUE(KestFile::ExtractToTemp(KestFileKind::Media, "movie.mpg", second));
    ASSERT_TRUE(KestFile::ExtractToTemp(KestFileKind::None, "media\\clip.mpg", third));
    // The paths returned are in engine form and must be converted before the standard library can
    // open them.
    const std::string a = plat::ToOsPath(first);
    const std::string b = plat::ToOsPath(second);
    const std::string c = plat::ToOsPath(third);
    EXPECT_EQ(std::filesystem::path(a).filename(), "0000_movie.mpg");
    EXPECT_EQ(std::filesystem::path(b).filename(), "0001_movie.mpg");
    // Only the name's last component names the copy.
    EXPECT_EQ(std::filesystem::path(c).filename(), "0002_clip.mpg");
    for (const std::string& p : {a, b}) {
        std::ifstream in(p, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a loose movie");
    }
    std::ifstream in(c, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a packed clip");

    // The folder is this process's own, closed to other users.
    const std::filesystem::path folder = std::filesystem::path(a).parent_path();
    // lstat does not follow a symbolic link, so a link standing in the folder's place would fail
    // the directory check below.
    struct stat st {};
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask 0077 covers the read, write and search bits of group and others; none may be set.
    EXPECT_EQ(st.st_mode & 0077, 0u);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(plat::TempFolder(), plat::ToEnginePath(folder.string()) + "\\");

    // A fresh start numbers from 0000 again and replaces the old copy.
    KestStartManager(KestFile::Initialize);
    // The source changes between the extractions, so the text read back tells a new copy from the
    // old one under the same name.
    WriteFile("data/media/movie.mpg", "the second movie");
    ASSERT_TRUE(KestFile::ExtractToTemp(KestFileKind::Media, "movie.mpg", first));
    std::ifstream again(plat::ToOsPath(first), std::ios::binary);
    EXPECT_EQ(plat::ToOsPath(first), a);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), "the second movie");

    EXPECT_FALSE(KestFile::ExtractToTemp(KestFileKind::Media, "missing.mpg", first));
    EXPECT_FALSE(KestFile::ExtractToTemp(KestFileKind::Media, "..\\..\\movie.mpg", first));
    // Three removals are enough for four extractions, because the copy made after the restart
    // reused the first path.
    for (const std::string& p : {a, b, c}) std::filesystem::remove(p);
}

// Feeds Decode plain, packed and damaged buffers. Data without the magic passes through unchanged,
// even when it is shorter than the magic. Damaged input must give false, a null buffer and size 0,
// which differs from a failed Load, where the outputs are left alone.
TEST_F(KestFileEnv, TheUnpackingHookFailsCleanly)
{
    StartLog();
    struct Case {
        const char* what;
        std::string bytes;
        bool ok;
        std::string expected;
        // Null means that the log is not looked at for this row; it does not claim that nothing
        // was logged.
        const char* logged;
    };
    // After the four magic bytes comes the unpacked size, low byte first. 00 00 00 02 is
    // 0x02000000 = 33554432 bytes, which is the 32768 KB in the expected message; FF FF FF 7F is
    // 0x7FFFFFFF, far more than three bytes of stream can yield. Those strings are built with
    // explicit lengths, 11 and 8, because they contain zero bytes that would otherwise end them
    // early.
    const Case cases[] = {
        {"plain data", "plain data", true, "plain data", nullptr},
        {"shorter than the magic", "LZ", true, "LZ", nullptr},
        {"packed", LzssOf(std::string(64, 'q')), true, std::string(64, 'q'), nullptr},
        {"a truncated stream", LzssOf(std::string(64, 'q')).substr(0, 10), false, "", "ファイルのデコードに失敗"},
        {"a header without its size", "LZSS\x10", false, "", "ファイルのデコードに失敗"},
        {"a size no stream could fill", std::string("LZSS\xFF\xFF\xFF\x7F\x00\x00\x0F", 11), false, "",
         "ファイルのデコードに失敗"},
        // A plausible size larger than the heap: the allocation fails.
        {"no memory for the output", std::string("LZSS\x00\x00\x00\x02", 8) + std::string(0x400000, '\0'), false, "",
         "ファイル展開用メモリ確保に失敗 [32768.00000KB]"},
    };
    for (const Case& c : cases) {
        // The input must be a heap block, because Decode takes it over: it may come back as
        // another block, or be released on failure. The test frees only what a success returns,
        // and the used count checked at the end would show a block lost on either path.
        void* buffer = KEST_ALLOC_QUIET(static_cast<u32>(c.bytes.size()));
        ASSERT_NE(buffer, nullptr) << c.what;
        std::memcpy(buffer, c.bytes.data(), c.bytes.size());
        u32 size = static_cast<u32>(c.bytes.size());
        EXPECT_EQ(KestFile::Decode(&buffer, &size), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(std::string(static_cast<char*>(buffer), size), c.expected) << c.what;
            KestMemory::FreeQuiet(buffer);
        } else {
            EXPECT_EQ(buffer, nullptr) << c.what;
            EXPECT_EQ(size, 0u) << c.what;
        }
        if (c.logged) {
            // The failure block: three lines, the message red in the middle.
            const std::string block =
                std::string(" {<BR>\r\n<B><FONT color=\"RED\">　　") + c.logged + "</FONT></B><BR>\r\n} <BR>\r\n";
            EXPECT_NE(ReadLogBody().find(block), std::string::npos) << c.what;
        }
    }
    // Every block went back to the heap.
    EXPECT_EQ(KestMemory::GetBlock()->used, 0u);
}

namespace {

// The late calls are lambdas without captures, so the handle has to reach them through a static.
KestFileHandle* s_lateHandle = nullptr;

}  // namespace

TEST_F(KestFileEnv, CallsAfterTheEndDoNothing)
{
    WriteFile("data/loose.bin", "0123456789");
    StartLog();
    // Opened while the managers still run, to be used after they have ended.
    s_lateHandle = KestFile::Open(KestFileKind::None, "loose.bin");
    ASSERT_NE(s_lateHandle, nullptr);
    // The order of the entries is the order of the shutdown: unpacker, files, memory. Each entry
    // names the Finalize to run, the work area block that belongs to it with its size, and the
    // calls to make afterwards.
    const KestEndedClass classes[] = {
        {KestLZSS::Finalize,
         &g_workArea->lzss,
         sizeof g_workArea->lzss,
         {
             {nullptr,
              [] {
                  const std::string text(64, 'a');
                  std::string packed(128, '\0');
                  // Starts at 1 so that the reset to 0 by the refused call can be seen.
                  u32 size = 1;
                  EXPECT_FALSE(KestLZSS::Encode(text.data(), packed.data(), 64, &size));
                  EXPECT_EQ(size, 0u);
              }},
         }},
        {KestFile::Finalize,
         &g_workArea->file,
         sizeof g_workArea->file,
         {
             {nullptr,
              [] {
                  void* data = nullptr;
                  u32 size = 0;
                  // The file is there and could be opened before, so the failure comes from the
                  // ended manager and not from the lookup.
                  EXPECT_FALSE(KestFile::Load(KestFileKind::None, "loose.bin", &data, &size));
              }},
             {nullptr, [] { EXPECT_EQ(KestFile::Open(KestFileKind::None, "loose.bin"), nullptr); }},
             {nullptr, [] { KestFile::SetDataFolder("elsewhere", "other.bin"); }},
         }},
        {KestMemory::Finalize,
         &g_workArea->memory,
         sizeof g_workArea->memory,
         {
             {nullptr,
              [] {
                  char buffer[4];
                  EXPECT_EQ(KestFile::Read(s_lateHandle, 4, buffer), 0u);
                  // The file holds 10 bytes, so 0 shows that the late call no longer looks at the
                  // stream.
                  EXPECT_EQ(KestFile::GetSize(s_lateHandle), 0u);
              }},
             {nullptr, [] { KestFile::Close(s_lateHandle); }},
         }},
    };
    // Entries run one after another in the same process, so a later one finds the earlier managers
    // already ended. The log reader is passed along because log output is part of what is
    // compared.
    for (const KestEndedClass& c : classes) KestExpectLateCallsDoNothing(c, [this] { return ReadLogBody(); });
}

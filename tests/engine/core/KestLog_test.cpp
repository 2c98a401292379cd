// label: core
#include <string>
#include <thread>
#include <vector>

#include "KestLog.h"
#include "KestSystem.h"
#include "KestTestEnv.h"

using KestLogFile = KestWorkAreaEnv;

// Checks the HTML log that KestLog writes and its optional mirror on standard error. A test starts
// a log, writes entries through the coloured, bold and plain writers, and compares the file byte
// for byte. Opening writes the page head and closing writes the end tags, so a log that is still
// open has no end tags yet. Later tests cover the mirror, a log without a name, an old file under
// the same name, and writers on several threads.
TEST_F(KestLogFile, HeadCarriesTheTitleAndEveryLineEndsInCrLf)
{
    // The title goes into the head, so it has to be set before the log is started.
    KestSystem::SetTitle("ORVELLIS");
    StartLog("boot");
    const std::string expected =
        "<HTML>\r\n<HEAD>\r\n"
        "<META http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">\r\n"
        "<TITLE>ORVELLIS</TITLE>\r\n<STYLE type=\"text/css\">\r\n<!--\r\nBODY{\r\n  font-size : 12px;\r\n"
        "  font-family : \"ＭＳ ゴシック\";\r\n}\r\n-->\r\n</STYLE>\r\n</HEAD>\r\n"
        "<BODY bgcolor=\"#ffffff\" text=\"#000000\" link=\"#444444\" vlink=\"#444444\" alink=\"#444444\">\r\n";
    // The narrow Japanese literals here compare equal to the file's Shift-JIS bytes, which is why
    // the UTF-8 mirror test below needs u8 literals.
    EXPECT_EQ(ReadLog(), expected);
    // The font name reaches the file in Shift-JIS.
    EXPECT_NE(ReadLog().find("\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e"), std::string::npos);
}

TEST_F(KestLogFile, EntriesAreWrittenByteForByte)
{
    StartLog();
    KestLog::WriteHeading("KestTextureクラスの初期化");
    KestLog::NewLine();
    KestLog::WriteBlue("KestTexture::CreateFromFile");
    KestLog::Write(" : [ No.%u ] : ", 3u);
    KestLog::WriteGreen("Success");
    KestLog::NewLine();
    // Only the format string is interpreted; a percent sign inside an argument comes out as it is.
    KestLog::WriteRed("%s", "100% failed");
    // Angle brackets are not escaped, so <7> reaches the page as written.
    KestLog::WriteBold("<%d>", 7);
    KestLog::Close();
    const std::string expected =
        "<TABLE width=\"100%\" bgcolor=\"#000000\">\r\n  <TBODY>\r\n    <TR>\r\n      <TD align=\"center\">\r\n"
        "        <B>\r\n          <FONT color=\"WHITE\">KestTextureクラスの初期化</FONT>\r\n        </B>\r\n"
        "      </TD>\r\n    </TR>\r\n  </TBODY>\r\n</TABLE>\r\n<BR>\r\n"
        "<B><FONT color=\"BLUE\">KestTexture::CreateFromFile</FONT></B> : [ No.3 ] : "
        "<B><FONT color=\"GREEN\">Success</FONT></B><BR>\r\n"
        "<B><FONT color=\"RED\">100% failed</FONT></B><B><7></B>"
        "</BODY>\r\n</HTML>\r\n";
    EXPECT_EQ(ReadLogBody(), expected);
}

TEST_F(KestLogFile, LineFeedsInsideATextBecomeCrLf)
{
    StartLog();
    KestLog::Write("a\nb\n");
    EXPECT_EQ(ReadLogBody(), "a\r\nb\r\n");
}

TEST_F(KestLogFile, LongEntriesAreWrittenWhole)
{
    StartLog();
    // Long enough to show that the formatted text is not cut to a small fixed buffer.
    const std::string text(5000, 'x');
    KestLog::Write("%s", text.c_str());
    EXPECT_EQ(ReadLogBody(), text);
}

// Since C++20 u8 literals are of type char8_t, which std::string does not accept; reading the
// bytes as char is allowed.
std::string Utf8(const char8_t* text)
{
    return reinterpret_cast<const char*>(text);
}

// The mirror on standard error: the log's lines in UTF-8 as they are
// written, a heading on a line of its own and an operation's name at the
// start of one, with no file, or beside one whose bytes it does not change.
TEST_F(KestLogFile, StandardErrorMirrorsTheLinesInUtf8)
{
    // The same entries are used for all three runs. Some names and one heading are written in the
    // middle of a line on purpose, to make the mirror break the line itself.
    const auto writeEntries = [] {
        KestLog::WriteHeading("KestTextureクラスの初期化");
        KestLog::NewLine();
        KestLog::WriteBlue("KestTexture::CreateFromFile");
        KestLog::Write(" : [ %s ] : ", "none.png");
        KestLog::WriteRed("ファイルの読み込みに失敗しました");
        KestLog::NewLine();
        KestLog::WriteBlue("KestSound::CreateFromFile");
        KestLog::WriteGreen("Success");
        KestLog::WriteBlue("KestSound::CreateFromFile");
        KestLog::NewLine();
        KestLog::Write("100%% ");
        KestLog::WriteHeading("KestSoundクラスの解放");
        KestLog::Write("last");
    };
    // The second CreateFromFile starts a new line although no NewLine came before it, and so does
    // the heading after "100% ". A heading does not end its own line, so "last" follows it
    // directly, and Close supplies the final line feed.
    const std::string shown = Utf8(
        u8"== KestTextureクラスの初期化 ==\n"
        u8"KestTexture::CreateFromFile : [ none.png ] : ファイルの読み込みに失敗しました\n"
        u8"KestSound::CreateFromFileSuccess\n"
        u8"KestSound::CreateFromFile\n"
        u8"100% \n"
        u8"== KestSoundクラスの解放 ==last\n");

    testing::internal::CaptureStderr();
    KestLog::EnableStderr();
    // No file name was set, yet the log counts as open because the mirror alone is enough.
    KestLog::Open();
    EXPECT_TRUE(KestLog::IsOpen());
    writeEntries();
    KestLog::Close();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), shown);
    EXPECT_FALSE(KestLog::IsOpen());
    // An empty name would give a file called ".html", so this shows that none was written.
    EXPECT_TRUE(ReadFile(".html").empty());

    // Once closed the mirror is off until it is asked for again.
    testing::internal::CaptureStderr();
    StartLog("plain");
    writeEntries();
    KestLog::Close();
    // The file's text without the mirror, kept to compare with the run that has both.
    const std::string alone = ReadLogBody();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    testing::internal::CaptureStderr();
    KestLog::EnableStderr();
    StartLog("both");
    writeEntries();
    KestLog::Close();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), shown);
    EXPECT_EQ(ReadLogBody(), alone);
}

TEST_F(KestLogFile, WithoutANameNothingIsWritten)
{
    // With neither a name nor the mirror, Open leaves the log closed and the entries after it are
    // dropped.
    KestLog::Open();
    EXPECT_FALSE(KestLog::IsOpen());
    KestLog::WriteRed("dropped");
    KestLog::NewLine();
    KestLog::Close();
    EXPECT_TRUE(ReadFile(".html").empty());
}

TEST_F(KestLogFile, SetLogFileEmptiesAnOldLog)
{
    WriteFile("old.html", "stale contents");
    KestLog::SetLogFile("old");
    // The old file is emptied as soon as the name is set, before Open.
    EXPECT_TRUE(ReadFile("old.html").empty());
    KestLog::Open();
    KestLog::Write("fresh");
    EXPECT_EQ(ReadFile("old.html").find("stale"), std::string::npos);
}

TEST_F(KestLogFile, EntriesOfThreadsNeverInterleave)
{
    StartLog();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            // One digit for the thread and three for the entry give every text the same length,
            // which the check below relies on.
            for (int i = 0; i < 200; ++i) KestLog::WriteBlue("thread%d-entry%03d", t, i);
        });
    }
    // All writers must have finished before the body is read, or the count could fall short.
    for (std::thread& t : threads) t.join();
    const std::string body = ReadLogBody();
    std::size_t entries = 0;
    for (std::size_t at = 0; (at = body.find("<B><FONT color=\"BLUE\">thread", at)) != std::string::npos; ++entries) {
        const std::size_t close = body.find("</FONT></B>", at);
        // An entry broken into by another thread would put its closing tag at a different
        // distance, or leave none to find.
        ASSERT_EQ(close - at, std::string("<B><FONT color=\"BLUE\">thread0-entry000").size());
        at = close;
    }
    // 4 threads with 200 entries each.
    EXPECT_EQ(entries, 800u);
}

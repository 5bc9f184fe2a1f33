// Paths as text: messages and fields show every path as valid UTF-8, with
// U+FFFD where a name is no text, while the disk keeps the real name.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "log/log.h"
#include "loglines.h"
#include "procedures/fileops.h"
#include "procedures/unblock.h"
#include "stringlogview.h"
#include "tempfolder.h"
#include "text/pathtext.h"
#include "text/unicode.h"
#include "treesnapshot.h"

namespace fs = std::filesystem;

namespace {

const std::string Fffd = "\xEF\xBF\xBD"; // U+FFFD in UTF-8

TEST(Utf8Text, IllFormedPartsBecomeOneReplacementCharacterEach)
{
    struct Case {
        std::string bytes;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"plain", "plain"},
        {"Spiele \xC3\x9C \xE3\x82\xB2 \xF0\x9F\x98\x80", "Spiele \xC3\x9C \xE3\x82\xB2 \xF0\x9F\x98\x80"},
        {"a\xFF" "b", "a" + Fffd + "b"},
        {"\xC3", Fffd},                             // cut short at the end
        {"\xE3\x82 x", Fffd + " x"},                // cut short: one character for both bytes
        {"\xF0\x9F\x98" "b", Fffd + "b"},
        {"\xC0\xAF", Fffd + Fffd},                  // an overlong "/"
        {"\xE0\x80\x80", Fffd + Fffd + Fffd},       // overlong
        {"\xED\xA0\x80", Fffd + Fffd + Fffd},       // a surrogate's code point
        {"\xF4\x90\x80\x80", Fffd + Fffd + Fffd + Fffd}, // past U+10FFFF
        {"\x80\xBF", Fffd + Fffd},                  // continuation bytes alone
        {"\xC3\xC3\x9C", Fffd + "\xC3\x9C"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(ValidUtf8(c.bytes), c.text);
        EXPECT_EQ(ValidUtf8(ValidUtf8(c.bytes)), c.text);
        // The same characters as UTF-16.
        EXPECT_EQ(Utf8FromUtf16(Utf16FromUtf8(c.bytes)), c.text);
    }
}

TEST(Utf8Text, FromUtf16SaysWhenALoneSurrogateCannotBeConverted)
{
    struct Case {
        std::u16string text;
        std::optional<std::string> exact;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {u"", "", ""},
        {u"D:\\Spiele \u00dc \u30b2", "D:\\Spiele \xC3\x9C \xE3\x82\xB2", "D:\\Spiele \xC3\x9C \xE3\x82\xB2"},
        {u"\xd83d\xde00", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"}, // a pair
        {u"J\xd800rg", std::nullopt, "J" + Fffd + "rg"},
        {u"\xdc00", std::nullopt, Fffd},
        {u"x\xd83d", std::nullopt, "x" + Fffd},
        {u"\xde00\xd83d", std::nullopt, Fffd + Fffd}, // the wrong order
        {u"\xd83d\xd83d\xde00", std::nullopt, Fffd + "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(Utf8FromUtf16(c.text), c.exact);
        EXPECT_EQ(Utf8FromUtf16WithReplacement(c.text), c.shown);
    }
}

// A path from UTF-16 text: on Windows the units themselves, on Linux only
// text that names a file.
TEST(PathFromUtf16, KeepsWindowsTextUnchangedAndGivesNoLinuxPathForALoneSurrogate)
{
    EXPECT_EQ(PathFromUtf16(u"Spiele \u00dc"), fs::path(u"Spiele \u00dc"));
    const std::u16string lone = u"Games\\J\xd800rg";
#ifdef _WIN32
    const auto path = PathFromUtf16(lone);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->native(), std::wstring(lone.begin(), lone.end()));
    EXPECT_EQ(PathText(*path), "Games\\J" + Fffd + "rg");
    EXPECT_EQ(QuotedPathText(*path), "\"Games\\J" + Fffd + "rg\"");
#else
    EXPECT_EQ(PathFromUtf16(lone), std::nullopt);
#endif
}

#ifndef _WIN32
// A Linux name that is no UTF-8: the log line shows it with U+FFFD instead
// of turning empty, and the move and the download mark reach the real files.
TEST(PathText, NameThatIsNoUtf8ShowsReplacementCharactersAndTheDiskUsesTheRealName)
{
    TempFolder temp;
    const fs::path folder = temp / "Spiele \xFF\xFE";
    EXPECT_EQ(PathText(folder), PathText(temp.Path()) + "/Spiele " + Fffd + Fffd);
    // Built by appending: GCC 12 at -O3 warns falsely on `"lit" + std::string`.
    std::string quoted = "\"";
    quoted.append(PathText(temp.Path())).append("/Spiele ").append(Fffd).append(Fffd).append("/a\"");
    EXPECT_EQ(QuotedPathText(folder / "a"), quoted);

    const fs::path from = temp / "release" / "d3d11.dll";
    const fs::path to = folder / "Game" / "Bin" / "d3d11.dll";
    PutFile(from, "MZ");
    PutFile(to.parent_path() / "d3d11.dll:Zone.Identifier", "[ZoneTransfer]\r\nZoneId=3\r\n");
    StringLogView view;
    {
        InstallLog log(view);
        MovePath(from, to, false, log);
        UnblockFile(to, false, log);
    }
    EXPECT_EQ(FileBytes(to), "MZ");
    EXPECT_FALSE(fs::exists(from));
    EXPECT_FALSE(fs::exists(to.parent_path() / "d3d11.dll:Zone.Identifier"));
    const std::vector<LogLine> lines = LogLines(view.page);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), InfoLine("Moving " + QuotedPathText(from) + " to " + QuotedPathText(to)));
    EXPECT_NE(lines.front().text.find("Spiele " + Fffd + Fffd), std::string::npos) << lines.front().text;
    EXPECT_EQ(ValidUtf8(view.page), view.page);
}
#endif

} // namespace

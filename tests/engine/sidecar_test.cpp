/*
 * Checks what WriteSidecarSettings leaves on disk and in the log for a real run, a simulated one
 * and a folder that cannot be written to. The fixture supplies a temporary folder, the paths below
 * it and a log that writes into a string; a test prepares the folder, makes one call and compares
 * complete contents. The fixture does not create the MOXI folder, so a test that needs it has to
 * put it there first.
 */
#include <filesystem>
#include <ios>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log/log.h"
#include "loglines.h"
#include "procedures/sidecar.h"
#include "readonlyfolder.h"
#include "stringlogview.h"
#include "tempfolder.h"
#include "text/pathtext.h"
#include "treesnapshot.h"

namespace fs = std::filesystem;

namespace {

class Sidecar : public testing::Test {
protected:
    std::vector<LogLine> Lines() const { return LogLines(view.page); }

    // The order of these members matters: the paths are built from temp and the log from view, so
    // both sources must be declared before their users.
    TempFolder temp;
    const fs::path moxi = temp / "MOXI";
    const fs::path settings = moxi / "Sidecar.ini";
    StringLogView view;
    InstallLog log{view};
};

struct FolderCase {
    const char* name;
    const char* folder;   // the installation folder's text, UTF-8
    // A backslash and a double quote get a backslash in front; other bytes stay as they are.
    const char* inQuotes; // what the file holds between the quotes
};
void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }

class SidecarFolder : public Sidecar, public testing::WithParamInterface<FolderCase> {};

// Written over an older, longer file: exactly the section, CR LF and the key
// remain, with nothing after the closing quote.
TEST_P(SidecarFolder, HoldsTheFolderEscapedAndNothingElse)
{
    const FolderCase& c = GetParam();
    // The old text is longer than what any case writes, so a write that failed to truncate would
    // leave a tail and fail the comparison.
    PutFile(settings, "[general]\r\ninstallDirectory = \"somewhere else entirely, and much longer\"\r\n[other]\r\n");

    WriteSidecarSettings(moxi, PathFromText(c.folder), false, log);

    EXPECT_EQ(FileBytes(settings), std::string("[general]\r\ninstallDirectory = \"") + c.inQuotes + "\"");
    EXPECT_EQ(Lines(), (std::vector<LogLine>{InfoLine("Writing MOXI Sidecar settings file...")}));
}

// In DoubleQuotes the last backslash is doubled too, so it cannot escape the closing quote. Empty
// still writes the key, with nothing between its quotes.
INSTANTIATE_TEST_SUITE_P(
    Cases, SidecarFolder,
    testing::Values(
        FolderCase{"WindowsFolder", R"(D:\Games\The Sims 4\)", R"(D:\\Games\\The Sims 4\\)"},
        FolderCase{"WithoutTrailingSeparator", R"(C:\Program Files\EA Games\The Sims 4)",
                   R"(C:\\Program Files\\EA Games\\The Sims 4)"},
        FolderCase{"NonAsciiKeptAsUtf8", "/home/jos\xc3\xa9/Die Sims 4 \xe6\x97\xa5/",
                   "/home/jos\xc3\xa9/Die Sims 4 \xe6\x97\xa5/"},
        FolderCase{"DoubleQuotes", R"(C:\Say "hi"\)", R"(C:\\Say \"hi\"\\)"},
        FolderCase{"AmpersandAndApostrophe", "/games/Sims & Co's", "/games/Sims & Co's"},
        FolderCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sidecar, SimulatedLeavesTheFileAlone)
{
    PutFile(settings, "older");
    const TreeSnapshot before = SnapshotTree(temp.Path());

    WriteSidecarSettings(moxi, R"(D:\Games\The Sims 4\)", true, log);

    EXPECT_EQ(Lines(), (std::vector<LogLine>{InfoLine("Writing MOXI Sidecar settings file..."),
                                             NoticeLine("Simulate: Write inital settings file for Sidecar")}));
    // Compares the tree below the temporary folder, so a stray file beside the settings would fail
    // as well.
    EXPECT_EQ(SnapshotTree(temp.Path()), before);
}

TEST_F(Sidecar, MissingFolderRaisesAnIoFailure)
{
    // The folder is not created on demand, and the opening log line is already out when the write
    // fails.
    EXPECT_THROW(WriteSidecarSettings(moxi, "D:\\Games\\", false, log), std::ios_base::failure);

    EXPECT_FALSE(fs::exists(moxi));
    EXPECT_EQ(Lines(), (std::vector<LogLine>{InfoLine("Writing MOXI Sidecar settings file...")}));
}

TEST_F(Sidecar, ReadOnlyFolderRaisesAnIoFailure)
{
    fs::create_directory(moxi);
    const ReadOnlyFolder readOnly(moxi);
    // Permissions may not bind here, as for root on Linux; the write would then succeed and the
    // test would prove nothing.
    if (!readOnly.Active())
        GTEST_SKIP() << "no read-only folder here: " << readOnly.WhyNot();

    EXPECT_THROW(WriteSidecarSettings(moxi, "D:\\Games\\", false, log), std::ios_base::failure);

    EXPECT_FALSE(fs::exists(settings));
}

} // namespace

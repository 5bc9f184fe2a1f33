/*
 * Runs UnblockFile once per case on a small DLL and checks its result, its log, the DLL's bytes
 * and whether the mark is still there. A case chooses if a mark exists and if the run is
 * simulated. Its expected lines hold a placeholder for the mark's path, which is known only once
 * the temporary folder exists, so the test fills it in before comparing.
 */
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log/log.h"
#include "loglines.h"
#include "procedures/unblock.h"
#include "stringlogview.h"
#include "tempfolder.h"
#include "text/pathtext.h"
#include "treesnapshot.h"

namespace fs = std::filesystem;

namespace {

// Windows keeps the download mark in the stream "d3d11.dll:Zone.Identifier".
// On Linux that is an ordinary file name, so a file of that name beside the
// DLL stands in for the mark and exercises the blocked branch.
struct UnblockCase {
    const char* name;
    const char* folder; // UTF-8
    bool blocked;
    bool simulate;
    std::vector<LogLine> lines; // {mark} stands for the mark's path text
};
void PrintTo(const UnblockCase& c, std::ostream* out) { *out << c.name; }

class Unblock : public testing::TestWithParam<UnblockCase> {};

TEST_P(Unblock, RemovesTheMarkOnlyWhenThereAndReal)
{
    const UnblockCase& c = GetParam();
    TempFolder temp;
    const fs::path dll = temp / PathFromText(c.folder) / "d3d11.dll";
    // The suffix is joined to the text, since the path operator / would make the mark a child of
    // the DLL.
    const fs::path mark = PathFromText(PathText(dll) + ":Zone.Identifier");
    PutFile(dll, "MZ moxi");
    if (c.blocked)
        PutFile(mark, "[ZoneTransfer]\r\nZoneId=3\r\n");
    // Taken once the mark is in place, so a simulated run has to keep the mark too.
    const TreeSnapshot before = SnapshotTree(temp.Path());

    StringLogView view;
    bool result = false;
    {
        // The log is destroyed before the page is read, so a line written at its end would be
        // compared as well.
        InstallLog log(view);
        result = UnblockFile(dll, c.simulate, log);
    }

    // True is expected in every case: having nothing to remove counts as success, and so does a
    // simulated removal.
    EXPECT_TRUE(result);
    std::vector<LogLine> expected = c.lines;
    // 6 is the length of "{mark}"; one placeholder per line is replaced, and lines without one
    // stay as they are.
    for (LogLine& line : expected)
        if (const auto at = line.text.find("{mark}"); at != std::string::npos)
            line.text.replace(at, 6, PathText(mark));
    EXPECT_EQ(LogLines(view.page), expected);
    EXPECT_EQ(FileBytes(dll), "MZ moxi");
    // A mark survives only when it was there and the run was simulated; for Blocked this is true
    // && false, so it must be gone.
    EXPECT_EQ(fs::exists(mark), c.blocked && c.simulate);
    if (c.simulate) {
        EXPECT_EQ(SnapshotTree(temp.Path()), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Unblock,
    testing::Values(UnblockCase{"NotBlocked", "Game/Bin", false, false, {InfoLine("MOXI DLL is not blocked")}},
                    UnblockCase{"NotBlockedSimulated", "Game/Bin", false, true, {InfoLine("MOXI DLL is not blocked")}},
                    UnblockCase{"Blocked",
                                "Game/Bin",
                                true,
                                false,
                                {WarningLine("Deleting \"{mark}\""), NoticeLine("MOXI DLL unblocked")}},
                    UnblockCase{"BlockedSimulated",
                                "Game/Bin",
                                true,
                                true,
                                {WarningLine("Deleting \"{mark}\""), NoticeLine("Simulate: std::filesystem::remove"),
                                 NoticeLine("MOXI DLL unblocked")}},
                    UnblockCase{"BlockedInANonAsciiFolder",
                                "Jeux & Co's/Les Sims 4 \xc3\xa9t\xc3\xa9/Game/Bin",
                                true,
                                false,
                                {WarningLine("Deleting \"{mark}\""), NoticeLine("MOXI DLL unblocked")}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

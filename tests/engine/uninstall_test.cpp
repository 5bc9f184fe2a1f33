#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log/installerror.h"
#include "log/log.h"
#include "loglines.h"
#include "text/pathtext.h"
#include "platformorder.h"
#include "stringlogview.h"
#include "tempfolder.h"
#include "treesnapshot.h"
#include "procedures/uninstall.h"

namespace fs = std::filesystem;

namespace {

const LogLine Removed = NoticeLine("Simulate: std::filesystem::remove");
const LogLine SimulationEnd =
    NoticeLine("Simulate: This is the end of the simulated uninstallation. Absolutely nothing was changed.");

// A game with MOXI installed, beside other mods and the user's saves.
class UninstallRun : public testing::Test {
protected:
    void SetUp() override
    {
        PutFile(bin / "TS4_x64.exe", "MZ game");
        PutFile(bin / "d3d11.dll", "MZ moxi");
        PutFile(docsDir / "Mods" / "MOXI Mod" / "moxi.ts4script", "script");
        PutFile(docsDir / "Mods" / "Other Mod" / "other.package", "someone else's");
        PutFile(docsDir / "MOXI" / "Settings.ini", "mine");
        PutFile(docsDir / "MOXI" / "Settings.ini.backup", "mine before");
        PutFile(docsDir / "MOXI" / "Sidecar.exe", "MZ sidecar");
        PutFile(docsDir / "MOXI" / "Sidecar.ini", "[general]");
        PutFile(docsDir / "Saves" / "Slot_00000001.save", "a household");
    }

    // What the real run leaves: everything but the three items.
    TreeSnapshot WithoutMoxi(TreeSnapshot tree) const
    {
        std::erase_if(tree, [](const auto& entry) {
            const std::string& path = entry.first;
            return path.starts_with("The Sims 4/Game/Bin/d3d11.dll") ||
                   path.starts_with("Electronic Arts/The Sims 4/Mods/MOXI Mod") ||
                   path.starts_with("Electronic Arts/The Sims 4/MOXI");
        });
        return tree;
    }

    std::vector<LogLine> Run(const fs::path& install, const fs::path& docs, bool simulate)
    {
        {
            InstallLog log(view);
            Uninstall(install, docs, simulate, log);
        }
        return LogLines(view.page);
    }

    TempFolder temp;
    const fs::path installDir = temp / "The Sims 4";
    const fs::path bin = installDir / "Game" / "Bin";
    const fs::path docsDir = temp / "Electronic Arts" / "The Sims 4";
    StringLogView view;
};

struct RunCase {
    const char* name;
    bool simulate;
    bool trailingSeparators;
};
void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }

class UninstallWhole : public UninstallRun, public testing::WithParamInterface<RunCase> {};

TEST_P(UninstallWhole, RemovesTheThreeItemsAndNothingElse)
{
    const RunCase& c = GetParam();
    const TreeSnapshot before = SnapshotTree(temp.Path());
    const auto moxiOrder = NamesInPlatformOrder(docsDir / "MOXI");
    const std::vector<LogLine> removed = c.simulate ? std::vector<LogLine>{Removed} : std::vector<LogLine>{};
    auto deleting = [&](const fs::path& file) { return Joined({{WarningLine("Deleting " + QuotedPathText(file))}, removed}); };
    auto deletingFile = [&](const std::string& name) {
        return EntryLines([&, name](bool) { return deleting(docsDir / "MOXI" / name); });
    };

    const auto lines = Run(c.trailingSeparators ? installDir / "" : installDir,
                           c.trailingSeparators ? docsDir / "" : docsDir, c.simulate);

    const std::vector<LogLine> expected = Joined({
        {InfoLine("Uninstalling MOXI...")},
        deleting(bin / "d3d11.dll"),
        {InfoLine("Recursively deleting directory " + QuotedPathText(docsDir / "Mods" / "MOXI Mod"))},
        deleting(docsDir / "Mods" / "MOXI Mod" / "moxi.ts4script"),
        removed,
        {InfoLine("Recursively deleting directory " + QuotedPathText(docsDir / "MOXI"))},
        InPlatformOrder(moxiOrder, {{"Settings.ini", deletingFile("Settings.ini")},
                                    {"Settings.ini.backup", deletingFile("Settings.ini.backup")},
                                    {"Sidecar.exe", deletingFile("Sidecar.exe")},
                                    {"Sidecar.ini", deletingFile("Sidecar.ini")}}),
        removed,
        {InfoLine("Uninstallation complete. Thanks for trying MOXI.")},
        c.simulate ? std::vector<LogLine>{SimulationEnd} : std::vector<LogLine>{},
    });
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(SnapshotTree(temp.Path()), c.simulate ? before : WithoutMoxi(before));
}

INSTANTIATE_TEST_SUITE_P(Cases, UninstallWhole,
                         testing::Values(RunCase{"Real", false, false}, RunCase{"Simulated", true, false},
                                         RunCase{"RealWithTrailingSeparators", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UninstallRun, NothingInstalledSimulatedReportsThreeFiles)
{
    fs::remove_all(bin / "d3d11.dll");
    fs::remove_all(docsDir / "Mods" / "MOXI Mod");
    fs::remove_all(docsDir / "MOXI");
    const TreeSnapshot before = SnapshotTree(temp.Path());

    EXPECT_EQ(Run(installDir, docsDir, true), (std::vector<LogLine>{
                                                  InfoLine("Uninstalling MOXI..."),
                                                  WarningLine("Deleting " + QuotedPathText(bin / "d3d11.dll")),
                                                  Removed,
                                                  WarningLine("Deleting " + QuotedPathText(docsDir / "Mods" / "MOXI Mod")),
                                                  Removed,
                                                  WarningLine("Deleting " + QuotedPathText(docsDir / "MOXI")),
                                                  Removed,
                                                  InfoLine("Uninstallation complete. Thanks for trying MOXI."),
                                                  SimulationEnd,
                                              }));
    EXPECT_EQ(SnapshotTree(temp.Path()), before);
}

// A DLL removed by hand (or nothing installed at all) stops a real run at
// the DLL; the items behind it stay where they are.
TEST_F(UninstallRun, MissingDllStopsARealRunBeforeTheFolders)
{
    fs::remove(bin / "d3d11.dll");
    const TreeSnapshot before = SnapshotTree(temp.Path());

    try {
        Run(installDir, docsDir, false);
        ADD_FAILURE() << "no InstallError";
    } catch (const InstallError& error) {
        EXPECT_STREQ(error.what(), "Unable to remove file: file doesn't exist");
    }

    EXPECT_EQ(LogLines(view.page), (std::vector<LogLine>{InfoLine("Uninstalling MOXI..."),
                                                         WarningLine("Deleting " + QuotedPathText(bin / "d3d11.dll"))}));
    EXPECT_EQ(SnapshotTree(temp.Path()), before);
}

#ifndef _WIN32
// A link inside MOXI's folders to the user's saves goes as the link: the
// saves are not touched.
TEST_F(UninstallRun, LinkToTheUsersFolderTakesNothingWithIt)
{
    fs::create_directory_symlink(docsDir / "Saves", docsDir / "MOXI" / "Saves");
    fs::create_directory_symlink(docsDir / "Mods" / "Other Mod", docsDir / "Mods" / "MOXI Mod" / "Other Mod");
    const TreeSnapshot saves = SnapshotTree(docsDir / "Saves");
    const TreeSnapshot otherMod = SnapshotTree(docsDir / "Mods" / "Other Mod");

    Run(installDir, docsDir, false);

    EXPECT_EQ(SnapshotTree(docsDir / "Saves"), saves);
    EXPECT_EQ(SnapshotTree(docsDir / "Mods" / "Other Mod"), otherMod);
    EXPECT_FALSE(fs::exists(docsDir / "MOXI"));
    EXPECT_FALSE(fs::exists(docsDir / "Mods" / "MOXI Mod"));
    EXPECT_EQ(LogLines(view.page).back(), InfoLine("Uninstallation complete. Thanks for trying MOXI."));
}
#endif

} // namespace

/*
 * Runs Uninstall on a small game tree in a temporary folder and compares the log line by line and
 * the tree before and after. The fixture builds the tree and runs the uninstallation; the tests
 * derive the expected log from the same paths, and the expected tree by filtering the snapshot
 * taken before the run. Snapshots and folder listings have to be taken before the run, because a
 * real one deletes what they describe. The cases cover complete and partial installations, real
 * and simulated, and links out of MOXI's folders.
 */
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log/installerror.h"
#include "log/log.h"
#include "loglines.h"
#include "platformorder.h"
#include "procedures/gamedll.h"
#include "procedures/uninstall.h"
#include "stringlogview.h"
#include "tempfolder.h"
#include "text/pathtext.h"
#include "treesnapshot.h"

namespace fs = std::filesystem;

namespace {

// Stands in a simulated log wherever a real run would remove a file or an emptied folder; a real
// run has no line in its place.
const LogLine Removed = NoticeLine("Simulate: std::filesystem::remove");
const LogLine SimulationEnd =
    NoticeLine("Simulate: This is the end of the simulated uninstallation. Absolutely nothing was changed.");

// A game with MOXI installed, beside other mods and the user's saves.
class UninstallRun : public testing::Test {
protected:
    // The game's program, "Other Mod" and the save are there to survive: without them, a run that
    // deleted too much would go unnoticed.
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
        // Keys are relative to the temporary folder and use forward slashes. Matching by prefix
        // takes a folder together with its contents, and in Bin any name that starts with
        // "d3d11.dll". Prefixes that match nothing do no harm, so this also serves trees where an
        // item is already missing.
        std::erase_if(tree, [](const auto& entry) {
            const std::string& path = entry.first;
            return path.starts_with("The Sims 4/Game/Bin/d3d11.dll") ||
                   path.starts_with("Electronic Arts/The Sims 4/Mods/MOXI Mod") ||
                   path.starts_with("Electronic Arts/The Sims 4/MOXI");
        });
        return tree;
    }

    // The inner block ends the log before the page is read. The page belongs to the fixture, so it
    // outlives an exception from Uninstall and a test can still read the lines written up to then.
    std::vector<LogLine> Run(const fs::path& install, const fs::path& docs, bool simulate)
    {
        {
            InstallLog log(view);
            Uninstall(install, docs, simulate, log);
        }
        return LogLines(view.page);
    }

    // Declared in order of use: the folders below are built from temp, and docsDir repeats the
    // name "The Sims 4" under another parent, so mixing up the two folders would show.
    TempFolder temp;
    const fs::path installDir = temp / "The Sims 4";
    const fs::path bin = installDir / "Game" / "Bin";
    const fs::path docsDir = temp / "Electronic Arts" / "The Sims 4";
    StringLogView view;
};

struct RunCase {
    const char* name;
    bool simulate;
    // Passes both folders with a separator at the end; the expected log stays the same, so the
    // separator must not show up in the logged paths.
    bool trailingSeparators;
};
void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }

class UninstallWhole : public UninstallRun, public testing::WithParamInterface<RunCase> {};

TEST_P(UninstallWhole, RemovesTheThreeItemsAndNothingElse)
{
    const RunCase& c = GetParam();
    const TreeSnapshot before = SnapshotTree(temp.Path());
    // The order in which a folder lists its entries depends on the platform, so it is read here,
    // while the folder still exists.
    const auto moxiOrder = NamesInPlatformOrder(docsDir / "MOXI");
    const std::vector<LogLine> removed = c.simulate ? std::vector<LogLine>{Removed} : std::vector<LogLine>{};
    // One line for a real run; two for a simulated one, the warning and then the notice that
    // replaces the removal.
    auto deleting = [&](const fs::path& file) { return Joined({{WarningLine("Deleting " + QuotedPathText(file))}, removed}); };
    auto deletingFile = [&](const std::string& name) {
        // The name is copied because the returned callable outlives this call's parameter; what it
        // captures by reference lives in the test's body.
        return EntryLines([&, name](bool) { return deleting(docsDir / "MOXI" / name); });
    };

    const auto lines = Run(c.trailingSeparators ? installDir / "" : installDir,
                           c.trailingSeparators ? docsDir / "" : docsDir, c.simulate);

    // The extra removed after a folder's entries is the removal of the folder itself, which has no
    // "Deleting" line of its own. For "MOXI Mod" that makes two lines in a real run and four in a
    // simulated one: the folder, its script, and a notice for each of the two.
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

// Which of the three items are there before the run: the DLL, "MOXI Mod"
// and "MOXI", as bits 1, 2 and 4.
struct PresenceCase {
    // For example, 5 is 1 + 4: the DLL and the data folder are there, "MOXI Mod" is missing.
    unsigned present;
    bool simulate;
};
void PrintTo(const PresenceCase& c, std::ostream* out) { *out << c.present << (c.simulate ? " simulated" : " real"); }

class UninstallPresence : public UninstallRun, public testing::WithParamInterface<PresenceCase> {};

// While any item is there, a missing one is reported and the run goes on to
// the others and to its usual end; a simulated run predicts the real one
// line by line. With none there, a real run still stops at the DLL with the
// error the wizard shows, and a simulated one reports three files.
TEST_P(UninstallPresence, MissingItemsAreReportedWhileAnyIsThere)
{
    const PresenceCase& c = GetParam();
    const fs::path dll = bin / "d3d11.dll";
    const fs::path mod = docsDir / "Mods" / "MOXI Mod";
    const fs::path data = docsDir / "MOXI";
    const bool dllThere = (c.present & 1) != 0;
    const bool modThere = (c.present & 2) != 0;
    const bool dataThere = (c.present & 4) != 0;
    if (!dllThere)
        fs::remove(dll);
    if (!modThere)
        fs::remove_all(mod);
    if (!dataThere)
        fs::remove_all(data);
    // Without its data folder the DLL is told as MOXI's by the record its
    // installation left.
    if (dllThere && !dataThere)
        RecordDll(bin);
    // Taken after the items are removed and the record is written, so it shows exactly what the
    // run finds.
    const TreeSnapshot before = SnapshotTree(temp.Path());
    // A missing folder cannot be listed; its order stays empty and is not used below.
    const auto dataOrder = dataThere ? NamesInPlatformOrder(data) : std::vector<std::string>{};

    const std::vector<LogLine> removed = c.simulate ? std::vector<LogLine>{Removed} : std::vector<LogLine>{};
    auto deleting = [&](const fs::path& file) {
        return Joined({{WarningLine("Deleting " + QuotedPathText(file))}, removed});
    };
    auto notFound = [](const fs::path& item) {
        return std::vector<LogLine>{WarningLine("Not found, nothing to remove: " + QuotedPathText(item))};
    };
    auto dataFile = [&](const std::string& name) {
        return EntryLines([&, name](bool) { return deleting(data / name); });
    };

    // Declared outside the try because an exception leaves Run without a return value; the lines
    // are then taken from the fixture's page, and the checks below work for both outcomes.
    std::vector<LogLine> lines;
    bool raised = false;
    try {
        lines = Run(installDir, docsDir, c.simulate);
    } catch (const InstallError& error) {
        EXPECT_STREQ(error.what(), "Unable to remove file: file doesn't exist");
        raised = true;
        lines = LogLines(view.page);
    }

    // The only combination that may raise: the log ends with the attempt on the DLL, and the tree
    // must be as it was. It returns here because the expectations below describe runs that reach
    // their end.
    if (c.present == 0 && !c.simulate) {
        EXPECT_TRUE(raised);
        EXPECT_EQ(lines, (std::vector<LogLine>{InfoLine("Uninstalling MOXI..."), WarningLine("Deleting " + QuotedPathText(dll))}));
        EXPECT_EQ(SnapshotTree(temp.Path()), before);
        return;
    }
    EXPECT_FALSE(raised);
    // An item that is there gives its deletion lines and a missing one a single warning. With only
    // the DLL present, a real run gives five lines: the start, the DLL, two warnings and the end.
    // When nothing is present, only simulated runs get here; the two folders are then logged like
    // plain files, without a "Recursively" line, which gives 1 + 3 * 2 + 2 = 9 lines.
    const std::vector<LogLine> expected = Joined({
        {InfoLine("Uninstalling MOXI...")},
        dllThere || c.present == 0 ? deleting(dll) : notFound(dll),
        c.present == 0 ? deleting(mod)
        : modThere     ? Joined({{InfoLine("Recursively deleting directory " + QuotedPathText(mod))},
                                 deleting(mod / "moxi.ts4script"), removed})
                       : notFound(mod),
        c.present == 0 ? deleting(data)
        : dataThere    ? Joined({{InfoLine("Recursively deleting directory " + QuotedPathText(data))},
                                 InPlatformOrder(dataOrder, {{"Settings.ini", dataFile("Settings.ini")},
                                                             {"Settings.ini.backup", dataFile("Settings.ini.backup")},
                                                             {"Sidecar.exe", dataFile("Sidecar.exe")},
                                                             {"Sidecar.ini", dataFile("Sidecar.ini")}}),
                                 removed})
                       : notFound(data),
        {InfoLine("Uninstallation complete. Thanks for trying MOXI.")},
        c.simulate ? std::vector<LogLine>{SimulationEnd} : std::vector<LogLine>{},
    });
    EXPECT_EQ(lines, expected);
    // For a real run the DLL, if it was there, must be gone even when both folders were missing
    // beforehand.
    EXPECT_EQ(SnapshotTree(temp.Path()), c.simulate ? before : WithoutMoxi(before));
}

// Eight combinations of the three bits, each real and simulated, give 16 cases.
std::vector<PresenceCase> EveryPresence()
{
    std::vector<PresenceCase> cases;
    for (unsigned present = 0; present < 8; ++present)
        for (const bool simulate : {false, true})
            cases.push_back({present, simulate});
    return cases;
}

// Builds a distinct name from the bits, since the names within a suite must not repeat: 5
// simulated becomes "DllDataSimulated", 0 real becomes "NothingReal".
INSTANTIATE_TEST_SUITE_P(Cases, UninstallPresence, testing::ValuesIn(EveryPresence()), [](const auto& info) {
    const PresenceCase& c = info.param;
    std::string name = c.present == 0 ? "Nothing" : "";
    if (c.present & 1)
        name += "Dll";
    if (c.present & 2)
        name += "Mod";
    if (c.present & 4)
        name += "Data";
    return name + (c.simulate ? "Simulated" : "Real");
});

#ifndef _WIN32
// A link inside MOXI's folders to the user's saves goes as the link: the
// saves are not touched.
TEST_F(UninstallRun, LinkToTheUsersFolderTakesNothingWithIt)
{
    // One link goes into each of the two folders that are deleted recursively; following either
    // would empty a folder that belongs to the user.
    fs::create_directory_symlink(docsDir / "Saves", docsDir / "MOXI" / "Saves");
    fs::create_directory_symlink(docsDir / "Mods" / "Other Mod", docsDir / "Mods" / "MOXI Mod" / "Other Mod");
    // The targets are recorded under their own paths, so the comparison does not depend on the
    // links, which are gone afterwards.
    const TreeSnapshot saves = SnapshotTree(docsDir / "Saves");
    const TreeSnapshot otherMod = SnapshotTree(docsDir / "Mods" / "Other Mod");

    Run(installDir, docsDir, false);

    EXPECT_EQ(SnapshotTree(docsDir / "Saves"), saves);
    EXPECT_EQ(SnapshotTree(docsDir / "Mods" / "Other Mod"), otherMod);
    // The folders must go although they held links: a link left behind would keep its folder from
    // being removed.
    EXPECT_FALSE(fs::exists(docsDir / "MOXI"));
    EXPECT_FALSE(fs::exists(docsDir / "Mods" / "MOXI Mod"));
    EXPECT_EQ(LogLines(view.page).back(), InfoLine("Uninstallation complete. Thanks for trying MOXI."));
}
#endif

} // namespace

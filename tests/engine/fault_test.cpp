// Nothing is lost when a disk change fails: Install and Uninstall are run
// once to count their disk changes (and reads), then once more for every one
// of them with that one failing as a real failure would. After each run the
// machine is checked file by file. Real faults follow where the machine
// allows them: a destination that runs full, and read-only ones.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#ifdef __linux__
#include <sys/statvfs.h>
#endif

#include "currentfolder.h"
#include "detection/gamefolders.h"
#include "diskfaults.h"
#include "fakeplatform.h"
#include "log/log.h"
#include "loglines.h"
#include "othervolume.h"
#include "procedures/install.h"
#include "safetynet/installundo.h"
#include "procedures/spacecheck.h"
#include "safetynet/journalplace.h"
#include "safetynet/recovery.h"
#include "safetynet/journal.h"
#include "disk/unhooked.h"
#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#include "procedures/uninstall.h"
#include "readonlyfolder.h"
#include "stringlogview.h"
#include "tempfolder.h"
#include "text/pathtext.h"
#include "tmpfsmount.h"
#include "treesnapshot.h"

namespace fs = std::filesystem;

namespace {

struct ReleaseFile {
    const char* path; // relative to the release folder, UTF-8, '/' between parts
    std::size_t size; // 0: a short text
};

// A release of 40 files in nested folders, with names that need care.
const std::vector<ReleaseFile> ReleaseFiles = {
    {"d3d11.dll", 64 * 1024},
    {"MOXI/Settings.ini", 0},
    {"MOXI/Sidecar.exe", 4 * 1024},
    {"MOXI/.version", 0},
    {"MOXI/Read me & Licence.txt", 0},
    {"MOXI/Shaders/Bloom & Glow.hlsl", 0},
    {"MOXI/Shaders/Tonemap.hlsl", 0},
    {"MOXI/Shaders/Depth of Field.hlsl", 0},
    {"MOXI/Shaders/Ambient Occlusion.hlsl", 0},
    {"MOXI/Shaders/Common/.include.hlsli", 0},
    {"MOXI/Shaders/Common/Colour Space.hlsli", 0},
    {"MOXI/Shaders/Common/Noise.hlsli", 0},
    {"MOXI/Shaders/Post Process/Sharpen.hlsl", 0},
    {"MOXI/Shaders/Post Process/Film Grain.hlsl", 0},
    {"MOXI/Shaders/Post Process/Vignette 'Soft'.hlsl", 0},
    {"MOXI/Presets/Caf\xc3\xa9 'Noir'.ini", 0},
    {"MOXI/Presets/\xc3\x91ight \xc3\x96wl.ini", 0},
    {"MOXI/Presets/.default.ini", 0},
    {"MOXI/Presets/Golden Hour & Haze.ini", 0},
    {"MOXI/Presets/Seasons/Winter \xe2\x9d\x84.ini", 0},
    {"MOXI/Presets/Seasons/\xc3\x89t\xc3\xa9.ini", 0},
    {"MOXI/Presets/Seasons/Herbst.ini", 0},
    {"MOXI/Presets/Seasons/Spring.ini", 0},
    {"MOXI/Textures/LUT 32\xc2\xb3.png", 4 * 1024},
    {"MOXI/Textures/Noise 64.png", 0},
    {"MOXI/Textures/.thumbs/preview.png", 0},
    {"MOXI/Languages/\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.lang", 0},
    {"MOXI/Languages/\xd0\xa0\xd1\x83\xd1\x81\xd1\x81\xd0\xba\xd0\xb8\xd0\xb9.lang", 0},
    {"MOXI/Languages/English (UK).lang", 0},
    {"MOXI/Languages/Fran\xc3\xa7\x61is.lang", 0},
    {"MOXI Mod/moxi.ts4script", 0},
    {"MOXI Mod/moxi_tuning.package", 0},
    {"MOXI Mod/\xc3\x9c\x62\x65r Tweaks/camera.ts4script", 0},
    {"MOXI Mod/\xc3\x9c\x62\x65r Tweaks/lighting & shadows.package", 0},
    {"MOXI Mod/\xc3\x9c\x62\x65r Tweaks/.settings", 0},
    {"MOXI Mod/Locales/de_DE.stbl", 0},
    {"MOXI Mod/Locales/fr_FR.stbl", 0},
    {"MOXI Mod/Locales/ja_JP \xe6\x97\xa5\xe6\x9c\xac.stbl", 0},
    {"MOXI Mod/It's Fine/readme.txt", 0},
    {"MOXI Mod/It's Fine/Deep/Deeper/last file.txt", 0},
};

std::string ReleaseBytes(const ReleaseFile& file)
{
    std::string bytes = std::string("release: ") + file.path;
    if (bytes.size() < file.size)
        bytes.resize(file.size, 'r');
    return bytes;
}

const std::string UsersSettings = "[moxi]\nbloom = 0.7 ; the user's own";
const std::string OlderBackup = "[moxi]\nbloom = 0.2 ; an older backup";

// Where the parts of a machine live: folders under its root unless a test
// puts one elsewhere (another file system, a small or read-only mount).
struct Layout {
    fs::path game;    // holds "Program Files"
    fs::path docs;    // holds "Documents"
    fs::path release; // holds "Downloads"

    static Layout GameOn(const fs::path& folder) { return {folder, {}, {}}; }
    static Layout DocsOn(const fs::path& folder) { return {{}, folder, {}}; }
    static Layout ReleaseOn(const fs::path& folder) { return {{}, {}, folder}; }
};

// A game with an earlier MOXI installation in place (its own Settings.ini,
// an older backup, files that the release replaces, a blocked DLL), other
// mods and the user's saves; the new release unpacked in a download folder,
// which is the current working folder; the requisite libraries in the
// system folder.
class Machine {
public:
    explicit Machine(const fs::path& root, Layout layout = {})
        : installDir((layout.game.empty() ? root : layout.game) / "Program Files" /
                     PathFromText("Th\xc3\xa9 Sims 4 & Co's")),
          docsDir((layout.docs.empty() ? root : layout.docs) / "Documents" / "Electronic Arts" / "Die Sims 4"),
          release((layout.release.empty() ? root : layout.release) / "Downloads" /
                  PathFromText("MOXI 1.0 (\xc3\x9cn\xc3\xaf" "c\xc3\xb6\x64\xc3\xa9 & Co's)"))
    {
        roots.push_back(root);
        if (!layout.release.empty() && !IsUnder(layout.release, root))
            roots.push_back(layout.release);

        platform.FillSystemFolder(root / "Windows" / "System32");
        PutFile(bin / "TS4_x64.exe", "MZ game");
        PutFile(bin / "Default.ini", "game settings");
        PutFile(installDir / "Data" / "Client" / "ClientFullBuild0.package", "game data");
        PutFile(bin / "d3d11.dll", "MZ old moxi");
        PutFile(DllMark(), "[ZoneTransfer]\r\nZoneId=3");

        PutFile(docsDir / "Options.ini", "options");
        PutFile(docsDir / "Saves" / "Slot_00000001.save", "a household");
        PutFile(mods / "Resource.cfg", "Priority 500");
        PutFile(mods / "Other Mod" / "other.package", "someone else's mod");
        PutFile(mods / "Other Mod" / ".config", "its settings");
        PutFile(mods / PathFromText("\xc3\x9cnicode Mod & Co's") / "cc.package", "custom content");
        PutFile(moxiDocs / "Settings.ini", UsersSettings);
        PutFile(moxiDocs / "Settings.ini.backup", OlderBackup);
        PutFile(moxiDocs / "Sidecar.exe", "MZ old sidecar");
        PutFile(moxiDocs / "Sidecar.ini", "[general]\r\ninstallDirectory = \"old\"");
        PutFile(moxiDocs / "Shaders" / "Bloom & Glow.hlsl", "old bloom");
        PutFile(moxiDocs / "Shaders" / "Retired.hlsl", "a shader this release dropped");
        PutFile(mods / "MOXI Mod" / "moxi.ts4script", "old script");
        PutFile(mods / "MOXI Mod" / PathFromText("\xc3\x9c\x62\x65r Tweaks") / "camera.ts4script", "old camera");

        PutFile(release.parent_path() / "other download.zip", "PK");
        PutFile(release / "Read me first.txt", "not one of the items");
        for (const ReleaseFile& file : ReleaseFiles)
            PutFile(release / PathFromText(file.path), ReleaseBytes(file));
        fs::create_directories(release / "MOXI" / "Logs"); // empty: moves nothing
        for (const fs::path& item : {bin / "d3d11.dll", DllMark(), moxiDocs, mods / "MOXI Mod"})
            installedItems.push_back(Key(item));
        for (const fs::path& item : {DllItem, DataItem, ModItem})
            releaseItems.push_back(Key(release / item));
        inRelease.emplace(release);
    }

    fs::path DllMark() const { return PathFromText(PathText(bin / "d3d11.dll") + ":Zone.Identifier"); }

    // Where a release file goes.
    fs::path Destination(const std::string& path) const
    {
        if (path == "d3d11.dll")
            return bin / "d3d11.dll";
        if (path.starts_with("MOXI Mod/"))
            return mods / PathFromText(path);
        return docsDir / PathFromText(path);
    }

    // The snapshot's name of a path: the root it is under, and the path in it.
    std::string Key(const fs::path& path) const
    {
        for (std::size_t i = 0; i < roots.size(); ++i) {
            if (IsUnder(path, roots[i])) {
                const auto relative = path.lexically_relative(roots[i]).generic_u8string();
                return std::to_string(i) + ":" + std::string(relative.begin(), relative.end());
            }
        }
        return "?:" + PathText(path);
    }

    // Everything on the machine, named as Key does.
    TreeSnapshot Snapshot() const
    {
        TreeSnapshot all;
        for (std::size_t i = 0; i < roots.size(); ++i)
            for (auto& [path, what] : SnapshotTree(roots[i]))
                all[std::to_string(i) + ":" + path] = what;
        return all;
    }

    // Whether the snapshot entry belongs to one of the three items, at their
    // destination or in the release.
    bool InItems(const std::string& key) const
    {
        for (const std::string& item : installedItems)
            if (IsKeyUnder(key, item))
                return true;
        return InReleaseItems(key);
    }
    bool InReleaseItems(const std::string& key) const
    {
        for (const std::string& item : releaseItems)
            if (IsKeyUnder(key, item))
                return true;
        return false;
    }

    FakePlatform platform;
    const fs::path installDir;
    const fs::path bin = installDir / "Game" / "Bin";
    const fs::path docsDir;
    const fs::path mods = docsDir / "Mods";
    const fs::path moxiDocs = docsDir / "MOXI";
    const fs::path installedMod = mods / "MOXI Mod";
    const fs::path release;

private:
    static bool IsUnder(const fs::path& path, const fs::path& root)
    {
        const fs::path relative = path.lexically_relative(root);
        return !relative.empty() && *relative.begin() != "..";
    }
    static bool IsKeyUnder(const std::string& key, const std::string& item)
    {
        return key == item || key.starts_with(item + "/");
    }

    std::vector<fs::path> roots;
    std::vector<std::string> installedItems;
    std::vector<std::string> releaseItems;
    ScopedPlatform usePlatform{platform};
    std::optional<ScopedCurrentFolder> inRelease;
};


const std::string* Find(const TreeSnapshot& tree, const std::string& key)
{
    const auto found = tree.find(key);
    return found == tree.end() ? nullptr : &found->second;
}

// What must hold after an Install that failed anywhere: the machine is
// byte for byte as it was. Returns what differs.
std::vector<std::string> UndoneProblems(const TreeSnapshot& before, const TreeSnapshot& after)
{
    std::vector<std::string> problems;
    for (const auto& [key, what] : before) {
        const std::string* now = Find(after, key);
        if (now == nullptr)
            problems.push_back("gone: " + key);
        else if (*now != what)
            problems.push_back("changed: " + key);
    }
    for (const auto& [key, what] : after)
        if (Find(before, key) == nullptr)
            problems.push_back("new: " + key);
    return problems;
}

// After a run without faults that follows a failed one: every release file
// installed whole, and nothing set aside left behind.
std::vector<std::string> InstalledProblems(const Machine& machine)
{
    std::vector<std::string> problems;
    for (const ReleaseFile& file : ReleaseFiles) {
        const fs::path destination = machine.Destination(file.path);
        if (!fs::exists(destination) || FileBytes(destination) != ReleaseBytes(file))
            problems.push_back("not installed whole: " + std::string(file.path));
    }
    // The player's settings become the newest backup; the older backup holds
    // other settings and is kept under a number.
    const fs::path backup = machine.moxiDocs / "Settings.ini.backup";
    const fs::path earlier = machine.moxiDocs / "Settings.ini.backup.1";
    if (!fs::exists(backup) || FileBytes(backup) != UsersSettings)
        problems.push_back("the user's settings are not the backup");
    if (!fs::exists(earlier) || FileBytes(earlier) != OlderBackup)
        problems.push_back("the older backup's content is gone");
    for (const auto& [key, what] : machine.Snapshot())
        if (key.find(".moxi-undo") != std::string::npos)
            problems.push_back("left set aside: " + key);
    return problems;
}

// After an Uninstall that failed anywhere: every file and folder is as it
// was or removed, and only the three items lost anything.
std::vector<std::string> UninstallProblems(const Machine& machine, const TreeSnapshot& before,
                                           const TreeSnapshot& after)
{
    std::vector<std::string> problems;
    for (const auto& [key, what] : after) {
        const std::string* was = Find(before, key);
        if (was == nullptr)
            problems.push_back("new: " + key);
        else if (*was != what)
            problems.push_back("changed, not removed: " + key);
    }
    for (const auto& [key, what] : before)
        if ((!machine.InItems(key) || machine.InReleaseItems(key)) && Find(after, key) == nullptr)
            problems.push_back("outside the three items, removed: " + key);
    return problems;
}

// The log of a failed Install: the failure and the further information,
// then (once something may have changed) the undo, ending with everything
// put back.
std::vector<std::string> LogEndProblems(const std::vector<LogLine>& lines, const std::string& message,
                                        const std::string& further, bool undoExpected)
{
    const InstallFailureEnd end = FindInstallFailure(lines);
    if (!end.found)
        return {"the log has no failure line"};
    std::vector<std::string> problems;
    if (end.error != ErrorLine("Installer failed!: " + message))
        problems.push_back("the failure line reads [" + end.error.text + "]");
    if (end.further != InfoLine(further))
        problems.push_back("the further information reads [" + end.further.text + "]");
    const bool undone = std::find(end.after.begin(), end.after.end(),
                                  InfoLine("Undoing the changes of this installation...")) != end.after.end();
    if (undoExpected && !undone)
        problems.push_back("no undo in the log");
    if (undone && end.after.back() != AllPutBackLine)
        problems.push_back("the log ends with [" + end.after.back().text + "]");
    return problems;
}

const char* const BothValid = "Further Information: Install Dir Valid? Yes. Docs Dir Valid? Yes.";

std::vector<LogLine> RunInstall(const Machine& machine)
{
    StringLogView view;
    {
        InstallLog log(view);
        Install(machine.installDir, machine.docsDir, false, log);
    }
    return LogLines(view.page);
}

// Runs Uninstall; the error it raises, or nullopt.
std::optional<std::string> RunUninstall(const Machine& machine, bool& filesystemError)
{
    StringLogView view;
    InstallLog log(view);
    try {
        Uninstall(machine.installDir, machine.docsDir, false, log);
    } catch (const fs::filesystem_error& error) {
        filesystemError = true;
        return error.what();
    } catch (const std::exception& error) {
        filesystemError = false;
        return error.what();
    }
    return std::nullopt;
}

enum class Fail { Change, Read };

DiskFaults Arm(Fail what, int k)
{
    return what == Fail::Change ? DiskFaults::FailChange(k) : DiskFaults::FailRead(k);
}

// One crash point: a fresh machine, Install with the k-th change (or read)
// failing, then every check, then a second Install without the fault.
std::vector<std::string> InstallFailingAt(Fail what, int k, const std::function<Layout(const fs::path&)>& layout)
{
    TempFolder temp;
    const Machine machine(temp.Path(), layout(temp.Path()));
    const TreeSnapshot before = machine.Snapshot();

    std::vector<std::string> problems;
    std::vector<LogLine> lines;
    std::string message;
    int readsBefore = 0;
    {
        const DiskFaults fault = Arm(what, k);
        try {
            lines = RunInstall(machine);
        } catch (const std::exception& error) {
            problems.push_back(std::string("Install raised: ") + error.what());
        }
        if (!fault.Fired())
            return {"the run never reached this point"};
        message = fault.Message();
        readsBefore = what == Fail::Read ? k - 1 : 2;
    }
    // A read that fails once the installation went through (the game's
    // switches for mods, read for the log) costs the installation nothing.
    if (what == Fail::Read && std::find(lines.begin(), lines.end(), InfoLine("Mod installed successfully.")) != lines.end()) {
        problems = InstalledProblems(machine);
        if (lines.empty() || lines.back() != InfoLine("Installation complete. Looks like everything worked ok."))
            problems.push_back("the installation that went through does not end as one");
        return problems;
    }
    // The first two reads are the folders' validity tests.
    const std::string further = readsBefore == 0   ? "Further Information: Install Dir Valid? No. Docs Dir Valid? No."
                                : readsBefore == 1 ? "Further Information: Install Dir Valid? Yes. Docs Dir Valid? No."
                                                   : BothValid;
    for (std::string& problem : LogEndProblems(lines, message, further, what == Fail::Change))
        problems.push_back(std::move(problem));
    for (std::string& problem : UndoneProblems(before, machine.Snapshot()))
        problems.push_back(std::move(problem));
    if (!problems.empty())
        return problems;

    const auto again = RunInstall(machine);
    if (again.empty() || again.back() != InfoLine("Installation complete. Looks like everything worked ok."))
        problems.push_back("the second run did not install; it ends with [" +
                           (again.empty() ? std::string() : again.back().text) + "]");
    for (std::string& problem : InstalledProblems(machine))
        problems.push_back(std::move(problem));
    return problems;
}

std::vector<std::string> UninstallFailingAt(Fail what, int k)
{
    TempFolder temp;
    const Machine machine(temp.Path());
    const auto installed = RunInstall(machine);
    if (installed.empty() || installed.back() != InfoLine("Installation complete. Looks like everything worked ok."))
        return {"the installation before the uninstallation failed"};
    const TreeSnapshot before = machine.Snapshot();

    std::vector<std::string> problems;
    const DiskFaults fault = Arm(what, k);
    bool filesystemError = false;
    const auto raised = RunUninstall(machine, filesystemError);
    if (!fault.Fired())
        return {"the run never reached this point"};
    if (!raised)
        problems.push_back("Uninstall raised nothing");
    else if (*raised != fault.Message() || !filesystemError)
        problems.push_back("Uninstall raised another error: " + *raised);
    for (std::string& problem : UninstallProblems(machine, before, machine.Snapshot()))
        problems.push_back(std::move(problem));
    return problems;
}

// The first problems of a crash point that did not hold, a line each.
std::string ProblemReport(const std::vector<std::string>& problems)
{
    std::string report;
    for (std::size_t i = 0; i < problems.size() && i < 5; ++i)
        report += "\n  " + problems[i];
    if (problems.size() > 5)
        report += "\n  (" + std::to_string(problems.size() - 5) + " more)";
    return report;
}

// Tries every crash point from 1 to `points`, prints how many held and
// fails on each that did not.
void TryEveryCrashPoint(const std::string& name, int points, const std::function<std::vector<std::string>(int)>& at)
{
    int held = 0;
    for (int k = 1; k <= points; ++k) {
        const auto problems = at(k);
        if (problems.empty()) {
            ++held;
            continue;
        }
        ADD_FAILURE() << name << ", crash point " << k << " of " << points
                      << " did not hold:" << ProblemReport(problems);
    }
    std::cout << name << ": " << points << " crash points tried, " << held << " held" << std::endl;
    EXPECT_EQ(held, points);
}

struct Counts {
    int changes = 0;
    int reads = 0;
};

// A whole Install without faults, counting.
Counts CountInstall(const std::function<Layout(const fs::path&)>& layout)
{
    TempFolder temp;
    const Machine machine(temp.Path(), layout(temp.Path()));
    const DiskFaults counting;
    const auto lines = RunInstall(machine);
    EXPECT_EQ(lines.back(), InfoLine("Installation complete. Looks like everything worked ok."));
    // Each release file arrives by its own rename at least.
    EXPECT_GE(counting.Changes(), static_cast<int>(ReleaseFiles.size()));
    return {counting.Changes(), counting.Reads()};
}

Layout AllUnderRoot(const fs::path&) { return {}; }

TEST(FaultsAtEveryDiskChange, InstallLosesNothing)
{
    const Counts counts = CountInstall(AllUnderRoot);
    TryEveryCrashPoint("Install", counts.changes,
                       [](int k) { return InstallFailingAt(Fail::Change, k, AllUnderRoot); });
}

TEST(FaultsAtEveryDiskChange, InstallLosesNothingWhenAReadFails)
{
    const Counts counts = CountInstall(AllUnderRoot);
    TryEveryCrashPoint("Install, failing reads", counts.reads,
                       [](int k) { return InstallFailingAt(Fail::Read, k, AllUnderRoot); });
}

#ifndef _WIN32
// Every file moves by copy and removal: a failure at either step leaves it
// in one place.
TEST(FaultsAtEveryDiskChange, InstallFromAnotherVolumeLosesNothing)
{
    const OtherVolumeFolder other;
    if (!other.Available())
        GTEST_SKIP() << "no second file system for the release: " << other.WhyNot();
    const auto onOtherVolume = [&](const fs::path&) { return Layout::ReleaseOn(other.Path()); };

    const Counts counts = CountInstall(onOtherVolume);
    TryEveryCrashPoint("Install from another volume", counts.changes,
                       [&](int k) { return InstallFailingAt(Fail::Change, k, onOtherVolume); });
}
#endif

Counts CountUninstall()
{
    TempFolder temp;
    const Machine machine(temp.Path());
    RunInstall(machine);
    const DiskFaults counting;
    bool filesystemError = false;
    const auto raised = RunUninstall(machine, filesystemError);
    EXPECT_FALSE(raised) << *raised;
    return {counting.Changes(), counting.Reads()};
}

TEST(FaultsAtEveryDiskChange, UninstallLosesNothing)
{
    const Counts counts = CountUninstall();
    TryEveryCrashPoint("Uninstall", counts.changes, [](int k) { return UninstallFailingAt(Fail::Change, k); });
}

TEST(FaultsAtEveryDiskChange, UninstallLosesNothingWhenAReadFails)
{
    const Counts counts = CountUninstall();
    TryEveryCrashPoint("Uninstall, failing reads", counts.reads,
                       [](int k) { return UninstallFailingAt(Fail::Read, k); });
}

// --- Real faults ----------------------------------------------------------------

#ifdef __linux__

std::string ProblemList(const std::vector<std::string>& problems)
{
    std::string list;
    for (const std::string& problem : problems)
        list += "\n  " + problem;
    return list;
}

struct SmallDriveCase {
    const char* name;
    bool documents; // else the game's folder
    const char* size;
};
void PrintTo(const SmallDriveCase& c, std::ostream* out) { *out << c.name; }

class SmallDrive : public testing::TestWithParam<SmallDriveCase> {};

// The game's folder, or the documents folder, on a small second file system
// that cannot take what crosses onto it: the check before the first change
// says so, naming the drive, what is needed and what is free, and nothing
// changes.
TEST_P(SmallDrive, FailsBeforeAnyChangeAndNamesTheDrive)
{
    const SmallDriveCase& c = GetParam();
    TempFolder temp;
    const fs::path drive = temp / "Small Drive";
    const TmpfsMount small(drive, std::string("size=") + c.size);
    if (!small.Mounted())
        GTEST_SKIP() << small.WhyNot();
    const Machine machine(temp.Path(), c.documents ? Layout::DocsOn(drive) : Layout::GameOn(drive));
    const TreeSnapshot before = machine.Snapshot();

    const auto lines = RunInstall(machine);

    const InstallFailureEnd end = FindInstallFailure(lines);
    ASSERT_TRUE(end.found);
    const std::string failure = "Installer failed!: Not enough free space on " + QuotedPathText(drive) +
                                ": the installation needs ";
    EXPECT_TRUE(end.error.text.starts_with(failure)) << end.error.text;
    EXPECT_TRUE(end.error.text.ends_with(" free")) << end.error.text;
    EXPECT_EQ(end.further, InfoLine(BothValid));
    ASSERT_EQ(end.after.size(), 2u) << testing::PrintToString(end.after);
    EXPECT_EQ(end.after[0].level, LogLevel::Warning);
    EXPECT_TRUE(end.after[0].text.starts_with("The drive " + QuotedPathText(drive) + " is too full: the installation "
                                              "needs "))
        << end.after[0].text;
    EXPECT_EQ(end.after[1], InfoLine("Free up space on it, then run the installer again."));
    const auto problems = UndoneProblems(before, machine.Snapshot());
    EXPECT_TRUE(problems.empty()) << ProblemList(problems);
}

INSTANTIATE_TEST_SUITE_P(Cases, SmallDrive,
                         testing::Values(SmallDriveCase{"GameFolder", false, "64k"},
                                         SmallDriveCase{"DocumentsFolder", true, "128k"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The journal's drive is measured too: one too small to hold the journal
// of the whole release stops the installation before its first change.
TEST(FreeSpaceCheck, CountsTheJournalOnItsDrive)
{
    TempFolder temp;
    const fs::path drive = temp / "State Drive";
    const TmpfsMount small(drive, "size=16k");
    if (!small.Mounted())
        GTEST_SKIP() << small.WhyNot();
    Machine machine(temp.Path());
    machine.platform.stateFolder = drive / "moxi-installer";
    const TreeSnapshot before = machine.Snapshot();

    const auto lines = RunInstall(machine);
    const InstallFailureEnd end = FindInstallFailure(lines);
    ASSERT_TRUE(end.found);
    EXPECT_TRUE(end.error.text.starts_with("Installer failed!: Not enough free space on " + QuotedPathText(drive)))
        << end.error.text;
    const auto problems = UndoneProblems(before, machine.Snapshot());
    EXPECT_TRUE(problems.empty()) << ProblemList(problems);
}

#ifndef _WIN32
// "Mod installed successfully" only once the journal says so on the disk:
// when its last record cannot be written (here the process may write no
// file larger than the journal already is), the run is undone and fails
// with the cause, and no journal is left for the next start to undo.
TEST(CommittedRecord, ThatCannotBeWrittenUndoesTheRunAndFails)
{
    TempFolder temp;
    TempFolder state;
    Machine machine(temp.Path());
    machine.platform.stateFolder = state.Path() / "moxi-installer";
    const fs::path journal = *machine.platform.stateFolder / "installation.journal";
    const TreeSnapshot before = machine.Snapshot();
    const Counts counts = CountInstall(AllUnderRoot);

    rlimit was{};
    getrlimit(RLIMIT_FSIZE, &was);
    const auto ignored = signal(SIGXFSZ, SIG_IGN);
    int seen = 0;
    disk::SetChangeHook([&](disk::Change, const fs::path&) {
        if (++seen != counts.changes)
            return;
        rlimit limit = was;
        limit.rlim_cur = fs::file_size(journal);
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    const auto lines = RunInstall(machine);
    disk::SetChangeHook({});
    setrlimit(RLIMIT_FSIZE, &was);
    signal(SIGXFSZ, ignored);

    for (const LogLine& line : lines)
        EXPECT_NE(line.text, "Mod installed successfully.");
    const InstallFailureEnd end = FindInstallFailure(lines);
    ASSERT_TRUE(end.found);
    EXPECT_NE(end.error.text.find("too large"), std::string::npos) << end.error.text;
    EXPECT_EQ(lines.back(), AllPutBackLine);
    const auto problems = UndoneProblems(before, machine.Snapshot());
    EXPECT_TRUE(problems.empty()) << ProblemList(problems);
    EXPECT_FALSE(fs::exists(journal));
}
#endif

// Which drive the check before the first change measures: the one a
// folder lies on, also when a link leads there; one drive reached through
// its own path and through a link counts once, with what both moves carry.
struct SpaceCase {
    const char* name;
    std::uintmax_t gameBytes;    // moved into the drive by its own path; 0: nothing
    std::uintmax_t docsBytes;    // moved into the drive through a link
    bool fits;
};

TEST(FreeSpaceCheck, MeasuresTheDriveAFolderLiesOnThroughLinks)
{
    const SpaceCase cases[] = {
        {"too much through the link alone", 0, 100 * 1024, false},
        {"each fits, both do not", 40 * 1024, 40 * 1024, false},
        {"both fit", 16 * 1024, 16 * 1024, true},
    };
    for (const SpaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        const fs::path drive = temp / "Small Drive";
        const TmpfsMount small(drive, "size=64k");
        if (!small.Mounted())
            GTEST_SKIP() << small.WhyNot();
        fs::create_directories(drive / "Games");
        fs::create_directories(drive / "Documents");
        fs::create_directory_symlink(drive / "Documents", temp / "Documents");
        std::vector<PlannedMove> moves;
        for (const auto& [bytes, name, folder] : {std::tuple{c.gameBytes, "d3d11.dll", drive / "Games"},
                                                  std::tuple{c.docsBytes, "MOXI", temp / "Documents"}}) {
            if (bytes == 0)
                continue;
            PutFile(temp / "release" / name, std::string(bytes, 'x'));
            moves.push_back({temp / "release" / name, folder});
        }

        if (c.fits) {
            EXPECT_NO_THROW(CheckFreeSpace(moves));
            continue;
        }
        try {
            CheckFreeSpace(moves);
            ADD_FAILURE() << "no shortfall found";
        } catch (const NotEnoughSpace& shortfall) {
            EXPECT_EQ(shortfall.volume, drive);
            EXPECT_EQ(shortfall.needed, c.gameBytes + c.docsBytes);
        }
    }
}

// Each file takes whole clusters of the drive's own size.
TEST(FreeSpaceCheck, CountsWholeClustersOfTheDrivesSize)
{
    TempFolder temp;
    PutFile(temp / "MOXI" / "a.ini", "a");
    PutFile(temp / "MOXI" / "b" / "c.ini", std::string(4097, 'c'));
    for (const auto& [cluster, bytes] : {std::pair<std::uintmax_t, std::uintmax_t>{4096, 3 * 4096},
                                         {32768, 2 * 32768}, {131072, 2 * 131072}})
        EXPECT_EQ(disk::BytesToCopy(temp / "MOXI", cluster), bytes) << cluster;
    struct statvfs volume {};
    ASSERT_EQ(statvfs(temp.Path().c_str(), &volume), 0);
    EXPECT_EQ(disk::ClusterBytes(temp.Path()), volume.f_frsize);
}

// A drive with exactly the room the move needs takes it, and the undo
// brings it back; one byte more needs one more cluster, and the check
// refuses before anything moves.
TEST(FreeSpaceCheck, ExactlyWhatIsFreeFitsAndOneClusterMoreDoesNot)
{
    TempFolder temp;
    const fs::path drive = temp / "Small Drive";
    const TmpfsMount small(drive, "size=64k");
    if (!small.Mounted())
        GTEST_SKIP() << small.WhyNot();
    const std::uintmax_t free = disk::FreeBytes(drive);
    const std::uintmax_t cluster = disk::ClusterBytes(drive);
    ASSERT_EQ(free % cluster, 0u);

    const fs::path release = temp / "release" / "d3d11.dll";
    PutFile(release, std::string(free, 'x'));
    EXPECT_NO_THROW(CheckFreeSpace({{release, drive}}));
    {
        disk::ChangeJournal journal;
        disk::Rename(release, drive / "d3d11.dll");
        EXPECT_EQ(fs::file_size(drive / "d3d11.dll"), free);
        StringLogView view;
        InstallLog log(view);
        EXPECT_TRUE(UndoInstallation(journal, log));
    }
    EXPECT_EQ(fs::file_size(release), free);
    EXPECT_FALSE(fs::exists(drive / "d3d11.dll"));

    PutFile(release, std::string(free + 1, 'x'));
    try {
        CheckFreeSpace({{release, drive}});
        ADD_FAILURE() << "no shortfall found";
    } catch (const NotEnoughSpace& shortfall) {
        EXPECT_EQ(shortfall.needed, free + cluster);
        EXPECT_EQ(shortfall.free, free);
    }
}

struct RefusingFolderCase {
    const char* name;
    const fs::path Machine::*folder; // the folder that refuses every change
    bool controlledFolderAccess; // Windows Security's setting, as the registry holds it
    const char* cause;           // the first line on the cause (Warning), up to the path
};
void PrintTo(const RefusingFolderCase& c, std::ostream* out) { *out << c.name; }

class RefusingFolder : public testing::TestWithParam<RefusingFolderCase> {};

// A folder under Documents that refuses changes (an antivirus, Controlled
// folder access): the installation fails there, puts back what it had
// changed before (the DLL in the game's folder, the data folder), and
// names the cause.
TEST_P(RefusingFolder, PutsEverythingBackAndNamesTheCause)
{
    const RefusingFolderCase& c = GetParam();
    TempFolder temp;
    Machine machine(temp.Path());
    if (c.controlledFolderAccess)
        machine.platform.dwords[{u"SOFTWARE\\Microsoft\\Windows Defender\\Windows Defender Exploit "
                                 u"Guard\\Controlled Folder Access",
                                 u"EnableControlledFolderAccess"}] = 1;
    const TreeSnapshot before = machine.Snapshot();
    std::vector<LogLine> lines;
    {
        const ReadOnlyFolder refusing(machine.*c.folder);
        if (!refusing.Active())
            GTEST_SKIP() << refusing.WhyNot();
        lines = RunInstall(machine);
    }

    const InstallFailureEnd end = FindInstallFailure(lines);
    ASSERT_TRUE(end.found);
    EXPECT_TRUE(end.error.text.starts_with("Installer failed!: filesystem error: ")) << end.error.text;
    EXPECT_EQ(end.further, InfoLine(BothValid));
    ASSERT_GE(end.after.size(), 4u) << testing::PrintToString(end.after);
    EXPECT_EQ(end.after[0].level, LogLevel::Warning);
    EXPECT_TRUE(end.after[0].text.starts_with(c.cause)) << end.after[0].text;
    EXPECT_NE(end.after[0].text.find(PathText(machine.*c.folder)), std::string::npos) << end.after[0].text;
    EXPECT_EQ(end.after[2], InfoLine("Undoing the changes of this installation..."));
    EXPECT_EQ(end.after.back(), AllPutBackLine);
    const auto problems = UndoneProblems(before, machine.Snapshot());
    EXPECT_TRUE(problems.empty()) << ProblemList(problems);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusingFolder,
    testing::Values(
        RefusingFolderCase{"DataFolderRefusesTheBackup", &Machine::moxiDocs, false, "Access to \""},
        RefusingFolderCase{"ModFolderRefusesAfterTheDllAndDataMoved", &Machine::installedMod, true,
                           "Windows Security's Controlled folder access is on and probably refused the change of \""}),
    [](const auto& info) { return std::string(info.param.name); });

enum class ReadOnlySide { Game, Documents, Release };

struct ReadOnlyCase {
    const char* name;
    ReadOnlySide side;
    bool uninstall;
};
void PrintTo(const ReadOnlyCase& c, std::ostream* out) { *out << c.name; }

class ReadOnlyMount : public testing::TestWithParam<ReadOnlyCase> {};

// One side of the machine on a file system mounted read-only: every change
// there fails with EROFS, and the checks of the crash points hold. A
// read-only release is copied across volumes and then cannot be removed:
// the copy goes again.
TEST_P(ReadOnlyMount, FailsWithoutLosingAFile)
{
    const ReadOnlyCase& c = GetParam();
    TempFolder temp;
    const fs::path drive = temp / "Read-only Drive";
    TmpfsMount mount(drive, "size=4m");
    if (!mount.Mounted())
        GTEST_SKIP() << mount.WhyNot();
    const Machine machine(temp.Path(), c.side == ReadOnlySide::Game        ? Layout::GameOn(drive)
                                       : c.side == ReadOnlySide::Documents ? Layout::DocsOn(drive)
                                                                           : Layout::ReleaseOn(drive));
    if (c.uninstall) {
        ASSERT_EQ(RunInstall(machine).back(), InfoLine("Installation complete. Looks like everything worked ok."));
    }
    if (!mount.RemountReadOnly())
        GTEST_SKIP() << mount.WhyNot();
    const TreeSnapshot before = machine.Snapshot();
    const TreeSnapshot driveBefore = SnapshotTree(drive);

    if (c.uninstall) {
        bool filesystemError = false;
        const auto raised = RunUninstall(machine, filesystemError);
        ASSERT_TRUE(raised);
        EXPECT_TRUE(filesystemError) << *raised;
        EXPECT_NE(raised->find(std::strerror(EROFS)), std::string::npos) << *raised;
        const auto problems = UninstallProblems(machine, before, machine.Snapshot());
        EXPECT_TRUE(problems.empty()) << ProblemList(problems);
    } else {
        const auto lines = RunInstall(machine);
        const InstallFailureEnd end = FindInstallFailure(lines);
        ASSERT_TRUE(end.found);
        EXPECT_TRUE(end.error.text.starts_with("Installer failed!: filesystem error: ")) << end.error.text;
        EXPECT_NE(end.error.text.find(std::strerror(EROFS)), std::string::npos) << end.error.text;
        EXPECT_EQ(end.further, InfoLine(BothValid));
        // The cause names a path on the read-only drive: the release's
        // folder, which the advice tells apart, or the game's or Documents.
        ASSERT_GE(end.after.size(), 3u);
        EXPECT_EQ(end.after[0].level, LogLevel::Warning);
        EXPECT_TRUE(end.after[0].text.starts_with("The drive that holds \"" + PathText(drive))) << end.after[0].text;
        EXPECT_TRUE(end.after[1].text.starts_with(c.side == ReadOnlySide::Release
                                                      ? "The MOXI release's folder cannot be changed"
                                                      : "Make it writable"))
            << end.after[1].text;
        EXPECT_EQ(end.after.back(), AllPutBackLine);
        const auto problems = UndoneProblems(before, machine.Snapshot());
        EXPECT_TRUE(problems.empty()) << ProblemList(problems);
    }
    EXPECT_EQ(SnapshotTree(drive), driveBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadOnlyMount,
    testing::Values(ReadOnlyCase{"InstallIntoReadOnlyGameFolder", ReadOnlySide::Game, false},
                    ReadOnlyCase{"InstallIntoReadOnlyDocumentsFolder", ReadOnlySide::Documents, false},
                    ReadOnlyCase{"InstallFromReadOnlyRelease", ReadOnlySide::Release, false},
                    ReadOnlyCase{"UninstallFromReadOnlyDocumentsFolder", ReadOnlySide::Documents, true}),
    [](const auto& info) { return std::string(info.param.name); });

#endif

} // namespace

#ifndef _WIN32
// The program cut off from outside just before its k-th disk change, for
// every k of a whole installation: a child process runs a real Install with
// its journal on disk and ends at once (_exit) at that change. The next
// start, here a recovery in the parent, puts everything back byte for byte,
// leaves no set-aside or hidden file, removes the journal, and a second
// installation then goes through.
namespace {

// What the game holds before the installation; the last: a game never
// started, whose documents folder the installation makes.
enum class Before { EarlierMoxi, Fresh, ForeignDll, NoDocuments };

void Prepare(Machine& machine, Before before)
{
    if (before == Before::EarlierMoxi)
        return;
    fs::remove_all(machine.moxiDocs);
    fs::remove_all(machine.installedMod);
    if (before == Before::Fresh || before == Before::NoDocuments) {
        fs::remove(machine.bin / "d3d11.dll");
        fs::remove(machine.DllMark());
    }
    if (before == Before::NoDocuments)
        fs::remove_all(machine.docsDir.parent_path());
}

std::vector<std::string> CutAt(Before before, int k, int& changes)
{
    TempFolder temp;
    TempFolder state;
    Machine machine(temp.Path());
    Prepare(machine, before);
    machine.platform.stateFolder = state.Path() / "moxi-installer";
    const TreeSnapshot snapshot = machine.Snapshot();

    const pid_t child = fork();
    if (child == 0) {
        int seen = 0;
        disk::SetChangeHook([&](disk::Change, const fs::path&) {
            if (++seen == k)
                _exit(42);
        });
        // The commit's removals of what was set aside are cut too.
        disk::unhooked::SetUndoHook([&] {
            if (++seen == k)
                _exit(42);
        });
        const auto lines = RunInstall(machine);
        _exit(lines.back() == InfoLine("Installation complete. Looks like everything worked ok.") ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status))
        return {"the child did not end by itself"};
    if (WEXITSTATUS(status) == 0) {
        changes = k - 1;
        return {};
    }
    if (WEXITSTATUS(status) != 42)
        return {"the installation in the child failed"};

    std::vector<std::string> problems;
    StringLogView view;
    Recovery outcome;
    {
        InstallLog log(view);
        outcome = RecoverInterruptedInstallation(false, log);
    }
    const auto lines = LogLines(view.page);
    if (outcome == Recovery::CannotPutBack)
        problems.push_back("the recovery could not put everything back");
    if (fs::exists(*machine.platform.stateFolder / "installation.journal"))
        problems.push_back("the journal stays");
    // Cut once the journal said the installation went through: it stays,
    // whole, and only what it set aside goes.
    if (lines.empty() || lines.front() != WarningLine(InterruptedLine)) {
        for (const ReleaseFile& file : ReleaseFiles)
            if (const fs::path to = machine.Destination(file.path); !fs::exists(to) || FileBytes(to) != ReleaseBytes(file))
                problems.push_back("not installed whole: " + std::string(file.path));
        for (const auto& [key, what] : machine.Snapshot())
            if (key.find(disk::SetAsideEnding) != std::string::npos)
                problems.push_back("left set aside: " + key);
        return problems;
    }
    if (outcome == Recovery::PutBack && lines.back() != AllPutBackLine)
        problems.push_back("the recovery ends with [" + lines.back().text + "]");
    for (std::string& problem : UndoneProblems(snapshot, machine.Snapshot()))
        problems.push_back(std::move(problem));
    if (!problems.empty())
        return problems;

    const auto again = RunInstall(machine);
    if (again.back() != InfoLine("Installation complete. Looks like everything worked ok."))
        problems.push_back("the second run did not install; it ends with [" + again.back().text + "]");
    for (const auto& [key, what] : machine.Snapshot())
        if (key.find(disk::SetAsideEnding) != std::string::npos || key.find(".partial") != std::string::npos)
            problems.push_back("left behind: " + key);
    return problems;
}

// Ends a child process at once: the installation (k-th disk change) or the
// recovery (m-th change of its undo) cut off from outside. 0: not cut.
// Returns the child's exit status: 42 when it was cut.
int RunCut(Machine& machine, int k, int m)
{
    const pid_t child = fork();
    if (child == 0) {
        int seen = 0;
        disk::SetChangeHook([&](disk::Change, const fs::path&) {
            if (++seen == k)
                _exit(42);
        });
        int undone = 0;
        disk::unhooked::SetUndoHook([&] {
            if (++undone == m)
                _exit(42);
        });
        StringLogView view;
        if (m > 0) {
            InstallLog log(view);
            _exit(RecoverInterruptedInstallation(false, log) == Recovery::PutBack ? 0 : 1);
        }
        const auto lines = RunInstall(machine);
        _exit(lines.back() == InfoLine("Installation complete. Looks like everything worked ok.") ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The setups cut twice: what the game holds before, and whether the
// release lies on another drive than the game (a tmpfs), so that every move
// and every move back copies.
struct TwiceCase {
    const char* name;
    Before before;
    bool releaseElsewhere;
};

// A machine of the case, with a second drive that lives as long as it.
struct CaseMachine {
    explicit CaseMachine(const TwiceCase& c)
        : machine(temp.Path(), c.releaseElsewhere ? Layout::ReleaseOn(other.Path()) : Layout{})
    {
        Prepare(machine, c.before);
        machine.platform.stateFolder = state.Path() / "moxi-installer";
    }
    TempFolder temp;
    TempFolder state;
    OtherVolumeFolder other;
    Machine machine;
};

// After the cuts, one whole recovery: the machine as it was before the
// installation, and no journal.
std::vector<std::string> RecoveredProblems(Machine& machine, const TreeSnapshot& before)
{
    std::vector<std::string> problems;
    StringLogView view;
    {
        InstallLog log(view);
        if (RecoverInterruptedInstallation(false, log) == Recovery::CannotPutBack)
            problems.push_back("the recovery started again could not put everything back");
    }
    if (!problems.empty())
        for (const LogLine& line : LogLines(view.page))
            if (line.level != LogLevel::Info)
                problems.push_back("  " + line.text);
    if (fs::exists(*machine.platform.stateFolder / "installation.journal"))
        problems.push_back("the journal stays");
    for (std::string& problem : UndoneProblems(before, machine.Snapshot()))
        problems.push_back(std::move(problem));
    return problems;
}

// The installation cut before its k-th disk change, then its recovery cut
// before its m-th change, then a whole recovery: the machine ends as one
// whole recovery leaves it. `installWhole` and `recoveryWhole` say when the
// installation, or the first recovery, had fewer changes and ran whole.
std::vector<std::string> CutTwiceAt(const TwiceCase& c, int k, int m, bool& installWhole, bool& recoveryWhole)
{
    CaseMachine at(c);
    const TreeSnapshot snapshot = at.machine.Snapshot();
    const int installed = RunCut(at.machine, k, 0);
    installWhole = installed == 0;
    if (installWhole)
        return {};
    if (installed != 42)
        return {"the installation in the child failed"};
    const int recovered = RunCut(at.machine, 0, m);
    recoveryWhole = recovered == 0;
    if (recovered != 0 && recovered != 42)
        return {"the recovery in the child could not put everything back"};
    return RecoveredProblems(at.machine, snapshot);
}

// How the undo of a failed installation is stopped at its m-th change: cut
// off from outside, or that one step failing (a file held by another
// program, say) while the undo goes on with the rest.
enum class UndoStop { Cut, StepFails };

// The installation fails at its k-th disk change (as a full or failing
// drive makes it) and its own undo of the failure is stopped before its
// m-th change; then a whole recovery at the next start. `installWhole` and
// `undoWhole` say when there was no k-th change, or no m-th change of the
// undo.
std::vector<std::string> FailThenStopTheUndoAt(const TwiceCase& c, UndoStop stop, int k, int m, bool& installWhole,
                                                bool& undoWhole)
{
    CaseMachine at(c);
    const TreeSnapshot snapshot = at.machine.Snapshot();
    const pid_t child = fork();
    if (child == 0) {
        int seen = 0;
        disk::SetChangeHook([&](disk::Change, const fs::path& path) {
            if (++seen == k)
                throw fs::filesystem_error("cannot write", path, std::make_error_code(std::errc::io_error));
        });
        int undone = 0;
        disk::unhooked::SetUndoHook([&] {
            // The commit's removals of a whole installation count as none.
            if (seen < k || ++undone != m)
                return;
            if (stop == UndoStop::Cut)
                _exit(42);
            throw fs::filesystem_error("cannot move back", std::make_error_code(std::errc::device_or_resource_busy));
        });
        RunInstall(at.machine);
        if (seen < k)
            _exit(0);
        if (undone < m)
            _exit(1);
        // The undo could not put everything back: the journal stays for
        // the next start.
        _exit(fs::exists(*at.machine.platform.stateFolder / "installation.journal") ? 42 : 43);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const int ended = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    installWhole = ended == 0;
    undoWhole = ended == 1;
    if (installWhole || undoWhole)
        return {};
    if (ended == 43)
        return {"the undo failed a step, and the journal went with what it could not put back"};
    if (ended != 42)
        return {"the child ended otherwise: " + std::to_string(ended)};
    return RecoveredProblems(at.machine, snapshot);
}

std::string TwiceCaseName(const testing::TestParamInfo<TwiceCase>& info) { return info.param.name; }

const auto TwiceCases = testing::Values(TwiceCase{"EarlierMoxi", Before::EarlierMoxi, false},
                                        TwiceCase{"ForeignDll", Before::ForeignDll, false},
                                        TwiceCase{"ForeignDllReleaseOnAnotherDrive", Before::ForeignDll, true});

// Every pair of cut points: k for the installation, m for what undoes it.
// `run` returns the problems of one pair and says when there was no k-th
// or no m-th change.
void CutEveryPair(const TwiceCase& c, const char* what,
                  const std::function<std::vector<std::string>(int, int, bool&, bool&)>& run)
{
    if (c.releaseElsewhere && !OtherVolumeFolder().Available())
        GTEST_SKIP() << "no second file system for the release: " << OtherVolumeFolder().WhyNot();
    // With the release on another drive every step copies and the undo has
    // three steps for each file: every fifth cut of the installation, each
    // with every cut of what undoes it, keeps the run to minutes.
    const int stride = c.releaseElsewhere ? 5 : 1;
    int cuts = 0;
    int held = 0;
    bool installWhole = false;
    for (int k = 1; !installWhole && k < 1000; k += stride) {
        bool undoWhole = false;
        for (int m = 1; !installWhole && !undoWhole && m < 1000; ++m) {
            const auto problems = run(k, m, installWhole, undoWhole);
            if (installWhole || undoWhole)
                break;
            ++cuts;
            if (problems.empty())
                ++held;
            else
                ADD_FAILURE() << "installation " << what << " change " << k << ", its undo cut before change " << m
                              << ":" << ProblemReport(problems);
        }
    }
    std::cout << cuts << " cut undoes, " << held << " held" << std::endl;
    EXPECT_GT(cuts, 0);
    EXPECT_EQ(held, cuts);
}

} // namespace

// Some thousands of forked runs each: minutes natively, a quarter of an hour
// and more under the sanitizers, where the single cut below already runs the
// recovery's code.
#if defined(__SANITIZE_ADDRESS__)
#define MOXI_SKIP_UNDER_SANITIZERS() GTEST_SKIP() << "run by the native build; CutFromOutside covers the recovery's code"
#else
#define MOXI_SKIP_UNDER_SANITIZERS()
#endif

class CutFromOutsideTwice : public testing::TestWithParam<TwiceCase> {};

TEST_P(CutFromOutsideTwice, ARecoveryCutAtEachOfItsChangesEndsAsAWholeOneWhenStartedAgain)
{
    MOXI_SKIP_UNDER_SANITIZERS();
    CutEveryPair(GetParam(), "cut before", [&](int k, int m, bool& installWhole, bool& undoWhole) {
        return CutTwiceAt(GetParam(), k, m, installWhole, undoWhole);
    });
}

TEST_P(CutFromOutsideTwice, TheUndoOfAFailedInstallationCutAtEachOfItsChangesEndsAsAWholeOneAtTheNextStart)
{
    MOXI_SKIP_UNDER_SANITIZERS();
    CutEveryPair(GetParam(), "failing at", [&](int k, int m, bool& installWhole, bool& undoWhole) {
        return FailThenStopTheUndoAt(GetParam(), UndoStop::Cut, k, m, installWhole, undoWhole);
    });
}

// One step of the undo fails (the first, or the second) and the undo goes on
// with the rest: the journal stays, and the next start puts back what that
// step left. For each change the installation can fail at.
TEST_P(CutFromOutsideTwice, TheUndoOfAFailedInstallationThatFailsAStepKeepsTheJournalForTheNextStart)
{
    const TwiceCase& c = GetParam();
    if (c.releaseElsewhere && !OtherVolumeFolder().Available())
        GTEST_SKIP() << "no second file system for the release: " << OtherVolumeFolder().WhyNot();
    int failed = 0;
    bool installWhole = false;
    for (int k = 1; !installWhole && k < 1000; ++k) {
        bool undoWhole = false;
        for (int m = 1; m <= 2 && !installWhole && !undoWhole; ++m) {
            const auto problems = FailThenStopTheUndoAt(c, UndoStop::StepFails, k, m, installWhole, undoWhole);
            if (installWhole || undoWhole)
                break;
            ++failed;
            if (!problems.empty())
                ADD_FAILURE() << "installation failing at change " << k << ", its undo failing before change " << m
                              << ":" << ProblemReport(problems);
        }
    }
    std::cout << failed << " undoes with a failed step" << std::endl;
    EXPECT_GT(failed, 0);
}

INSTANTIATE_TEST_SUITE_P(Installations, CutFromOutsideTwice, TwiceCases, TwiceCaseName);

class CutFromOutside : public testing::TestWithParam<Before> {};

TEST_P(CutFromOutside, AtEveryDiskChangeTheNextStartPutsEverythingBack)
{
    int changes = -1;
    int held = 0;
    for (int k = 1; changes < 0 && k < 1000; ++k) {
        const auto problems = CutAt(GetParam(), k, changes);
        if (changes >= 0)
            break;
        if (problems.empty()) {
            ++held;
            continue;
        }
        ADD_FAILURE() << "cut before change " << k << " did not hold:" << ProblemReport(problems);
    }
    std::cout << changes << " disk changes, " << held << " cuts held" << std::endl;
    EXPECT_GT(changes, 0);
    EXPECT_EQ(held, changes);
}

INSTANTIATE_TEST_SUITE_P(Installations, CutFromOutside,
                         testing::Values(Before::EarlierMoxi, Before::Fresh, Before::ForeignDll,
                                         Before::NoDocuments));
#endif

// What the player had before MOXI: another program's d3d11.dll, and the
// settings in earlier backups of Settings.ini. A row is a machine, a series of
// installations and uninstallations on it, the log lines each run writes
// about the DLL and the backup, and what the game's binary folder and the
// backups hold at the end.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diskfaults.h"
#include "dllrecord.h"
#include "log/log.h"
#include "loglines.h"
#include "procedures/install.h"
#include "procedures/uninstall.h"
#include "samplegame.h"
#include "stringlogview.h"
#include "text/pathtext.h"
#include "treesnapshot.h"

namespace fs = std::filesystem;

namespace {

const std::string Injector = "MZ shader injector";
const std::string UsersSettings = "bloom = 0.7 ; mine";

// A game on which the runs of one row happen, one after the other.
class KeepGame {
public:
    // A MOXI release unpacked in the current working folder (the game's,
    // SampleGame's release folder), whose Settings.ini holds `defaults`.
    void Unpack(const std::string& defaults) const
    {
        PutFile(game.release / DllItem, "MZ moxi");
        PutFile(game.release / DataItem / "Settings.ini", defaults);
        PutFile(game.release / ModItem / "moxi.ts4script", "PK");
    }

    // An earlier MOXI installation whose settings the player changed.
    void InstalledWithChangedSettings() const
    {
        PutFile(bin / DllItem, "MZ older moxi");
        PutFile(moxiDocs / "Settings.ini", UsersSettings);
        PutFile(game.docsDir / "Mods" / ModItem / "moxi.ts4script", "PK old");
    }

    // The lines of one run, read back from a log of its own.
    std::vector<LogLine> Install(bool simulate) const
    {
        StringLogView view;
        {
            InstallLog log(view);
            ::Install(game.installDir, game.docsDir, simulate, log);
        }
        return LogLines(view.page);
    }

    std::vector<LogLine> Uninstall(bool simulate) const
    {
        StringLogView view;
        {
            InstallLog log(view);
            ::Uninstall(game.installDir, game.docsDir, simulate, log);
        }
        return LogLines(view.page);
    }

    // Every backup of Settings.ini in MOXI's data folder.
    TreeSnapshot Backups() const
    {
        TreeSnapshot backups;
        if (fs::exists(moxiDocs))
            for (const auto& [name, what] : SnapshotTree(moxiDocs))
                if (name.starts_with("Settings.ini.backup"))
                    backups[name] = what;
        return backups;
    }

    // A template line as the log writes it: a level letter (I, W, N), a
    // space, then the text, in which {dll}, {kept}, {settings}, {backup} and
    // {backup.N} stand for those paths in quotes.
    LogLine Line(const std::string& line) const
    {
        const std::map<std::string, fs::path> paths = {
            {"{dll}", bin / "d3d11.dll"},
            {"{kept}", bin / "d3d11.dll.before-moxi"},
            {"{settings}", moxiDocs / "Settings.ini"},
            {"{backup}", moxiDocs / "Settings.ini.backup"},
            {"{backup.1}", moxiDocs / "Settings.ini.backup.1"},
            {"{backup.2}", moxiDocs / "Settings.ini.backup.2"},
            {"{backup.3}", moxiDocs / "Settings.ini.backup.3"},
        };
        std::string text = line.substr(2);
        for (const auto& [token, path] : paths)
            for (auto at = text.find(token); at != std::string::npos; at = text.find(token))
                text.replace(at, token.size(), QuotedPathText(path));
        const LogLevel level = line[0] == 'I' ? LogLevel::Info : line[0] == 'W' ? LogLevel::Warning : LogLevel::Notice;
        return {level, text};
    }

    SampleGame game;
    const fs::path bin = game.installDir / GameBinDir;
    const fs::path moxiDocs = game.docsDir / DataItem;
};

// The lines after the one that is `after`, up to the first that holds
// `before`.
std::vector<LogLine> Between(const std::vector<LogLine>& lines, const std::string& after, const std::string& before)
{
    std::vector<LogLine> part;
    bool in = false;
    for (const LogLine& line : lines) {
        if (in && line.text.find(before) != std::string::npos)
            break;
        if (in)
            part.push_back(line);
        in = in || line.text == after;
    }
    return part;
}

// What a run logs about the backup and the DLL: for an installation the
// backup's lines and the lines before MOXI's DLL moves in; for an
// uninstallation the lines about the DLLs, before the mod's folder's, and
// those of another program's DLL put back once the rest is gone.
std::vector<LogLine> KeepLines(const std::vector<LogLine>& lines)
{
    if (!lines.empty() && lines.front().text == "Uninstalling MOXI...") {
        auto part = Between(lines, "Uninstalling MOXI...", PathText(ModItem));
        const auto back = std::find_if(lines.begin(), lines.end(), [](const LogLine& line) {
            return line.text.starts_with("Putting back another program's DLL");
        });
        for (auto line = back; line != lines.end() && !line->text.starts_with("Uninstallation complete."); ++line)
            part.push_back(*line);
        return part;
    }
    auto part = Between(lines, "Backing up Settings.ini file if it exists...", "Installing DLL and related files...");
    for (LogLine& line : Between(lines, "Installing DLL and related files...", "Moving \""))
        part.push_back(std::move(line));
    return part;
}

struct Step {
    enum { Install, Uninstall } what;
    bool simulate;
    const char* defaults; // the release's Settings.ini (installations)
    std::vector<std::string> lines;
};

struct KeepCase {
    const char* name;
    std::function<void(KeepGame&)> before;
    std::vector<Step> steps;
    TreeSnapshot binAfter;     // the game's binary folder after the last step
    TreeSnapshot backupsAfter; // the Settings.ini backups after the last step
};
void PrintTo(const KeepCase& c, std::ostream* out) { *out << c.name; }

class Keep : public testing::TestWithParam<KeepCase> {};

TEST_P(Keep, GivesThePlayersFilesBack)
{
    const KeepCase& c = GetParam();
    KeepGame machine;
    c.before(machine);

    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        SCOPED_TRACE("step " + std::to_string(i + 1));
        if (step.what == Step::Install)
            machine.Unpack(step.defaults);
        const TreeSnapshot disk = SnapshotTree(machine.game.temp.Path());
        const auto lines = step.what == Step::Install ? machine.Install(step.simulate) : machine.Uninstall(step.simulate);

        const std::string end = step.what == Step::Install ? "Installation complete. Looks like everything worked ok."
                                                           : "Uninstallation complete. Thanks for trying MOXI.";
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 1 - step.simulate].text, end);
        std::vector<LogLine> expected;
        for (const std::string& line : step.lines)
            expected.push_back(machine.Line(line));
        EXPECT_EQ(KeepLines(lines), expected);
        if (step.simulate) {
            EXPECT_EQ(SnapshotTree(machine.game.temp.Path()), disk);
        }
    }

    EXPECT_EQ(SnapshotTree(machine.bin), c.binAfter);
    EXPECT_EQ(machine.Backups(), c.backupsAfter);
}

// The lines that stay as they were.
const std::string BackingUp = "I Backing up file {settings} to {backup}...";
const std::string NoSettings = "W Backup failed. Source file doesn't exist.";
const std::string Keeping = "W Keeping another program's DLL {dll} as {kept}";
const std::string PuttingBack = "I Putting back another program's DLL {kept} as {dll}";
const std::string DeletingDll = "W Deleting {dll}";
const std::string LeftAlone = "I Leaving {dll} in place: it is taken to be another program's DLL, not MOXI's";
const std::string SimulatedRename = "N Simulate: std::filesystem::rename";
const std::string SimulatedRemove = "N Simulate: std::filesystem::remove";
const std::string SimulatedCopy = "N Simulate: std::filesystem::copy_file";

const TreeSnapshot GameOnly = {{"TS4_x64.exe", "file: MZ"}};
TreeSnapshot GameAnd(const std::string& dll) { return {{"TS4_x64.exe", "file: MZ"}, {"d3d11.dll", "file: " + dll}}; }
// MOXI's DLL as an installation leaves it: with its record.
TreeSnapshot GameAndMoxi(const std::string& dll)
{
    TreeSnapshot bin = GameAnd(dll);
    bin["d3d11.dll.moxi-record"] = DllRecordEntry(dll);
    return bin;
}

void ForeignDll(KeepGame& machine) { PutFile(machine.bin / DllItem, Injector); }

constexpr auto Install = Step::Install;
constexpr auto Uninstall = Step::Uninstall;

INSTANTIATE_TEST_SUITE_P(
    Cases, Keep,
    testing::Values(
        // No MOXI installed: the DLL there is another program's. Kept while
        // MOXI is installed, back after the uninstallation.
        KeepCase{"ForeignDllIsKeptAndComesBack",
                 ForeignDll,
                 {{Install, false, "a", {BackingUp, NoSettings, Keeping}},
                  {Uninstall, true, "", {DeletingDll, SimulatedRemove, PuttingBack, SimulatedRename}},
                  {Uninstall, false, "", {DeletingDll, PuttingBack}}},
                 GameAnd(Injector),
                 {}},
        // A simulation decides the same, on the disk it leaves as it was;
        // with nothing kept, the uninstallation says nothing new.
        KeepCase{"ForeignDllSimulated",
                 ForeignDll,
                 {{Install, true, "a", {BackingUp, NoSettings, Keeping, SimulatedRename}},
                  {Uninstall, true, "", {LeftAlone}}},
                 GameAnd(Injector),
                 {}},
        // MOXI installed: its DLL is replaced as ever, and nothing comes
        // back after it.
        KeepCase{"DllOfAnInstalledMoxiIsReplaced",
                 [](KeepGame& machine) {
                     machine.InstalledWithChangedSettings();
                     PutFile(machine.bin / DllItem, Injector);
                 },
                 {{Install, true, "a", {BackingUp, SimulatedCopy}},
                  {Install, false, "a", {BackingUp}},
                  {Uninstall, false, "", {DeletingDll}}},
                 GameOnly,
                 {}},
        // The very bytes of the release's DLL, its data folder removed by
        // hand: MOXI's own, not kept.
        KeepCase{"ReleasesOwnDllIsNotKept",
                 [](KeepGame& machine) { PutFile(machine.bin / DllItem, "MZ moxi"); },
                 {{Install, false, "a", {BackingUp, NoSettings}}},
                 GameAndMoxi("MZ moxi"),
                 {}},
        // A DLL kept by an earlier installation, whose data folder is gone:
        // the DLL in its place is that installation's, and the kept one is
        // not replaced by it; the uninstallation gives it back.
        KeepCase{"DllKeptBeforeStaysKept",
                 [](KeepGame& machine) {
                     PutFile(machine.bin / DllItem, "MZ older moxi");
                     PutFile(machine.bin / "d3d11.dll.before-moxi", Injector);
                 },
                 {{Install, false, "a", {BackingUp, NoSettings}},
                  {Uninstall, false, "", {DeletingDll, PuttingBack}}},
                 GameAnd(Injector),
                 {}},
        // The kept DLL alone is left of an installation: it still comes back.
        KeepCase{"KeptDllAloneComesBack",
                 [](KeepGame& machine) { PutFile(machine.bin / "d3d11.dll.before-moxi", Injector); },
                 {{Uninstall, false, "", {"W Not found, nothing to remove: {dll}", PuttingBack}}},
                 GameAnd(Injector),
                 {}},
        // The player's settings, changed before three new releases: each
        // earlier backup with other settings is kept, numbered in order.
        KeepCase{"ChangedSettingsSurviveThreeInstalls",
                 [](KeepGame& machine) { machine.InstalledWithChangedSettings(); },
                 {{Install, false, "release a", {BackingUp}},
                  {Install, true, "release b",
                   {BackingUp, "I Keeping the earlier backup {backup} as {backup.1}", SimulatedRename, SimulatedCopy}},
                  {Install, false, "release b", {BackingUp, "I Keeping the earlier backup {backup} as {backup.1}"}},
                  {Install, false, "release c", {BackingUp, "I Keeping the earlier backup {backup} as {backup.2}"}}},
                 GameAndMoxi("MZ moxi"),
                 {{"Settings.ini.backup", "file: release b"},
                  {"Settings.ini.backup.1", "file: " + UsersSettings},
                  {"Settings.ini.backup.2", "file: release a"}}},
        // Once every number is taken, the latest earlier backup replaces the
        // one before it; the first ones, the player's, stay.
        KeepCase{"FirstBackupsSurviveAnyNumberOfInstalls",
                 [](KeepGame& machine) { machine.InstalledWithChangedSettings(); },
                 {{Install, false, "release a", {BackingUp}},
                  {Install, false, "release b", {BackingUp, "I Keeping the earlier backup {backup} as {backup.1}"}},
                  {Install, false, "release c", {BackingUp, "I Keeping the earlier backup {backup} as {backup.2}"}},
                  {Install, false, "release d", {BackingUp, "I Keeping the earlier backup {backup} as {backup.3}"}},
                  {Install, true, "release e",
                   {BackingUp, "W Keeping the earlier backup {backup} as {backup.3} in place of an older one",
                    SimulatedRename, SimulatedCopy}},
                  {Install, false, "release e",
                   {BackingUp, "W Keeping the earlier backup {backup} as {backup.3} in place of an older one"}}},
                 GameAndMoxi("MZ moxi"),
                 {{"Settings.ini.backup", "file: release d"},
                  {"Settings.ini.backup.1", "file: " + UsersSettings},
                  {"Settings.ini.backup.2", "file: release a"},
                  {"Settings.ini.backup.3", "file: release c"}}},
        // A backup identical to the file backed up, or to one kept already,
        // needs no second copy: it is replaced as ever.
        KeepCase{"IdenticalBackupsMakeNoSecondCopy",
                 [](KeepGame& machine) { machine.InstalledWithChangedSettings(); },
                 {{Install, false, "release a", {BackingUp}},
                  {Install, false, "release a", {BackingUp, "I Keeping the earlier backup {backup} as {backup.1}"}},
                  {Install, true, "release a", {BackingUp, SimulatedRemove, SimulatedCopy}},
                  {Install, false, "release a", {BackingUp}}},
                 GameAndMoxi("MZ moxi"),
                 {{"Settings.ini.backup", "file: release a"}, {"Settings.ini.backup.1", "file: " + UsersSettings}}},
        KeepCase{"BackupKeptAlreadyIsNotKeptTwice",
                 [](KeepGame& machine) {
                     machine.InstalledWithChangedSettings();
                     PutFile(machine.moxiDocs / "Settings.ini", "release a");
                     PutFile(machine.moxiDocs / "Settings.ini.backup", UsersSettings);
                     PutFile(machine.moxiDocs / "Settings.ini.backup.1", UsersSettings);
                 },
                 {{Install, false, "release b", {BackingUp}}},
                 GameAndMoxi("MZ moxi"),
                 {{"Settings.ini.backup", "file: release a"}, {"Settings.ini.backup.1", "file: " + UsersSettings}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A failure at any change of an installation over another program's DLL
// puts that DLL back where it was, with everything else the run changed.
TEST(KeepOnFailure, AFailedInstallationGivesTheOtherProgramsDllBack)
{
    int changes = 0;
    for (int k = 1; k < 100; ++k) {
        KeepGame machine;
        ForeignDll(machine);
        machine.Unpack("a");
        const fs::path root = machine.game.temp.Path();
        const TreeSnapshot before = SnapshotTree(root);
        bool fired = false;
        {
            const auto fault = DiskFaults::FailChange(k);
            machine.Install(false);
            fired = fault.Fired();
        }
        if (!fired)
            break; // past the installation's last change
        changes = k;
        EXPECT_EQ(SnapshotTree(root), before) << "with change " << k << " failing";
    }
    // The DLL is kept, moved in, the data folder and the mod moved in.
    EXPECT_GE(changes, 4);
}

} // namespace

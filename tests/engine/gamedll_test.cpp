// Whose d3d11.dll is whose, and what installations and uninstallations do
// with it: MOXI's is replaced and removed, another program's is kept while
// MOXI is installed and is never removed.

#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "disk/disk.h"
#include "diskfaults.h"
#include "log/log.h"
#include "loglines.h"
#include "platform/versioninfo.h"
#include "procedures/install.h"
#include "procedures/gamedll.h"
#include "procedures/uninstall.h"
#include "samplegame.h"
#include "stringlogview.h"
#include "text/pathtext.h"
#include "treesnapshot.h"
#include "versioneddlls.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

const std::string ReleaseBytes = "MZ moxi release";
const std::string OlderMoxiBytes = "MZ older moxi";

// --- The version resource, read as the system reads it -----------------------

TEST(VersionResource, NamesTheProductAndTheOriginalFileName)
{
    const auto moxi = ReadVersionStrings(VersionedDll("versioned_moxi.dll"));
    ASSERT_EQ(moxi.size(), 1u);
    EXPECT_EQ(moxi[0].productName, u"MOXI");
    EXPECT_EQ(moxi[0].originalFilename, u"d3d11.dll");
    EXPECT_EQ(moxi[0].productVersion, u"1.2.3");

    const auto other = ReadVersionStrings(VersionedDll("versioned_other.dll"));
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].productName, u"Shader Injector");
    EXPECT_EQ(other[0].originalFilename, u"d3d11.dll");
}

TEST(VersionResource, NoneInWhatIsNoWholeProgramFile)
{
    TempFolder temp;
    PutFile(temp / "text.dll", "MZ not really");
    fs::create_directories(temp / "folder.dll");
    std::vector<fs::path> files = {temp / "text.dll", temp / "folder.dll", temp / "missing.dll"};
#ifndef _WIN32
    // Cut short in the headers, in the sections, and inside the version
    // resource itself: the Linux reader's bounds (Windows reads with its
    // own functions).
    const std::string dll = FileBytes(VersionedDll("versioned_moxi.dll"));
    const std::string key("V\0S\0_\0V\0E\0R\0S\0I\0O\0N\0", 20);
    const std::size_t version = dll.find(key);
    ASSERT_NE(version, std::string::npos);
    for (const std::size_t keep : {std::size_t{64}, std::size_t{400}, dll.size() / 2, version + 60}) {
        files.push_back(temp / ("cut" + std::to_string(keep) + ".dll"));
        PutFile(files.back(), dll.substr(0, keep));
    }
#endif
    for (const fs::path& file : files)
        EXPECT_TRUE(ReadVersionStrings(file).empty()) << PathText(file);
}

// --- The machine: a game, a release, and a d3d11.dll of some kind ------------

enum class Dll { MoxiByRecord, MoxiByBytes, MoxiByVersion, Other, None };

class Machine {
public:
    // The release in the current working folder, with its own DLL.
    void Unpack() const
    {
        PutFile(game.release / DllItem, ReleaseBytes);
        PutFile(game.release / DataItem / "Settings.ini", "[moxi]");
        PutFile(game.release / ModItem / "moxi.ts4script", "PK");
    }

    void Put(Dll dll, bool dataFolder) const
    {
        Unpack();
        if (dataFolder) {
            PutFile(moxiDocs / "Settings.ini", "mine");
            PutFile(modFolder / "moxi.ts4script", "PK older");
        }
        switch (dll) {
        case Dll::MoxiByRecord: // an older MOXI that says nothing of itself
            PutFile(this->dll, OlderMoxiBytes);
            RecordDll(bin);
            break;
        case Dll::MoxiByBytes:
            PutFile(this->dll, ReleaseBytes);
            break;
        case Dll::MoxiByVersion:
            fs::copy_file(VersionedDll("versioned_moxi.dll"), this->dll);
            break;
        case Dll::Other:
            fs::copy_file(VersionedDll("versioned_other.dll"), this->dll);
            break;
        case Dll::None:
            break;
        }
    }

    DllOwner Owner() const { return WhoseDll(bin, moxiDocs, fs::current_path()); }

    std::vector<LogLine> Install() const
    {
        Unpack();
        StringLogView view;
        {
            InstallLog log(view);
            ::Install(game.installDir, game.docsDir, false, log);
        }
        return LogLines(view.page);
    }

    // The lines of the run; `failure` is told what it raised.
    std::vector<LogLine> Uninstall(bool simulate = false, std::string* failure = nullptr) const
    {
        StringLogView view;
        try {
            InstallLog log(view);
            ::Uninstall(game.installDir, game.docsDir, simulate, log);
        } catch (const std::exception& error) {
            if (failure != nullptr)
                *failure = error.what();
        }
        return LogLines(view.page);
    }

    SampleGame game;
    const fs::path bin = game.installDir / GameBinDir;
    const fs::path dll = bin / DllItem;
    const fs::path moxiDocs = game.docsDir / DataItem;
    const fs::path modFolder = game.docsDir / "Mods" / ModItem;
};

bool Has(const std::vector<LogLine>& lines, const std::string& text)
{
    return std::any_of(lines.begin(), lines.end(), [&](const LogLine& line) { return line.text == text; });
}

// --- Whose a DLL is ------------------------------------------------------------

struct OwnerCase {
    const char* name;
    Dll dll;
    bool dataFolder;
    void (*change)(const Machine&); // after the DLL is in place, or null
    DllOwner::Whose whose;
    DllOwner::Known known;
    const char* product;
};
void PrintTo(const OwnerCase& c, std::ostream* out) { *out << c.name; }

class Owner : public testing::TestWithParam<OwnerCase> {};

TEST_P(Owner, IsToldByTheRecordTheBytesTheVersionThenTheDataFolder)
{
    const OwnerCase& c = GetParam();
    Machine machine;
    machine.Put(c.dll, c.dataFolder);
    if (c.change != nullptr)
        c.change(machine);
#ifndef _WIN32
    alarm(60); // a read that waits for ever ends the tests
#endif
    const DllOwner owner = machine.Owner();
#ifndef _WIN32
    alarm(0);
#endif
    EXPECT_EQ(owner.whose, c.whose);
    EXPECT_EQ(owner.known, c.known);
    EXPECT_EQ(owner.product, c.product);
}

using Whose = DllOwner::Whose;
using Known = DllOwner::Known;

void ReplaceWithInjector(const Machine& machine) { PutFile(machine.dll, "MZ shader injector"); }

// MOXI's release DLL whose version resource spells its original file name
// "D3D11.dll": Windows matches names in any case.
void PutMoxiNamedInCapitals(const Machine& machine)
{
    std::string bytes = FileBytes(VersionedDll("versioned_moxi.dll"));
    const std::string name("d\0003\0d\0001\0001\0.\0d\0l\0l\0", 18);
    const std::size_t at = bytes.find(name);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, name.size(), std::string("D\0003\0D\0001\0001\0.\0d\0l\0l\0", 18));
    PutFile(machine.dll, bytes);
}

// The program run from a folder that holds only a copy of `bytes` as
// d3d11.dll, as a player keeps a DLL in Downloads.
void RunBesideACopyOf(const std::string& bytes)
{
    const fs::path downloads = fs::current_path().parent_path() / "Downloads";
    PutFile(downloads / DllItem, bytes);
    fs::current_path(downloads);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Owner,
    testing::Values(
        OwnerCase{"None", Dll::None, true, nullptr, Whose::None, Known::Nothing, ""},
        OwnerCase{"ByRecord", Dll::MoxiByRecord, false, nullptr, Whose::Moxi, Known::Record, ""},
        OwnerCase{"ByBytes", Dll::MoxiByBytes, false, nullptr, Whose::Moxi, Known::Bytes, ""},
        OwnerCase{"ByVersionResource", Dll::MoxiByVersion, false, nullptr, Whose::Moxi, Known::VersionResource, ""},
        // Another product's version resource outweighs MOXI's data folder.
        OwnerCase{"OthersVersionResource", Dll::Other, true, nullptr, Whose::Other, Known::Nothing, "Shader Injector"},
        // The player put a DLL that says nothing of itself over MOXI's: the
        // record names another DLL, whatever the data folder says.
        OwnerCase{"RecordOfAnotherDll", Dll::MoxiByRecord, true, ReplaceWithInjector, Whose::Other, Known::Nothing, ""},
        // Without a record (or with one that is none) and a version
        // resource, the data folder decides, as before records.
        OwnerCase{"NothingTellsButTheDataFolder", Dll::None, true,
                  [](const Machine& machine) {
                      ReplaceWithInjector(machine);
                      PutFile(DllRecordPath(machine.bin), "size = twelve");
                  },
                  Whose::Moxi, Known::DataFolder, ""},
        OwnerCase{"NothingTellsAtAll", Dll::None, false, ReplaceWithInjector, Whose::Other, Known::Nothing, ""},
        // The digest decides, not the size: another DLL of the same size
        // beside MOXI's data folder is not MOXI's.
        OwnerCase{"RecordOfAnotherDllOfTheSameSize", Dll::MoxiByRecord, true,
                  [](const Machine& machine) { PutFile(machine.dll, "MZ OLDER MOXI"); }, Whose::Other,
                  Known::Nothing, ""},
        OwnerCase{"OriginalFileNameInCapitals", Dll::None, false, PutMoxiNamedInCapitals, Whose::Moxi,
                  Known::VersionResource, ""},
        // What the DLL says comes before the bytes of a DLL beside the
        // program: a copy of another program's DLL in the folder the
        // program runs from proves nothing.
        OwnerCase{"OthersDllWithACopyBesideTheProgram", Dll::Other, true,
                  [](const Machine& machine) { RunBesideACopyOf(FileBytes(machine.dll)); }, Whose::Other,
                  Known::Nothing, "Shader Injector"},
        OwnerCase{"InjectorWithACopyBesideTheProgram", Dll::None, false,
                  [](const Machine& machine) {
                      ReplaceWithInjector(machine);
                      RunBesideACopyOf(FileBytes(machine.dll));
                  },
                  Whose::Other, Known::Nothing, ""},
        // The release's bytes count only in a release folder: its DLL,
        // MOXI with its Settings.ini and MOXI Mod.
        OwnerCase{"ReleaseBytesInAReleaseFolder", Dll::MoxiByBytes, false, nullptr, Whose::Moxi, Known::Bytes, ""},
        OwnerCase{"ReleaseBytesInAFolderWithoutTheData", Dll::MoxiByBytes, false,
                  [](const Machine& machine) { fs::remove_all(machine.game.release / DataItem); }, Whose::Other,
                  Known::Nothing, ""},
        OwnerCase{"ReleaseBytesInASpentRelease", Dll::MoxiByBytes, false,
                  [](const Machine& machine) { fs::remove(machine.game.release / DataItem / "Settings.ini"); },
                  Whose::Other, Known::Nothing, ""},
        // The release unpacked in the documents folder: its data folder is
        // no installed one.
        OwnerCase{"ReleasesOwnDataFolderInTheDocuments", Dll::None, false,
                  [](const Machine& machine) {
                      ReplaceWithInjector(machine);
                      const fs::path docs = machine.game.docsDir;
                      PutFile(docs / DllItem, ReleaseBytes);
                      PutFile(docs / DataItem / "Settings.ini", "[moxi]");
                      PutFile(docs / ModItem / "moxi.ts4script", "PK");
                      fs::current_path(docs);
                  },
                  Whose::Other, Known::Nothing, ""},
#ifndef _WIN32
        // What is no regular file is never read (a pipe would never end).
        OwnerCase{"ANamedPipe", Dll::None, true,
                  [](const Machine& machine) { ASSERT_EQ(mkfifo(machine.dll.c_str(), 0600), 0); }, Whose::NoFile,
                  Known::Nothing, ""},
        OwnerCase{"APipeAsTheRecord", Dll::MoxiByRecord, false,
                  [](const Machine& machine) {
                      const fs::path record = DllRecordPath(machine.bin);
                      fs::remove(record);
                      ASSERT_EQ(mkfifo(record.c_str(), 0600), 0);
                  },
                  Whose::Other, Known::Nothing, ""},
#endif
        OwnerCase{"AFolder", Dll::None, true,
                  [](const Machine& machine) { fs::create_directories(machine.dll / "inside"); }, Whose::NoFile,
                  Known::Nothing, ""},
        // Run from the game's own folder: the DLL there is no release's.
        OwnerCase{"TheGamesDllIsNoReleasesDll", Dll::None, false,
                  [](const Machine& machine) {
                      ReplaceWithInjector(machine);
                      fs::current_path(machine.bin);
                  },
                  Whose::Other, Known::Nothing, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Every run on every kind of DLL -----------------------------------------------

enum class Run { Install, Uninstall, UninstallTwice, InstallThenUninstallTwice, FailedUninstallRunAgain };

struct TableCase {
    Dll dll;
    bool dataFolder;
    Run run;
};

std::string CaseName(const testing::TestParamInfo<TableCase>& info)
{
    static const char* const dlls[] = {"MoxisByRecord", "MoxisByBytes", "MoxisByVersion", "OtherProgramsDll", "NoDll"};
    static const char* const runs[] = {"Install", "Uninstall", "UninstallTwice", "InstallThenUninstallTwice",
                                       "FailedUninstallRunAgain"};
    const TableCase& c = info.param;
    return std::string(dlls[static_cast<int>(c.dll)]) + (c.dataFolder ? "_DataFolder_" : "_NoDataFolder_") +
           runs[static_cast<int>(c.run)];
}

class Table : public testing::TestWithParam<TableCase> {};

// After each: the other program's DLL is where it belongs, byte for byte
// (d3d11.dll.before-moxi while MOXI is installed, d3d11.dll otherwise); MOXI's
// DLL is in place after an installation, with its record, and no MOXI DLL is
// left after an uninstallation.
TEST_P(Table, OnlyMoxisDllIsReplacedOrRemoved)
{
    const TableCase& c = GetParam();
    Machine machine;
    machine.Put(c.dll, c.dataFolder);
    const std::string otherBytes = FileBytes(VersionedDll("versioned_other.dll"));
    const DllOwner owner = machine.Owner();
    ASSERT_EQ(owner.whose, c.dll == Dll::None ? Whose::None : c.dll == Dll::Other ? Whose::Other : Whose::Moxi);

    const auto leftAlone = LeftAloneLine(machine.dll, owner);
    const auto putBack = "Putting back another program's DLL " + QuotedPathText(KeptDllPath(machine.bin)) + " as " +
                         QuotedPathText(machine.dll);
    switch (c.run) {
    case Run::Install:
        machine.Install();
        break;
    case Run::Uninstall: {
        // A simulation decides the same and changes nothing.
        const TreeSnapshot before = SnapshotTree(machine.game.temp.Path());
        EXPECT_EQ(Has(machine.Uninstall(true), leftAlone), c.dll == Dll::Other);
        EXPECT_EQ(SnapshotTree(machine.game.temp.Path()), before);
        EXPECT_EQ(Has(machine.Uninstall(), leftAlone), c.dll == Dll::Other);
        break;
    }
    case Run::UninstallTwice:
        machine.Uninstall();
        machine.Uninstall();
        break;
    case Run::InstallThenUninstallTwice:
        machine.Install();
        EXPECT_EQ(Has(machine.Uninstall(), putBack), c.dll == Dll::Other);
        EXPECT_EQ(Has(machine.Uninstall(), leftAlone), c.dll == Dll::Other);
        break;
    case Run::FailedUninstallRunAgain: {
        machine.Install();
        // Documents refuses the data folder's removal: the DLLs are dealt
        // with already.
        std::string failure;
        {
            const disk::ChangeHook previous = disk::SetChangeHook([&](disk::Change change, const fs::path& path) {
                if (change == disk::Change::Remove && PathText(path).starts_with(PathText(machine.moxiDocs)))
                    DiskFaults::RaiseFor(change, path);
            });
            machine.Uninstall(false, &failure);
            disk::SetChangeHook(previous);
        }
        EXPECT_FALSE(failure.empty());
        EXPECT_TRUE(fs::exists(machine.moxiDocs));
        // Another program's DLL stays kept until nothing of MOXI's is left
        // to take it for MOXI's by.
        EXPECT_EQ(fs::exists(KeptDllPath(machine.bin)), c.dll == Dll::Other);
        EXPECT_FALSE(fs::exists(machine.dll));
        EXPECT_EQ(Has(machine.Uninstall(), putBack), c.dll == Dll::Other);
        break;
    }
    }

    const fs::path kept = KeptDllPath(machine.bin);
    if (c.run == Run::Install) {
        EXPECT_EQ(FileBytes(machine.dll), ReleaseBytes);
        EXPECT_TRUE(fs::exists(DllRecordPath(machine.bin)));
        if (c.dll == Dll::Other)
            EXPECT_EQ(FileBytes(kept), otherBytes);
        else
            EXPECT_FALSE(fs::exists(kept));
        return;
    }
    if (c.dll == Dll::Other)
        EXPECT_EQ(FileBytes(machine.dll), otherBytes);
    else
        EXPECT_FALSE(fs::exists(machine.dll));
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(DllRecordPath(machine.bin)));
    EXPECT_FALSE(fs::exists(machine.moxiDocs));
    EXPECT_FALSE(fs::exists(machine.modFolder));
}

std::vector<TableCase> EveryCase()
{
    std::vector<TableCase> cases;
    for (const Dll dll : {Dll::MoxiByRecord, Dll::MoxiByBytes, Dll::MoxiByVersion, Dll::Other, Dll::None})
        for (const bool dataFolder : {true, false})
            for (const Run run : {Run::Install, Run::Uninstall, Run::UninstallTwice, Run::InstallThenUninstallTwice,
                                  Run::FailedUninstallRunAgain})
                cases.push_back({dll, dataFolder, run});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, Table, testing::ValuesIn(EveryCase()), CaseName);

// --- An uninstallation run from any folder ---------------------------------------

// Where the player starts the uninstallation: a folder with a copy of
// another program's DLL (Downloads), the release folder, an empty folder.
enum class RunFrom { OthersDllFolder, ReleaseFolder, EmptyFolder };

struct FromCase {
    RunFrom from;
    Dll dll;
    bool dataFolder;
};

std::string FromCaseName(const testing::TestParamInfo<FromCase>& info)
{
    static const char* const froms[] = {"FromOthersDllFolder", "FromReleaseFolder", "FromEmptyFolder"};
    static const char* const dlls[] = {"MoxisByRecord", "MoxisByBytes", "MoxisByVersion", "OtherProgramsDll", "NoDll"};
    const FromCase& c = info.param;
    return std::string(froms[static_cast<int>(c.from)]) + "_" + dlls[static_cast<int>(c.dll)] +
           (c.dataFolder ? "_DataFolder" : "_NoDataFolder");
}

void PrintTo(const FromCase& c, std::ostream* out) { *out << FromCaseName({c, 0}); }

class UninstallFrom : public testing::TestWithParam<FromCase> {};

// MOXI's DLL goes, whatever the folder; the release's bytes tell it only
// from the release folder, and elsewhere only the data folder does (as
// before records). Another program's stays, byte for byte, also when a copy
// of it lies beside the program. The rest of MOXI goes either way; with
// nothing of MOXI's there the run fails as it always has.
TEST_P(UninstallFrom, RemovesOnlyMoxisDll)
{
    const FromCase& c = GetParam();
    Machine machine;
    machine.Put(c.dll, c.dataFolder);
    const std::string dllBytes = c.dll == Dll::None ? "" : FileBytes(machine.dll);
    const fs::path folder = machine.game.temp / "From";
    fs::create_directories(folder);
    if (c.from == RunFrom::OthersDllFolder)
        fs::copy_file(VersionedDll("versioned_other.dll"), folder / DllItem);
    fs::current_path(c.from == RunFrom::ReleaseFolder ? machine.game.release : folder);

    const bool moxis = c.dll == Dll::MoxiByRecord || c.dll == Dll::MoxiByVersion ||
                       (c.dll == Dll::MoxiByBytes && (c.from == RunFrom::ReleaseFolder || c.dataFolder));
    const bool stays = c.dll != Dll::None && !moxis;
    const std::string leftAlone = LeftAloneLine(machine.dll, machine.Owner());
    std::string failure;
    const auto lines = machine.Uninstall(false, &failure);

    EXPECT_EQ(Has(lines, leftAlone), stays);
    if (stays)
        EXPECT_EQ(FileBytes(machine.dll), dllBytes);
    else
        EXPECT_FALSE(fs::exists(machine.dll));
    EXPECT_EQ(failure.empty(), c.dataFolder || moxis) << failure;
    EXPECT_FALSE(fs::exists(DllRecordPath(machine.bin)));
    EXPECT_FALSE(fs::exists(machine.moxiDocs));
    EXPECT_FALSE(fs::exists(machine.modFolder));
}

std::vector<FromCase> EveryFolder()
{
    std::vector<FromCase> cases;
    for (const RunFrom from : {RunFrom::OthersDllFolder, RunFrom::ReleaseFolder, RunFrom::EmptyFolder})
        for (const Dll dll : {Dll::MoxiByRecord, Dll::MoxiByBytes, Dll::MoxiByVersion, Dll::Other, Dll::None})
            for (const bool dataFolder : {true, false})
                cases.push_back({from, dll, dataFolder});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, UninstallFrom, testing::ValuesIn(EveryFolder()), FromCaseName);

// --- Leftovers, and what is no DLL ------------------------------------------------

// An uninstallation cut off after MOXI's DLL went and before its record
// did: the record is the installer's own leftover. The next run removes it
// and ends as a whole uninstallation, as it does with nothing else left.
TEST(UninstallLeftovers, ARecordWithoutItsDllGoesAndTheRunEnds)
{
    Machine machine;
    machine.Put(Dll::MoxiByRecord, false);
    fs::remove(machine.dll);
    std::string failure;
    const auto lines = machine.Uninstall(false, &failure);
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(Has(lines, "Not found, nothing to remove: " + QuotedPathText(machine.dll)));
    EXPECT_TRUE(Has(lines, "Uninstallation complete. Thanks for trying MOXI."));
    EXPECT_FALSE(fs::exists(DllRecordPath(machine.bin)));

    // Nothing is left: the run fails again as it always has.
    machine.Uninstall(false, &failure);
    EXPECT_EQ(failure, "Unable to remove file: file doesn't exist");
}

// A DLL that only the data folder tells as MOXI's gets no record: when its
// removal fails, the next run judges it as before, by the data folder, and
// a DLL put in its place later is not taken for MOXI's by a record.
TEST(UninstallLeftovers, AGuessIsNeverRecorded)
{
    Machine machine;
    machine.Put(Dll::None, true);
    ReplaceWithInjector(machine);
    fs::current_path(machine.game.temp.Path());
    ASSERT_EQ(machine.Owner().known, Known::DataFolder);
    std::string failure;
    {
        const disk::ChangeHook previous = disk::SetChangeHook([&](disk::Change change, const fs::path& path) {
            if (change == disk::Change::Remove && path == machine.dll)
                DiskFaults::RaiseFor(change, path);
        });
        machine.Uninstall(false, &failure);
        disk::SetChangeHook(previous);
    }
    EXPECT_FALSE(failure.empty());
    EXPECT_TRUE(fs::exists(machine.dll));
    EXPECT_FALSE(fs::exists(DllRecordPath(machine.bin)));
    EXPECT_EQ(machine.Owner().known, Known::DataFolder);
}

// A pipe or a folder in the DLL's place: never read (no wait for ever),
// left where it is with a line that says what it is, and the rest of MOXI
// goes. An installation refuses it before it changes anything.
TEST(NoDllInTheDllsPlace, IsLeftWithALineThatSaysWhatItIs)
{
    struct Kind {
        const char* what;
        void (*make)(const fs::path& dll);
    };
    const std::vector<Kind> kinds = {
        {"a folder", [](const fs::path& dll) { fs::create_directories(dll / "inside"); }},
#ifndef _WIN32
        {"a pipe or a device", [](const fs::path& dll) { ASSERT_EQ(mkfifo(dll.c_str(), 0600), 0); }},
#endif
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        Machine machine;
        machine.Put(Dll::None, true);
        kind.make(machine.dll);
        const std::string line = "Leaving " + QuotedPathText(machine.dll) + " in place: it is " + kind.what + ", not a DLL";
#ifndef _WIN32
        alarm(60); // a read that waits for ever ends the tests
#endif
        // (A snapshot would read the pipe: the game's binary folder by the
        // names and kinds of its entries.)
        const auto disk = [&] {
            TreeSnapshot names;
            for (const auto& entry : fs::directory_iterator(machine.bin))
                names[PathText(entry.path().filename())] = std::to_string(static_cast<int>(entry.symlink_status().type()));
            return std::vector<TreeSnapshot>{SnapshotTree(machine.game.docsDir), SnapshotTree(machine.game.release), names};
        };
        const auto before = disk();
        const auto install = machine.Install();
        EXPECT_TRUE(Has(install, "Installer failed!: " + QuotedPathText(machine.dll) + " is " + kind.what +
                                     ", not a DLL: move it out of the folder first"));
        EXPECT_EQ(disk(), before);

        EXPECT_TRUE(Has(machine.Uninstall(true), line));
        std::string failure;
        const auto lines = machine.Uninstall(false, &failure);
#ifndef _WIN32
        alarm(0);
#endif
        EXPECT_EQ(failure, "");
        EXPECT_TRUE(Has(lines, line));
        EXPECT_TRUE(Has(lines, "Uninstallation complete. Thanks for trying MOXI."));
        EXPECT_TRUE(fs::exists(fs::symlink_status(machine.dll)));
        EXPECT_FALSE(fs::exists(machine.moxiDocs));
        EXPECT_FALSE(fs::exists(machine.modFolder));
    }
}

// A failure at any change of an installation, over any kind of DLL, puts
// back everything as it was: the DLL, a DLL kept, the record.
TEST(MoxiDllOnFailure, AFailedInstallationLeavesEveryDllAndRecordAsTheyWere)
{
    for (const Dll dll : {Dll::MoxiByRecord, Dll::MoxiByBytes, Dll::MoxiByVersion, Dll::Other, Dll::None}) {
        int changes = 0;
        for (int k = 1; k < 100; ++k) {
            Machine machine;
            machine.Put(dll, true);
            machine.Unpack();
            const TreeSnapshot before = SnapshotTree(machine.game.temp.Path());
            bool fired = false;
            {
                const auto fault = DiskFaults::FailChange(k);
                machine.Install();
                fired = fault.Fired();
            }
            if (!fired)
                break;
            changes = k;
            EXPECT_EQ(SnapshotTree(machine.game.temp.Path()), before)
                << "DLL kind " << static_cast<int>(dll) << ", change " << k << " failing";
        }
        // At least the backup, the DLL, its record, the data and the mod.
        EXPECT_GE(changes, 5) << "DLL kind " << static_cast<int>(dll);
    }
}

// Another program's DLL in MOXI's place while one is kept from before: no
// room to keep a second, and nothing changes.
TEST(MoxiDllOnFailure, ASecondOtherDllIsRefusedBeforeAnythingChanges)
{
    Machine machine;
    machine.Put(Dll::Other, true);
    PutFile(KeptDllPath(machine.bin), "MZ first injector");
    const TreeSnapshot before = SnapshotTree(machine.game.temp.Path());
    const auto lines = machine.Install();
    EXPECT_TRUE(Has(lines, "Installer failed!: Another program's DLL is kept already as " +
                               QuotedPathText(KeptDllPath(machine.bin)) + ": move " + QuotedPathText(machine.dll) +
                               " or that one out of the folder first"));
    EXPECT_EQ(SnapshotTree(machine.game.temp.Path()), before);

    // The uninstallation leaves both.
    const auto uninstall = machine.Uninstall();
    EXPECT_TRUE(Has(uninstall, "Leaving the kept DLL " + QuotedPathText(KeptDllPath(machine.bin)) +
                                   " as it is: another program's DLL is at " + QuotedPathText(machine.dll)));
    EXPECT_EQ(FileBytes(KeptDllPath(machine.bin)), "MZ first injector");
    EXPECT_EQ(FileBytes(machine.dll), FileBytes(VersionedDll("versioned_other.dll")));
}

} // namespace

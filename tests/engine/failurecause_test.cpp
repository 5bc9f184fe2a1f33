// The cause of a failed installation, as the log and the command line name
// it: from the error's code, where its path lies, and Windows Security's
// setting in the registry.

#include <cerrno>
#include <filesystem>
#include <ios>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "currentfolder.h"
#include "disk/disk.h"
#include "fakeplatform.h"
#include "log/installerror.h"
#include "log/log.h"
#include "platform/platform.h"
#include "loglines.h"
#include "procedures/failurecause.h"
#include "procedures/spacecheck.h"
#include "readonlyfolder.h"
#include "stringlogview.h"
#include "tempfolder.h"
#include "text/pathtext.h"
#include "treesnapshot.h"

namespace fs = std::filesystem;

namespace {

using Kind = FailureCause::Kind;
using Place = FailureCause::Place;

const std::u16string DefenderKey =
    u"SOFTWARE\\Microsoft\\Windows Defender\\Windows Defender Exploit Guard\\Controlled Folder Access";
const std::u16string PolicyKey =
    u"SOFTWARE\\Policies\\Microsoft\\Windows Defender\\Windows Defender Exploit Guard\\Controlled Folder Access";
const std::u16string Setting = u"EnableControlledFolderAccess";

const fs::path Game = fs::path("games") / "The Sims 4";
const fs::path Docs = fs::path("docs") / "Electronic Arts" / "The Sims 4";
const fs::path Release = fs::path("downloads") / "MOXI";

struct CauseCase {
    const char* name;
    std::errc error;
    fs::path path1;
    fs::path path2;
    std::optional<std::uint32_t> defender; // the setting in Windows Security
    std::optional<std::uint32_t> policy;   // the group policy's
    Kind kind;
    Place place;
    fs::path named;   // the path the cause names
    int allowedIn = 0; // this program on the allowed apps' list: 1 Windows Security's, 2 the policy's
    bool held = false; // another program holds the path named (a loaded DLL)
};
void PrintTo(const CauseCase& c, std::ostream* out) { *out << c.name; }

class FromFilesystemError : public testing::TestWithParam<CauseCase> {};

TEST_P(FromFilesystemError, NamesKindPlaceAndPath)
{
    const CauseCase& c = GetParam();
    FakePlatform platform;
    const ScopedPlatform usePlatform(platform);
    if (c.defender)
        platform.dwords[{DefenderKey, Setting}] = *c.defender;
    if (c.policy)
        platform.dwords[{PolicyKey, Setting}] = *c.policy;
    if (c.allowedIn != 0)
        platform.valueNames[(c.allowedIn == 1 ? DefenderKey : PolicyKey) + u"\\AllowedApplications"] = {
            u"C:\\Games\\other.exe", u"c:\\TOOLS\\Moxi-Installer.exe"};
    if (c.held)
        platform.heldFiles.insert(c.named);
    const fs::filesystem_error error("cannot rename", c.path1, c.path2, std::make_error_code(c.error));

    const fs::path docs = c.name == std::string("DocumentsInsideTheGame") ? Game / "Documents" : Docs;
    const FailureCause cause = ClassifyFailure(error, Game, docs);

    EXPECT_EQ(cause.kind, c.kind);
    EXPECT_EQ(cause.place, c.place);
    EXPECT_EQ(cause.path, c.named);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FromFilesystemError,
    testing::Values(
        // A move from the release into the game: the game's side is named.
        CauseCase{"RefusedInTheGame", std::errc::permission_denied, Release / "d3d11.dll",
                  Game / "Game" / "Bin" / "d3d11.dll", std::nullopt, std::nullopt, Kind::AccessDenied, Place::Game,
                  Game / "Game" / "Bin" / "d3d11.dll"},
        CauseCase{"RefusedInTheRelease", std::errc::operation_not_permitted, Release / "d3d11.dll", {}, std::nullopt,
                  std::nullopt, Kind::AccessDenied, Place::Elsewhere, Release / "d3d11.dll"},
        CauseCase{"RefusedUnderDocuments", std::errc::permission_denied, Docs / "MOXI", {}, 0u, std::nullopt,
                  Kind::AccessDenied, Place::Documents, Docs / "MOXI"},
        CauseCase{"RefusedUnderDocumentsWithControlledFolderAccess", std::errc::permission_denied,
                  Release / "MOXI" / "Settings.ini", Docs / "MOXI" / "Settings.ini", 1u, std::nullopt,
                  Kind::ControlledFolderAccess, Place::Documents, Docs / "MOXI" / "Settings.ini"},
        CauseCase{"ControlledFolderAccessOnlyAuditing", std::errc::permission_denied, Docs / "MOXI", {}, 2u,
                  std::nullopt, Kind::AccessDenied, Place::Documents, Docs / "MOXI"},
        CauseCase{"ControlledFolderAccessTurnedOnByPolicy", std::errc::permission_denied, Docs / "MOXI", {}, 0u, 1u,
                  Kind::ControlledFolderAccess, Place::Documents, Docs / "MOXI"},
        CauseCase{"PolicyTurnsControlledFolderAccessOff", std::errc::permission_denied, Docs / "MOXI", {}, 1u, 0u,
                  Kind::AccessDenied, Place::Documents, Docs / "MOXI"},
        // Controlled folder access guards Documents, not the game.
        CauseCase{"ControlledFolderAccessIsNoCauseInTheGame", std::errc::permission_denied,
                  Game / "Game" / "Bin" / "d3d11.dll", {}, 1u, std::nullopt, Kind::AccessDenied, Place::Game,
                  Game / "Game" / "Bin" / "d3d11.dll"},
        CauseCase{"FileInUse", std::errc::device_or_resource_busy, Game / "Game" / "Bin" / "d3d11.dll", {},
                  std::nullopt, std::nullopt, Kind::InUse, Place::Game, Game / "Game" / "Bin" / "d3d11.dll"},
        CauseCase{"PathTooLong", std::errc::filename_too_long, Docs / "Mods" / "MOXI Mod" / "a", {}, std::nullopt,
                  std::nullopt, Kind::PathTooLong, Place::Documents, Docs / "Mods" / "MOXI Mod" / "a"},
        CauseCase{"AnotherError", std::errc::io_error, Docs / "MOXI", {}, 1u, std::nullopt, Kind::Unknown,
                  Place::Elsewhere, {}},
        // This program on an allowed apps' list: something else refused.
        CauseCase{"AllowedThroughControlledFolderAccess", std::errc::permission_denied, Docs / "MOXI", {}, 1u,
                  std::nullopt, Kind::AccessDenied, Place::Documents, Docs / "MOXI", 1},
        CauseCase{"AllowedByPolicy", std::errc::permission_denied, Docs / "MOXI", {}, 0u, 1u, Kind::AccessDenied,
                  Place::Documents, Docs / "MOXI", 2},
        // The documents folder inside the game's: Documents it is.
        CauseCase{"DocumentsInsideTheGame", std::errc::permission_denied, Release / "MOXI",
                  Game / "Documents" / "MOXI", 1u, std::nullopt, Kind::ControlledFolderAccess, Place::Documents,
                  Game / "Documents" / "MOXI"},
        // A move between the game and Documents, refused: Documents, where
        // something guards the player's files, is named.
        CauseCase{"MovedFromTheGameIntoDocuments", std::errc::permission_denied, Game / "MOXI",
                  Docs / "MOXI", 0u, std::nullopt, Kind::AccessDenied, Place::Documents, Docs / "MOXI"},
        // Windows refuses to delete a loaded DLL as "access denied".
        CauseCase{"DllHeldByAnotherProgram", std::errc::permission_denied, Game / "Game" / "Bin" / "d3d11.dll", {},
                  std::nullopt, std::nullopt, Kind::InUse, Place::Game, Game / "Game" / "Bin" / "d3d11.dll", 0, true},
        CauseCase{"ReadOnlyFileSystem", std::errc::read_only_file_system, Release / "d3d11.dll",
                  Game / "Game" / "Bin" / "d3d11.dll", std::nullopt, std::nullopt, Kind::ReadOnlyDrive, Place::Game,
                  Game / "Game" / "Bin" / "d3d11.dll"}),
    [](const auto& info) { return std::string(info.param.name); });

std::vector<LogLine> CauseLines(const FailureCause& cause)
{
    StringLogView view;
    {
        InstallLog log(view);
        LogFailureCause(cause, log);
    }
    return LogLines(view.page);
}

// The check before the first change names the drive and both amounts.
TEST(FailureCauseLines, NotEnoughSpaceNamesTheDriveNeedAndRoom)
{
    const NotEnoughSpace shortfall(fs::path("D:") / "", 2516582, 1153434);
    const FailureCause cause = ClassifyFailure(shortfall, Game, Docs);
    EXPECT_EQ(cause.kind, Kind::DiskFull);
    EXPECT_EQ(std::string(shortfall.what()), "Not enough free space on " + QuotedPathText(fs::path("D:") / "") +
                                                 ": the installation needs 2.4 MB there, 1.1 MB free");
    EXPECT_EQ(CauseLines(cause),
              (std::vector<LogLine>{WarningLine("The drive " + QuotedPathText(fs::path("D:") / "") +
                                                " is too full: the installation needs 2.4 MB there, 1.1 MB free."),
                                    InfoLine("Free up space on it, then run the installer again.")}));
}

// A full disk that only the copy found: the drive is named with its room.
TEST(FailureCauseLines, FullDiskFoundByACopyNamesTheDrive)
{
    TempFolder temp;
    const fs::filesystem_error error("cannot copy file", temp / "Bin" / "d3d11.dll",
                                     std::make_error_code(std::errc::no_space_on_device));
    const FailureCause cause = ClassifyFailure(error, temp.Path(), temp / "docs");
    EXPECT_EQ(cause.kind, Kind::DiskFull);
    EXPECT_TRUE(cause.freeKnown);
    const auto lines = CauseLines(cause);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].text.starts_with("The drive " + QuotedPathText(cause.path) + " is full: ")) << lines[0].text;
}

TEST(FailureCauseLines, ControlledFolderAccessSaysHowToAllowTheProgram)
{
    FailureCause cause;
    cause.kind = Kind::ControlledFolderAccess;
    cause.place = Place::Documents;
    cause.path = Docs / "MOXI";
    const auto lines = CauseLines(cause);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], WarningLine("Windows Security's Controlled folder access is on and probably refused the change of " +
                                    QuotedPathText(Docs / "MOXI") + "."));
    // The program that runs: moxi-installer.exe, the command-line program,
    // or this test.
    EXPECT_EQ(lines[1], InfoLine("Allow " + PathText(CurrentPlatform().ProgramFileName()) +
                                 " in Windows Security > Virus & threat protection > Ransomware protection > \"Allow "
                                 "an app through Controlled folder access\", then run the installer again."));
}

// Errors without a cause to name add no line.
TEST(FailureCauseLines, UnknownCausesAddNothing)
{
    EXPECT_TRUE(CauseLines(ClassifyFailure(InstallError("Requisite library missing"), Game, Docs)).empty());
    EXPECT_TRUE(
        CauseLines(ClassifyFailure(std::ios_base::failure("basic_ios::clear", std::io_errc::stream), Game, Docs))
            .empty());
}

// A move out of a release folder that refuses changes (read-only, a CD, a
// read-only share) names the release, not the game it was moving into,
// with advice of its own; a release folder that takes changes leaves the
// game named. As the program runs: the release is the current folder.
TEST(FailureCauseSides, ARefusingReleaseIsNamedOverTheDestination)
{
    TempFolder temp;
    const fs::path release = temp / "Downloads" / "MOXI";
    const fs::path game = temp / "Games" / "The Sims 4";
    PutFile(release / "d3d11.dll", "MZ");
    fs::create_directories(game / "Game" / "Bin");
    const ScopedCurrentFolder inRelease(release);
    const fs::filesystem_error error("cannot rename", release / "d3d11.dll", game / "Game" / "Bin" / "d3d11.dll",
                                     std::make_error_code(std::errc::permission_denied));

    FailureCause cause = ClassifyFailure(error, game, temp / "Documents");
    EXPECT_EQ(cause.place, Place::Game);
    EXPECT_EQ(cause.path, game / "Game" / "Bin" / "d3d11.dll");

    const ReadOnlyFolder readOnly(release);
    if (!readOnly.Active())
        GTEST_SKIP() << readOnly.WhyNot();
    cause = ClassifyFailure(error, game, temp / "Documents");
    EXPECT_EQ(cause.kind, Kind::AccessDenied);
    EXPECT_EQ(cause.place, Place::Release);
    EXPECT_EQ(cause.path, release / "d3d11.dll");
    const auto lines = CauseLines(cause);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[1].text.starts_with("The MOXI release's folder cannot be changed")) << lines[1].text;
    EXPECT_FALSE(fs::exists(release / ".moxi-installer-write-check"));
}

// A move out of Documents into the game, refused because the documents
// folder takes no change: the documents path is named, not the game's that
// the move was going to.
TEST(FailureCauseSides, ARefusingDocumentsFolderIsNamedOverTheGame)
{
    TempFolder temp;
    const fs::path game = temp / "Games" / "The Sims 4";
    const fs::path docs = temp / "Documents" / "Electronic Arts" / "The Sims 4";
    PutFile(docs / "MOXI" / "Settings.ini", "x");
    fs::create_directories(game);
    const fs::filesystem_error error("cannot rename", docs / "MOXI", game / "MOXI",
                                     std::make_error_code(std::errc::permission_denied));

    const ReadOnlyFolder readOnly(docs);
    if (!readOnly.Active())
        GTEST_SKIP() << readOnly.WhyNot();
    const FailureCause cause = ClassifyFailure(error, game, docs);
    EXPECT_EQ(cause.kind, Kind::AccessDenied);
    EXPECT_EQ(cause.place, Place::Documents);
    EXPECT_EQ(cause.path, docs / "MOXI");
    EXPECT_FALSE(fs::exists(docs / ".moxi-installer-write-check"));
}

// A file that cannot be written (Sidecar.ini) names the file and the
// system's reason; a full quota and a read-only drive have their own words.
TEST(FailureCauseLines, FailedWritesNameTheFileOrTheDrive)
{
    const fs::path sidecar = Docs / "MOXI" / "Sidecar.ini";
    struct WriteCase {
        std::error_code reason;
        Kind kind;
        std::string warning; // its start; a full drive is named by the drive
    };
#ifdef _WIN32
    const std::error_code QuotaExceeded(1295, std::system_category()); // ERROR_DISK_QUOTA_EXCEEDED
#else
    const std::error_code QuotaExceeded(EDQUOT, std::generic_category());
#endif
    const std::string file = QuotedPathText(sidecar);
    const std::error_code ioError = std::make_error_code(std::errc::io_error);
    const WriteCase cases[] = {
        {ioError, Kind::WriteFailed, "Writing " + file + " failed: " + ioError.message() + "."},
        {std::make_error_code(std::errc::read_only_file_system), Kind::ReadOnlyDrive,
         "The drive that holds " + file + " can only be read."},
        {QuotaExceeded, Kind::QuotaFull, "Your disk quota on the drive \""},
        {std::make_error_code(std::errc::no_space_on_device), Kind::DiskFull, "The drive "},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.reason.message());
        const FailureCause cause = ClassifyFailure(disk::WriteFailed(sidecar, c.reason), Game, Docs);
        EXPECT_EQ(cause.kind, c.kind);
        EXPECT_EQ(cause.place, Place::Documents);
        const auto lines = CauseLines(cause);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_TRUE(lines[0].text.starts_with(c.warning)) << lines[0].text;
    }
}

TEST(HumanBytes, OneDecimalInBinaryUnits)
{
    const std::pair<std::uintmax_t, const char*> cases[] = {
        {0, "0 bytes"},          {1, "1 byte"},          {1023, "1023 bytes"},         {1024, "1.0 KB"},
        {1536, "1.5 KB"},        {1048575, "1.0 MB"}, {2516582, "2.4 MB"},          {1153434, "1.1 MB"},
        {5368709120, "5.0 GB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(HumanBytes(bytes), text) << bytes;
}

} // namespace

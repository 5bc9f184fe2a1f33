// What recovery did before the first page, in a window that scrolls, and
// the two ways on when not everything could be put back.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/display.h>
#include <wx/html/htmlwin.h>

#include "fakeplatform.h"
#include "guitesting.h"
#include "log/log.h"
#include "log/pagerecord.h"
#include "recoverydialog.h"
#include "recoveryexpectation.h"
#include "safetynet/journalfile.h"
#include "safetynet/recovery.h"
#include "tempfolder.h"
#include "text/pathtext.h"
#include "treesnapshot.h"
#include "wizardlaunch.h"
#include "wizardscript.h"
#include "wizardsundertest.h"

namespace fs = std::filesystem;

namespace {

// An interrupted installation whose journal recovery refuses (it names a
// move from outside the run's folders): it can never be put back.
struct RefusedJournal {
    RefusedJournal()
    {
        platform.stateFolder = temp.Path() / "state";
        fs::create_directories(*platform.stateFolder);
        fs::permissions(*platform.stateFolder, fs::perms::owner_all);
        fs::create_directories(release);
        PutFile(dll, "MZ moxi");
        PutFile(game / "Game" / "Bin" / "d3d11.dll.~moxi", "MZ other program");
        const std::string bytes =
            disk::EncodeRecord({.kind = disk::JournalRecord::Kind::Folders, .folders = {game, docs, release}}) +
            disk::EncodeRecord({.kind = disk::JournalRecord::Kind::Move,
                                .path = dll,
                                .from = temp.Path() / "elsewhere" / "d3d11.dll",
                                .proof = disk::IdentityProof(dll)});
        std::ofstream(journal, std::ios::binary) << bytes;
        fs::permissions(journal, fs::perms::owner_read | fs::perms::owner_write);
    }

    TempFolder temp;
    FakePlatform platform;
    const ScopedPlatform use{platform};
    const fs::path game = temp.Path() / "game";
    const fs::path docs = temp.Path() / "docs";
    const fs::path release = temp.Path() / "release";
    const fs::path dll = game / "Game" / "Bin" / "d3d11.dll";
    const fs::path journal = temp.Path() / "state" / "installation.journal";
};

const std::string JournalNamed(const fs::path& journal) { return "Its record stays in " + QuotedPathText(journal); }

} // namespace

// Thousands of lines (a large release's recovery) scroll inside a window
// that fits on the screen.
TEST(RecoveryDialog, ManyLinesScrollInAWindowThatFitsTheScreen)
{
    PageRecord record;
    {
        InstallLog log(record);
        for (int i = 0; i < 5000; ++i)
            log.Warning("Putting back file number " + std::to_string(i));
    }
    RecoveryDialog dialog(record.page, false);
    dialog.Show();
    wxYield();
    const wxRect screen = wxDisplay(wxDisplay::GetFromWindow(&dialog) == wxNOT_FOUND
                                        ? 0u
                                        : unsigned(wxDisplay::GetFromWindow(&dialog)))
                              .GetClientArea();
    EXPECT_LE(dialog.GetSize().GetHeight(), screen.GetHeight());
    EXPECT_GT(dialog.Lines().GetVirtualSize().GetHeight(), 50 * dialog.Lines().GetClientSize().GetHeight());
    EXPECT_NE(LogSource(&dialog.Lines()).find("Putting back file number 4999"), std::string::npos);
    dialog.Hide();
}

// Not put back: "Try again" runs recovery again and shows it again;
// "Close" starts no wizard and changes nothing.
TEST(RecoveryDialog, TryAgainThenCloseStartsNoWizard)
{
    RefusedJournal interrupted;
    const TreeSnapshot before = SnapshotTree(interrupted.temp.Path());
    InstallWizard* installWizard = nullptr;
    UninstallWizard* uninstallWizard = nullptr;
    int shown = 0;
    const auto count = [&](RecoveryDialog&) { ++shown; };
    wxTEST_DIALOG(LaunchWizard(WizardMode::Install, false, installWizard, uninstallWizard),
                  ExpectRecovery(false, wxID_RETRY).Containing(JournalNamed(interrupted.journal)).WhenShown(count),
                  ExpectRecovery(false, wxID_CANCEL).Containing(JournalNamed(interrupted.journal)).WhenShown(count));
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(installWizard, nullptr) << "a wizard started on top of it";
    EXPECT_EQ(SnapshotTree(interrupted.temp.Path()), before);
}

// "Leave everything as it is": the set-aside file gets its own name back,
// the journal goes, the wizard starts and its log page begins with
// recovery's lines.
TEST(RecoveryDialog, LeaveEverythingAsItIsStartsTheWizardWithTheLinesOnItsLogPage)
{
    RefusedJournal interrupted;
    InstallWizard* installWizard = nullptr;
    UninstallWizard* uninstallWizard = nullptr;
    std::unique_ptr<WizardScript> script;
    std::string logPage;
    wxTheApp->CallAfter([&] {
        ASSERT_NE(uninstallWizard, nullptr);
        script = std::make_unique<WizardScript>(*uninstallWizard, std::vector<WizardScript::Step>{[&] {
            auto* log = wxDynamicCast(wxWindow::FindWindowByName("htmlWindow", uninstallWizard), wxHtmlWindow);
            ASSERT_NE(log, nullptr);
            logPage = LogSource(log);
            ClickCancel(*uninstallWizard);
        }});
        script->Start();
    });
    ModalUnderTest allowed([](const wxDialog* shown) { return dynamic_cast<const UninstallWizard*>(shown); });
    wxTEST_DIALOG(LaunchWizard(WizardMode::Uninstall, false, installWizard, uninstallWizard),
                  ExpectRecovery(false, RecoveryDialog::LeaveId),
                  ExpectRecovery(true, wxID_OK).Containing("Removing the record " +
                                                           QuotedPathText(interrupted.journal)));
    ASSERT_NE(script, nullptr);
    script->Stop();
    EXPECT_NE(uninstallWizard, nullptr);
    EXPECT_FALSE(fs::exists(interrupted.journal));
    EXPECT_EQ(FileBytes(interrupted.dll), "MZ moxi");
    EXPECT_EQ(FileBytes(interrupted.game / "Game" / "Bin" / "d3d11.dll.interrupted"), "MZ other program");
    EXPECT_NE(logPage.find(JournalNamed(interrupted.journal)), std::string::npos) << logPage;
    EXPECT_NE(logPage.find("Removing the record"), std::string::npos) << logPage;
}

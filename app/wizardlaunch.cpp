#include "wizardlaunch.h"

#include <string>

#include <wx/html/htmlwin.h>
#include <wx/msgdlg.h>

#include "demolog.h"
#include "installwizard.h"
#include "log/log.h"
#include "log/pagerecord.h"
#include "platform/platform.h"
#include "recoverydialog.h"
#include "safetynet/leaveasitis.h"
#include "safetynet/wayson.h"
#include "safetynet/runlock.h"
#include "uninstallwizard.h"

namespace {

// The lines of one step (a recovery, leaving it as it is) added to `shown`.
template <typename Step>
auto Logged(std::string& shown, Step step)
{
    PageRecord record;
    // The log's document closed before its page is taken.
    const auto outcome = [&] {
        InstallLog log(record);
        return step(log);
    }();
    shown += record.page;
    return outcome;
}

// Before the first page, and before anything else: an installation cut off
// from outside is put right, and the player shown what was done in a
// window that scrolls, since there is no log page yet. When not everything
// could be put back, the player tries again, leaves everything as it is,
// or closes: then no wizard starts on top of it (false). `shown` gets every
// line, for the log page.
bool RecoverBeforeTheWizard(bool simulate, std::string& shown)
{
    const auto recover = [simulate](InstallLog& log) { return RecoverAtStart(simulate, log); };
    Recovery outcome = Logged(shown, recover);
    if (outcome == Recovery::NothingToDo) {
        shown.clear();
        return true;
    }
    while (outcome == Recovery::CannotPutBack) {
        const int choice = RecoveryDialog(shown, false).ShowModal();
        if (choice == wxID_RETRY) {
            outcome = Logged(shown, recover);
            continue;
        }
        if (choice != RecoveryDialog::LeaveId)
            return false;
        const Leaving left =
            Logged(shown, [simulate](InstallLog& log) { return LeaveInterruptedInstallation(simulate, log); });
        if (left != Leaving::NotLeft)
            outcome = Recovery::PutBack;
    }
    if (outcome == Recovery::PutBack)
        RecoveryDialog(shown, true).ShowModal();
    return true;
}

// The modal run has ended when RunWizard returns, so the wizard is deleted
// directly rather than scheduled for destruction. What the platform finds
// out (on Linux the game's Wine prefix) holds for the wizard's whole run:
// showing the directories page again or installing does not look again.
template <typename Wizard>
void RunOnce(Wizard*& wizard, bool simulate)
{
    const PlatformRun run;
    // One run at a time, from recovery to the wizard's end.
    const RunLock lock;
    if (!lock.Held()) {
        wxMessageBox(wxString::FromUTF8(AnotherRunLine), wxString::FromUTF8("MOXI Installer"), wxOK | wxICON_ERROR);
        return;
    }
    std::string recovered;
    if (!RecoverBeforeTheWizard(simulate, recovered))
        return;
    wizard = new Wizard(simulate);
    // Recovery's lines begin the log page.
    if (!recovered.empty())
        if (auto* log = wxDynamicCast(wxWindow::FindWindowByName("htmlWindow", wizard), wxHtmlWindow))
            log->AppendToPage(wxString::FromUTF8(recovered.data(), recovered.size()));
    wizard->RunWizard(wizard->pages.front());
    WriteLogTextForDemo(*wizard);
    delete wizard;
}

} // namespace

void LaunchWizard(WizardMode mode, bool simulate, InstallWizard*& installWizard,
                  UninstallWizard*& uninstallWizard)
{
    switch (mode) {
    case WizardMode::Install:
        RunOnce(installWizard, simulate);
        break;
    case WizardMode::Uninstall:
        RunOnce(uninstallWizard, simulate);
        break;
    }
}

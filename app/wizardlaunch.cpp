#include "wizardlaunch.h"

#include <string>

#include <wx/msgdlg.h>

#include "demolog.h"
#include "installwizard.h"
#include "log/log.h"
#include "log/logview.h"
#include "platform/platform.h"
#include "safetynet/journalplace.h"
#include "safetynet/recovery.h"
#include "safetynet/runlock.h"
#include "uninstallwizard.h"

namespace {

// The lines of a log as plain text, for a message box.
class LinesView final : public LogView {
public:
    void AppendToPage(const std::string&) override {}
    void LineWritten(LogLineLevel level, const std::string& message) override
    {
        if (level == LogLineLevel::Error)
            failed = true;
        text += message + "\n";
    }
    std::string text;
    bool failed = false;
};

// Before the first page, and before anything else: an installation cut off
// from outside is put right, and the player told in a message, since there
// is no log page yet. False when something could not be put back: no
// wizard then starts on top of it.
bool RecoverBeforeTheWizard(bool simulate)
{
    LinesView lines;
    Recovery outcome;
    {
        InstallLog log(lines);
        outcome = RecoverInterruptedInstallation(simulate, log);
    }
    if (outcome == Recovery::NothingToDo)
        return true;
    const bool putBack = outcome == Recovery::PutBack;
    wxMessageBox(wxString::FromUTF8(lines.text), wxString::FromUTF8("MOXI Installer"),
                 wxOK | (putBack ? wxICON_INFORMATION : wxICON_ERROR));
    return putBack;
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
    if (!RecoverBeforeTheWizard(simulate))
        return;
    wizard = new Wizard(simulate);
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

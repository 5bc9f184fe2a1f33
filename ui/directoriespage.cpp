/*
 * Drives the two folder fields of a wizard page from detection through to the last check before
 * installing. Detected and chosen folders are written to the fields, and later steps read the
 * installation folder back from its field, so the fields are the state that the methods share. A
 * new installation folder can change the Documents field too, which is why both choosing a folder
 * and validating the page go through FollowInstallDir.
 */
#include "directoriespage.h"

#include <exception>

#include <wx/dirdlg.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include "detection/gamefolders.h"
#include "detection/gamerunning.h"
#include "errortext.h"
#include "folderfield.h"
#include "log/reportfailure.h"

// The field structs are copied, but they hold references to their controls and texts, and texts is
// itself a reference: all of these must outlive the page.
DirectoriesPage::DirectoriesPage(wxWindow& wizard, FolderField installDir, FolderField docsDir,
                             const DirectoriesPageTexts& texts)
    : wizard(wizard), installDir(installDir), docsDir(docsDir), texts(texts)
{
}

void DirectoriesPage::Fill()
{
    FillField(installDir);
    FillField(docsDir);
}

void DirectoriesPage::FillField(const FolderField& field)
{
    // Still empty after a successful search means nothing was found, which gets its own message;
    // an error has already been shown and returns early.
    std::optional<std::filesystem::path> folder;
    if (!ReportFailureUnlessOutOfMemory([&] { folder = field.find(); },
                                        [&](const std::exception& error) { ShowError(field.texts.detectionFailed, error); }))
        return;
    if (folder)
        ShowDetectedFolderInField(field.text, *folder);
    else
        wxMessageBox(field.texts.notFoundMessage, field.texts.notFoundCaption, field.texts.notFoundStyle);
}

// Only emptiness is checked: a space is content, and a folder that failed
// validation may have been accepted on purpose.
bool DirectoriesPage::Complete()
{
    if (!installDir.text.IsEmpty() && !docsDir.text.IsEmpty())
        return true;
    wxMessageBox(texts.incompleteMessage, texts.incompleteCaption, wxICON_ERROR);
    return false;
}

bool DirectoriesPage::Validate()
{
    if (!Complete())
        return false;
    // The user may have typed another installation folder, so the Documents field is brought in
    // line before the question is asked.
    FollowInstallDir();
    // Following can clear the Documents field and find nothing to put back, so a page that was
    // complete a moment ago may no longer be.
    if (!Complete())
        return false;
    wxMessageDialog question(&wizard, texts.confirmMessage, texts.confirmCaption, wxYES_NO);
    return question.ShowModal() != wxID_NO;
}

// Checking raises nothing but running out of memory, which ends the
// program.
bool DirectoriesPage::GameClosed(bool simulate)
{
    if (simulate)
        return true;
    const std::filesystem::path folder = FolderInField(installDir.text);
    while (IsGameRunning(folder)) {
        wxMessageDialog box(&wizard, texts.gameRunningMessage, texts.gameRunningCaption,
                            wxOK | wxCANCEL | wxICON_WARNING);
        // Only the label changes: the button still returns wxID_OK, which runs the loop's check
        // again.
        box.SetOKLabel(texts.retryLabel);
        if (box.ShowModal() != wxID_OK)
            return false;
    }
    return true;
}


void DirectoriesPage::ChooseInstallDir() { ChooseFolder(installDir); }

void DirectoriesPage::ChooseDocsDir() { ChooseFolder(docsDir); }

void DirectoriesPage::ChooseFolder(const FolderField& field)
{
    // The dialog never starts at the field's folder.
    wxDirDialog dialog(&wizard, field.texts.chooseMessage, wxEmptyString, wxDD_DEFAULT_STYLE);
    if (dialog.ShowModal() == wxID_CANCEL)
        return;
    const std::filesystem::path folder = PathFromFieldText(dialog.GetPath());

    bool valid = false;
    if (!ReportFailureUnlessOutOfMemory([&] { valid = field.isValid(folder); },
                                        [&](const std::exception& error) { ShowError(field.texts.checkFailed, error); }))
        return;
    if (!valid) {
        wxMessageDialog question(&wizard, field.texts.invalidMessage, field.texts.invalidCaption, wxYES_NO);
        if (question.ShowModal() != wxID_YES)
            return;
    }
    // Must come before FollowInstallDir, which reads the folder back from the field.
    ShowFolderInField(field.text, folder);
    // The control's address tells which field this is; a new Documents folder has nothing to
    // follow.
    if (&field.text == &installDir.text)
        FollowInstallDir();
}

void DirectoriesPage::FollowInstallDir()
{
    bool followed = false;
    if (!ReportFailureUnlessOutOfMemory(
            [&] { followed = SettleOnInstallDir(FolderInField(installDir.text)); },
            [&](const std::exception& error) { ShowError(docsDir.texts.detectionFailed, error); }))
        return;
    if (!followed || !FieldHoldsDetectedFolder(docsDir.text))
        return;
    // Not the old prefix's folder, even when the new one has none.
    docsDir.text.Clear();
    FillField(docsDir);
}

// The two parts are joined as they are, so what must bring its own closing space or line break.
void DirectoriesPage::ShowError(const wxString& what, const std::exception& error)
{
    wxMessageBox(what + ErrorText(error), texts.errorCaption, wxOK | wxICON_ERROR, &wizard);
}

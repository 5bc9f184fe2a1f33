#pragma once

#include <exception>

#include <wx/string.h>

#include "folderfield.h"

class wxWindow;

// What the user is told on a directories page.
struct DirectoriesPageTexts {
    FolderFieldTexts installDir;
    FolderFieldTexts docsDir;
    // The error box when a field is empty on Next.
    wxString incompleteMessage;
    wxString incompleteCaption;
    // The question that every Next from the page asks.
    wxString confirmMessage;
    wxString confirmCaption;
    // Caption of the error boxes.
    wxString errorCaption;
    // The box while the game runs before a real run, with the label of its
    // button that checks again.
    wxString gameRunningMessage;
    wxString gameRunningCaption;
    wxString retryLabel;
};

// The behaviour of a wizard's directories page, the same for both wizards:
// filling the two fields by detection, checking them on Next, and choosing a
// folder with a "Choose..." button. The fields hold the folders as text; an
// error raised while detecting or checking a folder is shown in an error box
// and leaves the field as it was.
class DirectoriesPage {
public:
    DirectoriesPage(wxWindow& wizard, FolderField installDir, FolderField docsDir, const DirectoriesPageTexts& texts);

    // Detection overwrites a field whose folder it finds and tells the user
    // about one it does not find; the installation folder first.
    void Fill();

    // True when both fields hold text and the user goes ahead. The
    // installation folder in the field is the one the user settled on
    // (FollowInstallDir).
    bool Validate();

    // The last step before the disk changes: true once the game is not
    // running for the installation folder. While it runs, a box asks the
    // user to close it; Retry checks again, Cancel gives false. A simulated
    // run asks nothing: its log tells instead (WarnOfRunningGame).
    bool GameClosed(bool simulate);

    void ChooseInstallDir();
    void ChooseDocsDir();

private:
    void FillField(const FolderField& field);
    bool Complete();
    // The installation folder the user settled on may lie in another Wine
    // prefix than the one detection found (on Linux): the engine follows
    // it, and a Documents field that still holds what detection filled in
    // is filled again from there. One the user changed stays.
    void FollowInstallDir();
    void ChooseFolder(const FolderField& field);
    void ShowError(const wxString& what, const std::exception& error);

    wxWindow& wizard;
    FolderField installDir;
    FolderField docsDir;
    const DirectoriesPageTexts& texts;
};

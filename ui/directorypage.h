#pragma once

#include <filesystem>
#include <optional>

#include <wx/string.h>

class wxTextCtrl;
class wxWindow;

// What the user is told about one folder field of a directories page.
struct FolderFieldTexts {
    // The information box when detection finds nothing.
    wxString notFoundMessage;
    wxString notFoundCaption;
    long notFoundStyle = 0;
    // The folder dialog of the "Choose..." button.
    wxString chooseMessage;
    // The question when the chosen folder does not look right.
    wxString invalidMessage;
    wxString invalidCaption;
    // Error boxes: put in front of the message of an error raised while
    // detecting the folder or while checking a chosen one.
    wxString detectionFailed;
    wxString checkFailed;
};

// One folder field: its text control, how its folder is found and judged,
// and its texts.
struct FolderField {
    wxTextCtrl& text;
    std::optional<std::filesystem::path> (*find)();
    bool (*isValid)(const std::filesystem::path&);
    const FolderFieldTexts& texts;
};

struct DirectoryPageTexts {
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
class DirectoryPage {
public:
    DirectoryPage(wxWindow& wizard, FolderField installDir, FolderField docsDir, const DirectoryPageTexts& texts);

    // Detection overwrites a field whose folder it finds and tells the user
    // about one it does not find; the installation folder first.
    void Fill();

    // True when both fields hold text and the user goes ahead.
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
    void ChooseFolder(const FolderField& field);
    void ShowError(const wxString& what, const std::exception& error);

    wxWindow& wizard;
    FolderField installDir;
    FolderField docsDir;
    const DirectoryPageTexts& texts;
};

#pragma once

#include <vector>

#include <wx/bitmap.h>
#include <wx/wizard.h>

class wxButton;
class wxHtmlWindow;
class wxStaticLine;
class wxStaticText;
class wxTextCtrl;

// The uninstall wizard's layout: welcome, directories and uninstall pages.
// Its texts go through the translation lookup. It builds the controls and
// routes the events to four handlers; the behaviour is UninstallWizard's.
class UI_UninstallWizard : public wxWizard {
public:
    UI_UninstallWizard(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxEmptyString,
                       const wxBitmap& bitmap = wxNullBitmap, const wxPoint& pos = wxDefaultPosition,
                       long style = wxDEFAULT_DIALOG_STYLE);
    ~UI_UninstallWizard() override;

    // The pages in order; the wizard runs from the first.
    std::vector<wxWizardPageSimple*> pages;

protected:
    wxStaticText* titleText;
    wxStaticText* introText;
    wxStaticText* instructionText;
    wxStaticLine* separatorLine;
    wxStaticText* installDirLabel;
    wxTextCtrl* installDirText;
    wxButton* installDirButton;
    wxStaticText* docsDirLabel;
    wxTextCtrl* docsDirText;
    wxButton* docsDirButton;
    wxStaticText* logLabel;
    wxHtmlWindow* logView;

    virtual void OnPageChanging(wxWizardEvent& event) = 0;
    virtual void OnPageShown(wxWizardEvent& event) = 0;
    virtual void OnChooseInstallDir(wxCommandEvent& event) = 0;
    virtual void OnChooseDocsDir(wxCommandEvent& event) = 0;
};

// The uninstall wizard: finds the game folders when its directories page is
// shown, lets the user correct them, asks before it goes on, and uninstalls
// when its last page is shown, with the log on that page.
class UninstallWizard : public UI_UninstallWizard {
public:
    explicit UninstallWizard(bool simulate);
    ~UninstallWizard() override;

protected:
    void OnPageChanging(wxWizardEvent& event) override;
    void OnPageShown(wxWizardEvent& event) override;
    void OnChooseInstallDir(wxCommandEvent& event) override;
    void OnChooseDocsDir(wxCommandEvent& event) override;

private:
    void FillDirectories();
    bool ValidateDirectories();
    void RunUninstall();

    wxWizardPage* directoriesPage;
    wxWizardPage* uninstallPage;
    bool simulate;
};

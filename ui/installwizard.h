#pragma once

#include <filesystem>
#include <vector>

#include <wx/bitmap.h>
#include <wx/wizard.h>

class InstallLog;
class wxButton;
class wxHtmlWindow;
class wxStaticLine;
class wxStaticText;
class wxTextCtrl;

// The install wizard's layout: welcome, licence, directories and install
// pages. It builds the controls and routes the events to four handlers; the
// behaviour is InstallWizard's.
class UI_InstallWizard : public wxWizard {
public:
    UI_InstallWizard(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxEmptyString,
                     const wxBitmap& bitmap = wxNullBitmap, const wxPoint& pos = wxDefaultPosition,
                     long style = wxDEFAULT_DIALOG_STYLE);
    ~UI_InstallWizard() override;

    // The pages in order; the wizard runs from the first.
    std::vector<wxWizardPageSimple*> pages;

protected:
    wxStaticText* titleText;
    wxStaticText* introText;
    wxStaticText* riskText;
    wxStaticText* noticeText;
    wxStaticText* licenceTitleText;
    wxStaticText* warrantyText;
    wxStaticText* formalityText;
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

// The install wizard: finds the game folders when its directories page is
// shown, lets the user correct them, asks before it goes on, and installs
// when its last page is shown, with the log on that page.
class InstallWizard : public UI_InstallWizard {
public:
    explicit InstallWizard(bool simulate);
    ~InstallWizard() override;

protected:
    void OnPageChanging(wxWizardEvent& event) override;
    void OnPageShown(wxWizardEvent& event) override;
    void OnChooseInstallDir(wxCommandEvent& event) override;
    void OnChooseDocsDir(wxCommandEvent& event) override;

private:
    void FillDirectories();
    bool ValidateDirectories();
    void RunInstall();
    // After a real installation that went through, with a switch for mods
    // off: asks whether to turn them on.
    void OfferModSwitches(const std::filesystem::path& installDir, const std::filesystem::path& docsDir,
                          InstallLog& log);

    wxWizardPage* directoriesPage;
    wxWizardPage* installPage;
    bool simulate;
};

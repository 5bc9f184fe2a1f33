// The yardstick of the start-up benchmark (tests/bench/startup-bench.sh): the
// least a wxWidgets wizard program does, a wizard with one page of text run
// modally from start-up, built exactly like the installer. The benchmark
// measures how long each takes until its first page is on the screen.

#include <wx/app.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/wizard.h>

namespace {

class MinimalWizardApp : public wxApp {
public:
    bool OnInit() override
    {
        auto* wizard = new wxWizard(nullptr, wxID_ANY, L"Minimal Wizard");
        auto* page = new wxWizardPageSimple(wizard);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(new wxStaticText(page, wxID_ANY, L"Welcome to a minimal wizard"), 0, wxALL, 5);
        sizer->Add(new wxStaticText(page, wxID_ANY, L"It has one page and does nothing."), 0, wxALL, 5);
        page->SetSizer(sizer);
        page->SetMinSize(wxSize(760, 505));
        wizard->RunWizard(page);
        wizard->Destroy();
        return false;
    }
};

} // namespace

wxIMPLEMENT_APP(MinimalWizardApp);

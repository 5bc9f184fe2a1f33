// Test main of the GUI tests: wxWidgets is initialised once for the whole
// run (windows need a display: the test command starts a private Xvfb).

#include <cstdio>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/modalhook.h>

#include "guitesting.h"

namespace {

class TestApp : public wxApp {
public:
    // The test runner owns the command line.
    bool OnInit() override { return true; }

    bool OnExceptionInMainLoop() override
    {
        if (ExceptionInMainLoopHandler())
            return ExceptionInMainLoopHandler()();
        ADD_FAILURE() << "exception escaped an event handler";
        return true;
    }

    void OnUnhandledException() override { ADD_FAILURE() << "unhandled exception in the event loop"; }
};

// A wx assert would open a dialog that nothing answers: make it a failure.
void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_string().c_str(), line)
        << "wx assert in " << func.utf8_string() << ": " << cond.utf8_string() << " " << msg.utf8_string();
}

// Catches dialogs shown outside any wxTEST_DIALOG.
class NoDialogWithoutExpectation final : public wxModalDialogHook {
protected:
    int Enter(wxDialog* dialog) override
    {
        if (ModalUnderTest::Is(dialog))
            return wxID_NONE;
        ADD_FAILURE() << "unexpected modal dialog \"" << dialog->GetTitle().utf8_string() << "\"";
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

} // namespace

wxIMPLEMENT_APP_NO_MAIN(TestApp);

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Test discovery lists the tests without a display.
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    wxSetAssertHandler(FailOnAssert);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "ui_tests: cannot initialise wxWidgets (no display?)\n");
        return 1;
    }
    wxTheApp->CallOnInit();

    int result = 0;
    {
        NoDialogWithoutExpectation fallback;
        fallback.Register();
        result = RUN_ALL_TESTS();
        fallback.Unregister();
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}

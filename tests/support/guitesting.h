#pragma once

// Modal dialogs in GUI tests: every dialog is answered by an expectation
// given with wxTEST_DIALOG. A dialog that no expectation answers fails the
// test and is cancelled, so that a test never hangs on a real dialog.

#include <gtest/gtest.h>
#include <wx/modalhook.h>
#include <wx/testing.h>

class GTestModalHook : public wxTestingModalHook {
public:
    GTestModalHook(const char* file, int line, const char* func) : wxTestingModalHook(file, line, func) {}

protected:
    int Enter(wxDialog* dialog) override
    {
        const int result = wxTestingModalHook::Enter(dialog);
        return result == wxID_NONE ? wxID_CANCEL : result;
    }

    void ReportFailure(const wxString& message) override { ADD_FAILURE() << message.utf8_string(); }
};

#undef wxTEST_DIALOG_HOOK_CLASS
#define wxTEST_DIALOG_HOOK_CLASS GTestModalHook

#pragma once

// Modal dialogs in GUI tests: every dialog is answered by an expectation
// given with wxTEST_DIALOG. A dialog that no expectation answers fails the
// test and is cancelled, so that a test never hangs on a real dialog.
//
// The hooks are asked newest first (wxModalDialogHook::Register puts a hook
// in front), so a wxTEST_DIALOG inside a test sees a dialog before the test
// main's fallback hook does.
//
// The one dialog a test runs modally itself, the wizard under test, is let
// through by every hook while a ModalUnderTest names it.

#include <functional>
#include <utility>

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/testing.h>

class ModalUnderTest {
public:
    using Match = std::function<bool(const wxDialog*)>;

    explicit ModalUnderTest(const wxDialog& dialog)
        : ModalUnderTest([&dialog](const wxDialog* shown) { return shown == &dialog; })
    {
    }
    // For a dialog that the code under test creates itself.
    explicit ModalUnderTest(Match match) : previous(std::move(Current())) { Current() = std::move(match); }
    ~ModalUnderTest() { Current() = std::move(previous); }
    ModalUnderTest(const ModalUnderTest&) = delete;
    ModalUnderTest& operator=(const ModalUnderTest&) = delete;

    static bool Is(const wxDialog* dialog) { return dialog != nullptr && Current() && Current()(dialog); }

private:
    static Match& Current()
    {
        static Match current;
        return current;
    }

    Match previous;
};

// What the test application does with an exception that escapes an event
// handler: it fails the test, unless a test puts a handler in place (the
// application's own, for example). The handler returns whether the event
// loop goes on.
inline std::function<bool()>& ExceptionInMainLoopHandler()
{
    static std::function<bool()> handler;
    return handler;
}

class GTestModalHook : public wxTestingModalHook {
public:
    GTestModalHook(const char* file, int line, const char* func) : wxTestingModalHook(file, line, func) {}

protected:
    int Enter(wxDialog* dialog) override
    {
        if (ModalUnderTest::Is(dialog))
            return wxID_NONE;
        const int result = wxTestingModalHook::Enter(dialog);
        return result == wxID_NONE ? wxID_CANCEL : result;
    }

    void ReportFailure(const wxString& message) override { ADD_FAILURE() << message.utf8_string(); }
};

#undef wxTEST_DIALOG_HOOK_CLASS
#define wxTEST_DIALOG_HOOK_CLASS GTestModalHook

#pragma once

// Expectations for wxTEST_DIALOG that also check what the dialog says.

#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <wx/dirdlg.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

// A message box or message dialog with this caption, answered with `answer`
// (wxID_OK, wxID_YES, ...). Optionally checks its icon, its whole message or
// a part of it.
class ExpectMessage : public wxExpectModalBase<wxMessageDialog, ExpectMessage> {
public:
    ExpectMessage(const wxString& caption, int answer) : caption(caption), answer(answer) {}

    ExpectMessage WithIcon(long icon) const
    {
        ExpectMessage e(*this);
        e.icon = icon;
        return e;
    }
    ExpectMessage WithMessage(const wxString& text) const
    {
        ExpectMessage e(*this);
        e.message = text;
        return e;
    }
    ExpectMessage Containing(const wxString& text) const
    {
        ExpectMessage e(*this);
        e.part = text;
        return e;
    }
    // The label of its OK button (a box that names it otherwise).
    ExpectMessage WithOKLabel(const wxString& text) const
    {
        ExpectMessage e(*this);
        e.okLabel = text;
        return e;
    }
    // Runs a check of the program's state while the box is up.
    ExpectMessage WhenShown(std::function<void()> check) const
    {
        ExpectMessage e(*this);
        e.whenShown = std::move(check);
        return e;
    }

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        EXPECT_EQ(dialog->GetCaption().utf8_string(), caption.utf8_string())
            << "message: " << dialog->GetMessage().utf8_string();
        if (icon) {
            EXPECT_EQ(dialog->GetEffectiveIcon(), *icon) << "caption: " << caption.utf8_string();
        }
        if (message) {
            EXPECT_EQ(dialog->GetMessage().utf8_string(), message->utf8_string());
        }
        if (part) {
            EXPECT_NE(dialog->GetMessage().Find(*part), wxNOT_FOUND)
                << "\"" << dialog->GetMessage().utf8_string() << "\" lacks \"" << part->utf8_string() << "\"";
        }
        if (okLabel) {
            EXPECT_EQ(dialog->GetOKLabel().utf8_string(), okLabel->utf8_string());
        }
        if (whenShown)
            whenShown();
        return answer;
    }

    wxString GetDefaultDescription() const override { return "message box \"" + caption + "\""; }

private:
    wxString caption;
    int answer;
    std::optional<long> icon;
    std::optional<wxString> message;
    std::optional<wxString> part;
    std::optional<wxString> okLabel;
    std::function<void()> whenShown;
};

// A folder dialog with this message that opens without a folder, answered
// by choosing `folder`, or cancelled when there is none.
class ExpectDirDialog : public wxExpectModalBase<wxDirDialog, ExpectDirDialog> {
public:
    ExpectDirDialog(const wxString& message, std::optional<wxString> folder) : message(message), folder(folder) {}

protected:
    int OnInvoked(wxDirDialog* dialog) const override
    {
        EXPECT_EQ(dialog->GetMessage().utf8_string(), message.utf8_string());
        EXPECT_EQ(dialog->GetPath().utf8_string(), "") << "the dialog started at a folder";
        if (!folder)
            return wxID_CANCEL;
        // GTK's SetPath only moves the hidden chooser; the base keeps what
        // GetPath() returns.
        dialog->wxDirDialogBase::SetPath(*folder);
        return wxID_OK;
    }

    wxString GetDefaultDescription() const override { return "folder dialog \"" + message + "\""; }

private:
    wxString message;
    std::optional<wxString> folder;
};

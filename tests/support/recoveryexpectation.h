#pragma once

// An expectation for wxTEST_DIALOG: the window that shows what recovery did
// before the first page (RecoveryDialog), answered with one of its buttons.
// Checks which buttons it offers and, optionally, a part of its page.

#include <functional>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <wx/html/htmlwin.h>
#include <wx/testing.h>

#include "recoverydialog.h"

class ExpectRecovery : public wxExpectModalBase<RecoveryDialog, ExpectRecovery> {
public:
    // `allBack`: only "OK" is offered; else the two ways on and "Close".
    ExpectRecovery(bool allBack, int answer) : allBack(allBack), answer(answer) {}

    ExpectRecovery Containing(std::string text) const
    {
        ExpectRecovery e(*this);
        e.parts.push_back(std::move(text));
        return e;
    }
    ExpectRecovery WhenShown(std::function<void(RecoveryDialog&)> check) const
    {
        ExpectRecovery e(*this);
        e.whenShown = std::move(check);
        return e;
    }

protected:
    int OnInvoked(RecoveryDialog* dialog) const override
    {
        const std::string page = dialog->Lines().GetParser()->GetSource()->utf8_string();
        for (const std::string& part : parts)
            EXPECT_NE(page.find(part), std::string::npos) << "the page lacks " << part << "\n" << page;
        EXPECT_EQ(dialog->FindWindow(wxID_OK) != nullptr, allBack);
        for (const int way : {int(wxID_RETRY), RecoveryDialog::LeaveId, int(wxID_CANCEL)})
            EXPECT_EQ(dialog->FindWindow(way) != nullptr, !allBack) << way;
        if (whenShown)
            whenShown(*dialog);
        return answer;
    }

    wxString GetDefaultDescription() const override { return "the recovery window"; }

private:
    bool allBack;
    int answer;
    std::vector<std::string> parts;
    std::function<void(RecoveryDialog&)> whenShown;
};

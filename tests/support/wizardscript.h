#pragma once

// Drives a modal wizard as a user would: real button events, one step at a
// time, played inside the wizard's modal loop.

#include <chrono>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/timer.h>
#include <wx/wizard.h>

#include "guitesting.h"

// A click: a wxEVT_BUTTON from the button itself, as wxWizard checks which
// button sent it.
inline void Click(wxWindow* button)
{
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->IsEnabled()) << "clicked a disabled button";
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

inline void ClickNext(wxWizard& wizard) { Click(wizard.FindWindow(wxID_FORWARD)); }
inline void ClickBack(wxWizard& wizard) { Click(wizard.FindWindow(wxID_BACKWARD)); }
inline void ClickCancel(wxWizard& wizard) { Click(wizard.FindWindow(wxID_CANCEL)); }

// Plays steps in a modal wizard, each once the previous one has been
// handled. A wizard that is still open after the last step (a vetoed change
// the script did not expect), or after the time limit, fails the test and is
// closed, so a test never hangs.
class WizardScript {
public:
    using Step = std::function<void()>;

    WizardScript(wxWizard& wizard, std::vector<Step> steps,
                 std::chrono::milliseconds limit = std::chrono::seconds(30))
        : wizard(wizard), steps(std::move(steps)), limit(limit)
    {
        timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            ADD_FAILURE() << "the wizard was still open after " << this->limit.count() << " ms, at step " << next;
            Close();
        });
    }
    ~WizardScript() { timer.Stop(); }
    WizardScript(const WizardScript&) = delete;
    WizardScript& operator=(const WizardScript&) = delete;

    // Runs the wizard modally from `firstPage` with the steps; returns
    // RunWizard's result.
    bool Run(wxWizardPage* firstPage)
    {
        ModalUnderTest allowed(wizard);
        Start();
        const bool finished = wizard.RunWizard(firstPage);
        Stop();
        return finished;
    }

    // For a wizard that is already running modally (or about to be): plays
    // the steps from its modal loop. Stop() once it has closed.
    void Start()
    {
        timer.StartOnce(static_cast<int>(limit.count()));
        wizard.CallAfter([this] { PlayNext(); });
    }

    void Stop()
    {
        timer.Stop();
        EXPECT_EQ(next, steps.size()) << "the wizard closed before the script's end";
    }

private:
    // On MSW a wizard that has ended its modal run stays "modal" until its
    // loop has unwound; it is hidden at once everywhere.
    bool IsOpen() const { return wizard.IsModal() && wizard.IsShown(); }

    void PlayNext()
    {
        if (!IsOpen())
            return;
        if (next == steps.size()) {
            ADD_FAILURE() << "the wizard is still open after the script's last step";
            Close();
            return;
        }
        steps[next++]();
        if (IsOpen())
            wizard.CallAfter([this] { PlayNext(); });
    }

    void Close()
    {
        if (IsOpen())
            wizard.EndModal(wxID_CANCEL);
    }

    wxWizard& wizard;
    std::vector<Step> steps;
    std::chrono::milliseconds limit;
    std::size_t next = 0;
    wxTimer timer;
};

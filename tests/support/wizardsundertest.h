#pragma once

// The wizards with their controls in reach of the tests.

#include <algorithm>
#include <string>
#include <vector>

#include <wx/arrstr.h>
#include <wx/html/htmlwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <gtest/gtest.h>

#include "installwizard.h"
#include "uninstallwizard.h"

class InstallWizardUnderTest : public InstallWizard {
public:
    using InstallWizard::InstallWizard;
    using UI_InstallWizard::docsDirButton;
    using UI_InstallWizard::docsDirLabel;
    using UI_InstallWizard::docsDirText;
    using UI_InstallWizard::formalityText;
    using UI_InstallWizard::installDirButton;
    using UI_InstallWizard::installDirLabel;
    using UI_InstallWizard::installDirText;
    using UI_InstallWizard::instructionText;
    using UI_InstallWizard::introText;
    using UI_InstallWizard::licenceTitleText;
    using UI_InstallWizard::logLabel;
    using UI_InstallWizard::logView;
    using UI_InstallWizard::noticeText;
    using UI_InstallWizard::riskText;
    using UI_InstallWizard::separatorLine;
    using UI_InstallWizard::titleText;
    using UI_InstallWizard::warrantyText;
};

class UninstallWizardUnderTest : public UninstallWizard {
public:
    using UninstallWizard::UninstallWizard;
    using UI_UninstallWizard::docsDirButton;
    using UI_UninstallWizard::docsDirLabel;
    using UI_UninstallWizard::docsDirText;
    using UI_UninstallWizard::installDirButton;
    using UI_UninstallWizard::installDirLabel;
    using UI_UninstallWizard::installDirText;
    using UI_UninstallWizard::instructionText;
    using UI_UninstallWizard::introText;
    using UI_UninstallWizard::logLabel;
    using UI_UninstallWizard::logView;
    using UI_UninstallWizard::separatorLine;
    using UI_UninstallWizard::titleText;
};

// Every text of every page fits the page area: no line is wider than the
// page less the borders of 5, and no page is taller. (A static text wider
// than its room is broken by the platform within one line's height and cut
// off.)
inline void ExpectPagesFitPageArea(const wxWizard& wizard, const std::vector<wxWizardPageSimple*>& pages)
{
    const wxSize area = wizard.GetPageSize();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        for (const wxWindow* child : pages[i]->GetChildren()) {
            const auto* text = wxDynamicCast(child, wxStaticText);
            if (text == nullptr)
                continue;
            for (const wxString& line : wxSplit(text->GetLabel(), '\n', '\0'))
                EXPECT_LE(text->GetTextExtent(line).x, area.x - 10)
                    << "page " << i << ": \"" << line.utf8_string() << "\"";
        }
        EXPECT_LE(pages[i]->GetSizer()->GetMinSize().y, area.y) << "page " << i;
    }
}

// Every static text on the page gets the room its lines take in its own
// font, and a pixel more, inside the page: none is clipped. (Wine's static
// control breaks a line that fills its width exactly, and the break is cut
// off: the licence page's small print lost its final ".".) For the page on
// show, at the size the wizard gives it.
inline void ExpectEveryTextHasItsRoom(const wxWindow& page, const std::string& name)
{
    const wxRect pageArea(page.GetClientSize());
    for (const wxWindow* child : page.GetChildren()) {
        const auto* text = wxDynamicCast(child, wxStaticText);
        if (text == nullptr)
            continue;
        wxSize needed;
        for (const wxString& line : wxSplit(text->GetLabel(), '\n', '\0')) {
            const wxSize extent = text->GetTextExtent(line.empty() ? wxString(L" ") : line);
            needed.x = std::max(needed.x, extent.x);
            needed.y += extent.y;
        }
        const wxRect room = text->GetRect().Intersect(pageArea);
        const std::string label = text->GetLabel().utf8_string();
        EXPECT_GT(room.width, needed.x) << name << ": \"" << label << "\"";
        EXPECT_GE(room.height, needed.y) << name << ": \"" << label << "\"";
    }
}

// What the log view's page holds as UTF-8, less the blank page a new
// window starts with.
inline std::string LogSource(wxHtmlWindow* view)
{
    const std::string source = view->GetParser()->GetSource()->utf8_string();
    const std::string blank = "<html><body></body></html>";
    return source.starts_with(blank) ? source.substr(blank.size()) : source;
}

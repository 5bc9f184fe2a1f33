// A procedure that raises while a wizard's last page runs it: the error is
// the log's last line, then a box says so; nothing escapes the handler.

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/html/htmlwin.h>

#include "dialogexpectations.h"
#include "guitesting.h"
#include "log/installerror.h"
#include "log/log.h"
#include "procedurerun.h"
#include "wizardsundertest.h"

namespace {

// Runs a procedure against a real HTML window in a shown frame and checks both the log's source
// and the boxes that come up. A fresh frame and view are made for each test; RunProcedureWithLog
// gets them together with the fixture's texts and a lambda that writes to the log it is handed.
// One lambda throws after its first line and the other ends normally, so the failing and the plain
// ending of the same call are both covered.
class ProcedureRunTest : public testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "procedure run test");
        view = new wxHtmlWindow(frame);
        frame->Show();
    }
    // Destroying the frame also deletes the view, because wxWidgets windows own their children.
    void TearDown() override { frame->Destroy(); }

    // The logLine text is put in front of the exception's text in the log and in the box alike;
    // caption is the box's title.
    const ProcedureFailureTexts texts{.logLine = "Installer failed!: ", .caption = L"Installer Error"};
    wxFrame* frame = nullptr;
    wxHtmlWindow* view = nullptr;
};

TEST_F(ProcedureRunTest, AnErrorBecomesTheLogsLastLineAndThenABox)
{
    const std::string expected = "<html><body>\n<font face=\"Courier New\">Sims 4 Install Dir: C:\\Games</font><br />\n"
                                 "<font face=\"Courier New\" color=\"#ff0000\"><b>Installer failed!: "
                                 "filesystem error: cannot convert</b></font><br />\n</body></html>\n";
    wxTEST_DIALOG(RunProcedureWithLog(*frame, *view, texts,
                                      [](InstallLog& log) {
                                          log.Info("Sims 4 Install Dir: C:\\Games");
                                          throw std::runtime_error("filesystem error: cannot convert");
                                      }),
                  ExpectMessage(L"Installer Error", wxID_OK)
                      .WithIcon(wxICON_ERROR)
                      .WithMessage(L"Installer failed!: filesystem error: cannot convert")
                      .WhenShown([&] { EXPECT_EQ(LogSource(view), expected); }));
    // Compared while the box is up and again here, so closing the box must not add to the log.
    EXPECT_EQ(LogSource(view), expected);
}

TEST_F(ProcedureRunTest, ARunWithoutErrorShowsNoBox)
{
    RunProcedureWithLog(*frame, *view, texts, [](InstallLog& log) { log.Info("Mod installed successfully."); });
    EXPECT_EQ(LogSource(view),
              "<html><body>\n<font face=\"Courier New\">Mod installed successfully.</font><br />\n</body></html>\n");
}

} // namespace

/*
 * Feeds the same InstallLog output through two LogView implementations and compares the page
 * source each leaves in its own wxHtmlWindow: DirectView appends a fragment as it comes,
 * HtmlLogView holds the text back until it is destroyed. The buffered view therefore lives in an
 * inner scope or a lambda, and the finished page is read only after that has ended. The last test
 * uses no log: it measures laid-out words to tell a fixed-width font from a proportional one.
 */
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/html/htmlcell.h>
#include <wx/html/htmlwin.h>
#include <wx/sizer.h>

#include "htmllogview.h"
#include "log/installerror.h"
#include "log/log.h"

namespace {

// What the log would leave with one AppendToPage per fragment.
class DirectView final : public LogView {
public:
    explicit DirectView(wxHtmlWindow& window) : window(window) {}
    void AppendToPage(const std::string& html) override { window.AppendToPage(wxString::FromUTF8(html)); }

private:
    wxHtmlWindow& window;
};

// The log is a local, so it ends on return while the caller's view is still alive. DirectView adds
// nothing of its own, so the opening and closing tags that the tests look for come from the log.
void WriteRun(LogView& view)
{
    InstallLog log(view);
    log.Info("Sims 4 Documents Dir: ", std::string("C:\\Users\\Jos\xC3\xA9\\Documents\\Electronic Arts\\The Sims 4"));
    log.Warning("Replacing file \"a & b <c>.dll\"...");
    log.Error("Installer failed!: Requisite library missing");
    log.Notice("Simulate: std::filesystem::rename");
}

class HtmlLogViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "log view test", wxDefaultPosition, wxSize(900, 600));
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        direct = new wxHtmlWindow(frame);
        buffered = new wxHtmlWindow(frame);
        sizer->Add(direct, 1, wxEXPAND);
        sizer->Add(buffered, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Show();
        frame->Layout();
    }

    void TearDown() override { frame->Destroy(); }

    // The page source as UTF-8, less the empty page a new window starts with.
    static std::string Source(wxHtmlWindow* window)
    {
        const std::string source = window->GetParser()->GetSource()->utf8_string();
        const std::string blank = "<html><body></body></html>";
        // An untouched window gives an empty string, which the first test relies on. The log's own
        // page has a line break after its body tag, so it is not taken for the blank one.
        return source.starts_with(blank) ? source.substr(blank.size()) : source;
    }

    wxFrame* frame = nullptr;
    wxHtmlWindow* direct = nullptr;
    wxHtmlWindow* buffered = nullptr;
};

TEST_F(HtmlLogViewTest, OneRunLeavesTheSamePageSourceAsDirectAppends)
{
    DirectView directView(*direct);
    WriteRun(directView);
    {
        HtmlLogView view(*buffered);
        WriteRun(view);
        // The log has ended by now but the view has not, so the text must still be held back.
        EXPECT_TRUE(Source(buffered).empty()) << "fragments reached the window before the run ended";
    }
    EXPECT_EQ(Source(buffered), Source(direct));
    // Two empty pages would be equal too, so fixed parts of the text are checked as well.
    EXPECT_TRUE(Source(buffered).starts_with("<html><body>\n<font face=\"Courier New\">Sims 4 Documents Dir: "));
    EXPECT_NE(Source(buffered).find("Jos\xC3\xA9\\Documents"), std::string::npos);
    EXPECT_TRUE(Source(buffered).ends_with("</i></font><br />\n</body></html>\n"));
}

TEST_F(HtmlLogViewTest, SecondRunIsAppendedBehindTheFirst)
{
    DirectView directView(*direct);
    WriteRun(directView);
    WriteRun(directView);
    std::string firstRun;
    for (int run = 0; run < 2; ++run) {
        {
            HtmlLogView view(*buffered);
            WriteRun(view);
        }
        if (run == 0)
            firstRun = Source(buffered);
    }
    EXPECT_EQ(Source(buffered), Source(direct));
    EXPECT_EQ(Source(buffered), firstRun + firstRun);
}

TEST_F(HtmlLogViewTest, RunThatThrowsStillReachesTheWindowClosed)
{
    // Unwinding destroys the log before the view, the reverse of their declaration, so the closing
    // tags are in the view before it hands its text to the window.
    auto run = [this] {
        HtmlLogView view(*buffered);
        InstallLog log(view);
        log.Info("Uninstalling MOXI...");
        throw InstallError("Unable to remove file: file doesn't exist");
    };
    EXPECT_THROW(run(), InstallError);
    EXPECT_EQ(Source(buffered),
              "<html><body>\n<font face=\"Courier New\">Uninstalling MOXI...</font><br />\n</body></html>\n");
}

// The widths of the word cells of a page, by their text.
void CollectWordWidths(const wxHtmlCell* cell, std::vector<std::pair<wxString, int>>& words)
{
    for (; cell; cell = cell->GetNext()) {
        if (cell->IsTerminalCell())
            words.emplace_back(cell->ConvertToText(nullptr).Strip(wxString::both), cell->GetWidth());
        else
            CollectWordWidths(cell->GetFirstChild(), words);
    }
}

// Takes the first match on the page now set. If there is none, it lists the words found on stderr
// and returns -1, which no real width equals.
int WidthOf(wxHtmlWindow* window, const wxString& word)
{
    std::vector<std::pair<wxString, int>> words;
    CollectWordWidths(window->GetInternalRepresentation(), words);
    for (const auto& [text, width] : words)
        if (text == word)
            return width;
    for (const auto& [text, width] : words)
        std::fprintf(stderr, "[%s] %d\n", text.utf8_string().c_str(), width);
    ADD_FAILURE() << "no word cell \"" << word.utf8_string() << "\"";
    return -1;
}

TEST_F(HtmlLogViewTest, CourierNewLinesAreFixedWidth)
{
    UseFixedWidthFallback(*buffered);
    const wxString page = "<html><body><font face=\"Courier New\">iiiiiiii</font><br />\n"
                          "<font face=\"Courier New\" color=\"#ff0000\"><b>MMMMMMMM</b></font><br />\n"
                          "<font face=\"Courier New\" color=\"#aa55ff\"><i>iiiiiiii</i></font> after</body></html>";
    buffered->SetPage(page);
    // Measured before the next SetPage replaces the page. Both words have eight letters; a narrow
    // width of 64 lets the wide one differ by 64 / 8 = 8.
    const int narrow = WidthOf(buffered, "iiiiiiii");
    const int wide = WidthOf(buffered, "MMMMMMMM");
    EXPECT_GT(narrow, 0);
    // Bold may widen a fixed-width face slightly, never by the factor that
    // separates i from M in a proportional one.
    EXPECT_NEAR(narrow, wide, narrow / 8);

    // Text after the font tag is proportional again.
    buffered->SetPage("<html><body><font face=\"Courier New\">x</font>iiiiiiii MMMMMMMM</body></html>");
    // A font still fixed-width here would give equal widths and fail.
    EXPECT_LT(WidthOf(buffered, "iiiiiiii") * 2, WidthOf(buffered, "MMMMMMMM"));
}

} // namespace

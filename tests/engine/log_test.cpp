/*
 * Checks the exact HTML that InstallLog hands to a view, and that InstallError can be caught as a
 * std::runtime_error. The log appends the opening tags when it is constructed, each message
 * between the tags of its level, and the closing tags when it is destroyed. That is why the tests
 * put the log in an inner scope and compare the finished page after it. The view is declared
 * outside that scope, because the log still writes to it while being destroyed.
 */
#include <filesystem>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "log/installerror.h"
#include "log/log.h"
#include "stringlogview.h"
#include "text/pathtext.h"

namespace {

const std::string Opening = "<html><body>\n";
const std::string Closing = "</body></html>\n";

TEST(InstallLog, EmptyLogWritesOnlyTheFrame)
{
    StringLogView view;
    {
        // Construction alone must already have written the opening, so the page is compared once
        // while the log is alive and again after its scope.
        InstallLog log(view);
        EXPECT_EQ(view.page, Opening);
    }
    EXPECT_EQ(view.page, "<html><body>\n</body></html>\n");
    // 13 bytes of opening and 15 of closing, each counted with its line feed, make 28.
    EXPECT_EQ(view.page.size(), 28u);
}

TEST(InstallLog, KeepsWhatThePageHeldBefore)
{
    StringLogView view;
    // The log appends to what the view holds and never clears it, so text from an earlier run
    // stays in front of the new document.
    view.page = "earlier run\n";
    { InstallLog log(view); }
    EXPECT_EQ(view.page, "earlier run\n" + Opening + Closing);
}

struct LevelCase {
    const char* name;
    // Info and its siblings also take several parts; this exact pointer type selects the form that
    // takes one string.
    void (InstallLog::*write)(const std::string&);
    std::string before;
    std::string after;
};

class InstallLogLevel : public testing::TestWithParam<LevelCase> {};

TEST_P(InstallLogLevel, WrapsTheMessageInItsTagsAsThreeAppends)
{
    const LevelCase& level = GetParam();
    StringLogView view;
    {
        InstallLog log(view);
        (log.*level.write)("Uninstalling MOXI...");
    }
    EXPECT_EQ(view.page, Opening + level.before + "Uninstalling MOXI..." + level.after + Closing);
    // Opening, tags before, message, tags after and closing make five fragments. The assertion
    // stops the test before the indexes below could run past the end.
    ASSERT_EQ(view.fragments.size(), 5u);
    EXPECT_EQ(view.fragments[1], level.before);
    EXPECT_EQ(view.fragments[2], "Uninstalling MOXI...");
    EXPECT_EQ(view.fragments[3], level.after);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, InstallLogLevel,
    testing::Values(
        LevelCase{"Info", &InstallLog::Info, "<font face=\"Courier New\">", "</font><br />\n"},
        LevelCase{"Warning", &InstallLog::Warning, "<font face=\"Courier New\" color=\"#ffaa00\">",
                  "</font><br />\n"},
        LevelCase{"Error", &InstallLog::Error, "<font face=\"Courier New\" color=\"#ff0000\"><b>",
                  "</b></font><br />\n"},
        LevelCase{"Notice", &InstallLog::Notice, "<font face=\"Courier New\" color=\"#aa55ff\"><i>",
                  "</i></font><br />\n"}),
    [](const testing::TestParamInfo<LevelCase>& info) { return std::string(info.param.name); });

TEST(InstallLog, LinesAppearInCallOrder)
{
    StringLogView view;
    {
        InstallLog log(view);
        log.Warning("first");
        log.Info("second");
        log.Error("third");
    }
    const std::size_t first = view.page.find("first");
    const std::size_t second = view.page.find("second");
    const std::size_t third = view.page.find("third");
    // The position of "first" is checked on its own, since the comparisons below only order the
    // three.
    ASSERT_NE(first, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    // The second line begins directly after the first one's line feed, with nothing in between.
    EXPECT_NE(view.page.find("#ffaa00\">first</font><br />\n<font face=\"Courier New\">second</font>"),
              std::string::npos);
}

TEST(InstallLog, InsertsMarkupAndNonAsciiTextUnchanged)
{
    StringLogView view;
    // The name holds two-byte UTF-8 letters as well as & and angle brackets: the log neither
    // escapes markup nor re-encodes text.
    const std::filesystem::path docs = PathFromText("/home/Jos\xC3\xA9 & <Zo\xC3\xAB>/Electronic Arts");
    {
        InstallLog log(view);
        log.Info("a & b < c");
        log.Info("Sims 4 Documents Dir: ", PathText(docs));
    }
    EXPECT_NE(view.page.find(">a & b < c</font>"), std::string::npos);
    EXPECT_NE(view.page.find(">Sims 4 Documents Dir: /home/Jos\xC3\xA9 & <Zo\xC3\xAB>/Electronic Arts</font>"),
              std::string::npos);
}

TEST(InstallLog, ComposedFormsJoinPartsWithoutSeparator)
{
    StringLogView view;
    {
        InstallLog log(view);
        log.Info("Sims 4 Install Dir: ", std::string("D:\\Games\\The Sims 4\\"));
        // The parts may differ in type: the int 193 appears as decimal digits, and the char '.'
        // below as a character, not as its code.
        log.Error("Unable to load library \"", std::string("x.dll"), "\". Error code: ", 193);
        log.Notice("Yes", '.', "No");
    }
    EXPECT_EQ(view.page, Opening +
                             "<font face=\"Courier New\">Sims 4 Install Dir: D:\\Games\\The Sims 4\\</font><br />\n"
                             "<font face=\"Courier New\" color=\"#ff0000\"><b>Unable to load library \"x.dll\"."
                             " Error code: 193</b></font><br />\n"
                             "<font face=\"Courier New\" color=\"#aa55ff\"><i>Yes.No</i></font><br />\n" +
                             Closing);
}

TEST(InstallLog, ClosesTheDocumentWhenAnExceptionLeaves)
{
    StringLogView view;
    // The lambda gives the log a scope that the exception leaves, so the closing is written during
    // unwinding; the view outside survives to be read.
    auto procedure = [&view] {
        InstallLog log(view);
        log.Info("Uninstalling MOXI...");
        throw InstallError("Unable to remove file: file doesn't exist");
    };
    EXPECT_THROW(procedure(), InstallError);
    EXPECT_EQ(view.page, Opening + "<font face=\"Courier New\">Uninstalling MOXI...</font><br />\n" + Closing);
}

TEST(InstallLog, ClosingNeverThrowsEvenWhenTheViewDoes)
{
    class FailingView final : public LogView {
    public:
        void AppendToPage(const std::string& html) override
        {
            // Only the closing fragment throws, so construction succeeds and the failure falls
            // into the destructor, where an escaping exception would end the whole program.
            if (html == Closing)
                throw std::runtime_error("view gone");
        }
    } view;
    EXPECT_NO_THROW({ InstallLog log(view); });
}

TEST(InstallError, IsARuntimeErrorWithItsMessage)
{
    try {
        throw InstallError("Requisite library missing");
    } catch (const std::runtime_error& error) {
        // Caught by reference to the base, the object keeps its real type, which the dynamic_cast
        // then confirms.
        EXPECT_STREQ(error.what(), "Requisite library missing");
        EXPECT_NE(dynamic_cast<const InstallError*>(&error), nullptr);
        return;
    }
    FAIL() << "InstallError was not caught as std::runtime_error";
}

} // namespace

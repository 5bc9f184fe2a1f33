// What both wizards do on their directories page and their last page,
// driven from the first page by real button clicks: the same behaviour,
// each wizard with its own texts and its own procedure.

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/textctrl.h>

#include "detection/gamerunning.h"
#include "dialogexpectations.h"
#include "environmentguard.h"
#include "folderfield.h"
#include "guitesting.h"
#include "loglines.h"
#include "platform/platform.h"
#include "samplegame.h"
#include "text/pathtext.h"
#include "tempfolder.h"
#include "text/unicode.h"
#include "waitingprogram.h"
#include "wizardscript.h"
#include "wizardsundertest.h"

namespace fs = std::filesystem;

namespace {

// Puts the install and the uninstall wizard through the same tests by clicking through their
// pages. A case type supplies the wizard class, its page numbers and texts and a check of the
// disk; the fixture template turns these into page lookups, click steps and box expectations. A
// typed test lays out its folders, opens the wizard, collects steps and hands them to Run inside
// wxTEST_DIALOG, which lists the expected boxes in order. Steps run later than they are written
// and hold references, so what they refer to must live until Run returns.
struct InstallCase {
    using Wizard = InstallWizardUnderTest;
    // Indices count from 0, so this is also the number of clicks on Next that lead from the first
    // page to the directories page.
    static constexpr std::size_t directoriesPage = 2;
    static constexpr std::size_t lastPage = 3;

    // Holds the whole message for WithMessage, so a change to the wizard's wording has to be
    // repeated here letter for letter.
    static constexpr const wchar_t* installNotFound =
        L"Unable to Determine Sins 4 Directory.\n\nThe installer was unable to determine your Sims 4 installation "
        L"directory. Please choose your installation directory before continuing.";
    static constexpr const wchar_t* docsNotFound =
        L"Unable to Determine Sims 4 Documents Directory.\n\nThe installer was unable to find your Sims 4 documents "
        L"directory. This is usually at \"[USER_NAME]\\Electronic Arts\\The Sims 4\\\", but that location doesen't "
        L"appear to exist.\n\nPlease choose your Sims 4 documents directory before continuing.";
    static constexpr const wchar_t* incomplete = L"Missing Directories.\n\nPlease choose your Sims 4 installation "
                                                 L"directory and Sims 4 documents directories before continuing.";
    static constexpr const wchar_t* confirmCaption = L"Continue Installation?";
    static constexpr const wchar_t* confirm =
        L"Remember, MOXI is Experimental Software!\n\nUse at your own risk. Velm or anyone involved in the "
        L"development of MOXI is not liable for any damage done to your computer. Backup your save games and save "
        L"early and often.\n\n";
    static constexpr const wchar_t* invalidInstall =
        L"Invalid Sims 4 Directory?\n\nThe directory you have chosen does not appear to be a valid Sims 4 "
        L"installation directory.\n\nMOXI will NOT work if you don't put the files in the correct "
        L"location.\n\nContinue anyway?";
    static constexpr const wchar_t* invalidDocs = L"Invalid Documents Directory?\n\nThe directory you have chosen "
                                                  L"does not appear to be a valid Sims 4 documents directory.\n\n"
                                                  L"Continue anyway?";
    // Title of the box for errors raised while the directories page detects folders or checks a
    // chosen one.
    static constexpr const wchar_t* errorCaption = L"Installer Error";
    // Must be in the log of a simulated run and must be missing from that of a real one.
    static constexpr const char* simulatedEnd =
        "Simulate: This is the end of the simulated installation. Absolutely nothing was changed.";

    // Lines that show which folders the procedure was given.
    static std::vector<std::string> FolderLines(const fs::path& installDir, const fs::path& docsDir)
    {
        // The closing tag pins the end of the path: without it, a search for "/games/The Sims 4"
        // would also succeed on a line that names "/games/The Sims 42".
        return {"Sims 4 Install Dir: " + PathText(installDir) + "</font>",
                "Sims 4 Documents Dir: " + PathText(docsDir) + "</font>"};
    }

    // Installing needs nothing beyond the sample's own files. The empty function is there because
    // the tests call Prepare for both cases.
    static void Prepare(const SampleGame&) {}

    // Whether a real run changed the disk as this procedure does.
    static bool ChangedDisk(const SampleGame& game)
    {
        // The DLL is moved and not copied, so it has to be in the game's folder and gone from the
        // release folder. After a mere copy both files would exist and this would return false.
        return fs::exists(game.installDir / GameBinDir / DllItem) && !fs::exists(game.release / DllItem);
    }
};

// Has the same member names as InstallCase, because the fixture and the tests reach them through
// their template parameter.
struct UninstallCase {
    using Wizard = UninstallWizardUnderTest;
    // One page fewer comes before the directories page than in the install wizard, so a single
    // click on Next gets there.
    static constexpr std::size_t directoriesPage = 1;
    static constexpr std::size_t lastPage = 2;

    static constexpr const wchar_t* installNotFound =
        L"Unable to Determine Sins 4 Directory.\n\nThe uninstaller was unable to determine your Sims 4 installation "
        L"directory. Please choose your installation directory before continuing.";
    static constexpr const wchar_t* docsNotFound =
        L"Unable to Determine Sims 4 Documents Directory.\n\nThe uninstaller was unable to find your Sims 4 "
        L"documents directory. This is usually at \"[USER_NAME]\\Electronic Arts\\The Sims 4\\\", but that "
        L"location doesen't appear to exist. Please choose your Sims 4 documents directory before continuing.";
    static constexpr const wchar_t* incomplete =
        L"Please choose your Sims 4 installation directory and Sims 4 documents directories before continuing.";
    static constexpr const wchar_t* confirmCaption = L"Ready to Uninstall?";
    static constexpr const wchar_t* confirm =
        L"Ready to uninstall. Click \"yes\" to proceed with the specified directories.";
    static constexpr const wchar_t* invalidInstall =
        L"Wrong Directory?\n\nThe directory you have chosen does not appear to be a valid Sims 4 installation "
        L"directory.\n\nChoosing the wrong directory will NOT uninstall MOXI and it will continue to effect "
        L"gameplay.\n\nContinue anyway?";
    static constexpr const wchar_t* invalidDocs = L"Wrong Directory?\n\nThe directory you have chosen does not "
                                                  L"appear to be a valid Sims 4 documents directory.\n\nContinue "
                                                  L"anyway?";
    static constexpr const wchar_t* errorCaption = L"Uninstaller Error";
    static constexpr const char* simulatedEnd =
        "Simulate: This is the end of the simulated uninstallation. Absolutely nothing was changed.";

    // The folders are recognised here by the items logged from them: the DLL from the install
    // folder, the mod and the data from the documents folder. As in InstallCase, the first line
    // depends on the install folder alone, which the test with two logs relies on.
    static std::vector<std::string> FolderLines(const fs::path& installDir, const fs::path& docsDir)
    {
        return {QuotedPathText(installDir / GameBinDir / DllItem), QuotedPathText(docsDir / "Mods" / ModItem),
                QuotedPathText(docsDir / DataItem)};
    }

    // A real uninstallation raises when the DLL is missing, so there has to be something to
    // remove.
    static void Prepare(const SampleGame& game) { game.PutInstallationInPlace(); }

    static bool ChangedDisk(const SampleGame& game)
    {
        // All three items must be gone while the Mods folder itself stays. With nothing installed
        // this is true from the start, so a test that expects false has to call Prepare first.
        return !fs::exists(game.installDir / GameBinDir / DllItem) && !fs::exists(game.docsDir / DataItem) &&
               !fs::exists(game.docsDir / "Mods" / ModItem) && fs::exists(game.docsDir / "Mods");
    }
};

template <typename Case>
class WizardBehaviourTest : public testing::Test {
protected:
    using Wizard = typename Case::Wizard;
    using Steps = std::vector<WizardScript::Step>;

    // May be called again within a test. The old wizard is destroyed once the new one is built, so
    // pointers to its controls must not be kept from one round to the next.
    void Open(bool simulate) { wizard = std::make_unique<Wizard>(simulate); }

    // Uses at(), so a page number that does not fit the wizard throws instead of reading past the
    // end.
    wxWizardPage* Page(std::size_t index) const { return wizard->pages.at(index); }
    wxWizardPage* DirectoriesPage() const { return Page(Case::directoriesPage); }
    wxWizardPage* LastPage() const { return Page(Case::lastPage); }

    // Next from the first page up to the directories page (its showing
    // fills the fields).
    Steps ToDirectories() const
    {
        // Builds the vector from a count and a value: two copies of the same click for the install
        // wizard, one for the uninstall wizard. The steps capture this and therefore click
        // whichever wizard is open when they run.
        return Steps(Case::directoriesPage, [this] { ClickNext(*wizard); });
    }

    // Starts at page 0 and gives true when the wizard was finished and false when it was
    // cancelled.
    bool Run(Steps steps) { return WizardScript(*wizard, std::move(steps)).Run(Page(0)); }

    std::string Log() const { return LogSource(wizard->logView); }
    // Converted to UTF-8 so that it can be compared with the result of PathText.
    std::string InstallField() const { return wizard->installDirText->GetValue().utf8_string(); }
    std::string DocsField() const { return wizard->docsDirText->GetValue().utf8_string(); }

    void ExpectOnPage(wxWizardPage* page) const
    {
        EXPECT_EQ(wizard->GetCurrentPage(), page) << "on page " << PageIndex(wizard->GetCurrentPage());
    }

    // Turns a page into its number for failure messages. A page that is not in the list, a null
    // pointer for example, gives -1.
    int PageIndex(wxWizardPage* page) const
    {
        for (std::size_t i = 0; i < wizard->pages.size(); ++i)
            if (wizard->pages[i] == page)
                return static_cast<int>(i);
        return -1;
    }

    // The answer is the button the box is closed with: wxID_YES lets the wizard go on to the
    // procedure, wxID_NO leaves it on the directories page.
    static ExpectMessage Confirm(int answer)
    {
        return ExpectMessage(Case::confirmCaption, answer).WithMessage(Case::confirm);
    }

    // The box while the game runs: Retry is its OK button.
    static ExpectMessage GameRunning(int answer)
    {
        return ExpectMessage(L"The Sims 4 is running", answer)
            .WithMessage(L"Close The Sims 4 (and wait until it has ended), then choose Retry. Cancel goes back "
                         L"without changing anything.")
            .WithIcon(wxICON_WARNING)
            .WithOKLabel(L"Retry");
    }

    std::unique_ptr<Wizard> wizard;
};

using WizardCases = testing::Types<InstallCase, UninstallCase>;

// GoogleTest asks this class for the suffix of each typed suite; without it the suites would be
// told apart by numbers.
class WizardCaseNames {
public:
    template <typename Case>
    static std::string GetName(int)
    {
        // Whatever is not InstallCase is called Uninstall, so a third case would need a branch of
        // its own to get a distinct name.
        return std::is_same_v<Case, InstallCase> ? "Install" : "Uninstall";
    }
};

TYPED_TEST_SUITE(WizardBehaviourTest, WizardCases, WizardCaseNames);

TYPED_TEST(WizardBehaviourTest, BothFoldersDetectedAndYesRunsTheProcedureOnTheFieldsWithTheSimulationFlag)
{
    // Each round has its own sample game, so what the real run changes cannot reach another round.
    for (const bool simulate : {true, false}) {
        SCOPED_TRACE(simulate ? "simulated" : "real");
        SampleGame game;
        TypeParam::Prepare(game);
        // The base class depends on the type parameter, so the compiler finds its members only
        // through this->.
        this->Open(simulate);

        auto steps = this->ToDirectories();
        steps.push_back([&] {
            // Filled without a single box.
            EXPECT_EQ(this->InstallField(), PathText(game.installDir));
            EXPECT_EQ(this->DocsField(), PathText(game.docsDir));
            // Detection writes nothing to the log; the first line comes with the procedure.
            EXPECT_EQ(this->Log(), "");
            ClickNext(*this->wizard);
        });
        steps.push_back([&] {
            this->ExpectOnPage(this->LastPage());
            const std::string log = this->Log();
            for (const std::string& line : TypeParam::FolderLines(game.installDir, game.docsDir))
                EXPECT_NE(log.find(line), std::string::npos) << line << "\nnot in\n" << log;
            EXPECT_EQ(log.find("failed!"), std::string::npos) << log;
            // Comparing with the flag checks both directions: the closing line has to be there
            // when simulating and has to be absent in the real round.
            EXPECT_EQ(log.find(TypeParam::simulatedEnd) != std::string::npos, simulate) << log;
            EXPECT_TRUE(log.ends_with("</body></html>\n")) << log;
            // The same two-way check on the disk: a simulated run must leave everything where it
            // was.
            EXPECT_EQ(TypeParam::ChangedDisk(game), !simulate);
            ClickNext(*this->wizard); // Finish
        });
        // Starts with the opposite of the expected result, so only a run that really finished can
        // make the check pass.
        bool finished = false;
        wxTEST_DIALOG(finished = this->Run(std::move(steps)), this->Confirm(wxID_YES));
        EXPECT_TRUE(finished);
    }
}

TYPED_TEST(WizardBehaviourTest, NeitherFolderDetectedShowsBothBoxesInOrderAndNextIsRefused)
{
    SampleGame game(SampleGame::Detection::NoFolder);
    this->Open(true);

    auto steps = this->ToDirectories();
    steps.push_back([&] {
        EXPECT_EQ(this->InstallField(), "");
        EXPECT_EQ(this->DocsField(), "");
        ClickNext(*this->wizard); // refused: "Form Incomplete"
    });
    // The refused click leaves the wizard on the same page, and the next step runs there.
    steps.push_back([&] {
        this->ExpectOnPage(this->DirectoriesPage());
        EXPECT_EQ(this->Log(), "");
        ClickCancel(*this->wizard);
    });
    // Starts as true, because cancelling the wizard has to turn it to false.
    bool finished = true;
    // The first two boxes come up while the directories page is being shown, before the step that
    // reads the fields. The third one is the answer to that step's click on Next.
    wxTEST_DIALOG(finished = this->Run(std::move(steps)),
                  ExpectMessage(L"Can't Find Install Directory", wxID_OK)
                      .WithIcon(wxICON_INFORMATION)
                      .WithMessage(TypeParam::installNotFound),
                  ExpectMessage(L"No Docs Dir?", wxID_OK).WithIcon(wxICON_INFORMATION).WithMessage(
                      TypeParam::docsNotFound),
                  ExpectMessage(L"Form Incomplete", wxID_OK).WithIcon(wxICON_ERROR).WithMessage(
                      TypeParam::incomplete));
    EXPECT_FALSE(finished);
}

TYPED_TEST(WizardBehaviourTest, FieldsHoldingASpaceAreFilledAndNoStaysWithoutRunningTheProcedure)
{
    SampleGame game(SampleGame::Detection::NoFolder);
    this->Open(true);

    auto steps = this->ToDirectories();
    steps.push_back([&] {
        // A single space counts as a filled field: Next leads to the page's own question and not
        // to the "Form Incomplete" box.
        this->wizard->installDirText->SetValue(" ");
        this->wizard->docsDirText->SetValue(" ");
        ClickNext(*this->wizard); // answered No
    });
    steps.push_back([&] {
        this->ExpectOnPage(this->DirectoriesPage());
        EXPECT_EQ(this->InstallField(), " ");
        EXPECT_EQ(this->Log(), "") << "the procedure ran after No";
        // Clicked with the fields untouched, so only the answer differs from the first try.
        ClickNext(*this->wizard); // answered Yes
    });
    steps.push_back([&] {
        this->ExpectOnPage(this->LastPage());
        const std::string log = this->Log();
        // The space reaches the procedure untrimmed. The installer's line is then "Sims 4 Install
        // Dir:  </font>", with two spaces in front of the tag.
        for (const std::string& line : TypeParam::FolderLines(" ", " "))
            EXPECT_NE(log.find(line), std::string::npos) << line << "\nnot in\n" << log;
        ClickNext(*this->wizard);
    });
    // Two boxes from detection, then one question for each of the two clicks on Next.
    wxTEST_DIALOG(this->Run(std::move(steps)), ExpectMessage(L"Can't Find Install Directory", wxID_OK),
                  ExpectMessage(L"No Docs Dir?", wxID_OK), this->Confirm(wxID_NO), this->Confirm(wxID_YES));
}

TYPED_TEST(WizardBehaviourTest, ChooseButtonsPutTheChosenFolderInTheirFieldAsTheUserDecides)
{
    // Valid and InvalidYes put the chosen folder in the field; InvalidNo and Cancelled leave what
    // detection filled in.
    enum class Answer { Valid, InvalidYes, InvalidNo, Cancelled };
    struct ChooseCase {
        const char* name;
        bool docs;
        Answer answer;
    };
    // Four answers for each of the two fields. Every row gets a new sample game and a new wizard.
    const ChooseCase cases[] = {
        {"install folder, valid", false, Answer::Valid},
        {"install folder, invalid, Yes", false, Answer::InvalidYes},
        {"install folder, invalid, No", false, Answer::InvalidNo},
        {"install folder, cancelled", false, Answer::Cancelled},
        {"documents folder, valid", true, Answer::Valid},
        {"documents folder, invalid, Yes", true, Answer::InvalidYes},
        {"documents folder, invalid, No", true, Answer::InvalidNo},
        {"documents folder, cancelled", true, Answer::Cancelled},
    };
    for (const ChooseCase& c : cases) {
        SCOPED_TRACE(c.name);
        SampleGame game;
        const fs::path valid = game.temp / "Other Sims 4";
        // One folder serves both fields: the game's program makes it a valid install folder, and
        // the Mods folder below makes it a valid documents folder.
        WriteFile(valid / GameBinDir / GameExecutable);
        fs::create_directories(valid / "Mods");
        const fs::path invalid = game.temp / "Not The Game";
        // Left empty, so it passes neither of the two checks.
        fs::create_directories(invalid);
        this->Open(true);

        // Fetched after Open, since a pointer from the previous round would belong to a wizard
        // that has been destroyed.
        wxTextCtrl* field = c.docs ? this->wizard->docsDirText : this->wizard->installDirText;
        const fs::path detected = c.docs ? game.docsDir : game.installDir;
        // A cancelled row also gets the invalid folder here, but it is never used: the dialog
        // returns nothing and the field is compared with the detected folder.
        const fs::path chosen = c.answer == Answer::Valid ? valid : invalid;
        const bool takesIt = c.answer == Answer::Valid || c.answer == Answer::InvalidYes;

        auto steps = this->ToDirectories();
        steps.push_back([&] { Click(c.docs ? this->wizard->docsDirButton : this->wizard->installDirButton); });
        steps.push_back([&] {
            // For "install folder, invalid, Yes" the field must name "Not The Game"; for the same
            // folder answered No it must still name the detected one.
            EXPECT_EQ(field->GetValue().utf8_string(), PathText(takesIt ? chosen : detected));
            ClickCancel(*this->wizard);
        });

        const wxString dialogMessage =
            c.docs ? L"Choose Sims 4 documents directory." : L"Choose Sims 4 installation directory.";
        // No value stands for a folder dialog that the user cancels.
        const std::optional<wxString> pick =
            c.answer == Answer::Cancelled ? std::nullopt : std::optional(FieldTextFromPath(chosen));
        // Built for every row, but handed over only where the folder fails the check. A valid or
        // cancelled choice must not raise the question.
        const ExpectMessage question =
            ExpectMessage(c.docs ? L"What's up with the docs, doc?" : L"Sims 4 Install Directory?",
                          c.answer == Answer::InvalidYes ? wxID_YES : wxID_NO)
                .WithMessage(c.docs ? TypeParam::invalidDocs : TypeParam::invalidInstall);
        if (c.answer == Answer::InvalidYes || c.answer == Answer::InvalidNo) {
            wxTEST_DIALOG(this->Run(std::move(steps)), ExpectDirDialog(dialogMessage, pick), question);
        } else {
            wxTEST_DIALOG(this->Run(std::move(steps)), ExpectDirDialog(dialogMessage, pick));
        }
    }
}

TYPED_TEST(WizardBehaviourTest, AChosenFolderWithNonAsciiCharactersReachesTheProcedureUnchanged)
{
    SampleGame game;
    // The escapes spell UTF-8 sequences of two and three bytes, so the names do not depend on the
    // encoding of the source file or on the system's code page.
    const fs::path chosen = game.temp / PathFromText("Jos\xC3\xA9") / PathFromText("\xE6\x97\xA5\xE6\x9C\xAC Sims");
    // With a Mods folder inside, the choice passes the check, and no question has to be expected
    // after the folder dialog.
    fs::create_directories(chosen / "Mods");
    this->Open(true);

    auto steps = this->ToDirectories();
    steps.push_back([&] { Click(this->wizard->docsDirButton); });
    steps.push_back([&] {
        // The folder goes from the dialog through the field to the procedure. This checks the
        // first half of the way; the log lines in the next step check the second.
        EXPECT_EQ(this->DocsField(), PathText(chosen));
        ClickNext(*this->wizard);
    });
    steps.push_back([&] {
        const std::string log = this->Log();
        for (const std::string& line : TypeParam::FolderLines(game.installDir, chosen))
            EXPECT_NE(log.find(line), std::string::npos) << line << "\nnot in\n" << log;
        ClickNext(*this->wizard);
    });
    wxTEST_DIALOG(this->Run(std::move(steps)),
                  ExpectDirDialog(L"Choose Sims 4 documents directory.", FieldTextFromPath(chosen)),
                  this->Confirm(wxID_YES));
}

#ifndef _WIN32
// A Linux folder name need not be UTF-8. The field and the log show it with
// U+FFFD (an empty field or line would hide it); the procedure works on the
// real folder.
TYPED_TEST(WizardBehaviourTest, AFolderNameThatIsNoTextShowsReplacementCharactersAndTheRealFolderIsUsed)
{
    SampleGame game;
    // Neither byte is valid here: \xff cannot occur in UTF-8, and \xc3 needs a continuation byte
    // but is followed by a space. Each becomes one U+FFFD, which gives the two \xEF\xBF\xBD groups
    // looked for below.
    const fs::path drive = game.temp / "Spiele \xff\xc3 Ordner";
    // The empty last part adds a trailing separator. Path comparison tells "a" from "a/", so it
    // has to match the form that detection returns.
    const fs::path installDir = drive / "Games" / "The Sims 4" / ""; // found by the drive scan
    WriteFile(installDir / GameBinDir / GameExecutable, "MZ");
    // With the registry value gone, detection has to find the game on the mapped drive.
    game.platform.RemoveRegistryValue();
    game.platform.MapDrive('C', drive);
    TypeParam::Prepare(game);
    // Prepare is given only the sample game and not this local folder, so the DLL to remove is
    // written here. The installer has to start without it, or the check at the end would prove
    // nothing.
    if constexpr (std::is_same_v<TypeParam, UninstallCase>)
        WriteFile(installDir / GameBinDir / DllItem, "MZ");
    const std::string shown = PathText(installDir);
    // Makes sure that the expected text really holds the replacement characters before the field
    // is compared with it.
    ASSERT_NE(shown.find("Spiele \xEF\xBF\xBD\xEF\xBF\xBD Ordner"), std::string::npos) << shown;
    this->Open(false);

    auto steps = this->ToDirectories();
    steps.push_back([&] {
        EXPECT_EQ(this->InstallField(), shown);
        // The displayed text has lost the two bytes and could not lead back to the folder.
        // FolderInField must give the real path all the same.
        EXPECT_EQ(FolderInField(*this->wizard->installDirText), installDir);
        ClickNext(*this->wizard);
    });
    steps.push_back([&] {
        this->ExpectOnPage(this->LastPage());
        const std::string log = this->Log();
        EXPECT_EQ(ValidUtf8(log), log) << "the log holds bytes that are no UTF-8";
        for (const std::string& line : TypeParam::FolderLines(installDir, game.docsDir))
            EXPECT_NE(log.find(line), std::string::npos) << line << "\nnot in\n" << log;
        EXPECT_EQ(log.find("failed!"), std::string::npos) << log;
        // The DLL went into (or out of) the real folder.
        EXPECT_EQ(fs::exists(installDir / GameBinDir / DllItem), (std::is_same_v<TypeParam, InstallCase>)) << log;
        ClickNext(*this->wizard);
    });
    wxTEST_DIALOG(this->Run(std::move(steps)), this->Confirm(wxID_YES));
}
#endif

TYPED_TEST(WizardBehaviourTest, BackFromTheLastPageDetectsAgainAndNextAppendsASecondLog)
{
    SampleGame game;
    // Never created on disk. The simulated run takes it as typed, with no box other than the
    // page's question.
    const fs::path typed = game.temp / "Typed By Hand";
    this->Open(true);

    auto steps = this->ToDirectories();
    steps.push_back([&] {
        this->wizard->installDirText->SetValue(FieldTextFromPath(typed));
        ClickNext(*this->wizard);
    });
    steps.push_back([&] {
        this->ExpectOnPage(this->LastPage());
        // Going back shows the directories page anew, which starts detection again.
        ClickBack(*this->wizard);
    });
    steps.push_back([&] {
        this->ExpectOnPage(this->DirectoriesPage());
        // Detection overwrote the folder typed by hand.
        EXPECT_EQ(this->InstallField(), PathText(game.installDir));
        ClickNext(*this->wizard);
    });
    steps.push_back([&] {
        this->ExpectOnPage(this->LastPage());
        const std::string log = this->Log();
        const std::size_t second = log.find("<html><body>", 1);
        ASSERT_TRUE(log.starts_with("<html><body>")) << log;
        // ASSERT, because substr below throws when it is given npos as its start.
        ASSERT_NE(second, std::string::npos) << "no second log document:\n" << log;
        // A third opening would mean that the procedure ran more often than Next was clicked.
        EXPECT_EQ(log.find("<html><body>", second + 1), std::string::npos) << log;
        const std::string first = log.substr(0, second);
        const std::string again = log.substr(second);
        EXPECT_TRUE(first.ends_with("</body></html>\n")) << first;
        // The first of the folder lines is the one that depends on the install folder, the only
        // folder that differs between the two runs.
        EXPECT_NE(first.find(TypeParam::FolderLines(typed, game.docsDir).front()), std::string::npos) << first;
        EXPECT_NE(again.find(TypeParam::FolderLines(game.installDir, game.docsDir).front()), std::string::npos)
            << again;
        EXPECT_TRUE(again.ends_with("</body></html>\n")) << again;
        ClickNext(*this->wizard);
    });
    // One question for each run; the first Yes does not carry over to the second.
    wxTEST_DIALOG(this->Run(std::move(steps)), this->Confirm(wxID_YES), this->Confirm(wxID_YES));
}

TYPED_TEST(WizardBehaviourTest, AnErrorWhileDetectingIsShownAndTheWizardGoesOn)
{
    struct DetectionFailure {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*arrange)(SampleGame&);
        // Tells which of the two fields stays empty; the other one must still be filled.
        bool docsFails;
        // Looked for with Containing, since the row for the drive scan gives only the beginning of
        // its message.
        const wchar_t* message;
    };
    const DetectionFailure failures[] = {
        {"locale unknown", [](SampleGame& game) { game.platform.FailLocale(); }, true,
         L"Detecting the Sims 4 documents directory failed!: Unable to get system locale?!"},
        {"Documents folder unknown, once",
         [](SampleGame& game) { game.platform.FailDocumentsLookups(1); }, true,
         L"Detecting the Sims 4 documents directory failed!: Unable to determine current user's documents "
         L"directory"},
#ifdef MOXI_HAS_FOLDER_THAT_CANNOT_BE_CHECKED
        {"drive scan fails",
         [](SampleGame& game) {
             // Detection scans the drives only when the registry does not name the game, so the
             // value has to go for the failure to be reached.
             game.platform.RemoveRegistryValue();
             game.platform.MapDrive('C', FolderThatCannotBeChecked(game.temp.Path()));
         },
         false, L"Detecting the Sims 4 installation directory failed!: "},
#endif
    };
    for (const DetectionFailure& failure : failures) {
        SCOPED_TRACE(failure.name);
        SampleGame game;
        failure.arrange(game);
        this->Open(true);

        auto steps = this->ToDirectories();
        steps.push_back([&] {
            // The other field is filled; the failed one keeps its text.
            EXPECT_EQ(this->InstallField(), failure.docsFails ? PathText(game.installDir) : "");
            EXPECT_EQ(this->DocsField(), failure.docsFails ? "" : PathText(game.docsDir));
            // Leaving the page and coming back shows it a second time, so detection runs twice in
            // each round.
            ClickBack(*this->wizard);
        });
        steps.push_back([&] { ClickNext(*this->wizard); });
        steps.push_back([&] {
            this->ExpectOnPage(this->DirectoriesPage());
            ClickCancel(*this->wizard);
        });
        const auto errorBox = ExpectMessage(TypeParam::errorCaption, wxID_OK)
                                  .WithIcon(wxICON_ERROR)
                                  .Containing(failure.message);
        // The row's name decides which branch runs, so renaming it in the table means changing it
        // here too. The std::string makes this a comparison of text and not of addresses.
        if (std::string(failure.name) == "Documents folder unknown, once") {
            // Detection on the next showing works again.
            wxTEST_DIALOG(this->Run(std::move(steps)), errorBox);
            // Read after the run has ended, which works because the fixture still owns the wizard
            // and its controls.
            EXPECT_EQ(this->DocsField(), PathText(game.docsDir));
        } else {
            // A lasting failure is reported at each of the two showings.
            wxTEST_DIALOG(this->Run(std::move(steps)), errorBox, errorBox);
        }
    }
}

// --- The game running when the procedure is about to start ---

// Asked last, after the page's own question: Retry checks again, and once
// the game has ended the procedure runs as ever.
TYPED_TEST(WizardBehaviourTest, ARunningGameIsAskedAboutLastAndRetryGoesOnOnceItHasEnded)
{
    SampleGame game;
    TypeParam::Prepare(game);
    // The id is kept so that the callback in the second box can end exactly this process.
    const std::uint32_t running = game.platform.StartProgram(game.installDir / GameBinDir / GameExecutable);
    this->Open(false);

    auto steps = this->ToDirectories();
    steps.push_back([&] { ClickNext(*this->wizard); });
    steps.push_back([&] {
        this->ExpectOnPage(this->LastPage());
        const std::string log = this->Log();
        // The warning about the running game belongs to simulated runs; a real run asks with a box
        // and leaves it out of the log.
        EXPECT_EQ(log.find(std::string(GameRunningInSimulation)), std::string::npos) << log;
        EXPECT_EQ(log.find("failed!"), std::string::npos) << log;
        EXPECT_TRUE(TypeParam::ChangedDisk(game));
        ClickNext(*this->wizard); // Finish
    });
    // All three boxes follow a single click on Next. The first Retry still finds the game; the
    // second box ends the process while it is open, so the check after its Retry finds nothing and
    // the procedure starts.
    wxTEST_DIALOG(this->Run(std::move(steps)), this->Confirm(wxID_YES), this->GameRunning(wxID_OK),
                  this->GameRunning(wxID_OK).WhenShown([&] { game.platform.EndProcess(running); }));
}

TYPED_TEST(WizardBehaviourTest, CancelWhileTheGameRunsStaysOnTheDirectoriesPageWithNothingChanged)
{
    SampleGame game;
    TypeParam::Prepare(game);
    // The id is not kept, because the game is meant to run until the test is over.
    game.platform.StartProgram(game.installDir / GameBinDir / GameExecutable);
    this->Open(false);

    auto steps = this->ToDirectories();
    steps.push_back([&] { ClickNext(*this->wizard); });
    steps.push_back([&] {
        this->ExpectOnPage(this->DirectoriesPage());
        // Cancel leaves the page as it was, with the detected folder still in its field.
        EXPECT_EQ(this->InstallField(), PathText(game.installDir));
        EXPECT_EQ(this->Log(), "");
        EXPECT_FALSE(TypeParam::ChangedDisk(game));
        ClickCancel(*this->wizard);
    });
    wxTEST_DIALOG(this->Run(std::move(steps)), this->Confirm(wxID_YES), this->GameRunning(wxID_CANCEL));
}

// A simulated run asks nothing and goes on: its log is the one it would be
// without the game, with the warning in front.
TYPED_TEST(WizardBehaviourTest, ASimulatedRunWithTheGameRunningOnlyStartsItsLogWithAWarning)
{
    SampleGame game;
    TypeParam::Prepare(game);
    // Indexed by the flag of the loop below: logs[0] is the run without the game, logs[1] the one
    // with it.
    std::vector<LogLine> logs[2];
    // Both rounds share one sample game and the started process is never ended, so the round
    // without it has to come first. Sharing works because simulated runs leave the disk alone.
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running ? "running" : "not running");
        if (running)
            game.platform.StartProcess({u"TS4_DX9_x64.exe"}); // no program file to read: the name decides
        this->Open(true);

        auto steps = this->ToDirectories();
        steps.push_back([&] { ClickNext(*this->wizard); });
        steps.push_back([&] {
            this->ExpectOnPage(this->LastPage());
            // Stored for the comparison after the loop, when both runs are over.
            logs[running] = LogLines(this->Log());
            ClickNext(*this->wizard);
        });
        // No box about the running game is listed for either round: the simulation must not ask.
        wxTEST_DIALOG(this->Run(std::move(steps)), this->Confirm(wxID_YES));
    }
    // If the runs logged nothing of their own, the comparison below would hold with the warning
    // alone and say little.
    ASSERT_FALSE(logs[false].empty());
    // Adds the warning to the log without the game, so that a difference in any other line shows
    // up as a failure.
    logs[false].insert(logs[false].begin(), WarningLine(std::string(GameRunningInSimulation)));
    EXPECT_EQ(logs[true], logs[false]);
}

// A real process named as the game, as the system lists it: on Linux by its
// name; in the Windows build inside the game's folder, while another copy
// of the same name outside it does not count.
TYPED_TEST(WizardBehaviourTest, ARealGameProcessIsAskedAboutUntilItHasEnded)
{
    // Fetched before the sample game is built, so that this is the platform in force until then.
    Platform& system = CurrentPlatform();
    SampleGame game;
    // Processes come from the real system here, while the folders remain those of the sample.
    game.platform.ListProcessesOf(system);
    TypeParam::Prepare(game);
    // Makes room for the waiting program, which has to run from this very path to be taken for the
    // game.
    fs::remove(game.installDir / GameBinDir / GameExecutable);
    WaitingProgram inGameFolder(game.installDir / GameBinDir / GameExecutable);
#ifdef _WIN32
    // Keeps running until the test ends. If it counted as the game, the Retry after
    // inGameFolder.End() would bring up another box.
    WaitingProgram elsewhere(game.temp / "Copy" / GameBinDir / GameExecutable);
#endif
    this->Open(false);

    auto steps = this->ToDirectories();
    steps.push_back([&] { ClickNext(*this->wizard); }); // Cancel in the box
    steps.push_back([&] {
        this->ExpectOnPage(this->DirectoriesPage());
        // Cancel came before the procedure, so the disk must be as Prepare left it.
        EXPECT_FALSE(TypeParam::ChangedDisk(game));
        ClickNext(*this->wizard); // Retry once the game has ended
    });
    steps.push_back([&] {
        this->ExpectOnPage(this->LastPage());
        EXPECT_TRUE(TypeParam::ChangedDisk(game));
        ClickNext(*this->wizard);
    });
    // Next asks the page's question anew after the cancelled try, so Yes is needed twice. The
    // game's process ends while the last box is still open, before its Retry checks again.
    wxTEST_DIALOG(this->Run(std::move(steps)), this->Confirm(wxID_YES), this->GameRunning(wxID_CANCEL),
                  this->Confirm(wxID_YES), this->GameRunning(wxID_OK).WhenShown([&] { inGameFolder.End(); }));
}

#ifdef MOXI_HAS_FOLDER_THAT_CANNOT_BE_CHECKED
TYPED_TEST(WizardBehaviourTest, AnErrorWhileCheckingAChosenFolderIsShownAndTheFieldKeepsItsText)
{
    for (const bool docs : {false, true}) {
        SCOPED_TRACE(docs ? "documents folder" : "install folder");
        SampleGame game;
        // Choosing this folder makes the check itself raise an error, which is a different case
        // from a folder that is checked and found invalid.
        const fs::path unreadable = FolderThatCannotBeChecked(game.temp.Path());
        this->Open(true);

        auto steps = this->ToDirectories();
        steps.push_back([&] { Click(docs ? this->wizard->docsDirButton : this->wizard->installDirButton); });
        steps.push_back([&] {
            // Both fields are compared in both rounds: the failed choice must change neither its
            // own field nor the other one.
            EXPECT_EQ(this->InstallField(), PathText(game.installDir));
            EXPECT_EQ(this->DocsField(), PathText(game.docsDir));
            // The error must not block the page, so the run goes on with the detected folders.
            ClickNext(*this->wizard);
        });
        steps.push_back([&] {
            this->ExpectOnPage(this->LastPage());
            ClickNext(*this->wizard);
        });
        const wxString dialogMessage =
            docs ? L"Choose Sims 4 documents directory." : L"Choose Sims 4 installation directory.";
        // Only the beginning of the message, because the text after the colon comes from the error
        // that was raised.
        const wxString failed = docs ? L"Checking the chosen Sims 4 documents directory failed!: "
                                     : L"Checking the chosen Sims 4 installation directory failed!: ";
        // The error box takes the place of the question about an invalid folder; the last box
        // belongs to the click on Next.
        wxTEST_DIALOG(this->Run(std::move(steps)), ExpectDirDialog(dialogMessage, FieldTextFromPath(unreadable)),
                      ExpectMessage(TypeParam::errorCaption, wxID_OK).WithIcon(wxICON_ERROR).Containing(failed),
                      this->Confirm(wxID_YES));
    }
}

#endif

} // namespace

#ifndef _WIN32
namespace {

// Two Bottles prefixes that both hold the game, on the native platform:
// detection takes the first.
class TwoPrefixes {
public:
    TwoPrefixes()
    {
        for (const fs::path& prefix : {first, second}) {
            // The script's path is a string literal joined at compile time. The quotes keep paths
            // with spaces together as single arguments for bash.
            const std::string command =
                "bash '" MOXI_SAMPLE_PREFIX_SCRIPT "' '" + PathText(prefix) + "' >/dev/null";
            EXPECT_EQ(std::system(command.c_str()), 0) << command;
        }
        // Sends the search for prefixes to the temporary home. The variables unset below could
        // otherwise lead it to folders of the user who runs the tests.
        environment.Set("HOME", PathText(home));
        for (const char* variable : {"WINEPREFIX", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "USER"})
            environment.Unset(variable);
    }

    // The empty last part adds the trailing separator that the field's text is expected to have,
    // since the tests compare it as text.
    static fs::path GameFolder(const fs::path& prefix) { return prefix / "drive_c" / "Games" / "The Sims 4" / ""; }
    static fs::path Documents(const fs::path& prefix)
    {
        return prefix / "drive_c" / "users" / "steamuser" / "Documents" / "Electronic Arts" / "The Sims 4";
    }

    // Members are initialised in this order: home needs temp, and both prefixes need home.
    // Destruction runs backwards, so the environment guard goes before the temporary folder that
    // HOME points into.
    TempFolder temp;
    const fs::path home = temp / "home";
    const fs::path first = home / ".local" / "share" / "bottles" / "bottles" / "A";
    const fs::path second = home / ".local" / "share" / "bottles" / "bottles" / "B";
    EnvironmentGuard environment;
    ScopedPlatform native{CurrentPlatform()}; // a fresh Documents folder cache
    PlatformRun run; // as the wizard's launch holds one
};

} // namespace

// The player takes the game in the second prefix, chosen or typed: a
// Documents field that still holds what detection filled in follows it
// there; one the player changed stays.
TYPED_TEST(WizardBehaviourTest, TheDocumentsFieldFollowsAnInstallationFolderInAnotherPrefix)
{
    struct Case {
        const char* what;
        // True when the folder is written into the field and Next is clicked, false when it comes
        // from the Choose dialog.
        bool typed;
        bool docsChanged;
    };
    for (const Case c : {Case{"chosen", false, false}, Case{"typed", true, false},
                         Case{"chosen, Documents changed by the player", false, true}}) {
        SCOPED_TRACE(c.what);
        // Built before the wizard opens, because detection has to see the new HOME and both
        // prefixes.
        TwoPrefixes machine;
        // Used only as text in the field; the folder is never created.
        const fs::path mine = machine.temp / "My Documents";
        this->Open(true);
        auto steps = this->ToDirectories();
        steps.push_back([&] {
            // Both fields start in prefix A. Without this, the later check could pass although
            // nothing had moved.
            EXPECT_EQ(this->InstallField(), PathText(TwoPrefixes::GameFolder(machine.first)));
            EXPECT_EQ(this->DocsField(), PathText(TwoPrefixes::Documents(machine.first)));
            if (c.docsChanged)
                this->wizard->docsDirText->SetValue(FieldTextFromPath(mine));
            if (c.typed) {
                this->wizard->installDirText->SetValue(FieldTextFromPath(TwoPrefixes::GameFolder(machine.second)));
                ClickNext(*this->wizard); // the question is answered No: the page stays
            } else {
                Click(this->wizard->installDirButton);
            }
        });
        // Both ways lead here with the page still up: No keeps it there after typing, and the
        // Choose dialog does not leave it.
        steps.push_back([&] {
            EXPECT_EQ(this->InstallField(), PathText(TwoPrefixes::GameFolder(machine.second)));
            // In the first two rows the field must have moved from the Documents of prefix A to
            // those of B; in the third it must still hold "My Documents".
            EXPECT_EQ(this->DocsField(), PathText(c.docsChanged ? mine : TwoPrefixes::Documents(machine.second)));
            ClickCancel(*this->wizard);
        });
        if (c.typed) {
            wxTEST_DIALOG(this->Run(std::move(steps)), this->Confirm(wxID_NO));
        } else {
            // No question follows the dialog, because the second prefix holds a game that passes
            // the check.
            wxTEST_DIALOG(this->Run(std::move(steps)),
                          ExpectDirDialog(L"Choose Sims 4 installation directory.",
                                          FieldTextFromPath(TwoPrefixes::GameFolder(machine.second))));
        }
    }
}
#endif

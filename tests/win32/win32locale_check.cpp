// The system default locale as the Win32 platform reads it, in a process of
// its own: Wine derives it from LC_ALL when the process starts, so ctest runs
// this once per locale (see tests/CMakeLists.txt).
//   win32locale_check EXPECTED_LOCALE_NAME EXPECTED_LOCALIZED_FOLDER
// EXPECTED_LOCALIZED_FOLDER is the game folder found when "The Sims 4" is
// not there but every localized one is, "-" for none.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "detection/gamefolders.h"
#include "platform/platform.h"
#include "text/pathtext.h"
#include "winetesting.h"

namespace fs = std::filesystem;

namespace {

std::string expectedLocale;
std::string expectedLocalizedFolder;

std::string Utf8(std::u16string_view text)
{
    return PathText(fs::path(std::u16string(text)));
}

TEST(Win32Locale, IsTheNameWineDerivesFromLcAll)
{
    Platform::LocaleBuffer buffer{};
    const int length = CurrentPlatform().SystemDefaultLocaleName(buffer);
    ASSERT_GT(length, 0);
    const std::u16string name(buffer.data());
    EXPECT_EQ(static_cast<std::size_t>(length), name.size() + 1) << "the length counts the NUL";
    EXPECT_EQ(Utf8(name), expectedLocale) << "LC_ALL=" << PathText(winetesting::Environment(L"LC_ALL"));
}

// A real system reports "de-DE", which no whole name of the table matches:
// "The Sims 4" is chosen first. Only when that folder is not there does the
// language ("de") choose the localized one.
TEST(Win32Locale, ChoosesTheGameFolderUnderDocuments)
{
    MOXI_SKIP_UNLESS_WINE();
    const fs::path vendor = GetUserDocumentsDir() / "Electronic Arts";
    fs::remove_all(vendor); // the throwaway prefix's, maybe left by an interrupted run
    const winetesting::RemoveAfterwards cleanup{vendor};
    for (const char* folder : {"The Sims 4", "Die Sims 4", "Les Sims 4", "Los Sims 4", "De Sims 4"})
        fs::create_directories(vendor / folder / "Mods");
    EXPECT_EQ(FindDocsDir(), vendor / "The Sims 4");

    fs::remove_all(vendor / "The Sims 4");
    if (expectedLocalizedFolder == "-")
        EXPECT_EQ(FindDocsDir(), std::nullopt);
    else
        EXPECT_EQ(FindDocsDir(), vendor / PathFromText(expectedLocalizedFolder));
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    if (argc != 3) {
        std::fprintf(stderr, "usage: win32locale_check EXPECTED_LOCALE_NAME EXPECTED_LOCALIZED_FOLDER\n");
        return 2;
    }
    expectedLocale = argv[1];
    expectedLocalizedFolder = argv[2];
    return RUN_ALL_TESTS();
}

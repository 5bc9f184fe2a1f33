// A registry file is read once and answers every key from that read; a
// key's header is found however it is written (escapes, either case, text
// outside ASCII), and only a regular file up to a bound is read.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/wineregistry.h"
#include "tempfolder.h"
#include "text/utf16.h"
#include "wineprefixfiles.h"

namespace fs = std::filesystem;

namespace {

TEST(WineRegistryFile, AKeysHeaderIsFoundHoweverItIsWritten)
{
    struct Case {
        const char* what;
        std::string sections; // after the file's head
        std::u16string key;
        bool found;
    };
    const std::u16string game = u"SOFTWARE\\Maxis\\The Sims 4";
    const auto key = [](const std::string& header, const std::string& value = "\"v\"=\"found\"") {
        return "[" + header + "] 1797385810\n#time=1dd8cffc90a6132\n" + value + "\n\n";
    };
    const std::vector<Case> cases = {
        {"as Wine writes it", key("Software\\\\Maxis\\\\The Sims 4"), game, true},
        {"its last character as \\x", key("Software\\\\Maxis\\\\The Sims \\x34"), game, true},
        {"its last character as \\x with four digits", key("Software\\\\Maxis\\\\The Sims \\x0034"), game, true},
        {"its last character in octal", key("Software\\\\Maxis\\\\The Sims \\064"), game, true},
        // "k" is 0x6b, octal 153; "K" is 0x4b, octal 113: each form ends
        // in another byte.
        {"a letter as \\x", key("Software\\\\Wine\\\\Fallbac\\x6b"), u"Software\\Wine\\Fallback", true},
        {"a letter as \\x in capitals", key("Software\\\\Wine\\\\Fallbac\\x6B"), u"Software\\Wine\\Fallback",
         true},
        {"a letter in octal", key("Software\\\\Wine\\\\Fallbac\\153"), u"Software\\Wine\\Fallback", true},
        {"a letter in the other case, as \\x", key("SOFTWARE\\\\WINE\\\\FALLBAC\\x4B"),
         u"Software\\Wine\\Fallback", true},
        {"a letter's escape that is another letter", key("Software\\\\Wine\\\\Fallbac\\x6c"),
         u"Software\\Wine\\Fallback", false},
        {"text outside ASCII", key("Software\\\\Spiele\\\\\\xdc"), u"Software\\Spiele\\Ü", true},
        {"text outside ASCII, hand-edited", key("Software\\\\Spiele\\\\\xC3\x9C"), u"Software\\Spiele\\Ü", true},
        // The look finds lines that are no header; the parse passes them.
        {"a value that looks like the header",
         key("Software\\\\Other", "\"x\"=\"[Software\\\\Maxis\\\\The Sims 4]\"") + key("Software\\\\Maxis\\\\The Sims 4"),
         game, true},
        {"a longer key ending alike", key("Software\\\\Maxis\\\\The Sims 4\\\\Extra 4"), game, false},
        // The first section decides, as the full parse has it.
        {"the key twice, the value only in the second",
         key("Software\\\\Maxis\\\\The Sims 4", "\"other\"=\"x\"") + key("Software\\\\Maxis\\\\The Sims 4"), game,
         false},
    };
    TempFolder temp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(temp / "system.reg", RegistryFile(c.sections));
        const WineRegistryFile file(temp / "system.reg");
        EXPECT_EQ(file.Value(c.key, u"v"),
                  c.found ? std::optional(Utf16LeBytesWithNul(u"found")) : std::nullopt);
    }
}

// One read answers keys of every ending, both views of the game's key among
// them.
TEST(WineRegistryFile, OneReadAnswersKeysOfEveryEnding)
{
    TempFolder temp;
    WriteText(temp / "system.reg",
              RegistryFile(GameKey("\"Install Dir\"=\"C:\\\\Games\\\\\"") +
                           GameKey("\"Install Dir\"=\"D:\\\\Games\\\\\"", "Software\\\\Wow6432Node\\\\Maxis\\\\The Sims 4") +
                           GameKey("\"Personal\"=\"C:\\\\users\\\\x\\\\Documents\"", "Software\\\\Shell Folders")));
    const WineRegistryFile file(temp / "system.reg");
    EXPECT_EQ(file.Value(u"Software\\Maxis\\The Sims 4", u"Install Dir"), Utf16LeBytesWithNul(u"C:\\Games\\"));
    fs::remove(temp / "system.reg"); // read at the first question, and only then
    EXPECT_EQ(file.Value(u"Software\\Shell Folders", u"Personal"), Utf16LeBytesWithNul(u"C:\\users\\x\\Documents"));
    EXPECT_EQ(file.Value(u"Software\\Wow6432Node\\Maxis\\The Sims 4", u"Install Dir"),
              Utf16LeBytesWithNul(u"D:\\Games\\"));
}

// A file that is no regular file, is larger than the bound or cannot be
// opened is not read: it holds no key, and says why. One of exactly the
// bound is read (a sparse file: the zeros after the key cost no disk).
TEST(WineRegistryFile, OnlyARegularFileUpToTheBoundIsRead)
{
    using Refusal = RegularFile::Refusal;
    const std::string text = RegistryFile(GameKey("\"Install Dir\"=\"C:\\\\Games\\\\\""));
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::optional<Refusal> refusal; // absent: read
    };
    const auto sized = [&](std::size_t size) {
        return [&text, size](const fs::path& file) {
            WriteText(file, text);
            fs::resize_file(file, size);
        };
    };
    const std::vector<Case> cases = {
        {"exactly the bound", sized(MaxRegistryFileBytes), std::nullopt},
        {"a byte more", sized(MaxRegistryFileBytes + 1), Refusal::TooLarge},
        {"a pipe", [](const fs::path& file) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }, Refusal::NotRegular},
        {"a folder", [](const fs::path& file) { fs::create_directory(file); }, Refusal::NotRegular},
        // No permission refuses root: a link to itself cannot be opened by anyone.
        {"a link to itself", [](const fs::path& file) { fs::create_symlink(file.filename(), file); },
         Refusal::Unreadable},
        {"missing", [](const fs::path&) {}, Refusal::NoSuchFile},
    };
    TempFolder temp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = temp / c.what / "system.reg";
        fs::create_directories(file.parent_path());
        c.make(file);
        const WineRegistryFile registry(file);
        EXPECT_EQ(registry.Value(u"Software\\Maxis\\The Sims 4", u"Install Dir"),
                  c.refusal ? std::nullopt : std::optional(Utf16LeBytesWithNul(u"C:\\Games\\")));
        EXPECT_EQ(registry.Refusal(), c.refusal);
    }
}

} // namespace

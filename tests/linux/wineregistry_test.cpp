// A registry file is looked through for a key's header before any header is
// parsed; the look must find the header however it is written (escapes,
// either case, text outside ASCII) and the parse decides.

#include <gtest/gtest.h>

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

// One read answers keys of every ending: the first key's look is made as the
// file is read, another's after it.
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

// The keys of a registry of more than a megabyte, as a used prefix has,
// each of them a block of lines.
std::vector<std::string> ManyKeys()
{
    std::vector<std::string> keys;
    for (std::size_t size = 0, i = 0; size < (std::size_t{5} << 18); ++i) {
        keys.push_back(GameKey("\"Data\"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14",
                               "Software\\\\Classes\\\\CLSID\\\\{" + std::to_string(i) + "}\\\\Win64"));
        size += keys.back().size();
    }
    return keys;
}

// Those keys with the game's in both views before the key at `at`.
std::string LargeRegistry(const std::vector<std::string>& keys, std::size_t at, const std::string& installDir)
{
    std::string sections;
    for (std::size_t i = 0; i <= keys.size(); ++i) {
        if (i == at)
            sections += GameKey("\"Install Dir\"=\"" + installDir + "\"") +
                        GameKey("\"Install Dir\"=\"" + installDir + "\"",
                                "Software\\\\Wow6432Node\\\\Maxis\\\\The Sims 4");
        if (i < keys.size())
            sections += keys[i];
    }
    return RegistryFile(sections);
}

// During a search a large registry is read by two readers at once, each
// looking through its own part: wherever the key lies, it is found as one
// reader finds it, and both views are answered.
TEST(WineRegistryFile, ALargeRegistryReadDuringASearchAnswersAsOneRead)
{
    TempFolder temp;
    const std::vector<std::string> keys = ManyKeys();
    for (std::size_t part = 0; part <= 16; ++part) {
        SCOPED_TRACE(part);
        WriteText(temp / "system.reg", LargeRegistry(keys, keys.size() * part / 16, "C:\\\\Games\\\\"));
        const RegistrySearch search;
        const WineRegistryFile file(temp / "system.reg");
        EXPECT_EQ(file.Value(u"Software\\Maxis\\The Sims 4", u"Install Dir"), Utf16LeBytesWithNul(u"C:\\Games\\"));
        EXPECT_EQ(file.Value(u"Software\\Wow6432Node\\Maxis\\The Sims 4", u"Install Dir"),
                  Utf16LeBytesWithNul(u"C:\\Games\\"));
        EXPECT_EQ(file.Value(u"Software\\Classes\\CLSID\\{7}\\Win64", u"Data").value_or(std::vector<std::uint8_t>{}).size(), 20u);
    }
}

// A search passes the memory of a registry no longer needed to the next
// one read: a smaller registry read into it holds nothing of the larger,
// and a larger one read after a smaller one is read whole.
TEST(WineRegistryFile, MemoryPassedOnHoldsNothingOfTheRegistryBefore)
{
    TempFolder temp;
    const std::vector<std::string> keys = ManyKeys();
    WriteText(temp / "large.reg", LargeRegistry(keys, keys.size() - 1, "D:\\\\Large\\\\"));
    WriteText(temp / "small.reg", RegistryFile(GameKey("\"Locale\"=\"en_US\"")));
    const RegistrySearch search;
    for (int round = 0; round < 2; ++round) {
        {
            const WineRegistryFile large(temp / "large.reg");
            EXPECT_EQ(large.Value(u"Software\\Maxis\\The Sims 4", u"Install Dir"),
                      Utf16LeBytesWithNul(u"D:\\Large\\"));
        }
        const WineRegistryFile small(temp / "small.reg");
        EXPECT_EQ(small.Value(u"Software\\Maxis\\The Sims 4", u"Install Dir"), std::nullopt);
        EXPECT_EQ(small.Value(u"Software\\Classes\\CLSID\\{7}\\Win64", u"Data"), std::nullopt);
        EXPECT_EQ(small.Value(u"Software\\Maxis\\The Sims 4", u"Locale"), Utf16LeBytesWithNul(u"en_US"));
    }
}

// A registry kept for its answers answers what it was asked without
// reading again; a new question reads the file again.
TEST(WineRegistryFile, KeptAnswersNeedNoRead)
{
    TempFolder temp;
    WriteText(temp / "system.reg",
              RegistryFile(GameKey("\"Install Dir\"=\"C:\\\\Games\\\\\"\n\"Locale\"=\"en_US\"")));
    WineRegistryFile file(temp / "system.reg");
    EXPECT_EQ(file.Value(u"Software\\Maxis\\The Sims 4", u"Install Dir"), Utf16LeBytesWithNul(u"C:\\Games\\"));
    EXPECT_EQ(file.Value(u"Software\\Maxis\\The Sims 4", u"Version"), std::nullopt);
    file.KeepAnswersOnly();
    WriteText(temp / "system.reg", RegistryFile(GameKey("\"Version\"=\"1.0\"\n\"Locale\"=\"de_DE\"")));
    EXPECT_EQ(file.Value(u"Software\\Maxis\\The Sims 4", u"Install Dir"), Utf16LeBytesWithNul(u"C:\\Games\\"));
    EXPECT_EQ(file.Value(u"Software\\Maxis\\The Sims 4", u"Version"), std::nullopt);
    EXPECT_EQ(file.Value(u"Software\\Maxis\\The Sims 4", u"Locale"), Utf16LeBytesWithNul(u"de_DE"));
}

} // namespace

// The fast look for a key's header in a registry of megabytes: the search
// for "]" after an ending, 64 bytes at a time, must find what a plain search
// finds; two readers of one file, each looking at its own part only, must
// find the headers one reader finds; the helper thread that reads the second
// part runs job after job and hands back what a job threw.

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/bracketscan.h"
#include "platform/linux/headerlook.h"
#include "platform/linux/helperthread.h"

namespace {

std::size_t NextBracketPlainly(std::string_view text, std::size_t from, std::string_view endings)
{
    for (std::size_t at = std::max<std::size_t>(from, 1); at < text.size(); ++at)
        if (text[at] == ']' && endings.find(text[at - 1]) != std::string_view::npos)
            return at;
    return std::string_view::npos;
}

// Texts of every length up to a few blocks, of few bytes so that "]" and
// the endings are frequent, searched from every place.
TEST(BracketScan, FindsWhatAPlainSearchFinds)
{
    std::mt19937 random(20261216);
    const std::string alphabet = "]]4aAx\n\\";
    for (const std::string_view endings : {"4", "aA4", "x"}) {
        for (int round = 0; round < 300; ++round) {
            std::string text(random() % 200, ' ');
            for (char& c : text)
                c = alphabet[random() % alphabet.size()];
            for (std::size_t from = 0; from <= text.size() + 1; ++from)
                ASSERT_EQ(NextBracketAfterEnding(text, from, endings), NextBracketPlainly(text, from, endings))
                    << "text \"" << text << "\" from " << from << " endings " << endings;
        }
    }
    // A "]" at the very start has nothing before it.
    EXPECT_EQ(NextBracketAfterEnding("]4]", 0, "4"), 2u);
}

std::string Header(const std::string& key) { return "[" + key + "] 1797385810\n#time=1dd8cffc90a6132\n"; }

// A registry with headers of the key "Software\Maxis\The Sims 4" written
// in different ways, other keys ending alike, lines with "4]" that are no
// header, and a long header line.
std::string Registry()
{
    std::string text = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n";
    for (int i = 0; i < 4; ++i) {
        text += Header("Software\\\\Classes\\\\CLSID\\\\{" + std::to_string(i) + "}\\\\Win64");
        text += "@=\"[x4]\"\n\"Data\"=hex:01,02,\\\n  34,5d\n\n";
        text += Header("Software\\\\Maxis\\\\The Sims " + std::string(i % 2 ? "\\x34" : "4"));
        text += "\"Install Dir\"=\"C:\\\\Games\\\\\"\r\n\n";
        text += Header(std::string(120, 'k') + "4") + "\n";
    }
    return text;
}

void Feed(HeaderLook& look, std::string_view all, std::size_t from, std::size_t to, std::size_t piece)
{
    for (std::size_t at = from; at < to; at += piece)
        look(all.substr(0, std::min(to, at + piece)), at);
}

bool SameHeaders(const std::vector<PossibleHeader>& a, const std::vector<PossibleHeader>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].line != b[i].line || a[i].bracket != b[i].bracket)
            return false;
    return true;
}

// Wherever the border between the two parts falls (in a header line, on
// its "]", on a newline), and in pieces of any size. The second reader is
// given bytes before its part that are not the file's: it must not look
// at them.
TEST(HeaderLook, TwoReadersFindWhatOneFinds)
{
    const std::string text = Registry();
    const std::vector<PossibleHeader> whole = PossibleHeadersIn(text, HeaderEndings(u'4'));
    ASSERT_EQ(whole.size(), 12u); // each key ending in "4" once, escaped or not

    for (const std::size_t piece : {std::size_t{5}, std::size_t{4096}}) {
        // The second part grows towards the start; before it, lines of a
        // key named "4".
        std::string unwritten(text.size(), '\n');
        for (std::size_t at = 0; at < text.size(); ++at)
            unwritten[at] = "[4]\n"[at % 4];
        for (std::size_t border = text.size() - 1; border > 0; --border) {
            unwritten[border] = text[border];
            HeaderLook first(HeaderEndings(u'4'), 0);
            Feed(first, text, 0, border, piece);
            HeaderLook second(HeaderEndings(u'4'), border);
            Feed(second, unwritten, border, text.size(), piece);
            ASSERT_TRUE(SameHeaders(std::move(first).JoinedWith(std::move(second), text), whole))
                << "border " << border << ", pieces of " << piece;
        }
    }
}

TEST(HelperThread, RunsJobAfterJobAndHandsBackWhatOneThrew)
{
    HelperThread helper;
    int done = 0;
    for (int i = 0; i < 100; ++i) {
        helper.Start([&] { ++done; });
        helper.Wait();
    }
    EXPECT_EQ(done, 100);
    helper.Start([] { throw std::runtime_error("cannot read"); });
    EXPECT_THROW(helper.Wait(), std::runtime_error);
    helper.Start([&] { ++done; });
    EXPECT_NO_THROW(helper.Wait());
    EXPECT_EQ(done, 101);
}

} // namespace

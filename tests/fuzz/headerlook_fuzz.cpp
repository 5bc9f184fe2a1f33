// The look for a key's header, read by two readers at once as a large
// registry is during a search: wherever the border between their parts
// falls and however the bytes come in pieces, the two find the headers one
// reader finds, and the second never looks at a byte before its part.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzzsupport.h"
#include "platform/linux/headerlook.h"

namespace {

void Feed(HeaderLook& look, std::string_view all, std::size_t from, std::size_t to, std::size_t piece)
{
    for (std::size_t at = from; at < to; at += piece)
        look(all.substr(0, std::min(to, at + piece)), at);
}

} // namespace

// The first bytes choose the key's last character, the border and the
// size of the pieces; the rest is the registry text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    const std::string endings = HeaderEndings(static_cast<char16_t>(data[0]));
    const std::size_t piece = 1 + data[1] % 64;
    const std::string_view text(reinterpret_cast<const char*>(data + 4), size - 4);
    const std::size_t border = text.empty() ? 0 : (std::size_t{data[2]} << 8 | data[3]) % text.size();

    const std::vector<PossibleHeader> whole = PossibleHeadersIn(text, endings);

    HeaderLook first(endings, 0);
    Feed(first, text, 0, border, piece);
    // Before its part the second reader sees what the other has not yet
    // written: lines of other headers.
    std::string unwritten(text);
    for (std::size_t at = 0; at < border; ++at)
        unwritten[at] = "[x4]\n"[at % 5];
    HeaderLook second(endings, border);
    Feed(second, unwritten, border, text.size(), piece);
    const std::vector<PossibleHeader> joined = std::move(first).JoinedWith(std::move(second), text);

    FUZZ_CHECK(joined.size() == whole.size(), "two readers found another number of headers");
    for (std::size_t i = 0; i < whole.size(); ++i)
        FUZZ_CHECK(joined[i].line == whole[i].line && joined[i].bracket == whole[i].bracket,
                   "two readers found another header");
    return 0;
}

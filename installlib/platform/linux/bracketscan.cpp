#include "platform/linux/bracketscan.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define MOXI_SCAN_WITH_VECTORS 1
#endif

namespace {

// Which bytes are endings, as a table: a "]" stands about once a key, tens
// of thousands of times in a registry, and each needs its byte before
// judged.
class Endings {
public:
    explicit Endings(std::string_view endings)
    {
        for (const char c : endings)
            is[static_cast<unsigned char>(c)] = true;
    }
    bool operator()(char c) const { return is[static_cast<unsigned char>(c)]; }

private:
    std::array<bool, 256> is{};
};

// One byte after the other, with the C library's search for the "]".
std::size_t NextBracketPlainly(std::string_view text, std::size_t at, const Endings& ending)
{
    for (; at < text.size(); ++at) {
        const void* bracket = std::memchr(text.data() + at, ']', text.size() - at);
        if (bracket == nullptr)
            break;
        at = static_cast<std::size_t>(static_cast<const char*>(bracket) - text.data());
        if (ending(text[at - 1]))
            return at;
    }
    return std::string_view::npos;
}

// The "]" in a mask of the bytes of the block at `block`, first to last,
// until one follows an ending.
bool TakeBracket(std::string_view text, std::size_t block, std::uint64_t brackets, const Endings& ending,
                 std::size_t& found)
{
    for (; brackets != 0; brackets &= brackets - 1) {
        const std::size_t place = block + static_cast<std::size_t>(__builtin_ctzll(brackets));
        if (ending(text[place - 1])) {
            found = place;
            return true;
        }
    }
    return false;
}

#ifdef MOXI_SCAN_WITH_VECTORS

// 64 bytes at a time: which of them are "]", as the bits of a mask. A block
// without one (most of them) costs a few comparisons. Processors with AVX2
// compare 32 bytes at once, the others 16 (every x86-64 has SSE2). `at`
// moves on to the block where the "]" was found, or to the last bytes,
// fewer than a block.
__attribute__((target("avx2"))) std::size_t NextBracketAvx2(std::string_view text, std::size_t& at,
                                                           const Endings& ending)
{
    const __m256i bracket = _mm256_set1_epi8(']');
    std::size_t found = std::string_view::npos;
    for (; text.size() - at >= 64; at += 64) {
        const auto* block = reinterpret_cast<const __m256i*>(text.data() + at);
        const auto low = static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(block), bracket)));
        const auto high = static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(block + 1), bracket)));
        if (TakeBracket(text, at, low | std::uint64_t{high} << 32, ending, found))
            break;
    }
    return found;
}

std::size_t NextBracketSse2(std::string_view text, std::size_t& at,
                                                           const Endings& ending)
{
    const __m128i bracket = _mm_set1_epi8(']');
    const auto brackets = [&](const char* bytes) {
        const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        return std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, bracket)))};
    };
    std::size_t found = std::string_view::npos;
    for (; text.size() - at >= 64; at += 64) {
        const char* block = text.data() + at;
        const std::uint64_t mask =
            brackets(block) | brackets(block + 16) << 16 | brackets(block + 32) << 32 | brackets(block + 48) << 48;
        if (TakeBracket(text, at, mask, ending, found))
            break;
    }
    return found;
}

#endif

} // namespace

std::size_t NextBracketAfterEnding(std::string_view text, std::size_t from, std::string_view endings)
{
    const Endings ending(endings);
    std::size_t at = std::max<std::size_t>(from, 1);
    if (at >= text.size())
        return std::string_view::npos;
#ifdef MOXI_SCAN_WITH_VECTORS
    static const bool avx2 = __builtin_cpu_supports("avx2");
    const std::size_t found = avx2 ? NextBracketAvx2(text, at, ending) : NextBracketSse2(text, at, ending);
    if (found != std::string_view::npos)
        return found;
#endif
    // The last bytes, fewer than a block.
    return NextBracketPlainly(text, at, ending);
}

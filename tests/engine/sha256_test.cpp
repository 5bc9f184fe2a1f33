#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "text/sha256.h"

namespace {

// FIPS 180-4's examples: one block, the padding in a block of its own (56
// bytes), and a million bytes in whole blocks.
TEST(Sha256, GivesTheStandardsDigests)
{
    EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(Sha256Hex(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// Around a block's end, where the padding's 0x80 and the 8-byte length
// either still fit into the last block or need one more: 55 and 119 bytes
// are the longest that pad within their last block, 63 and 120 need one
// more, 64 pads in a block of its own after a whole one.
TEST(Sha256, PadsAtEveryLengthAroundTheBlocksEnd)
{
    const struct {
        std::size_t length;
        const char* digest; // sha256sum of that many 'a's
    } cases[] = {
        {55, "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {63, "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {64, "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {119, "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
        {120, "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Sha256Hex(std::string(c.length, 'a')), c.digest) << c.length << " bytes";
}

} // namespace

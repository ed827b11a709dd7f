/*
 * Checks ByteBlock's lane matching against a byte-by-byte reference. The test plants one byte of
 * each kind at every position of an 'a'-filled block. It then compares Any() for the whole block
 * and for every shorter prefix, with and without high bytes.
 */
#include "ZemBaseLib/byteblock.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// What Matching<'&', '\t'>(highBytes).First(count).Any() says, byte by byte.
bool Expected(const std::string& bytes, bool highBytes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        // Read as unsigned so that '\x80' to '\xFF' compare as 128 and up even where char is
        // signed.
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '&' || c == '\t' || (highBytes && c >= 0x80))
            return true;
    }
    return false;
}

}  // namespace

// One byte of interest anywhere in a block, or none, looked for in the first count bytes.
TEST(ByteBlock, FindsTheBytesAskedForInTheLanesKept)
{
    const char kinds[] = {'&', '\t', '\x80', '\xFF', '\xC3', '%', '\0'};
    for (const char kind : kinds) {
        for (size_t at = 0; at < ByteBlock::kSize; ++at) {
            std::string bytes(ByteBlock::kSize, 'a');
            bytes[at] = kind;
            const ByteBlock block = ByteBlock::Load(bytes.data());
            for (const bool highBytes : {false, true}) {
                const ByteBlock found = block.Matching<'&', '\t'>(highBytes);
                EXPECT_EQ(found.Any(), Expected(bytes, highBytes, ByteBlock::kSize))
                    << int(kind) << " at " << at;
                // With count 0 the reference scans nothing and says false, so First(0) must find
                // nothing.
                for (size_t count = 0; count < ByteBlock::kSize; ++count) {
                    EXPECT_EQ(found.First(count).Any(), Expected(bytes, highBytes, count))
                        << int(kind) << " at " << at << " in the first " << count;
                }
            }
        }
    }
}

/*
 * Checks the hexadecimal helpers and the percent coding by comparing fixed inputs with their exact
 * outputs. Reading hex takes both cases and refuses anything malformed, whereas percent decoding
 * has no failure: text that is not a complete escape passes through as it stands. The last test
 * ties encoder and decoder together by a round trip over all byte values.
 */
#include "Hex.h"
#include "UrlCoding.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

TEST(Hex, DigitsReadInEitherCaseAndNothingElse) {
    for (char c = '0'; c <= '9'; ++c)
        EXPECT_EQ(Hex::digitValue(c), c - '0');
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(Hex::digitValue(static_cast<char>('a' + i)), 10 + i);
        EXPECT_EQ(Hex::digitValue(static_cast<char>('A' + i)), 10 + i);
    }
    // The neighbours of the accepted ranges: '/' and ':' lie just outside the digits, '@' and 'G'
    // just outside A to F, '`' and 'g' just outside a to f. Where char is signed, \xff is a
    // negative value.
    for (char c : "/:@`gG \xff"s)
        EXPECT_EQ(Hex::digitValue(c), -1) << int(c);
}

TEST(Hex, WritesAndReadsBytes) {
    std::string out = "\\u";
    Hex::append(out, 0x202e, 4);
    EXPECT_EQ(out, "\\u202e");
    out.clear();
    Hex::append(out, 0xab, 2, true);
    Hex::append(out, 0x1234567890abcdefULL, 16);
    EXPECT_EQ(out, "AB1234567890abcdef");

    const std::uint8_t bytes[] = {0x00, 0x0f, 0xa5, 0xff};
    EXPECT_EQ(Hex::ofBytes(bytes), "000fa5ff");
    EXPECT_EQ(Hex::ofBytes({}), "");

    EXPECT_EQ(Hex::toBytes("000FA5ff"), std::vector<std::uint8_t>(bytes, bytes + 4));
    EXPECT_EQ(Hex::toBytes(""), std::vector<std::uint8_t>());
    for (const char* bad : {"0", "abc", "0g", "0 ", "+1", "\xff\xff"})
        EXPECT_FALSE(Hex::toBytes(bad)) << bad;
}

TEST(UrlCoding, PercentEncodeKeepsOnlyUnreservedCharacters) {
    EXPECT_EQ(percentEncode("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(percentEncode("a b&c=d/e?f|g+%"), "a%20b%26c%3Dd%2Fe%3Ff%7Cg%2B%25");
    // The s suffix keeps the leading NUL, which a plain C string would end at; four bytes go in
    // and four escapes come out.
    EXPECT_EQ(percentEncode("\0\xff\xc3\xa9"s), "%00%FF%C3%A9");
    EXPECT_EQ(percentEncode(""), "");
    // The predicate takes the place of the unreserved set: '/' now stays, while 'b', normally
    // kept, becomes %62.
    EXPECT_EQ(percentEncode("/a b", [](unsigned char c) { return c == '/' || c == 'a'; }),
              "/a%20%62");
}

TEST(UrlCoding, PercentDecode) {
    const struct {
        const char* in;
        bool plusIsSpace;
        std::string out;
    } rows[] = {
        {"a%20b%26c", false, "a b&c"}, {"%c3%A9", false, "\xc3\xa9"},
        {"%00%ff", false, "\0\xff"s},  {"a+b", false, "a+b"},
        {"a+b%2B", true, "a b+"},      {"%", false, "%"},   // a stray % stays
        {"%4", false, "%4"},                                // cut short at the end
        {"%4g%g4", false, "%4g%g4"},                        // not hex
        {"100%", true, "100%"},        {"%41", false, "A"}, // right at the end
        {"%%41", false, "%A"},         {"", true, ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(percentDecode(row.in, row.plusIsSpace), row.out) << row.in;
    const std::string every = [] {
        std::string s;
        for (int c = 0; c < 256; ++c)
            s.push_back(static_cast<char>(c));
        return s;
    }();
    EXPECT_EQ(percentDecode(percentEncode(every)), every);
    // Reading plus as space changes nothing here, because the encoder writes a real plus as %2B
    // and a space as %20.
    EXPECT_EQ(percentDecode(percentEncode(every), true), every);
}

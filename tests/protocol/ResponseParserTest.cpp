/*
 * Tests ResponseParser, which reads a reply of '|'-separated texts, numbers, flags and byte blocks
 * from front to back. Most of the grammar sits in one table of streams with the reads to make on
 * them; perform() makes a read and records the outcome, and expectMatches() compares it with the
 * table. The table is used twice, on the complete streams and on every shorter prefix, where the
 * results from the complete stream are the yardstick. A read advances past its field and one
 * separator even if the data has ended, so the position may exceed the data length until it
 * saturates. The remaining tests cover long fields, block lifetime, saturation, abandoning and
 * logging.
 */
#include "ResponseParser.h"

#include "Log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

// One read and what it should yield. Texts and blocks are compared as bytes; a block of
// nullopt means "none".
struct ReadString {
    std::string expected;
};
struct ReadInteger {
    std::int32_t expected;
};
struct ReadBool {
    bool expected;
};
struct ReadData {
    std::optional<std::string> expected;
};
struct ReadBytes {
    // Passed to nextBytes as it is; the table also uses negative and huge counts.
    std::int32_t count;
    std::string expected;
};
using Read = std::variant<ReadString, ReadInteger, ReadBool, ReadData, ReadBytes>;

struct Step {
    Read read;
    // Includes the separator even where the stream lacks it: "0|hello" has 7 bytes, yet the
    // position after "hello" is 8.
    std::int32_t posAfter;
};

struct Case {
    const char* name;
    std::string stream;
    // All steps share one parser, so each starts where the one before ended and their order
    // matters.
    std::vector<Step> steps;
};

// What one read yielded, in a comparable form.
struct Outcome {
    // NoBlock is a block that is absent, as opposed to a Block that is present but empty.
    enum Kind { Text, Number, Block, NoBlock } kind;
    std::string bytes;
    // Holds integers as read and flags as 0 or 1.
    std::int64_t number = 0;
    std::int32_t posBefore = 0;
    std::int32_t posAfter = 0;
};

// Makes one read and notes the position on both sides of it. The last branch stands for ReadBytes,
// so a new alternative in Read needs its own branch before it; otherwise std::get would throw
// there.
Outcome perform(ResponseParser& parser, const Read& read) {
    // The position is taken here, before a read moves it.
    Outcome out{Outcome::Text, {}, 0, parser.pos(), 0};
    if (std::holds_alternative<ReadString>(read)) {
        out.bytes = parser.nextString();
    } else if (std::holds_alternative<ReadInteger>(read)) {
        out.kind = Outcome::Number;
        out.number = parser.nextInteger();
    } else if (std::holds_alternative<ReadBool>(read)) {
        out.kind = Outcome::Number;
        // The bool becomes 0 or 1, so the flag "2" is recorded as 1.
        out.number = parser.nextBool();
    } else if (std::holds_alternative<ReadData>(read)) {
        auto block = parser.nextData();
        out.kind = block ? Outcome::Block : Outcome::NoBlock;
        if (block)
            out.bytes = std::string(block->string_view());
    } else {
        // nextBytes has no "none" result: a count of 0 or a read past the end gives an empty
        // block.
        out.kind = Outcome::Block;
        out.bytes = std::string(parser.nextBytes(std::get<ReadBytes>(read).count).string_view());
    }
    out.posAfter = parser.pos();
    return out;
}

// The type held by the read picks the comparison. Positions are left to the caller, because the
// expected position belongs to the Step and not to the read.
void expectMatches(const Read& read, const Outcome& out) {
    std::visit(
        [&](const auto& r) {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, ReadString>) {
                EXPECT_EQ(out.bytes, r.expected);
            } else if constexpr (std::is_same_v<T, ReadInteger>) {
                EXPECT_EQ(out.number, r.expected);
            } else if constexpr (std::is_same_v<T, ReadBool>) {
                EXPECT_EQ(out.number != 0, r.expected);
            } else if constexpr (std::is_same_v<T, ReadData>) {
                // A failed ASSERT returns from this lambda, so the bytes are compared just when
                // both sides agree that a block exists.
                ASSERT_EQ(out.kind == Outcome::Block, r.expected.has_value());
                if (r.expected) {
                    EXPECT_EQ(out.bytes, *r.expected);
                }
            } else {
                EXPECT_EQ(out.bytes, r.expected);
            }
        },
        read);
}

// Built on the first call and shared by both table tests. A new row is thereby also run on every
// cut of its stream.
const std::vector<Case>& cases() {
    // The number after each read is the position that follows it. In "3|a|cXnext|" the length
    // field ends at 2, the three bytes "a|c" end at 5, and one byte is skipped whatever it is,
    // here X, giving 6; "next|" then ends at 11. Missing data counts as well: "5|ab" yields "ab"
    // but moves to 2 + 5 + 1 = 8.
    static const std::vector<Case> table = {
        // Texts.
        {"text then integer then empty at end",
         "abc|12|",
         {{ReadString{"abc"}, 4}, {ReadInteger{12}, 7}, {ReadString{""}, 8}}},
        {"last field without separator",
         "0|hello",
         {{ReadInteger{0}, 2}, {ReadString{"hello"}, 8}}},
        {"two separators give two empty texts", "||", {{ReadString{""}, 1}, {ReadString{""}, 2}}},
        {"empty stream reads empty texts, one step each",
         "",
         {{ReadString{""}, 1}, {ReadString{""}, 2}, {ReadInteger{0}, 3}}},
        {"bytes above 127 are kept", "caf\xc3\xa9|", {{ReadString{"caf\xc3\xa9"}, 6}}},
        // Integers.
        {"leading blank and trailing letters", " 42abc|", {{ReadInteger{42}, 7}}},
        {"no digits reads 0", "abc|", {{ReadInteger{0}, 4}}},
        {"too large clamps up", "99999999999|", {{ReadInteger{2147483647}, 12}}},
        {"too small clamps down", "-99999999999|", {{ReadInteger{-2147483647 - 1}, 13}}},
        {"32-bit limits exactly",
         "2147483647|-2147483648|",
         {{ReadInteger{2147483647}, 11}, {ReadInteger{-2147483647 - 1}, 23}}},
        {"negative", "-7|", {{ReadInteger{-7}, 3}}},
        {"plus sign and white space", "\t\n +15|", {{ReadInteger{15}, 7}}},
        {"sign alone", "-|", {{ReadInteger{0}, 2}}},
        {"integer past the end", "", {{ReadInteger{0}, 1}}},
        // Flags.
        {"flag 2 is set", "2|", {{ReadBool{true}, 2}}},
        {"flag 0 is not set", "0|", {{ReadBool{false}, 2}}},
        {"empty flag is not set", "|", {{ReadBool{false}, 1}}},
        {"flag past the end", "", {{ReadBool{false}, 1}}},
        // Data blocks.
        {"data length 0 is none", "0|", {{ReadData{std::nullopt}, 2}}},
        {"negative data length is none", "-5|", {{ReadData{std::nullopt}, 3}}},
        {"data block may hold the separator",
         "3|a|cXnext|",
         {{ReadData{"a|c"}, 6}, {ReadString{"next"}, 11}}},
        {"data block past the end", "", {{ReadData{std::nullopt}, 1}}},
        {"data block cut short yields what is there", "5|ab", {{ReadData{"ab"}, 8}}},
        {"data length 2147483647 in a short reply",
         "2147483647|xy",
         {{ReadData{"xy"}, 2147483647}, {ReadString{""}, 2147483647}}},
        // Counted bytes.
        {"zero bytes still skip one", "Zrest|", {{ReadBytes{0, ""}, 1}, {ReadString{"rest"}, 6}}},
        {"counted bytes then a text", "ab|c|d|", {{ReadBytes{4, "ab|c"}, 5}, {ReadString{"d"}, 7}}},
        {"counted bytes past the end", "", {{ReadBytes{3, ""}, 4}}},
        {"counted bytes cut short", "ab", {{ReadBytes{5, "ab"}, 6}}},
        {"negative count reads as 0", "Xrest|", {{ReadBytes{-4, ""}, 1}, {ReadString{"rest"}, 6}}},
        {"huge count", "ab", {{ReadBytes{2147483647, "ab"}, 2147483647}}},
    };
    return table;
}

class ResponseParserTest : public ::testing::Test {
  protected:
    void SetUp() override { Log::setEnabled(false); }
    void TearDown() override { Log::setEnabled(true); }
};

TEST_F(ResponseParserTest, GrammarTable) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        ResponseParser parser(c.stream);
        EXPECT_EQ(parser.pos(), 0);
        EXPECT_EQ(parser.dataLength(), static_cast<std::int32_t>(c.stream.size()));
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("read " + std::to_string(i));
            const Outcome out = perform(parser, c.steps[i].read);
            expectMatches(c.steps[i].read, out);
            // Checked even for reads that yield nothing, since a wrong skip would shift the fields
            // that follow.
            EXPECT_EQ(out.posAfter, c.steps[i].posAfter);
        }
    }
}

// Every case again on the stream cut at each length: a read whose field (and its separator)
// lies wholly before the cut yields what it yields on the whole stream; a read the cut runs
// through yields a prefix of it (texts and blocks) and never anything from beyond the cut.
TEST_F(ResponseParserTest, GrammarTableOnEveryCut) {
    for (const Case& c : cases()) {
        ResponseParser whole(c.stream);
        std::vector<Outcome> full;
        // The outcomes on the complete stream, taken once per case, are what the cut streams are
        // measured against.
        for (const Step& step : c.steps)
            full.push_back(perform(whole, step.read));

        // Stops short of the full length, which the test above covers; a case with an empty stream
        // has no cuts.
        for (std::size_t cut = 0; cut < c.stream.size(); ++cut) {
            SCOPED_TRACE(std::string(c.name) + ", cut at " + std::to_string(cut));
            // A buffer of exactly the cut length, so the sanitizer sees any read beyond it.
            auto buffer = std::make_shared<const std::string>(c.stream.substr(0, cut));
            ResponseParser parser(buffer);
            for (std::size_t i = 0; i < c.steps.size(); ++i) {
                const Outcome out = perform(parser, c.steps[i].read);
                const Outcome& expected = full[i];
                // For "abc|12|" cut at 5, the first read ends at 4 and must match in full, while
                // the second ends at 7 and was cut through.
                if (expected.posAfter <= static_cast<std::int32_t>(cut)) {
                    EXPECT_EQ(out.kind, expected.kind) << "read " << i;
                    EXPECT_EQ(out.bytes, expected.bytes) << "read " << i;
                    EXPECT_EQ(out.number, expected.number) << "read " << i;
                    EXPECT_EQ(out.posAfter, expected.posAfter) << "read " << i;
                } else if (out.kind == Outcome::Text || out.kind == Outcome::Block) {
                    // Numbers are not compared here, because a shortened one may rightly differ:
                    // "12" cut to "1" reads as 1. An empty result counts as a prefix.
                    EXPECT_EQ(expected.bytes.compare(0, out.bytes.size(), out.bytes), 0)
                        << "read " << i << " yielded " << out.bytes;
                }
                EXPECT_GE(out.posAfter, out.posBefore) << "the position moved backwards";
            }
        }
    }
}

// The reader looks for separators 64 bytes at a time: fields of every length around that
// stretch, fields that start or end on its edges, separators inside a block it skips and a
// last field without separator must read exactly as a byte-by-byte search reads them.
TEST_F(ResponseParserTest, FieldsOfEveryLengthAcrossTheSearchWindow) {
    // Leads of 0 to 69 bytes in steps of 3 shift all later fields, so their edges fall on
    // different places in the 64-byte stretch.
    for (std::size_t lead = 0; lead < 70; lead += 3) {
        std::string stream(lead, 'p');
        stream += '|';
        std::vector<std::string> texts;
        for (std::size_t length : {0, 1, 15, 16, 17, 62, 63, 64, 65, 127, 128, 129, 300}) {
            // The letter depends on the length, 'l' for 63 and 'm' for 64, so a text from a
            // neighbouring field would not compare equal.
            texts.push_back(std::string(length, static_cast<char>('a' + length % 26)));
            stream += texts.back() + '|';
        }
        const std::string block(100, '|'); // a block of nothing but separators
        // The length alone can tell where this block ends. X is the byte skipped after it.
        stream += std::to_string(block.size()) + '|' + block + "Xafter|" + std::string(40, 'z');
        SCOPED_TRACE("lead " + std::to_string(lead));
        auto buffer = std::make_shared<const std::string>(stream);
        ResponseParser parser(buffer);
        EXPECT_EQ(parser.nextText(), std::string(lead, 'p'));
        for (const std::string& text : texts)
            EXPECT_EQ(parser.nextString(), text);
        const std::optional<Bytes> read = parser.nextData();
        ASSERT_TRUE(read);
        EXPECT_EQ(read->string_view(), block);
        EXPECT_EQ(parser.nextText(), "after");
        EXPECT_EQ(parser.nextText(), std::string(40, 'z')); // runs to the end of the data
        // One more than the size, as the last text has no separator but the step over one is still
        // counted.
        EXPECT_EQ(parser.pos(), static_cast<std::int32_t>(stream.size()) + 1);
        EXPECT_EQ(parser.nextText(), "");
    }
}

TEST_F(ResponseParserTest, BlocksShareTheReplyAndOutliveTheReader) {
    // The length is given because the data contains a zero byte, where a plain C string would end.
    auto buffer = std::make_shared<const std::string>("4|\x00\x01|\xff|tail|", 11);
    std::optional<Bytes> block;
    {
        // The inner scope destroys the parser while the block lives on.
        ResponseParser parser(buffer);
        block = parser.nextData();
    }
    // Gives up the test's own hold on the buffer, so from here on the block itself must keep the
    // bytes alive.
    buffer.reset();
    ASSERT_TRUE(block);
    ASSERT_EQ(block->size(), 4u);
    EXPECT_EQ(block->data()[0], 0x00);
    EXPECT_EQ(block->data()[2], '|');
    EXPECT_EQ(block->data()[3], 0xff);
    EXPECT_EQ(block->span().size(), 4u);
    // Equality goes by content: the copy has its own storage.
    EXPECT_EQ(*block, Bytes::copyOf(std::string_view("\x00\x01|\xff", 4)));
    EXPECT_FALSE(*block == Bytes::copyOf("abcd"));
    EXPECT_TRUE(Bytes().empty());
    EXPECT_EQ(Bytes(), Bytes::copyOf(""));
}

TEST_F(ResponseParserTest, PositionSaturatesInsteadOfWrapping) {
    ResponseParser parser(std::string("2147483647|"));
    parser.nextData(); // claims 2^31 - 1 bytes: the position pins at INT32_MAX
    EXPECT_EQ(parser.pos(), std::numeric_limits<std::int32_t>::max());
    // Two more reads from the pinned position must neither wrap it to a negative number nor move
    // it.
    parser.nextBytes(std::numeric_limits<std::int32_t>::max());
    parser.nextString();
    EXPECT_EQ(parser.pos(), std::numeric_limits<std::int32_t>::max());
    EXPECT_TRUE(parser.atEnd());
    EXPECT_EQ(parser.nextString(), "");
    // Stays at 0, although 11 bytes of data minus the position would be far below zero.
    EXPECT_EQ(parser.remaining(), 0);
}

TEST_F(ResponseParserTest, AbandonMakesEveryLaterFieldEmpty) {
    ResponseParser parser(std::string("1|2|3|"));
    EXPECT_EQ(parser.nextInteger(), 1);
    // The fields 2 and 3 are still in the data, but the next integer must read as 0, as it would
    // past the end.
    parser.abandon();
    EXPECT_TRUE(parser.atEnd());
    EXPECT_EQ(parser.nextInteger(), 0);
}

// Does without the fixture above, which switches the log off.
TEST(ResponseParserLog, WritesTheDiagnosticLines) {
    std::vector<std::string> lines;
    Log::setEnabled(true);
    Log::setSink([&](std::string_view line) { lines.emplace_back(line); });
    ResponseParser parser(std::string("ab|3|xyz|7|secret|"));
    parser.nextString();
    parser.nextData();
    parser.nextInteger();
    parser.nextSecretString();
    // Removed before the checks, because the sink refers to the local vector and must not outlive
    // it.
    Log::setSink({});
    // Four reads give five lines: nextData logs its length field as a text and then the block.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "PARSE STRING: ab");
    EXPECT_EQ(lines[1], "PARSE STRING: 3");
    // The logged position is the start of the block, after "ab|3|", not the position 9 that
    // follows the read.
    EXPECT_EQ(lines[2], "PARSE BYTES: 3 bytes read.  currently at 5, length is 18");
    EXPECT_EQ(lines[3], "PARSE STRING: 7");
    // The secret read still leaves a line, but its value must not appear in it.
    EXPECT_EQ(lines[4].find("secret"), std::string::npos) << lines[4];
}

} // namespace

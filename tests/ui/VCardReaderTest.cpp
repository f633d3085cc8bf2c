/*
 * Pins down what a vCard parser accepts and refuses by feeding it literal texts and comparing the
 * outcome. parse() hands back an optional error, the cards it read and a list of skipped cards,
 * and the tests tie the three together: an error comes with no cards, while a damaged card beside
 * a usable one goes to the skipped list and leaves the error unset. Table tests cover well-formed
 * and damaged input, and a loop with a fixed seed then mutates a valid card to check the same
 * rules on text nobody wrote by hand.
 */
#include "VCardReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
    const char* name;
    std::string text;
    std::string displayName;
    std::vector<std::string> emails;
    std::vector<std::string> phones;
};

// Strips the type labels so that a list compares directly with plain strings; order and duplicates
// are kept.
std::vector<std::string> values(const std::vector<VCardValue>& v) {
    std::vector<std::string> out;
    for (const auto& x : v)
        out.push_back(x.value);
    return out;
}

TEST(VCardReader, ReadsNamesAddressesAndNumbers) {
    // In the folded case the line break and exactly one blank go away: two spaces before
    // "Longname" leave one in the name, and the tab inside the address leaves nothing. With N
    // alone the display name is given name first, so "O\,Brien;Pat" becomes "Pat O,Brien". The
    // byte order mark is a literal of its own because the "be" of "begin" would otherwise be read
    // as more hex digits of the last escape.
    const Case cases[] = {
        {"3.0 with CRLF and TYPE lists",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane;;;\r\nFN:Jane Doe\r\n"
         "EMAIL;TYPE=INTERNET,HOME:jane@home.test\r\nEMAIL;TYPE=work:jane@work.test\r\n"
         "TEL;TYPE=CELL:(555) 123 4567\r\nTEL;TYPE=HOME;TYPE=VOICE:555-000-1111\r\nEND:VCARD\r\n",
         "Jane Doe",
         {"jane@home.test", "jane@work.test"},
         {"(555) 123 4567", "555-000-1111"}},
        {"4.0 with tel URI, PREF and groups",
         "BEGIN:VCARD\nVERSION:4.0\nFN:Ana\nitem1.EMAIL;PREF=1:ana@x.test\n"
         "TEL;VALUE=uri;TYPE=\"voice,cell\":tel:+1-555-555-0100\nEND:VCARD\n",
         "Ana",
         {"ana@x.test"},
         {"+1-555-555-0100"}},
        {"folded lines, both blanks",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bartholomew\r\n  "
         "Longname\r\nEMAIL:bart@exam\r\n\tple.test\r\nEND:VCARD\r\n",
         "Bartholomew Longname",
         {"bart@example.test"},
         {}},
        {"N only, escaped text",
         "BEGIN:VCARD\nVERSION:3.0\nN:O\\,Brien;Pat\nEND:VCARD\n",
         "Pat O,Brien",
         {},
         {}},
        {"lower-case names and a byte order mark",
         "\xEF\xBB\xBF"
         "begin:vcard\nversion:4.0\nfn:Low\nemail:low@x.test\nend:vcard",
         "Low",
         {"low@x.test"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VCardReader::Result r = VCardReader::parse(c.text);
        // The streamed part is evaluated only when the assertion fails, which is when the error
        // holds a value to dereference.
        ASSERT_FALSE(r.error) << *r.error;
        ASSERT_EQ(r.cards.size(), 1u);
        EXPECT_EQ(r.cards[0].displayName(), c.displayName);
        EXPECT_EQ(values(r.cards[0].emails), c.emails);
        EXPECT_EQ(values(r.cards[0].phones), c.phones);
    }
}

TEST(VCardReader, KeepsTypeLabels) {
    const auto r = VCardReader::parse(
        "BEGIN:VCARD\nVERSION:3.0\nFN:T\nTEL;TYPE=WORK,VOICE:1\nTEL;CELL:2\nEND:VCARD\n");
    ASSERT_FALSE(r.error);
    // Labels come back in lower case and in the order written; a bare CELL counts as a type just
    // as TYPE=CELL does.
    EXPECT_EQ(r.cards[0].phones[0].types, (std::vector<std::string>{"work", "voice"}));
    EXPECT_EQ(r.cards[0].phones[1].types, std::vector<std::string>{"cell"});
}

TEST(VCardReader, ReadsSeveralCardsInOneText) {
    const auto r = VCardReader::parse("BEGIN:VCARD\nVERSION:3.0\nFN:A\nEND:VCARD\n"
                                      "BEGIN:VCARD\nVERSION:4.0\nFN:B\nEND:VCARD\n");
    ASSERT_FALSE(r.error);
    ASSERT_EQ(r.cards.size(), 2u);
    EXPECT_EQ(r.cards[1].formattedName, "B");
}

TEST(VCardReader, RefusesDamagedText) {
    // None of these holds a second, usable card, so the whole parse must end in an error.
    const std::pair<const char*, std::string> damaged[] = {
        {"empty", ""},
        {"not a vcard", "hello world"},
        {"no END", "BEGIN:VCARD\nVERSION:3.0\nFN:A\n"},
        {"no VERSION", "BEGIN:VCARD\nFN:A\nEND:VCARD\n"},
        {"version 2.1", "BEGIN:VCARD\nVERSION:2.1\nFN:A\nEND:VCARD\n"},
        {"no name", "BEGIN:VCARD\nVERSION:3.0\nEMAIL:a@b.c\nEND:VCARD\n"},
        {"line without colon", "BEGIN:VCARD\nVERSION:3.0\nFN:A\ngarbage\nEND:VCARD\n"},
        {"nested", "BEGIN:VCARD\nVERSION:3.0\nBEGIN:VCARD\nEND:VCARD\n"},
        {"NUL byte", std::string("BEGIN:VCARD\nVERSION:3.0\nFN:A\0\nEND:VCARD\n", 36)},
        {"only text outside a card", "FN:B\nEMAIL:b@x.test\n"},
    };
    for (const auto& [name, text] : damaged) {
        SCOPED_TRACE(name);
        const auto r = VCardReader::parse(text);
        EXPECT_TRUE(r.error);
        EXPECT_TRUE(r.cards.empty());
    }
}

// One card the reader cannot use costs that card only.
TEST(VCardReader, SkipsACardItCannotUseAndReadsTheOthers) {
    const std::string good = "BEGIN:VCARD\nVERSION:3.0\nFN:Good\nEND:VCARD\n";
    // The card without END has to be closed by the BEGIN of the card after it, otherwise the last
    // good card would be swallowed too.
    const std::pair<const char*, std::string> bad[] = {
        {"version 2.1", "BEGIN:VCARD\nVERSION:2.1\nN:Old;Style\nTEL;HOME:1\nEND:VCARD\n"},
        {"no VERSION", "BEGIN:VCARD\nFN:A\nEND:VCARD\n"},
        {"no name", "BEGIN:VCARD\nVERSION:3.0\nEMAIL:a@b.c\nEND:VCARD\n"},
        {"line without colon", "BEGIN:VCARD\nVERSION:3.0\nFN:A\ngarbage\nEND:VCARD\n"},
        {"another component inside", "BEGIN:VCARD\nVERSION:3.0\nFN:A\nBEGIN:VEVENT\n"
                                     "END:VEVENT\nEND:VCARD\n"},
        {"no END before the next card", "BEGIN:VCARD\nVERSION:3.0\nFN:A\n"},
        {"text between cards", "NOTE:stray\n"},
    };
    for (const auto& [name, text] : bad) {
        SCOPED_TRACE(name);
        const auto r = VCardReader::parse(good + text + good);
        ASSERT_FALSE(r.error) << *r.error;
        ASSERT_EQ(r.cards.size(), 2u);
        EXPECT_EQ(r.cards[0].formattedName, "Good");
        EXPECT_EQ(r.cards[1].formattedName, "Good");
        // Stray text between cards is passed over without an entry, since no card was lost.
        EXPECT_EQ(r.skipped.size(), std::string_view(name) == "text between cards" ? 0u : 1u);
    }
    const auto r = VCardReader::parse(good + std::string(bad[0].second));
    ASSERT_EQ(r.skipped.size(), 1u);
    EXPECT_EQ(r.skipped[0], "line 5: unsupported VERSION 2.1");
}

TEST(VCardReader, UnfoldJoinsContinuationLinesOnly) {
    // CRLF comes out as a plain LF, and the blank that marks a continuation is dropped with the
    // break before it.
    EXPECT_EQ(VCardReader::unfold("A:1\r\n 2\nB:3\n\t4\r\nC:5"), "A:12\nB:34\nC:5");
    // An empty line does not begin with a blank, so it joins nothing and stays.
    EXPECT_EQ(VCardReader::unfold("A:1\n\nB:2"), "A:1\n\nB:2");
}

} // namespace

namespace {

// Damaged and random text never crashes the reader, reads past its input or yields a card
// without a name: mutations of a valid card (bytes flipped, cut, duplicated) and plain noise.
TEST(VCardReader, SurvivesMutatedAndRandomText) {
    // The starting text packs in a group, a quoted parameter, a URI value, a fold, escapes and a
    // lone backslash at a line's end, so that small edits land near each of these.
    const std::string valid = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane;;;\r\nFN:Jane\r\n  Doe\r\n"
                              "item1.EMAIL;TYPE=\"home,pref\":jane@x.test\r\n"
                              "TEL;VALUE=uri:tel:+1-555\r\nNOTE:a\\,b\\nc\\\r\nEND:VCARD\r\n";
    // A fixed seed gives the same sequence of numbers on each run, so a failure can be repeated.
    std::uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods; dropping eight of them
        // matters because the results are used modulo small numbers.
        return state >> 8;
    };
    const char alphabet[] = "BEGIN:VCARD\r\n;:=,\"\\ \t.ENDFNTELVERSION3.04.0\0\xff";
    for (int i = 0; i < 20000; ++i) {
        std::string text = valid;
        const int edits = 1 + static_cast<int>(next() % 6);
        // A cut at position 0 empties the text, and the modulo below would then divide by zero.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const std::size_t at = next() % text.size();
            switch (next() % 4) {
            case 0:
                // The size less one leaves out the closing NUL but keeps the one written inside
                // the literal.
                text[at] = alphabet[next() % (sizeof alphabet - 1)];
                break;
            case 1:
                text.erase(at, 1 + next() % 8);
                break;
            case 2:
                // substr returns a copy, so inserting into the same string is fine.
                text.insert(at, text.substr(next() % text.size(), 1 + next() % 16));
                break;
            case 3:
                text.resize(at);
                break;
            }
        }
        if (i % 10 == 0) { // plain noise too
            // This may grow or shrink the text, down to nothing; the loop then overwrites what is
            // there.
            text.resize(next() % 64);
            for (auto& c : text)
                c = static_cast<char>(next());
        }
        const VCardReader::Result r = VCardReader::parse(text);
        if (r.error) {
            EXPECT_TRUE(r.cards.empty());
            continue;
        }
        for (const VCard& card : r.cards)
            EXPECT_FALSE(card.displayName().empty()) << text;
    }
}

} // namespace

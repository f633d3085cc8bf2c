/*
 * Turns vCard text into cards in one pass over its lines. VCardReader::parse refuses text with a
 * NUL byte, drops a byte order mark, joins folded lines with unfold and hands the non-blank lines
 * to parseLine, which separates the name, the type labels and the raw value. At most one card is
 * open at a time: BEGIN:VCARD opens it, property lines fill it, and END:VCARD moves it to the
 * result or records why it was left out. Values stay escaped until the property is known, because
 * N has to be split at its separators before its escapes are undone.
 */
#include "VCardReader.h"

#include <algorithm>
#include <cctype>

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    // std::tolower is undefined for negative arguments, and bytes above 0x7F are negative where
    // char is signed, hence the cast.
    for (auto& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Strips only spaces and tabs, so a line break that unescape produced at either end stays. Blank
// input gives an empty string, since the second loop stops at b.
std::string trim(std::string_view s) {
    const auto* b = s.begin();
    const auto* e = s.end();
    while (b != e && (*b == ' ' || *b == '\t'))
        ++b;
    while (e != b && (e[-1] == ' ' || e[-1] == '\t'))
        --e;
    return std::string(b, e);
}

/// Text values: \n and \N are line breaks, \, \; and \\ stand for themselves.
std::string unescape(std::string_view v) {
    std::string out;
    out.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is. Any escaped
        // character but n and N just loses its backslash.
        if (v[i] == '\\' && i + 1 < v.size()) {
            const char n = v[++i];
            out.push_back(n == 'n' || n == 'N' ? '\n' : n);
        } else {
            out.push_back(v[i]);
        }
    }
    return out;
}

/// Splits at unescaped `sep`.
std::vector<std::string_view> split(std::string_view v, char sep) {
    // The parts are views into v and still hold their escapes, so the caller unescapes them
    // afterwards. Empty text gives one empty part, which is why callers may take the first part
    // without a check.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        // Steps over the escaped character too, so an escaped separator does not end a part.
        if (v[i] == '\\') {
            ++i;
        } else if (v[i] == sep) {
            parts.push_back(v.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(v.substr(start));
    return parts;
}

// A content line taken apart by parseLine. `value` is a view into the text that was parsed,
// neither trimmed nor unescaped, and must not outlive that text.
struct Line {
    std::string name;               // upper case, group removed
    std::vector<std::string> types; // lower case
    bool uriValue = false;
    std::string_view value;
};

/// The value starts at the first ':' outside a quoted parameter value.
std::optional<Line> parseLine(std::string_view raw) {
    bool quoted = false;
    std::size_t colon = std::string_view::npos;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '"')
            quoted = !quoted;
        else if (raw[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon == std::string_view::npos)
        return std::nullopt;
    Line line;
    line.value = raw.substr(colon + 1);
    // As a worked case, `item1.TEL;TYPE="cell,voice";PREF=1:12` gives the name TEL, the labels
    // cell, voice and pref, and the value 12.
    std::vector<std::string_view> head = split(raw.substr(0, colon), ';');
    std::string_view name = head.front();
    if (auto dot = name.find('.'); dot != std::string_view::npos)
        name = name.substr(dot + 1); // "item1.EMAIL"
    if (name.empty())
        return std::nullopt;
    for (char c : name)
        line.name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    for (std::size_t i = 1; i < head.size(); ++i) {
        std::string_view param = head[i];
        const auto eq = param.find('=');
        // A parameter without '=' is a bare label, as in `TEL;HOME:12`, and is treated as if it
        // read TYPE=HOME.
        const std::string key =
            eq == std::string_view::npos ? "TYPE" : std::string(param.substr(0, eq));
        std::string_view values = eq == std::string_view::npos ? param : param.substr(eq + 1);
        if (equalsNoCase(key, "TYPE")) {
            for (std::string_view t : split(values, ',')) {
                std::string type = lower(trim(t));
                // A quoted list is split straight through its quotes, which leaves one on the
                // first and one on the last label; they are removed here.
                type.erase(std::remove(type.begin(), type.end(), '"'), type.end());
                if (!type.empty())
                    line.types.push_back(type);
            }
        } else if (equalsNoCase(key, "VALUE")) {
            line.uriValue = equalsNoCase(trim(values), "uri");
        } else if (equalsNoCase(key, "PREF")) {
            // The preference's rank is dropped: PREF=1 and PREF=50 both become the label that
            // TYPE=pref gives.
            line.types.push_back("pref");
        }
    }
    return line;
}

} // namespace

std::string VCard::displayName() const {
    if (!formattedName.empty())
        return formattedName;
    // Given name first, with a space only when both exist: "Ann" and "Lee" give "Ann Lee", a
    // family name alone gives "Lee".
    std::string name = givenName;
    if (!familyName.empty())
        name += (name.empty() ? "" : " ") + familyName;
    if (!name.empty())
        return name;
    if (!emails.empty())
        return emails.front().value;
    if (!phones.empty())
        return phones.front().value;
    return {};
}

namespace VCardReader {

std::string unfold(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            std::size_t next = i + 1;
            // CR LF counts as one break; a lone CR or a lone LF counts as one as well. Breaks that
            // are kept come out as '\n', the only one parse looks for.
            if (c == '\r' && next < text.size() && text[next] == '\n')
                ++next;
            if (next < text.size() && (text[next] == ' ' || text[next] == '\t')) {
                i = next; // drop the break and the one folding blank
                continue;
            }
            out.push_back('\n');
            // The loop's own increment then lands on the first character after the break.
            i = next - 1;
            continue;
        }
        out.push_back(c);
    }
    return out;
}

Result parse(std::string_view text) {
    Result result;
    if (text.find('\0') != std::string_view::npos) {
        result.error = "line 1: NUL byte";
        return result;
    }
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
        text.remove_prefix(3); // byte order mark

    // A card the reader cannot use is skipped alone: the cards around it are read as usual.
    std::optional<std::string> firstFault;
    // Formats a fault and remembers the first one, which becomes the error if the text yields no
    // card.
    auto note = [&](std::size_t lineNo, const std::string& why) {
        std::string fault = "line " + std::to_string(lineNo) + ": " + why;
        if (!firstFault)
            firstFault = fault;
        return fault;
    };
    // The lines and their values are views into this string, so it has to live until the loop is
    // done.
    const std::string unfolded = unfold(text);
    std::optional<VCard> card;
    // The first fault in a card stands. The card stays open after it, so that its remaining lines
    // are not taken for text between cards.
    std::optional<std::string> cardFault; // why the open card will be skipped
    std::size_t lineNo = 0;
    std::size_t begin = 0;
    std::size_t cardLine = 0;
    auto skipCard = [&](const std::string& why) {
        // `why` may refer to the text held by cardFault, so it has to be used before the resets
        // below.
        result.skipped.push_back(note(cardLine, why));
        card.reset();
        cardFault.reset();
    };
    // With no final line break, `begin` ends up one past the size and the loop stops. Text that
    // ends in a break gives one last empty line, which is skipped as blank.
    while (begin <= unfolded.size()) {
        std::size_t end = unfolded.find('\n', begin);
        if (end == std::string::npos)
            end = unfolded.size();
        const std::string_view raw = std::string_view(unfolded).substr(begin, end - begin);
        begin = end + 1;
        ++lineNo;
        if (trim(raw).empty())
            continue;
        const std::optional<Line> line = parseLine(raw);
        if (!line) {
            if (!card)
                note(lineNo, "text outside BEGIN:VCARD ... END:VCARD");
            else if (!cardFault)
                cardFault = "line " + std::to_string(lineNo) + " has no ':'";
            continue;
        }
        const std::string value = trim(line->value);
        if (line->name == "BEGIN" && equalsNoCase(value, "VCARD")) {
            // A new BEGIN:VCARD closes the open card as unfinished and starts afresh, so a missing
            // END costs only the card that lacks it.
            if (card)
                skipCard("card without END:VCARD");
            card.emplace();
            cardLine = lineNo;
            continue;
        }
        if (!card) {
            // Between cards: not part of any contact.
            note(lineNo, "text outside BEGIN:VCARD ... END:VCARD");
            continue;
        }
        if (line->name == "BEGIN") {
            if (!cardFault)
                cardFault = "BEGIN of something else than a VCARD inside a card";
            continue;
        }
        if (line->name == "END") {
            if (!equalsNoCase(value, "VCARD")) {
                if (!cardFault)
                    cardFault = "END of something else than a VCARD";
                continue;
            }
            // The checks wait for END because VERSION and the name may stand anywhere in the card.
            // A fault met on the way takes precedence over both.
            if (cardFault)
                skipCard(*cardFault);
            else if (card->version != "3.0" && card->version != "4.0")
                skipCard(card->version.empty() ? "card without VERSION"
                                               : "unsupported VERSION " + card->version);
            else if (card->formattedName.empty() && card->givenName.empty() &&
                     card->familyName.empty())
                skipCard("card without FN or N");
            else {
                result.cards.push_back(std::move(*card));
                card.reset();
            }
            continue;
        }
        if (line->name == "VERSION") {
            card->version = value;
        } else if (line->name == "FN") {
            card->formattedName = trim(unescape(line->value));
        } else if (line->name == "N") {
            // Split first, unescape second: `N:Lee\;Roy;Ann` gives the family name "Lee;Roy" and
            // the given name "Ann". Components after the second are not used.
            const auto parts = split(line->value, ';');
            card->familyName = trim(unescape(parts[0]));
            if (parts.size() > 1)
                card->givenName = trim(unescape(parts[1]));
        } else if (line->name == "UID") {
            card->uid = value;
        } else if (line->name == "EMAIL") {
            std::string v = trim(unescape(line->value));
            if (!v.empty())
                card->emails.push_back(VCardValue{std::move(v), line->types});
        } else if (line->name == "TEL") {
            // A value marked VALUE=uri is not escaped text, so its backslashes are left alone. The
            // "tel:" prefix goes whether or not the line was marked so.
            std::string v = trim(line->uriValue ? line->value : unescape(line->value));
            if (v.size() > 4 && equalsNoCase(std::string_view(v).substr(0, 4), "tel:"))
                v.erase(0, 4);
            if (!v.empty())
                card->phones.push_back(VCardValue{std::move(v), line->types});
        }
    }
    if (card)
        skipCard("card without END:VCARD");
    // With at least one card, faults between cards are dropped and only `skipped` reports. Without
    // one, the first fault alone is reported, or a fixed message when there was nothing but blank
    // lines.
    if (result.cards.empty()) {
        result.skipped.clear();
        result.error = firstFault.value_or("line 1: no BEGIN:VCARD");
    }
    return result;
}

} // namespace VCardReader

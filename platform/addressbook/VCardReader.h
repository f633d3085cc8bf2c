#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// One value of a contact property that may repeat (EMAIL, TEL), with its TYPE labels in
/// lower case ("home", "work", "cell", ...).
struct VCardValue {
    std::string value;
    std::vector<std::string> types;
};

/// The parts of a contact the address book uses.
struct VCard {
    std::string version; ///< "3.0" or "4.0"
    std::string uid;
    std::string formattedName;      ///< FN
    std::string familyName;         ///< N, first component
    std::string givenName;          ///< N, second component
    std::vector<VCardValue> emails; ///< in file order
    std::vector<VCardValue> phones; ///< in file order; "tel:" URIs as their number

    /// FN, else the given and family names, else the first address or number.
    std::string displayName() const;
};

/// Reads vCard 3.0 and 4.0 text (RFC 2426, RFC 6350): folded lines, property groups, TYPE
/// parameters in both spellings, escaped values, several cards in one text. No Qt, no
/// allocation beyond the input's size, so it can be fuzzed.
namespace VCardReader {

struct Result {
    std::vector<VCard> cards;
    /// The cards left out, each as the line it began on and why ("line 7: unsupported VERSION
    /// 2.1"); the cards around them are read as usual.
    std::vector<std::string> skipped;
    /// Set when the text gives no card at all; `cards` and `skipped` are then empty. Names the
    /// first fault and its line.
    std::optional<std::string> error;
};

/// Parses the whole text. A card the reader cannot use (a missing or unsupported VERSION, no
/// name, a line without a ':', no END:VCARD, another component inside it) is skipped alone;
/// text between cards is ignored. A text holding a NUL byte, or none that gives a card, fails
/// as a whole.
Result parse(std::string_view text);

/// Undoes line folding: a line break followed by a space or tab joins the lines.
std::string unfold(std::string_view text);

} // namespace VCardReader

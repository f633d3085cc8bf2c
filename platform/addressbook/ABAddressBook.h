#pragma once

#include "VCardReader.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

/// The address book: a directory of vCard files, one contact per ".vcf" (the vdir
/// convention), read in full when loaded. No Qt.

using ABPropertyID = std::int32_t;
using ABMultiValueIdentifier = std::int32_t;
using ABRecordID = std::int32_t;

inline constexpr ABPropertyID kABPersonFirstNameProperty = 0;
inline constexpr ABPropertyID kABPersonLastNameProperty = 1;
inline constexpr ABPropertyID kABPersonCompositeNameProperty = 2;
inline constexpr ABPropertyID kABPersonPhoneProperty = 3;
inline constexpr ABPropertyID kABPersonEmailProperty = 4;
inline constexpr ABMultiValueIdentifier kABMultiValueInvalidIdentifier = -1;

/// A property with several values (the e-mail addresses, the phone numbers), each with a label
/// and an identifier that stays the same for the life of the loaded record.
class ABMultiValue {
  public:
    struct Entry {
        ABMultiValueIdentifier identifier;
        std::string label; ///< first TYPE label, "" when none
        std::string value;
    };

    explicit ABMultiValue(std::vector<Entry> entries = {}) : entries_(std::move(entries)) {}

    int count() const { return static_cast<int>(entries_.size()); }
    const std::vector<Entry>& entries() const { return entries_; }
    /// -1 when no value has that identifier.
    int indexForIdentifier(ABMultiValueIdentifier identifier) const;
    std::optional<std::string> valueAtIndex(int index) const;
    ABMultiValueIdentifier identifierAtIndex(int index) const;

  private:
    std::vector<Entry> entries_;
};

/// One contact.
class ABPerson {
  public:
    ABPerson(ABRecordID recordID, VCard card, std::filesystem::path file);

    ABRecordID recordID() const { return recordID_; }
    std::string compositeName() const { return card_.displayName(); }
    const VCard& card() const { return card_; }
    const std::filesystem::path& file() const { return file_; }
    const ABMultiValue& emails() const { return emails_; }
    const ABMultiValue& phones() const { return phones_; }

  private:
    ABRecordID recordID_;
    VCard card_;
    std::filesystem::path file_;
    ABMultiValue emails_;
    ABMultiValue phones_;
};

using ABRecordRef = std::shared_ptr<const ABPerson>;

/// A property's value: none, a text (names) or a multi-value (e-mail, phone).
using ABPropertyValue = std::variant<std::monostate, std::string, ABMultiValue>;
ABPropertyValue ABRecordCopyValue(const ABPerson& person, ABPropertyID property);
int ABMultiValueGetIndexForIdentifier(const ABMultiValue& values,
                                      ABMultiValueIdentifier identifier);
std::optional<std::string> ABMultiValueCopyValueAtIndex(const ABMultiValue& values, int index);

class ABAddressBook {
  public:
    /// The most one file may hold; a larger one is skipped.
    static constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t(1) << 20;
    /// The most all files together may hold: the files (in name order) past it are not read.
    static constexpr std::uintmax_t kMaxTotalBytes = std::uintmax_t(16) << 20;
    /// The most contacts the book holds: the contacts past it are left out.
    static constexpr std::size_t kMaxContacts = 20000;

    /// Reads every ".vcf" file of the directory (not its subdirectories), in name order, up to
    /// the caps above. A file that gives no card, one larger than kMaxFileBytes or one that
    /// cannot be read is skipped with a diagnostic line; a card the reader cannot use is left
    /// out alone (one line per file says how many). People are sorted by name
    /// (case-insensitively), then by file name.
    static ABAddressBook load(const std::filesystem::path& directory);
    /// The user's address book: contactsDirectory().
    static ABAddressBook create() { return load(contactsDirectory()); }

    /// $XDG_DATA_HOME/contacts (default ~/.local/share/contacts), or the redirection.
    static std::filesystem::path contactsDirectory();
    /// Points the address book elsewhere (tests); nullopt restores the default.
    static void redirectContactsDirectory(std::optional<std::filesystem::path> directory);

    const std::vector<ABRecordRef>& people() const { return people_; }
    ABRecordRef personWithRecordID(ABRecordID id) const;
    /// Files skipped while loading, with why.
    const std::vector<std::string>& skipped() const { return skipped_; }

  private:
    std::vector<ABRecordRef> people_;
    std::vector<std::string> skipped_;
};

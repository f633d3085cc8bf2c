/*
 * Turns a directory of vCard files into a list of people sorted by name, and answers lookups of
 * their names, phones and emails. load() lists and sorts the files, reads and parses them one by
 * one within size and count limits, then sorts the cards by folded name and numbers them. A bad
 * file is logged and noted in skipped_ while the rest still load. The directory override is the
 * one piece of shared state, kept under a mutex.
 */
#include "ABAddressBook.h"

#include "Log.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>

namespace {

std::mutex redirectMutex;
std::optional<std::filesystem::path> redirected;

// Identifiers are positions from 0. The label is the first type that says something about the
// place or kind: "internet", "home" gives "home", while "pref" alone leaves it empty.
ABMultiValue multiValue(const std::vector<VCardValue>& values) {
    std::vector<ABMultiValue::Entry> entries;
    ABMultiValueIdentifier id = 0;
    for (const auto& v : values) {
        std::string label;
        for (const auto& t : v.types)
            if (t != "pref" && t != "internet" && t != "voice") {
                label = t;
                break;
            }
        entries.push_back(ABMultiValue::Entry{id++, label, v.value});
    }
    return ABMultiValue(std::move(entries));
}

// Works byte by byte. The cast matters because std::tolower is undefined for negative values,
// which the bytes of UTF-8 letters are where char is signed.
std::string foldCase(std::string s) {
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

// The -1 for an unknown identifier can go straight to valueAtIndex(), which answers nullopt for
// it.
int ABMultiValue::indexForIdentifier(ABMultiValueIdentifier identifier) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].identifier == identifier)
            return static_cast<int>(i);
    return -1;
}

std::optional<std::string> ABMultiValue::valueAtIndex(int index) const {
    if (index < 0 || index >= count())
        return std::nullopt;
    return entries_[index].value;
}

ABMultiValueIdentifier ABMultiValue::identifierAtIndex(int index) const {
    if (index < 0 || index >= count())
        return kABMultiValueInvalidIdentifier;
    return entries_[index].identifier;
}

// The lists are built from the member card_, since the parameter has been moved from by then;
// card_ must therefore stay declared before emails_ and phones_.
ABPerson::ABPerson(ABRecordID recordID, VCard card, std::filesystem::path file)
    : recordID_(recordID), card_(std::move(card)), file_(std::move(file)),
      emails_(multiValue(card_.emails)), phones_(multiValue(card_.phones)) {}

ABPropertyValue ABRecordCopyValue(const ABPerson& person, ABPropertyID property) {
    switch (property) {
    case kABPersonFirstNameProperty:
        return person.card().givenName;
    case kABPersonLastNameProperty:
        return person.card().familyName;
    case kABPersonCompositeNameProperty:
        return person.compositeName();
    case kABPersonPhoneProperty:
        return person.phones();
    case kABPersonEmailProperty:
        return person.emails();
    default:
        return std::monostate{};
    }
}

int ABMultiValueGetIndexForIdentifier(const ABMultiValue& values,
                                      ABMultiValueIdentifier identifier) {
    return values.indexForIdentifier(identifier);
}

std::optional<std::string> ABMultiValueCopyValueAtIndex(const ABMultiValue& values, int index) {
    return values.valueAtIndex(index);
}

// An override wins, then XDG_DATA_HOME if absolute (a relative one is ignored), then HOME. With
// HOME unset or empty the result is /.local/share/contacts.
std::filesystem::path ABAddressBook::contactsDirectory() {
    {
        std::lock_guard lock(redirectMutex);
        if (redirected)
            return *redirected;
    }
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        return std::filesystem::path(data) / "contacts";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/") / ".local/share/contacts";
}

// Passing nullopt brings back the lookup from the environment.
void ABAddressBook::redirectContactsDirectory(std::optional<std::filesystem::path> directory) {
    std::lock_guard lock(redirectMutex);
    redirected = std::move(directory);
}

ABAddressBook ABAddressBook::load(const std::filesystem::path& directory) {
    ABAddressBook book;
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (std::filesystem::directory_iterator it(directory, ec), end; !ec && it != end;
         it.increment(ec)) {
        const auto& path = it->path();
        // The match is case-sensitive, so "a.VCF" is passed over.
        if (path.extension() == ".vcf" && it->is_regular_file(ec))
            files.push_back(path);
    }
    // A missing directory just means an empty book. After any other error, the files listed so far
    // are still loaded.
    if (ec && ec != std::errc::no_such_file_or_directory)
        QLOG_ERROR("address book: cannot list %s: %s", directory.c_str(), ec.message().c_str());
    // Listing order is unspecified; sorting makes it repeatable which files fall within the limits
    // and how equal names are ordered.
    std::sort(files.begin(), files.end());

    struct Loaded {
        VCard card;
        std::filesystem::path file;
        std::string key; // the name folded, to sort by
    };
    std::vector<Loaded> loaded;
    auto skip = [&book](const std::filesystem::path& file, const std::string& why) {
        QLOG_ERROR("address book: skipping %s: %s", file.c_str(), why.c_str());
        book.skipped_.push_back(file.filename().string() + ": " + why);
    };
    std::uintmax_t totalBytes = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& file = files[i];
        const auto size = std::filesystem::file_size(file, ec);
        if (ec) {
            skip(file, ec.message());
            continue;
        }
        if (size > kMaxFileBytes) {
            skip(file, "larger than 1 MiB");
            continue;
        }
        // Past either cap the rest is left unread, in one line rather than one per file.
        const bool full = loaded.size() >= kMaxContacts;
        // Stopping at i = 7 of 10 files reports 3 not read, the current one included.
        if (full || totalBytes + size > kMaxTotalBytes) {
            const std::string why =
                std::to_string(files.size() - i) + " files not read: the address book holds " +
                (full ? "the most contacts it shows (" + std::to_string(kMaxContacts) + ")"
                      : "the most it reads (16 MiB)");
            QLOG_ERROR("address book: %s", why.c_str());
            book.skipped_.push_back(why);
            break;
        }
        std::ifstream in(file, std::ios::binary);
        std::string text(static_cast<std::size_t>(size), '\0');
        in.read(text.data(), static_cast<std::streamsize>(size));
        // A file that shrank since it was measured ends in eof and is accepted; one that did not
        // open fails without eof and is skipped.
        if (in.bad() || (!in && !in.eof())) {
            skip(file, "cannot be read");
            continue;
        }
        // Cuts off the zero padding left when fewer bytes arrived than were measured.
        text.resize(static_cast<std::size_t>(in.gcount()));
        totalBytes += text.size();
        VCardReader::Result result = VCardReader::parse(text);
        if (result.error) {
            skip(file, *result.error);
            continue;
        }
        // No continue here: the cards that did parse are still added.
        if (!result.skipped.empty())
            skip(file, std::to_string(result.skipped.size()) +
                           (result.skipped.size() == 1 ? " card" : " cards") +
                           " left out, the rest read (" + result.skipped.front() +
                           (result.skipped.size() > 1 ? ", ..." : "") + ")");
        for (auto& card : result.cards) {
            if (loaded.size() >= kMaxContacts)
                break;
            // Made before the card is moved away on the next line.
            std::string key = foldCase(card.displayName());
            loaded.push_back(Loaded{std::move(card), file, std::move(key)});
        }
    }
    // Stable, so equal names keep the order of file path, then of place in the file.
    std::stable_sort(loaded.begin(), loaded.end(),
                     [](const Loaded& a, const Loaded& b) { return a.key < b.key; });
    // Identifiers follow the sorted order and hold for this load only: with Anna 1 and Zoe 2,
    // adding Bob makes Zoe 3 next time.
    ABRecordID id = 1;
    book.people_.reserve(loaded.size());
    for (auto& l : loaded)
        book.people_.push_back(
            std::make_shared<ABPerson>(id++, std::move(l.card), std::move(l.file)));
    return book;
}

ABRecordRef ABAddressBook::personWithRecordID(ABRecordID id) const {
    for (const auto& p : people_)
        if (p->recordID() == id)
            return p;
    return nullptr;
}

/*
 * Checks how an address book is loaded from a directory of vCard files and how its values are then
 * looked up. Each test writes its own files into a temporary directory, loads the book from there
 * and compares the people found with what was written. Where cards or files are to be left out, a
 * log sink collects the diagnostics during the load and is taken away before the checks, as it
 * refers to a local list.
 */
#include "ABAddressBook.h"

#include "Log.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

class AddressBookTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's files.
        // Within a process the tests share the name, so TearDown must empty the place for the next
        // one.
        dir = std::filesystem::temp_directory_path() /
              ("quilloras-contacts-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    void write(const std::string& name, const std::string& text) {
        // The stream is a temporary, closed at the end of the statement, so the text is on disk
        // before a test calls load().
        std::ofstream(dir / name) << text;
    }
    std::filesystem::path dir;
};

TEST_F(AddressBookTest, LoadsEveryCardSortedByNameAndSkipsDamagedFilesWithADiagnostic) {
    write("b.vcf", "BEGIN:VCARD\nVERSION:3.0\nFN:bob\nTEL:1\nEND:VCARD\n");
    write("a.vcf",
          "BEGIN:VCARD\nVERSION:4.0\nFN:Alice\nEMAIL:alice@x.test\nEMAIL:a2@x.test\nEND:VCARD\n");
    // No END line, so the card is damaged and its file must be reported. The text file and the
    // directory below are passed over without a line, which is why just one diagnostic is
    // expected.
    write("broken.vcf", "BEGIN:VCARD\nVERSION:3.0\nFN:Half");
    write("notes.txt", "BEGIN:VCARD\nVERSION:3.0\nFN:Not a contact file\nEND:VCARD\n");
    std::filesystem::create_directories(dir / "sub.vcf");
    std::vector<std::string> lines;
    Log::setSink([&](std::string_view l) { lines.emplace_back(l); });
    const ABAddressBook book = ABAddressBook::load(dir);
    // Removed before the first ASSERT: a failed one returns from the test, and the sink would be
    // left pointing at a list that is gone.
    Log::setSink({});

    ASSERT_EQ(book.people().size(), 2u);
    EXPECT_EQ(book.people()[0]->compositeName(), "Alice");
    EXPECT_EQ(book.people()[1]->compositeName(), "bob");
    ASSERT_EQ(book.skipped().size(), 1u);
    EXPECT_NE(book.skipped()[0].find("broken.vcf"), std::string::npos);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("broken.vcf"), std::string::npos);
    EXPECT_EQ(book.personWithRecordID(book.people()[1]->recordID()), book.people()[1]);
}

// A card the reader does not understand is left out alone: the other cards of its file show.
TEST_F(AddressBookTest, AnUnreadableCardIsLeftOutAloneAndItsFileStillRead) {
    write("export.vcf", "BEGIN:VCARD\nVERSION:3.0\nFN:Ann\nEND:VCARD\n"
                        "BEGIN:VCARD\nVERSION:2.1\nN:Old;Style\nTEL;HOME:1\nEND:VCARD\n"
                        "BEGIN:VCARD\nVERSION:4.0\nFN:Bob\nEMAIL:bob@x.test\nEND:VCARD\n");
    std::vector<std::string> lines;
    Log::setSink([&](std::string_view l) { lines.emplace_back(l); });
    const ABAddressBook book = ABAddressBook::load(dir);
    Log::setSink({});
    ASSERT_EQ(book.people().size(), 2u);
    EXPECT_EQ(book.people()[0]->compositeName(), "Ann");
    EXPECT_EQ(book.people()[1]->compositeName(), "Bob");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("export.vcf: 1 card left out, the rest read (line 5: unsupported "
                            "VERSION 2.1)"),
              std::string::npos)
        << lines[0];
}

// Past the caps the rest is not read, with one line saying so: no file larger than 1 MiB, no
// more than 16 MiB in all, no more than 20,000 contacts.
TEST_F(AddressBookTest, CapsPerFileAndInTotalBoundWhatIsRead) {
    const std::string card = "BEGIN:VCARD\nVERSION:3.0\nFN:x\nEND:VCARD\n";
    // 20 files of just under 1 MiB, each full of contacts: 16 of them fit the total.
    std::string big;
    // A card is 39 bytes, so a file holds 983,040 / 39 = 25,206 of them, more than the 20,000
    // contacts allowed. The first file alone fills the book, which leaves 19 of the 20 unread.
    while (big.size() + card.size() <= ABAddressBook::kMaxFileBytes - 64 * 1024)
        big += card;
    for (int i = 0; i < 20; ++i)
        write("f" + std::to_string(100 + i) + ".vcf", big);
    // One byte over the limit. It gets a line of its own and is not among the 19.
    write("a-over.vcf", std::string(ABAddressBook::kMaxFileBytes + 1, 'x'));
    std::vector<std::string> lines;
    Log::setSink([&](std::string_view l) { lines.emplace_back(l); });
    const ABAddressBook book = ABAddressBook::load(dir);
    Log::setSink({});
    EXPECT_EQ(book.people().size(), ABAddressBook::kMaxContacts);
    ASSERT_EQ(lines.size(), 2u) << "one line for the oversized file, one for the rest";
    EXPECT_NE(lines[0].find("a-over.vcf: larger than 1 MiB"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("19 files not read: the address book holds the most contacts it "
                            "shows (20000)"),
              std::string::npos)
        << lines[1];

    // The total bytes hold too, with contacts to spare.
    std::filesystem::remove_all(dir);
    // The directory itself was removed with its files, and write() does not create it.
    std::filesystem::create_directories(dir);
    std::string padded = card;
    // One contact padded to 1,048,421 bytes, 155 under the file limit. Sixteen such files make
    // 16,774,736 bytes and fit into 16 MiB (16,777,216); a seventeenth does not, so 4 of 20 stay
    // unread.
    padded.insert(padded.find("END:"),
                  "NOTE:" + std::string(ABAddressBook::kMaxFileBytes - 200, 'n') + "\n");
    for (int i = 0; i < 20; ++i)
        write("p" + std::to_string(100 + i) + ".vcf", padded);
    lines.clear();
    Log::setSink([&](std::string_view l) { lines.emplace_back(l); });
    const ABAddressBook padding = ABAddressBook::load(dir);
    Log::setSink({});
    EXPECT_EQ(padding.people().size(), 16u);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("4 files not read: the address book holds the most it reads (16 MiB)"),
              std::string::npos)
        << lines[0];
}

TEST_F(AddressBookTest, ValuesAreReachedByPropertyAndIdentifier) {
    write("c.vcf",
          "BEGIN:VCARD\nVERSION:3.0\nN:Cruz;Carla\nFN:Carla Cruz\nEMAIL;TYPE=work:c@w.test\n"
          "EMAIL:c@h.test\nTEL;TYPE=cell:(555) 123 4567\nEND:VCARD\n");
    const ABAddressBook book = ABAddressBook::load(dir);
    ASSERT_EQ(book.people().size(), 1u);
    const ABPerson& carla = *book.people()[0];
    const auto emails = std::get<ABMultiValue>(ABRecordCopyValue(carla, kABPersonEmailProperty));
    ASSERT_EQ(emails.count(), 2);
    // An identifier is not an index: it has to be turned back into one before a value can be
    // fetched.
    const int index = ABMultiValueGetIndexForIdentifier(emails, emails.identifierAtIndex(1));
    EXPECT_EQ(ABMultiValueCopyValueAtIndex(emails, index), "c@h.test");
    EXPECT_EQ(emails.entries()[0].label, "work");
    // An unknown identifier gives -1, and index -1 gives no value, so a failed lookup can be
    // passed straight on.
    EXPECT_EQ(ABMultiValueGetIndexForIdentifier(emails, 77), -1);
    EXPECT_EQ(ABMultiValueCopyValueAtIndex(emails, -1), std::nullopt);
    const auto phones = std::get<ABMultiValue>(ABRecordCopyValue(carla, kABPersonPhoneProperty));
    EXPECT_EQ(phones.valueAtIndex(0), "(555) 123 4567");
    EXPECT_EQ(std::get<std::string>(ABRecordCopyValue(carla, kABPersonFirstNameProperty)), "Carla");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(ABRecordCopyValue(carla, 99)));
}

TEST_F(AddressBookTest, ContactsDirectoryFollowsXdgDataHomeAndTheRedirection) {
    // The redirection is shared by the whole process and wins over the environment, so it is
    // cleared first and again at the end.
    ABAddressBook::redirectContactsDirectory(std::nullopt);
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied because setenv may invalidate the pointer that getenv returned; afterwards that
    // pointer is only compared with null.
    const std::string saved = old ? old : "";
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    // EXPECT and not ASSERT, so that a failure still reaches the lines that restore the
    // environment.
    EXPECT_EQ(ABAddressBook::contactsDirectory(), dir / "contacts");
    ABAddressBook::redirectContactsDirectory(dir / "elsewhere");
    EXPECT_EQ(ABAddressBook::contactsDirectory(), dir / "elsewhere");
    ABAddressBook::redirectContactsDirectory(std::nullopt);
    if (old)
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
    EXPECT_TRUE(ABAddressBook::load(dir / "missing").people().empty());
}

} // namespace

/*
 * Checks the settings store and the small files beside it. A shared instance takes its settings
 * from a property list file, and values sent by the server are laid over them in memory only.
 * Subscriber ID, email address and sender name are separate values: a setter changes the one in
 * memory, and explicit save and load calls move it to and from its own file. Instance and settings
 * path are shared by the whole process, so a test that needs a fresh read resets the instance and
 * then asks for it again.
 */
#include "Properties.h"

#include "ProtocolTestSupport.h"

#include "Files.h"

#include <fstream>
#include <sys/stat.h>

namespace {

using PropertiesTest = ProtocolTest;

// Binary mode puts the bytes on disk exactly as given, and the stream is closed on return, so a
// following load sees them all. No directories are created; the parent must exist.
void writeFile(const std::filesystem::path& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

std::string readFile(const std::filesystem::path& path) {
    // The marker keeps a missing file apart from an empty one, which reads as "".
    return Files::readAll(path).value_or("<missing>");
}

unsigned mode(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    // Drops the file type and keeps the nine permission bits: 0100600 for a regular file becomes
    // 0600.
    return info.st_mode & 0777;
}

TEST_F(PropertiesTest, ShippedSettingsPointAtTheReferenceServer) {
    auto& store = Properties::sharedInstance();
    EXPECT_EQ(&store, &Properties::sharedInstance());
    EXPECT_EQ(store.propertiesFile().filename(), "WallpaperRingtoneBaseProperties.plist");
    EXPECT_EQ(store.propertyForKey("104"), "http://127.0.0.1:8642/catalogue");
    EXPECT_EQ(store.propertyForKey("uploadserver"), "http://127.0.0.1:8642/upload");
    // For these keys only their presence is checked, so their shipped values can change without
    // touching the test.
    for (const char* key : {"100", "101", "102", "103", "InitialXib", "isZorbingApp",
                            "shareFromAddress", "shareEmailMessage", "helpPageBaseUrl"})
        EXPECT_TRUE(store.propertyForKey(key)) << key;
    EXPECT_FALSE(store.propertyForKey("no such key"));
}

// All values are handed out as text: a true flag becomes "1" and the integer 42 becomes "42". An
// array has no such form, so its key counts as absent. The file replaces the shipped one entirely,
// which is why "uploadserver" is missing.
TEST_F(PropertiesTest, ReplacementSettingsFileWithNumbersAndFlags) {
    const auto path = dir_ / "settings.plist";
    writeFile(path, R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>104</key><string>http://example.test/c</string>
<key>isZorbingApp</key><true/>
<key>count</key><integer>42</integer>
<key>list</key><array><string>x</string></array>
</dict></plist>)");
    Properties::setPropertiesFilePath(path);
    auto& store = Properties::sharedInstance();
    EXPECT_EQ(store.propertiesFile(), path);
    EXPECT_EQ(store.propertyForKey("104"), "http://example.test/c");
    EXPECT_EQ(store.propertyForKey("isZorbingApp"), "1");
    EXPECT_EQ(store.propertyForKey("count"), "42");
    EXPECT_FALSE(store.propertyForKey("list"));
    EXPECT_FALSE(store.propertyForKey("uploadserver"));
}

TEST_F(PropertiesTest, MissingOrBrokenSettingsFileLeavesNoSettings) {
    const auto broken = dir_ / "broken.plist";
    writeFile(broken, "<plist><dict><key>104</key>");
    const auto array = dir_ / "array.plist";
    // Well-formed, but its top level is an array where the store needs a dictionary.
    writeFile(array, R"(<?xml version="1.0"?><plist version="1.0"><array/></plist>)");
    for (const auto& path : {dir_ / "missing.plist", broken, array}) {
        SCOPED_TRACE(path.filename().string());
        // Without the reset, the instance made for the previous path could answer for this one.
        Properties::resetSharedInstance();
        Properties::setPropertiesFilePath(path);
        EXPECT_TRUE(Properties::sharedInstance().properties().empty());
    }
}

TEST_F(PropertiesTest, ServerValuesWinForTheRunOnly) {
    auto& store = Properties::sharedInstance();
    // A copy, so it keeps the values from the file while the store changes below.
    const auto shipped = store.properties();
    store.updatePropertiesFrom({});
    EXPECT_EQ(store.properties(), shipped);
    store.updatePropertiesFrom({{"104", "http://other/"}, {"new", "v"}});
    EXPECT_EQ(store.propertyForKey("104"), "http://other/");
    EXPECT_EQ(store.propertyForKey("new"), "v");
    EXPECT_EQ(store.propertyForKey("uploadserver"), shipped.at("uploadserver"));
    // The next run starts from the shipped file again.
    Properties::resetSharedInstance();
    // Fetched anew, because store refers to the instance from before the reset.
    EXPECT_EQ(Properties::sharedInstance().propertyForKey("104"), shipped.at("104"));
}

TEST_F(PropertiesTest, SubscriberIdFile) {
    auto& store = Properties::sharedInstance();
    store.loadSubscriberId();
    EXPECT_FALSE(store.subscriberId()); // fresh install

    EXPECT_TRUE(store.saveSubscriberId()); // absent: writes nothing
    EXPECT_FALSE(std::filesystem::exists(store.subscriberFile()));

    store.setSubscriberId("77");
    ASSERT_TRUE(store.saveSubscriberId());
    EXPECT_EQ(store.subscriberFile(), dir_ / "documents" / "subscriberid");
    EXPECT_EQ(readFile(store.subscriberFile()), "77");
    EXPECT_EQ(mode(store.subscriberFile()), 0600u);

    // Emptying the value in memory first means that the "77" below can only come from the file.
    // The tests for the other values do the same.
    store.setSubscriberId(std::nullopt);
    store.loadSubscriberId();
    EXPECT_EQ(store.subscriberId(), "77");

    // An empty ID is not the same as an absent one when saving: it is written, as an empty file.
    // Loading that file then replaces the "" in memory by no value.
    store.setSubscriberId("");
    ASSERT_TRUE(store.saveSubscriberId());
    EXPECT_EQ(readFile(store.subscriberFile()), "");
    store.loadSubscriberId();
    EXPECT_FALSE(store.subscriberId()); // an empty file is no id
}

TEST_F(PropertiesTest, EmailFile) {
    auto& store = Properties::sharedInstance();
    store.loadEmailAddress();
    EXPECT_FALSE(store.emailAddress());

    store.setEmailAddress("first@example.test");
    ASSERT_TRUE(store.saveEmailAddress());
    store.setEmailAddress("second@example.test");
    // The second save replaces the first address instead of adding to it.
    ASSERT_TRUE(store.saveEmailAddress());
    EXPECT_EQ(store.emailFile(), dir_ / "documents" / "emailFile.txt");
    EXPECT_EQ(readFile(store.emailFile()), "second@example.test");
    EXPECT_EQ(mode(store.emailFile()), 0600u);

    store.setEmailAddress(std::nullopt);
    store.loadEmailAddress();
    EXPECT_EQ(store.emailAddress(), "second@example.test");

    store.setEmailAddress(std::nullopt);
    // Saving an absent address removes the file, so the old address can't come back with a later
    // load.
    EXPECT_TRUE(store.saveEmailAddress());
    EXPECT_FALSE(std::filesystem::exists(store.emailFile()));
    store.deleteEmailFile(); // missing is fine
}

TEST_F(PropertiesTest, SenderNameFileHoldsAnyNameInUtf8AndNothingElse) {
    // In the refused rows, C0 AF would be "/" spelled in two bytes, ED A0 80 is U+D800, F4 90 80
    // 80 is U+110000, one past the last code point, and C2 85 is the control character U+0085.
    struct Case {
        const char* what;
        std::string bytes;
        bool kept;
    } cases[] = {
        {"ASCII", "Ann's brother", true},
        {"Latin", "Zo\xc3\xab M\xc3\xbcller", true},
        {"CJK and emoji", "\xe6\x9d\x8e\xe9\x9b\xb7 \xf0\x9f\x8e\xb5", true},
        {"a stray byte", "Zo\xeb", false},
        {"cut off in a character", "Zo\xc3", false},
        {"overlong slash", "a\xc0\xaf", false},
        {"a surrogate", "\xed\xa0\x80", false},
        {"past the last code point", "\xf4\x90\x80\x80", false},
        {"a line break", "Ann\nBob", false},
        {"a C1 control", "Ann\xc2\x85", false},
    };
    auto& store = Properties::sharedInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(store.senderFile(), c.bytes);
        // Starts from no value, so a refused file can't pass or fail because of the name from the
        // row before.
        store.setSenderName(std::nullopt);
        store.loadSenderName();
        EXPECT_EQ(store.senderName(), c.kept ? std::optional<std::string>(c.bytes) : std::nullopt);
    }
    // What is saved is read back.
    store.setSenderName("Zo\xc3\xab");
    ASSERT_TRUE(store.saveSenderName());
    store.setSenderName(std::nullopt);
    store.loadSenderName();
    EXPECT_EQ(store.senderName(), "Zo\xc3\xab");
}

// The own address is read back as the prompt saves it: printable UTF-8 within 320 bytes; a
// file that would add recipients to a gift (written before addresses were checked) is not.
TEST_F(PropertiesTest, TheOwnAddressReadsBackAsSavedAndNeverNamesSeveralRecipients) {
    // The limit counts bytes including the "@": 300 + 1 + 19 = 320 is kept, 300 + 1 + 20 = 321 is
    // not. The row with several recipients contains "|", the field separator of the protocol.
    struct Case {
        const char* what;
        std::string bytes;
        bool kept;
    } cases[] = {
        {"ASCII", "ann@example.org", true},
        {"UTF-8",
         "zo\xc3\xab@b\xc3\xbc"
         "cher.example",
         true},
        {"320 bytes", std::string(300, 'a') + "@" + std::string(19, 'b'), true},
        {"several recipients", "alice@x|0|bob@y|0|carol@z", false},
        {"a line break", "ann@example.org\nbob@example.org", false},
        {"a stray byte", "zo\xeb@example.org", false},
        {"321 bytes", std::string(300, 'a') + "@" + std::string(20, 'b'), false},
    };
    auto& store = Properties::sharedInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(store.emailFile(), c.bytes);
        store.setEmailAddress(std::nullopt);
        store.loadEmailAddress();
        EXPECT_EQ(store.emailAddress(),
                  c.kept ? std::optional<std::string>(c.bytes) : std::nullopt);
        // Saving and loading must agree on what is valid: an address that loads has to survive
        // being saved and loaded again.
        if (c.kept) {
            ASSERT_TRUE(store.saveEmailAddress());
            store.setEmailAddress(std::nullopt);
            store.loadEmailAddress();
            EXPECT_EQ(store.emailAddress(), c.bytes) << "saved, but not read back";
        }
    }
}

TEST_F(PropertiesTest, FailedWriteKeepsTheValueForTheRun) {
    auto& store = Properties::sharedInstance();
    // A file can't be written over a directory, so the save fails whatever permissions the test
    // runs with.
    std::filesystem::create_directories(store.subscriberFile()); // a directory in the way
    store.setSubscriberId("77");
    EXPECT_FALSE(store.saveSubscriberId());
    // A failed save reports false but leaves the ID in memory, usable until the instance goes.
    EXPECT_EQ(store.subscriberId(), "77");
    EXPECT_TRUE(std::filesystem::is_directory(store.subscriberFile()));
}

TEST_F(PropertiesTest, SubscriberIdNeverReachesTheLog) {
    auto& log = captureLog();
    auto& store = Properties::sharedInstance();
    // A distinctive text, so that finding it in a log line can only mean the ID was written there.
    store.setSubscriberId("s3cr3t-id");
    store.saveSubscriberId();
    store.loadSubscriberId();
    for (const std::string& line : log)
        EXPECT_EQ(line.find("s3cr3t-id"), std::string::npos) << line;
}

} // namespace

/*
 * Checks that the device identifier is 32 lower-case hexadecimal digits, stays the same between
 * calls and, in its stored form, lives in a file in the documents directory. Each test redirects
 * that directory to a temporary one first and resets it at the end.
 */
#include "DeviceIdentifier.h"
#include "Directories.h"
#include "Files.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using testsupport::modeOf;
using testsupport::TempDir;

namespace {

bool looksLikeAnIdentifier(const std::string& id) {
    return id.size() == 32 && std::all_of(id.begin(), id.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

} // namespace

TEST(DeviceIdentifier, IsStableAndNeverTheMachineId) {
    TempDir docs;
    Directories::redirect(docs.path(), std::nullopt);
    std::string id = DeviceIdentifier::uniqueIdentifier();
    EXPECT_TRUE(looksLikeAnIdentifier(id)) << id;
    EXPECT_EQ(DeviceIdentifier::uniqueIdentifier(), id);
    // Skipped where the machine has no such file; the search also finds an identifier that is only
    // part of it.
    if (auto machine = Files::readAll("/etc/machine-id")) {
        EXPECT_EQ(machine->find(id), std::string::npos);
    }
    Directories::reset();
}

TEST(DeviceIdentifier, StoredIdentifierIsMadeOnceAndKeptPrivate) {
    TempDir docs, other;
    Directories::redirect(docs.path(), std::nullopt);
    std::string id = DeviceIdentifier::storedIdentifier();
    EXPECT_TRUE(looksLikeAnIdentifier(id)) << id;
    EXPECT_EQ(DeviceIdentifier::storedIdentifier(), id);
    EXPECT_EQ(Files::readAll(docs / "deviceid"), id + "\n");
    EXPECT_EQ(modeOf(docs / "deviceid"), 0600u);

    // A damaged file is replaced by a fresh, well-formed identifier.
    ASSERT_TRUE(Files::writeAtomically(docs / "deviceid", "../../etc\n"));
    std::string replaced = DeviceIdentifier::storedIdentifier();
    EXPECT_TRUE(looksLikeAnIdentifier(replaced));
    EXPECT_EQ(Files::readAll(docs / "deviceid"), replaced + "\n");

    Directories::redirect(other.path(), std::nullopt);
    // Another documents directory must give another identifier, so the value can be neither cached
    // in the process nor derived from the machine alone.
    EXPECT_NE(DeviceIdentifier::storedIdentifier(), replaced);
    Directories::reset();
}

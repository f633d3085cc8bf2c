/*
 * Checks that a file is written as a whole or not at all, and that reading reports a missing file
 * as nothing. Each test works in its own temporary directory. The failures are real ones, brought
 * about by directory permissions, a file size limit and a missing parent, and afterwards the old
 * content must still be there.
 */
#include "Files.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::modeOf;
using testsupport::TempDir;

namespace {

// The iterator leaves out "." and "..", so a directory holding just the written file counts as 1.
std::size_t entriesIn(const fs::path& dir) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

} // namespace

TEST(Files, WriteAtomicallyCreatesAndReplacesWithTheGivenMode) {
    TempDir dir;
    const fs::path file = dir / "state";
    // The explicit length keeps the NUL in the second place; without it the string would be "a".
    const std::string binary("a\0b|c\n", 6);
    ASSERT_TRUE(Files::writeAtomically(file, binary));
    EXPECT_EQ(Files::readAll(file), binary);
    EXPECT_EQ(modeOf(file), 0600u);

    ::chmod(file.c_str(), 0644);
    // The file has mode 0644 at this point, so ending at 0640 shows that the mode comes from the
    // argument and not from the file replaced.
    ASSERT_TRUE(Files::writeAtomically(
        file, "new", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read));
    EXPECT_EQ(Files::readAll(file), "new");
    EXPECT_EQ(modeOf(file), 0640u);

    ASSERT_TRUE(Files::writeAtomically(file, ""));
    EXPECT_EQ(Files::readAll(file), "");
    // No temporary file is left beside it.
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(Files, FailedWriteLeavesTheOldContent) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only directories";
    TempDir dir;
    const fs::path file = dir / "state";
    ASSERT_TRUE(Files::writeAtomically(file, "old"));
    ::chmod(dir.path().c_str(), 0500);
    // Mode 0500 lets the directory be searched but allows no new entry in it.
    const auto written =
        Files::writeAtomically(file, "new", fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_FALSE(written);
    EXPECT_FALSE(written.error().empty());
    ::chmod(dir.path().c_str(), 0700);
    EXPECT_EQ(Files::readAll(file), "old");
}

TEST(Files, WriteFailingHalfwayLeavesTheOldContentAndNoTemporary) {
    TempDir dir;
    const fs::path file = dir / "state";
    ASSERT_TRUE(Files::writeAtomically(file, "old"));

    // A file size limit makes the write fail part way, even for root.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit return an
    // error instead.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Lowering just the soft limit lets the process raise it again below. Of the 65536 bytes, 4096
    // at most fit.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto written = Files::writeAtomically(file, std::string(65536, 'x'),
                                                fs::perms::owner_read | fs::perms::owner_write);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Limit and signal are put back before the assertions, since a failed ASSERT returns from the
    // test at once.
    std::signal(SIGXFSZ, previous);

    ASSERT_FALSE(written);
    EXPECT_NE(written.error().find("cannot write"), std::string::npos) << written.error();
    EXPECT_EQ(Files::readAll(file), "old");
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(Files, WriteIntoMissingDirectoryFailsWithAReason) {
    TempDir dir;
    const auto written = Files::writeAtomically(dir / "no/such/file", "x",
                                                fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_FALSE(written);
    EXPECT_FALSE(written.error().empty());
}

TEST(Files, ReadAllOfMissingFileOrDirectoryIsNothing) {
    TempDir dir;
    EXPECT_FALSE(Files::readAll(dir / "missing"));
    EXPECT_FALSE(Files::readAll(dir.path()));
}

/*
 * Checks how the documents, temporary and pictures directories are chosen, from an explicit
 * redirection, the XDG variables or HOME, and which modes they get. The choice outlives a single
 * test, so the fixture resets it before and after each one.
 */
#include "Directories.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using testsupport::modeOf;
using testsupport::ScopedEnv;
using testsupport::TempDir;

class DirectoriesTest : public ::testing::Test {
protected:
    void SetUp() override { Directories::reset(); }
    void TearDown() override { Directories::reset(); }
    // Destroyed after TearDown() has run, so the redirection is dropped before its target goes
    // away.
    TempDir root;
};

TEST_F(DirectoriesTest, RedirectedDirectoriesAreCreatedPrivate) {
    Directories::redirect(root / "docs", root / "nested/tmp", root / "album");
    EXPECT_EQ(Directories::documents(), root / "docs");
    EXPECT_EQ(Directories::temporary(), root / "nested/tmp");
    EXPECT_EQ(Directories::pictures(), root / "album");
    EXPECT_EQ(modeOf(root / "docs"), 0700u);
    EXPECT_EQ(modeOf(root / "nested/tmp"), 0700u);
    // Only existence is checked here: the album, unlike the other two, is not required to be
    // private.
    EXPECT_TRUE(fs::is_directory(root / "album"));

    // nullopt keeps the current choice.
    Directories::redirect(std::nullopt, root / "tmp2");
    EXPECT_EQ(Directories::documents(), root / "docs");
    EXPECT_EQ(Directories::temporary(), root / "tmp2");
}

TEST_F(DirectoriesTest, ExistingDirectoryOpenToOthersIsMadePrivate) {
    fs::create_directory(root / "docs");
    ::chmod((root / "docs").c_str(), 0777);
    Directories::redirect(root / "docs", std::nullopt);
    // Called for its effect alone: the mode must be right once the directory has been asked for.
    Directories::documents();
    EXPECT_EQ(modeOf(root / "docs"), 0700u);
}

TEST_F(DirectoriesTest, DocumentsFollowXdgDataHomeElseHome) {
    ScopedEnv home("HOME", (root / "home").string());
    {
        ScopedEnv data("XDG_DATA_HOME", (root / "data").string());
        EXPECT_EQ(Directories::documents(), root / "data/quilloras");
        EXPECT_EQ(modeOf(root / "data/quilloras"), 0700u);
    }
    // A relative XDG value is not a base directory and is ignored.
    ScopedEnv data("XDG_DATA_HOME", "relative/data");
    // With the XDG value ignored, the HOME set at the top decides.
    EXPECT_EQ(Directories::documents(), root / "home/.local/share/quilloras");
}

TEST_F(DirectoriesTest, TemporaryPrefersTheRuntimeDirectory) {
    // Owner-only, as the XDG base directory specification demands of a runtime directory.
    fs::create_directory(root / "run");
    ::chmod((root / "run").c_str(), 0700);
    ScopedEnv runtime("XDG_RUNTIME_DIR", (root / "run").string());
    EXPECT_EQ(Directories::temporary(), root / "run/quilloras");
    EXPECT_EQ(modeOf(root / "run/quilloras"), 0700u);
}

TEST_F(DirectoriesTest, TemporaryWithoutRuntimeDirectoryIsAPrivateUnpredictableDirectory) {
    // The named directory does not exist, so the choice has to fall back to TMPDIR.
    ScopedEnv runtime("XDG_RUNTIME_DIR", (root / "missing").string());
    ScopedEnv tmp("TMPDIR", root.path().string());
    fs::path first = Directories::temporary();
    EXPECT_EQ(first.parent_path(), root.path());
    // A fixed name in a shared temporary directory could already belong to another user.
    EXPECT_NE(first.filename(), "quilloras");
    EXPECT_EQ(modeOf(first), 0700u);
    // Made once per process, not per call.
    EXPECT_EQ(Directories::temporary(), first);
}

TEST_F(DirectoriesTest, PicturesComeFromUserDirsFile) {
    ScopedEnv home("HOME", (root / "home").string());
    ScopedEnv config("XDG_CONFIG_HOME", (root / "config").string());
    EXPECT_EQ(Directories::pictures(), root / "home/Pictures");

    fs::create_directories(root / "config");
    // The stream is a temporary: it is flushed and closed at the end of this statement, before
    // pictures() reads the file.
    std::ofstream(root / "config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                     "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                     "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    EXPECT_EQ(Directories::pictures(), root / "home/Bilder");
    EXPECT_TRUE(fs::is_directory(root / "home/Bilder"));

    // Opening truncates the earlier content. The new value must show at once, so an earlier answer
    // may not be kept.
    std::ofstream(root / "config/user-dirs.dirs")
        << "XDG_PICTURES_DIR=\"" << (root / "elsewhere").string() << "\"\n";
    EXPECT_EQ(Directories::pictures(), root / "elsewhere");
}

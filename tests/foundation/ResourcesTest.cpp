/*
 * Checks where resources are looked up: in the source tree by default, or in a redirected
 * directory and its subfolders, by bare file name. The redirect is static state that outlives a
 * test, so both tests set it before asking and leave it unset.
 */
#include "Resources.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using testsupport::TempDir;

TEST(Resources, DefaultsToTheSourceTreeWhenNotInstalled) {
    Resources::redirect(std::nullopt);
    EXPECT_EQ(Resources::directory(), fs::path(QUILLORAS_RESOURCES_DIR));
}

TEST(Resources, PathForSearchesTheDirectoryAndItsSubfolders) {
    TempDir root;
    const fs::path dir = root / "res";
    for (const char* sub : {"images", "sounds", "layouts"})
        fs::create_directories(dir / sub);
    std::ofstream(dir / "Settings.plist") << "x";
    std::ofstream(dir / "images/back.png") << "x";
    std::ofstream(dir / "sounds/boing.wav") << "x";
    std::ofstream(dir / "layouts/ListView.ui") << "x";
    // This file must exist, or the refusal of "../outside-secret" below would prove nothing.
    std::ofstream(root / "outside-secret") << "x";
    Resources::redirect(dir);

    EXPECT_EQ(Resources::pathFor("Settings.plist"), dir / "Settings.plist");
    EXPECT_EQ(Resources::pathFor("back.png"), dir / "images/back.png");
    EXPECT_EQ(Resources::pathFor("boing.wav"), dir / "sounds/boing.wav");
    EXPECT_EQ(Resources::pathFor("ListView.ui"), dir / "layouts/ListView.ui");
    EXPECT_EQ(Resources::pathFor("missing.png"), std::nullopt);
    // Subfolders themselves are not files.
    EXPECT_EQ(Resources::pathFor("images"), std::nullopt);

    // Names may come from the server: nothing may reach outside the resources.
    for (const char* bad : {"", ".", "..", "../outside-secret", "images/back.png", "/etc/passwd",
                            "..outside-secret"}) {
        SCOPED_TRACE(bad);
        // "images/back.png" is refused although that file exists, because only bare names are
        // accepted.
        EXPECT_EQ(Resources::pathFor(bad), std::nullopt);
    }
    // The temporary directory is about to vanish, so the redirect must not outlast it.
    Resources::redirect(std::nullopt);
}

/*
 * Checks that saving to the photo album creates new files in the requested format, spares existing
 * ones and refuses data that is not a picture. The fixture redirects Directories into a temporary
 * root, so the saves land in its Pictures folder and are deleted with it. Tests save a small
 * generated image or raw bytes, then examine the returned path and the files on disk.
 */
#include "PhotoAlbum.h"
#include "UiTestSupport.h"

#include "Directories.h"

#include <QBuffer>
#include <QImageReader>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace {

class PhotoAlbumTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UiTest::application();
        root = std::filesystem::temp_directory_path() /
               ("quilloras-album-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root);
        Directories::redirect(root / "docs", root / "tmp", root / "Pictures");
    }
    void TearDown() override {
        Directories::reset();
        std::filesystem::remove_all(root);
    }
    static UIImage picture() {
        // Width and height differ, so swapped dimensions would show up in the size check.
        QImage image(32, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        return UIImage(image);
    }
    std::filesystem::path root;
};

TEST_F(PhotoAlbumTest, WritesNewFilesInTheFormatOfTheExtensionAndNeverOverwrites) {
    // A set drops duplicates, so a size of 3 after three saves proves three different paths.
    std::set<std::filesystem::path> written;
    for (int i = 0; i < 3; ++i) {
        auto path = UIImageWriteToSavedPhotosAlbum(picture(), ".png");
        ASSERT_TRUE(path);
        EXPECT_EQ(path->parent_path(), root / "Pictures");
        written.insert(*path);
    }
    EXPECT_EQ(written.size(), 3u) << "each save is a file of its own";

    const auto jpg = UIImageWriteToSavedPhotosAlbum(picture(), ".jpg");
    ASSERT_TRUE(jpg);
    EXPECT_EQ(jpg->extension(), ".jpg");
    // Reads the file back, because the extension alone proves nothing: PNG data under a .jpg name
    // would not be reported as "jpeg".
    QImageReader reader(QString::fromStdString(jpg->string()));
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_EQ(reader.size(), QSize(32, 48));
}

TEST_F(PhotoAlbumTest, KeepsAFileOfTheUsersThatHasTheNameItWouldPick) {
    // Fill the name of this second (and the next) with files of the user's.
    const auto first = UIImageWriteToSavedPhotosAlbum(picture(), ".png");
    ASSERT_TRUE(first);
    // Replaces the saved picture with text, which makes any later overwrite easy to detect.
    std::ofstream(*first) << "the user's own";
    const auto second = UIImageWriteToSavedPhotosAlbum(picture(), ".png");
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first);
    std::ifstream in(*first);
    std::string kept((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(kept, "the user's own");
}

TEST_F(PhotoAlbumTest, RefusesAPictureThatDoesNotDecode) {
    const std::uint8_t garbage[] = {0x89, 'P', 'N', 'G', 0, 1, 2, 3};
    EXPECT_FALSE(UIImageWriteToSavedPhotosAlbum(std::span<const std::uint8_t>(garbage), ".png"));
    EXPECT_FALSE(UIImageWriteToSavedPhotosAlbum(UIImage(), ".jpg"));
    // A refusal must leave no file behind. The folder may not exist at all, and that is tested
    // first because is_empty() throws on a missing path.
    EXPECT_FALSE(std::filesystem::exists(root / "Pictures") &&
                 !std::filesystem::is_empty(root / "Pictures"));

    // The counterpart to the refusals: a real PNG, encoded in memory, is accepted by the same byte
    // overload.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture().image().save(&buffer, "PNG");
    const auto fromBytes = UIImageWriteToSavedPhotosAlbum(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size()), ".png");
    EXPECT_TRUE(fromBytes);
}

} // namespace

#include "DrawnPictureCache.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<const std::string> bytes(std::size_t n, char c = 'x') {
    return std::make_shared<const std::string>(n, c);
}

TEST(DrawnPictureCache, HoldsAtMostItsBytesAndDropsTheLeastRecentlyUsed) {
    DrawnPictureCache cache(3 * (1000 + 1 + 64)); // three entries of 1000 bytes, one-letter keys
    cache.insert("a", bytes(1000, 'a'));
    cache.insert("b", bytes(1000, 'b'));
    cache.insert("c", bytes(1000, 'c'));
    ASSERT_TRUE(cache.find("a")) << "a is now the most recently used";
    cache.insert("d", bytes(1000, 'd'));
    EXPECT_FALSE(cache.find("b"));
    EXPECT_EQ(*cache.find("a"), std::string(1000, 'a'));
    EXPECT_TRUE(cache.find("c"));
    EXPECT_TRUE(cache.find("d"));
    EXPECT_LE(cache.bytes(), 3u * 1065);

    // The same key again replaces its bytes; a picture larger than the cache is not kept and
    // pushes nothing out.
    cache.insert("a", bytes(10, 'z'));
    EXPECT_EQ(*cache.find("a"), std::string(10, 'z'));
    cache.insert("huge", bytes(10'000));
    EXPECT_FALSE(cache.find("huge"));
    EXPECT_EQ(cache.size(), 3u);

    cache.setMaxBytes(1100);
    EXPECT_LE(cache.bytes(), 1100u);
    EXPECT_TRUE(cache.find("a")) << "the most recently used stays";
    cache.setMaxBytes(0);
    EXPECT_EQ(cache.size(), 0u);
    cache.insert("a", bytes(1));
    EXPECT_FALSE(cache.find("a")) << "a cache of 0 bytes keeps nothing";
}

} // namespace

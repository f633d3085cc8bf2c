#include "SubMenuItemResponse.h"

#include "ImageMenuItem.h"
#include "ToneMenuItem.h"

#include "ProtocolTestSupport.h"

namespace {

using SubMenuItemResponseTest = ProtocolTest;

TEST_F(SubMenuItemResponseTest, CommandPage) {
    ResponseWriter w;
    w.integer(0).integer(1);
    w.integer(2).integer(1).string("").string("Pop").integer(21).integer(3).string("");
    w.string("Ringtones").integer(99);
    SubMenuItemResponse reply(std::move(w).take());
    reply.parse();
    EXPECT_EQ(reply.menuType(), 1);
    ASSERT_TRUE(reply.menuItems());
    EXPECT_EQ(reply.menuItems()->size(), 1u); // the type-3 record reads as nothing
    EXPECT_EQ(reply.title(), "Ringtones");
    EXPECT_EQ(reply.somthing3(), 99);
    EXPECT_EQ(reply.maxIndex(), 0);
}

TEST_F(SubMenuItemResponseTest, EmptyCommandPage) {
    SubMenuItemResponse reply(std::string("0|1|0|Title|5|"));
    reply.parse();
    EXPECT_TRUE(reply.menuItems()->empty());
    EXPECT_EQ(reply.title(), "Title");
    EXPECT_EQ(reply.somthing3(), 5);
}

TEST_F(SubMenuItemResponseTest, PicturePage) {
    ResponseWriter w;
    w.integer(0).integer(2);
    w.integer(9).string("ignored").integer(20).integer(57);
    for (int i = 0; i < 7; ++i)
        w.integer(100 + i);
    w.integer(30);
    w.integer(2);
    w.string("p1").string("Sunset").integer(1).integer(4).bytes("\x89PNG");
    w.string("p2").string("Sea").integer(0).integer(0).bytes("");
    w.string("after");
    SubMenuItemResponse reply(std::move(w).take());
    reply.parse();
    EXPECT_EQ(reply.menuType(), 2);
    EXPECT_EQ(reply.currIndex(), 20);
    EXPECT_EQ(reply.maxIndex(), 57);
    EXPECT_FLOAT_EQ(reply.rowHeight(), 30.0f);
    EXPECT_FALSE(reply.title());
    ASSERT_EQ(reply.menuItems()->size(), 2u);
    auto* first = dynamic_cast<ImageMenuItem*>((*reply.menuItems())[0].get());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->imageName(), "Sunset");
    EXPECT_EQ(first->imageData().string_view(), "\x89PNG");
    EXPECT_EQ(reply.parser().nextString(), "after");
}

TEST_F(SubMenuItemResponseTest, TonePage) {
    ResponseWriter w;
    w.integer(0).integer(3).integer(44).string("Classics");
    for (int i = 0; i < 4; ++i)
        w.integer(i);
    w.integer(2).integer(1).string("r1").string("Bells").integer(2).string("r2").string("Horn");
    SubMenuItemResponse reply(std::move(w).take());
    reply.parse();
    EXPECT_EQ(reply.cartridgeId(), 44);
    EXPECT_EQ(reply.title(), "Classics");
    EXPECT_EQ(reply.maxIndex(), 0);
    ASSERT_EQ(reply.menuItems()->size(), 2u);
    auto* horn = dynamic_cast<ToneMenuItem*>((*reply.menuItems())[1].get());
    ASSERT_NE(horn, nullptr);
    EXPECT_EQ(horn->referenceString(), "r2");
    EXPECT_EQ(horn->menuText(), "Horn");
    EXPECT_EQ(horn->commandID(), 200);

    SubMenuItemResponse none(std::string("0|3|44|T|0|0|0|0|0|"));
    none.parse();
    EXPECT_TRUE(none.menuItems()->empty());
    EXPECT_EQ(none.cartridgeId(), 44);
}

TEST_F(SubMenuItemResponseTest, UnknownMenuTypesAndErrors) {
    for (const char* stream : {"0|4|1|x|", "0|0|1|x|", "0|9|"}) {
        SCOPED_TRACE(stream);
        SubMenuItemResponse reply{std::string(stream)};
        reply.parse();
        EXPECT_FALSE(reply.menuItems());
        EXPECT_EQ(reply.parser().pos(), 4);
    }
    SubMenuItemResponse error(std::string("3|Gone|1|"));
    error.parse();
    EXPECT_TRUE(error.hasError());
    EXPECT_EQ(error.menuType(), 0);
    EXPECT_FALSE(error.menuItems());
}

TEST_F(SubMenuItemResponseTest, HugeCountsInShortPages) {
    SubMenuItemResponse tones(std::string("0|3|1|T|0|0|0|0|2147483647|1|r|Bells|"));
    tones.parse();
    EXPECT_EQ(tones.menuItems()->size(), 1u);
    SubMenuItemResponse pictures(std::string("0|2|0||0|9|0|0|0|0|0|0|0|30|2147483647|a|b|0|"
                                             "2147483647|xy"));
    pictures.parse();
    ASSERT_EQ(pictures.menuItems()->size(), 1u);
    auto* item = dynamic_cast<ImageMenuItem*>((*pictures.menuItems())[0].get());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->imageData().string_view(), "xy"); // cut short, never past the end
}

} // namespace

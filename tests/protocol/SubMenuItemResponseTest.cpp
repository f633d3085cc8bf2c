/*
 * Feeds hand-built replies to SubMenuItemResponse and checks the fields and entries it reads.
 * After the error code comes a menu type that selects one of three layouts: 1 for commands, 2 for
 * pictures and 3 for tones. Each layout has its own header fields, then a record count and the
 * records. The fields carry no names, so one value read too few or too many shifts everything
 * after it; several checks therefore look at what follows the records. The remaining tests cover
 * how long entries live, unknown types, error replies and counts larger than the data.
 */
#include "SubMenuItemResponse.h"

#include "ImageMenuItem.h"
#include "ToneMenuItem.h"

#include "ProtocolTestSupport.h"

#include <optional>

namespace {

using SubMenuItemResponseTest = ProtocolTest;

TEST_F(SubMenuItemResponseTest, CommandPage) {
    ResponseWriter w;
    w.integer(0).integer(1);
    // The leading 2 is the record count. The second record is just type 3 and an empty string; it
    // adds no entry, yet its string must be consumed, or the title below would read as empty.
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
    // Of these four fields, 20 becomes currIndex and 57 becomes maxIndex. The text "ignored" must
    // not end up as the title, which stays unset on a picture page.
    w.integer(9).string("ignored").integer(20).integer(57);
    for (int i = 0; i < 7; ++i)
        w.integer(100 + i);
    w.integer(30);
    w.integer(2);
    // The 4 is the byte length of the image that follows, so the data is taken by count and not by
    // looking for a separator.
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
    // Reading "after" next proves that both records, including the one with a zero-length image,
    // were consumed exactly.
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
    // The value 200 appears nowhere in the reply, so it comes from the item and not from the
    // stream.
    EXPECT_EQ(horn->commandID(), 200);

    // After the title come four integers and then a count of 0. The result is an empty list, not a
    // null one as for an unknown menu type.
    SubMenuItemResponse none(std::string("0|3|44|T|0|0|0|0|0|"));
    none.parse();
    EXPECT_TRUE(none.menuItems()->empty());
    EXPECT_EQ(none.cartridgeId(), 44);
}

// A tone page keeps its entries' texts in the reply's bytes until they are read: the entries
// must stay readable after the reply and its buffer are gone, and a copy of an entry must not
// depend on them.
TEST_F(SubMenuItemResponseTest, TonesOutliveTheirReplyAndCopiesStandAlone) {
    ResponseWriter w;
    w.integer(0).integer(3).integer(44).string("Classics").integer(0).integer(0).integer(0).integer(0);
    w.integer(3);
    for (int i = 0; i < 3; ++i)
        w.integer(i).string("reference-number-" + std::to_string(i)).string("A rather long tone title " + std::to_string(i));
    std::shared_ptr<MenuItemList> list;
    std::optional<ToneMenuItem> copy;
    {
        // The reply receives its bytes through a shared_ptr, and the test keeps no reference of
        // its own, so after this block only the entries can keep the bytes alive.
        SubMenuItemResponse reply(std::make_shared<const std::string>(std::move(w).take()));
        reply.parse();
        list = reply.menuItems();
        // The copy is made before any text of this entry has been read, so it has to work even
        // when the texts were still unread at that moment.
        copy = *std::dynamic_pointer_cast<ToneMenuItem>((*list)[2]);
    }
    ASSERT_EQ(list->size(), 3u);
    auto first = std::dynamic_pointer_cast<ToneMenuItem>((*list)[0]);
    EXPECT_EQ(first->menuText(), "A rather long tone title 0");
    EXPECT_EQ(first->referenceString(), "reference-number-0");
    // A text that is set must replace the one read from the reply.
    first->setMenuText("Renamed");
    EXPECT_EQ(first->menuText(), "Renamed");
    // Both pointers have to go before the copy is checked, since either one would keep an original
    // entry alive, and with it possibly the bytes the copy must not need.
    list.reset();
    first.reset();
    EXPECT_EQ(copy->menuText(), "A rather long tone title 2");
    EXPECT_EQ(copy->referenceString(), "reference-number-2");
    EXPECT_EQ(copy->itemTypeID(), 2);
}

TEST_F(SubMenuItemResponseTest, UnknownMenuTypesAndErrors) {
    for (const char* stream : {"0|4|1|x|", "0|0|1|x|", "0|9|"}) {
        SCOPED_TRACE(stream);
        SubMenuItemResponse reply{std::string(stream)};
        reply.parse();
        // An unknown type leaves the list null, so callers must test the pointer before using it.
        // Parsing stops right after the type: "0|4|" is 4 characters.
        EXPECT_FALSE(reply.menuItems());
        EXPECT_EQ(reply.parser().pos(), 4);
    }
    SubMenuItemResponse error(std::string("3|Gone|1|"));
    error.parse();
    EXPECT_TRUE(error.hasError());
    // The 1 after the message is not taken as a menu type, because an error reply never reaches
    // the body reader; the type keeps its initial 0.
    EXPECT_EQ(error.menuType(), 0);
    EXPECT_FALSE(error.menuItems());
}

TEST_F(SubMenuItemResponseTest, HugeCountsInShortPages) {
    // The count claims 2147483647 records but only one follows. The loop must end with the input,
    // and the count cannot be used to reserve memory or to add empty entries.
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

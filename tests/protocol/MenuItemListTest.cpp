#include "MenuItemList.h"

#include "ImageMenuItem.h"
#include "SubMenuItemResponse.h"
#include "ToneMenuItem.h"

#include "ProtocolTestSupport.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using MenuItemListTest = ProtocolTest;

std::shared_ptr<MenuItemList> tonePage(const std::vector<std::string>& titles) {
    ResponseWriter w;
    w.integer(0).integer(3).integer(1).string("T").integer(0).integer(0).integer(0).integer(0);
    w.integer(static_cast<std::int64_t>(titles.size()));
    for (const auto& title : titles)
        w.integer(1).string("r-" + title).string(title);
    SubMenuItemResponse reply(std::move(w).take());
    reply.parse();
    return reply.menuItems();
}

std::shared_ptr<MenuItem> picture(const std::string& name) {
    return std::make_shared<ImageMenuItem>("id-" + name, name, 0, 0, Bytes());
}

// The texts of a list in order, read through iteration, indexing and the kinds without making.
std::vector<std::string> texts(const MenuItemList& list) {
    std::vector<std::string> out;
    std::size_t i = 0;
    for (const auto& entry : list) {
        out.push_back(entry ? entry->menuText() : "null");
        EXPECT_EQ(list[i], entry) << i;
        EXPECT_EQ(list.commandIDAt(i), entry ? entry->commandID() : 0) << i;
        ++i;
    }
    EXPECT_EQ(i, list.size());
    EXPECT_EQ(list.empty(), i == 0);
    return out;
}

using Texts = std::vector<std::string>;

// A screen's list grows by whole pages (a tone page, the favourites' pictures after their tones,
// a further page, single entries) and is cut back; it must read as the same sequence of the
// same entries as a vector of them would, and share the tone page's entries with the page.
TEST_F(MenuItemListTest, PagesAppendedAndCutReadInOrderAndShareTheirEntries) {
    const auto page = tonePage({"a", "b", "c"});
    MenuItemList list;
    list.append(*page);
    EXPECT_EQ(list.madeFromBlocks(), 0u);
    list.append(MenuItemList{picture("p"), picture("q")});
    list.push_back(picture("x"));
    EXPECT_EQ(texts(list), (Texts{"a", "b", "c", "p", "q", "x"}));
    EXPECT_EQ(list[1], (*page)[1]);
    EXPECT_EQ(list.commandIDAt(3), ImageMenuItem::kCommandID);

    list.append(list);
    EXPECT_EQ(texts(list), (Texts{"a", "b", "c", "p", "q", "x", "a", "b", "c", "p", "q", "x"}));
    EXPECT_EQ(list[6], list[0]);
    EXPECT_EQ(list[9], list[3]);
    EXPECT_EQ(list.madeFromBlocks(), 3u); // one block, counted once

    list.insert(list.end(), page->begin() + 1, page->end());
    EXPECT_EQ(list.size(), 14u);
    EXPECT_EQ(list.back(), (*page)[2]);
    EXPECT_THROW(list.insert(list.begin(), page->begin(), page->end()), std::invalid_argument);

    for (const auto& [size, expected] : std::vector<std::pair<std::size_t, Texts>>{
             {8, {"a", "b", "c", "p", "q", "x", "a", "b"}},
             {5, {"a", "b", "c", "p", "q"}},
             {2, {"a", "b"}},
             {4, {"a", "b", "null", "null"}},
             {0, {}}}) {
        SCOPED_TRACE(size);
        list.resize(size);
        EXPECT_EQ(texts(list), expected);
    }
    list.push_back(picture("y"));
    list.append(*page);
    EXPECT_EQ(texts(list), (Texts{"y", "a", "b", "c"}));
    EXPECT_EQ(list.front()->menuText(), "y");
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_THROW(list.at(0), std::out_of_range);
    EXPECT_EQ(texts(*page), (Texts{"a", "b", "c"}));
}

// An entry handed out keeps what it needs: it outlives the list, the page and the reply.
TEST_F(MenuItemListTest, EntriesOutliveTheirList) {
    std::shared_ptr<MenuItem> kept;
    {
        auto page = tonePage({"a tone with a title that is long", "b"});
        MenuItemList list(*page);
        kept = list[0];
    }
    EXPECT_EQ(kept->menuText(), "a tone with a title that is long");
    EXPECT_EQ(std::dynamic_pointer_cast<ToneMenuItem>(kept)->referenceString(),
              "r-a tone with a title that is long");
}

} // namespace

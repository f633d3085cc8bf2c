#pragma once

#include "SubMenuItemResponse.h"

#include <cstdint>

/// One page of search results. Read like a category page, with one more layout (menu type 4)
/// for what no category holds: tones and pictures in one list. Its header is a picture page's
/// (currIndex, maxIndex and rowHeight, so the load-more row pages it), then a count and that
/// many entries, each its command id (200 or 314) and the record a tone or picture page
/// carries. Menu types 1 to 3 read as on a category page.
class SearchResponse : public SubMenuItemResponse {
  public:
    using SubMenuItemResponse::SubMenuItemResponse;

    static constexpr std::int32_t kMixedMenuType = 4;

    void parseCustom() override;
    const char* className() const override { return "SearchResponse"; }

    /// Two ignored fields, currIndex, maxIndex, seven ignored integers, rowHeight, then the
    /// tagged entries.
    void parseMixedPage();
};

#pragma once

#include "MenuItem.h"
#include "Response.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

/// One page of a server category, of the favourites or of the user's own items. The body starts
/// with a menu type selecting the layout: 1 a page of commands, 2 a page of pictures with
/// paging, 3 a page of tones. Fields a layout does not set keep 0, 0.0 or none.
class SubMenuItemResponse : public Response {
  public:
    using Response::Response;

    void parseCustom() override;
    const char* className() const override { return "SubMenuItemResponse"; }

    /// Command list, title, somthing3.
    void parseMenuType1();
    /// Two ignored fields, currIndex, maxIndex, seven ignored integers, rowHeight, image list.
    void parseMenuType2();
    /// cartridgeId, title, four ignored integers, a count and that many tone records.
    void parseMenuType3();

    std::int32_t menuType() const noexcept { return menuType_; }
    void setMenuType(std::int32_t value) noexcept { menuType_ = value; }
    std::int32_t cartridgeId() const noexcept { return cartridgeId_; }
    void setCartridgeId(std::int32_t value) noexcept { cartridgeId_ = value; }
    /// Null unless a known layout was read.
    const std::shared_ptr<MenuItemList>& menuItems() const noexcept { return menuItems_; }
    void setMenuItems(std::shared_ptr<MenuItemList> items) { menuItems_ = std::move(items); }
    const std::optional<std::string>& title() const noexcept { return title_; }
    void setTitle(std::optional<std::string> title) { title_ = std::move(title); }
    std::int32_t somthing3() const noexcept { return somthing3_; }
    void setSomthing3(std::int32_t value) noexcept { somthing3_ = value; }
    std::int32_t maxIndex() const noexcept { return maxIndex_; }
    void setMaxIndex(std::int32_t value) noexcept { maxIndex_ = value; }
    std::int32_t currIndex() const noexcept { return currIndex_; }
    void setCurrIndex(std::int32_t value) noexcept { currIndex_ = value; }
    float rowHeight() const noexcept { return rowHeight_; }
    void setRowHeight(float value) noexcept { rowHeight_ = value; }

  protected:
    /// The body after the menu type, in the layout `type` selects (1 to 3); an unknown type
    /// is logged and leaves the fields as they are.
    void parseLayout(std::int32_t type);
    /// The header of a picture page: two ignored fields, currIndex, maxIndex, seven ignored
    /// integers, rowHeight.
    void parsePageHeader();

  private:
    std::int32_t menuType_ = 0;
    std::int32_t cartridgeId_ = 0;
    std::shared_ptr<MenuItemList> menuItems_;
    std::optional<std::string> title_;
    std::int32_t somthing3_ = 0;
    std::int32_t maxIndex_ = 0;
    std::int32_t currIndex_ = 0;
    float rowHeight_ = 0.0f;
};

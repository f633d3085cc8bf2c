#pragma once

#include "Image.h"
#include "MenuItem.h"
#include "Response.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/// Reply to both start-up requests: the subscriber id, the user's name, settings that override
/// the shipped ones (merged into Properties while parsing), named images and the root commands.
class InitialResponse : public Response {
  public:
    using PropertyMap = std::map<std::string, std::string>;

    using Response::Response;

    /// The error code with which the server says it does not know the subscriber id sent: its
    /// records of this handset are gone, and only a first contact makes it known again.
    static constexpr std::int32_t kHandsetNotKnown = 3;
    /// The server's own reply says so (never a made-up one).
    bool handsetNotKnown() const {
        return errorCode() == kHandsetNotKnown && exchangeFailure() == ExchangeFailure::None;
    }

    void parseCustom() override;
    const char* className() const override { return "InitialResponse"; }
    /// "InitialResponse(len=...,sub=...,username=...)" with the subscriber id withheld.
    std::string diagnosticText() const override;

    /// Reads the property count and that many key/value pairs; a later key replaces an earlier one.
    PropertyMap readPropertiesList();
    /// Reads the image count and that many name/data-block pairs.
    std::vector<Image> readImages();

    /// Absent unless a successful reply was parsed.
    const std::optional<std::string>& subscriberid() const noexcept { return subscriberid_; }
    void setSubscriberid(std::optional<std::string> id) { subscriberid_ = std::move(id); }
    const std::optional<std::string>& username() const noexcept { return username_; }
    void setUsername(std::optional<std::string> name) { username_ = std::move(name); }
    const PropertyMap& properties() const noexcept { return properties_; }
    void setProperties(PropertyMap properties) { properties_ = std::move(properties); }
    const std::vector<Image>& images() const noexcept { return images_; }
    void setImages(std::vector<Image> images) { images_ = std::move(images); }
    /// Never null; empty until parsed.
    const std::shared_ptr<MenuItemList>& rootMenuItems() const noexcept { return rootMenuItems_; }
    void setRootMenuItems(std::shared_ptr<MenuItemList> items) {
        rootMenuItems_ = items ? std::move(items) : std::make_shared<MenuItemList>();
    }

  private:
    std::optional<std::string> subscriberid_;
    std::optional<std::string> username_;
    PropertyMap properties_;
    std::vector<Image> images_;
    std::shared_ptr<MenuItemList> rootMenuItems_ = std::make_shared<MenuItemList>();
};

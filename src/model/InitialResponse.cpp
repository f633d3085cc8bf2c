/*
 * Turns a start-up reply into client state by reading, in fixed order, the subscriber id, user
 * name, properties, images and root commands. The two helpers draw on the same parser as
 * parseCustom, so each continues where the previous read stopped; calling one out of turn would
 * misread what follows. The properties are also merged into the shared Properties object, while
 * the rest stays in this response.
 */
#include "InitialResponse.h"

#include "Properties.h"

#include "Log.h"

#include <algorithm>

void InitialResponse::parseCustom() {
    ResponseParser& p = parser();
    QLOG("- read resource FIle ...");
    // The subscriber id is the handset's credential: it never reaches the log.
    subscriberid_ = p.nextSecretString();
    username_ = p.nextString();
    QLOG("- id:username is <withheld>:%s", username_->c_str());
    properties_ = readPropertiesList();
    // Merged before the images and commands are read, so the settings apply even if the reply ends
    // early after them.
    Properties::sharedInstance().updatePropertiesFrom(properties_);
    images_ = readImages();
    rootMenuItems_ = MenuItem::menuItemsFromParser(p);
    QLOG("MENUITEMS ARE %s", describeMenuItems(rootMenuItems_.get()).c_str());
}

InitialResponse::PropertyMap InitialResponse::readPropertiesList() {
    ResponseParser& p = parser();
    const std::int32_t count = p.nextInteger();
    QLOG("expecting %d properties", count);
    PropertyMap map;
    for (std::int32_t i = 0; i < count; ++i) {
        if (p.atEnd()) {
            QLOG_ERROR("WARNING - reply ended after %d of %d properties", i, count);
            break;
        }
        std::string key = p.nextString();
        std::string value = p.nextString();
        QLOG("prop %d is %s == %s", i, key.c_str(), value.c_str());
        // A repeated key keeps its last value, so the map can be smaller than count: a=1 followed
        // by a=2 leaves only a=2.
        map.insert_or_assign(std::move(key), std::move(value));
    }
    return map;
}

std::vector<Image> InitialResponse::readImages() {
    ResponseParser& p = parser();
    const std::int32_t count = p.nextInteger();
    QLOG("!!expecting %d images", count);
    std::vector<Image> list;
    // An image takes at least two bytes; the count is only a hint.
    if (count > 0)
        list.reserve(static_cast<std::size_t>(std::min(count, p.remaining() / 2)));
    for (std::int32_t i = 0; i < count; ++i) {
        if (p.atEnd()) {
            QLOG_ERROR("WARNING - reply ended after %d of %d images", i, count);
            break;
        }
        std::string name = p.nextString();
        std::optional<Bytes> bytes = p.nextData();
        QLOG("images %d is %s", i, name.c_str());
        // The name is moved only here, after the log line has used it.
        list.push_back(Image::imageNamed(std::move(name), std::move(bytes)));
    }
    return list;
}

std::string InitialResponse::diagnosticText() const {
    std::string text = "InitialResponse(len=" + std::to_string(parser().dataLength());
    text += ",sub=";
    text += subscriberid_ ? "<withheld>" : "(null)";
    text += ",username=";
    text += username_ ? *username_ : "(null)";
    return text + ")";
}

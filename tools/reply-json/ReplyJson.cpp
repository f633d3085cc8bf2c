/*
 * Prints replies and their parts as JSON text and creates replies by class name. replyToJson
 * writes the common fields, then replyFields finds the concrete class by dynamic_cast and adds the
 * fields belonging to it; menu items go the same way through menuItem and menuItemFields, which
 * recurse for nested menus. Object and array join the pieces, and text values pass through
 * ReplyJson::text to be escaped. makeReply and replyClassNames work from one table, so a new class
 * needs a row there and, for fields of its own, a branch in replyFields.
 */
#include "ReplyJson.h"

#include "ClientSubMenuItem.h"
#include "DebitResponse.h"
#include "FavoriteEditResponse.h"
#include "FavoriteMenuItem.h"
#include "FeedbackMenuItem.h"
#include "GiftResponse.h"
#include "Hex.h"
#include "Image.h"
#include "ImageMenuItem.h"
#include "ImageResponse.h"
#include "InitialResponse.h"
#include "LikeItResponse.h"
#include "MediaResponse.h"
#include "MyQuillorasMenuItem.h"
#include "SearchMenuItem.h"
#include "SearchResponse.h"
#include "ServerSubMenuItem.h"
#include "SubMenuItemResponse.h"
#include "SubmitSurveyResponse.h"
#include "SurveyMenuItem.h"
#include "SurveyResponse.h"
#include "TextDisplayMenuItem.h"
#include "TickerMenuItem.h"
#include "ToneInfoResponse.h"
#include "ToneMenuItem.h"
#include "ToneResponse.h"
#include "ToneUploadResponse.h"
#include "Utf8.h"

#include <charconv>
#include <functional>

namespace {

/// Appends a character below U+0800 (all Latin-1 needs) as UTF-8.
void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else {
        // Two-byte form: the upper five bits, then the lower six. U+00E9 gives 0xc0 | 3 = 0xc3 and
        // 0x80 | 0x29 = 0xa9. From U+0800 on the upper part would no longer fit in five bits.
        out += static_cast<char>(0xc0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3f));
    }
}

/// Builds {"key": value, ...} with the keys in the order added.
class Object {
  public:
    // The other adders all end here. The key is escaped, but json is copied as it stands, so it
    // must already be one complete JSON value. Keys are not checked for duplicates: adding one
    // twice prints it twice.
    Object& raw(std::string_view key, std::string_view json) {
        out_ += first_ ? "{" : ", ";
        first_ = false;
        out_ += ReplyJson::text(key);
        out_ += ": ";
        out_ += json;
        return *this;
    }
    Object& integer(std::string_view key, long long value) {
        return raw(key, std::to_string(value));
    }
    Object& flag(std::string_view key, bool value) { return raw(key, value ? "true" : "false"); }
    Object& real(std::string_view key, double value) {
        char buffer[32];
        // to_chars writes the shortest digits that read back as the same double and ignores the
        // locale, so 44.5 has a point everywhere. It adds no terminating zero, so the view below
        // takes its length from the end pointer.
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
        return raw(key, ec == std::errc() ? std::string_view(buffer, end - buffer) : "null");
    }
    Object& text(std::string_view key, std::string_view value) {
        return raw(key, ReplyJson::text(value));
    }
    Object& optionalText(std::string_view key, const std::optional<std::string>& value) {
        return raw(key, ReplyJson::optionalText(value));
    }
    // The closing brace goes onto a copy, so out_ stays open and done may be called again. With no
    // member added out_ is still empty, and {} has to be spelled out.
    std::string done() const { return first_ ? "{}" : out_ + "}"; }

  private:
    // Either empty or an opening brace with the members so far, never closed.
    std::string out_;
    bool first_ = true;
};

// print must return a finished JSON value for one element; only the brackets and commas are added
// here. An empty list gives [].
template <typename List, typename Print> std::string array(const List& list, Print print) {
    std::string out = "[";
    bool first = true;
    for (const auto& element : list) {
        if (!first)
            out += ", ";
        first = false;
        out += print(element);
    }
    return out + "]";
}

// Members follow the map's own iteration order. Both callers pass a std::map, so the keys come out
// sorted and equal maps print alike.
template <typename Map> std::string mapObject(const Map& map) {
    Object object;
    for (const auto& [key, value] : map)
        object.text(key, value);
    return object.done();
}

// Adds to an object that the caller creates and closes. At most one branch runs, the first whose
// cast succeeds, so a class derived from another one in the chain has to be tested before it. An
// item that matches none keeps just the three common fields.
void menuItemFields(Object& o, const MenuItem& item) {
    o.text("class", item.className()).integer("commandID", item.commandID());
    o.text("menuText", item.menuText());
    // A pointer cast gives null instead of throwing when the item is of another class, which lets
    // the chain move on to the next test.
    if (auto* i = dynamic_cast<const ServerSubMenuItem*>(&item))
        o.integer("cartridgeID", i->cartridgeID());
    else if (auto* i = dynamic_cast<const SearchMenuItem*>(&item))
        o.integer("serverSendbackId", i->serverSendbackId());
    else if (auto* i = dynamic_cast<const FavoriteMenuItem*>(&item))
        o.integer("serverSendbackId", i->serverSendbackId());
    else if (auto* i = dynamic_cast<const SurveyMenuItem*>(&item))
        o.integer("serverSendbackId", i->serverSendbackId());
    else if (auto* i = dynamic_cast<const MyQuillorasMenuItem*>(&item))
        o.integer("serverSendbackId", i->serverSendbackId());
    else if (auto* i = dynamic_cast<const TextDisplayMenuItem*>(&item))
        o.text("textToDisplay", i->textToDisplay());
    else if (auto* i = dynamic_cast<const FeedbackMenuItem*>(&item))
        o.integer("serverSendbackId", i->serverSendbackId())
            .integer("textEditType", i->textEditType())
            .integer("minTextLength", i->minTextLength())
            .integer("maxTextLength", i->maxTextLength())
            .text("promptText", i->promptText());
    else if (auto* i = dynamic_cast<const ClientSubMenuItem*>(&item))
        o.raw("subMenu", ReplyJson::menuItems(i->subMenu().get()));
    else if (auto* i = dynamic_cast<const TickerMenuItem*>(&item))
        o.raw("imageItems", array(i->imageItems(), [](const TickerItem& t) {
                  // Each ticker entry is closed with done() into an object of its own before array
                  // joins it to the next.
                  return Object()
                      .text("refId", t.refId())
                      .raw("mImage", ReplyJson::image(t.mImage()))
                      .done();
              }));
    else if (auto* i = dynamic_cast<const ToneMenuItem*>(&item))
        o.integer("itemTypeID", i->itemTypeID()).text("referenceString", i->referenceString());
    else if (auto* i = dynamic_cast<const ImageMenuItem*>(&item))
        o.text("imageID", i->imageID())
            .text("imageName", i->imageName())
            .integer("opCode", i->opCode())
            .integer("imageLength", i->imageLength())
            .raw("imageData", ReplyJson::block(i->imageData()));
}

void mediaFields(Object& o, const MediaResponse& r) {
    // Called by the tone, image and plain media branches before they add anything else, so these
    // keys come first in all three.
    o.integer("contentType", r.contentType())
        .integer("credits", r.credits())
        .text("imageIdForPassback", r.imageIdForPassback())
        .text("title", r.title())
        .text("clientFileName", r.clientFileName())
        .text("description", r.description())
        .text("copyright", r.copyright());
}

// The order of the tests matters. ToneResponse and ImageResponse are MediaResponse objects too, as
// their calls to mediaFields show; if the MediaResponse branch came first it would catch them, and
// their own fields, file included, would not be printed. A reply that matches no branch adds
// nothing.
void replyFields(Object& o, const Response& reply) {
    if (auto* r = dynamic_cast<const InitialResponse*>(&reply)) {
        o.optionalText("subscriberid", r->subscriberid())
            .optionalText("username", r->username())
            .raw("properties", ReplyJson::properties(r->properties()))
            .raw("images", array(r->images(), [](const Image& i) { return ReplyJson::image(i); }))
            .raw("rootMenuItems", ReplyJson::menuItems(r->rootMenuItems().get()));
    } else if (auto* r = dynamic_cast<const SubMenuItemResponse*>(&reply)) {
        o.integer("menuType", r->menuType())
            .integer("cartridgeId", r->cartridgeId())
            .raw("menuItems", ReplyJson::menuItems(r->menuItems().get()))
            .optionalText("title", r->title())
            .integer("somthing3", r->somthing3())
            .integer("maxIndex", r->maxIndex())
            .integer("currIndex", r->currIndex())
            .real("rowHeight", r->rowHeight());
    } else if (auto* r = dynamic_cast<const ToneResponse*>(&reply)) {
        mediaFields(o, *r);
        o.flag("allowFavorite", r->allowFavorite())
            .integer("installTypeId", r->installTypeId())
            .integer("brewPlayerId", r->brewPlayerId())
            .flag("saveInShared", r->saveInShared())
            .text("installExtension", r->installExtension())
            .text("installPath", r->installPath())
            .integer("maxPreviewTime", r->maxPreviewTime())
            .raw("file", ReplyJson::optionalBlock(r->file()));
    } else if (auto* r = dynamic_cast<const ImageResponse*>(&reply)) {
        mediaFields(o, *r);
        o.text("somthing1", r->somthing1())
            .text("somthing2", r->somthing2())
            .text("somthing3", r->somthing3())
            .text("somthing4", r->somthing4())
            .text("somthing5", r->somthing5())
            .text("previewExtension", r->previewExtension())
            .text("targetExtension", r->targetExtension())
            .text("somthing6", r->somthing6())
            .text("somthing7", r->somthing7())
            .text("somthing8", r->somthing8())
            .text("somthing9", r->somthing9())
            .raw("file", ReplyJson::optionalBlock(r->file()));
    } else if (auto* r = dynamic_cast<const MediaResponse*>(&reply)) {
        // Reached only by a media reply that is neither a tone nor an image.
        mediaFields(o, *r);
    } else if (auto* r = dynamic_cast<const ToneInfoResponse*>(&reply)) {
        o.integer("minRecordTime", r->minRecordTime())
            .integer("maxRecordTime", r->maxRecordTime())
            .text("referenceString", r->referenceString())
            .text("title", r->title())
            .integer("imageId", r->imageId())
            .raw("image", r->image() ? ReplyJson::image(*r->image()) : "null");
    } else if (auto* r = dynamic_cast<const SurveyResponse*>(&reply)) {
        // choices is a list of lists: the outer array call prints the choices, the inner one the
        // strings of each, as in [["a", "b"], ["c", "d"]]. numChoices is printed from its own
        // accessor, not counted from that list.
        o.text("surveyId", r->surveyId())
            .text("surveyPrompt", r->surveyPrompt())
            .integer("numChoices", r->numChoices())
            .raw("choices", array(r->choices(), [](const SurveyResponse::Choice& c) {
                     return array(c, [](const std::string& s) {
                         return ReplyJson::text(std::string_view(s));
                     });
                 }));
    } else if (auto* r = dynamic_cast<const SubmitSurveyResponse*>(&reply)) {
        o.text("successMessage", r->successMessage());
    } else if (auto* r = dynamic_cast<const ToneUploadResponse*>(&reply)) {
        o.text("statusMessage", r->statusMessage())
            .text("voiceFileKey", r->voiceFileKey())
            .text("tempFileKey", r->tempFileKey())
            .raw("file", ReplyJson::optionalBlock(r->file()));
    } else if (auto* r = dynamic_cast<const DebitResponse*>(&reply)) {
        o.text("instructionText", r->instructionText());
    } else if (auto* r = dynamic_cast<const LikeItResponse*>(&reply)) {
        o.text("imageId", r->imageId());
    } else if (auto* r = dynamic_cast<const GiftResponse*>(&reply)) {
        o.text("giftId", r->giftId()).text("text", r->text());
    } else if (auto* r = dynamic_cast<const FavoriteEditResponse*>(&reply)) {
        o.flag("isFavorite", r->isFavorite()).text("text", r->text());
    }
}

// Gives the constructors one common signature, so that a single table can point to them all. It
// only constructs; parsing is left to the caller.
template <typename T> std::unique_ptr<Response> make(std::string bytes) {
    return std::make_unique<T>(std::move(bytes));
}

struct Factory {
    // Views a string literal, so it stays valid for the whole run, also in the copies
    // replyClassNames returns.
    std::string_view name;
    std::unique_ptr<Response> (*make)(std::string);
};

// Row order is the order in which replyClassNames lists the names. Names have to be unique, as
// makeReply stops at the first match.
const Factory kFactories[] = {
    {"Response", make<Response>},
    {"InitialResponse", make<InitialResponse>},
    {"SubMenuItemResponse", make<SubMenuItemResponse>},
    {"SearchResponse", make<SearchResponse>},
    // Never made by the app on its own, but the inspector reads the shared media header with it.
    {"MediaResponse", make<MediaResponse>},
    {"ToneResponse", make<ToneResponse>},
    {"ImageResponse", make<ImageResponse>},
    {"ToneInfoResponse", make<ToneInfoResponse>},
    {"SurveyResponse", make<SurveyResponse>},
    {"SubmitSurveyResponse", make<SubmitSurveyResponse>},
    {"ToneUploadResponse", make<ToneUploadResponse>},
    {"DebitResponse", make<DebitResponse>},
    {"LikeItResponse", make<LikeItResponse>},
    {"GiftResponse", make<GiftResponse>},
    {"FavoriteEditResponse", make<FavoriteEditResponse>},
};

} // namespace

namespace ReplyJson {

// Works in two passes, because one bad byte anywhere changes how all of them are read. C3 A9 alone
// is U+00E9, but with FF after it the three bytes become U+00C3, U+00A9 and U+00FF. An empty text
// gives just the two quotes.
std::string text(std::string_view value) {
    // Read as the app shows it: UTF-8 when the whole text is, else every byte as Latin-1.
    const auto* begin = reinterpret_cast<const unsigned char*>(value.data());
    const auto* end = begin + value.size();
    bool utf8 = true;
    // A length of 0 means that no valid sequence starts at p. p then stays where it is, and the
    // utf8 test in the loop condition ends the loop.
    for (const unsigned char* p = begin; p < end && utf8;) {
        char32_t code = 0;
        const std::size_t length = Utf8::sequenceAt(p, end, &code);
        utf8 = length != 0;
        p += length;
    }
    std::string out;
    // Room for the bytes and the two quotes; escapes and Latin-1 letters can need more, and the
    // string then grows.
    out.reserve(value.size() + 2);
    out += '"';
    for (const unsigned char* p = begin; p < end;) {
        // One byte per character holds for ASCII and for Latin-1. Only a byte from 0x80 up in a
        // valid UTF-8 text is decoded, and length then covers the whole sequence.
        char32_t code = *p;
        std::size_t length = 1;
        if (utf8 && code >= 0x80)
            length = Utf8::sequenceAt(p, end, &code);
        if (code == '"' || code == '\\') {
            out += '\\';
            out += static_cast<char>(code);
        } else if (code < 0x20 || (code >= 0x7f && code < 0xa0) || code == 0x2028 ||
                   code == 0x2029 || (code >= 0x202a && code <= 0x202e) ||
                   (code >= 0x2066 && code <= 0x2069)) {
            // Controls, the line separators JavaScript does not take raw, and the explicit
            // bidirectional formats, so that a terminal shows the object as it is.
            out += "\\u";
            Hex::append(out, code, 4);
        } else if (utf8) {
            // The text has passed the check above, so the original bytes can be copied without
            // encoding them again.
            out.append(reinterpret_cast<const char*>(p), length);
        } else {
            // In Latin-1 mode code is a single byte, at most 0xff, which is within the range
            // appendUtf8 can encode.
            appendUtf8(out, code);
        }
        p += length;
    }
    out += '"';
    return out;
}

std::string optionalText(const std::optional<std::string>& value) {
    // null stands for an absent text, "" for one that is present but empty.
    return value ? text(std::string_view(*value)) : std::string("null");
}

std::string block(const Bytes& value) {
    // length counts bytes, not hex digits. The hex text gets its quotes by hand, as hex digits
    // need no escaping.
    return Object()
        .integer("length", static_cast<long long>(value.size()))
        .raw("hex", "\"" + Hex::ofBytes(value.span()) + "\"")
        .done();
}

std::string optionalBlock(const std::optional<Bytes>& value) {
    // An absent block is null, while a present but empty one is an object with length 0.
    return value ? block(*value) : std::string("null");
}

std::string image(const Image& value) {
    return Object()
        .text("name", value.name())
        .raw("imageData", optionalBlock(value.imageData()))
        .done();
}

std::string menuItem(const MenuItem& item) {
    Object object;
    // An item with a sub menu leads back into menuItems from here, so the recursion goes as deep
    // as the menus are nested.
    menuItemFields(object, item);
    return object.done();
}

std::string menuItems(const MenuItemList* items) {
    // A missing list prints as null, an empty one as []. The pointer is used only during the call.
    if (!items)
        return "null";
    return array(*items, [](const std::shared_ptr<MenuItem>& item) {
        // A null entry prints as null instead of being skipped, so positions in the output match
        // those in the list.
        return item ? menuItem(*item) : std::string("null");
    });
}

std::string properties(const std::map<std::string, std::string, std::less<>>& map) {
    // The comparator is part of a map's type, so a map using std::less<> needs this overload
    // beside the next one.
    return mapObject(map);
}

std::string properties(const std::map<std::string, std::string>& map) {
    return mapObject(map);
}

const std::vector<std::string_view>& replyClassNames() {
    // Filled once, on the first call, by the lambda invoked in place; later calls return the same
    // list.
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> list;
        for (const Factory& factory : kFactories)
            list.push_back(factory.name);
        return list;
    }();
    return names;
}

} // namespace ReplyJson

std::string replyToJson(const Response& reply) {
    Object object;
    // These three come first for every class. A reply without an error message shows null there.
    object.text("class", reply.className())
        .integer("errorCode", reply.errorCode())
        .optionalText("errorMessage", reply.errorMessage());
    // Runs whatever the error code is, so an error reply also lists the fields of its class with
    // the values they hold.
    replyFields(object, reply);
    return object.done();
}

std::unique_ptr<Response> makeReply(std::string_view className, std::string bytes) {
    // The comparison is exact, including upper and lower case. The bytes are moved only once a row
    // matches. An unknown name gives null, which the caller has to test before calling parse.
    for (const Factory& factory : kFactories)
        if (factory.name == className)
            return factory.make(std::move(bytes));
    return nullptr;
}

/*
 * Turns the parameters of subscriber requests into database calls and writes the replies field by
 * field. Most methods follow one path: read and check the parameters, look the item up in the
 * catalogue or among the subscriber's own voice tones, ask for store room before adding rows, then
 * call the database and fill a ResponseWriter. The catalogue supplies titles, prices and menus;
 * the database keeps only item ids as decimal text, so the list pages parse them back and look
 * them up again. Replies have no field names, so the order of the writes and the counts ahead of
 * repeated rows are the format.
 */
#include "SubscriberHandlers.h"

#include "HandlerSupport.h"
#include "TrustedProxies.h"

#include <charconv>

using namespace service;

// Returns the string createSubscriber gives back, not a written reply, unlike the other methods
// here.
std::string SubscriberHandlers::enrol(const Params& params, const std::string& client) {
    Args args(params);
    const std::string appId = args.storedText("appid", 64, Empty::Refused);
    const std::string versionId = args.storedText("versionid", 64, Empty::Refused);
    const std::string deviceId = args.storedText("deviceid", 128, Empty::Refused);
    // The values read from here to the end of the loop are dropped; none of them reaches the new
    // subscriber's record.
    args.optionalStoredText("devicetag", 64);
    args.optionalStoredText("mdn", 32);
    args.optionalStoredText("platform", 64);
    for (const char* key :
         {"displaywidth", "displayheight", "appresversion", "billingtype", "credits"})
        args.optionalNumber(key, 0);
    // A call without a client address skips this limit. Otherwise take gives a wait only when the
    // address has used up its allowance, and that wait goes into the refusal.
    if (!client.empty())
        if (const auto wait = limiter_.firstContacts.take(TrustedProxies::limitKey(client)))
            failLimit("New handsets from your network address are limited to " +
                          std::to_string(limiter_.limits().firstContactsPerAddressPerHour) +
                          " an hour.",
                      secondsOf(*wait));
    // Asked before the insert, so a full store refuses the enrolment up front. Ids of 10, 5 and 20
    // characters ask for four rows plus 35 bytes.
    requireRoom(kRowBytes * 4 +
                static_cast<std::int64_t>(appId.size() + versionId.size() + deviceId.size()));
    return db_.createSubscriber({.deviceId = deviceId,
                                 .appId = appId,
                                 .versionId = versionId,
                                 .credits = catalogue_->startingCredits(),
                                 .favourites = catalogue_->favourites()});
}

std::string SubscriberHandlers::startup(const std::string& subscriber) {
    ResponseWriter w;
    w.integer(0).string(subscriber).string(catalogue_->userName());
    // The personal text's limit is the server's own, so the client's field counts against it.
    auto settings = catalogue_->settings();
    // Removing the catalogue's entry first keeps the key from being sent twice with two different
    // values.
    std::erase_if(settings, [](const auto& kv) { return kv.first == kPersonalTextLimitSetting; });
    settings.emplace_back(kPersonalTextLimitSetting, std::to_string(kPersonalTextLength));
    // Requests beyond the base protocol are offered here and nowhere else.
    if (options_.announceFavoriteEdit) {
        settings.emplace_back("favoriteEditRequestId",
                              std::to_string(ContentService::kFavoriteEditRequestId));
        settings.emplace_back("favoritePicturesRequestId",
                              std::to_string(ContentService::kFavoritePicturesRequestId));
    }
    // The same condition decides the Search entry in the menu below, so the request id and the
    // menu entry are announced together or not at all.
    if (searchIndex_)
        settings.emplace_back("searchRequestId", std::to_string(ContentService::kSearchRequestId));
    if (options_.announceToneUpload) {
        settings.emplace_back("toneUploadRequestId",
                              std::to_string(ContentService::kToneUploadRequestId));
        // Integer division drops the remainder: a count of 30500 is announced as 30.
        settings.emplace_back("toneMaxSeconds",
                              std::to_string(options_.maxToneLength.count() / 1000));
    }
    // The count goes out ahead of the pairs, so a new setting has to be appended above this line
    // or the count will not match what follows.
    w.integer(static_cast<std::int64_t>(settings.size()));
    for (const auto& [key, value] : settings)
        w.string(key).string(value);
    w.integer(static_cast<std::int64_t>(catalogue_->images().size()));
    for (const NamedImage& img : catalogue_->images())
        w.string(img.name).data(catalogue_->imageBytes(img));
    if (searchIndex_) {
        // A server that searches offers it first on the main menu, where users look for it.
        std::vector<Command> root;
        // The menu is built in a local copy, one entry longer than the catalogue's, which leaves
        // the shared root untouched for other requests.
        root.reserve(catalogue_->root().size() + 1);
        Command search;
        search.type = 2;
        search.text = "Search";
        search.number = 1;
        root.push_back(std::move(search));
        root.insert(root.end(), catalogue_->root().begin(), catalogue_->root().end());
        writeCommands(w, root, *catalogue_);
    } else {
        writeCommands(w, catalogue_->root(), *catalogue_);
    }
    return std::move(w).take();
}

// Marks the subscriber as seen, then sends the same reply as startup.
std::string SubscriberHandlers::startAgain(const std::string& subscriber) {
    db_.touchSubscriber(subscriber);
    return startup(subscriber);
}

std::string SubscriberHandlers::debit(const std::string& subscriber, const Params& params) {
    Args args(params);
    const int id = itemId(args, "imageid");
    const int type = args.number("type");
    const std::string searchText = args.optionalText("searchtext", 200);
    const std::string renderText = args.optionalText("rendertext", kPersonalTextLength);
    const int billingType = args.optionalNumber("billingtype", -1);

    std::string title;
    int price = 0;
    // The order decides the outcome: a catalogue tone wins, then a voice tone this subscriber
    // owns, then a picture, which is refused. Someone else's voice tone falls through to the same
    // answer as an id that does not exist.
    if (const Tone* t = catalogue_->tone(id)) {
        title = t->title;
        price = t->credits;
    } else if (auto v = db_.voiceTone(id); v && v->owner == subscriber) {
        title = v->name;
        const Tone* theme = catalogue_->tone(v->themeId);
        // A voice tone costs what its theme costs; if the catalogue no longer has the theme, it is
        // free.
        price = theme ? theme->credits : 0;
    } else if (catalogue_->picture(id)) {
        fail(kRefused, "Only tones can be kept in My Stuff; save pictures from their preview.");
    } else {
        fail(kNotFound, "There is no item " + std::to_string(id) + ".");
    }
    const std::string item = std::to_string(id);
    requireRoom(kRowBytes * 2 + static_cast<std::int64_t>(searchText.size() + renderText.size()));
    ResponseWriter w;
    const Database::Debit d = db_.debit({.subscriber = subscriber,
                                         .item = item,
                                         .price = price,
                                         .contentType = type,
                                         .billingType = billingType,
                                         .searchText = searchText,
                                         .renderText = renderText});
    switch (d.outcome) {
    // Answered with the same leading 0 as a purchase, so a repeated request is not an error; no
    // balance is mentioned.
    case Database::Debit::Outcome::AlreadyOwned:
        w.integer(0).string(wireSafe(title) + " is already in My Stuff.");
        break;
    case Database::Debit::Outcome::NotEnoughCredits:
        // This case has no break and relies on fail not returning; otherwise control would run on
        // into the reply for a completed purchase.
        fail(kRefused, wireSafe(title) + " costs " + std::to_string(price) +
                           " credits and you have " + std::to_string(d.balance) + ".");
    case Database::Debit::Outcome::Charged:
        w.integer(0).string(wireSafe(title) + " is now in My Stuff. " + std::to_string(d.balance) +
                            " credits left.");
        break;
    }
    return std::move(w).take();
}

std::string SubscriberHandlers::listPage(const std::string& subscriber, const Params& params) {
    Args args(params);
    const int refId = args.number("refid");
    const std::string wishlist = args.text("wishlist", 1, Empty::Refused);
    if (wishlist != "0" && wishlist != "1")
        fail(kBadParameter, "The wishlist must be 1 (favourites) or 0 (own items).");
    const auto list = wishlist == "1" ? Database::List::Favourites : Database::List::OwnItems;
    struct Row {
        int type;
        std::string ref, title;
    };
    // Only items that still resolve to a title become rows, so the counts below must come from
    // here and not from the stored list. Three favourites of which one is a picture give two rows.
    std::vector<Row> rows;
    for (const std::string& item : db_.listItems(subscriber, list)) {
        // from_chars leaves the value alone when it finds no number, so the 0 set here is what
        // such an item is looked up as.
        int id = 0;
        std::from_chars(item.data(), item.data() + item.size(), id);
        if (const Tone* t = catalogue_->tone(id))
            rows.push_back({1, item, t->title});
        else if (auto v = db_.voiceTone(id); v && v->owner == subscriber)
            rows.push_back({2, item, v->name});
    }
    ResponseWriter w;
    w.integer(0).integer(3).integer(refId).string(list == Database::List::Favourites ? "Favourites"
                                                                                     : "My Stuff");
    // The row count is written here and again just before the rows. Two rows give 2, 0, 0, 0 and
    // then 2.
    w.integer(static_cast<std::int64_t>(rows.size())).integer(0).integer(0).integer(0);
    w.integer(static_cast<std::int64_t>(rows.size()));
    for (const Row& r : rows)
        w.integer(r.type).string(r.ref).string(wireSafe(r.title));
    return std::move(w).take();
}

// Adds a tone or a picture to the subscriber's favourites or takes it out; the reply says where
// it now is («0|1|text|» in the favourites, «0|0|text|» not), so asking twice is harmless.
std::string SubscriberHandlers::favoriteEdit(const std::string& subscriber, const Params& params) {
    Args args(params);
    const int id = itemId(args, "imageid");
    const std::string favorite = args.text("favorite", 1, Empty::Refused);
    if (favorite != "0" && favorite != "1")
        fail(kBadParameter, "The favorite must be 1 (add) or 0 (remove).");
    std::string title;
    if (const Tone* t = catalogue_->tone(id))
        title = t->title;
    else if (const Picture* p = catalogue_->picture(id))
        title = p->name;
    else if (auto v = db_.voiceTone(id); v && v->owner == subscriber)
        title = v->name;
    else
        fail(kNotFound, "There is no tone or picture " + std::to_string(id) + ".");
    const std::string item = std::to_string(id);
    ResponseWriter w;
    if (favorite == "1") {
        // Only adding asks for room, so a favourite can still be removed when the store is full.
        requireRoom(kRowBytes);
        // The returned bool is ignored, here and for the removal, because the reply states the
        // resulting position and not whether anything changed.
        db_.addListItem(subscriber, Database::List::Favourites, item);
        w.integer(0).integer(1).string(wireSafe(title + " is in your favourites."));
    } else {
        db_.removeListItem(subscriber, Database::List::Favourites, item);
        w.integer(0).integer(0).string(wireSafe(title + " is no longer in your favourites."));
    }
    return std::move(w).take();
}

// The pictures among the favourites, as one page of pictures that holds them all. The
// favourites list itself (request 5) stays a page of tones, as every client reads it.
std::string SubscriberHandlers::favoritePictures(const std::string& subscriber,
                                                 const Params& params) {
    Args args(params);
    // Optional here and 0 when absent, whereas listPage requires it.
    const int refId = args.optionalNumber("refid", 0);
    // Holds pointers into the catalogue, not copies, so they are good only while the catalogue
    // keeps its pictures; they are used up before this method returns.
    std::vector<const Picture*> pictures;
    for (const std::string& item : db_.listItems(subscriber, Database::List::Favourites)) {
        int id = 0;
        std::from_chars(item.data(), item.data() + item.size(), id);
        // Tones and ids the catalogue does not know as pictures are skipped, and the count is
        // taken after that.
        if (const Picture* p = catalogue_->picture(id))
            pictures.push_back(p);
    }
    const auto count = static_cast<std::int64_t>(pictures.size());
    ResponseWriter w;
    w.integer(0).integer(2);
    w.integer(refId).string("Favourites").integer(0).integer(count);
    // The count appears four times in this header and all must agree, since the one page holds
    // everything. With three pictures the previous line ends in 0, 3, this one writes 3, 0, 1, 3,
    // 0, 0, 0, and the next writes the row height and 3.
    w.integer(count).integer(0).integer(1).integer(count).integer(0).integer(0).integer(0);
    w.integer(ContentService::kFavoritePictureRowHeight).integer(count);
    for (const Picture* p : pictures) {
        writePictureRow(w, *catalogue_, *p);
    }
    return std::move(w).take();
}

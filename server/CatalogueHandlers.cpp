#include "CatalogueHandlers.h"

#include "HandlerSupport.h"
#include "ImageCodec.h"
#include "TextPainter.h"
#include "TrustedProxies.h"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <shared_mutex>

using namespace service;

namespace {

// A search text is a few words typed into a field.
constexpr std::size_t kSearchTextLength = 100;
// A page of search results: tones and pictures mixed, paged like a picture page.
constexpr int kSearchPageLayout = 4;
constexpr int kSearchRowHeight = 60;

// How many characters std::to_chars writes for the id.
std::size_t decimalDigits(int id) {
    std::size_t n = id < 0 ? 2 : 1;
    for (auto v = static_cast<unsigned>(id < 0 ? -static_cast<long long>(id) : id); v >= 10;
         v /= 10)
        ++n;
    return n;
}

} // namespace

std::string CatalogueHandlers::categoryPage(const Params& params) {
    Args args(params);
    const int id = args.number("categoryid");
    const int start = args.optionalNumber("startindex", 0);
    if (start < 0)
        fail(kBadParameter, "The startindex must not be negative.");
    const Category* c = catalogue_->category(id);
    if (!c)
        fail(kNotFound, "There is no category " + std::to_string(id) + ".");
    // Only picture pages differ by start index, and a start beyond the end is the empty page.
    const int key = c->layout == Category::Layout::Pictures
                        ? std::min(start, static_cast<int>(c->items.size()))
                        : 0;
    auto& g = generation();
    {
        std::shared_lock lock(g.pagesMutex);
        auto it = g.pages.find({id, key});
        if (it != g.pages.end())
            return *it->second;
    }
    auto page = std::make_shared<const std::string>(buildCategoryPage(*c, key));
    std::unique_lock lock(g.pagesMutex);
    if (g.pages.size() < kMaxCachedPages)
        g.pages.emplace(std::make_pair(id, key), page);
    return *page;
}

// The rows of a tone page ("1|id|title|" each) after its header. A page of a large category
// is megabytes: it is measured first and written into one block of its exact size, so that
// it is neither copied as it grows nor faulted in twice.
std::string CatalogueHandlers::writeToneRows(std::string out, const Category& category) {
    // A large category lists tones of consecutive ids, mostly: the one after the last found
    // is tried before all are searched again.
    const auto& tones = catalogue_->tones();
    const auto eachTone = [&](auto&& row) {
        auto at = tones.end();
        for (int item : category.items) {
            if (at != tones.end())
                ++at;
            if (at == tones.end() || at->first != item)
                at = std::lower_bound(tones.begin(), tones.end(), item,
                                      [](const auto& tone, int id) { return tone.first < id; });
            row(at->second);
        }
    };
    std::size_t size = out.size();
    eachTone([&](const Tone& t) { size += 4 + decimalDigits(t.id) + t.title.size(); });
    out.reserve(size);
    eachTone([&](const Tone& t) {
        char head[24] = {'1', '|'};
        char* end = std::to_chars(head + 2, head + sizeof head - 1, t.id).ptr;
        *end++ = '|';
        out.append(head, static_cast<std::size_t>(end - head));
        out.append(t.title);
        out.push_back('|');
    });
    return out;
}

std::string CatalogueHandlers::buildCategoryPage(const Category& category, int start) {
    const Category* c = &category;
    ResponseWriter w;
    w.integer(0).integer(static_cast<int>(c->layout));
    switch (c->layout) {
    case Category::Layout::Commands:
        writeCommands(w, c->commands, *catalogue_);
        w.string(c->title).integer(c->id);
        break;
    case Category::Layout::Pictures: {
        const auto total = static_cast<int>(c->items.size());
        const int size = catalogue_->pageSize();
        const int first = std::min(start, total);
        const int count = std::min(size, total - first);
        writePictureHeader(w, c->id, c->title, first, total, size, count, c->rowHeight);
        for (int i = first; i < first + count; ++i) {
            const Picture* p = catalogue_->picture(c->items[static_cast<std::size_t>(i)]);
            writePictureRow(w, *catalogue_, *p);
        }
        break;
    }
    case Category::Layout::Tones:
        w.integer(c->id)
            .string(c->title)
            .integer(static_cast<std::int64_t>(c->items.size()))
            .integer(0)
            .integer(0)
            .integer(0);
        w.integer(static_cast<std::int64_t>(c->items.size()));
        return writeToneRows(std::move(w).take(), *c);
    }
    return std::move(w).take();
}

// One page of the items matching the search text, tones and pictures mixed, best first: the
// header of a picture page (paging by start index as there), then each entry tagged with its
// command id and written as on a tone page (200) or a picture page (314).
std::string CatalogueHandlers::search(const Params& params) {
    Args args(params);
    const std::string text = args.text("searchtext", kSearchTextLength);
    const int start = args.optionalNumber("startindex", 0);
    if (start < 0)
        fail(kBadParameter, "The startindex must not be negative.");
    const auto hits = searchIndex_->search(text);
    const auto total = static_cast<int>(hits->size());
    const int size = catalogue_->pageSize();
    const int first = std::min(start, total);
    const int count = std::min(size, total - first);
    ResponseWriter w;
    w.integer(0).integer(kSearchPageLayout);
    writePictureHeader(w, 0, "Search", first, total, size, count, kSearchRowHeight);
    for (int i = first; i < first + count; ++i) {
        const SearchIndex::Hit& hit = (*hits)[static_cast<std::size_t>(i)];
        if (hit.kind == SearchIndex::Hit::Kind::Tone) {
            const Tone* t = catalogue_->tone(hit.id);
            w.integer(200).integer(1).string(std::to_string(t->id)).string(t->title);
        } else {
            const Picture* p = catalogue_->picture(hit.id);
            w.integer(314);
            writePictureRow(w, *catalogue_, *p);
        }
    }
    return std::move(w).take();
}

std::string CatalogueHandlers::media(const std::string& subscriber, const Params& params,
                                     const std::string& client,
                                     std::optional<ReplyFile::Span>& file) {
    Args args(params);
    const int id = itemId(args, "imageid");
    // A tone request carries a parent id; a picture request a render text and credits.
    if (args.has("parentid"))
        return toneReply(subscriber, params, id);
    if (args.has("rendertext") || args.has("credits"))
        return pictureReply(params, id, client, file);
    if (catalogue_->picture(id))
        return pictureReply(params, id, client, file);
    return toneReply(subscriber, params, id);
}

std::string CatalogueHandlers::toneReply(const std::string& subscriber, const Params& params,
                                         int id) {
    Args args(params);
    args.optionalNumber("parentid", -1);
    args.optionalText("extension", 16);
    args.flag("saving", false);
    ResponseWriter w;
    w.integer(0);
    if (const Tone* t = catalogue_->tone(id)) {
        const std::string bytes = catalogue_->toneBytes(*t);
        w.integer(t->contentType)
            .integer(t->credits)
            .string(std::to_string(t->id))
            .string(t->title)
            .string(t->description)
            .string(t->copyright);
        w.flag(true).integer(1).integer(0).flag(false);
        w.string(toneMime(t->format))
            .string(std::to_string(t->id) + "." + std::string(t->format))
            .string("");
        w.string(t->format).string("tones").integer(30).data(bytes);
        return std::move(w).take();
    }
    const auto v = db_.voiceTone(id);
    if (!v || v->owner != subscriber)
        fail(kNotFound, "There is no tone " + std::to_string(id) + ".");
    const Tone* theme = catalogue_->tone(v->themeId);
    w.integer(theme ? theme->contentType : 11)
        .integer(theme ? theme->credits : 0)
        .string(std::to_string(v->id))
        .string(wireSafe(v->name))
        .string("Voice tone")
        .string("You");
    w.flag(true).integer(1).integer(0).flag(false);
    w.string("audio/wav").string(std::to_string(v->id) + ".wav").string("");
    w.string("wav").string("tones").integer(30).data(v->tone);
    return std::move(w).take();
}

std::string CatalogueHandlers::pictureReply(const Params& params, int id, const std::string& client,
                                            std::optional<ReplyFile::Span>& file) {
    Args args(params);
    const Picture* p = catalogue_->picture(id);
    if (!p)
        fail(kNotFound, "There is no picture " + std::to_string(id) + ".");
    std::string extension = args.text("extension", 8, Empty::Refused);
    if (extension[0] != '.')
        extension = "." + extension;
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".jpeg")
        extension = ".jpg";
    if (extension != ".png" && extension != ".jpg")
        fail(kBadParameter, "Pictures come as .png or .jpg, not " + quote(extension) + ".");
    const std::string renderText = args.optionalText("rendertext", kPersonalTextLength);
    const bool saving = args.flag("saving", false);
    args.optionalNumber("credits", -1);

    // A picture saved as JPEG is previewed smaller, and saving fetches it again at full size.
    const bool preview = !saving && extension == ".png" && p->targetExtension != ".png";
    const bool wholeFile = renderText.empty() && extension == ".png" && !p->files.empty();
    // A stored picture's whole reply is kept once made, to be sent from the file.
    const std::shared_ptr<ReplyFile>& stored = generation().storedReplies;
    const std::string storedKey = wholeFile ? std::to_string(id) + (preview ? "|p" : "|w") : "";
    if (wholeFile && stored)
        if ((file = stored->find(storedKey)))
            return {};
    // What has to be drawn is kept once drawn, the whole reply, and only drawing is limited.
    std::string drawnKey;
    if (!wholeFile) {
        drawnKey =
            std::to_string(id) + "|" + extension + "|" + (preview ? "p" : "w") + "|" + renderText;
        if (const auto kept = generation().drawnPictures.find(drawnKey))
            return *kept;
        if (!client.empty())
            if (const auto wait = limiter_.drawnPictures.take(TrustedProxies::limitKey(client)))
                failLimit("Pictures drawn for your network address are limited to " +
                              std::to_string(limiter_.limits().drawnPicturesPerAddressPerMinute) +
                              " a minute.",
                          secondsOf(*wait));
    }
    // A stored file goes out as it is, its size read from its header; only a picture with
    // something drawn on it is decoded or drawn, and encoded.
    std::string drawn;
    std::string_view bytes;
    std::pair<int, int> size;
    if (wholeFile) {
        const std::string* storedBytes =
            catalogue_->media(preview ? p->previewFile() : p->wallpaperFile());
        const auto header = storedBytes ? ImageCodec::pngSize(*storedBytes) : std::nullopt;
        if (!header)
            fail(kInternal, "The picture " + std::to_string(id) + " cannot be read.");
        size = *header;
        bytes = *storedBytes;
    } else {
        // Decoded or drawn once, then copied for each text.
        const std::string sourceKey = std::to_string(id) + (preview ? "|p" : "|w");
        auto source = generation().sourcePictures.find(sourceKey);
        if (!source) {
            auto made = catalogue_->pictureRaster(*p, preview);
            if (!made)
                fail(kInternal, "The picture " + std::to_string(id) + " cannot be read.");
            ImageCodec::BandedPng png = ImageCodec::encodeBandedPng(*made);
            source = std::make_shared<const SourcePicture>(
                SourcePicture{std::move(*made), std::move(png)});
            generation().sourcePictures.insert(sourceKey, source);
        }
        Raster raster = source->raster;
        const auto [first, end] = TextPainter::drawPersonalText(raster, renderText);
        drawn = extension == ".png" ? ImageCodec::encodePngChanged(raster, source->png, first, end)
                                    : ImageCodec::encodeJpeg(raster);
        size = {raster.width(), raster.height()};
        bytes = drawn;
    }
    ResponseWriter w;
    w.integer(0)
        .integer(p->contentType)
        .integer(p->credits)
        .string(std::to_string(p->id))
        .string(p->name)
        .string(p->description)
        .string(p->copyright);
    w.string(extension == ".png" ? "image/png" : "image/jpeg")
        .string(std::to_string(size.first))
        .string(std::to_string(size.second))
        .string("wallpaper")
        .string(std::to_string(p->opCode))
        .string("");
    w.string(extension).string(p->targetExtension);
    w.string("").string("").string("");
    w.data(bytes);
    std::string reply = std::move(w).take();
    if (!wholeFile)
        generation().drawnPictures.insert(drawnKey, std::make_shared<const std::string>(reply));
    else if (stored && (file = stored->keep(storedKey, reply)))
        return {};
    return reply;
}

std::string CatalogueHandlers::toneInfo(const Params& params) {
    Args args(params);
    const int id = itemId(args, "imageid");
    const Tone* t = catalogue_->tone(id);
    if (!t)
        fail(kNotFound, "There is no theme " + std::to_string(id) + " to record over.");
    const NamedImage* image = catalogue_->image("theme");
    if (!image && !catalogue_->images().empty())
        image = &catalogue_->images().front();
    ResponseWriter w;
    w.integer(0)
        .integer(t->minRecordTime)
        .integer(t->maxRecordTime)
        .string(std::to_string(t->id))
        .string(t->title)
        .integer(t->id)
        .data(image ? catalogue_->imageBytes(*image) : std::string());
    return std::move(w).take();
}

/*
 * Builds a catalogue from catalogue.json and the media files beside it, then answers lookups by
 * id, name or path and supplies the bytes of tones and pictures. Catalogue::load() reads and
 * parses the document and hands it to a CatalogueReader, which fills the catalogue section by
 * section, in an order that lets later sections refer to earlier ones. A problem found on the way
 * is thrown and becomes the failed Result of load(). Items read from files are served from the
 * media held in memory, while generated items have no files and are synthesised or drawn when
 * asked for.
 */
#include "Catalogue.h"

#include "ImageCodec.h"
#include "UnicodeText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

using nlohmann::json;

namespace {

struct LoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Texts go on the wire as they are: UTF-8 without control characters, and never the separator.
std::string wireText(const json& j, const std::string& where, bool allowLineBreaks = false) {
    // Numbers, booleans and null are refused rather than converted, so a setting such as 5 has to
    // be written "5" in the document.
    if (!j.is_string())
        throw LoadError(where + " must be a text");
    std::string s = j.get<std::string>();
    if (s.find('|') != std::string::npos ||
        UnicodeText::check(s, s.size(), allowLineBreaks).has_value())
        throw LoadError(where + " holds a character the reply stream cannot carry (UTF-8 text "
                                "without '|' or control characters only)");
    return s;
}

// The fallback serves only an absent key. A key that is there but holds null or a number still
// fails in wireText(), and the fallback itself is not checked.
std::string textOr(const json& j, const char* key, const std::string& where,
                   std::string fallback = {}) {
    return j.contains(key) ? wireText(j.at(key), where + "." + key) : fallback;
}

int integer(const json& j, const char* key, const std::string& where) {
    if (!j.contains(key) || !j.at(key).is_number_integer())
        throw LoadError(where + "." + key + " must be an integer");
    // Read into a wider type first, so that a value such as 3000000000 is refused instead of being
    // cut down to some other int. A number written as 1.0 has already failed above, as JSON keeps
    // it as a floating-point value.
    const auto v = j.at(key).get<long long>();
    if (v < -2147483648LL || v > 2147483647LL)
        throw LoadError(where + "." + key + " is out of range");
    return static_cast<int>(v);
}

int integerOr(const json& j, const char* key, const std::string& where, int fallback) {
    return j.contains(key) ? integer(j, key, where) : fallback;
}

// ok tells whether the file could be opened, so an empty file gives an empty string with ok true.
// Binary mode keeps image and sound bytes from being altered by newline translation.
std::string readFile(const std::filesystem::path& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

Art readArt(const json& j, const std::string& where) {
    Art art;
    // Anything but an object gives the default art. The callers pass an empty object when there is
    // no "art" key, which ends in the same defaults through the fallbacks below.
    if (!j.is_object())
        return art;
    art.pattern = textOr(j, "pattern", where, art.pattern);
    if (j.contains("colours")) {
        const json& c = j.at("colours");
        // The size is checked before the elements are touched. An element that is not a text makes
        // get() throw the JSON library's own error, which load() reports like a LoadError.
        if (!c.is_array() || c.size() != 2 ||
            !Artwork::parseColour(c[0].get<std::string>(), art.from) ||
            !Artwork::parseColour(c[1].get<std::string>(), art.to))
            throw LoadError(where + ".colours must be two \"#rrggbb\" colours");
    }
    art.seed = static_cast<std::uint32_t>(integerOr(j, "seed", where, 1));
    art.label = textOr(j, "label", where);
    return art;
}

// Plain text replacement of the first "%d", not printf formatting, so any other percent sign stays
// as it is: "Tone %d" with 3 gives "Tone 3". A pattern without "%d" comes back unchanged and gives
// each item of a series the same text.
std::string formatNumbered(const std::string& pattern, int n) {
    std::string out = pattern;
    const auto at = out.find("%d");
    if (at != std::string::npos)
        out.replace(at, 2, std::to_string(n));
    return out;
}

/// The value filed under the key, or nullptr.
template <class Map>
const typename Map::mapped_type* lookup(const Map& map, const typename Map::key_type& key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

/// The item of that id, or nullptr.
template <class T> const T* findItem(const ItemsById<T>& items, int id) {
    // The binary search needs the ascending order that addItems() keeps. It lands on the first id
    // not below the one sought, hence the comparison afterwards: with ids 2 and 5, a search for 3
    // stops at 5 and must give nullptr. The pointer leads into the container, so it must not be
    // kept across addItems(), which can move items.
    auto it =
        std::lower_bound(items.begin(), items.end(), id,
                         [](const std::pair<int, T>& item, int key) { return item.first < key; });
    return it != items.end() && it->first == id ? &it->second : nullptr;
}

/// Adds items of ids not yet there, kept in order of id: appended when they come after the
/// last, as generated ones do, else merged.
template <class T> void addItems(ItemsById<T>& items, ItemsById<T>&& more) {
    if (more.empty())
        return;
    // Compares ids alone. The callers have ruled out equal ids through checkNewItem(), so the
    // order is unambiguous.
    const auto byId = [](const std::pair<int, T>& a, const std::pair<int, T>& b) {
        return a.first < b.first;
    };
    std::sort(more.begin(), more.end(), byId);
    // Compares the last id present with the smallest new one, which is why the new items are
    // sorted first. To 1 and 5, adding 7 and 8 is a plain append; adding 3 gives 1, 5, 3 and needs
    // the merge to become 1, 3, 5.
    const bool after = items.empty() || items.back().first < more.front().first;
    // Kept as an offset, not an iterator, because the insertion below may reallocate the storage.
    const auto middle = static_cast<std::ptrdiff_t>(items.size());
    items.insert(items.end(), std::make_move_iterator(more.begin()),
                 std::make_move_iterator(more.end()));
    if (!after)
        std::inplace_merge(items.begin(), items.begin() + middle, items.end(), byId);
}

template <class T> void addItem(ItemsById<T>& items, T item) {
    ItemsById<T> one;
    // The id is copied out before the item is moved from.
    const int id = item.id;
    one.emplace_back(id, std::move(item));
    addItems(items, std::move(one));
}

} // namespace

// The state of one load: the recording limits tones fall back on, the category ids that commands
// have named, and the series pictures waiting for their category. It writes straight into the
// catalogue, so after an exception that catalogue is only half filled and has to be thrown away,
// as load() does.
class CatalogueReader {
  public:
    // Without requireMedia the paths are still checked but no media file is opened, so a catalogue
    // can be loaded before its media exist.
    CatalogueReader(Catalogue& c, bool requireMedia) : c_(c), requireMedia_(requireMedia) {}

    // The order of the sections matters. Recording limits come before the tones that copy them;
    // images, surveys and feedback forms before the commands that name them; tones and pictures
    // before the categories that list them. Favourites follow the categories, so that they may
    // name a generated tone. Only links to categories may point forward, and those are checked at
    // the very end.
    void read(const json& root) {
        if (!root.is_object())
            throw LoadError("catalogue.json must hold an object");
        c_.userName_ = textOr(root, "userName", "userName", c_.userName_);
        c_.pageSize_ = integerOr(root, "pageSize", "", c_.pageSize_);
        if (c_.pageSize_ < 1 || c_.pageSize_ > 500)
            throw LoadError("pageSize must be between 1 and 500");
        c_.startingCredits_ = integerOr(root, "startingCredits", "", c_.startingCredits_);
        if (root.contains("recording")) {
            // Limits for tones that give none of their own; whichever of the two is absent keeps
            // the reader's initial value.
            const json& r = root.at("recording");
            minRecord_ = integerOr(r, "minRecordTime", "recording", minRecord_);
            maxRecord_ = integerOr(r, "maxRecordTime", "recording", maxRecord_);
        }
        // The JSON library keeps an object's members sorted by key, so the settings are stored in
        // key order, not in the order of the document.
        if (root.contains("settings"))
            for (auto it = root.at("settings").begin(); it != root.at("settings").end(); ++it)
                c_.settings_.emplace_back(it.key(), wireText(it.value(), "settings." + it.key()));
        // value() returns a copy of the list, or the empty array when the key is absent, so an
        // optional section simply loops zero times. The required members inside are read with
        // at(), which throws when they are not there.
        for (const json& j : root.value("images", json::array())) {
            NamedImage img;
            img.name = wireText(j.at("name"), "images[].name");
            img.file = wireText(j.at("file"), "images." + img.name + ".file");
            img.art = readArt(j.value("art", json::object()), "images." + img.name + ".art");
            img.width = integerOr(j, "width", "images." + img.name, img.width);
            img.height = integerOr(j, "height", "images." + img.name, img.height);
            media(img.file);
            c_.images_.push_back(std::move(img));
        }
        for (const json& j : root.value("tones", json::array()))
            addTone(j);
        for (const json& j : root.value("pictures", json::array()))
            addPicture(j);
        for (const json& s : root.value("pictureSeries", json::array()))
            addPictureSeries(s);
        for (const json& j : root.value("surveys", json::array())) {
            Survey s;
            s.id = integer(j, "id", "surveys[]");
            const std::string where = "surveys." + std::to_string(s.id);
            s.prompt = wireText(j.at("prompt"), where + ".prompt");
            s.thanks = textOr(j, "thanks", where, "Thank you for your answer.");
            for (const json& choice : j.at("choices")) {
                // Each choice is a two-element array, such as ["y", "Yes"]: the answer code first,
                // then the label. The order of the choices is kept.
                if (!choice.is_array() || choice.size() != 2)
                    throw LoadError(where + ".choices holds pairs of answer code and label");
                s.choices.emplace_back(wireText(choice[0], where + ".choices"),
                                       wireText(choice[1], where + ".choices"));
            }
            // The id is read as the key before the assignment moves the survey's contents. A later
            // survey with the same id replaces the earlier one, unlike a repeated category, which
            // is an error.
            c_.surveys_[s.id] = std::move(s);
        }
        for (const json& j : root.value("feedback", json::array())) {
            FeedbackForm f;
            f.id = integer(j, "id", "feedback[]");
            const std::string where = "feedback." + std::to_string(f.id);
            // These limits are copied into each feedback command by commands(), so forms have to
            // be complete before any command list is read.
            f.minLength = integerOr(j, "minLength", where, f.minLength);
            f.maxLength = integerOr(j, "maxLength", where, f.maxLength);
            f.thanks = textOr(j, "thanks", where, "Thank you for your feedback.");
            c_.feedback_[f.id] = std::move(f);
        }
        for (const json& j : root.value("categories", json::array()))
            addCategory(j);
        for (const json& f : root.value("favourites", json::array())) {
            const int id = f.get<int>();
            if (!c_.tone(id))
                throw LoadError("favourites names " + std::to_string(id) + ", which is not a tone");
            c_.favourites_.push_back(id);
        }
        // The "root" list is required, and at() throws without it. Reading it after the categories
        // changes nothing for its links to them, since those go through pendingCategories_ as
        // well.
        c_.root_ = commands(root.at("root"), "root");
        // A command may open a category defined further down, or the very one that contains it, so
        // its target cannot be checked while the list is read. By now all categories are stored.
        for (const int id : pendingCategories_)
            if (!c_.category(id))
                throw LoadError("a command opens category " + std::to_string(id) +
                                ", which does not exist");
    }

  private:
    void media(const std::string& relative) {
        // Checked whether or not the file is read: the media generator writes to these paths.
        if (relative.empty() || relative.find("..") != std::string::npos || relative[0] == '/')
            throw LoadError("media path \"" + relative + "\" must stay inside the catalogue");
        // The path is the key, so a file shared by several items is read and held once. When media
        // are not required nothing is stored here, and later lookups of these paths find nothing.
        if (!requireMedia_ || c_.media_.count(relative))
            return;
        bool ok = false;
        std::string bytes = readFile(c_.dir_ / relative, ok);
        if (!ok)
            throw LoadError("media file " + relative + " is missing (build the demo media first)");
        c_.media_[relative] = std::move(bytes);
    }

    // Tones and pictures share one range of ids, so a tone 10 and a picture 10 cannot both exist.
    // Only items already in the catalogue are seen, not those still gathered in a local batch.
    void checkNewItem(int id) {
        if (findItem(c_.tones_, id) || findItem(c_.pictures_, id))
            throw LoadError("item id " + std::to_string(id) + " is used twice");
    }

    void addTone(const json& j) {
        Tone t;
        t.id = integer(j, "id", "tones[]");
        // Checked before the rest is read, and before addItem(), which relies on the id being new.
        checkNewItem(t.id);
        const std::string where = "tones." + std::to_string(t.id);
        t.title = wireText(j.at("title"), where + ".title");
        t.description = textOr(j, "description", where);
        t.copyright = textOr(j, "copyright", where);
        t.credits = integerOr(j, "credits", where, 0);
        t.contentType = integerOr(j, "contentType", where, t.contentType);
        t.file = wireText(j.at("file"), where + ".file");
        // The format is the text after the last dot: "a.b.mp3" gives "mp3". The comparison is
        // case-sensitive, so "a.MP3" is refused, as is a name without a dot; both leave the format
        // empty for the check below.
        const auto dot = t.file.rfind('.');
        const std::string extension = dot == std::string::npos ? "" : t.file.substr(dot + 1);
        for (const std::string_view known : {"mp3", "wav", "mid"})
            if (extension == known)
                t.format = known;
        if (t.format.empty())
            throw LoadError(where + ".file must end in .mp3, .wav or .mid");
        auto melody = ToneSynth::parseMelody(wireText(j.at("melody"), where + ".melody"));
        if (!melody)
            throw LoadError(where + ".melody: " + melody.error());
        // The parsed melody's own tempo, voice and program serve as fallbacks, so separate keys in
        // the document override them. This has to happen before the melody is made const and
        // shared below, after which copies of the tone refer to the same one.
        melody->tempo = integerOr(j, "tempo", where, melody->tempo);
        melody->voice = textOr(j, "voice", where, melody->voice);
        melody->program = integerOr(j, "program", where, melody->program);
        t.melody = std::make_shared<const Melody>(std::move(*melody));
        t.minRecordTime = integerOr(j, "minRecordTime", where, minRecord_);
        t.maxRecordTime = integerOr(j, "maxRecordTime", where, maxRecord_);
        media(t.file);
        addItem(c_.tones_, std::move(t));
    }

    void addPicture(const json& j) {
        Picture p;
        p.id = integer(j, "id", "pictures[]");
        checkNewItem(p.id);
        const std::string where = "pictures." + std::to_string(p.id);
        p.name = wireText(j.at("name"), where + ".name");
        p.description = textOr(j, "description", where);
        p.copyright = textOr(j, "copyright", where);
        p.credits = integerOr(j, "credits", where, 0);
        p.opCode = integerOr(j, "opCode", where, 0);
        p.targetExtension = textOr(j, "targetExtension", where, p.targetExtension);
        checkExtension(p.targetExtension, where);
        p.art = readArt(j.value("art", json::object()), where + ".art");
        p.files = wireText(j.at("files"), where + ".files");
        // The picture is moved away here, so this must stay the last use of it.
        addPictureFiles(std::move(p));
    }

    // Expands one entry into count pictures with consecutive ids from firstId; a count of zero or
    // less makes none. Names and files are numbered from 1 while i runs from 0, so with firstId
    // 200 the picture 204 carries the number 5.
    void addPictureSeries(const json& s) {
        const int first = integer(s, "firstId", "pictureSeries");
        const int count = integer(s, "count", "pictureSeries");
        const std::string name = wireText(s.at("name"), "pictureSeries.name");
        const std::string files = wireText(s.at("files"), "pictureSeries.files");
        const json patterns = s.value("patterns", json::array({"gradient"}));
        const json palette = s.value("palette", json::array());
        const int category = integerOr(s, "category", "pictureSeries", 0);
        for (int i = 0; i < count; ++i) {
            Picture p;
            p.id = first + i;
            checkNewItem(p.id);
            p.name = formatNumbered(name, i + 1);
            p.copyright = textOr(s, "copyright", "pictureSeries");
            p.credits = integerOr(s, "credits", "pictureSeries", 0);
            // Every third is personalised, every other one is saved as JPEG: both paths show up.
            p.opCode = i % 3 == 0 ? 1 : 0;
            p.targetExtension = i % 2 == 0 ? ".jpg" : ".png";
            // Patterns and colour pairs each repeat at their own length: with three patterns and
            // two pairs, i = 4 takes the second pattern and the first pair.
            p.art.pattern =
                patterns[static_cast<std::size_t>(i) % patterns.size()].get<std::string>();
            if (!palette.empty()) {
                const json& pair = palette[static_cast<std::size_t>(i) % palette.size()];
                Artwork::parseColour(pair[0].get<std::string>(), p.art.from);
                Artwork::parseColour(pair[1].get<std::string>(), p.art.to);
            }
            // The id as seed gives pictures that share a pattern and colours different variations.
            p.art.seed = static_cast<std::uint32_t>(p.id);
            p.art.label = std::to_string(i + 1);
            p.files = formatNumbered(files, i + 1);
            // Category 0 stands for none. The categories are not read yet, so the ids wait here
            // until addCategory() collects them.
            if (category)
                seriesItems_[category].push_back(p.id);
            addPictureFiles(std::move(p));
        }
    }

    // The three file names are derived from the picture, so they are checked and loaded before it
    // is moved into the catalogue. A file that cannot be read ends the load with the picture not
    // added.
    void addPictureFiles(Picture p) {
        media(p.thumbnailFile());
        media(p.previewFile());
        media(p.wallpaperFile());
        addItem(c_.pictures_, std::move(p));
    }

    static void checkExtension(const std::string& ext, const std::string& where) {
        if (ext != ".png" && ext != ".jpg")
            throw LoadError(where + ".targetExtension must be \".png\" or \".jpg\"");
    }

    void addCategory(const json& j) {
        Category c;
        c.id = integer(j, "id", "categories[]");
        // A category is stored only at the end of this function, so the test cannot meet the one
        // being read.
        if (c_.categories_.count(c.id))
            throw LoadError("category " + std::to_string(c.id) + " is defined twice");
        const std::string where = "categories." + std::to_string(c.id);
        c.title = wireText(j.at("title"), where + ".title");
        const std::string layout = wireText(j.at("layout"), where + ".layout");
        // A command category takes only its command list; rowHeight, items, series pictures and
        // "generate" are looked at for the other two layouts alone.
        if (layout == "commands") {
            c.layout = Category::Layout::Commands;
            c.commands = commands(j.at("commands"), where + ".commands");
        } else if (layout == "pictures" || layout == "tones") {
            c.layout = layout == "pictures" ? Category::Layout::Pictures : Category::Layout::Tones;
            c.rowHeight = integerOr(j, "rowHeight", where, c.rowHeight);
            for (const json& item : j.value("items", json::array())) {
                const int id = item.get<int>();
                // The id must name an item of the kind the layout shows: a tone's id in a picture
                // category is refused even though the item exists.
                const bool ok = c.layout == Category::Layout::Pictures ? c_.picture(id) != nullptr
                                                                       : c_.tone(id) != nullptr;
                if (!ok)
                    throw LoadError(where + " lists " + std::to_string(id) + ", which is not a " +
                                    (c.layout == Category::Layout::Pictures ? "picture" : "tone"));
                c.items.push_back(id);
            }
            // The items end up in a fixed order: those listed by hand, then those of any picture
            // series, then the generated ones.
            const auto series = seriesItems_.find(c.id);
            if (series != seriesItems_.end())
                c.items.insert(c.items.end(), series->second.begin(), series->second.end());
            if (j.contains("generate"))
                generate(c, j.at("generate"), where + ".generate");
        } else {
            throw LoadError(where + ".layout must be \"commands\", \"pictures\" or \"tones\"");
        }
        c_.categories_[c.id] = std::move(c);
    }

    // The large categories exist for benchmarks; their items are made here, not read from files.
    void generate(Category& c, const json& g, const std::string& where) {
        const int first = integer(g, "firstId", where);
        const int count = integer(g, "count", where);
        if (count < 0 || count > 100000)
            throw LoadError(where + ".count must be between 0 and 100000");
        const std::string name = wireText(g.at("name"), where + ".name");
        static const char* const patterns[] = {"gradient", "stripes", "circles",
                                               "checks",   "waves",   "sunburst"};
        // Gathered first and added in one go, so the catalogue's list is merged at most once
        // rather than for each item. The ids are consecutive, so they cannot repeat within the
        // batch, and checkNewItem() covers those already stored.
        ItemsById<Tone> tones;
        ItemsById<Picture> pictures;
        for (int i = 0; i < count; ++i) {
            const int id = first + i;
            checkNewItem(id);
            if (c.layout == Category::Layout::Tones) {
                Tone t;
                t.id = id;
                t.title = formatNumbered(name, i + 1);
                t.description = "Generated tone";
                t.copyright = "Quilloras demo";
                t.credits = 1;
                // Matches what toneBytes() produces for a tone without a file. File and melody
                // stay unset here, which is how toneBytes() and melody() recognise a generated
                // tone.
                t.format = "wav";
                t.minRecordTime = minRecord_;
                t.maxRecordTime = maxRecord_;
                tones.emplace_back(id, std::move(t));
            } else {
                Picture p;
                p.id = id;
                p.name = formatNumbered(name, i + 1);
                p.description = "Generated picture";
                p.copyright = "Quilloras demo";
                p.credits = 1;
                p.opCode = i % 2;
                p.targetExtension = i % 4 == 0 ? ".jpg" : ".png";
                p.art.pattern = patterns[i % 6];
                p.art.seed = static_cast<std::uint32_t>(id);
                // The remainders vary the colours and keep each channel within a byte: red is 40
                // plus at most 179, and i = 10 gives 40 + 370 % 180 = 50. The second colour
                // subtracts in the same way and stays above zero.
                p.art.from = Rgb{static_cast<std::uint8_t>(40 + (i * 37) % 180),
                                 static_cast<std::uint8_t>(30 + (i * 53) % 160),
                                 static_cast<std::uint8_t>(60 + (i * 71) % 190)};
                p.art.to = Rgb{static_cast<std::uint8_t>(220 - (i * 29) % 150),
                               static_cast<std::uint8_t>(200 - (i * 41) % 170),
                               static_cast<std::uint8_t>(180 - (i * 17) % 120)};
                // Not only drawn: thumbnail() turns this label back into a number to find the row
                // picture, so for generated pictures it has to remain the decimal number i + 1.
                p.art.label = std::to_string(i + 1);
                if (i < 64) // row pictures repeat after a while; the full pictures never do
                    c_.generatedThumbnails_[i] = ImageCodec::encodePng(
                        Artwork::draw(p.art, Catalogue::kThumbnailSize, Catalogue::kThumbnailSize));
                pictures.emplace_back(id, std::move(p));
            }
            c.items.push_back(id);
        }
        // One of the two batches is empty, depending on the layout, and addItems() returns at once
        // for it.
        addItems(c_.tones_, std::move(tones));
        addItems(c_.pictures_, std::move(pictures));
    }

    // Turns a JSON list into commands, calling itself for submenus. The where text grows with the
    // depth, as in "root[0].commands[2].text", so that an error names the exact place.
    std::vector<Command> commands(const json& list, const std::string& where) {
        if (!list.is_array())
            throw LoadError(where + " must be a list of commands");
        std::vector<Command> out;
        int n = 0;
        for (const json& j : list) {
            const std::string at = where + "[" + std::to_string(n++) + "]";
            Command c;
            const std::string kind = wireText(j.at("type"), at + ".type");
            c.text = wireText(j.at("text"), at + ".text");
            // Without a tag of its own a command is tagged with its type name, such as "search".
            c.tag = textOr(j, "tag", at, kind);
            if (kind == "category") {
                c.type = 1;
                c.number = integer(j, "category", at);
                // Noted for the check at the end of read(). This holds for commands nested in
                // submenus too, since they pass through here.
                pendingCategories_.push_back(c.number);
            } else if (kind == "search") {
                c.type = 2;
                c.number = integerOr(j, "id", at, 0);
            } else if (kind == "favourites" || kind == "myitems") {
                c.type = kind == "favourites" ? 4 : 59;
                c.number = integerOr(j, "id", at, kind == "favourites" ? 1 : 2);
            } else if (kind == "text") {
                c.type = 5;
                const std::string file = wireText(j.at("file"), at + ".file");
                // The same rule as for media paths. Unlike media, this file is read even when
                // media are not required, because its text becomes part of the command.
                if (file.find("..") != std::string::npos || file.empty() || file[0] == '/')
                    throw LoadError(at + ".file must stay inside the catalogue");
                bool ok = false;
                const std::string html = readFile(c_.dir_ / file, ok);
                if (!ok)
                    throw LoadError(at + ".file " + file + " is missing");
                // Wrapped as a JSON text so that the file's contents pass the same check as the
                // document's own texts; the last argument allows the line breaks a text file
                // holds.
                c.body = wireText(json(html), file, true);
            } else if (kind == "survey") {
                c.type = 7;
                c.number = integer(j, "survey", at);
                // Surveys are read before any command list, so one not found here does not exist
                // and can be reported at once.
                if (!c_.survey(c.number))
                    throw LoadError(at + " names survey " + std::to_string(c.number) +
                                    ", which does not exist");
            } else if (kind == "feedback") {
                c.type = 8;
                c.number = integer(j, "feedback", at);
                const FeedbackForm* form = c_.feedback(c.number);
                if (!form)
                    throw LoadError(at + " names feedback form " + std::to_string(c.number) +
                                    ", which does not exist");
                c.editType = integerOr(j, "editType", at, 0);
                // Copied from the form, so the command carries its own limits. The prompt comes
                // from the command, which lets two commands use one form with different prompts.
                c.minLength = form->minLength;
                c.maxLength = form->maxLength;
                c.body = wireText(j.at("prompt"), at + ".prompt");
            } else if (kind == "submenu") {
                c.type = 13;
                c.submenu = commands(j.at("commands"), at + ".commands");
            } else if (kind == "ticker") {
                c.type = 57;
                for (const json& e : j.at("entries")) {
                    Command::TickerEntry entry{wireText(e.at("ref"), at + ".entries.ref"),
                                               wireText(e.at("image"), at + ".entries.image")};
                    // Tickers refer to an image by name, not by file, so the name must be among
                    // the images read earlier.
                    if (!c_.image(entry.imageName))
                        throw LoadError(at + " shows image " + entry.imageName +
                                        ", which is not in images");
                    c.ticker.push_back(std::move(entry));
                }
            } else {
                throw LoadError(at + ".type \"" + kind + "\" is not a command type");
            }
            out.push_back(std::move(c));
        }
        return out;
    }

    Catalogue& c_;
    bool requireMedia_;
    int minRecord_ = 1000, maxRecord_ = 15000;
    std::vector<int> pendingCategories_;
    // Ids of series pictures by category, in the order the series made them.
    std::map<int, std::vector<int>> seriesItems_;
};

// An unreadable catalogue.json is reported on its own, before any parsing. The catalogue is filled
// through a non-const pointer and handed out as const, so holders of the result cannot change it
// through that pointer. On failure the half-filled one is released on return.
Result<std::shared_ptr<const Catalogue>> Catalogue::load(const std::filesystem::path& dir,
                                                         bool requireMedia) {
    auto catalogue = std::make_shared<Catalogue>();
    catalogue->dir_ = dir;
    bool ok = false;
    const std::string text = readFile(dir / "catalogue.json", ok);
    if (!ok)
        return fail("cannot read " + (dir / "catalogue.json").string());
    // The reader raises LoadError from deep in the document (as the JSON parser raises its own
    // errors); both end here, as the reason the catalogue was not loaded.
    try {
        CatalogueReader(*catalogue, requireMedia).read(json::parse(text));
    } catch (const std::exception& e) {
        return fail((dir / "catalogue.json").string() + ": " + e.what());
    }
    return std::shared_ptr<const Catalogue>(std::move(catalogue));
}

// The lookups by id give nullptr for an unknown one. A pointer they return leads into the
// catalogue, so the caller must keep the catalogue alive while using it.
const Category* Catalogue::category(int id) const {
    return lookup(categories_, id);
}
const Tone* Catalogue::tone(int id) const {
    return findItem(tones_, id);
}
const Picture* Catalogue::picture(int id) const {
    return findItem(pictures_, id);
}
const Survey* Catalogue::survey(int id) const {
    return lookup(surveys_, id);
}
const FeedbackForm* Catalogue::feedback(int id) const {
    return lookup(feedback_, id);
}
// Searches in document order, so the first of two images with the same name is the one found.
const NamedImage* Catalogue::image(const std::string& name) const {
    for (const NamedImage& img : images_)
        if (img.name == name)
            return &img;
    return nullptr;
}
// The path must be spelt exactly as in the document, since it is the key the reader stored the
// bytes under.
const std::string* Catalogue::media(const std::string& relative) const {
    return lookup(media_, relative);
}

// Returns a copy. A tone read from the document has its parsed melody; a generated one has none,
// and its melody is made from its id.
Melody Catalogue::melody(const Tone& tone) {
    if (tone.melody)
        return *tone.melody;
    return ToneSynth::generatedMelody(static_cast<std::uint32_t>(tone.id));
}

// A generated tone is synthesised again on each call, as nothing is stored. For a tone with a
// file, an empty string means its bytes were not loaded.
std::string Catalogue::toneBytes(const Tone& tone) const {
    if (tone.file.empty())
        return ToneSynth::encodeWav(ToneSynth::synthesize(melody(tone), 8000));
    const std::string* bytes = media(tone.file);
    return bytes ? *bytes : std::string();
}

std::string Catalogue::thumbnail(const Picture& picture) const {
    if (!picture.files.empty()) {
        const std::string* bytes = media(picture.thumbnailFile());
        return bytes ? *bytes : std::string();
    }
    // Also guards the remainder below, which would otherwise divide by zero.
    if (generatedThumbnails_.empty())
        return {};
    // The label counts from 1 and the stored row pictures from 0. With 64 of them, the picture
    // labelled "71" has index 70 and shows number 70 % 64 = 6; with fewer stored, they repeat
    // sooner.
    const int index = (picture.art.label.empty() ? 0 : std::stoi(picture.art.label) - 1);
    auto it = generatedThumbnails_.find(index % static_cast<int>(generatedThumbnails_.size()));
    return it == generatedThumbnails_.end() ? std::string() : it->second;
}

std::optional<Raster> Catalogue::pictureRaster(const Picture& picture, bool preview) const {
    // A generated picture is drawn afresh on each call, and its preview is a separate drawing of
    // 320 by 420, not a scaled copy of the 320 by 480 wallpaper.
    if (picture.files.empty())
        return Artwork::draw(picture.art, 320, preview ? 420 : 480);
    const std::string* bytes = media(preview ? picture.previewFile() : picture.wallpaperFile());
    if (!bytes)
        return std::nullopt;
    // Stored pictures are decoded as PNG whatever targetExtension says.
    return ImageCodec::decodePng(*bytes);
}

std::string Catalogue::imageBytes(const NamedImage& image) const {
    const std::string* bytes = media(image.file);
    return bytes ? *bytes : std::string();
}

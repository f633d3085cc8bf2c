#pragma once

#include "Artwork.h"
#include "Result.h"
#include "ToneSynth.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// One menu command as the server sends it: the wire type of the command and the fields its
/// record carries.
struct Command {
    struct TickerEntry {
        std::string refId;
        std::string imageName;
    };
    int type = 0;
    std::string tag;  ///< the free text sent between the type and the body
    std::string text; ///< menu text
    int number = 0;   ///< category id, survey id, feedback id or list id
    std::string body; ///< HTML of a text page, or the prompt of a feedback form
    int editType = 0, minLength = 0, maxLength = 0;
    std::vector<Command> submenu;
    std::vector<TickerEntry> ticker;
};

struct Tone {
    int id = 0;
    std::string title, description, copyright;
    int contentType = 10;
    int credits = 0;
    std::string_view format; ///< "mp3", "wav" or "mid" (a literal: a million tones share three)
    std::string file;        ///< relative to the catalogue; empty for generated tones
    /// Null for generated tones, whose tune is made from their id (see Catalogue::melody): a
    /// million of them are not kept.
    std::shared_ptr<const Melody> melody;
    int minRecordTime = 1000, maxRecordTime = 15000;
};

struct Picture {
    int id = 0;
    std::string name, description, copyright;
    int contentType = 20;
    int credits = 0;
    int opCode = 0;
    std::string targetExtension = ".png";
    Art art;
    std::string files; ///< common stem of its three files; empty for generated pictures

    std::string thumbnailFile() const { return files + "-thumb.png"; }
    std::string previewFile() const { return files + "-320x420.png"; }
    std::string wallpaperFile() const { return files + "-320x480.png"; }
};

struct Category {
    enum class Layout { Commands = 1, Pictures = 2, Tones = 3 };
    int id = 0;
    std::string title;
    Layout layout = Layout::Tones;
    std::vector<Command> commands;
    std::vector<int> items;
    int rowHeight = 60;
};

struct Survey {
    int id = 0;
    std::string prompt;
    std::vector<std::pair<std::string, std::string>> choices; ///< answer code, label
    std::string thanks;
};

struct FeedbackForm {
    int id = 0;
    int minLength = 1, maxLength = 500;
    std::string thanks;
};

struct NamedImage {
    std::string name;
    std::string file;
    Art art;
    int width = 64, height = 64;
};

/// Items by id, in the order of their ids: a million of them take a third less than in a map.
template <class T> using ItemsById = std::vector<std::pair<int, T>>;

/// The demo catalogue: read once from catalogue.json and the media files beside it, then only
/// read, so every server thread may use it without locks.
class Catalogue {
  public:
    inline static constexpr int kThumbnailSize = 56;

    /// Reads dir/catalogue.json. With requireMedia every media file it names is read into memory
    /// and a missing one is an error; without it (the media generator) no file is opened.
    static Result<std::shared_ptr<const Catalogue>> load(const std::filesystem::path& dir,
                                                         bool requireMedia);

    const std::filesystem::path& directory() const { return dir_; }
    const std::string& userName() const { return userName_; }
    int pageSize() const { return pageSize_; }
    int startingCredits() const { return startingCredits_; }
    const std::vector<std::pair<std::string, std::string>>& settings() const { return settings_; }
    const std::vector<NamedImage>& images() const { return images_; }
    const std::vector<Command>& root() const { return root_; }
    const std::vector<int>& favourites() const { return favourites_; }
    const ItemsById<Tone>& tones() const { return tones_; }
    const ItemsById<Picture>& pictures() const { return pictures_; }
    const std::map<int, Category>& categories() const { return categories_; }

    const Category* category(int id) const;
    const Tone* tone(int id) const;
    const Picture* picture(int id) const;
    const Survey* survey(int id) const;
    const FeedbackForm* feedback(int id) const;
    const NamedImage* image(const std::string& name) const;

    /// The bytes of a media file read at load, or nothing.
    const std::string* media(const std::string& relative) const;
    /// The tune of a tone: its own, or for a generated one made now from its id.
    static Melody melody(const Tone& tone);
    /// The encoded file of a tone: its file, or for a generated tone a WAVE synthesised now.
    std::string toneBytes(const Tone& tone) const;
    /// The PNG thumbnail shown in a picture row.
    std::string thumbnail(const Picture& picture) const;
    /// The picture at full size: 320 x 480, or 320 x 420 for the preview.
    std::optional<Raster> pictureRaster(const Picture& picture, bool preview) const;
    std::string imageBytes(const NamedImage& image) const;

  private:
    std::filesystem::path dir_;
    std::string userName_ = "Quilloras listener";
    int pageSize_ = 12;
    int startingCredits_ = 500;
    std::vector<std::pair<std::string, std::string>> settings_;
    std::vector<NamedImage> images_;
    std::vector<Command> root_;
    std::vector<int> favourites_;
    std::map<int, Category> categories_;
    ItemsById<Tone> tones_;
    ItemsById<Picture> pictures_;
    std::map<int, Survey> surveys_;
    std::map<int, FeedbackForm> feedback_;
    std::map<std::string, std::string> media_;
    std::map<int, std::string> generatedThumbnails_;

    friend class CatalogueReader;
};

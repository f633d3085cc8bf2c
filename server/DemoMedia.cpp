// Draws and synthesises the demo catalogue's media from its catalogue.json: pictures from their
// art, tones from their melodies, in the format each file name asks for. Run by the build, so
// no media file is kept in the repository.
#include "Catalogue.h"
#include "ImageCodec.h"
#include "ToneSynth.h"

#include <cstdio>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Creates the parent directories first, as a catalogue file name may contain some. Their error
// code is ignored because a missing directory shows up again when the stream fails to open.
bool writeFile(const fs::path& path, const std::string& bytes) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    // Tested after close(), so that a failure to flush the last buffered bytes is noticed too.
    // Empty bytes count as a failure, although the file has by then been created or truncated.
    if (!out || bytes.empty()) {
        std::fprintf(stderr, "quilloras-demo-media: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

// Exits with 2 for a wrong argument count, 1 when loading, copying or any write fails, and 0
// otherwise. The catalogue is loaded before the output directory is touched, so one that cannot be
// loaded leaves earlier output as it was.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: quilloras-demo-media SOURCE_CATALOGUE_DIR OUTPUT_DIR\n");
        return 2;
    }
    const fs::path source = argv[1], output = argv[2];
    std::string error;
    auto loaded = Catalogue::load(source, false);
    if (!loaded) {
        std::fprintf(stderr, "quilloras-demo-media: %s\n", loaded.error().c_str());
        return 1;
    }
    auto catalogue = *loaded;
    std::error_code ec;
    fs::create_directories(output, ec);
    // Resets ec, so a directory that could not be created is reported here, as a failed copy.
    fs::copy_file(source / "catalogue.json", output / "catalogue.json",
                  fs::copy_options::overwrite_existing, ec);
    if (ec) {
        std::fprintf(stderr, "quilloras-demo-media: cannot copy catalogue.json: %s\n",
                     ec.message().c_str());
        return 1;
    }
    // The texts are optional: without them ec is still clear from the check above, and the next
    // check passes.
    if (fs::exists(source / "texts"))
        fs::copy(source / "texts", output / "texts",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) {
        std::fprintf(stderr, "quilloras-demo-media: cannot copy the texts: %s\n",
                     ec.message().c_str());
        return 1;
    }

    // The &= does not short-circuit: after a failed write the remaining files are still made, each
    // failure is printed, and the exit status becomes 1.
    bool ok = true;
    for (const NamedImage& img : catalogue->images())
        ok &= writeFile(output / img.file,
                        ImageCodec::encodePng(Artwork::draw(img.art, img.width, img.height)));
    for (const auto& [id, tone] : catalogue->tones()) {
        if (tone.file.empty())
            continue;
        std::string bytes;
        // MIDI is encoded from the melody itself, while the other formats need it synthesised into
        // samples first. Any format other than "mid" and "mp3" becomes WAV.
        if (tone.format == "mid")
            bytes = ToneSynth::encodeMidi(Catalogue::melody(tone));
        else if (tone.format == "mp3")
            bytes = ToneSynth::encodeMp3(ToneSynth::synthesize(Catalogue::melody(tone), 22050));
        else
            bytes = ToneSynth::encodeWav(ToneSynth::synthesize(Catalogue::melody(tone), 22050));
        ok &= writeFile(output / tone.file, bytes);
    }
    for (const auto& [id, picture] : catalogue->pictures()) {
        if (picture.files.empty())
            continue;
        Art thumbArt = picture.art;
        ok &= writeFile(output / picture.thumbnailFile(),
                        ImageCodec::encodePng(Artwork::draw(thumbArt, Catalogue::kThumbnailSize,
                                                            Catalogue::kThumbnailSize)));
        // A second copy, so that the name is drawn on the preview and the wallpaper but not on the
        // thumbnail, and the catalogue's own art stays unchanged.
        Art full = picture.art;
        full.label = picture.name;
        ok &= writeFile(output / picture.previewFile(),
                        ImageCodec::encodePng(Artwork::draw(full, 320, 420)));
        ok &= writeFile(output / picture.wallpaperFile(),
                        ImageCodec::encodePng(Artwork::draw(full, 320, 480)));
    }
    return ok ? 0 : 1;
}

#include "TextPainter.h"

#include <cairo.h>
#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace {

// Sans first; fontconfig falls back per character to whatever installed font has it.
constexpr const char* kFamilies = "DejaVu Sans, Noto Sans, Noto Sans CJK SC, Noto Color Emoji";

template <class T, void (*Free)(T*)> struct Freer {
    void operator()(T* p) const { Free(p); }
};
using Surface = std::unique_ptr<cairo_surface_t, Freer<cairo_surface_t, cairo_surface_destroy>>;
using Cairo = std::unique_ptr<cairo_t, Freer<cairo_t, cairo_destroy>>;
using FontOptions =
    std::unique_ptr<cairo_font_options_t, Freer<cairo_font_options_t, cairo_font_options_destroy>>;
using Font =
    std::unique_ptr<PangoFontDescription, Freer<PangoFontDescription, pango_font_description_free>>;
void unrefObject(void* object) {
    g_object_unref(object);
}
template <class T> using Owned = std::unique_ptr<T, Freer<void, unrefObject>>;

// Pango's objects are not shared between threads; one font map (with its caches of fonts and
// shaped glyphs) serves every drawing, one at a time.
std::mutex& drawingLock() {
    static std::mutex lock;
    return lock;
}
PangoFontMap* fontMap() {
    static PangoFontMap* map = pango_cairo_font_map_new();
    return map;
}

/// A Cairo surface holding the raster's pixels while Pango draws on it.
class Canvas {
  public:
    /// The rows [firstRow, firstRow + rows) of the raster (all of them by default), drawn on
    /// in the raster's own coordinates.
    explicit Canvas(Raster& raster, int firstRow = 0, int rows = -1)
        : raster_(raster), firstRow_(firstRow), rows_(rows < 0 ? raster.height() - firstRow : rows),
          surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, raster.width(), rows_)),
          cr_(cairo_create(surface_.get())) {
        cairo_translate(cr_.get(), 0, -firstRow_);
        cairo_surface_flush(surface_.get());
        forEachPixel([](std::uint8_t* rgb, std::uint32_t& pixel) {
            pixel = (std::uint32_t{rgb[0]} << 16) | (std::uint32_t{rgb[1]} << 8) | rgb[2];
        });
        cairo_surface_mark_dirty(surface_.get());
    }
    ~Canvas() {
        cairo_surface_flush(surface_.get());
        forEachPixel([](std::uint8_t* rgb, std::uint32_t& pixel) {
            rgb[0] = static_cast<std::uint8_t>(pixel >> 16);
            rgb[1] = static_cast<std::uint8_t>(pixel >> 8);
            rgb[2] = static_cast<std::uint8_t>(pixel);
        });
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* cr() const { return cr_.get(); }
    bool ok() const {
        return cairo_surface_status(surface_.get()) == CAIRO_STATUS_SUCCESS &&
               cairo_status(cr_.get()) == CAIRO_STATUS_SUCCESS;
    }

    /// A layout of the text (made valid UTF-8) in the sans families at the pixel size.
    Owned<PangoLayout> layout(std::string_view text) const {
        Owned<PangoContext> context(pango_font_map_create_context(fontMap()));
        FontOptions options(cairo_font_options_create());
        cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_SLIGHT);
        pango_cairo_context_set_font_options(context.get(), options.get());
        pango_cairo_update_context(cr_.get(), context.get());
        Owned<PangoLayout> layout(pango_layout_new(context.get()));
        std::unique_ptr<char, Freer<void, g_free>> valid(
            g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
        pango_layout_set_text(layout.get(), valid.get(), -1);
        return layout;
    }

  private:
    template <class F> void forEachPixel(F f) {
        if (cairo_surface_status(surface_.get()) != CAIRO_STATUS_SUCCESS)
            return;
        unsigned char* data = cairo_image_surface_get_data(surface_.get());
        const int stride = cairo_image_surface_get_stride(surface_.get());
        std::uint8_t* rgb =
            raster_.pixels().data() +
            static_cast<std::size_t>(firstRow_) * static_cast<std::size_t>(raster_.width()) * 3;
        for (int y = 0; y < rows_; ++y) {
            unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * stride;
            for (int x = 0; x < raster_.width(); ++x, rgb += 3) {
                std::uint32_t pixel;
                std::memcpy(&pixel, row + x * 4, 4);
                f(rgb, pixel);
                std::memcpy(row + x * 4, &pixel, 4);
            }
        }
    }

    Raster& raster_;
    int firstRow_, rows_;
    Surface surface_;
    Cairo cr_;
};

void setFont(PangoLayout* layout, double pixels, PangoWeight weight) {
    Font font(pango_font_description_from_string(kFamilies));
    pango_font_description_set_weight(font.get(), weight);
    pango_font_description_set_absolute_size(font.get(), pixels * PANGO_SCALE);
    pango_layout_set_font_description(layout, font.get());
}

// Text drawn with a NUL inside would stop there; the personal text never holds one (the server
// refuses control characters), but drawing takes any bytes.
std::string withoutNul(std::string_view text) {
    std::string s(text);
    std::replace(s.begin(), s.end(), '\0', ' ');
    return s;
}

/// Lays the text out on the raster and lets draw put it there, one drawing at a time; nothing
/// for an empty text or a picture too small to hold a letter.
template <class Draw> void drawOn(Raster& raster, std::string_view text, Draw draw) {
    if (text.empty() || raster.width() < 8 || raster.height() < 8)
        return;
    std::lock_guard<std::mutex> lock(drawingLock());
    Canvas canvas(raster);
    if (!canvas.ok())
        return;
    Owned<PangoLayout> layout = canvas.layout(withoutNul(text));
    draw(canvas.cr(), layout.get());
}

} // namespace

namespace TextPainter {

std::pair<int, int> drawPersonalText(Raster& raster, std::string_view text) {
    if (text.empty() || raster.width() < 8 || raster.height() < 8)
        return {0, 0};
    std::lock_guard<std::mutex> lock(drawingLock());
    const int margin = std::max(4, raster.width() / 20);
    const int width = raster.width() - 2 * margin, room = raster.height() - 2 * margin;
    // Laid out first on a canvas of one row, so that only the rows the text covers are handed
    // to Cairo and back.
    Owned<PangoLayout> layout;
    double size = std::max(8.0, raster.width() / 12.0);
    PangoRectangle ink{}, logical{};
    {
        Canvas measure(raster, 0, 1);
        if (!measure.ok())
            return {0, 0};
        layout = measure.layout(withoutNul(text));
        pango_layout_set_width(layout.get(), width * PANGO_SCALE);
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
        pango_layout_set_alignment(layout.get(), PANGO_ALIGN_CENTER);
        // The largest type (up to a twelfth of the width) at which the whole text fits.
        for (;;) {
            setFont(layout.get(), size, PANGO_WEIGHT_BOLD);
            pango_layout_get_pixel_extents(layout.get(), &ink, &logical);
            const bool fits =
                logical.height <= room && ink.height <= room && ink.width <= width + 2;
            if (fits || size <= 4.0)
                break;
            size = std::max(4.0, size * 0.85);
        }
    }
    const int height = logical.height;
    const int top = std::clamp(raster.height() * 2 / 3 - height / 2, margin,
                               std::max(margin, raster.height() - margin - height));
    const double outline = std::max(1.5, size / 12.0);
    // The shadow and the outline reach twice the outline's width past the letters.
    const int reach = static_cast<int>(std::ceil(2 * outline)) + 2;
    const int first = std::max(0, top + std::min(ink.y, logical.y) - reach);
    const int end = std::min(
        raster.height(), top + std::max(ink.y + ink.height, logical.y + logical.height) + reach);
    if (end <= first)
        return {0, 0};
    Canvas canvas(raster, first, end - first);
    if (!canvas.ok())
        return {0, 0};
    cairo_t* cr = canvas.cr();
    pango_cairo_update_layout(cr, layout.get());

    // A soft shadow below and right, a dark outline, then the letters (colour glyphs in
    // colour). The outline is the letters drawn around their place: glyphs come from Cairo's
    // cache, where stroking their outlines would trace every curve again. Shadow and outline
    // are drawn as coverage only and then filled dark, so an emoji gets a dark rim too
    // rather than copies of itself.
    auto darken = [cr](double alpha, const auto& drawCoverage) {
        cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
        drawCoverage();
        cairo_pattern_t* coverage = cairo_pop_group(cr);
        cairo_set_source_rgba(cr, 0, 0, 0, alpha);
        cairo_mask(cr, coverage);
        cairo_pattern_destroy(coverage);
    };
    darken(0.45, [&] {
        cairo_move_to(cr, margin + outline, top + outline);
        pango_cairo_show_layout(cr, layout.get());
    });
    darken(0.85, [&] {
        for (int step = 0; step < 8; ++step) {
            const double angle = step * 3.14159265358979 / 4;
            cairo_move_to(cr, margin + outline * std::cos(angle), top + outline * std::sin(angle));
            pango_cairo_show_layout(cr, layout.get());
        }
    });
    cairo_move_to(cr, margin, top);
    cairo_set_source_rgb(cr, 1, 1, 1);
    pango_cairo_show_layout(cr, layout.get());
    return {first, end};
}

void drawLabel(Raster& raster, std::string_view text) {
    drawOn(raster, text, [&raster](cairo_t* cr, PangoLayout* layout) {
        setFont(layout, raster.width() >= 200 ? 24.0 : 12.0, PANGO_WEIGHT_BOLD);
        pango_layout_set_width(layout, (raster.width() - 10) * PANGO_SCALE);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        PangoRectangle logical{};
        pango_layout_get_pixel_extents(layout, nullptr, &logical);
        const int bandHeight = logical.height + 4;
        cairo_rectangle(cr, 0, raster.height() - bandHeight,
                        std::min(raster.width(), logical.width + 10), bandHeight);
        cairo_set_source_rgba(cr, 0, 0, 0, 110 / 255.0);
        cairo_fill(cr);
        cairo_move_to(cr, 5, raster.height() - bandHeight + 2);
        cairo_set_source_rgb(cr, 1, 1, 1);
        pango_cairo_show_layout(cr, layout);
    });
}

} // namespace TextPainter

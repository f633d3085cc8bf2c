#pragma once

#include "Raster.h"

#include <string_view>
#include <utility>

/// Text drawn onto pictures by Pango and Cairo: shaping by HarfBuzz (so joined scripts, right-to-
/// left text and combining marks come out as their readers write them) and fonts chosen by
/// fontconfig from the installed system fonts, per character (DejaVu Sans, then the Noto fonts
/// for scripts DejaVu lacks and colour emoji). A character no installed font has is drawn as
/// the missing-glyph box with its code, never dropped. Any bytes may be passed: what is not
/// UTF-8 is drawn as U+FFFD. Safe to call from several threads at once.
namespace TextPainter {

/// The personal text of a wallpaper: anti-aliased white letters with a dark outline and shadow
/// so that they read on any picture, centred, wrapped to the picture's width (within words
/// where a word is wider than a line) and placed around two thirds of the height. The type
/// shrinks until the whole text fits inside the picture: nothing is ever cut off. Returns the
/// rows [first, end) it may have changed; none when it drew nothing.
std::pair<int, int> drawPersonalText(Raster& raster, std::string_view text);

/// A small label in the bottom left corner on a dark band (the numbers of catalogue pictures).
void drawLabel(Raster& raster, std::string_view text);

} // namespace TextPainter

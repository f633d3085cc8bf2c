#pragma once

#include <QString>

#include <string_view>

/// The text a std::string holds, as the screens show it: the bytes read as UTF-8 when they are
/// valid UTF-8 (ASCII included), otherwise each byte read as Latin-1, so that a text from a
/// server that writes another encoding keeps every letter rather than losing some to
/// replacement marks. Texts go the other way (typed by the user) as UTF-8.
///
/// The explicit bidirectional embeddings, overrides and isolates (U+202A to U+202E, U+2066 to
/// U+2069) are left out: with them a server's title or a contact's name could show its letters
/// in another order than they are sent in, or reorder the text around it. The marks U+200E and
/// U+200F, and the joiners that scripts and emoji need, stay.
QString displayText(std::string_view bytes);

#pragma once

#include <QString>

#include <string_view>

/// The text a std::string holds, as the screens show it: the bytes read as UTF-8 when they are
/// valid UTF-8 (ASCII included), otherwise each byte read as Latin-1, so that a text from a
/// server that writes another encoding keeps every letter rather than losing some to
/// replacement marks. Texts go the other way (typed by the user) as UTF-8.
QString displayText(std::string_view bytes);

#pragma once

#include <string>

/// The failure texts the Qt-free layers write in English (a request that found no server, an
/// address that cannot be used), in the user's language. A text is recognised against the
/// English templates, exactly or by the fixed parts around its placeholders, and given in the
/// loaded translation with the same parts; a text that is none of them (the server's own message)
/// comes back as it is.
namespace ClientTexts {

std::string translated(const std::string& text);

} // namespace ClientTexts

#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

/// What the server accepts as text in a request: UTF-8, counted in the characters a reader
/// sees. Unicode's rules (validation, character classes, grapheme clusters) come from GLib and
/// Pango, the same library that draws the personal text, so a text counts as many characters
/// as it draws.
namespace UnicodeText {

/// Why a text is refused; nothing when it is acceptable.
enum class Problem { InvalidUtf8, ControlCharacter, TooLong };

/// Characters as a reader counts them: extended grapheme clusters, so that "é" written as e and
/// a combining accent, a flag or a family emoji count one each. The text must be valid UTF-8.
std::size_t characterCount(std::string_view utf8);

/// Checks a text against the rules for a request value: valid UTF-8, no control character (line
/// breaks and tabs allowed only when multiline) and at most maxCharacters characters. The bytes
/// are bounded too (kBytesPerCharacter per allowed character), so that a few characters carrying
/// thousands of combining marks cannot cost unbounded work in drawing.
std::optional<Problem> check(std::string_view text, std::size_t maxCharacters, bool multiline);

inline constexpr std::size_t kBytesPerCharacter = 32;

/// The text made fit to quote back in a message: invalid UTF-8 replaced by U+FFFD, control
/// characters and the stream separator '|' by '?', and cut after maxCharacters characters with
/// "..." (never inside a character).
std::string quotable(std::string_view bytes, std::size_t maxCharacters);

} // namespace UnicodeText

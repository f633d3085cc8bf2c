#pragma once

#include <optional>
#include <string>

/// File URLs, the way the audio services name files.
using CFURLRef = const struct OpaqueCFURL*;

/// Makes a file URL from a local path: every byte that may not stand as itself in a URL path
/// (a space, '%', '#', '?', any non-ASCII byte...) is percent-escaped, so any file name can be
/// named. Returns none for an empty or relative path. Release the URL with CFRelease.
CFURLRef CFURLCreateWithFileSystemPath(const std::string& path);
/// Parses URL text as it stands (no escaping is added): none when the text is no valid URL,
/// such as one holding a space or a bare '%'. Release the URL with CFRelease.
CFURLRef CFURLCreateWithString(const std::string& text);
void CFRelease(CFURLRef url);

/// The URL's text.
std::string CFURLGetString(CFURLRef url);
/// The local path a file URL names (escapes decoded); none for a URL that is no file URL.
std::optional<std::string> CFURLCopyFileSystemPath(CFURLRef url);

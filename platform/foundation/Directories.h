#pragma once

#include <filesystem>
#include <optional>

/// Where the app keeps files. Both directories are created on first use, mode 0700.
/// Documents: $XDG_DATA_HOME/quilloras (default ~/.local/share/quilloras).
/// Temporary: a private directory of this user ($XDG_RUNTIME_DIR/quilloras, else a
/// mkdtemp directory), never a shared predictable /tmp path.
namespace Directories {

std::filesystem::path documents();
std::filesystem::path temporary();
/// The user's XDG Pictures directory (photo album).
std::filesystem::path pictures();

/// Points the directories elsewhere (tests, tools). nullopt keeps the current choice.
void redirect(std::optional<std::filesystem::path> documents,
              std::optional<std::filesystem::path> temporary,
              std::optional<std::filesystem::path> pictures = std::nullopt);
/// Forgets redirections and cached choices.
void reset();

} // namespace Directories

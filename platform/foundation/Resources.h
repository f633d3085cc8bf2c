#pragma once

#include <filesystem>
#include <optional>
#include <string>

/// Locates the shipped resources (settings, layouts, pictures, sounds): the installed
/// share/quilloras/resources beside the executable's prefix, else the source tree's resources/.
namespace Resources {

std::filesystem::path directory();
/// The path of a shipped file by name, looked up in the directory and its subfolders
/// (images/, sounds/, layouts/); nullopt when it is not shipped.
std::optional<std::filesystem::path> pathFor(const std::string& name);
void redirect(std::optional<std::filesystem::path> directory);

} // namespace Resources

#pragma once

#include <filesystem>
#include <optional>
#include <string>

class QWidget;

/// Layouts: Qt Designer .ui files under resources/layouts/, loaded by name at run time.
/// The widget classes of this layer (UITableView, UIButton, UIImageView, UIWebView,
/// UIPickerView, UIProgressView, UITextField, UITextView, UILabel, UIControl, LevelMeterView)
/// may be used in a layout by their class name; declare them under <customwidgets> with the
/// Qt class they extend so Designer can edit the file. Tags are the dynamic property "tag",
/// button actions the dynamic string property "action".
namespace UINib {

/// resources/layouts/<name>.ui; nullopt when not shipped.
std::optional<std::filesystem::path> pathForNibNamed(const std::string& name);

/// Builds the layout's widget tree; nullptr and a diagnostic line when the layout is missing
/// or does not parse.
QWidget* loadNibNamed(const std::string& name, QWidget* parent = nullptr);

/// The same from a file path (tests, tools).
QWidget* loadNibFile(const std::filesystem::path& path, QWidget* parent = nullptr);

} // namespace UINib

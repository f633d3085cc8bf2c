#pragma once

#include "Bytes.h"
#include "MenuItem.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Image;
class Response;

/// Prints replies and reader results as one-line JSON for the protocol inspector. A reply is
/// {"class": ..., "errorCode": N, "errorMessage": text or null, ...} followed by every field
/// of its class under its own name. Texts are strings (null when absent), byte blocks
/// {"length": N, "hex": "..."} (null when none), lists arrays, commands objects with "class",
/// "commandID" and their fields, an Image {"name": ..., "imageData": block}.
namespace ReplyJson {

/// A JSON string literal; '"', '\\', control characters and every byte above 126 are escaped
/// as \u00XX, so any byte sequence gives valid ASCII JSON.
std::string text(std::string_view value);
/// null when absent.
std::string optionalText(const std::optional<std::string>& value);
std::string block(const Bytes& value);
/// null when none.
std::string optionalBlock(const std::optional<Bytes>& value);
std::string image(const Image& value);
std::string menuItem(const MenuItem& item);
/// null for a null list.
std::string menuItems(const MenuItemList* items);
std::string properties(const std::map<std::string, std::string, std::less<>>& map);
std::string properties(const std::map<std::string, std::string>& map);

/// Class names makeReply knows, in a stable order.
const std::vector<std::string_view>& replyClassNames();

} // namespace ReplyJson

std::string replyToJson(const Response& reply);

/// An unparsed reply of the named class over the bytes (call parse() on it); nullptr for a
/// name that is not a reply class.
std::unique_ptr<Response> makeReply(std::string_view className, std::string bytes);

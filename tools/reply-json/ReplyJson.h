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

/// A JSON string literal holding the text as the app shows it: its characters as UTF-8 when
/// the bytes are UTF-8, else each byte read as Latin-1 (so "Zo\xc3\xab" and "Zo\xeb" both
/// read "Zoë"). '"' and '\\' are escaped, and so are control characters (C0, DEL, C1), U+2028,
/// U+2029 and the explicit bidirectional formats, as \uXXXX: any byte sequence gives valid
/// JSON that a terminal shows as it is.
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

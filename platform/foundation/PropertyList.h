#pragma once

#include "Result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

/// A parsed property list (XML or binary, read with libplist).
struct PlistValue;
using PlistArray = std::vector<PlistValue>;
using PlistDictionary = std::map<std::string, PlistValue>;
struct PlistData {
    std::vector<std::uint8_t> bytes;
};

struct PlistValue {
    std::variant<std::monostate, std::string, std::int64_t, double, bool, PlistData, PlistArray,
                 PlistDictionary>
        value;

    const std::string* asString() const { return std::get_if<std::string>(&value); }
    const std::int64_t* asInteger() const { return std::get_if<std::int64_t>(&value); }
    const double* asReal() const { return std::get_if<double>(&value); }
    const bool* asBool() const { return std::get_if<bool>(&value); }
    const PlistData* asData() const { return std::get_if<PlistData>(&value); }
    const PlistArray* asArray() const { return std::get_if<PlistArray>(&value); }
    const PlistDictionary* asDictionary() const { return std::get_if<PlistDictionary>(&value); }
};

namespace PropertyList {

/// Arrays and dictionaries nested deeper than this are refused, in either format, before the
/// property-list library reads the bytes.
inline constexpr int kMaxNesting = 64;
/// A file larger than this is not read unless the caller allows more.
inline constexpr std::size_t kDefaultFileLimit = std::size_t(16) << 20;

/// Reads a property list file in either format (a regular file of at most limit bytes, see
/// Files::readAll), or an error saying why it cannot.
Result<PlistValue> readFile(const std::filesystem::path& path,
                            std::size_t limit = kDefaultFileLimit);
Result<PlistValue> readBytes(const std::string& bytes);

} // namespace PropertyList

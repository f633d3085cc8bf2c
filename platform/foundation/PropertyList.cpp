#include "PropertyList.h"

#include "Files.h"

#include <plist/plist.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

namespace {

// Deeper nesting than any settings file needs; keeps a hostile file from exhausting the stack.
constexpr int kMaxDepth = 256;

struct PlistFree {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistHandle = std::unique_ptr<void, PlistFree>;

/// Dates are kept in the form the XML format writes them, e.g. 2026-12-18T10:00:00Z.
std::string isoDate(int32_t secondsSince2001) {
    constexpr std::time_t kEpoch2001 = 978307200;
    std::time_t t = kEpoch2001 + secondsSince2001;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buffer;
}

bool convert(plist_t node, PlistValue& out, int depth, std::string& error) {
    if (depth > kMaxDepth) {
        error = "property list nested too deeply";
        return false;
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        out.value = b != 0;
        return true;
    }
    case PLIST_UINT: {
        // Negative integers are stored as their two's complement.
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        out.value = static_cast<std::int64_t>(u);
        return true;
    }
    case PLIST_UID: {
        uint64_t u = 0;
        plist_get_uid_val(node, &u);
        out.value = static_cast<std::int64_t>(u);
        return true;
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        out.value = d;
        return true;
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        out.value = text ? std::string(text, length) : std::string();
        return true;
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        PlistData data;
        if (bytes)
            data.bytes.assign(reinterpret_cast<const std::uint8_t*>(bytes),
                              reinterpret_cast<const std::uint8_t*>(bytes) + length);
        out.value = std::move(data);
        return true;
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        out.value = isoDate(sec);
        return true;
    }
    case PLIST_ARRAY: {
        PlistArray array;
        uint32_t count = plist_array_get_size(node);
        array.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            PlistValue item;
            if (!convert(plist_array_get_item(node, i), item, depth + 1, error))
                return false;
            array.push_back(std::move(item));
        }
        out.value = std::move(array);
        return true;
    }
    case PLIST_DICT: {
        PlistDictionary dictionary;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        bool ok = true;
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iter, &key, &value);
            if (!value) {
                std::free(key);
                break;
            }
            PlistValue item;
            ok = convert(value, item, depth + 1, error);
            if (ok && key)
                dictionary.emplace(key, std::move(item));
            std::free(key);
            if (!ok)
                break;
        }
        std::free(iter);
        if (!ok)
            return false;
        out.value = std::move(dictionary);
        return true;
    }
    case PLIST_NONE:
        out.value = std::monostate{};
        return true;
    }
    out.value = std::monostate{};
    return true;
}

std::uint64_t bigEndian(const unsigned char* p, unsigned size) {
    std::uint64_t v = 0;
    for (unsigned i = 0; i < size; ++i)
        v = v << 8 | p[i];
    return v;
}

/// libplist stops the process (a failed assertion) when it hands out a dictionary key that
/// holds a NUL byte, and only a binary list can carry one. Such lists are refused before
/// libplist reads them: this walks the object table and looks inside every ASCII and UTF-16
/// text object. Anything malformed is left to libplist, which refuses it on its own.
bool binaryListHasTextWithNul(const std::string& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::uint64_t n = bytes.size();
    if (n < 8 + 32 || bytes.compare(0, 6, "bplist") != 0)
        return false;
    const unsigned char* trailer = p + n - 32;
    const unsigned offsetSize = trailer[6];
    const std::uint64_t objects = bigEndian(trailer + 8, 8);
    const std::uint64_t table = bigEndian(trailer + 24, 8);
    if (offsetSize == 0 || offsetSize > 8 || table >= n || objects > (n - table) / offsetSize)
        return false;
    for (std::uint64_t i = 0; i < objects; ++i) {
        const std::uint64_t at = bigEndian(p + table + i * offsetSize, offsetSize);
        if (at >= n)
            continue;
        const unsigned kind = p[at] >> 4;
        if (kind != 5 && kind != 6)
            continue;
        std::uint64_t length = p[at] & 0x0f;
        std::uint64_t start = at + 1;
        if (length == 0x0f) {
            // The length follows as an integer object of 2^k bytes.
            if (start >= n || (p[start] >> 4) != 1)
                continue;
            const unsigned size = 1u << (p[start] & 0x0f);
            if (size > 8 || start + 1 + size > n)
                continue;
            length = bigEndian(p + start + 1, size);
            start += 1 + size;
        }
        if (length > n || start > n || (kind == 6 ? 2 * length : length) > n - start)
            continue;
        if (kind == 5 && std::memchr(p + start, 0, length))
            return true;
        if (kind == 6)
            for (std::uint64_t j = 0; j < length; ++j)
                if (p[start + 2 * j] == 0 && p[start + 2 * j + 1] == 0)
                    return true;
    }
    return false;
}

} // namespace

namespace PropertyList {

std::optional<PlistValue> readBytes(const std::string& bytes, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<PlistValue> {
        if (error)
            *error = std::move(why);
        return std::nullopt;
    };
    if (bytes.empty())
        return fail("empty property list");
    if (bytes.size() > std::numeric_limits<uint32_t>::max())
        return fail("property list too large");

    if (binaryListHasTextWithNul(bytes))
        return fail("not a valid binary property list: a text holds a NUL byte");

    plist_t raw = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &raw);
    PlistHandle root(raw);
    if (!root)
        return fail(plist_is_binary(bytes.data(), static_cast<uint32_t>(bytes.size()))
                        ? "not a valid binary property list"
                        : "not a valid XML property list");
    PlistValue value;
    std::string why;
    if (!convert(root.get(), value, 0, why))
        return fail(why);
    return value;
}

std::optional<PlistValue> readFile(const std::filesystem::path& path, std::string* error) {
    errno = 0;
    auto bytes = Files::readAll(path);
    if (!bytes) {
        if (error)
            *error = "cannot read " + path.string() + ": " +
                     (errno ? std::strerror(errno) : "unknown error");
        return std::nullopt;
    }
    std::string why;
    auto value = readBytes(*bytes, &why);
    if (!value && error)
        *error = path.string() + ": " + why;
    return value;
}

} // namespace PropertyList

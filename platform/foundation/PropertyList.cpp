#include "PropertyList.h"

#include "Files.h"

#include <plist/plist.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <string_view>
#include <vector>

namespace {

// Deeper nesting than any settings file needs. libplist builds and frees its tree recursively,
// so a deep enough list exhausts the stack inside the library: the depth is checked on the raw
// bytes before libplist sees them (nestingWithinLimit), and again while converting.
constexpr int kMaxDepth = PropertyList::kMaxNesting;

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

Result<void> convert(plist_t node, PlistValue& out, int depth) {
    if (depth > kMaxDepth) {
        return fail("property list nested too deeply");
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        out.value = b != 0;
        return {};
    }
    case PLIST_UINT: {
        // Negative integers are stored as their two's complement.
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        out.value = static_cast<std::int64_t>(u);
        return {};
    }
    case PLIST_UID: {
        uint64_t u = 0;
        plist_get_uid_val(node, &u);
        out.value = static_cast<std::int64_t>(u);
        return {};
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        out.value = d;
        return {};
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        out.value = text ? std::string(text, length) : std::string();
        return {};
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        PlistData data;
        if (bytes)
            data.bytes.assign(reinterpret_cast<const std::uint8_t*>(bytes),
                              reinterpret_cast<const std::uint8_t*>(bytes) + length);
        out.value = std::move(data);
        return {};
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        out.value = isoDate(sec);
        return {};
    }
    case PLIST_ARRAY: {
        PlistArray array;
        uint32_t count = plist_array_get_size(node);
        array.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            PlistValue item;
            if (auto converted = convert(plist_array_get_item(node, i), item, depth + 1);
                !converted)
                return converted;
            array.push_back(std::move(item));
        }
        out.value = std::move(array);
        return {};
    }
    case PLIST_DICT: {
        PlistDictionary dictionary;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        Result<void> ok;
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iter, &key, &value);
            if (!value) {
                std::free(key);
                break;
            }
            PlistValue item;
            ok = convert(value, item, depth + 1);
            if (ok && key)
                dictionary.emplace(key, std::move(item));
            std::free(key);
            if (!ok)
                break;
        }
        std::free(iter);
        if (!ok)
            return ok;
        out.value = std::move(dictionary);
        return {};
    }
    case PLIST_NONE:
        out.value = std::monostate{};
        return {};
    }
    out.value = std::monostate{};
    return {};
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

enum class Nesting { Fine, TooDeep, TooMany, Malformed };

// More nodes than any settings file holds; a binary list sharing objects may expand to far
// more nodes than it has objects.
constexpr std::uint64_t kMaxExpandedNodes = std::uint64_t(1) << 20;

/// Counts the <array> and <dict> elements open at once in an XML list. Comments, CDATA,
/// processing instructions and the document type are skipped as libplist's reader skips them;
/// a closing tag that does not match the open element makes the list malformed (libplist
/// refuses it too), so no mix of tags makes this count lower than the depth libplist builds.
/// It may count higher (a tag-like text inside an attribute), which only refuses an odd list.
Nesting xmlNesting(std::string_view text) {
    std::vector<bool> open; // true for a dict
    std::size_t at = 0;
    auto skipPast = [&](std::string_view end) {
        const std::size_t found = text.find(end, at);
        at = found == std::string_view::npos ? text.size() : found + end.size();
    };
    auto nameIs = [&](std::size_t from, std::string_view name) {
        if (text.compare(from, name.size(), name) != 0)
            return false;
        const std::size_t after = from + name.size();
        return after >= text.size() || text[after] == '>' || text[after] == '/' ||
               std::isspace(static_cast<unsigned char>(text[after]));
    };
    while ((at = text.find('<', at)) != std::string_view::npos) {
        const std::string_view rest = text.substr(at);
        if (rest.starts_with("<!--")) {
            at += 4;
            skipPast("-->");
        } else if (rest.starts_with("<![CDATA[")) {
            at += 9;
            skipPast("]]>");
        } else if (rest.starts_with("<!DOCTYPE")) {
            // Up to its '>', or past "]>" when it holds an internal subset.
            const std::size_t close = text.find_first_of("[>", at);
            at = close == std::string_view::npos ? text.size() : close;
            if (at < text.size() && text[at] == '[')
                skipPast("]>");
        } else if (rest.starts_with("<!")) {
            return Nesting::Malformed;
        } else if (rest.starts_with("<?")) {
            at += 2;
            skipPast("?>");
        } else if (rest.starts_with("</")) {
            const std::size_t name = at + 2;
            const bool array = nameIs(name, "array");
            if (array || nameIs(name, "dict")) {
                if (open.empty() || open.back() == array)
                    return Nesting::Malformed;
                open.pop_back();
            }
            ++at;
        } else {
            const std::size_t name = at + 1;
            const bool array = nameIs(name, "array");
            const bool dict = !array && nameIs(name, "dict");
            const std::size_t close = text.find('>', at);
            if (close == std::string_view::npos)
                return Nesting::Fine; // unterminated: libplist refuses it
            if ((array || dict) && text[close - 1] != '/') {
                open.push_back(dict);
                if (open.size() > static_cast<std::size_t>(PropertyList::kMaxNesting))
                    return Nesting::TooDeep;
            }
            at = close + 1;
        }
    }
    return Nesting::Fine;
}

/// The depth of the object graph of a binary list from its top object, counting arrays, sets
/// and dictionaries; a reference cycle is malformed. Walks each object once (with its depth
/// remembered), with a stack of its own.
Nesting binaryNesting(const std::string& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::uint64_t n = bytes.size();
    if (n < 8 + 32)
        return Nesting::Fine; // libplist refuses it
    const unsigned char* trailer = p + n - 32;
    const unsigned offsetSize = trailer[6];
    const unsigned refSize = trailer[7];
    const std::uint64_t objects = bigEndian(trailer + 8, 8);
    const std::uint64_t top = bigEndian(trailer + 16, 8);
    const std::uint64_t table = bigEndian(trailer + 24, 8);
    if (offsetSize == 0 || offsetSize > 8 || refSize == 0 || refSize > 8 || table >= n ||
        objects > (n - table) / offsetSize || top >= objects)
        return Nesting::Fine; // libplist refuses it

    // The references of a container object, or false for anything else.
    auto children = [&](std::uint64_t object, std::uint64_t& first, std::uint64_t& count) {
        const std::uint64_t at = bigEndian(p + table + object * offsetSize, offsetSize);
        if (at >= n)
            return false;
        const unsigned kind = p[at] >> 4;
        if (kind != 0xA && kind != 0xC && kind != 0xD)
            return false;
        count = p[at] & 0x0f;
        first = at + 1;
        if (count == 0x0f) {
            if (first >= n || (p[first] >> 4) != 1)
                return false;
            const unsigned size = 1u << (p[first] & 0x0f);
            if (size > 8 || first + 1 + size > n)
                return false;
            count = bigEndian(p + first + 1, size);
            first += 1 + size;
        }
        if (kind == 0xD) {
            if (count > n)
                return false;
            count *= 2; // keys, then values
        }
        if (first > n || count > (n - first) / refSize)
            return false;
        return true;
    };

    // Per object: 0 not seen, -1 on the current path, else the depth of its subtree; and the
    // number of nodes its subtree has once libplist has copied every shared object (it parses
    // a shared object once per reference, so a few objects referring twice to the next would
    // make it build 2^depth nodes).
    std::vector<int> depth(static_cast<std::size_t>(objects), 0);
    std::vector<std::uint64_t> nodes(static_cast<std::size_t>(objects), 1);
    struct Frame {
        std::uint64_t object, first, count, next, nodes;
        int deepest;
    };
    std::vector<Frame> stack;
    // Goes into a container (true) or leaves a leaf object as it is (false).
    auto enter = [&](std::uint64_t object) {
        Frame frame{object, 0, 0, 0, 1, 0};
        if (!children(object, frame.first, frame.count))
            return false;
        depth[object] = -1;
        stack.push_back(frame);
        return true;
    };
    auto tooDeep = [&] {
        return stack.size() > static_cast<std::size_t>(PropertyList::kMaxNesting);
    };
    if (enter(top) && tooDeep())
        return Nesting::TooDeep;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.count) {
            depth[frame.object] = frame.deepest + 1;
            nodes[frame.object] = frame.nodes;
            const Frame done = frame;
            stack.pop_back();
            if (!stack.empty()) {
                stack.back().deepest = std::max(stack.back().deepest, done.deepest + 1);
                stack.back().nodes += done.nodes;
                if (stack.back().nodes > kMaxExpandedNodes)
                    return Nesting::TooMany;
            }
            continue;
        }
        const std::uint64_t child = bigEndian(p + frame.first + frame.next * refSize, refSize);
        ++frame.next;
        if (child >= objects || depth[child] == -1)
            return Nesting::Malformed; // a reference out of the list, or a cycle
        if (depth[child] > 0) {
            // Shared below several containers: the deepest path through it counts, and all
            // of its copies.
            if (depth[child] + static_cast<int>(stack.size()) > PropertyList::kMaxNesting)
                return Nesting::TooDeep;
            frame.deepest = std::max(frame.deepest, depth[child]);
            frame.nodes += nodes[child];
            if (frame.nodes > kMaxExpandedNodes)
                return Nesting::TooMany;
            continue;
        }
        if (!enter(child)) {
            if (++frame.nodes > kMaxExpandedNodes)
                return Nesting::TooMany;
            continue;
        }
        if (tooDeep())
            return Nesting::TooDeep;
    }
    return Nesting::Fine;
}

} // namespace

namespace PropertyList {

Result<PlistValue> readBytes(const std::string& bytes) {
    if (bytes.empty())
        return fail("empty property list");
    if (bytes.size() > std::numeric_limits<uint32_t>::max())
        return fail("property list too large");

    // The test libplist makes to choose its reader.
    const bool binary = bytes.compare(0, 8, "bplist00") == 0;
    if (binary && binaryListHasTextWithNul(bytes))
        return fail("not a valid binary property list: a text holds a NUL byte");
    switch (binary ? binaryNesting(bytes) : xmlNesting(bytes)) {
    case Nesting::Fine:
        break;
    case Nesting::TooDeep:
        return fail("property list nested deeper than " +
                    std::to_string(PropertyList::kMaxNesting) + " levels");
    case Nesting::TooMany:
        return fail("property list has more than " + std::to_string(kMaxExpandedNodes) +
                    " entries");
    case Nesting::Malformed:
        return fail(binary ? "not a valid binary property list" : "not a valid XML property list");
    }

    plist_t raw = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &raw);
    PlistHandle root(raw);
    if (!root)
        return fail(plist_is_binary(bytes.data(), static_cast<uint32_t>(bytes.size()))
                        ? "not a valid binary property list"
                        : "not a valid XML property list");
    PlistValue value;
    if (auto converted = convert(root.get(), value, 0); !converted)
        return fail(converted.error());
    return value;
}

Result<PlistValue> readFile(const std::filesystem::path& path, std::size_t limit) {
    auto bytes = Files::readAll(path, limit);
    if (!bytes)
        return fail(bytes.error());
    auto value = readBytes(*bytes);
    if (!value)
        return fail(path.string() + ": " + value.error());
    return value;
}

} // namespace PropertyList

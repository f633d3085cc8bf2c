#pragma once

// Property lists of arrays nested inside each other, in either format, for the tests of the
// depth limit.

#include <cstdint>
#include <string>
#include <vector>

namespace deep {

/// An XML list of `depth` nested arrays; unclosed, it ends after the last opening tag.
inline std::string xmlList(int depth, bool closed = true) {
    std::string text = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (int i = 0; i < depth; ++i)
        text += "<array>";
    if (closed) {
        for (int i = 0; i < depth; ++i)
            text += "</array>";
        text += "</plist>";
    }
    return text;
}

/// A binary list of `depth` arrays, each holding the next `fanOut` times (the same object: a
/// list that shares its objects), the last one empty.
inline std::string binaryList(std::uint32_t depth, unsigned fanOut = 1) {
    auto bigEndian = [](std::string& out, std::uint64_t value, int bytes) {
        for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
            out.push_back(static_cast<char>(value >> shift));
    };
    std::string out = "bplist00";
    std::vector<std::uint64_t> offsets;
    for (std::uint32_t i = 0; i < depth; ++i) {
        offsets.push_back(out.size());
        const unsigned count = i + 1 == depth ? 0 : fanOut;
        out.push_back(static_cast<char>(0xa0 | count));
        for (unsigned k = 0; k < count; ++k)
            bigEndian(out, i + 1, 4);
    }
    const std::uint64_t table = out.size();
    for (std::uint64_t offset : offsets)
        bigEndian(out, offset, 4);
    out.append(6, '\0');
    out.push_back(4); // offset size
    out.push_back(4); // reference size
    bigEndian(out, depth, 8);
    bigEndian(out, 0, 8); // the top object
    bigEndian(out, table, 8);
    return out;
}

} // namespace deep

// The depth limit of the property-list loader. The input is a program that builds a tree of
// arrays and dictionaries (one byte per step: open an array, open a dictionary, add a leaf,
// close the innermost container), written out as XML and, through libplist, as a binary
// list; the first byte picks how much of it to wrap in further arrays. Whatever the shape,
// the loader reads the list when it is at most 64 levels deep and refuses it otherwise, in
// both formats alike; raw input, taken as a list of its own, never yields a deeper tree.

#include "FuzzSupport.h"

#include "PropertyList.h"

#include <plist/plist.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

int depthOf(const PlistValue& value) {
    int deepest = 0;
    if (const auto* array = value.asArray())
        for (const auto& item : *array)
            deepest = std::max(deepest, depthOf(item));
    else if (const auto* dictionary = value.asDictionary())
        for (const auto& [key, item] : *dictionary)
            deepest = std::max(deepest, depthOf(item));
    else
        return 0;
    return deepest + 1;
}

struct Built {
    std::string xml;
    plist_t root = nullptr;
    int depth = 0;
};

// The tree the steps describe, at most 200 levels deep (libplist's own writer recurses).
Built build(const std::uint8_t* steps, std::size_t count, int wrap) {
    Built out;
    out.xml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    struct Open {
        plist_t node;
        bool dict;
        int keys;
    };
    std::vector<Open> open;
    auto add = [&](plist_t node) {
        if (open.empty()) {
            out.root = node;
            return;
        }
        Open& top = open.back();
        if (top.dict) {
            const std::string key = "k" + std::to_string(top.keys++);
            out.xml += "<key>" + key + "</key>";
            plist_dict_set_item(top.node, key.c_str(), node);
        } else {
            plist_array_append_item(top.node, node);
        }
    };
    auto openContainer = [&](bool dict) {
        plist_t node = dict ? plist_new_dict() : plist_new_array();
        add(node);
        out.xml += dict ? "<dict>" : "<array>";
        open.push_back({node, dict, 0});
        out.depth = std::max(out.depth, static_cast<int>(open.size()));
    };
    auto close = [&] {
        out.xml += open.back().dict ? "</dict>" : "</array>";
        open.pop_back();
    };
    for (int i = 0; i < wrap; ++i)
        openContainer(false);
    for (std::size_t i = 0; i < count && (out.root == nullptr || !open.empty()); ++i) {
        switch (steps[i] % 4) {
        case 0:
        case 1:
            if (open.size() < 200)
                openContainer(steps[i] % 4 == 1);
            break;
        case 2:
            add(plist_new_uint(steps[i]));
            out.xml += "<integer>" + std::to_string(steps[i]) + "</integer>";
            break;
        case 3:
            if (!open.empty())
                close();
            break;
        }
    }
    if (!out.root) {
        out.root = plist_new_array();
        out.xml += "<array>";
        open.push_back({out.root, false, 0});
        out.depth = 1;
    }
    while (!open.empty())
        close();
    out.xml += "</plist>";
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::discardLog();
    if (size == 0)
        return 0;

    // Raw bytes as a list: whatever is read is within the limit.
    if (auto raw = PropertyList::readBytes(std::string(fuzz::asText(data, size))))
        FUZZ_CHECK(depthOf(*raw) <= PropertyList::kMaxNesting);

    const int wrap = data[0] % 96;
    Built tree = build(data + 1, size - 1, wrap);
    const bool fits = tree.depth <= PropertyList::kMaxNesting;

    auto xml = PropertyList::readBytes(tree.xml);
    FUZZ_CHECK(xml.has_value() == fits);
    if (xml)
        FUZZ_CHECK(depthOf(*xml) == tree.depth);

    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(tree.root, &bytes, &length);
    plist_free(tree.root);
    FUZZ_CHECK(bytes != nullptr);
    auto binary = PropertyList::readBytes(std::string(bytes, length));
    std::free(bytes);
    FUZZ_CHECK(binary.has_value() == fits);
    if (binary)
        FUZZ_CHECK(depthOf(*binary) == tree.depth);
    return 0;
}

// The property-list loader: bytes in either format (XML or binary) read with PropertyList,
// then the same bytes as the settings file of the Properties store.

#include "FuzzSupport.h"

#include "Properties.h"
#include "PropertyList.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Counts the value itself plus everything below it, so an array of two integers gives 3. The
// caller drops the total: the walk matters because it visits each node of the tree.
std::size_t countNodes(const PlistValue& value, int depth) {
    // Checked before descending, so a runaway tree stops here with a message instead of exhausting
    // the stack.
    FUZZ_CHECK(depth <= 1024);
    std::size_t n = 1;
    if (const auto* array = value.asArray())
        for (const auto& item : *array)
            n += countNodes(item, depth + 1);
    if (const auto* dictionary = value.asDictionary())
        for (const auto& [key, item] : *dictionary)
            n += countNodes(item, depth + 1);
    return n;
}

// The path is built and its directory created on the first call only; the process id keeps
// parallel runs from overwriting each other's file.
const std::filesystem::path& settingsFile() {
    static const std::filesystem::path path = [] {
        std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("quilloras-fuzz-plist-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return dir / "settings.plist";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::discardLog();
    const std::string bytes(fuzz::asText(data, size));

    Result<PlistValue> root = PropertyList::readBytes(bytes);
    if (!root)
        FUZZ_CHECK(!root.error().empty());
    else
        (void)countNodes(*root, 0);

    // The store takes a dictionary's texts, numbers and flags and nothing else.
    {
        // The inner scope closes the stream, which flushes the bytes to disk before the store is
        // pointed at the file.
        std::ofstream out(settingsFile(), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        FUZZ_CHECK(out.good());
    }
    Properties::setPropertiesFilePath(settingsFile());
    Properties::resetSharedInstance();
    const Properties& store = Properties::sharedInstance();
    // Null both for unreadable bytes and for a readable root of another kind, such as an array;
    // either must leave the store empty.
    const PlistDictionary* dictionary = root ? root->asDictionary() : nullptr;
    if (!dictionary) {
        FUZZ_CHECK(store.properties().empty());
    } else {
        // Checks from store to dictionary only: an entry the store left out passes, but a key
        // surviving from an earlier input aborts.
        for (const auto& [key, value] : store.properties()) {
            auto it = dictionary->find(key);
            FUZZ_CHECK(it != dictionary->end());
            FUZZ_CHECK(it->second.asString() || it->second.asInteger() || it->second.asBool() ||
                       it->second.asReal());
            (void)value;
        }
    }
    return 0;
}

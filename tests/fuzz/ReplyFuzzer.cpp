// One reply class, named by QUILLORAS_FUZZ_REPLY, driven through parse exactly as the
// exchange does. Whatever the bytes, the envelope must be consistent, every field must be
// printable, and parsing the same bytes twice must give the same reply.

#include "FuzzSupport.h"

#include QUILLORAS_FUZZ_REPLY_HEADER
#include "InitialResponse.h"
#include "Properties.h"
#include "ReplyJson.h"

#include <filesystem>
#include <string>
#include <type_traits>

namespace {

using Reply = QUILLORAS_FUZZ_REPLY;

template <class R> std::string parsedJson(std::string_view bytes) {
    R reply{std::string(bytes)};
    reply.parse();
    FUZZ_CHECK(reply.hasError() == (reply.errorCode() != 0));
    FUZZ_CHECK(reply.errorMessage().has_value() == reply.hasError());
    FUZZ_CHECK(reply.parser().pos() >= 0);
    (void)reply.diagnosticText();
    if constexpr (std::is_same_v<R, InitialResponse>) {
        // The reply's settings are in the store once parsing is over.
        const Properties& store = Properties::sharedInstance();
        for (const auto& [key, value] : reply.properties())
            FUZZ_CHECK(store.propertyForKey(key) == value);
        FUZZ_CHECK(reply.rootMenuItems() != nullptr);
    }
    std::string json = replyToJson(reply);
    FUZZ_CHECK(fuzz::isEscapedJsonText(json));
    return json;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::discardLog();
    if constexpr (std::is_same_v<Reply, InitialResponse>) {
        // A store with no shipped settings, fresh for every input, so the server's settings
        // of one input cannot pile up over a run.
        Properties::setPropertiesFilePath(std::filesystem::path("/nonexistent/settings.plist"));
        Properties::resetSharedInstance();
    }
    const std::string_view bytes = fuzz::asText(data, size);
    const std::string first = parsedJson<Reply>(bytes);
    FUZZ_CHECK(parsedJson<Reply>(bytes) == first);
    return 0;
}

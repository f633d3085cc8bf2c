// Request URLs: whatever the user or the server puts into a parameter value (a feedback text, a
// name, a recipient list), the URL read back gives exactly the parameters that went in, in
// order, and nothing else. The input is the values, separated by NUL bytes.

#include "FuzzSupport.h"

#include "Properties.h"
#include "Request.h"

#include "UrlCoding.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

/// Reverses the encoding, which must be the canonical one: every byte but the unreserved ones
/// as %XX in upper case.
std::string decoded(std::string_view text) {
    std::string out = percentDecode(text);
    FUZZ_CHECK(percentEncode(out) == text);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::discardLog();
    static const bool ready = [] {
        Properties::setPropertiesFilePath(std::filesystem::path("/nonexistent/settings.plist"));
        Properties::resetSharedInstance();
        Properties::sharedInstance().updatePropertiesFrom({{"104", "http://127.0.0.1:8642/q"}});
        return true;
    }();
    (void)ready;

    const std::string_view input = fuzz::asText(data, size);
    static const char* const kKeys[] = {"feedback",   "to",         "msg",    "imagename",
                                        "rendertext", "searchtext", "answer", "from"};
    RequestOptions options;
    std::size_t start = 0;
    for (std::size_t k = 0; k < std::size(kKeys); ++k) {
        const std::size_t end = input.find('\0', start);
        const std::string_view value =
            start <= input.size()
                ? input.substr(start,
                               end == std::string_view::npos ? std::string_view::npos : end - start)
                : std::string_view();
        // Every third parameter is absent, which leaves it out of the URL.
        if (k % 3 == 2 && value.empty())
            options.emplace_back(kKeys[k], std::nullopt);
        else
            options.emplace_back(kKeys[k], std::string(value));
        start = end == std::string_view::npos ? input.size() + 1 : end + 1;
    }

    const std::string url = Request().genericRequest(10, options);
    const std::string prefix = "http://127.0.0.1:8642/q?requestid=10";
    FUZZ_CHECK(url.compare(0, prefix.size(), prefix) == 0);
    std::string_view query = std::string_view(url).substr(prefix.size());

    std::size_t next = 0;
    while (!query.empty()) {
        FUZZ_CHECK(query.front() == '&');
        query.remove_prefix(1);
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const std::size_t eq = pair.find('=');
        FUZZ_CHECK(eq != std::string_view::npos);
        while (next < options.size() && !options[next].second)
            ++next;
        FUZZ_CHECK(next < options.size());
        FUZZ_CHECK(pair.substr(0, eq) == options[next].first);
        FUZZ_CHECK(decoded(pair.substr(eq + 1)) == *options[next].second);
        ++next;
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp);
    }
    while (next < options.size() && !options[next].second)
        ++next;
    FUZZ_CHECK(next == options.size());
    return 0;
}

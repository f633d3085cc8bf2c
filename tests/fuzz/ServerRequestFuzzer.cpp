// The reference server's request handling, below HTTP: a query (key=value pairs joined by
// '&', values percent-decoded as the HTTP layer does) or, for an input starting with "POST\n",
// an upload whose header lines end at an empty line and whose body is the rest. "$SUB" in an
// input stands for a subscriber the server knows. Every answer must be a well-formed reply
// envelope carrying the code the service reports.

#include "FuzzSupport.h"

#include "Catalogue.h"
#include "ContentService.h"
#include "Database.h"
#include "UnicodeText.h"

#include "UrlCoding.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

struct Server {
    std::filesystem::path dir;
    std::shared_ptr<const Catalogue> catalogue;
    std::unique_ptr<Database> db;
    std::unique_ptr<ContentService> service;
    std::string subscriber;
    unsigned served = 0;

    Server() {
        dir = std::filesystem::temp_directory_path() /
              ("quilloras-fuzz-server-" + std::to_string(::getpid()));
        catalogue = Catalogue::load(QUILLORAS_FUZZ_CATALOGUE_DIR, false).value_or(nullptr);
        FUZZ_CHECK(catalogue != nullptr);
        restart();
    }

    // A fresh database now and then, so a long run does not grow it without bound.
    void restart() {
        service.reset();
        db.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        auto opened = Database::open(":memory:");
        FUZZ_CHECK(opened.has_value());
        db = std::move(opened).value();
        ContentService::Options options;
        options.outbox = dir / "outbox";
        options.maxUploadBytes = 64 * 1024;
        service = std::make_unique<ContentService>(catalogue, *db, options);
        ContentService::Reply first = service->handle(
            {{"requestid", "0"}, {"appid", "fuzz"}, {"versionid", "1"}, {"deviceid", "fuzz"}});
        FUZZ_CHECK(first.errorCode == 0 && !first.subscriber.empty());
        subscriber = first.subscriber;
    }
};

/// Form decoding as the server does it, with $SUB standing for the subscriber's id.
std::string decoded(std::string_view text, const std::string& subscriber) {
    std::string raw;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 4, "$SUB") == 0) {
            raw += subscriber;
            i += 3;
        } else {
            raw.push_back(text[i]);
        }
    }
    return percentDecode(raw, true);
}

ContentService::Params queryParams(std::string_view query, const std::string& subscriber) {
    ContentService::Params params;
    while (!query.empty()) {
        std::size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        std::size_t eq = pair.find('=');
        params.emplace(decoded(pair.substr(0, eq), subscriber),
                       eq == std::string_view::npos ? std::string()
                                                    : decoded(pair.substr(eq + 1), subscriber));
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    return params;
}

void checkEnvelope(const ContentService::Reply& reply) {
    const std::string code = std::to_string(reply.errorCode);
    const std::string& body = reply.body;
    FUZZ_CHECK(body.compare(0, code.size(), code) == 0);
    FUZZ_CHECK(body.size() == code.size() || body[code.size()] == '|');
    if (reply.errorCode != 0) {
        // "code|message|": the message is one text field the handset can show: UTF-8 (it may
        // quote what was sent, invalid bytes replaced), no control character, no separator.
        const std::string message = body.substr(std::min(body.size(), code.size() + 1));
        FUZZ_CHECK(message.size() >= 2 && message.back() == '|');
        const std::string_view text(message.data(), message.size() - 1);
        FUZZ_CHECK(text.find('|') == std::string_view::npos);
        FUZZ_CHECK(!UnicodeText::check(text, text.size(), false));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Server server;
    if (++server.served % 5000 == 0)
        server.restart();
    std::string_view input = fuzz::asText(data, size);

    ContentService::Reply reply;
    if (input.substr(0, 5) == "POST\n") {
        input.remove_prefix(5);
        ContentService::Upload upload;
        while (!input.empty()) {
            std::size_t end = input.find('\n');
            std::string_view line = input.substr(0, end);
            input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
            if (line.empty())
                break;
            std::size_t colon = line.find(':');
            upload.headers[std::string(line.substr(0, colon))] =
                colon == std::string_view::npos
                    ? std::string()
                    : decoded(line.substr(colon + 1), server.subscriber);
        }
        upload.bodySize = input.size();
        upload.body = std::string(input.substr(0, server.service->options().maxUploadBytes));
        reply = server.service->upload(upload);
    } else {
        reply = server.service->handle(queryParams(input, server.subscriber));
    }
    checkEnvelope(reply);
    return 0;
}

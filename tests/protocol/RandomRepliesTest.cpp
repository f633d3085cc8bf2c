#include "ReplyJson.h"
#include "Response.h"

#include "ProtocolTestSupport.h"

#include <random>

namespace {

using RandomReplies = ProtocolTest;

// Streams made of plausible pieces in random order: small and extreme numbers (counts and
// lengths), short texts, separators and raw bytes. Every reply class must read each of them
// without reading past the end, without crashing and without a huge allocation (the sanitizer
// build checks the first two, the run time the last).
std::string randomStream(std::mt19937& random) {
    static const char* numbers[] = {"0",           "1",           "2",  "3",  "5",
                                    "13",          "34",          "57", "-1", "2147483647",
                                    "-2147483648", "99999999999", " 7x"};
    std::string out = random() % 4 ? "0|" : "";
    const int pieces = static_cast<int>(random() % 40);
    for (int i = 0; i < pieces; ++i) {
        switch (random() % 5) {
        case 0:
        case 1:
            out += numbers[random() % std::size(numbers)];
            out += '|';
            break;
        case 2:
            out += "text";
            out += '|';
            break;
        case 3:
            out += '|';
            break;
        default:
            for (int n = static_cast<int>(random() % 8); n > 0; --n)
                out += static_cast<char>(random());
            break;
        }
    }
    return out;
}

TEST_F(RandomReplies, EveryClassReadsAnyStreamSafely) {
    std::mt19937 random(20261218);
    for (int round = 0; round < 3000; ++round) {
        const std::string stream = randomStream(random);
        for (const std::string_view name : ReplyJson::replyClassNames()) {
            auto reply = makeReply(name, stream);
            ASSERT_TRUE(reply);
            reply->parse();
            EXPECT_LE(reply->parser().remaining(), static_cast<std::int32_t>(stream.size()));
            const std::string json = replyToJson(*reply);
            ASSERT_FALSE(json.empty());
        }
    }
}

} // namespace

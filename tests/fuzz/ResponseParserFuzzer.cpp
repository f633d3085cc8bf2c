// The reply stream reader against a plain model of the stream grammar. The input's first
// byte says how many of the following bytes are a script of reads; the rest is the stream.
// Every read's result and the position after it must match the model, and no read may touch
// a byte outside the stream (ASan watches the buffer, which is an exact-size copy).

#include "FuzzSupport.h"

#include "ResponseParser.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

namespace {

constexpr std::int64_t kMaxPos = std::numeric_limits<std::int32_t>::max();

/// The grammar read with 64-bit positions and the C library's number conversion.
struct Model {
    std::string data;
    std::int64_t pos = 0;

    void advance(std::int64_t n) { pos = std::min(pos + n, kMaxPos); }

    std::string text() {
        const auto length = static_cast<std::int64_t>(data.size());
        if (pos >= length) {
            advance(1);
            return {};
        }
        std::size_t end = data.find('|', static_cast<std::size_t>(pos));
        if (end == std::string::npos)
            end = data.size();
        std::string field = data.substr(static_cast<std::size_t>(pos), end - pos);
        advance(static_cast<std::int64_t>(field.size()) + 1);
        return field;
    }

    std::int32_t integer() {
        const std::string field = text();
        // strtoll stops at the first byte that is no digit, a NUL included, as the reader does.
        errno = 0;
        char* end = nullptr;
        long long value = std::strtoll(field.c_str(), &end, 10);
        if (end == field.c_str())
            return 0;
        return static_cast<std::int32_t>(
            std::clamp<long long>(value, std::numeric_limits<std::int32_t>::min(),
                                  std::numeric_limits<std::int32_t>::max()));
    }

    std::string bytes(std::int32_t n) {
        const std::int64_t wanted = std::max<std::int32_t>(n, 0);
        const auto length = static_cast<std::int64_t>(data.size());
        const std::int64_t available = pos < length ? length - pos : 0;
        std::string block = pos < length
                                ? data.substr(static_cast<std::size_t>(pos),
                                              static_cast<std::size_t>(std::min(wanted, available)))
                                : std::string();
        advance(wanted + 1);
        return block;
    }

    std::optional<std::string> dataBlock() {
        const std::int32_t n = integer();
        if (n > 0)
            return bytes(n);
        return std::nullopt;
    }
};

bool sameBlock(const Bytes& block, const std::string& expected, const ResponseParser& parser) {
    if (block.string_view() != expected)
        return false;
    if (block.empty())
        return true;
    // A block is a view into the reply buffer, never beyond it.
    const char* begin = parser.data()->data();
    const char* at = reinterpret_cast<const char*>(block.data());
    return at >= begin && at + block.size() <= begin + parser.data()->size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::discardLog();
    if (size == 0)
        return 0;
    const std::size_t scriptLength = std::min<std::size_t>(data[0] % 48, size - 1);
    const std::uint8_t* script = data + 1;
    const std::string_view stream = fuzz::asText(data + 1 + scriptLength, size - 1 - scriptLength);

    ResponseParser parser{std::string(stream)};
    Model model{std::string(stream)};
    FUZZ_CHECK(parser.dataLength() == static_cast<std::int32_t>(stream.size()));

    // With no script, read text fields until the end, as a reply body does.
    const std::size_t steps = scriptLength ? scriptLength : stream.size() + 2;
    for (std::size_t i = 0; i < steps; ++i) {
        const std::uint8_t op = scriptLength ? script[i] : 0;
        const std::int32_t before = parser.pos();
        switch (op & 7) {
        case 0:
        case 1: {
            std::string text = parser.nextString();
            FUZZ_CHECK(text == model.text());
            FUZZ_CHECK(text.find('|') == std::string::npos);
            break;
        }
        case 2:
            FUZZ_CHECK(parser.nextInteger() == model.integer());
            break;
        case 3:
            FUZZ_CHECK(parser.nextBool() == (model.integer() != 0));
            break;
        case 4: {
            std::optional<Bytes> block = parser.nextData();
            std::optional<std::string> expected = model.dataBlock();
            FUZZ_CHECK(block.has_value() == expected.has_value());
            if (block)
                FUZZ_CHECK(sameBlock(*block, *expected, parser));
            break;
        }
        case 5:
            FUZZ_CHECK(parser.nextSecretString() == model.text());
            break;
        default: {
            // Counts from small to the extremes, negative ones included.
            const int shift = (op >> 3) & 31;
            std::int32_t n = static_cast<std::int32_t>((std::uint32_t{1} << shift) - 1);
            if (op & 0x80)
                n = -n;
            if ((op & 0xf8) == 0xf8)
                n = std::numeric_limits<std::int32_t>::min();
            Bytes block = parser.nextBytes(n);
            FUZZ_CHECK(sameBlock(block, model.bytes(n), parser));
            break;
        }
        }
        FUZZ_CHECK(parser.pos() >= before);
        FUZZ_CHECK(parser.pos() == model.pos);
        FUZZ_CHECK(parser.atEnd() == (parser.pos() >= parser.dataLength()));
        FUZZ_CHECK(parser.remaining() >= 0 && parser.remaining() <= parser.dataLength());
    }

    // Past the end every field is empty.
    parser.abandon();
    FUZZ_CHECK(parser.nextString().empty());
    FUZZ_CHECK(parser.nextInteger() == 0);
    FUZZ_CHECK(!parser.nextData());
    FUZZ_CHECK(parser.nextBytes(5).empty());
    return 0;
}

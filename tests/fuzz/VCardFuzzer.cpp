// The address book's vCard reader: a text either gives cards or one error, and every card it
// gives has a name to show.

#include "FuzzSupport.h"

#include "VCardReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::asText(data, size);
    VCardReader::Result result = VCardReader::parse(text);
    if (result.error) {
        FUZZ_CHECK(result.cards.empty());
        FUZZ_CHECK(!result.error->empty());
    }
    for (const VCard& card : result.cards) {
        FUZZ_CHECK(card.version == "3.0" || card.version == "4.0");
        FUZZ_CHECK(!card.displayName().empty());
    }
    // Unfolding only ever removes bytes.
    FUZZ_CHECK(VCardReader::unfold(text).size() <= text.size());
    return 0;
}

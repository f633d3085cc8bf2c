/*
 * Reads tones either at once, as ToneMenuItem objects, or lazily through ToneBlock. readRecords
 * notes only offsets and lengths into the shared reply bytes; entry later cuts the strings out and
 * publishes one object per slot by compare-and-swap, so concurrent callers get the same pointer.
 * Finish reading records before the first call to entry, because the slot array is sized then and
 * never grows.
 */
#include "ToneMenuItem.h"

#include "ResponseParser.h"

#include "Log.h"

#include <algorithm>

ToneMenuItem ToneMenuItem::readFromParser(ResponseParser& parser) {
    const std::int32_t itemTypeID = parser.nextInteger();
    std::string referenceString = parser.nextString();
    std::string menuText = parser.nextString();
    return ToneMenuItem(std::move(menuText), itemTypeID, std::move(referenceString));
}

std::shared_ptr<ToneMenuItem> ToneMenuItem::menuItemFromParser(ResponseParser& parser) {
    return std::make_shared<ToneMenuItem>(readFromParser(parser));
}

ToneBlock::ToneBlock(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)) {}

ToneBlock::~ToneBlock() {
    Slot* slots = made_.load(std::memory_order_acquire);
    if (!slots)
        return;
    // Counting down the tones made ends the scan at the last one, so a long page with few opened
    // rows is not walked whole.
    std::size_t left = madeCount_.load(std::memory_order_relaxed);
    for (std::size_t i = 0; left > 0 && i < records_.size(); ++i)
        if (ToneMenuItem* tone = slots[i].load(std::memory_order_relaxed)) {
            delete tone;
            --left;
        }
    delete[] slots;
}

void ToneBlock::readRecords(ResponseParser& p, std::int32_t count) {
    // A tone record takes at least three bytes (the last one may run into the end of the data).
    if (count > 0)
        records_.reserve(static_cast<std::size_t>(std::min(count, p.remaining() / 3 + 1)));
    for (std::int32_t i = 0; i < count; ++i) {
        if (p.atEnd()) {
            QLOG_ERROR("WARNING - reply ended after %d of %d tones", i, count);
            break;
        }
        const std::int32_t itemTypeID = p.nextInteger();
        const auto start = static_cast<std::uint32_t>(p.pos());
        const auto referenceLength = static_cast<std::uint32_t>(p.nextText().size());
        const auto textLength = static_cast<std::uint32_t>(p.nextText().size());
        records_.push_back(Record{itemTypeID, start, referenceLength, textLength});
    }
}

MenuItem* ToneBlock::entry(std::size_t index) const {
    Slot* slots = made_.load(std::memory_order_acquire);
    if (!slots) {
        // The trailing parentheses start each slot at null, which is how entry recognises a tone
        // not made yet.
        Slot* fresh = new Slot[records_.size()]();
        if (made_.compare_exchange_strong(slots, fresh, std::memory_order_acq_rel))
            slots = fresh;
        else
            delete[] fresh; // another thread was first; slots holds its array
    }
    ToneMenuItem* tone = slots[index].load(std::memory_order_acquire);
    if (tone)
        return tone;
    const Record& r = records_[index];
    // A field at the end of the data has no bytes (and its start may lie past the end).
    const char* base = bytes_->data();
    std::string reference = r.referenceLength ? std::string(base + r.start, r.referenceLength)
                                              : std::string();
    // The extra 1 steps over the separator: with start 10 and referenceLength 4, the separator is
    // at 14 and the text begins at 15.
    std::string text = r.textLength
                           ? std::string(base + r.start + r.referenceLength + 1, r.textLength)
                           : std::string();
    auto made = std::make_unique<ToneMenuItem>(std::move(text), r.itemTypeID, std::move(reference));
    // On success the slot takes ownership, hence the release; the destructor deletes the tone. On
    // failure the exchange loads the winner's pointer into tone, and made frees the spare copy.
    if (slots[index].compare_exchange_strong(tone, made.get(), std::memory_order_acq_rel)) {
        madeCount_.fetch_add(1, std::memory_order_relaxed);
        return made.release();
    }
    return tone; // made by another thread meanwhile
}

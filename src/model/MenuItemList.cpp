/*
 * Keeps a list as plain pointers in held_ until a block joins it, then as runs that map
 * consecutive index ranges onto blocks or stretches of held_. Lookups in a list with runs go
 * through locate, which turns a list index into a run and a position in its storage. Such a list
 * grows through appendRun, which keeps the runs non-empty and adjoining. Pointers must be stored
 * in held_ before appendRun is called, because a run only describes entries already there.
 */
#include "MenuItemList.h"

#include "MenuItem.h"

#include <algorithm>
#include <stdexcept>

MenuItemList::MenuItemList(std::shared_ptr<const MenuItemBlock> block) {
    if (block && block->size() > 0) {
        // Read before the move below, which leaves block null.
        const std::size_t count = block->size();
        runs_.push_back(Run{std::move(block), 0, count});
    }
}

// Needs a non-empty runs_ and index < size(); otherwise the search returns end(), which must not
// be dereferenced. With runs ending at 3 and 10, index 3 fails 3 < 3, so the second run is chosen,
// its start is 3 and the position is its first + 0.
std::pair<const MenuItemList::Run*, std::size_t> MenuItemList::locate(std::size_t index) const {
    const auto run = std::upper_bound(runs_.begin(), runs_.end(), index,
                                      [](std::size_t i, const Run& r) { return i < r.end; });
    const std::size_t start = runStart(static_cast<std::size_t>(run - runs_.begin()));
    return {&*run, run->first + (index - start)};
}

MenuItemList::value_type MenuItemList::fromRuns(std::size_t index) const {
    const auto [run, at] = locate(index);
    if (!run->block)
        return held_[at];
    // The entry belongs to the block: the pointer shares the block's ownership.
    return value_type(run->block, run->block->entry(at));
}

std::int32_t MenuItemList::commandIDAt(std::size_t index) const noexcept {
    const MenuItem* entry = nullptr;
    if (runs_.empty()) {
        entry = held_[index].get();
    } else {
        // Once runs exist, a list index need not equal an index into held_, so it is translated
        // first.
        const auto [run, at] = locate(index);
        if (run->block)
            return run->block->commandID(at);
        entry = held_[at].get();
    }
    return entry ? entry->commandID() : 0;
}

MenuItemList::value_type MenuItemList::at(std::size_t index) const {
    if (index >= size())
        throw std::out_of_range("MenuItemList::at");
    return (*this)[index];
}

void MenuItemList::appendRun(std::shared_ptr<const MenuItemBlock> block, std::size_t first,
                             std::size_t count) {
    if (count == 0)
        return;
    if (runs_.empty()) {
        // Entries of held_ are already at its end, in order, and the list has no block yet.
        if (!block)
            return;
        // Pointers held so far become the first run, so the block's entries follow them.
        if (!held_.empty())
            runs_.push_back(Run{nullptr, 0, held_.size()});
    }
    const std::size_t start = runs_.empty() ? 0 : runs_.back().end;
    if (!runs_.empty()) {
        Run& last = runs_.back();
        // Extends the last run when the new stretch continues it in the same storage. A run
        // covering list indexes 5 to 7 with first 2 stops at 2 + 3 = 5, so a stretch with first 5
        // joins it. Two null blocks compare equal, which lets successive push_back calls share a
        // run.
        if (last.block == block && last.first + (last.end - runStart(runs_.size() - 1)) == first) {
            last.end = start + count;
            return;
        }
    }
    runs_.push_back(Run{std::move(block), first, start + count});
}

void MenuItemList::appendRange(const MenuItemList& other, std::size_t first, std::size_t last) {
    if (&other == this) {
        // Without the copy, the loop would walk runs_ and insert from held_ while both grow,
        // invalidating its iterators.
        const MenuItemList copy = other;
        appendRange(copy, first, last);
        return;
    }
    last = std::min(last, other.size());
    if (first >= last)
        return;
    if (other.runs_.empty()) {
        const std::size_t at = held_.size();
        held_.insert(held_.end(), other.held_.begin() + static_cast<std::ptrdiff_t>(first),
                     other.held_.begin() + static_cast<std::ptrdiff_t>(last));
        appendRun(nullptr, at, last - first);
        return;
    }
    std::size_t start = 0;
    for (const Run& run : other.runs_) {
        // Cuts the range to this run: with runs ending at 3 and 10, the range [2, 5) takes index 2
        // from the first and 3 to 4 from the second.
        const std::size_t from = std::max(first, start);
        const std::size_t to = std::min(last, run.end);
        if (from < to) {
            const std::size_t offset = run.first + (from - start);
            if (run.block) {
                appendRun(run.block, offset, to - from);
            } else {
                const std::size_t at = held_.size();
                held_.insert(held_.end(), other.held_.begin() + static_cast<std::ptrdiff_t>(offset),
                             other.held_.begin() + static_cast<std::ptrdiff_t>(offset + to - from));
                appendRun(nullptr, at, to - from);
            }
        }
        start = run.end;
        if (start >= last)
            break;
    }
}

void MenuItemList::append(const MenuItemList& other) {
    appendRange(other, 0, other.size());
}

void MenuItemList::insert(const_iterator position, const_iterator first, const_iterator last) {
    if (position != end())
        throw std::invalid_argument("MenuItemList::insert only appends");
    // Returns before list_ is dereferenced, which is null in default-constructed iterators.
    if (first == last)
        return;
    appendRange(*first.list_, first.index_, last.index_);
}

void MenuItemList::resize(std::size_t count) {
    const std::size_t now = size();
    if (count >= now) {
        for (std::size_t i = now; i < count; ++i)
            push_back(nullptr);
        return;
    }
    if (runs_.empty()) {
        held_.resize(count);
        return;
    }
    // With runs ending at 3 and 10, a count of 3 drops the second run, while 5 keeps it and moves
    // its end to 5.
    while (!runs_.empty() && runStart(runs_.size() - 1) >= count)
        runs_.pop_back();
    if (!runs_.empty())
        runs_.back().end = count;
    // Every entry of held_ belongs to one run, in order: what the runs left no longer use goes.
    std::size_t heldUsed = 0;
    bool blocks = false;
    std::size_t start = 0;
    for (const Run& run : runs_) {
        if (run.block)
            blocks = true;
        else
            heldUsed = run.first + (run.end - start);
        start = run.end;
    }
    held_.resize(heldUsed);
    // Without blocks, held_ alone is the list in order, and an empty runs_ is how the other
    // methods recognise that.
    if (!blocks)
        runs_.clear();
}

std::size_t MenuItemList::madeFromBlocks() const noexcept {
    std::vector<const MenuItemBlock*> seen;
    std::size_t made = 0;
    for (const Run& run : runs_) {
        // A block can back several runs, so its count is added only once.
        if (!run.block || std::find(seen.begin(), seen.end(), run.block.get()) != seen.end())
            continue;
        seen.push_back(run.block.get());
        made += run.block->madeCount();
    }
    return made;
}

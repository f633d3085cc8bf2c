#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

class MenuItem;

/// Entries a reader keeps as compact records and makes only when someone asks for one: a tone
/// page of thousands of entries costs its records, and each row that is shown or looked up its
/// own entry. An entry, once made, is the same object at every later request and lives as long
/// as the block (a list hands it out as a pointer that shares the block's ownership).
class MenuItemBlock {
  public:
    virtual ~MenuItemBlock() = default;
    MenuItemBlock() = default;
    MenuItemBlock(const MenuItemBlock&) = delete;
    MenuItemBlock& operator=(const MenuItemBlock&) = delete;

    /// Number of entries.
    virtual std::size_t size() const noexcept = 0;
    /// The entry at `index` (< size()), made on the first request. Safe to call from several
    /// threads at once; never null.
    virtual MenuItem* entry(std::size_t index) const = 0;
    /// The command identifier of the entry at `index` (< size()), without making it.
    virtual std::int32_t commandID(std::size_t index) const noexcept = 0;
    /// How many entries have been made so far.
    virtual std::size_t madeCount() const noexcept = 0;
};

/// A list of commands, shared between the screen that shows it and its list delegate. Reads like
/// a vector of shared pointers to entries; its entries either are held as such or stay records
/// in a block (MenuItemBlock) until a row or a caller asks for them. Appending a list that holds
/// blocks shares the blocks, so both lists hand out the very same entries.
///
/// Reading may make an entry, which is thread-safe; changing the list belongs to one thread at
/// a time, like a vector.
class MenuItemList {
  public:
    using value_type = std::shared_ptr<MenuItem>;
    using size_type = std::size_t;

    class const_iterator {
      public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = std::shared_ptr<MenuItem>;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::shared_ptr<MenuItem>;

        const_iterator() = default;
        reference operator*() const { return (*list_)[index_]; }
        reference operator[](difference_type n) const {
            return (*list_)[static_cast<std::size_t>(static_cast<difference_type>(index_) + n)];
        }
        const_iterator& operator++() {
            ++index_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++index_;
            return before;
        }
        const_iterator& operator--() {
            --index_;
            return *this;
        }
        const_iterator operator--(int) {
            const_iterator before = *this;
            --index_;
            return before;
        }
        const_iterator& operator+=(difference_type n) {
            index_ = static_cast<std::size_t>(static_cast<difference_type>(index_) + n);
            return *this;
        }
        const_iterator& operator-=(difference_type n) { return *this += -n; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.index_ == b.index_;
        }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) {
            return a.index_ <=> b.index_;
        }

      private:
        friend class MenuItemList;
        const_iterator(const MenuItemList* list, std::size_t index) : list_(list), index_(index) {}
        const MenuItemList* list_ = nullptr;
        std::size_t index_ = 0;
    };
    using iterator = const_iterator;

    MenuItemList() = default;
    MenuItemList(std::initializer_list<value_type> entries) : held_(entries) {}
    /// Every entry of a block, in its order (null reads as an empty list).
    explicit MenuItemList(std::shared_ptr<const MenuItemBlock> block);

    std::size_t size() const noexcept { return runs_.empty() ? held_.size() : runs_.back().end; }
    bool empty() const noexcept { return size() == 0; }

    /// The entry at `index` (< size()), made now when it is still a record.
    value_type operator[](std::size_t index) const {
        if (runs_.empty())
            return held_[index];
        return fromRuns(index);
    }
    /// As operator[], throwing std::out_of_range past the end.
    value_type at(std::size_t index) const;
    /// The command identifier of the entry at `index` (< size()) without making it; 0 for a
    /// null entry. What a row's height or kind needs, for every row of a long list.
    std::int32_t commandIDAt(std::size_t index) const noexcept;
    value_type front() const { return (*this)[0]; }
    value_type back() const { return (*this)[size() - 1]; }

    const_iterator begin() const noexcept { return {this, 0}; }
    const_iterator end() const noexcept { return {this, size()}; }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }

    void push_back(value_type entry) {
        held_.push_back(std::move(entry));
        if (!runs_.empty())
            appendRun(nullptr, held_.size() - 1, 1);
    }
    /// Appends every entry of `other` (which may be this list); blocks are shared, not made.
    void append(const MenuItemList& other);
    /// Appends the entries in [first, last) of another list, or of this one.
    void insert(const_iterator position, const_iterator first, const_iterator last);
    void reserve(std::size_t count) { held_.reserve(count); }
    /// Room kept for entries held as pointers.
    std::size_t capacity() const noexcept { return held_.capacity(); }
    /// Keeps the first `count` entries, or adds null entries up to it.
    void resize(std::size_t count);
    void clear() noexcept {
        held_.clear();
        runs_.clear();
    }

    /// Entries made so far out of the blocks this list holds; entries held as pointers do not
    /// count. For checks that a screen makes only the rows it needs.
    std::size_t madeFromBlocks() const noexcept;

  private:
    // Once the list holds a block, it is a sequence of runs, each a stretch of a block or of
    // held_; `end` is the list's index just past the run.
    struct Run {
        std::shared_ptr<const MenuItemBlock> block; // null: entries of held_
        std::size_t first = 0;                      // index into the block or held_
        std::size_t end = 0;
    };

    /// The list's index of the first entry of run `i`.
    std::size_t runStart(std::size_t i) const noexcept { return i == 0 ? 0 : runs_[i - 1].end; }
    /// The run holding the list's entry `index` and the entry's index in that run's storage.
    std::pair<const Run*, std::size_t> locate(std::size_t index) const;
    value_type fromRuns(std::size_t index) const;
    void appendRange(const MenuItemList& other, std::size_t first, std::size_t last);
    void appendRun(std::shared_ptr<const MenuItemBlock> block, std::size_t first,
                   std::size_t count);

    std::vector<value_type> held_;
    std::vector<Run> runs_; // empty while every entry is in held_, in order
};

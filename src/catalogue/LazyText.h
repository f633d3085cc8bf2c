#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// Bytes a reader keeps alive for as long as the object it hands them to.
struct BorrowedText {
    std::string_view bytes;
};

/// A command's text that may stay a view into the reply's bytes until it is first read, so a
/// page of thousands of entries costs no allocation per text: only the rows that are shown or
/// looked up ever copy theirs out. A view is only handed in by a reader that keeps those bytes
/// alive for as long as the command (the tone block of a category page); every copy or move
/// takes its own text, so a copy never depends on the reply.
///
/// Reading is logically const but fills the text on first use; like the rest of a command it
/// belongs to one thread at a time.
class LazyText {
  public:
    LazyText() = default;
    LazyText(std::string text) : text_(std::move(text)) {}
    /// Keeps a view of bytes the caller keeps alive for the whole life of this object.
    LazyText(BorrowedText borrowed) noexcept
        : view_(borrowed.bytes.data()), viewLength_(borrowed.bytes.size()) {}

    LazyText(const LazyText& other) : text_(other.view()) {}
    LazyText(LazyText&& other) : text_(other.takeOwned()) {}
    LazyText& operator=(const LazyText& other) {
        if (this != &other)
            assign(std::string(other.view()));
        return *this;
    }
    LazyText& operator=(LazyText&& other) {
        if (this != &other)
            assign(other.takeOwned());
        return *this;
    }
    ~LazyText() = default;

    const std::string& str() const {
        if (view_) {
            text_.assign(view_, viewLength_);
            view_ = nullptr;
        }
        return text_;
    }
    /// The text without filling it in.
    std::string_view view() const noexcept {
        return view_ ? std::string_view(view_, viewLength_) : std::string_view(text_);
    }
    void assign(std::string text) {
        text_ = std::move(text);
        view_ = nullptr;
    }

  private:
    std::string takeOwned() {
        if (view_)
            return std::string(view_, viewLength_);
        return std::move(text_);
    }

    mutable std::string text_;
    mutable const char* view_ = nullptr;
    std::size_t viewLength_ = 0;
};

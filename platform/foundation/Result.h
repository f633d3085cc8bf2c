#pragma once

#include <cstdlib>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

/// Why an operation failed, in words fit for the log or for the person who asked.
struct Error {
    std::string message;
};

/// Reads as `return fail("cannot read " + path);` in a function that returns a Result.
inline Error fail(std::string message) {
    return Error{std::move(message)};
}

/// The outcome of an operation that can fail for an ordinary reason: a value, or an Error
/// whose message says why. Reading the value of a failure (or the error of a success) is a
/// fault of the caller and stops the program.
template <class T> class [[nodiscard]] Result {
  public:
    template <class U = T>
    requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, Result> &&
             !std::is_same_v<std::remove_cvref_t<U>, Error>) Result(U&& value)
        : state_(std::in_place_index<0>, std::forward<U>(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool has_value() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return has_value(); }

    T& value() & { return *check(std::get_if<0>(&state_)); }
    const T& value() const& { return *check(std::get_if<0>(&state_)); }
    T&& value() && { return std::move(*check(std::get_if<0>(&state_))); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    template <class U> T value_or(U&& fallback) const& {
        return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
    }
    template <class U> T value_or(U&& fallback) && {
        return has_value() ? std::move(*this).value() : static_cast<T>(std::forward<U>(fallback));
    }

    /// Why it failed; only for a failure.
    const std::string& error() const { return check(std::get_if<1>(&state_))->message; }

    /// A failure equals no value.
    template <class U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, Result> &&
             !std::is_same_v<std::remove_cvref_t<U>, Error>) friend bool
    operator==(const Result& result, const U& value) {
        return result.has_value() && result.value() == value;
    }

  private:
    template <class P> static P* check(P* p) {
        if (!p)
            std::abort();
        return p;
    }

    std::variant<T, Error> state_;
};

/// The outcome of an operation that yields nothing but can fail; `return {};` is a success.
template <> class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Error error) : error_(std::move(error.message)), failed_(true) {}

    bool has_value() const noexcept { return !failed_; }
    explicit operator bool() const noexcept { return has_value(); }

    /// Why it failed; only for a failure.
    const std::string& error() const {
        if (!failed_)
            std::abort();
        return error_;
    }

  private:
    std::string error_;
    bool failed_ = false;
};

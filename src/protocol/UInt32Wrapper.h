#pragma once

#include <cstdint>

/// A boxed 32-bit unsigned number, so that a handle (a system sound id) can sit in a list of
/// objects. 0 when made.
class UInt32Wrapper {
  public:
    UInt32Wrapper() = default;
    explicit UInt32Wrapper(std::uint32_t value) : value_(value) {}

    std::uint32_t value() const { return value_; }
    void setValue(std::uint32_t value) { value_ = value; }

  private:
    std::uint32_t value_ = 0;
};

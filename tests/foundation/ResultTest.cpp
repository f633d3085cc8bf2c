/*
 * Checks that a Result holds either a value or the message of its failure, using two small
 * producers, half for a value and check for none; reading the side that is absent must end the
 * program.
 */
#include "Result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

Result<int> half(int n) {
    if (n % 2)
        return fail(std::to_string(n) + " is odd");
    return n / 2;
}

Result<void> check(bool ok) {
    if (!ok)
        return fail("not ok");
    return {};
}

struct Base {
    virtual ~Base() = default;
};
struct Derived : Base {};

} // namespace

TEST(Result, HoldsAValueOrTheMessageOfItsFailure) {
    const Result<int> ok = half(8);
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, 4);
    EXPECT_EQ(ok.value_or(-1), 4);

    const Result<int> bad = half(7);
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error(), "7 is odd");
    EXPECT_EQ(bad.value_or(-1), -1);

    EXPECT_TRUE(check(true));
    ASSERT_FALSE(check(false));
    EXPECT_EQ(check(false).error(), "not ok");
}

TEST(Result, MovesOutMoveOnlyValuesAndConvertsThem) {
    Result<std::unique_ptr<Base>> made = std::make_unique<Derived>();
    ASSERT_TRUE(made);
    // The Result is passed as an rvalue so that the unique_ptr can be moved out; it cannot be
    // copied.
    std::unique_ptr<Base> owner = std::move(made).value();
    EXPECT_NE(dynamic_cast<Derived*>(owner.get()), nullptr);

    // A text value and a failure stay apart even though both hold a string.
    const Result<std::string> text = std::string("fine");
    EXPECT_EQ(text->size(), 4u);
    const Result<std::string> failed = fail("fine");
    EXPECT_FALSE(failed);
}

TEST(ResultDeathTest, ReadingTheWrongSideStopsTheProgram) {
    // half(3) fails and has no value, while half(2) holds 1 and has no error. Each statement runs
    // in a child process, so the test itself goes on.
    EXPECT_DEATH((void)*half(3), "");
    EXPECT_DEATH((void)half(2).error(), "");
    EXPECT_DEATH((void)check(true).error(), "");
}

/*
 * Checks how an error gathers context on its way up, with a digit parser as the inner step and a
 * digit sum as the outer one. The message is the newest context, while the chain runs from there
 * down to the root cause.
 */
#include "base/error.h"

#include <gtest/gtest.h>

namespace {

base::Result<int> parse_digit(char c) {
    if (c < '0' || c > '9') {
        return base::fail("Not a digit: {}", c);
    }
    return c - '0';
}

base::Result<int> sum_digits(std::string_view text) {
    int total = 0;
    for (char c : text) {
        // The first bad character returns from here: "1x3" adds 1, fails at x and never reaches 3.
        total += TRY(base::with_context(parse_digit(c), fmt::format("reading \"{}\"", text)));
    }
    return total;
}

TEST(Error, OutermostMessageAndChainFormatting) {
    auto error = base::Error("database is locked").context("opening /tmp/x").context("Could not start");
    EXPECT_EQ(error.message(), "Could not start");
    EXPECT_EQ(error.root_cause(), "database is locked");
    EXPECT_EQ(fmt::format("{}", error), "Could not start");
    EXPECT_EQ(fmt::format("{:#}", error), "Could not start: opening /tmp/x: database is locked");
    EXPECT_EQ(error.chain(), fmt::format("{:#}", error));
}

TEST(Error, TryPropagatesTheFirstFailureWithItsContext) {
    EXPECT_EQ(sum_digits("123").value(), 6);
    auto failed = sum_digits("1x3");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().chain(), "reading \"1x3\": Not a digit: x");
}

TEST(Error, ContextOnSuccessKeepsTheValue) {
    auto ok = base::with_context(parse_digit('7'), "unused");
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, 7);
}

} // namespace

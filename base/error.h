#pragma once

// An error value with a chain of context messages, outermost first. Fallible operations
// return Result<T>; callers add context as the error travels up ("opening {path}") and
// show either the outermost message or the whole chain ("{:#}" joins it with ": ").

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace base {

class Error {
public:
    explicit Error(std::string message) { m_chain.push_back(std::move(message)); }

    // The message the user sees first: the outermost context.
    const std::string& message() const { return m_chain.front(); }
    // The innermost message: the original cause.
    const std::string& root_cause() const { return m_chain.back(); }
    const std::vector<std::string>& messages() const { return m_chain; }
    // Every message, outermost first, joined with ": ".
    std::string chain() const;

    Error context(std::string outer) &&;
    Error context(std::string outer) const&;

    bool operator==(const Error&) const = default;

private:
    std::vector<std::string> m_chain;
};

template<typename T> using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
    return std::unexpected(Error(std::move(message)));
}

template<typename... Args> std::unexpected<Error> fail(fmt::format_string<Args...> format, Args&&... args) {
    return std::unexpected(Error(fmt::format(format, std::forward<Args>(args)...)));
}

// Wraps a failed result's error in one more context message; a success passes through.
template<typename T> Result<T> with_context(Result<T>&& result, std::string outer) {
    if (result) {
        return std::move(result);
    }
    return std::unexpected(std::move(result).error().context(std::move(outer)));
}

// For states that cannot happen: prints the message and aborts.
[[noreturn]] void fatal(std::string_view message);

} // namespace base

// TRY(expr): the value of a successful Result, or returns its error from the enclosing
// function (which must return a Result).
#define TRY(expr)                                                                                            \
    ({                                                                                                       \
        auto&& try_result_ = (expr);                                                                         \
        if (!try_result_) {                                                                                  \
            return std::unexpected(std::move(try_result_).error());                                          \
        }                                                                                                    \
        std::move(try_result_).value();                                                                      \
    })

// `{}` is the outermost message, `{:#}` the whole chain.
template<> struct fmt::formatter<base::Error> {
    bool alternate { false };

    constexpr auto parse(fmt::format_parse_context& ctx) {
        auto it = ctx.begin();
        if (it != ctx.end() && *it == '#') {
            alternate = true;
            ++it;
        }
        if (it != ctx.end() && *it != '}') {
            throw fmt::format_error("invalid format for base::Error");
        }
        return it;
    }

    auto format(const base::Error& error, fmt::format_context& ctx) const {
        if (alternate) {
            return fmt::format_to(ctx.out(), "{}", error.chain());
        }
        return fmt::format_to(ctx.out(), "{}", error.message());
    }
};

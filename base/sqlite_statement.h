#pragma once

// One prepared SQLite statement: bind values to ?1..?N, step through the rows, read columns.
// Obtained from Connection::prepare (base/sqlite.h). Reset it to run it again with new values;
// errors carry the engine's own message ("database is locked"), so callers add the context.
// A statement is used on the thread of the connection that made it.

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/error.h"

struct sqlite3_stmt;

namespace base::sqlite {

class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Indexes start at 1, as in "?1". Text is copied, so temporaries are fine; a null
    // `const char*` and std::nullopt bind NULL.
    Result<void> bind(int index, std::int64_t value);
    Result<void> bind(int index, double value);
    Result<void> bind(int index, std::string_view value);
    Result<void> bind(int index, const char* value);
    Result<void> bind(int index, std::nullopt_t);
    template<std::integral T> Result<void> bind(int index, T value) {
        return bind(index, static_cast<std::int64_t>(value));
    }
    template<typename T> Result<void> bind(int index, const std::optional<T>& value) {
        if (!value) {
            return bind(index, std::nullopt);
        }
        return bind(index, *value);
    }
    // Binds the arguments to ?1, ?2, ... in order.
    template<typename... Args> Result<void> bind_all(const Args&... args) {
        Result<void> result;
        int index = 0;
        static_cast<void>(((result = bind(++index, args)).has_value() && ...));
        return result;
    }

    // True when a row is ready to read, false when the statement is done. A done or failed
    // statement is rewound at once (releasing its read lock), so stepping it again reruns it.
    Result<bool> step();
    // Steps to a row that must be there; fails with "query returned no rows" when done.
    Result<void> step_row();
    // Steps until done, ignoring any rows.
    Result<void> run();
    // Rewinds the statement for another run; bindings stay until clear_bindings.
    void reset();
    void clear_bindings();

    // Calls `fn(const Statement&)` for each remaining row; `fn` may return void or Result<void>,
    // and a failure stops the loop.
    template<typename Fn> Result<void> for_each_row(Fn&& fn);
    // The remaining rows, each turned into a value by `fn(const Statement&)`.
    template<typename Fn> Result<std::vector<std::invoke_result_t<Fn&, const Statement&>>> map_rows(Fn&& fn);

    int column_count() const;
    bool column_is_null(int index) const;
    // Stored as text (not as a number, a blob or null).
    bool column_is_text(int index) const;
    std::int64_t column_int64(int index) const;
    double column_double(int index) const;
    // The column's bytes as text; embedded NUL bytes are kept.
    std::string column_text(int index) const;
    // The same without a copy: valid until the next step, reset or column call on this column.
    std::string_view column_text_view(int index) const;
    std::optional<std::int64_t> column_optional_int64(int index) const;
    std::optional<double> column_optional_double(int index) const;
    std::optional<std::string> column_optional_text(int index) const;
    std::string column_name(int index) const;

private:
    friend class Connection;
    explicit Statement(sqlite3_stmt* statement) : m_statement(statement) {}

    sqlite3_stmt* m_statement { nullptr };
};

template<typename Fn> Result<void> Statement::for_each_row(Fn&& fn) {
    while (true) {
        auto has_row = step();
        if (!has_row) {
            return std::unexpected(std::move(has_row).error());
        }
        if (!*has_row) {
            return {};
        }
        if constexpr (std::is_void_v<std::invoke_result_t<Fn&, const Statement&>>) {
            fn(std::as_const(*this));
        } else {
            auto result = fn(std::as_const(*this));
            if (!result) {
                reset();
                return std::unexpected(std::move(result).error());
            }
        }
    }
}

template<typename Fn>
Result<std::vector<std::invoke_result_t<Fn&, const Statement&>>> Statement::map_rows(Fn&& fn) {
    std::vector<std::invoke_result_t<Fn&, const Statement&>> rows;
    auto result = for_each_row([&](const Statement& row) { rows.push_back(fn(row)); });
    if (!result) {
        return std::unexpected(std::move(result).error());
    }
    return rows;
}

} // namespace base::sqlite

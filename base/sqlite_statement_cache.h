#pragma once

// Prepared statements kept by their SQL text, for code that runs the same few statements for
// thousands of rows inside one transaction. Each statement is prepared on first use; every
// later `get` hands it back reset, with its bindings cleared. The connection must outlive the
// cache, and a statement from `get` is valid until the cache is dropped.

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/error.h"
#include "base/sqlite.h"

namespace base::sqlite {

class StatementCache {
public:
    explicit StatementCache(Connection& connection) : m_connection(connection) {}

    Result<Statement*> get(std::string_view sql);

private:
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view> {}(text); }
    };

    Connection& m_connection;
    std::unordered_map<std::string, Statement, TextHash, std::equal_to<>> m_statements;
};

} // namespace base::sqlite

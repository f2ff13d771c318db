/*
 * Finds a statement by its exact SQL text; a failed prepare returns before anything is stored, so
 * the next call prepares again.
 */
#include "base/sqlite_statement_cache.h"

namespace base::sqlite {

Result<Statement*> StatementCache::get(std::string_view sql) {
    auto it = m_statements.find(sql);
    if (it == m_statements.end()) {
        it = m_statements.emplace(std::string(sql), TRY(m_connection.prepare(sql))).first;
    } else {
        it->second.reset();
        it->second.clear_bindings();
    }
    return &it->second;
}

} // namespace base::sqlite

#include "core/replica/parsed_fields.h"

#include "core/replica/wire/json_reader.h"

namespace quenza::replica {

void ParsedFields::add(const std::string& text) {
    if (m_parsed.contains(text)) {
        return;
    }
    if (auto value = sync::json::parse_value(text)) {
        m_parsed.emplace(text, std::move(*value));
    }
}

base::Result<void> ParsedFields::add_baseline(base::sqlite::Connection& connection,
                                              const std::unordered_set<std::string>& replaced) {
    auto statement =
        TRY(connection.prepare("SELECT kind, sync_id, fields FROM sync_baseline WHERE purged=0"));
    std::string key;
    while (TRY(statement.step())) {
        key = statement.column_text(0) + "\n" + statement.column_text(1);
        if (!replaced.contains(key)) {
            add(statement.column_text(2));
        }
    }
    return {};
}

const Json* ParsedFields::find(std::string_view text) const {
    auto found = m_parsed.find(text);
    return found == m_parsed.end() ? nullptr : &found->second;
}

base::Result<Json> ParsedFields::take(std::string_view text) {
    auto found = m_parsed.find(text);
    if (found == m_parsed.end()) {
        return sync::json::parse_value(text);
    }
    Json value = std::move(found->second);
    m_parsed.erase(found);
    return value;
}

} // namespace quenza::replica

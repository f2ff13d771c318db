/*
 * Keeps parsed JSON under its exact source text. add and get fill the map, find only looks, and
 * take moves a value out, so a later get of that text parses again.
 */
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

const Json* ParsedFields::find(std::string_view text) const {
    auto found = m_parsed.find(text);
    return found == m_parsed.end() ? nullptr : &found->second;
}

base::Result<const Json*> ParsedFields::get(const std::string& text) {
    auto found = m_parsed.find(text);
    if (found == m_parsed.end()) {
        // TRY returns before emplace runs, so a failed parse leaves no entry.
        found = m_parsed.emplace(text, TRY(sync::json::parse_value(text))).first;
    }
    // Later inserts keep this pointer valid, even through a rehash; take of the same text ends it.
    return &found->second;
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

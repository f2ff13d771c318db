/*
 * Keeps the registered action types in one flat list, searched in order by name or by type, and
 * turns a name plus JSON into an action. Failed builds come back as errors, while two types
 * claiming one name is fatal at registration.
 */
#include "ui/action.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace ui {

ActionRegistry& ActionRegistry::global() {
    static ActionRegistry registry;
    return registry;
}

bool ActionRegistry::add(Entry entry) {
    if (const Entry* existing = find(entry.name)) {
        if (existing->type != entry.type) {
            base::fatal(fmt::format("two action types are registered as \"{}\"", entry.name));
        }
        // Registering the same type again keeps the first entry and still succeeds.
        return true;
    }
    // Growing the vector can move its entries, so a pointer from `find` must not be kept across a
    // later `add`.
    m_entries.push_back(std::move(entry));
    return true;
}

const ActionRegistry::Entry* ActionRegistry::find(std::string_view name) const {
    auto it = std::ranges::find_if(m_entries, [&](const Entry& e) { return e.name == name; });
    return it == m_entries.end() ? nullptr : &*it;
}

const ActionRegistry::Entry* ActionRegistry::find(std::type_index type) const {
    auto it = std::ranges::find_if(m_entries, [&](const Entry& e) { return e.type == type; });
    return it == m_entries.end() ? nullptr : &*it;
}

std::vector<std::string> ActionRegistry::names() const {
    std::vector<std::string> names;
    for (const Entry& entry : m_entries) {
        names.push_back(entry.name);
    }
    // Entries are in registration order, which is not fixed between static initialisers of
    // different translation units; sorting makes the list stable.
    std::ranges::sort(names);
    return names;
}

base::Result<BoxedAction> ActionRegistry::build(std::string_view name, const nlohmann::json& value) const {
    const Entry* entry = find(name);
    if (!entry) {
        return base::fail("there is no action named \"{}\"", name);
    }
    try {
        return entry->build(value);
    } catch (const nlohmann::json::exception&) {
        // A builder reading fields of the wrong type: the value does not describe the action.
        return cannot_build_from_json(name);
    }
}

base::Result<BoxedAction> ActionRegistry::build_from_text(std::string_view name,
                                                          std::string_view json_text) const {
    // With exceptions off, bad text, the empty string included, gives a discarded value instead of
    // throwing.
    auto value = nlohmann::json::parse(json_text, nullptr, false);
    if (value.is_discarded()) {
        return base::fail("the arguments of \"{}\" are not valid JSON", name);
    }
    return build(name, value);
}

std::unexpected<base::Error> cannot_build_from_json(std::string_view action_name) {
    return base::fail("{} cannot be built from JSON", action_name);
}

} // namespace ui

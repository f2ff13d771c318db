/*
 * Turns a JSON list of key binding sections into bindings for the app, entry by entry. A bad entry
 * or section adds a message to the returned list and is skipped, while the good ones are collected
 * and bound together at the end.
 */
#include "velloc/user_key_bindings.h"

#include <nlohmann/json.hpp>

#include "ui/app.h"

namespace velloc {
namespace {

// Accepts "name" or ["name", value]; a bare name is built with a null value. The registry is asked
// for the name first, so that an unknown action gets its own message rather than whatever building
// it would report.
base::Result<ui::BoxedAction> build_action(const nlohmann::json& value) {
    const auto& registry = ui::ActionRegistry::global();
    if (value.is_string()) {
        const std::string& name = value.get_ref<const std::string&>();
        if (!registry.find(name)) {
            return base::fail("Unknown action \"{}\"", name);
        }
        return registry.build(name, nlohmann::json());
    }
    if (value.is_array() && value.size() == 2 && value[0].is_string()) {
        const std::string& name = value[0].get_ref<const std::string&>();
        if (!registry.find(name)) {
            return base::fail("Unknown action \"{}\"", name);
        }
        return registry.build(name, value[1]);
    }
    return base::fail("An action is a name or a [name, value] pair, not {}", value.dump());
}

} // namespace

std::vector<base::Error> load_user_key_bindings(ui::App& app, std::string_view json_text) {
    std::vector<base::Error> refused;
    // The last argument turns exceptions off, so malformed text yields a discarded value, which is
    // checked next.
    nlohmann::json document = nlohmann::json::parse(json_text, nullptr, false);
    if (document.is_discarded() || !document.is_array()) {
        refused.emplace_back("The key bindings are not a JSON list of sections; the defaults stay.");
        return refused;
    }
    std::vector<ui::KeyBinding> batch;
    for (size_t index = 0; index < document.size(); ++index) {
        const nlohmann::json& section = document[index];
        // Sections are counted from 1 in messages; one with a context is named by that instead.
        std::string where = fmt::format("section {}", index + 1);
        // The order of the tests matters: indexing a const JSON object with a missing key is
        // undefined, so `contains` comes first.
        if (!section.is_object() || !section.contains("bindings") || !section["bindings"].is_object()) {
            refused.emplace_back(fmt::format("Key binding {} has no \"bindings\" object.", where));
            continue;
        }
        std::optional<std::string> context;
        if (section.contains("context")) {
            if (!section["context"].is_string()) {
                refused.emplace_back(fmt::format("Key binding {} has a context that is not text.", where));
                // Skips the whole section, since binding its keys without the context they were
                // written for would change where they apply.
                continue;
            }
            context = section["context"].get<std::string>();
            where = fmt::format("context \"{}\"", *context);
        }
        // The library's default object type is sorted by key, so entries and their refusals come
        // in keystroke order within a section, not in the order written.
        for (const auto& [keystroke, value] : section["bindings"].items()) {
            auto action = build_action(value);
            if (!action) {
                refused.push_back(
                    std::move(action.error())
                        .context(fmt::format("Key binding \"{}\" in {} is refused", keystroke, where)));
                continue;
            }
            // The context is passed as a copy because the section's later bindings need it too.
            auto binding = ui::KeyBinding::create(keystroke, std::move(*action), context);
            if (!binding) {
                refused.push_back(
                    std::move(binding.error())
                        .context(fmt::format("Key binding \"{}\" in {} is refused", keystroke, where)));
                continue;
            }
            batch.push_back(std::move(*binding));
        }
    }
    // The app is left untouched when no entry was valid.
    if (!batch.empty()) {
        app.bind_keys(std::move(batch));
    }
    return refused;
}

} // namespace velloc

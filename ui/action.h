#pragma once

// Actions: what a key binding, a menu item or a button asks for ("input::MoveLeft",
// "quenza::Save"). Each action type derives from ActionBase<Self> and names itself with a
// `static constexpr std::string_view action_name`; it then registers itself by name before
// `main` runs. Data-less actions build from any JSON value; an action with data either
// defines `static base::Result<BoxedAction> build(const nlohmann::json&)` or refuses with
// "{name} cannot be built from JSON"; it also defaults `operator==` so that equality sees its
// fields. An optional `static constexpr std::string_view documentation` describes it.

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/error.h"

namespace ui {

class Action;
using BoxedAction = std::unique_ptr<Action>;

class Action {
public:
    virtual ~Action() = default;
    virtual std::string_view name() const = 0;
    // True only for the same type with equal fields.
    virtual bool equals(const Action& other) const = 0;
    virtual BoxedAction boxed_clone() const = 0;
    std::type_index type() const { return typeid(*this); }
};

// The registry of action types by name. It lives in a function-local static so that
// registration from static initialisers of any translation unit is safe.
class ActionRegistry {
public:
    using Builder = base::Result<BoxedAction> (*)(const nlohmann::json&);
    struct Entry {
        std::string name;
        std::type_index type;
        Builder build;
        std::optional<std::string> documentation;
    };

    static ActionRegistry& global();

    // Registering the same name twice for different types is a programming error.
    bool add(Entry entry);
    const Entry* find(std::string_view name) const;
    const Entry* find(std::type_index type) const;
    std::vector<std::string> names() const;

    // "{name} cannot be built from JSON" when the type refuses; an error too for an unknown name.
    base::Result<BoxedAction> build(std::string_view name, const nlohmann::json& value) const;
    // Builds from JSON text such as `null` or `{"secondary": true}`.
    base::Result<BoxedAction> build_from_text(std::string_view name, std::string_view json_text) const;

private:
    std::vector<Entry> m_entries;
};

// The refusal every action that cannot come from JSON returns.
std::unexpected<base::Error> cannot_build_from_json(std::string_view action_name);
// Shared by the default builders: data-less actions ignore the value.
template <typename A> base::Result<BoxedAction> build_default_action(const nlohmann::json&) {
    return std::make_unique<A>();
}
template <typename A> base::Result<BoxedAction> refuse_json_build(const nlohmann::json&) {
    return cannot_build_from_json(A::action_name);
}

template <typename A> bool register_action() {
    ActionRegistry::Builder builder;
    if constexpr (requires(const nlohmann::json& value) {
                      { A::build(value) } -> std::same_as<base::Result<BoxedAction>>;
                  }) {
        builder = &A::build;
    } else if constexpr (std::default_initializable<A> && sizeof(A) == sizeof(Action)) {
        // No fields: nothing in the value could matter.
        builder = &build_default_action<A>;
    } else {
        builder = &refuse_json_build<A>;
    }
    std::optional<std::string> documentation;
    if constexpr (requires { A::documentation; }) {
        documentation = std::string(A::documentation);
    }
    return ActionRegistry::global().add(
        { std::string(A::action_name), std::type_index(typeid(A)), builder, std::move(documentation) });
}

// Instantiated (and so run before main) for every action type whose constructor is used.
template <typename A> inline const bool action_registered = register_action<A>();

template <typename Self> class ActionBase : public Action {
public:
    ActionBase() { (void)action_registered<Self>; }

    std::string_view name() const override { return Self::action_name; }
    bool equals(const Action& other) const override {
        auto* same = dynamic_cast<const Self*>(&other);
        return same && *static_cast<const Self*>(this) == *same;
    }
    BoxedAction boxed_clone() const override {
        return std::make_unique<Self>(*static_cast<const Self*>(this));
    }
    bool operator==(const ActionBase&) const { return true; }
};

template <typename A> bool is_action(const Action& action) {
    return action.type() == std::type_index(typeid(A));
}

} // namespace ui

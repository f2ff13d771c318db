#pragma once

// Key contexts and the predicates that key bindings are scoped by. Elements on the path from
// the window root to the focused element declare contexts ("Quenza", "TaskList", "Input", or
// "mode=full" pairs); a binding's predicate ("TaskList && !Input") is evaluated over that whole
// path, so an identifier holds when any element on the path declares it.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace ui {

class KeyContext {
public:
    KeyContext() = default;
    // "Editor mode=full": identifiers and key=value pairs separated by spaces.
    static base::Result<KeyContext> parse(std::string_view text);

    void add(std::string identifier) { m_entries.push_back({ std::move(identifier), std::nullopt }); }
    void set(std::string key, std::string value) {
        m_entries.push_back({ std::move(key), std::move(value) });
    }

    bool contains(std::string_view identifier) const;
    const std::string* get(std::string_view key) const;
    bool is_empty() const { return m_entries.empty(); }

private:
    struct Entry {
        std::string key;
        std::optional<std::string> value;
    };
    std::vector<Entry> m_entries;
};

// The contexts on the focus path, root first.
using KeyContextStack = std::span<const KeyContext* const>;

class KeyContextPredicate {
public:
    // Grammar: identifiers, `a == b`, `a != b`, `!`, `&&`, `||`, `a > b` (a context where b holds,
    // below one where a holds) and parentheses; `!` binds tightest, then `>`, `&&`, `||`.
    static base::Result<KeyContextPredicate> parse(std::string_view text);

    // How deep on the path the predicate matched, or nothing when it fails. The depth is that
    // of the deepest context carrying an identifier the predicate tests positively (0 when
    // it tests none), so that the binding written for the innermost context wins.
    std::optional<size_t> match_depth(KeyContextStack stack) const;
    bool eval(KeyContextStack stack) const { return match_depth(stack).has_value(); }

    struct Node;

private:
    std::shared_ptr<const Node> m_root;
};

} // namespace ui

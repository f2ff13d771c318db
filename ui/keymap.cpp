/*
 * Stores key bindings in the order they were added and finds those that apply to a keystroke or an
 * action in a given context stack. m_by_keystroke holds indices into m_bindings, so the two must
 * change together and bindings can't be removed or reordered singly without rebuilding it. Both
 * lookups prefer the deepest context match, then the binding added last. The pointers they return
 * refer into m_bindings and may dangle after add_bindings() or clear().
 */
#include "ui/keymap.h"

#include <algorithm>

namespace ui {

// A bad keystroke or predicate goes to base::fatal here, while create() returns it as an error.
KeyBinding::KeyBinding(std::string_view keystroke, BoxedAction action,
                       std::optional<std::string_view> context) {
    auto binding = create(keystroke, std::move(action), context);
    if (!binding) {
        base::fatal(fmt::format("{:#}", binding.error()));
    }
    *this = std::move(*binding);
}

base::Result<KeyBinding> KeyBinding::create(std::string_view keystroke, BoxedAction action,
                                            std::optional<std::string_view> context) {
    KeyBinding binding;
    binding.m_keystroke = TRY(Keystroke::parse(keystroke));
    binding.m_action = std::move(action);
    // An empty context counts as no context; the predicate parser would reject it with "unexpected
    // end".
    if (context && !context->empty()) {
        binding.m_predicate = TRY(KeyContextPredicate::parse(*context));
    }
    return binding;
}

// The action is cloned so that each binding owns its own, which requires other.m_action to be
// non-null. Copies of a predicate share one read-only tree.
KeyBinding::KeyBinding(const KeyBinding& other)
    : m_keystroke(other.m_keystroke), m_action(other.m_action->boxed_clone()),
      m_predicate(other.m_predicate) {}

KeyBinding& KeyBinding::operator=(const KeyBinding& other) {
    if (this != &other) {
        m_keystroke = other.m_keystroke;
        m_action = other.m_action->boxed_clone();
        m_predicate = other.m_predicate;
    }
    return *this;
}

namespace {

// How deep in the context stack the binding's predicate matches: 0 without a predicate, none
// when it does not match.
std::optional<size_t> match_depth(const KeyBinding& binding, KeyContextStack stack) {
    // Depth 0 ranks a binding without a predicate below those matched on a declared context, but
    // level with one that only negates, such as "!Input".
    return binding.predicate() ? binding.predicate()->match_depth(stack) : std::optional<size_t>(0);
}

} // namespace

void Keymap::add_bindings(std::vector<KeyBinding> batch) {
    ++m_generation;
    for (KeyBinding& binding : batch) {
        // The index is the position the next push_back fills, and the keystroke must be read
        // before the binding is moved away.
        m_by_keystroke[binding.keystroke()].push_back(m_bindings.size());
        m_bindings.push_back(std::move(binding));
    }
}

void Keymap::clear() {
    ++m_generation;
    m_bindings.clear();
    m_by_keystroke.clear();
}

std::vector<const KeyBinding*> Keymap::bindings_for_input(const Keystroke& keystroke,
                                                          KeyContextStack stack) const {
    std::vector<const KeyBinding*> result;
    auto by_key = m_by_keystroke.find(keystroke);
    // The character the key typed, looked up as a key of its own without the shift that made it.
    auto by_char = m_by_keystroke.end();
    // If "/" with shift typed "?", this also finds bindings written for "?" alone. Other modifiers
    // stay in the lookup.
    if (keystroke.key_char && !keystroke.key_char->empty() && *keystroke.key_char != keystroke.key) {
        Keystroke typed { keystroke.modifiers, *keystroke.key_char, std::nullopt };
        typed.modifiers.shift = false;
        by_char = m_by_keystroke.find(typed);
    }
    if (by_key == m_by_keystroke.end() && by_char == m_by_keystroke.end()) {
        return result;
    }
    struct Match {
        size_t depth;
        size_t index;
    };
    std::vector<Match> matches;
    for (auto it : { by_key, by_char }) {
        if (it == m_by_keystroke.end()) {
            continue;
        }
        for (size_t index : it->second) {
            const KeyBinding& binding = m_bindings[index];
            if (auto depth = match_depth(binding, stack)) {
                matches.push_back({ *depth, index });
            }
        }
    }
    // Matches given as (depth, index) of (2, 3), (0, 9) and (2, 7) come out as 7, 3, 9.
    std::ranges::sort(matches, [](const Match& a, const Match& b) {
        return a.depth != b.depth ? a.depth > b.depth : a.index > b.index;
    });
    result.reserve(matches.size());
    for (const Match& match : matches) {
        result.push_back(&m_bindings[match.index]);
    }
    return result;
}

const KeyBinding* Keymap::binding_for_action(const Action& action, KeyContextStack stack) const {
    const KeyBinding* best = nullptr;
    size_t best_depth = 0;
    for (const KeyBinding& binding : m_bindings) {
        if (!binding.action().equals(action)) {
            continue;
        }
        auto depth = match_depth(binding, stack);
        // `>=` lets a later binding win a tie, agreeing with the order in bindings_for_input():
        // depths 1, 2, 2 select the third. Without a match the result is null.
        if (depth && (!best || *depth >= best_depth)) {
            best = &binding;
            best_depth = *depth;
        }
    }
    return best;
}

} // namespace ui

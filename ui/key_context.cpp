/*
 * Turns context strings and predicate strings into data, then evaluates a predicate over a stack
 * of contexts. The parser builds a tree of read-only nodes, refusing any that is too tall, and the
 * matcher recurses over that tree on spans of the stack. A match is reported as a depth, where 0
 * is still a success and an empty optional is the failure. The matcher and its memo live for a
 * single match_depth() call, so the node addresses and spans used as keys stay valid throughout.
 */
#include "ui/key_context.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "base/scope_exit.h"

namespace ui {

// `left` holds the identifier or key and `right` the value compared with it. `a` and `b` are the
// operands: Not uses only `a`, and the Identifier, Equal and NotEqual leaves use neither. For
// Child, `a` is the parent side and `b` the child side.
struct KeyContextPredicate::Node {
    enum class Kind { Identifier, Equal, NotEqual, Not, And, Or, Child };
    Kind kind;
    std::string left;
    std::string right;
    std::shared_ptr<const Node> a;
    std::shared_ptr<const Node> b;
    // Levels of nodes from here down; evaluation recurses this deep.
    size_t height { 1 };
};

namespace {

using Node = KeyContextPredicate::Node;
using NodePtr = std::shared_ptr<const Node>;

// Deeper predicates than any binding table writes would only risk the stack, in parsing,
// matching and freeing alike.
constexpr size_t max_predicate_depth = 64;

// The cast matters because std::isalnum is undefined for negative char values. Operators are not
// identifier characters, so "mode==full" splits correctly without spaces.
bool is_identifier_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ':' || c == '.';
}

// Recursive descent with one method per precedence level, loosest first, each calling the next
// tighter one for its operands. "a || b && c" therefore becomes Or(a, And(b, c)). The text is only
// viewed, so it must outlive the parser.
class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    base::Result<NodePtr> parse() {
        auto node = TRY(parse_or());
        skip_space();
        // parse_or() stops at the first thing it can't continue with. In "a b" that leaves "b",
        // which has to be an error or half the predicate would be dropped silently.
        if (m_pos != m_text.size()) {
            return error("unexpected \"{}\"", m_text.substr(m_pos));
        }
        return node;
    }

private:
    template<typename... Args>
    std::unexpected<base::Error> error(fmt::format_string<Args...> format, Args&&... args) {
        return base::fail("invalid key context predicate \"{}\": {}", m_text,
                          fmt::format(format, std::forward<Args>(args)...));
    }

    // The height check belongs here because operator chains grow the tree in a loop, without
    // recursion that descend() could count. Each further term of "a && a && ..." adds a level, so
    // 64 terms pass and 65 fail.
    base::Result<NodePtr> make(Node::Kind kind, std::string left, std::string right, NodePtr a, NodePtr b) {
        auto node = std::make_shared<Node>();
        node->kind = kind;
        node->left = std::move(left);
        node->right = std::move(right);
        // The heights must be read before the operands are moved into the node below.
        node->height = 1 + std::max(a ? a->height : 0, b ? b->height : 0);
        node->a = std::move(a);
        node->b = std::move(b);
        if (node->height > max_predicate_depth) {
            return error("nested deeper than {} levels", max_predicate_depth);
        }
        return NodePtr(std::move(node));
    }
    // Counts the parser's own recursion through "!" and parentheses.
    base::Result<void> descend() {
        // Parentheses produce no node, so the height limit in make() would never notice
        // "((((a))))"; this counter does.
        if (++m_depth > max_predicate_depth) {
            return error("nested deeper than {} levels", max_predicate_depth);
        }
        return {};
    }

    void skip_space() {
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos]))) {
            ++m_pos;
        }
    }
    // Leading space is consumed even when the token does not match, which is harmless because
    // space only separates tokens.
    bool eat(std::string_view token) {
        skip_space();
        if (m_text.substr(m_pos, token.size()) == token) {
            m_pos += token.size();
            return true;
        }
        return false;
    }

    base::Result<NodePtr> parse_or() {
        auto left = TRY(parse_and());
        // Looping instead of recursing makes the operator left-associative: "a || b || c" becomes
        // Or(Or(a, b), c). The `&&` and `>` levels work the same way.
        while (eat("||")) {
            auto right = TRY(parse_and());
            left = TRY(make(Node::Kind::Or, {}, {}, left, right));
        }
        return left;
    }
    base::Result<NodePtr> parse_and() {
        auto left = TRY(parse_child());
        while (eat("&&")) {
            auto right = TRY(parse_child());
            left = TRY(make(Node::Kind::And, {}, {}, left, right));
        }
        return left;
    }
    base::Result<NodePtr> parse_child() {
        auto left = TRY(parse_unary());
        while (eat(">")) {
            auto right = TRY(parse_unary());
            left = TRY(make(Node::Kind::Child, {}, {}, left, right));
        }
        return left;
    }
    base::Result<NodePtr> parse_unary() {
        skip_space();
        // A "!=" here has no left operand. It is kept whole and falls through to identifier(),
        // whose error then quotes the complete operator.
        if (m_text.substr(m_pos, 2) != "!=" && eat("!")) {
            TRY(descend());
            // The guard also runs when TRY returns early, so the counter follows current nesting
            // and not the total: "!a && !b" never goes beyond 1.
            base::ScopeExit ascend([&] { --m_depth; });
            auto operand = TRY(parse_unary());
            return make(Node::Kind::Not, {}, {}, operand, nullptr);
        }
        if (eat("(")) {
            TRY(descend());
            base::ScopeExit ascend([&] { --m_depth; });
            auto inner = TRY(parse_or());
            if (!eat(")")) {
                return error("missing \")\"");
            }
            return inner;
        }
        auto name = TRY(identifier());
        // A single "=" is not consumed, so "a=b" yields the identifier `a` and parse() then
        // rejects the leftover "=b".
        if (eat("==")) {
            auto value = TRY(identifier());
            return make(Node::Kind::Equal, name, value, nullptr, nullptr);
        }
        if (eat("!=")) {
            auto value = TRY(identifier());
            return make(Node::Kind::NotEqual, name, value, nullptr, nullptr);
        }
        return make(Node::Kind::Identifier, name, {}, nullptr, nullptr);
    }
    base::Result<std::string> identifier() {
        skip_space();
        size_t start = m_pos;
        while (m_pos < m_text.size() && is_identifier_char(m_text[m_pos])) {
            ++m_pos;
        }
        if (start == m_pos) {
            if (m_pos == m_text.size()) {
                return error("unexpected end");
            }
            return error("unexpected \"{}\"", m_text.substr(m_pos));
        }
        return std::string(m_text.substr(start, m_pos - start));
    }

    std::string_view m_text;
    size_t m_pos { 0 };
    size_t m_depth { 0 };
};

// Depth of the deepest context on the stack where `holds` is true, 1-based.
template<typename F> std::optional<size_t> deepest(KeyContextStack stack, F&& holds) {
    // Counts down with `i` one above the index, so the unsigned counter stops at 0 without
    // wrapping. The pointers on the stack must not be null.
    for (size_t i = stack.size(); i > 0; --i) {
        if (holds(*stack[i - 1])) {
            return i;
        }
    }
    return std::nullopt;
}

// Matches nodes on spans of one context stack. A `>` tests its parent side on every prefix
// above each candidate child context; without remembering the answers per (node, span), a chain
// of `>` would redo them at every level, exponentially in the chain's length.
class Matcher {
public:
    explicit Matcher(KeyContextStack stack) : m_stack(stack) {}

    std::optional<size_t> match(const Node& node, size_t start, size_t length) {
        // Only a `>` does work worth remembering; the rest are a walk up the span or a step to
        // their operands, and most predicates have no `>`, so they allocate nothing.
        if (node.kind != Node::Kind::Child) {
            return evaluate(node, start, length);
        }
        Key key { &node, start, length };
        if (auto it = m_memo.find(key); it != m_memo.end()) {
            return it->second;
        }
        std::optional<size_t> result = evaluate(node, start, length);
        // Inserted with a fresh lookup, since evaluating the operands may have added entries and
        // invalidated the earlier iterator.
        m_memo.emplace(key, result);
        return result;
    }

private:
    struct Key {
        const Node* node;
        size_t start;
        size_t length;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        // Collisions cost only time, because operator== compares all three fields.
        size_t operator()(const Key& key) const {
            return std::hash<const void*> {}(key.node) ^ (key.start * 0x9E3779B97F4A7C15ull) ^
                   (key.length << 20);
        }
    };

    // Depths count from the start of the span, not from the root of the stack.
    std::optional<size_t> evaluate(const Node& node, size_t start, size_t length) {
        KeyContextStack stack = m_stack.subspan(start, length);
        switch (node.kind) {
        case Node::Kind::Identifier:
            // Keys of pairs count as identifiers too, so "mode" holds for a context declaring
            // "mode=full".
            return deepest(stack, [&](const KeyContext& c) { return c.contains(node.left); });
        case Node::Kind::Equal:
            return deepest(stack, [&](const KeyContext& c) {
                const std::string* value = c.get(node.left);
                return value && *value == node.right;
            });
        // Holds only when no context in the span has the pair, which includes the key being absent
        // everywhere. There is no context to point at, so the depth is 0.
        case Node::Kind::NotEqual: {
            bool equal = deepest(stack, [&](const KeyContext& c) {
                             const std::string* value = c.get(node.left);
                             return value && *value == node.right;
                         }).has_value();
            return equal ? std::nullopt : std::optional<size_t>(0);
        }
        case Node::Kind::Not:
            // Tests whether the operand matched, not its number: an operand matching at depth 0
            // still makes the negation fail.
            return match(*node.a, start, length) ? std::nullopt : std::optional<size_t>(0);
        case Node::Kind::And: {
            auto a = match(*node.a, start, length);
            if (!a) {
                return std::nullopt;
            }
            auto b = match(*node.b, start, length);
            if (!b) {
                return std::nullopt;
            }
            // For "TaskList && !Input" on [Quenza, TaskList] the sides give 2 and 0, so the result
            // is 2.
            return std::max(*a, *b);
        }
        case Node::Kind::Or: {
            auto a = match(*node.a, start, length);
            // Evaluated even when the left side matched, because the right side may match deeper.
            auto b = match(*node.b, start, length);
            if (!a) {
                return b;
            }
            if (!b) {
                return a;
            }
            return std::max(*a, *b);
        }
        case Node::Kind::Child:
            return match_child(node, start, length);
        }
        return std::nullopt;
    }

    // The deepest context j of the span where the child side holds on j alone and the parent
    // side on the contexts above it. That is j = length when it qualifies, else the answer for
    // the span one shorter: each prefix is worked out once, from the shortest up.
    std::optional<size_t> match_child(const Node& node, size_t start, size_t length) {
        // Carries the answer for the prefix handled so far. An empty span skips the loop and gives
        // no match.
        std::optional<size_t> found;
        size_t from = 1;
        if (length > 0) {
            if (auto it = m_memo.find(Key { &node, start, length - 1 }); it != m_memo.end()) {
                // The remembered answer may itself be "no match"; finding the entry is what allows
                // resuming at the last context.
                found = it->second;
                from = length;
            }
        }
        for (size_t j = from; j <= length; ++j) {
            // For "a > b" on [a, b, c], j = 2 succeeds because `b` holds on the second context and
            // `a` on the first; j = 3 fails, so the result stays 2. At j = 1 the parent side sees
            // an empty span, where an identifier fails but a negation holds.
            if (match(*node.b, start + j - 1, 1) && match(*node.a, start, j - 1)) {
                found = j;
            }
            // The full length is left out because match() stores that result itself.
            if (j < length) {
                m_memo.emplace(Key { &node, start, j }, found);
            }
        }
        return found;
    }

    KeyContextStack m_stack;
    std::unordered_map<Key, std::optional<size_t>, KeyHash> m_memo;
};

} // namespace

// Empty or blank text gives an empty context. Repeated words are all kept, in order.
base::Result<KeyContext> KeyContext::parse(std::string_view text) {
    KeyContext context;
    size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) {
            ++pos;
        }
        size_t start = pos;
        while (pos < text.size() && !std::isspace(static_cast<unsigned char>(text[pos]))) {
            ++pos;
        }
        std::string_view word = text.substr(start, pos - start);
        // Reached when only trailing space was left.
        if (word.empty()) {
            break;
        }
        // Splits at the first "=", so "a=b=c" has key "a" and value "b=c". A missing key or value,
        // as in "=full" or "mode=", fails the whole parse.
        size_t eq = word.find('=');
        if (eq == std::string_view::npos) {
            context.add(std::string(word));
        } else if (eq == 0 || eq + 1 == word.size()) {
            return base::fail("invalid key context \"{}\"", text);
        } else {
            context.set(std::string(word.substr(0, eq)), std::string(word.substr(eq + 1)));
        }
    }
    return context;
}

bool KeyContext::contains(std::string_view identifier) const {
    return std::ranges::any_of(m_entries, [&](const Entry& e) { return e.key == identifier; });
}

// Skips bare identifiers, and the first value set for a key wins. The pointer refers into
// m_entries, so it must not be kept across add() or set().
const std::string* KeyContext::get(std::string_view key) const {
    for (const Entry& entry : m_entries) {
        if (entry.key == key && entry.value) {
            return &*entry.value;
        }
    }
    return nullptr;
}

base::Result<KeyContextPredicate> KeyContextPredicate::parse(std::string_view text) {
    KeyContextPredicate predicate;
    predicate.m_root = TRY(Parser(text).parse());
    return predicate;
}

// m_root is dereferenced unchecked, so the predicate must have come from a successful parse().
std::optional<size_t> KeyContextPredicate::match_depth(KeyContextStack stack) const {
    return Matcher(stack).match(*m_root, 0, stack.size());
}

} // namespace ui

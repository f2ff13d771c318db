/*
 * A strict recursive-descent JSON parser turns text into a tree of Nodes that keeps source
 * positions and the original spelling of numbers. Errors carry the line and column reached.
 * Callers can name members to be checked but not stored. Separate helpers describe a node for
 * messages, convert a tree to nlohmann JSON and repair broken UTF-8. The parser and the repair
 * share one check for well-formed sequences, so they agree on what valid text is.
 */
#include "core/replica/wire/json_reader.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/utf8.h"

namespace quenza::sync::json {

namespace {

// The outermost array or object has depth 1, so 128 nested brackets parse and the 129th is an
// error. This bounds the recursion through value(), array() and object().
constexpr int max_depth = 128;

// Length of the UTF-8 sequence starting at `text[i]`, or 0 when it is not well-formed.
size_t utf8_sequence(std::string_view text, size_t i) {
    // Plain char may be signed, and bytes from 0x80 up would then compare as negative.
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char first = byte(i);
    if (first < 0x80) {
        return 1;
    }
    size_t length = 0;
    // These bound the second byte only, and four lead bytes narrow them. E0 and F0 raise the lower
    // bound to refuse overlong forms, ED lowers the upper one to refuse surrogates (ED A0 80 would
    // be U+D800), and F4 lowers it to stop at U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 are left out because they could only spell ASCII in two bytes. They fall through
    // to 0, as do stray continuation bytes.
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        if (first == 0xE0) {
            low = 0xA0;
        } else if (first == 0xED) {
            high = 0x9F;
        }
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        if (first == 0xF0) {
            low = 0x90;
        } else if (first == 0xF4) {
            high = 0x8F;
        }
    } else {
        return 0;
    }
    // This must come before the reads below, or a sequence cut off by the end of the text would be
    // read past its end.
    if (i + length > text.size()) {
        return 0;
    }
    if (byte(i + 1) < low || byte(i + 1) > high) {
        return 0;
    }
    for (size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) {
            return 0;
        }
    }
    return length;
}

// Makes one pass over the text without backtracking. Each reading method starts at the first
// character of its construct and, on success, leaves the cursor just past the last. The text and
// the skip function are only referred to, so both must outlive the parser.
class Parser {
public:
    Parser(std::string_view text, const SkipMember& skip) : m_text(text), m_skip(skip) {}

    base::Result<Node> document() {
        skip_whitespace();
        Node node;
        TRY(value(&node, 0));
        skip_whitespace();
        if (m_index < m_text.size()) {
            advance();
            return error("trailing characters");
        }
        return node;
    }

private:
    std::unexpected<base::Error> error(std::string_view message) const {
        return base::fail("{}{}", message, at(m_position));
    }

    bool at_end() const { return m_index >= m_text.size(); }
    char peek() const { return m_text[m_index]; }
    // The only place the cursor moves, which keeps m_index and m_position in step. Columns count
    // bytes, not characters, and a newline sets the column to 0 on the next line. There is no
    // bounds check, so callers test at_end() first.
    char advance() {
        char c = m_text[m_index++];
        if (c == '\n') {
            ++m_position.line;
            m_position.column = 0;
        } else {
            ++m_position.column;
        }
        return c;
    }

    void skip_whitespace() {
        while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) {
            advance();
        }
    }

    // On a mismatch the differing character has already been consumed, so the error position
    // includes it.
    bool literal(std::string_view word) {
        for (char expected : word) {
            if (at_end()) {
                return false;
            }
            if (advance() != expected) {
                return false;
            }
        }
        return true;
    }

    // Reads one value into `node`, or checks it and keeps nothing when `node` is null: a
    // skipped value is held to the same rules, with the same messages, at no memory cost.
    base::Result<void> value(Node* node, int depth) {
        if (at_end()) {
            return error("EOF while parsing a value");
        }
        char c = peek();
        if (c == 'n' || c == 't' || c == 'f') {
            std::string_view word = c == 'n' ? "null" : c == 't' ? "true" : "false";
            if (!literal(word)) {
                return error(at_end() ? "EOF while parsing a value" : "expected value");
            }
            if (node) {
                node->kind = c == 'n' ? Node::Kind::Null : Node::Kind::Bool;
                node->boolean = c == 't';
            }
        } else if (c == '"') {
            auto text = TRY(string());
            if (node) {
                node->kind = Node::Kind::String;
                node->text = std::move(text);
            }
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            auto text = TRY(number());
            if (node) {
                node->kind = Node::Kind::Number;
                node->text = std::move(text);
            }
        } else if (c == '[' || c == '{') {
            // The check comes before the recursive call, and the bracket is consumed so that the
            // error points at it.
            if (depth + 1 > max_depth) {
                advance();
                return error("recursion limit exceeded");
            }
            if (c == '[') {
                TRY(array(node, depth + 1));
            } else {
                TRY(object(node, depth + 1));
            }
        } else {
            advance();
            return error("expected value");
        }
        if (node) {
            // The cursor stands just past the value here, because none of the branches consumes
            // whitespace after it.
            node->end = m_position;
        }
        return {};
    }

    base::Result<void> array(Node* node, int depth) {
        if (node) {
            node->kind = Node::Kind::Array;
        }
        advance();
        skip_whitespace();
        // Only an empty list may close here. After a comma a value is required, so "[1,]" fails
        // with "expected value" at column 4.
        if (!at_end() && peek() == ']') {
            advance();
            return {};
        }
        while (true) {
            skip_whitespace();
            if (node) {
                // The pointer to the new item stays valid during the call, since the nested call
                // appends only to that item's own children and never to this list.
                TRY(value(&node->items.emplace_back(), depth));
            } else {
                TRY(value(nullptr, depth));
            }
            skip_whitespace();
            if (at_end()) {
                return error("EOF while parsing a list");
            }
            char c = advance();
            if (c == ']') {
                return {};
            }
            if (c != ',') {
                return error("expected `,` or `]`");
            }
        }
    }

    base::Result<void> object(Node* node, int depth) {
        if (node) {
            node->kind = Node::Kind::Object;
        }
        advance();
        skip_whitespace();
        if (!at_end() && peek() == '}') {
            advance();
            return {};
        }
        while (true) {
            skip_whitespace();
            if (at_end()) {
                return error("EOF while parsing an object");
            }
            // This also catches a trailing comma: in {"a":1,} the closing brace is met where a key
            // is due.
            if (peek() != '"') {
                advance();
                return error("key must be a string");
            }
            std::string key = TRY(string());
            Position key_end = m_position;
            skip_whitespace();
            if (at_end()) {
                return error("EOF while parsing an object");
            }
            if (advance() != ':') {
                return error("expected `:`");
            }
            skip_whitespace();
            // The depth given to the skip function is that of the enclosing object, so members of
            // a top-level object are asked about with 1. An unset function skips nothing. Inside a
            // skipped value node is null, so the function isn't asked again there.
            if (node && !(m_skip && m_skip(depth, key))) {
                // Repeated names are all kept, in source order. The key may be moved only now,
                // after the skip function has seen it.
                auto& member = node->members.emplace_back(std::move(key), Node {});
                // key_ends runs parallel to members: entry i is the position just past the closing
                // quote of member i's key. A skipped member has an entry in neither.
                node->key_ends.push_back(key_end);
                TRY(value(&member.second, depth));
            } else {
                TRY(value(nullptr, depth));
            }
            skip_whitespace();
            if (at_end()) {
                return error("EOF while parsing an object");
            }
            char c = advance();
            if (c == '}') {
                return {};
            }
            if (c != ',') {
                return error("expected `,` or `}`");
            }
        }
    }

    // Starts just past the "u" and shifts in four bits per digit, so "00e9" gives 0xE9. Both
    // letter cases are accepted.
    base::Result<uint32_t> hex4() {
        uint32_t code = 0;
        for (int i = 0; i < 4; ++i) {
            if (at_end()) {
                return error("EOF while parsing a string");
            }
            char c = advance();
            code <<= 4;
            if (c >= '0' && c <= '9') {
                code |= static_cast<uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                code |= static_cast<uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                code |= static_cast<uint32_t>(c - 'A' + 10);
            } else {
                return error("invalid escape");
            }
        }
        return code;
    }

    // Returns the decoded text without its quotes. The caller has already seen the opening quote,
    // so it is consumed unchecked.
    base::Result<std::string> string() {
        advance();
        std::string out;
        while (true) {
            if (at_end()) {
                return error("EOF while parsing a string");
            }
            unsigned char c = static_cast<unsigned char>(peek());
            if (c == '"') {
                advance();
                return out;
            }
            if (c < 0x20) {
                advance();
                return error("control character (\\u0000-\\u001F) found while parsing a string");
            }
            if (c == '\\') {
                advance();
                if (at_end()) {
                    return error("EOF while parsing a string");
                }
                char e = advance();
                switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    uint32_t code = TRY(hex4());
                    // The low half of a surrogate pair can't come first.
                    if (code >= 0xDC00 && code <= 0xDFFF) {
                        return error("lone leading surrogate in hex escape");
                    }
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        if (m_index + 1 >= m_text.size() || m_text[m_index] != '\\' ||
                            m_text[m_index + 1] != 'u') {
                            return error("unexpected end of hex escape");
                        }
                        advance();
                        advance();
                        uint32_t low = TRY(hex4());
                        if (low < 0xDC00 || low > 0xDFFF) {
                            return error("lone leading surrogate in hex escape");
                        }
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    }
                    base::utf8::append(out, static_cast<char32_t>(code));
                    break;
                }
                default:
                    return error("invalid escape");
                }
                continue;
            }
            size_t length = utf8_sequence(m_text, m_index);
            if (length == 0) {
                advance();
                return error("invalid unicode code point");
            }
            out.append(m_text.substr(m_index, length));
            // Advancing byte by byte keeps the column a byte count for multi-byte characters too.
            for (size_t k = 0; k < length; ++k) {
                advance();
            }
        }
    }

    // Checks the JSON number grammar but returns the source spelling unconverted, so that
    // describe() can quote it exactly and to_json() can choose the type.
    base::Result<std::string> number() {
        size_t begin = m_index;
        auto digits = [&] {
            size_t count = 0;
            while (!at_end() && peek() >= '0' && peek() <= '9') {
                advance();
                ++count;
            }
            return count;
        };
        if (peek() == '-') {
            advance();
        }
        if (at_end()) {
            return error("EOF while parsing a value");
        }
        // A leading zero must stand alone before any fraction or exponent: "0" and "0.5" pass,
        // "01" doesn't.
        if (peek() == '0') {
            advance();
            if (!at_end() && peek() >= '0' && peek() <= '9') {
                return error("invalid number");
            }
        } else if (digits() == 0) {
            return error("invalid number");
        }
        bool fractional = false;
        if (!at_end() && peek() == '.') {
            advance();
            fractional = true;
            if (digits() == 0) {
                return error(at_end() ? "EOF while parsing a value" : "invalid number");
            }
        }
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            advance();
            fractional = true;
            if (!at_end() && (peek() == '+' || peek() == '-')) {
                advance();
            }
            if (digits() == 0) {
                return error(at_end() ? "EOF while parsing a value" : "invalid number");
            }
        }
        std::string text(m_text.substr(begin, m_index - begin));
        // Whole numbers beyond 64 bits are read as floating point too, and must fit one.
        if (fractional || text.size() > 20) {
            errno = 0;
            double value = std::strtod(text.c_str(), nullptr);
            // Overflow gives infinity, so "1e400" is refused. A number too small for a double,
            // such as "1e-400", is accepted.
            if (std::isinf(value)) {
                return error("number out of range");
            }
        }
        return text;
    }

    std::string_view m_text;
    const SkipMember& m_skip;
    size_t m_index { 0 };
    Position m_position;
};

} // namespace

// Goes by spelling, not value: "1.0" and "1e2" are not whole numbers here.
bool Node::is_whole_number() const {
    return kind == Kind::Number && text.find_first_of(".eE") == std::string::npos;
}

base::Result<Node> parse(std::string_view text) {
    // The empty skip function is a temporary that the parser holds by reference. It lives until
    // the end of this full expression, so document() must be called within the same statement.
    return Parser(text, {}).document();
}

base::Result<Node> parse(std::string_view text, const SkipMember& skip) {
    return Parser(text, skip).document();
}

std::string at(Position position) {
    return fmt::format(" at line {} column {}", position.line, position.column);
}

std::string describe(const Node& node) {
    switch (node.kind) {
    case Node::Kind::Null:
        return "null";
    case Node::Kind::Bool:
        return node.boolean ? "boolean `true`" : "boolean `false`";
    case Node::Kind::Number: {
        if (node.is_whole_number()) {
            // The conversions below run only for their range check. They set errno on overflow but
            // never clear it, so an old ERANGE would otherwise count. 18446744073709551616 is one
            // past the unsigned range and is described as floating point.
            errno = 0;
            if (node.text.starts_with('-')) {
                std::strtoll(node.text.c_str(), nullptr, 10);
            } else {
                std::strtoull(node.text.c_str(), nullptr, 10);
            }
            if (errno != ERANGE) {
                return fmt::format("integer `{}`", node.text);
            }
        }
        return fmt::format("floating point `{}`", node.text);
    }
    case Node::Kind::String: {
        // Going through a JSON string adds the quotes and escapes. The replace handler keeps
        // dump() from throwing on text that isn't valid UTF-8.
        nlohmann::ordered_json text = node.text;
        return fmt::format("string {}", text.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
    case Node::Kind::Array:
        return "sequence";
    case Node::Kind::Object:
        return "map";
    }
    return "value";
}

nlohmann::ordered_json to_json(const Node& node) {
    switch (node.kind) {
    case Node::Kind::Null:
        return nullptr;
    case Node::Kind::Bool:
        return node.boolean;
    case Node::Kind::Number: {
        if (node.is_whole_number()) {
            errno = 0;
            // Negative numbers need the signed conversion, because strtoull would accept the minus
            // sign and wrap the value round.
            if (node.text.starts_with('-')) {
                long long value = std::strtoll(node.text.c_str(), nullptr, 10);
                if (errno != ERANGE) {
                    return static_cast<int64_t>(value);
                }
            } else {
                unsigned long long value = std::strtoull(node.text.c_str(), nullptr, 10);
                if (errno != ERANGE) {
                    // Signed is preferred where the value fits: 9223372036854775807 becomes
                    // int64_t and 9223372036854775808 becomes uint64_t. Beyond the unsigned range
                    // the number falls through to a double.
                    if (value <= static_cast<unsigned long long>(std::numeric_limits<int64_t>::max())) {
                        return static_cast<int64_t>(value);
                    }
                    return static_cast<uint64_t>(value);
                }
            }
        }
        return std::strtod(node.text.c_str(), nullptr);
    }
    case Node::Kind::String:
        return node.text;
    case Node::Kind::Array: {
        auto array = nlohmann::ordered_json::array();
        for (const auto& item : node.items) {
            array.push_back(to_json(item));
        }
        return array;
    }
    case Node::Kind::Object: {
        auto object = nlohmann::ordered_json::object();
        for (const auto& [name, member] : node.members) {
            // When a name is repeated the last value wins but keeps the first one's place:
            // {"a":1,"b":2,"a":3} becomes {"a":3,"b":2}.
            object[name] = to_json(member);
        }
        return object;
    }
    }
    return nullptr;
}

// Text the library accepts is returned directly. Its parser is told not to throw and reports
// failure as a discarded value. Only then is the text read again by the parser above, whose
// verdict is final and whose error names the line and column.
base::Result<nlohmann::ordered_json> parse_value(std::string_view text) {
    auto value = nlohmann::ordered_json::parse(text, nullptr, false);
    if (!value.is_discarded()) {
        return value;
    }
    return to_json(TRY(parse(text)));
}

std::string valid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        size_t length = utf8_sequence(text, i);
        if (length == 0) {
            // One replacement character, U+FFFD, stands for each bad byte, and the scan resumes at
            // the very next byte. A cut-off E2 82 therefore becomes two of them, and a valid
            // character after a bad byte is kept.
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

} // namespace quenza::sync::json

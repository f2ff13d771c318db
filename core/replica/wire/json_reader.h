#pragma once

// A strict JSON reader for what the sync service sends and what the outbox stores. It keeps
// what a generic DOM loses: repeated member names, the source text of numbers and the
// position of every value, so the record readers can refuse duplicates and report where a
// fault sits (" at line L column C"). Any thread; no shared state.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/error.h"

namespace quenza::sync::json {

struct Position {
    int line { 1 };
    int column { 0 };
};

struct Node {
    enum class Kind { Null, Bool, Number, String, Array, Object };

    Kind kind { Kind::Null };
    bool boolean { false };
    // A string's decoded value, or a number's source text.
    std::string text;
    std::vector<Node> items;
    // Every member as written, repeats included.
    std::vector<std::pair<std::string, Node>> members;
    std::vector<Position> key_ends;
    // Just past the value's last character.
    Position end;

    // A number written without fraction or exponent.
    bool is_whole_number() const;
};

// Exactly one value, optionally surrounded by whitespace; nesting deeper than 128 is refused.
base::Result<Node> parse(std::string_view text);

// Whether a member of an object at `depth` (the outermost object's members are at 1) is left
// out: it is still checked, but no node is built for it or anything inside it.
using SkipMember = std::function<bool(int depth, std::string_view name)>;
base::Result<Node> parse(std::string_view text, const SkipMember& skip);

// The reader's way of naming a value in a message: `string "a"`, integer `5`, `map`, ...
std::string describe(const Node& node);

// " at line L column C".
std::string at(Position position);

// A generic value; repeated member names keep the last value.
nlohmann::ordered_json to_json(const Node& node);

// `parse` then `to_json`, on a faster path for the well-formed text the database holds.
base::Result<nlohmann::ordered_json> parse_value(std::string_view text);

// Replaces byte sequences that are not UTF-8 with U+FFFD.
std::string valid_utf8(std::string_view text);

} // namespace quenza::sync::json

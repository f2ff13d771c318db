#pragma once

// Field texts of the baseline and of pulled items, parsed ahead of the write lock. A text
// parses to the same value wherever it is read again, so under the lock a text that is byte
// for byte one of these uses its parsed value; any other text is parsed there as before.
// Worker thread, one cycle.

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "base/error.h"
#include "core/replica/journal.h"

namespace quenza::replica {

using sync::Json;

class ParsedFields {
public:
    // A text that does not parse is left out; its reader meets the error in its turn.
    void add(const std::string& text);

    // The parsed value of `text`, or none.
    const Json* find(std::string_view text) const;
    // The parsed value of `text`, taken out of the cache when it is there.
    base::Result<Json> take(std::string_view text);
    // The parsed value of `text`, which is parsed once and kept.
    base::Result<const Json*> get(const std::string& text);

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view> {}(text); }
    };
    std::unordered_map<std::string, Json, Hash, std::equal_to<>> m_parsed;
};

} // namespace quenza::replica

#pragma once

// The sync cycle's only window on the sync service: one page of the change feed down, one
// batch of operations up. Each call returns only after the whole exchange; any outcome but a
// 2xx answer with a well-formed record is an error whose message the cycle passes on.

#include <cstdint>
#include <optional>

#include "base/error.h"
#include "core/replica/wire/records.h"

namespace quenza::sync {

class Transport {
public:
    virtual ~Transport() = default;
    virtual base::Result<Pull> pull(int64_t after, std::optional<int64_t> until) = 0;
    virtual base::Result<PushResult> push(const Push& push) = 0;
};

} // namespace quenza::sync

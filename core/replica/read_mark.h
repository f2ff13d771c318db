#pragma once

// Whether what the worker read before taking the write lock still holds under it. The data
// version changes whenever another connection commits; when it has changed, the counts and
// high-water marks of what other connections may write tell whether the reads were touched:
// local rows, mappings and the journal change together (the capture triggers journal every
// edit of a captured column and map every new row), tombstones come only from purging, and
// the baseline, heads and outbox only from the worker itself. Worker thread.

#include <cstdint>
#include <vector>

#include "base/error.h"
#include "base/sqlite.h"

namespace quenza::replica {

struct ReadMark {
    int64_t data_version { 0 };
    std::vector<int64_t> counts;
};

// Take it inside the read transaction, before the reads it vouches for.
base::Result<ReadMark> read_mark(base::sqlite::Connection& connection);

base::Result<bool> still_current(base::sqlite::Connection& connection, const ReadMark& mark);

} // namespace quenza::replica

#pragma once

// The application global that holds the cloud handle, for the tick, the settings window and
// the URL hand-over to reach the worker.

#include "core/cloud/cloud.h"

namespace quenza {

struct CloudState {
    cloud::Cloud cloud;
};

} // namespace quenza

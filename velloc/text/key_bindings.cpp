/*
 * Binds cmd-c to copy and cmd-a to select all, both only in the TextView key context, registered
 * with the app as one batch.
 */
#include "velloc/text/key_bindings.h"

#include <memory>
#include <vector>

#include "ui/app.h"
#include "velloc/input/actions.h"

namespace velloc::text {

void init_key_bindings(ui::App& app) {
    std::vector<ui::KeyBinding> batch;
    batch.emplace_back("cmd-c", std::make_unique<input::Copy>(), "TextView");
    batch.emplace_back("cmd-a", std::make_unique<input::SelectAll>(), "TextView");
    app.bind_keys(std::move(batch));
}

} // namespace velloc::text

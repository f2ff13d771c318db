#include "velloc/input/key_bindings.h"

#include <memory>
#include <vector>

#include "ui/app.h"
#include "velloc/input/actions.h"

namespace velloc::input {

// The field's full key map grows here with its editing actions; these are the bindings that
// the task editors and the time field rely on already.
void init_key_bindings(ui::App& app) {
    std::vector<ui::KeyBinding> batch;
    batch.emplace_back("up", std::make_unique<MoveUp>(), "Input");
    batch.emplace_back("down", std::make_unique<MoveDown>(), "Input");
    batch.emplace_back("tab", std::make_unique<IndentInline>(), "Input");
    batch.emplace_back("shift-tab", std::make_unique<OutdentInline>(), "Input");
    app.bind_keys(std::move(batch));
}

} // namespace velloc::input

#pragma once

// The default key bindings of the layer's widget families, one batch per family, each in a
// single key context. `velloc::init` registers them in a fixed order; nothing else should.

namespace ui {
class App;
}

namespace velloc {

namespace dialog {
void init(ui::App& app);
}
namespace popover {
void init(ui::App& app);
}
namespace sheet {
void init(ui::App& app);
}
namespace combobox {
void init(ui::App& app);
}
namespace color_picker {
void init(ui::App& app);
}
namespace select {
void init(ui::App& app);
}
namespace number_input {
void init(ui::App& app);
}
namespace time_field {
void init(ui::App& app);
}
namespace tree {
void init(ui::App& app);
}
namespace root {
void init(ui::App& app);
}

} // namespace velloc

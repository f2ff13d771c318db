#include "velloc/input/text_element.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "ui/tests/test_app.h"
#include "velloc/input/actions.h"
#include "velloc/input/range_geometry.h"
#include "velloc/input/tests/field_fixture.h"
#include "velloc/input/tests/text_area_scene.h"

namespace velloc {
namespace {

using test::FieldFixture;

std::string output_path(const std::string& name) {
    const char* dir = std::getenv("TEST_OUTPUT_DIR");
    return (dir ? std::string(dir) + "/" : std::string()) + name;
}

struct SceneFixture {
    ui::test::TestApp t;
    ui::WindowHandle handle;
    std::optional<ui::Entity<InputBaseState>> field;

    explicit SceneFixture(float scale) {
        t.platform.set_scale_factor(scale);
        input::state::init(t.app);
        ui::WindowOptions options;
        options.bounds = ui::Bounds<ui::Pixels> { { ui::px(0), ui::px(0) }, { ui::px(340), ui::px(220) } };
        auto opened = t.app.open_window(options, [&](ui::Window& w, ui::App& app) {
            field = app.new_entity_in<InputBaseState>(w, [&](ui::Window& w, InputBaseState::Cx& cx) {
                return InputBaseState::make(w, cx, TextareaMode {});
            });
            auto host =
                app.new_entity<test::TextAreaHost>([&](auto&) { return test::TextAreaHost { *field }; });
            ui::set_root_view(w, ui::AnyView(host));
        });
        handle = *opened;
        t.platform.run_until_parked();
        field->update(t.app, [&](InputBaseState& s, InputBaseState::Cx& cx) {
            test::configure_scene(s, t.window(handle), cx);
        });
        t.platform.run_until_parked();
    }
    const InputBaseState& state() { return field->read(t.app); }
};

TEST(TextElementTest, TextAreaSceneRendersAtBothScales) {
    for (float scale : { 1.0F, 2.0F }) {
        SceneFixture f(scale);
        const InputBaseState& s = f.state();
        ASSERT_TRUE(s.last_layout);
        const LastLayout& layout = *s.last_layout;
        // The fold hides lines 2 to 4; the first line wraps.
        EXPECT_EQ(layout.visible_lines, (std::vector<size_t> { 0, 1, 5, 6 }));
        EXPECT_GT((*layout.lines)[0].row_count(), 1u);
        auto name = output_path(std::string("text_area_x") + (scale == 1.0F ? "1" : "2") + ".png");
        ASSERT_TRUE(f.t.headless_window().save_png(name));
    }
}

} // namespace
} // namespace velloc

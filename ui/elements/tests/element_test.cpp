#include <gtest/gtest.h>

#include "ui/elements/div.h"
#include "ui/elements/view.h"
#include "ui/tests/test_app.h"

namespace ui {
namespace {

struct Simple {
    AnyElement render(Window&, Context<Simple>&) {
        return div().size_full().bg(rgb(0xffffff)).child(div().w(px(20)).h(px(10)).bg(rgb(0xff0000)));
    }
};

TEST(Elements, RendersAView) {
    test::TestApp t;
    WindowHandle handle = t.open_window([](Window& w, App& app) {
        set_root_view(w, app.new_entity<Simple>([](Context<Simple>&) { return Simple {}; }));
    });
    t.platform.run_until_parked();
    (void)handle;
    const PixelBuffer& frame = t.headless_window().last_frame();
    EXPECT_EQ(frame.pixel(5, 5), 0xffff0000u);
    EXPECT_EQ(frame.pixel(30, 5), 0xffffffffu);
}

} // namespace
} // namespace ui

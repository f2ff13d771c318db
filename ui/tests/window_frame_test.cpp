// The desktop's decoration layout, as GTK and GNOME write it, decides where a client-drawn
// title bar puts its window buttons.

#include "ui/platform/window_frame.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace ui {
namespace {

using enum WindowButton;

// The colon divides left from right, and the buttons keep their written order. Names that are no
// window button, such as appmenu, icon and spacer, are dropped, and so are blanks: " close ,
// spacer : maximize " gives Close on the left and Maximize on the right.
TEST(WindowButtonLayoutTest, ReadsEachSideOfTheDecorationLayout) {
    struct Case {
        const char* layout;
        std::vector<WindowButton> left;
        std::vector<WindowButton> right;
    };
    const Case cases[] = {
        { "close,minimize,maximize:", { Close, Minimize, Maximize }, {} },
        { "appmenu:minimize,maximize,close", {}, { Minimize, Maximize, Close } },
        { "appmenu:close", {}, { Close } },
        { "icon:close", {}, { Close } },
        { " close , spacer : maximize ", { Close }, { Maximize } },
        // Without a colon everything is at the left, as GTK reads it.
        { "minimize,close", { Minimize, Close }, {} },
        // Named twice: the first place holds.
        { "close:minimize,close", { Close }, { Minimize } },
        { "menu:", {}, {} },
        { "", {}, {} },
    };
    for (const Case& c : cases) {
        WindowButtonLayout layout = parse_button_layout(c.layout);
        EXPECT_EQ(layout.left, c.left) << c.layout;
        EXPECT_EQ(layout.right, c.right) << c.layout;
    }
}

// The key counts only inside [Settings]. Blanks around "=" and quotes around the value are
// removed, and the value is returned without being parsed into buttons.
TEST(WindowButtonLayoutTest, TakesTheLayoutFromTheSettingsSectionOfAGtkSettingsFile) {
    // The process id keeps test processes running at the same time out of each other's directory.
    auto dir = std::filesystem::temp_directory_path() / ("quenza-layout-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    struct Case {
        const char* what;
        const char* text;
        std::optional<std::string> layout;
    };
    const Case cases[] = {
        { "set", "[Settings]\ngtk-theme-name=Adwaita\ngtk-decoration-layout = close,minimize:\n",
          "close,minimize:" },
        { "quoted", "[Settings]\ngtk-decoration-layout=\"menu:close\"\n", "menu:close" },
        { "in another section", "[Other]\ngtk-decoration-layout=close:\n[Settings]\ngtk-theme-name=X\n",
          std::nullopt },
        { "not set", "[Settings]\ngtk-theme-name=Adwaita\n", std::nullopt },
    };
    for (const Case& c : cases) {
        auto path = dir / "settings.ini";
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the next line reads it. Opening it also empties the file left by the previous
        // case.
        std::ofstream(path) << c.text;
        EXPECT_EQ(read_gtk_decoration_layout(path), c.layout) << c.what;
    }
    // A file that does not exist gives the same answer as a missing key.
    EXPECT_EQ(read_gtk_decoration_layout(dir / "missing.ini"), std::nullopt);
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace ui

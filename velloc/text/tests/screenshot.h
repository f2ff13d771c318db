#pragma once

// Frames the render tests keep for a person to look at: written into QUENZA_SCREENSHOT_DIR when
// it is set, and nowhere otherwise, so a plain test run leaves no files behind.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ui/platform/headless_platform.h"

namespace velloc::test {

inline void save_screenshot(const ui::HeadlessWindow& window, const std::string& name) {
    const char* folder = std::getenv("QUENZA_SCREENSHOT_DIR");
    if (!folder || !*folder) {
        return;
    }
    auto saved = window.save_png((std::filesystem::path(folder) / name).string());
    EXPECT_TRUE(saved.has_value()) << name;
}

} // namespace velloc::test

#pragma once

// The folder of this module's test files.

#include <cstdlib>
#include <filesystem>

namespace ui {

inline std::filesystem::path assets_test_data() {
    const char* root = std::getenv("QUENZA_SOURCE_DIR");
    return std::filesystem::path(root ? root : ".") / "ui/assets/tests/data";
}

} // namespace ui

#pragma once

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes away. For tests that need real files (SQLite databases, backups).

#include <filesystem>
#include <string>
#include <string_view>

namespace quenza::test_support {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // The path of `name` inside the folder, as text.
    std::string file(std::string_view name) const;

private:
    std::filesystem::path m_path;
};

} // namespace quenza::test_support

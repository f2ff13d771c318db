/*
 * Gives each object its own folder through mkdtemp and deletes the whole tree in the destructor,
 * where a failed removal is ignored.
 */
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace quenza::test_support {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quenza-test-XXXXXX").string();
    // mkdtemp fills in the X characters in place, so `pattern` holds the real path only after it
    // succeeds.
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::file(std::string_view name) const {
    return (m_path / std::string(name)).string();
}

} // namespace quenza::test_support

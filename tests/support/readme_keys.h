#pragma once

// The keys column of a table in the repository's README, found by its header, and a runner of one
// check per row: tests that press the keys of every row, in the place the table names, keep what
// the README promises true.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quenza::test_support {

// The first cell of each row of the table headed "| keys | `place` |"; empty without one.
inline std::vector<std::string> readme_keys(std::string_view place) {
    const char* source = std::getenv("QUENZA_SOURCE_DIR");
    std::ifstream readme(std::filesystem::path(source ? source : ".") / "README.md");
    std::string header = "| keys | " + std::string(place) + " |";
    std::vector<std::string> rows;
    bool in_table = false;
    for (std::string line; std::getline(readme, line);) {
        if (!in_table) {
            in_table = line == header;
            continue;
        }
        if (line.starts_with("|---")) {
            continue;
        }
        if (!line.starts_with("| ")) {
            break;
        }
        size_t end = line.find(" | ", 2);
        rows.push_back(line.substr(2, end == std::string::npos ? std::string::npos : end - 2));
    }
    return rows;
}

// Runs the check of each row of that table on a fresh `Fixture`, after `prepare`. A row without a
// check fails, so the README promises no key nobody pressed; so does a check whose row is gone.
template<typename Fixture>
void check_readme_rows(std::string_view place,
                       const std::map<std::string, std::function<void(Fixture&)>>& checks,
                       const std::function<void(Fixture&)>& prepare = {}) {
    std::vector<std::string> rows = readme_keys(place);
    ASSERT_FALSE(rows.empty()) << "the README has no table of keys " << place;
    for (const std::string& row : rows) {
        SCOPED_TRACE(row);
        auto check = checks.find(row);
        if (check == checks.end()) {
            ADD_FAILURE() << "nothing presses the README's keys \"" << row << "\" " << place;
            continue;
        }
        Fixture fixture;
        if (prepare) {
            prepare(fixture);
        }
        check->second(fixture);
    }
    for (const auto& [keys, check] : checks) {
        EXPECT_NE(std::ranges::find(rows, keys), rows.end()) << "the README lost the row \"" << keys << "\"";
    }
}

} // namespace quenza::test_support

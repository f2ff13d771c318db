/*
 * Keeps the built-in icon files in memory and answers asset requests from them before trying
 * another source. `load_from` reads the listed files into a map and then takes over the fallback,
 * so a caller gets either a full set or an error. `load` asks `built_in` first and passes on only
 * the paths the map lacks. The map does not change after `load_from` returns, so lookups take no
 * lock.
 */
#include "app/theme/app_assets.h"

#include <array>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

namespace quenza::theme {

namespace {

// A list longer than 30 does not compile; a shorter one leaves empty views at the end, which
// `load_from` would also try to open.
constexpr std::array<std::string_view, 30> paths {
    "icons/app.png",
    "icons/flag.svg",
    "icons/bell.svg",
    "icons/plus.svg",
    "icons/link.svg",
    "icons/cloud.svg",
    "icons/document.svg",
    "icons/subproject.svg",
    "icons/appearance.svg",
    "icons/sidebar-now.svg",
    "icons/in-progress.svg",
    "icons/sidebar-next.svg",
    "icons/chevron-down.svg",
    "icons/sync-warning.svg",
    "icons/sidebar-inbox.svg",
    "icons/sidebar-trash.svg",
    "icons/arrow-forward.svg",
    "icons/sidebar-project.svg",
    "icons/sidebar-archive.svg",
    "icons/sidebar-no-project.svg",
    "icons/subproject-semibold.svg",
    "icons/sidebar-now-semibold.svg",
    "icons/in-progress-semibold.svg",
    "icons/sidebar-next-semibold.svg",
    "icons/sidebar-inbox-semibold.svg",
    "icons/sidebar-trash-semibold.svg",
    "icons/sidebar-project-semibold.svg",
    "icons/sidebar-archive-semibold.svg",
    "icons/sidebar-no-project-semibold.svg",
    "icons/point.topleft.down.to.point.bottomright.curvepath.svg",
};

} // namespace

std::span<const std::string_view> AppAssets::built_in_paths() {
    return paths;
}

base::Result<std::unique_ptr<AppAssets>> AppAssets::load_from(const std::filesystem::path& folder,
                                                              std::unique_ptr<ui::AssetSource> fallback) {
    auto assets = std::make_unique<AppAssets>();
    for (std::string_view path : paths) {
        std::ifstream file(folder / path, std::ios::binary);
        if (!file) {
            return base::fail("The built-in asset {} is missing from {}", path, folder.string());
        }
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        assets->m_files.emplace(std::string(path), std::move(bytes));
    }
    assets->m_fallback = std::move(fallback);
    return assets;
}

const std::vector<uint8_t>* AppAssets::built_in(std::string_view path) const {
    auto found = m_files.find(path);
    // The pointer leads into the map and is valid while this object lives. An empty built-in file
    // still gives a non-null pointer.
    return found == m_files.end() ? nullptr : &found->second;
}

base::Result<std::vector<uint8_t>> AppAssets::load(std::string_view path) const {
    if (const auto* bytes = built_in(path)) {
        return *bytes;
    }
    if (!m_fallback) {
        return base::fail("No asset at {}", path);
    }
    return m_fallback->load(path);
}

} // namespace quenza::theme

#pragma once

// The program's asset source: the application icon ("icons/app.png") and the interface's SVG
// icons are built in, read once when the source is made and answered by exact path (case and
// spelling as listed, no normalisation); every other path goes to the fallback source.
// `apply_icon` makes the built-in icon the windows' icon. Any thread may load.

#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/assets/asset_source.h"

namespace quenza::theme {

class AppAssets final : public ui::AssetSource {
public:
    // The 30 built-in paths.
    static std::span<const std::string_view> built_in_paths();

    // Reads the built-in files from `folder`; a missing one is an error (a broken installation).
    static base::Result<std::unique_ptr<AppAssets>> load_from(const std::filesystem::path& folder,
                                                              std::unique_ptr<ui::AssetSource> fallback);

    base::Result<std::vector<uint8_t>> load(std::string_view path) const override;
    // The built-in bytes of one path, or null when the path is not built in.
    const std::vector<uint8_t>* built_in(std::string_view path) const;

private:
    std::map<std::string, std::vector<uint8_t>, std::less<>> m_files;
    std::unique_ptr<ui::AssetSource> m_fallback;
};

} // namespace quenza::theme

#pragma once

// Where the app's own files (icons, the app icon, release notes) come from. Callers ask by
// a relative path such as "icons/check.svg"; a `DirectoryAssetSource` reads them under an
// installed folder, and a `FallbackAssetSource` tries the app's assets before the kit's.
// Sources are read-only and may be used from any thread.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace ui {

class AssetSource {
public:
    virtual ~AssetSource() = default;

    virtual base::Result<std::vector<uint8_t>> load(std::string_view path) const = 0;
};

// Relative, '/'-separated, without empty, "." or ".." parts: a path that cannot leave the
// asset folder.
bool is_valid_asset_path(std::string_view path);

class DirectoryAssetSource final : public AssetSource {
public:
    explicit DirectoryAssetSource(std::filesystem::path root) : m_root(std::move(root)) {}

    base::Result<std::vector<uint8_t>> load(std::string_view path) const override;

private:
    std::filesystem::path m_root;
};

class FallbackAssetSource final : public AssetSource {
public:
    FallbackAssetSource(std::unique_ptr<AssetSource> primary, std::unique_ptr<AssetSource> fallback)
        : m_primary(std::move(primary)), m_fallback(std::move(fallback)) {}

    // The primary's asset; the fallback's when the primary has none or cannot read it.
    base::Result<std::vector<uint8_t>> load(std::string_view path) const override;

private:
    std::unique_ptr<AssetSource> m_primary;
    std::unique_ptr<AssetSource> m_fallback;
};

} // namespace ui

/*
 * Maps an account id to its own SQLite file beside the default database and remembers which
 * account is selected. select_account() writes the id to a small selector file; local_database()
 * reads it back, turns it into a file name and returns that path if an entry exists there. When
 * reading goes wrong the default database is used, while a failed write is returned as an error.
 */
#include "core/cloud/account_files.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/uuid.h"

namespace quenza::cloud {

namespace {

// Part of each account's file name: with another value, existing account databases would no longer
// be found.
constexpr std::string_view oid_namespace = "6ba7b812-9dad-11d1-80b4-00c04fd430c8";

bool is_utf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence length: 0xE2 starts three bytes. Zero marks a byte that
        // cannot start one.
        size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        // The shift leaves the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07
        // for four.
        uint32_t code = length == 1 ? c : c & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        // Rejects code points written longer than needed: C0 AF decodes to 0x2F, which fits one
        // byte.
        bool overlong =
            (length == 2 && code < 0x80) || (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
        if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string_view trim(std::string_view text) {
    constexpr std::string_view space = " \t\n\r\f\v";
    auto start = text.find_first_not_of(space);
    if (start == std::string_view::npos) {
        return {};
    }
    auto end = text.find_last_not_of(space);
    return text.substr(start, end - start + 1);
}

std::string system_error(std::string_view action, const std::filesystem::path& path, int error) {
    return fmt::format("Could not {} {}: {}", action, path.string(), std::strerror(error));
}

} // namespace

std::filesystem::path account_database(const std::filesystem::path& default_database,
                                       std::string_view account_id) {
    // The same id gives the same name each time, and its own characters never appear in the path.
    return default_database.parent_path() /
           fmt::format("account-{}.sqlite3", base::uuid_v5(oid_namespace, account_id));
}

std::filesystem::path account_selector(const std::filesystem::path& default_database) {
    auto selector = default_database;
    selector.replace_extension("account");
    return selector;
}

std::filesystem::path local_database(const std::filesystem::path& default_database) {
    std::ifstream file(account_selector(default_database), std::ios::binary);
    if (!file) {
        return default_database;
    }
    std::ostringstream content;
    content << file.rdbuf();
    if (file.bad() || !is_utf8(content.view())) {
        return default_database;
    }
    auto selected = account_database(default_database, trim(content.view()));
    std::error_code error;
    // Does not follow links, so a link counts even if its target is missing. A failed lookup
    // counts as absent.
    if (std::filesystem::exists(std::filesystem::symlink_status(selected, error))) {
        return selected;
    }
    return default_database;
}

base::Result<void> select_account(const std::filesystem::path& default_database,
                                  std::string_view account_id) {
    // Placed in the selector's directory so that the rename stays on one file system; the random
    // part keeps concurrent writers apart.
    auto temporary = default_database;
    temporary.replace_extension(fmt::format("{}.tmp", base::uuid_v4()));
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file) {
            return base::fail(system_error("create", temporary, errno));
        }
        file.write(account_id.data(), static_cast<std::streamsize>(account_id.size()));
        // Brings a write error out here, where it can still be reported, before the stream closes
        // at the end of the block.
        file.flush();
        if (!file) {
            return base::fail(system_error("write", temporary, errno));
        }
    }
    auto selector = account_selector(default_database);
    // POSIX rename replaces an existing selector in one step, so a reader sees the old id or the
    // new one, not half of it.
    if (std::rename(temporary.c_str(), selector.c_str()) != 0) {
        return base::fail(system_error("replace", selector, errno));
    }
    return {};
}

} // namespace quenza::cloud

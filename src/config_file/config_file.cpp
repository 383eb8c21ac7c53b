#include "config_file/config_file.h"

#include <cstdint>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "config_file/dvd_root_edit.h"
#include "config_file/utf8_text.h"
#include "platform/folders.h"
#include "platform/input_file.h"
#include "util/file_ops.h"
#include "util/path_text.h"

namespace palmshore {
namespace fs = std::filesystem;

namespace {

// A settings file is a few KiB. The parsed document takes some 40 times the text's size in
// memory, so a larger file is refused rather than read.
constexpr std::uint64_t size_limit = 1u << 20;
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// The file's bytes; a missing file is empty.
Result<std::string> read_config(const fs::path& config) {
    auto bytes = platform::read_whole_file(config, size_limit);
    if (bytes) return std::move(*bytes);
    if (bytes.error() == std::errc::file_too_large) return fail(cannot("read", config, "the file is larger than 1 MiB"));
    // Asked of the file system rather than read from the error, whose codes differ between
    // systems (a missing UserData folder is "path not found" on Windows).
    if (platform::target_kind(config) == platform::EntryKind::missing) return std::string();
    return fail(cannot("read", config, bytes.error()));
}

}  // namespace

Status set_dvd_root(const fs::path& config, const fs::path& disc_folder) {
    auto bytes = read_config(config);
    if (!bytes) return fail(bytes.error());
    if (!is_utf8(*bytes)) return fail(cannot("read", config, "the file is not UTF-8 text"));
    std::string_view text = *bytes;
    if (text.starts_with(byte_order_mark)) text.remove_prefix(byte_order_mark.size());

    auto edited = with_dvd_root(text, utf8_replacing_invalid(path_text(disc_folder)));
    if (!edited) {
        if (edited.error().kind == TomlEditError::Kind::NotToml)
            return fail(fmt::format("{} is not valid TOML, so it was left unchanged: {}", path_text(config), edited.error().detail));
        return fail(fmt::format("{} was left unchanged: {}", path_text(config), edited.error().detail));
    }
    if (*edited == *bytes) return {};
    return write_file_atomic(config, *edited);
}

}  // namespace palmshore

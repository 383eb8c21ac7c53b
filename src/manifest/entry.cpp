#include "manifest/entry.h"

#include <fmt/format.h>

#include "util/path_text.h"

namespace palmshore {
namespace fs = std::filesystem;

namespace {
// What an entry without a pinned size weighs in overall progress.
constexpr std::uint64_t unknown_size_estimate = 0x3200000;  // 50 MiB
}  // namespace

fs::path entry_target(const Home& home, const Entry& entry) {
    fs::path toolchain = home.path / home_names::toolchain;
    if (entry.kind == EntryKind::Dependency) return toolchain / home_names::deps / text_path(entry.name);
    return toolchain / text_path(entry.name);
}

fs::path entry_archive(const Home& home, const Entry& entry) {
    // The digest prefix keeps an archive of an older pin from ever being taken for the new one;
    // the name keeps two entries with the same prefix apart.
    std::string file = fmt::format("{}-{}.archive", entry.name, entry.sha256.substr(0, 12));
    return home.path / home_names::toolchain / home_names::downloads / text_path(file);
}

std::uint64_t entry_size_estimate(const Entry& entry) { return entry.size.value_or(unknown_size_estimate); }

}  // namespace palmshore

/*
 * Builds the pinned record of this launcher's source package from the compiled digest and size and
 * the releases address, then brings home/source to it. fetch_source does nothing when the folder's
 * pin file matches. Otherwise it downloads the archive and unpacks it into a separate ".new"
 * folder. It then removes the old pin, mirrors the tree and copies the new pin last. Finally it
 * deletes the unpacked folder and the archive.
 */
#include "download/source_package.h"

#include <charconv>
#include <optional>

#include <fmt/format.h>

#include "build_config.h"
#include "download/source_package_pin.h"
#include "download/unpack.h"
#include "platform/environment.h"
#include "util/file_ops.h"
#include "util/version.h"

namespace palmshore {
namespace fs = std::filesystem;

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string trimmed_lower(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// Takes an optional leading "+", then every remaining character must be a decimal digit and the
// value must fit 64 bits: "+1234" gives 1234, while "", "12a", "-1" or an overflowing value give
// nothing.
std::optional<std::uint64_t> unsigned_number(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::string releases_base() {
    if (auto base = platform::environment_variable("PALMSHORE_RELEASES")) return *base;
    return fmt::format("https://github.com/{}/releases", build_config::releases_repo);
}

Entry source_pin() {
    const std::string version = launcher_version;
    const std::string asset = fmt::format("palmshore-native-source-v{}.zip", version);
    Entry pin;
    pin.name = fmt::format("source-v{}", version);
    pin.url = fmt::format("{}/download/v{}/{}", releases_base(), version, asset);
    // A blank or malformed compiled size leaves the size unset.
    pin.size = unsigned_number(compiled_source_size());
    // Unpacking writes this string as the pin, and is_up_to_date compares against it exactly, so
    // both sides see the same trimmed, lower-case form.
    pin.sha256 = trimmed_lower(compiled_source_sha256());
    pin.strip = false;
    return pin;
}

fs::path source_folder(const Home& home) { return home.path / home_names::source; }

Status fetch_source(const Home& home, const CancelFlag& cancel, const MessageSink& message,
                    const DownloadProgress& progress) {
    const Entry pin = source_pin();
    const fs::path source = source_folder(home);
    if (is_up_to_date(source, pin.sha256)) return {};

    message(fmt::format("Downloading the game's code (version {})\u2026", launcher_version));
    auto brought = bring_archive(home, pin, cancel, progress);
    if (!brought) return fail(brought.error());
    const fs::path& archive = *brought;
    // Unpacking goes to a separate folder, so home/source is touched only after the whole archive
    // has unpacked without error.
    const fs::path fresh = path_with_suffix(source, ".new");
    if (auto unpacked = unpack_pinned(pin, archive, fresh, cancel); !unpacked) return fail(unpacked.error());

    message("Updating the code folder\u2026");
    // From here until the new pin is copied the folder counts as out of date, so an interrupted
    // update is done again by the next run.
    (void)remove_path(source / pin_file_name);
    auto changed = sync_tree(fresh, source);
    if (!changed) return fail(changed.error());
    // The pin is copied last, so home/source carries it only after the mirror has succeeded.
    if (auto error = copy_file_over(fresh / pin_file_name, source / pin_file_name)) return fail(error.message());
    message(fmt::format("{} files changed.", *changed));

    (void)remove_path(fresh);
    (void)remove_path(archive);
    return {};
}

}  // namespace palmshore

/*
 * Replaces the running launcher with a signed, newer release. self_update refuses to run without a
 * compiled-in key, finds the launcher, checksum-list and signature assets, and holds their
 * addresses to the release service's rule. It creates the new file before fetching anything, then
 * fetches the checksum list and checks its signature and trusted comment with check_signed_list.
 * It takes the launcher's digest from that same list, downloads the launcher through
 * bring_archive, copies it into the new file against that digest and swaps it in with
 * swap_executable. The old executable stays under an aside name that put_back_old_launcher
 * restores and remove_old_executables clears.
 */
#include "download/self_update.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "download/new_launcher_file.h"
#include "download/release_key.h"
#include "download/release_signature.h"
#include "download/web_address.h"
#include "platform/environment.h"
#include "platform/executable_swap.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/input_file.h"
#include "util/file_ops.h"
#include "util/hex.h"
#include "util/path_text.h"

namespace palmshore {
namespace fs = std::filesystem;

namespace {

// '\n' is left out because the checksum list is already split into lines. A trailing '\r' counts
// as blank, so Windows line ends drop out.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// Returns at most count tokens, fewer when the line runs out: "abc  *x.exe more" with a count of 2
// gives "abc" and "*x.exe".
std::vector<std::string_view> first_tokens(std::string_view line, std::size_t count) {
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (tokens.size() < count) {
        while (i < line.size() && is_blank(line[i])) ++i;
        if (i == line.size()) break;
        std::size_t start = i;
        while (i < line.size() && !is_blank(line[i])) ++i;
        tokens.push_back(line.substr(start, i - start));
    }
    return tokens;
}

// Only ASCII letters change; every other byte passes through unchanged.
std::string lower_case(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// Returns the first asset with exactly that name. The pointer points into release.assets and lasts
// only as long as the release does.
const Asset* find_asset(const Release& release, std::string_view name) {
    auto found = std::ranges::find_if(release.assets, [&](const Asset& asset) { return asset.name == name; });
    return found == release.assets.end() ? nullptr : &*found;
}

// The version becomes part of a file name in the downloads folder, so a tag that would reach
// outside it (a folder separator, a drive colon) is refused.
bool is_file_name_safe(std::string_view text) {
    // "." and ".." are refused by name because their characters alone would pass. "1.2.3-beta" is
    // accepted, while "1.2/3" and "C:1" are not.
    return !text.empty() && text != "." && text != ".." && std::ranges::all_of(text, [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
                      c == '-' || c == '+' || c == '_';
           });
}

// Puts the written file in place of the running executable, keeping the old one under the first
// free aside name so that it can be put back, and removes the written file when that fails.
Result<fs::path> swap_executable(const fs::path& executable, const fs::path& fresh) {
    fs::path aside;
    // Each candidate is deleted first, and the first one missing afterwards is used. An aside that
    // cannot be removed, such as a running older launcher, is passed over for the next name, e.g.
    // .old.exe for .old-2.exe.
    for (const fs::path& candidate : old_exe_paths(executable)) {
        (void)platform::remove_file_now(candidate);
        if (platform::entry_kind(candidate) != platform::EntryKind::missing) continue;
        aside = candidate;
        break;
    }
    // All nine names are taken. The fresh file is removed here because take() has already relieved
    // NewLauncherFile of it.
    if (aside.empty()) {
        (void)remove_path(fresh);
        return fail(fmt::format("Cannot replace the launcher: every aside name beside it is in use, such as {}",
                                path_text(old_exe_path(executable))));
    }
    // After any failed step the fresh file is removed. The step picks the message, and move_in
    // falls through to the last one.
    auto swapped = platform::swap_in_executable(fresh, executable, aside);
    if (swapped) return aside;
    (void)remove_path(fresh);
    const std::string& reason = swapped.error().reason.message();
    switch (swapped.error().step) {
        case platform::SwapFailure::Step::keep_old:
            return fail(fmt::format("Cannot replace the launcher: keeping the old launcher as {} failed: {}",
                                    path_text(aside), reason));
        case platform::SwapFailure::Step::move_aside:
            return fail(fmt::format("Cannot replace the launcher: moving {} aside failed: {}", path_text(executable),
                                    reason));
        case platform::SwapFailure::Step::move_in: break;
    }
    return fail(fmt::format("Cannot replace the launcher: moving {} into place failed: {}", path_text(fresh), reason));
}

// The checksum list counts only when its signature verifies with the compiled-in key and the
// signed trusted comment names this very release, so that an old signed list cannot be served
// under a newer tag.
Status check_signed_list(const Release& release, std::string_view list, const Asset* signature_asset) {
    // The compiled key is read before the signature asset is looked at, so an unreadable key is
    // reported even for an unsigned release.
    auto key = parse_release_key(compiled_release_public_key());
    if (!key) return fail(fmt::format("The launcher's release key cannot be read: {}.", key.error()));
    if (signature_asset == nullptr) return fail("This release is not signed: it has no SHA256SUMS.txt.minisig.");
    // The signature file gets at most 30 seconds and max_signature_bytes.
    auto text = http_get_text(signature_asset->browser_download_url, 30, max_signature_bytes);
    if (!text) return fail(text.error());
    auto signature = parse_release_signature(*text);
    if (!signature) return fail(fmt::format("The release's signature cannot be read: {}.", signature.error()));
    // The signature is checked over the exact list text that listed_sha256 searches afterwards.
    if (auto checked = check_release_signature(*signature, *key, list); !checked) return checked;
    // For version 1.5.0 the comment must read exactly "Palmshore Native launcher 1.5.0".
    const std::string expected = release_trusted_comment(release_version_text(release));
    if (signature->trusted_comment != expected)
        return fail(fmt::format("The release's signature is for \"{}\", not for \"{}\".", signature->trusted_comment,
                                expected));
    return {};
}

}  // namespace

std::string release_trusted_comment(std::string_view version) {
    return fmt::format("Palmshore Native launcher {}", version);
}

// Each line holds a digest, then a name. Leading '*' marks are stripped from the name and the
// digest is lowercased. The first line naming file_name with a valid SHA-256 hex digest wins, and
// lines with fewer than two tokens are skipped.
std::optional<std::string> listed_sha256(std::string_view checksum_list, std::string_view file_name) {
    std::string_view rest = checksum_list;
    while (true) {
        std::size_t end = rest.find('\n');
        auto tokens = first_tokens(rest.substr(0, end), 2);
        if (tokens.size() == 2) {
            std::string_view name = tokens[1];
            while (!name.empty() && name.front() == '*') name.remove_prefix(1);
            std::string digest = lower_case(tokens[0]);
            if (name == file_name && is_sha256_hex(digest)) return digest;
        }
        if (end == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(end + 1);
    }
}

namespace {

// In the executable's folder: its file name without the last extension, then `ending`.
fs::path aside_path(const fs::path& executable, std::string_view ending) {
    // A path with no file name, or with an empty stem, falls back to PalmshoreLauncher. Example:
    // C:\apps\PalmshoreLauncher.exe with ".old.exe" gives C:\apps\PalmshoreLauncher.old.exe.
    fs::path stem = executable.has_filename() ? executable.stem() : fs::path("PalmshoreLauncher");
    if (stem.empty()) stem = "PalmshoreLauncher";
    stem += text_path(ending);
    return executable.parent_path() / stem;
}

}  // namespace

fs::path old_exe_path(const fs::path& executable) { return aside_path(executable, ".old.exe"); }

// Nine names, in the order swap_executable tries them: .old.exe, then .old-2.exe to .old-9.exe.
std::vector<fs::path> old_exe_paths(const fs::path& executable) {
    std::vector<fs::path> paths{old_exe_path(executable)};
    for (int number = 2; number <= 9; ++number)
        paths.push_back(aside_path(executable, fmt::format(".old-{}.exe", number)));
    return paths;
}

// A build whose compiled key is empty never updates itself.
bool updates_itself() { return !compiled_release_public_key().empty(); }

Result<SelfUpdated> self_update(const Release& release, const Home& home, const CancelFlag& cancel,
                                const DownloadProgress& progress) {
    // Without a key nothing tells a real release from anyone's: nothing of it is asked for.
    if (!updates_itself()) return fail(no_release_key_message);
    // On a system with no launcher asset name, no launcher is found and the update stops below.
    const std::optional<std::string_view> asset_name = platform::launcher_asset_name();
    const Asset* launcher = asset_name ? find_asset(release, *asset_name) : nullptr;
    if (launcher == nullptr) return fail("This release has no launcher for this system.");
    const Asset* checksums = find_asset(release, checksum_list_asset_name);
    if (checksums == nullptr) return fail("This release has no SHA256SUMS.txt.");
    const Asset* signature = find_asset(release, signature_asset_name);
    // Judged before anything is requested, under the release service's own rule, so that a
    // release naming a plain-http address, or one on this computer, ends here.
    const AddressRule rule = address_rule_for(latest_release_address());
    // The signature asset may be absent. It is skipped here and then refused by check_signed_list.
    for (const Asset* asset : {launcher, checksums, signature}) {
        if (asset != nullptr && !is_allowed_address(asset->browser_download_url, rule))
            return fail(refused_address_message(asset->browser_download_url));
    }
    // The version is checked before the new file is made, because it becomes part of the
    // download's name.
    const std::string version = release_version_text(release);
    if (!is_file_name_safe(version))
        return fail(fmt::format("The release tag {} is not a version the launcher can use.", release.tag_name));

    auto executable = platform::own_executable_path();
    if (!executable) return fail("Cannot replace the launcher: the system does not tell where it runs from");
    // Made before any download, so an unwritable folder fails at once. Each failure return below,
    // until take(), lets the object remove the file again.
    auto fresh = NewLauncherFile::create(*executable);
    if (!fresh) return fail(fresh.error());

    auto list = http_get_text(checksums->browser_download_url, 30, max_checksum_list_bytes);
    if (!list) return fail(list.error());
    if (auto signed_list = check_signed_list(release, *list, signature); !signed_list) return fail(signed_list.error());
    // The digest is looked up only after the list's signature holds.
    auto digest = listed_sha256(*list, *asset_name);
    if (!digest) return fail("SHA256SUMS.txt does not list the launcher.");

    Entry entry;
    // For version 1.5.0 the entry is named launcher-v1.5.0, and sha256 is the digest listed for
    // the launcher.
    entry.name = fmt::format("launcher-v{}", version);
    entry.url = launcher->browser_download_url;
    entry.size = launcher->size;
    entry.max_size = max_launcher_bytes;
    entry.sha256 = *digest;

    auto brought = bring_archive(home, entry, cancel, progress);
    if (!brought) return fail(brought.error());
    const fs::path& archive = *brought;

    // write_from hashes the bytes it copies and checks them against the same digest. The file is
    // handed over only after that succeeds.
    if (auto written = fresh->write_from(archive, entry.sha256); !written) return fail(written.error());
    auto aside = swap_executable(*executable, fresh->take());
    if (!aside) return fail(aside.error());
    (void)remove_path(archive);
    return SelfUpdated{*executable, *aside};
}

// Moves the aside copy back over the executable's path and reports the system's error text on
// failure.
Status put_back_old_launcher(const SelfUpdated& update) {
    if (auto error = platform::put_back_executable(update.aside, update.executable))
        return fail(fmt::format("Cannot put the old launcher back from {}: {}", path_text(update.aside),
                                error.message()));
    return {};
}

// Removes every aside name and the new file's path, ignoring failures, so leftovers of a killed or
// failed update go away.
void remove_old_executables(const fs::path& executable) {
    for (const fs::path& path : old_exe_paths(executable)) (void)platform::remove_file_now(path);
    (void)platform::remove_file_now(new_launcher_path(executable));
}

}  // namespace palmshore

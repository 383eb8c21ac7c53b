#include "download/self_update.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "download/release_key.h"
#include "download/release_signature.h"
#include "download/web_address.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/input_file.h"
#include "util/file_ops.h"
#include "util/hex.h"
#include "util/path_text.h"

namespace palmshore {
namespace fs = std::filesystem;

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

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

std::string lower_case(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

const Asset* find_asset(const Release& release, std::string_view name) {
    auto found = std::ranges::find_if(release.assets, [&](const Asset& asset) { return asset.name == name; });
    return found == release.assets.end() ? nullptr : &*found;
}

// The version becomes part of a file name in the downloads folder, so a tag that would reach
// outside it (a folder separator, a drive colon) is refused.
bool is_file_name_safe(std::string_view text) {
    return !text.empty() && text != "." && text != ".." && std::ranges::all_of(text, [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
                      c == '-' || c == '+' || c == '_';
           });
}

// Copies `from` into the new file `to` as a program: on POSIX it gets read, write and run bits
// less the user's umask, the bits a freshly built program gets, so that the launcher stays runnable
// (the downloaded file has no run bits).
std::error_code copy_as_program(const fs::path& from, const fs::path& to) {
    auto input = platform::InputFile::open(from);
    if (!input) return input.error();
    auto output = platform::OutputFile::create_with_permissions(to, 0777);
    if (!output) return output.error();
    std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
    for (std::uint64_t offset = 0;;) {
        auto got = input->read_at(offset, buffer);
        if (!got) return got.error();
        if (auto error = output->write_all(std::span(reinterpret_cast<const char*>(buffer.data()), *got))) return error;
        offset += *got;
        if (*got < buffer.size()) return output->close();
    }
}

// Puts the verified file in place of the running executable, which is renamed aside first; a
// failed copy puts the old executable back.
Status swap_executable(const fs::path& executable, const fs::path& replacement) {
    fs::path old_path;
    for (const fs::path& candidate : old_exe_paths(executable)) {
        (void)platform::remove_file_now(candidate);
        if (platform::entry_kind(candidate) != platform::EntryKind::missing) continue;
        old_path = candidate;
        break;
    }
    if (old_path.empty())
        return fail(fmt::format("Cannot replace the launcher: every aside name beside it is in use, such as {}",
                                path_text(old_exe_path(executable))));
    if (auto error = platform::rename_replacing(executable, old_path))
        return fail(fmt::format("Cannot replace the launcher: {}", error.message()));

    if (auto error = copy_as_program(replacement, executable)) {
        platform::rename_replacing(old_path, executable);
        return fail(fmt::format("Cannot replace the launcher: {}", error.message()));
    }
    return {};
}

// With a release key compiled in, the checksum list counts only when its signature verifies with
// that key and the signed trusted comment names this very release, so that an old signed list
// cannot be served under a newer tag. A development build has no key and takes the list as it is.
Status check_signed_list(const Release& release, std::string_view list, const Asset* signature_asset) {
    const std::string_view key_text = compiled_release_public_key();
    if (key_text.empty()) return {};
    auto key = parse_release_key(key_text);
    if (!key) return fail(fmt::format("The launcher's release key cannot be read: {}.", key.error()));
    if (signature_asset == nullptr) return fail("This release is not signed: it has no SHA256SUMS.txt.minisig.");
    auto text = http_get_text(signature_asset->browser_download_url, 30, max_signature_bytes);
    if (!text) return fail(text.error());
    auto signature = parse_release_signature(*text);
    if (!signature) return fail(fmt::format("The release's signature cannot be read: {}.", signature.error()));
    if (auto checked = check_release_signature(*signature, *key, list); !checked) return checked;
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
    fs::path stem = executable.has_filename() ? executable.stem() : fs::path("PalmshoreLauncher");
    if (stem.empty()) stem = "PalmshoreLauncher";
    stem += text_path(ending);
    return executable.parent_path() / stem;
}

}  // namespace

fs::path old_exe_path(const fs::path& executable) { return aside_path(executable, ".old.exe"); }

std::vector<fs::path> old_exe_paths(const fs::path& executable) {
    std::vector<fs::path> paths{old_exe_path(executable)};
    for (int number = 2; number <= 9; ++number)
        paths.push_back(aside_path(executable, fmt::format(".old-{}.exe", number)));
    return paths;
}

void remove_old_executables(const fs::path& executable) {
    for (const fs::path& path : old_exe_paths(executable)) (void)platform::remove_file_now(path);
}

Result<fs::path> self_update(const Release& release, const Home& home, const CancelFlag& cancel,
                             const DownloadProgress& progress) {
    const Asset* launcher = find_asset(release, launcher_asset_name);
    if (launcher == nullptr) return fail("This release has no launcher to download.");
    const Asset* checksums = find_asset(release, checksum_list_asset_name);
    if (checksums == nullptr) return fail("This release has no SHA256SUMS.txt.");
    const Asset* signature = find_asset(release, signature_asset_name);
    // Judged before anything is requested, so a release that names a plain-http address ends here.
    for (const Asset* asset : {launcher, checksums, signature}) {
        if (asset != nullptr && !is_allowed_address(asset->browser_download_url))
            return fail(refused_address_message(asset->browser_download_url));
    }
    auto list = http_get_text(checksums->browser_download_url, 30);
    if (!list) return fail(list.error());
    if (auto signed_list = check_signed_list(release, *list, signature); !signed_list) return fail(signed_list.error());
    auto digest = listed_sha256(*list, launcher_asset_name);
    if (!digest) return fail("SHA256SUMS.txt does not list the launcher.");

    const std::string version = release_version_text(release);
    if (!is_file_name_safe(version))
        return fail(fmt::format("The release tag {} is not a version the launcher can use.", release.tag_name));
    Entry entry;
    entry.name = fmt::format("launcher-v{}", version);
    entry.url = launcher->browser_download_url;
    entry.size = launcher->size;
    entry.sha256 = *digest;

    auto brought = bring_archive(home, entry, cancel, progress);
    if (!brought) return fail(brought.error());
    const fs::path& archive = *brought;

    auto executable = platform::own_executable_path();
    if (!executable) return fail("Cannot replace the launcher: the system does not tell where it runs from");
    if (auto swapped = swap_executable(*executable, archive); !swapped) return fail(swapped.error());
    (void)remove_path(archive);
    return *executable;
}

}  // namespace palmshore

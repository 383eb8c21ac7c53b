// Replacing the running launcher with a newer published release.
//
// Only a launcher built with a release key updates itself, and it accepts the new executable only
// when the release's SHA256SUMS.txt is signed with that key for this very version
// (release_signature.h) and lists this system's asset, and when the file matches that digest and
// the size the release gives (at most 256 MiB). The download is the verified, resumable one; its
// bytes are then written into a file beside the executable, hashed as they are written
// (new_launcher_file.h), flushed, and put in place by platform::swap_in_executable, so that the
// executable's path always holds a whole launcher, old or new. The old one stays under an aside
// name until the next start of the window deletes it, because it may still be running.
//
// Errors: no_release_key_message, "This release has no launcher for this system.", "This release
// has no SHA256SUMS.txt.", the refusal of an address (web_address.h), "The release tag <tag> is not
// a version the launcher can use.", the unwritable-folder message of new_launcher_file.h, the
// checksum list's download message, "This release is not signed: it has no
// SHA256SUMS.txt.minisig.", the signature's download message, "The release's signature cannot be
// read: <why>.", the messages of check_release_signature, "The release's signature is for
// "<comment>", not for "Palmshore Native launcher <version>".", "SHA256SUMS.txt does not list the
// launcher.", "Cannot create <downloads>: <reason>", the download's messages, and "Cannot replace
// the launcher: <step> failed: <reason>". On every error the executable is the old one, byte for
// byte, and the file written beside it is gone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>
#include <optional>
#include <string>
#include <string_view>

#include "data_folder/home.h"
#include "download/download.h"
#include "download/release_client.h"
#include "manifest/entry.h"
#include "util/cancel.h"
#include "util/result.h"

namespace palmshore {

inline constexpr std::string_view checksum_list_asset_name = "SHA256SUMS.txt";
inline constexpr std::string_view signature_asset_name = "SHA256SUMS.txt.minisig";
// A signature file is four short lines; anything longer is not read.
inline constexpr std::uint64_t max_signature_bytes = 4096;
// A checksum list is a few lines.
inline constexpr std::uint64_t max_checksum_list_bytes = 0x100000;  // 1 MiB
// The launcher is a few MiB; the release's own size for it is not signed, so this caps the download.
inline constexpr std::uint64_t max_launcher_bytes = 0x10000000;  // 256 MiB

inline constexpr const char* no_release_key_message =
    "This build has no release key, so it does not update itself: download the new release from its page.";

// False for a build without a release key: it tells of newer releases but never installs one.
bool updates_itself();

// The trusted comment that a release's signature must carry: "Palmshore Native launcher {}" with
// the version (the tag without leading "v").
std::string release_trusted_comment(std::string_view version);

// The digest the checksum list gives for `file_name`, in lower case: the first line whose second
// token (leading "*" removed) is exactly the name and whose first token is 64 hexadecimal
// characters.
std::optional<std::string> listed_sha256(std::string_view checksum_list, std::string_view file_name);

// In the executable's folder: its file name without the last extension, then ".old.exe".
std::filesystem::path old_exe_path(const std::filesystem::path& executable);

// The names the running executable may be set aside under, in the order tried: old_exe_path,
// then ".old-2.exe" to ".old-9.exe" beside it, for when an older aside copy is still running (a
// second window from before the last update) and cannot be removed yet.
std::vector<std::filesystem::path> old_exe_paths(const std::filesystem::path& executable);

// Removes every aside copy of the executable that earlier updates left, and the file a killed
// update was writing beside it; aside copies still running stay until a later start.
void remove_old_executables(const std::filesystem::path& executable);

struct SelfUpdated {
    std::filesystem::path executable;  // the new launcher
    std::filesystem::path aside;       // the old one
};

// Downloads the release's launcher into home/toolchain/_downloads and puts it in place of the
// running executable. `cancel` stops the download only.
[[nodiscard]] Result<SelfUpdated> self_update(const Release& release, const Home& home, const CancelFlag& cancel,
                                              const DownloadProgress& progress);

// For a new launcher that cannot be started: the old one back at the executable's path.
// Error: "Cannot put the old launcher back from <aside>: <reason>".
[[nodiscard]] Status put_back_old_launcher(const SelfUpdated& update);

}  // namespace palmshore

// Replacing the running launcher with a newer published release.
//
// The new executable is accepted only when it matches the size the release gives for it and the
// SHA-256 its checksum list gives, and, when the launcher carries a release key, only when that list
// is signed with the key for this very version (release_signature.h); it arrives through the verified, resumable download, then the
// running executable is renamed aside (a running program can be renamed but not overwritten) and
// the new one copied into its place. The set-aside file stays until the next start of the window
// deletes it, because the old launcher is still running from it.
//
// Errors: "This release has no launcher to download.", "This release has no SHA256SUMS.txt.",
// the refusal of an asset address that is not https (web_address.h), the checksum list's
// download message, with a release key: "This release is not signed: it has no
// SHA256SUMS.txt.minisig.", the signature's download message, "The release's signature cannot be
// read: <why>.", the messages of check_release_signature, "The release's signature is for
// "<comment>", not for "Palmshore Native launcher <version>".";
// then "SHA256SUMS.txt does not list the launcher.",
// "Cannot create <downloads>: <reason>", the download's messages, and
// "Cannot replace the launcher: <reason>" (the old executable is then back at its path).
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

inline constexpr std::string_view launcher_asset_name = "PalmshoreLauncher.exe";
inline constexpr std::string_view checksum_list_asset_name = "SHA256SUMS.txt";
inline constexpr std::string_view signature_asset_name = "SHA256SUMS.txt.minisig";
// A signature file is four short lines; anything longer is not read.
inline constexpr std::uint64_t max_signature_bytes = 4096;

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

// Removes every aside copy of the executable that earlier updates left; those still running
// stay until a later start.
void remove_old_executables(const std::filesystem::path& executable);

// Downloads the release's launcher into home/toolchain/_downloads and puts it in place of the
// running executable. `cancel` stops the download only. Gives the executable's path.
[[nodiscard]] Result<std::filesystem::path> self_update(const Release& release, const Home& home,
                                                        const CancelFlag& cancel,
                                                        const DownloadProgress& progress);

}  // namespace palmshore

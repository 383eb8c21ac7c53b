// The release service client: asks the service for the latest published release of the launcher
// and reports it only when it is newer than the running launcher.
//
// Calling sequence: latest_release(limit) gives a Release or nothing; the self-update then fetches
// the release's checksum list with http_get_text and downloads the launcher asset.
//
// Errors: http_get_text returns "HTTP <status> from <address>", the HTTP client's own description
// of a transport failure, the size-limit message, or the refusal of an address that is not https
// (web_address.h). latest_release never fails: an unreachable
// service, an answer of the wrong shape or a release that is not newer all give nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "download/release_version.h"
#include "util/result.h"

namespace palmshore {

struct Asset {
    std::string name;                  // file name of the asset
    std::string browser_download_url;  // where it is downloaded from
    std::uint64_t size = 0;            // bytes
};

struct Release {
    std::string tag_name;                 // "v" and the version, as a rule
    std::optional<std::string> body;      // release notes; absent or null: none
    std::vector<Asset> assets;            // absent: none
    std::optional<std::string> html_url;  // the release's page; absent or null: none
};

// Answers larger than this are refused rather than held in memory.
inline constexpr std::uint64_t max_text_answer_bytes = 0xA00000;  // 10 MiB
// A release's JSON is a few KiB; its nesting a few levels. Both limits keep a hostile answer
// from costing memory (10 MiB of brackets once took 417 MB).
inline constexpr std::uint64_t max_release_answer_bytes = 0x100000;  // 1 MiB
inline constexpr int max_release_nesting = 64;

// The address asked for the latest release: PALMSHORE_RELEASES_API when set, else the service's
// REST address for the repository this launcher was built for.
std::string latest_release_address();

// GET `address` with the launcher's user agent, giving up after `limit_seconds` in all, redirects
// included. An answer longer than `max_bytes` is refused as soon as it passes that length, with
// "The answer from <address> is larger than <limit> (at least <bytes> bytes)".
[[nodiscard]] Result<std::string> http_get_text(const std::string& address, long limit_seconds,
                                                std::uint64_t max_bytes = max_text_answer_bytes);

// Reads the service's JSON answer; fields not listed in Release or Asset are ignored. Nesting
// deeper than max_release_nesting is refused before anything is built from it.
[[nodiscard]] Result<Release> parse_release(std::string_view json);

// The release's page for a browser: its `html_url` when that is an address the launcher would
// fetch from, else the tag's page under the releases' base address.
std::string release_page(const Release& release);

// The release's version as the launcher shows it: the tag without its leading "v" characters.
std::string release_version_text(const Release& release);

// A release newer than the running launcher, or nothing (also on every failure).
std::optional<Release> latest_release(long limit_seconds);

// The first `max_lines` non-blank lines of the notes, trailing white space removed, followed by
// a line with "…" when lines were left out. No notes give an empty text.
std::string notes_excerpt(const std::optional<std::string>& body, std::size_t max_lines);

}  // namespace palmshore

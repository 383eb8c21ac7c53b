#include "download/download.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "download/http_client.h"
#include "download/http_get.h"
#include "download/web_address.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/input_file.h"
#include "util/file_ops.h"
#include "util/path_text.h"
#include "util/sha256.h"
#include "util/version.h"

namespace palmshore {
namespace fs = std::filesystem;

namespace {

constexpr int passes = 4;
constexpr std::size_t download_piece = 0x40000;  // 256 KiB
constexpr std::size_t hash_piece = 0x100000;     // 1 MiB
constexpr long connect_timeout_seconds = 20;
constexpr long body_timeout_seconds = 60;
// No pinned archive comes near this; a server that sends without end is stopped here.
constexpr std::uint64_t unpinned_size_limit = std::uint64_t{4} << 30;  // 4 GiB

// Why `file` (links followed) is no regular file to read; none when it is one. Only a regular
// file is opened: opening a fifo would wait for a writer that never comes.
std::error_code not_regular_file(const fs::path& file) {
    auto kind = platform::target_kind(file);
    if (!kind) return kind.error();
    switch (*kind) {
        case platform::EntryKind::file: return {};
        case platform::EntryKind::missing: return std::make_error_code(std::errc::no_such_file_or_directory);
        case platform::EntryKind::folder: return std::make_error_code(std::errc::is_a_directory);
        default: return std::make_error_code(std::errc::not_supported);
    }
}

std::uint64_t length_or_zero(const fs::path& file) {
    if (not_regular_file(file)) return 0;
    auto input = platform::InputFile::open(file);
    if (!input) return 0;
    auto length = input->size();
    return length ? *length : 0;
}

// The most bytes a download of `entry` may write.
std::uint64_t size_limit(const Entry& entry) {
    const std::uint64_t limit = entry.size.value_or(unpinned_size_limit);
    return entry.max_size ? std::min(limit, *entry.max_size) : limit;
}

// Names both sizes: the cap and what had arrived when the body passed it, and the size the entry
// gives when the cap is below it.
std::string too_long_message(const Entry& entry, std::uint64_t limit, std::uint64_t arrived) {
    if (entry.size && *entry.size > limit)
        return fmt::format("the server sends more than the {} bytes allowed (at least {}; the release says {})", limit,
                           arrived, *entry.size);
    return fmt::format("the server sends more than the {} bytes expected (at least {})", limit, arrived);
}

// One GET of one address into the partial file. The state lives here because the body arrives
// through the client's callbacks.
struct Attempt {
    const Entry& entry;
    const fs::path& part;
    const CancelFlag& cancel;
    const DownloadProgress& progress;
    CURL* curl = nullptr;
    std::uint64_t have = 0;  // length of the partial file before the request
    std::uint64_t limit = 0; // the file may not grow past this: the pinned size, else the hard limit

    bool judged = false;           // the status has been looked at
    bool total_known = false;
    std::uint64_t total = 0;
    std::uint64_t written = 0;     // bytes in the partial file
    std::optional<platform::OutputFile> file;

    bool cancelled = false;
    bool range_not_satisfiable = false;
    bool too_long = false;  // the body passed the limit: the partial file is worthless
    std::optional<std::string> error;  // this attempt's failure, when it is not the client's own

    // Decides from the status where writing starts; false stops the transfer.
    bool judge() {
        judged = true;
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        std::uint64_t start;
        if (status == 200) {
            start = 0;
        } else if (status == 206) {
            start = have;
        } else if (status == 416) {
            // The partial file may already be whole: the verification decides.
            range_not_satisfiable = true;
            return false;
        } else {
            error = fmt::format("HTTP {}", status);
            return false;
        }
        if (entry.size) {
            total_known = true;
            total = *entry.size;
        } else {
            curl_off_t length = -1;
            curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            if (length >= 0) {
                total_known = true;
                total = static_cast<std::uint64_t>(length) + (status == 206 ? have : 0);
            }
        }
        // Every write goes straight to the system, so whatever has arrived is in the file even if
        // the process dies.
        auto opened = start == 0 ? platform::OutputFile::create(part) : platform::OutputFile::resume(part, start);
        if (!opened) {
            error = opened.error().message();
            return false;
        }
        file = std::move(*opened);
        written = start;
        return true;
    }

    // False stops the transfer.
    bool receive(const char* data, std::size_t length) {
        if (!judged && !judge()) return false;
        if (progress) progress(written, total_known, total);
        if (is_cancelled(cancel)) {
            cancelled = true;
            return false;
        }
        // Checked before writing, so the disk never holds more than the file may have.
        if (written >= limit || length > limit - written) {
            too_long = true;
            error = too_long_message(entry, limit, written + length);
            return false;
        }
        if (auto failed = file->write_all(std::span(data, length))) {
            error = failed.message();
            return false;
        }
        written += length;
        return true;
    }

    static std::size_t on_body(char* data, std::size_t, std::size_t length, void* self) {
        return static_cast<Attempt*>(self)->receive(data, length) ? length : 0;
    }

    // Lets a cancel reach a transfer that is waiting for data.
    static int on_tick(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto* attempt = static_cast<Attempt*>(self);
        if (is_cancelled(attempt->cancel)) {
            attempt->cancelled = true;
            return 1;
        }
        return 0;
    }
};

enum class AttemptEnd { BodyDone, Verify, Failed, Refused, Cancelled };

// Sends GET `url` and writes the body into `part`. On Failed and Refused (the address redirected
// to one that is refused), `reason` holds the attempt error.
AttemptEnd fetch_into(const Entry& entry, const std::string& url, const fs::path& part, std::uint64_t have,
                      const CancelFlag& cancel, const DownloadProgress& progress, std::string& reason) {
    start_http_client();
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        reason = "the HTTP client could not start";
        return AttemptEnd::Failed;
    }
    Attempt attempt{entry, part, cancel, progress};
    attempt.curl = curl;
    attempt.have = have;
    attempt.limit = size_limit(entry);
    char client_error[CURL_ERROR_SIZE] = {};
    const std::string user_agent = fmt::format("PalmshoreLauncher/{}", launcher_version);
    const std::string range = fmt::format("{}-", have);

    curl_easy_setopt(curl, CURLOPT_USERAGENT, user_agent.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, connect_timeout_seconds);
    // The body may take as long as it needs while it keeps arriving; 60 s without a byte ends it.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, body_timeout_seconds);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, static_cast<long>(download_piece));
    // An announced length above the limit ends the transfer before the body; the body's own
    // length is checked as it arrives (a chunked body announces none).
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(attempt.limit));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, client_error);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Attempt::on_tick);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &attempt);
    if (have > 0) curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());

    HttpGetEnd end = http_get(curl, url, &Attempt::on_body, &attempt);
    CURLcode code = end.code;
    if (end.refused) {
        curl_easy_cleanup(curl);
        reason = *end.refused;
        return AttemptEnd::Refused;
    }
    // A response without a body (an error status, or an empty file) is judged here.
    if (!attempt.judged && !attempt.cancelled && (code == CURLE_OK || code == CURLE_PARTIAL_FILE)) attempt.judge();
    // The client stops before it records the announced length; the header itself still says it.
    std::string announced = "more";
    curl_header* length_header = nullptr;
    if (curl_easy_header(curl, "Content-Length", 0, CURLH_HEADER, -1, &length_header) == CURLHE_OK)
        announced = length_header->value;
    curl_easy_cleanup(curl);

    if (code == CURLE_FILESIZE_EXCEEDED) {
        reason = fmt::format("the server announces {} bytes, more than the {} expected", announced, attempt.limit);
        return AttemptEnd::Failed;
    }
    if (attempt.too_long) {
        attempt.file.reset();
        (void)remove_path(part);
        reason = *attempt.error;
        return AttemptEnd::Failed;
    }
    if (attempt.cancelled) return AttemptEnd::Cancelled;
    if (attempt.range_not_satisfiable) return AttemptEnd::Verify;
    if (attempt.error) {
        reason = *attempt.error;
        return AttemptEnd::Failed;
    }
    // A body cut short against its announced length is judged below like any short body.
    if (code != CURLE_OK && code != CURLE_PARTIAL_FILE) {
        reason = client_error[0] != '\0' ? client_error : curl_easy_strerror(code);
        return AttemptEnd::Failed;
    }
    if (progress) progress(attempt.written, attempt.total_known, attempt.total);
    if (auto failed = attempt.file ? attempt.file->close() : std::error_code()) {
        reason = failed.message();
        return AttemptEnd::Failed;
    }
    if (attempt.total_known && attempt.written < attempt.total) {
        reason = fmt::format("connection closed at {} of {} bytes", attempt.written, attempt.total);
        return AttemptEnd::Failed;
    }
    return AttemptEnd::BodyDone;
}

}  // namespace

Status verify_file(const Entry& entry, const fs::path& file, const CancelFlag& cancel) {
    if (auto refused = not_regular_file(file)) return fail(fmt::format("{}: {}", path_text(file), refused.message()));
    auto input = platform::InputFile::open(file);
    if (!input) return fail(cannot("open", file, input.error()));
    auto length = input->size();
    if (!length) return fail(fmt::format("{}: {}", path_text(file), length.error().message()));
    if (entry.size && *length != *entry.size)
        return fail(fmt::format("{}: size is {} bytes, expected {}", entry.name, *length, *entry.size));
    if (is_cancelled(cancel)) return fail(cancelled_message);
    std::vector<std::uint8_t> buffer(hash_piece, 0);
    Sha256 hash;
    for (std::uint64_t offset = 0;;) {
        auto got = input->read_at(offset, buffer);
        if (!got) return fail(cannot("read", file, got.error()));
        hash.update(std::span(reinterpret_cast<const char*>(buffer.data()), *got));
        offset += *got;
        if (is_cancelled(cancel)) return fail(cancelled_message);
        if (*got < buffer.size()) break;
    }
    std::string digest = hash.finish_hex();
    if (digest != entry.sha256) return fail(fmt::format("{}: SHA-256 mismatch (got {})", entry.name, digest));
    return {};
}

Result<bool> keep_verified_archive(const Entry& entry, const fs::path& archive, const CancelFlag& cancel) {
    if (platform::entry_kind(archive) != platform::EntryKind::file) return false;
    auto verified = verify_file(entry, archive, cancel);
    if (verified) return true;
    if (verified.error() == cancelled_message) return fail(verified.error());
    (void)remove_path(archive);
    return false;
}

Result<fs::path> bring_archive(const Home& home, const Entry& entry, const CancelFlag& cancel,
                               const DownloadProgress& progress) {
    const fs::path downloads = home.path / home_names::toolchain / home_names::downloads;
    if (auto error = platform::create_folders(downloads)) return fail(cannot("create", downloads, error));
    const fs::path archive = entry_archive(home, entry);
    auto kept = keep_verified_archive(entry, archive, cancel);
    if (!kept) return fail(kept.error());
    if (!*kept) {
        if (auto downloaded = download_verified(entry, archive, cancel, progress); !downloaded)
            return fail(downloaded.error());
    }
    return archive;
}

Status download_verified(const Entry& entry, const fs::path& archive, const CancelFlag& cancel,
                         const DownloadProgress& progress) {
    const fs::path part = path_with_suffix(archive, ".part");
    // A refused address stays refused: it is reported once and never tried, so that a release
    // with only plain-http addresses ends at once instead of after every pass and pause.
    std::vector<std::string> given{entry.url};
    given.insert(given.end(), entry.mirrors.begin(), entry.mirrors.end());
    std::vector<std::string> addresses;
    std::vector<std::string> attempt_errors;
    const AddressRule rule = address_rule_for(entry.url);
    for (const std::string& url : given) {
        if (is_allowed_address(url, rule))
            addresses.push_back(url);
        else
            attempt_errors.push_back(fmt::format("{}: {}", url, refused_address_message(url)));
    }
    if (addresses.empty())
        return fail(fmt::format("Cannot download {}: {}", entry.name, refused_address_message(entry.url)));

    // An address that redirects to a refused one is refused the same way, once.
    std::vector<bool> redirect_refused(addresses.size(), false);
    std::optional<std::string> first_refusal;
    for (int pass = 0; pass < passes; ++pass) {
        for (std::size_t index = 0; index < addresses.size(); ++index) {
            const std::string& url = addresses[index];
            if (redirect_refused[index]) continue;
            if (is_cancelled(cancel)) return fail(cancelled_message);
            const std::uint64_t have = length_or_zero(part);
            std::string reason;
            bool verify = entry.size && have >= *entry.size;
            if (!verify) {
                switch (fetch_into(entry, url, part, have, cancel, progress, reason)) {
                    case AttemptEnd::Cancelled: return fail(cancelled_message);
                    case AttemptEnd::Failed:
                        attempt_errors.push_back(fmt::format("{}: {}", url, reason));
                        continue;
                    case AttemptEnd::Refused:
                        attempt_errors.push_back(fmt::format("{}: {}", url, reason));
                        redirect_refused[index] = true;
                        if (!first_refusal) first_refusal = reason;
                        continue;
                    case AttemptEnd::BodyDone:
                    case AttemptEnd::Verify: break;
                }
            }
            if (auto verified = verify_file(entry, part, cancel); !verified) {
                if (verified.error() == cancelled_message) return verified;
                (void)remove_path(part);
                attempt_errors.push_back(fmt::format("{}: {}", url, verified.error()));
                continue;
            }
            if (auto failed = platform::rename_replacing(part, archive))
                return fail(fmt::format("Cannot store {}: {}", entry.name, failed.message()));
            return {};
        }
        if (std::ranges::all_of(redirect_refused, [](bool refused) { return refused; }))
            return fail(fmt::format("Cannot download {}: {}", entry.name, *first_refusal));
        if (pass + 1 < passes) {
            for (int step = 0; step < (20 << pass); ++step) {
                if (is_cancelled(cancel)) return fail(cancelled_message);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (is_cancelled(cancel)) return fail(cancelled_message);
        }
    }
    std::string lines;
    for (const std::string& line : attempt_errors) lines += (lines.empty() ? "" : "\n") + line;
    return fail(fmt::format("Could not download {} after {} attempts. Check the internet connection and try again.\n{}",
                            entry.name, passes, lines));
}

}  // namespace palmshore

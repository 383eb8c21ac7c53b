/*
 * Fetches text over HTTP with libcurl and turns the release service's JSON into a Release.
 * http_get_text sets up one curl handle with the launcher's user agent and the service's Accept
 * header, and hands it to http_get with a deadline. The body arrives through collect_text into a
 * TextSink, which cuts the transfer off on a status other than 200 or on a body past the byte
 * limit. parse_release first walks the text with NestingLimit and only then builds the JSON
 * document. latest_release chains the fetch, the parse and a version comparison, and turns every
 * failure into nothing.
 */
#include "download/release_client.h"

#include <chrono>
#include <memory>

#include <curl/curl.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "build_config.h"
#include "download/http_client.h"
#include "download/http_get.h"
#include "download/source_package.h"
#include "download/web_address.h"
#include "platform/environment.h"
#include "util/version.h"

namespace palmshore {
namespace {

using Json = nlohmann::json;

// One deleter type with an overload for each curl resource, so both unique_ptrs in http_get_text
// free their resource with the matching libcurl call.
struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// State shared by http_get_text and collect_text for one transfer. The handle lets the callback
// read the status mid-transfer, and the flags tell http_get_text afterwards why the transfer
// stopped.
struct TextSink {
    CURL* handle = nullptr;
    std::uint64_t max_bytes = max_text_answer_bytes;
    std::string text;
    bool too_large = false;
    std::uint64_t arrived = 0;  // when too large: the bytes that had arrived
    bool wrong_status = false;
};

// Stops the transfer as soon as the answer is known to be unusable, so that neither an error
// page nor an endless body is held in memory.
std::size_t collect_text(char* data, std::size_t size, std::size_t count, void* user) {
    auto& sink = *static_cast<TextSink*>(user);
    long status = 0;
    curl_easy_getinfo(sink.handle, CURLINFO_RESPONSE_CODE, &status);
    // Checked on every chunk. Returning 0 makes libcurl abort with a write error, and because
    // wrong_status is set, http_get_text reports the HTTP status instead of that error.
    if (status != 200) {
        sink.wrong_status = true;
        return 0;
    }
    std::size_t bytes = size * count;
    // The limit is checked before appending, so text never grows past max_bytes. arrived records
    // the length this chunk would have reached: 1 MiB held plus a 16 KiB chunk gives 1064960.
    if (sink.text.size() + bytes > sink.max_bytes) {
        sink.too_large = true;
        sink.arrived = sink.text.size() + bytes;
        return 0;
    }
    sink.text.append(data, bytes);
    return bytes;
}

// "10 MiB", "4 KiB": the limits are round numbers.
std::string limit_text(std::uint64_t bytes) {
    // Examples: 0xA00000 gives "10 MiB", 3072 gives "3 KiB", and 1536 gives "1536 bytes".
    if (bytes % 0x100000 == 0) return fmt::format("{} MiB", bytes / 0x100000);
    if (bytes % 0x400 == 0) return fmt::format("{} KiB", bytes / 0x400);
    return fmt::format("{} bytes", bytes);
}

std::string user_agent() { return fmt::format("PalmshoreLauncher/{}", launcher_version); }

// Succeeds only for a present string field. An absent field and a field of another type, null
// included, fail with different messages.
Result<std::string> required_text(const Json& object, const char* field) {
    auto found = object.find(field);
    if (found == object.end()) return fail(fmt::format("missing field `{}`", field));
    if (!found->is_string()) return fail(fmt::format("invalid type for `{}`, expected a string", field));
    return found->get<std::string>();
}

// Reads the answer once without building anything, counting how deep it nests; parsing stops at
// the first level too many, so a body of brackets costs no more than its own bytes.
struct NestingLimit : nlohmann::json_sax<Json> {
    int depth = 0;
    bool too_deep = false;

    // Counts the level being opened. The first level past max_release_nesting returns false, which
    // stops sax_parse, and too_deep tells that apart from a syntax error.
    bool enter() {
        if (++depth <= max_release_nesting) return true;
        too_deep = true;
        return false;
    }
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return enter(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return --depth, true; }
    bool start_array(std::size_t) override { return enter(); }
    bool end_array() override { return --depth, true; }
    // Returning false makes sax_parse give false, which parse_release reports as not JSON unless
    // too_deep was set.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

// All three fields are required. size must be a non-negative integer, so -1 and 1.5 are both
// refused.
Result<Asset> parse_asset(const Json& value) {
    if (!value.is_object()) return fail("invalid type for an asset, expected an object");
    Asset asset;
    auto name = required_text(value, "name");
    if (!name) return fail(name.error());
    asset.name = std::move(*name);
    auto url = required_text(value, "browser_download_url");
    if (!url) return fail(url.error());
    asset.browser_download_url = std::move(*url);
    auto size = value.find("size");
    if (size == value.end()) return fail("missing field `size`");
    if (!size->is_number_unsigned()) return fail("invalid type for `size`, expected an unsigned integer");
    asset.size = size->get<std::uint64_t>();
    return asset;
}

}  // namespace

// A set variable replaces the built-in address, and its value is used as it is.
std::string latest_release_address() {
    if (auto address = platform::environment_variable("PALMSHORE_RELEASES_API")) return *address;
    return fmt::format("https://api.github.com/repos/{}/releases/latest", build_config::releases_repo);
}

Result<std::string> http_get_text(const std::string& address, long limit_seconds, std::uint64_t max_bytes) {
    start_http_client();
    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle) return fail("Cannot start the HTTP client");
    std::unique_ptr<curl_slist, CurlDeleter> headers(
        curl_slist_append(nullptr, "Accept: application/vnd.github+json"));
    if (!headers) return fail("Cannot start the HTTP client");

    // The sink holds the handle so collect_text can read the status mid-transfer. The sink, reason
    // and agent are locals that outlive the http_get call.
    TextSink sink{handle.get(), max_bytes};
    char reason[CURL_ERROR_SIZE] = {};
    const std::string agent = user_agent();
    CURL* h = handle.get();
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, reason);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // The service sends downloads through redirects, which http_get follows after judging them.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit_seconds > 0 ? limit_seconds : 1L);
    // The deadline covers the whole exchange. A limit of 0 or below becomes one second.
    HttpGetEnd done = http_get(h, address, collect_text, &sink, deadline);
    // A refusal by http_get is reported before any size, transport or status error.
    if (done.refused) return fail(*done.refused);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // Size is checked before the transport result, because cutting the body off also makes libcurl
    // report an error.
    if (sink.too_large)
        return fail(fmt::format("The answer from {} is larger than {} (at least {} bytes)", address,
                                limit_text(max_bytes), sink.arrived));
    // A transport error counts only when the callback did not stop the transfer over the status.
    // For a 404 the next line reports "HTTP 404 from <address>". When curl wrote nothing into
    // reason, curl's generic text for the code is used.
    if (done.code != CURLE_OK && !sink.wrong_status)
        return fail(reason[0] != '\0' ? std::string(reason) : std::string(curl_easy_strerror(done.code)));
    if (status != 200) return fail(fmt::format("HTTP {} from {}", status, address));
    return std::move(sink.text);
}

Result<Release> parse_release(std::string_view json) {
    NestingLimit limit;
    // A first pass that builds nothing. Only text that is valid JSON within the nesting limit
    // reaches the full parse below.
    if (!Json::sax_parse(json, &limit)) {
        if (limit.too_deep)
            return fail(fmt::format("the answer nests deeper than {} levels", max_release_nesting));
        return fail("the answer is not JSON");
    }
    // Parsed without exceptions, so a failure gives a discarded value instead of throwing.
    Json document = Json::parse(json, nullptr, false);
    if (document.is_discarded()) return fail("the answer is not JSON");
    if (!document.is_object()) return fail("invalid type for a release, expected an object");
    Release release;
    auto tag = required_text(document, "tag_name");
    if (!tag) return fail(tag.error());
    release.tag_name = std::move(*tag);
    // body and html_url are optional: absent or null leaves them empty, but any other type fails
    // the whole release.
    if (auto body = document.find("body"); body != document.end() && !body->is_null()) {
        if (!body->is_string()) return fail("invalid type for `body`, expected a string");
        release.body = body->get<std::string>();
    }
    if (auto page = document.find("html_url"); page != document.end() && !page->is_null()) {
        if (!page->is_string()) return fail("invalid type for `html_url`, expected a string");
        release.html_url = page->get<std::string>();
    }
    // One bad asset fails the whole release. An absent assets field leaves the list empty.
    if (auto assets = document.find("assets"); assets != document.end()) {
        if (!assets->is_array()) return fail("invalid type for `assets`, expected an array");
        for (const Json& value : *assets) {
            auto asset = parse_asset(value);
            if (!asset) return fail(asset.error());
            release.assets.push_back(std::move(*asset));
        }
    }
    return release;
}

std::string release_version_text(const Release& release) {
    // Every leading v is dropped, so "vv1.2" gives "1.2".
    std::string_view tag = release.tag_name;
    while (!tag.empty() && tag.front() == 'v') tag.remove_prefix(1);
    return std::string(tag);
}

std::string release_page(const Release& release) {
    // html_url is used only when it passes the same address rule as the release service's own
    // address.
    if (release.html_url && is_allowed_address(*release.html_url, address_rule_for(latest_release_address())))
        return *release.html_url;
    return fmt::format("{}/tag/{}", releases_base(), release.tag_name);
}

std::optional<Release> latest_release(long limit_seconds) {
    auto text = http_get_text(latest_release_address(), limit_seconds, max_release_answer_bytes);
    if (!text) return std::nullopt;
    auto release = parse_release(*text);
    if (!release) return std::nullopt;
    auto offered = parse_version(release_version_text(*release));
    auto running = parse_version(launcher_version);
    // An equal version also gives nothing: tag v1.4 while 1.4.0 runs is not offered. Nothing is
    // offered either when one of the two versions cannot be read.
    if (!offered || !running || *offered <= *running) return std::nullopt;
    return std::move(*release);
}

std::string notes_excerpt(const std::optional<std::string>& body, std::size_t max_lines) {
    if (!body) return {};
    std::vector<std::string_view> lines;
    std::string_view rest = *body;
    while (true) {
        // Example: body "a  \n\n b\r\nc" with max_lines 2 gives "a\n b\n…". Trailing blanks and \r
        // go, blank lines are skipped, and leading blanks stay.
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        while (!line.empty() && std::string_view(" \t\r\f\v").find(line.back()) != std::string_view::npos)
            line.remove_suffix(1);
        if (!line.empty()) lines.push_back(line);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    std::string excerpt;
    for (std::size_t i = 0; i < lines.size() && i < max_lines; ++i) {
        if (i > 0) excerpt += '\n';
        excerpt += lines[i];
    }
    // The ellipsis line is added only when non-blank lines were left out. So max_lines 0 with any
    // notes gives just "\n…".
    if (lines.size() > max_lines) excerpt += "\n\u2026";
    return excerpt;
}

}  // namespace palmshore

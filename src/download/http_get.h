// One GET that follows redirects itself, so that every address on the way is judged by
// is_allowed_address, under the rule its first address sets (address_rule_for), before anything
// is sent to it (the HTTP client's own following would only
// let the scheme be limited, not the host of a plain-http hop).
//
// The caller sets up the handle (headers, user agent, time-outs, range, progress) and gives the
// body's receiver; the receiver sees only the final answer's body, never a redirect's. At most 10
// redirects are followed; the eleventh is the client's "too many redirects".
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <optional>
#include <string>

namespace palmshore {

struct HttpGetEnd {
    CURLcode code = CURLE_OK;             // the last transfer's result
    std::optional<std::string> refused;   // set when an address was refused: nothing was sent to it
};

// `deadline`, when given, bounds the whole call, redirects included.
[[nodiscard]] HttpGetEnd http_get(CURL* handle, const std::string& address, curl_write_callback body, void* body_data,
                                  std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

}  // namespace palmshore

/*
 * Judges web addresses by letting the HTTP client's own URL parser split them, then sorting each
 * into one of three kinds: https, plain http to a loopback host, or anything else. kind_of does
 * the parsing and sorting. address_rule_for applies it to the conversation's origin, and
 * is_allowed_address applies it to each later address under the rule that origin gave. An address
 * curl cannot parse, or one with a scheme other than http or https, always falls to the refused
 * kind.
 */
#include "download/web_address.h"

#include <curl/curl.h>

#include <charconv>
#include <memory>
#include <optional>

#include <fmt/format.h>

namespace palmshore {
namespace {

// Lets unique_ptr release both the parsed URL handle and the strings curl_url_get allocates, each
// with its own curl function.
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
    void operator()(char* text) const { curl_free(text); }
};

// One part of the address as the HTTP client itself reads it, so that the judgement and the
// request can never disagree about the host.
std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
    char* raw = nullptr;
    // A missing part or a failed read gives nothing, which kind_of treats as a refused address.
    if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || raw == nullptr) return std::nullopt;
    std::unique_ptr<char, UrlDeleter> text(raw);
    return std::string(text.get());
}

std::string lower_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// 127.0.0.0/8 written as four decimal numbers, the form the client normalises every IPv4 host to.
bool is_loopback_ipv4(std::string_view host) {
    int parts = 0;
    while (true) {
        unsigned value = 0;
        auto [end, error] = std::from_chars(host.data(), host.data() + host.size(), value);
        if (error != std::errc() || end == host.data() || value > 255) return false;
        if (parts == 0 && value != 127) return false;
        ++parts;
        host.remove_prefix(static_cast<std::size_t>(end - host.data()));
        if (host.empty()) return parts == 4;
        if (host.front() != '.' || parts == 4) return false;
        host.remove_prefix(1);
    }
}

bool is_loopback_host(const std::string& host) {
    return host == "localhost" || host == "[::1]" || is_loopback_ipv4(host);
}

enum class Kind { https, local_http, other };

Kind kind_of(std::string_view address) {
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url) return Kind::other;
    const std::string text(address);
    if (text.find('\0') != std::string::npos) return Kind::other;  // the client would read less than was judged
    if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return Kind::other;
    auto scheme = url_part(url.get(), CURLUPART_SCHEME);
    if (!scheme) return Kind::other;
    if (lower_ascii(*scheme) == "https") return Kind::https;
    if (lower_ascii(*scheme) != "http") return Kind::other;
    auto host = url_part(url.get(), CURLUPART_HOST);
    // The host is lowered too, so "LocalHost" matches; curl gives an IPv6 host inside brackets,
    // hence the "[::1]" comparison.
    return host && is_loopback_host(lower_ascii(*host)) ? Kind::local_http : Kind::other;
}

}  // namespace

AddressRule address_rule_for(std::string_view origin) {
    return kind_of(origin) == Kind::local_http ? AddressRule::local_http_too : AddressRule::https_only;
}

bool is_allowed_address(std::string_view address, AddressRule rule) {
    switch (kind_of(address)) {
        case Kind::https: return true;
        case Kind::local_http: return rule == AddressRule::local_http_too;
        case Kind::other: return false;
    }
    // Reached only for a value outside the enum's three.
    return false;
}

std::string refused_address_message(std::string_view address) {
    return fmt::format("{} is not an https address; the launcher fetches over plain http only from this computer, "
                       "and only when the release service is asked there too.",
                       address);
}

}  // namespace palmshore

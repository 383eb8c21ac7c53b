// Which addresses the launcher fetches from. Everything it downloads can end up running on the
// user's PC, so it travels over https. Plain http is allowed only to this computer itself
// (127.0.0.0/8, ::1, localhost, also in the numeric forms the HTTP client reads as those), and
// only in a conversation that started there by the user's choice: the release service's address
// (PALMSHORE_RELEASES_API, PALMSHORE_RELEASES) or a pinned address that is itself plain http on
// this computer, as the tests' servers and a developer's own are. Otherwise a hostile release host
// could name, or redirect to, a service on the user's own computer and make every launcher send
// requests to it.
//
// Every address is judged: the release service's, each asset's, and every redirect (http_get
// follows redirects itself for that reason).
#pragma once

#include <string>
#include <string_view>

namespace palmshore {

enum class AddressRule {
    https_only,
    local_http_too,  // plain http to this computer is allowed as well
};

// local_http_too when `origin`, the address the conversation starts from, is itself plain http
// to this computer; https_only for every other address.
AddressRule address_rule_for(std::string_view origin);

// True for an https address, and under local_http_too for an http address whose host is this
// computer. Anything the HTTP client would read differently, or cannot read, is refused.
bool is_allowed_address(std::string_view address, AddressRule rule);

// The message that ends an attempt on a refused address; it names the address.
std::string refused_address_message(std::string_view address);

}  // namespace palmshore

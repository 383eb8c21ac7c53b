// Which addresses the launcher fetches from. Everything it downloads can end up running on the
// user's PC, so it travels over https; plain http is allowed only to this computer itself
// (127.0.0.0/8, ::1, localhost), where no one else is on the way: the tests' servers and a
// developer's own.
//
// Every address is judged: the release service's, each asset's, PALMSHORE_RELEASES_API,
// PALMSHORE_RELEASES and every redirect (http_get follows redirects itself for that reason).
#pragma once

#include <string>
#include <string_view>

namespace palmshore {

// True for an https address, and for an http address whose host is this computer. Anything the
// HTTP client would read differently, or cannot read, is refused.
bool is_allowed_address(std::string_view address);

// The message that ends an attempt on a refused address; it names the address.
std::string refused_address_message(std::string_view address);

}  // namespace palmshore

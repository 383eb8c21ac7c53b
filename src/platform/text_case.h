// Case folding of names the way Unicode defines it, for matching file names that a build
// produced whatever case they came out in.
#pragma once

#include <string>
#include <string_view>

namespace palmshore::platform {

// The full Unicode lower-case mapping of UTF-8 text (one character may become several: U+0130
// gives "i" and a combining dot; a final capital sigma gives the final form). Bytes that are not
// valid UTF-8 become U+FFFD first.
std::string lower_case(std::string_view text);

}  // namespace palmshore::platform

#pragma once

#include <string_view>

namespace palmshore {

// The usage text, ending with a line end.
std::string_view usage_text();

}  // namespace palmshore

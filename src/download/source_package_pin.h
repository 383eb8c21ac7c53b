// The source package's pin as compiled into this program: the digest and size that the release
// build sets (empty digest: a development build). These two functions are alone in their file so
// that a test build of the launcher can link its own pin in their place.
#pragma once

#include <string_view>

namespace palmshore {

std::string_view compiled_source_sha256();
std::string_view compiled_source_size();

}  // namespace palmshore

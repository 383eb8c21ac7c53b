/*
 * Hands out the build configuration's source digest and size as unparsed text.
 */
#include "download/source_package_pin.h"

#include "build_config.h"

namespace palmshore {

std::string_view compiled_source_sha256() { return build_config::source_sha256; }
std::string_view compiled_source_size() { return build_config::source_size; }

}  // namespace palmshore

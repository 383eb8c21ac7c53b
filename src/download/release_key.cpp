/*
 * Returns the release key text that build_config carries.
 */
#include "download/release_key.h"

#include "build_config.h"

namespace palmshore {

std::string_view compiled_release_public_key() { return build_config::release_public_key; }

}  // namespace palmshore

// The release key as compiled into this program: the base64 line of the minisign public key that
// signs the releases (PALMSHORE_RELEASE_PUBLIC_KEY), empty in a development build, which then
// trusts unsigned updates. The function is alone in its file so that a test build of the launcher
// can link its own key in its place.
#pragma once

#include <string_view>

namespace palmshore {

std::string_view compiled_release_public_key();

}  // namespace palmshore

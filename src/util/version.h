#pragma once

namespace palmshore {

// The launcher's own version: printed in messages, stored as the version that built the game,
// compared with published releases and sent in the release service's user agent.
inline constexpr const char* launcher_version = "0.1.0";

}  // namespace palmshore

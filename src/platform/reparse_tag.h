// Which Windows reparse points are links. Kept apart from the Windows side so that the rule can be
// checked on every system.
#pragma once

#include <cstdint>

namespace palmshore::platform {

// The tags from the Windows SDK's winnt.h, for the systems that lack that header.
inline constexpr std::uint32_t reparse_tag_symlink = 0xA000000C;
inline constexpr std::uint32_t reparse_tag_mount_point = 0xA0000003;  // junctions and mounted volumes

// Only symbolic links and junctions point somewhere else. Every other reparse point (a cloud
// file not yet downloaded, a deduplicated file, an app execution alias) is the ordinary file or
// folder it appears as: copied and deleted like one, its content entered.
constexpr bool reparse_tag_is_link(std::uint32_t tag) {
    return tag == reparse_tag_symlink || tag == reparse_tag_mount_point;
}

}  // namespace palmshore::platform

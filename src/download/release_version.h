// Release versions: the numeric triple that decides whether a published release is newer.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace palmshore {

struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;

    auto operator<=>(const Version&) const = default;
};

// "v1.2.3" gives 1.2.3, "1.2" gives 1.2.0, "1.2.3-beta" gives 1.2.3, "1.2-rc1" gives 1.2.0.
// White space around the text and every leading "v" are ignored; the pieces are split at ".",
// "+" and "-". Major and minor must be numbers; a patch that is not a number counts as 0.
// "1" and "latest" give nothing.
std::optional<Version> parse_version(std::string_view text);

}  // namespace palmshore

/*
 * Holds a table of one known disc, with its ID, title, region, build_config's known_dol_sha256 and
 * a region key.
 */
#include <array>

#include "build_config.h"
#include "disc/check_disc.h"

namespace palmshore::disc {

std::span<const KnownDisc> known_discs() {
    static constexpr std::array<KnownDisc, 1> table{{
        {"RTQP4K", "Marooned Isle", "Europe (PAL)", build_config::known_dol_sha256, "disc.region.europe_pal"},
    }};
    return table;
}

}  // namespace palmshore::disc

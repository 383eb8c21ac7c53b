/*
 * Prints the version the release service reports as newest next to this launcher's own version;
 * the command succeeds whether or not anything could be read.
 */
#include "cli/commands.h"

#include <fmt/format.h>

#include "cli/output.h"
#include "download/release_client.h"
#include "util/version.h"

namespace palmshore {

Status run_check_update(const CommandContext&) {
    // An empty result takes the else branch, whose message allows for either cause.
    if (auto release = latest_release(15)) {
        print_out(fmt::format("Version {} is available (this is {}).\n", release_version_text(*release),
                              launcher_version));
    } else {
        print_out(fmt::format("Version {} is the newest one (or the releases could not be read).\n",
                              launcher_version));
    }
    return {};
}

}  // namespace palmshore

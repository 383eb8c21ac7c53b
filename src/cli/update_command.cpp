/*
 * Checks for a newer release within 15 seconds, installs it in place of this launcher and prints
 * the new executable's path.
 */
#include "cli/commands.h"

#include <fmt/format.h>

#include "cli/output.h"
#include "download/release_client.h"
#include "download/self_update.h"
#include "util/path_text.h"
#include "util/version.h"

namespace palmshore {

Status run_update(const CommandContext& context) {
    auto release = latest_release(15);
    // An unreadable release list cannot be told apart from no newer release, so both end in
    // success.
    if (!release) {
        print_out(fmt::format("Version {} is the newest one (or the releases could not be read).\n",
                              launcher_version));
        return {};
    }
    const CancelFlag never_cancelled{false};
    auto updated = self_update(*release, context.home, never_cancelled, {});
    if (!updated) return fail(updated.error());
    print_out(fmt::format("Updated to {}: {}\n", release_version_text(*release), path_text(updated->executable)));
    return {};
}

}  // namespace palmshore

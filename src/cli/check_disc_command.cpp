#include "cli/commands.h"

namespace palmshore {

Status run_check_disc(const CommandContext& context) {
    if (context.arguments.empty()) return fail("check-disc needs an image path");
    return fail(not_in_this_build("check-disc"));
}

}  // namespace palmshore

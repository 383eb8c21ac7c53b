#include "cli/commands.h"

namespace palmshore {

Status run_extract(const CommandContext& context) {
    if (context.arguments.size() != 2) return fail("extract needs an image path and a destination folder");
    return fail(not_in_this_build("extract"));
}

}  // namespace palmshore

#include "cli/commands.h"

namespace palmshore {

Status run_fetch(const CommandContext&) {
    return fail(not_in_this_build("fetch"));
}

}  // namespace palmshore

#include "cli/commands.h"

namespace palmshore {

Status run_check_update(const CommandContext&) {
    return fail(not_in_this_build("check-update"));
}

}  // namespace palmshore

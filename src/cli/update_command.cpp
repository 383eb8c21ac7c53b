#include "cli/commands.h"

namespace palmshore {

Status run_update(const CommandContext&) {
    return fail(not_in_this_build("update"));
}

}  // namespace palmshore

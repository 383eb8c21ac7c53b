#include "cli/commands.h"

namespace palmshore {

Status run_check_pc(const CommandContext&) {
    return fail(not_in_this_build("check-pc"));
}

}  // namespace palmshore

#include "cli/commands.h"

namespace palmshore {

Status run_play(const CommandContext&) {
    return fail(not_in_this_build("play"));
}

}  // namespace palmshore

#include "cli/commands.h"

namespace palmshore {

Status run_install(const CommandContext& context) {
    if (context.arguments.empty()) return fail("install needs an image path");
    if (context.source.kind == SourceDecision::Kind::None)
        return fail("The source package (runtime/, translator/, projects/lagoon/) was not found; pass --workspace.");
    return fail(not_in_this_build("install"));
}

}  // namespace palmshore

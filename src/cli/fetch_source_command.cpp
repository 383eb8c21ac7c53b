#include "cli/commands.h"

#include "download/source_checkout.h"

namespace palmshore {

Status run_fetch_source(const CommandContext& context) {
    if (is_development_build() || context.source.kind == SourceDecision::Kind::None)
        return fail("This is a development build: it builds from a checkout, not from a release.");
    return fail(not_in_this_build("fetch-source"));
}

}  // namespace palmshore

/*
 * Fetches the source of this launcher version into the home's source folder and prints where it
 * landed; a development build, or a source decision of None, is refused before anything is
 * fetched.
 */
#include "cli/commands.h"

#include <fmt/format.h>

#include "cli/output.h"
#include "download/source_checkout.h"
#include "download/source_package.h"
#include "util/path_text.h"
#include "util/version.h"

namespace palmshore {

Status run_fetch_source(const CommandContext& context) {
    if (is_development_build() || context.source.kind == SourceDecision::Kind::None)
        return fail("This is a development build: it builds from a checkout, not from a release.");
    const CancelFlag never_cancelled{false};
    // Nothing sets the cancel flag, since the command offers no way to stop; each message is
    // printed on its own line.
    auto fetched = fetch_source(context.home, never_cancelled,
                                [](std::string_view message) { print_out(fmt::format("{}\n", message)); });
    if (!fetched) return fail(fetched.error());
    print_out(fmt::format("Source for version {} in {}\n", launcher_version, path_text(source_folder(context.home))));
    return {};
}

}  // namespace palmshore

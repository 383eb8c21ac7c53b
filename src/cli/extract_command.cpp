#include <chrono>
#include <system_error>

#include <fmt/format.h>

#include "cli/commands.h"
#include "cli/output.h"
#include "disc/extract.h"
#include "platform/folders.h"
#include "util/file_ops.h"
#include "util/path_text.h"

namespace palmshore {
namespace {

// The command writes straight into DIR, so DIR must not exist yet. Anything there, even a
// dangling link, would be mixed with or written through; a path whose existence cannot be told
// (no search permission, a name too long, a link loop) cannot be created either, and the
// system's reason says why.
Status check_destination(const std::filesystem::path& dir, const std::string& given) {
    auto kind = platform::entry_kind(dir);
    if (!kind) return fail(cannot("create", dir, kind.error()));
    if (*kind == platform::EntryKind::missing) return {};
    return fail(fmt::format("{} already exists", given));
}

}  // namespace

Status run_extract(const CommandContext& context) {
    // An empty DIR would put sys/ and files/ into the current folder.
    if (context.arguments.size() != 2 || context.arguments[0].empty() || context.arguments[1].empty())
        return fail("extract needs an image path and a destination folder");
    std::filesystem::path image = text_path(context.arguments[0]);
    std::filesystem::path dir = text_path(context.arguments[1]);
    if (auto usable = check_destination(dir, context.arguments[1]); !usable) return usable;

    auto start = std::chrono::steady_clock::now();
    CancelFlag never_set{false};
    disc::ConsoleProgress progress(print_err);
    auto note = [](std::string_view line) {
        end_progress_line();
        print_err(fmt::format("{}\n", line));
    };
    if (auto extracted = disc::extract_game_data(image, dir, std::ref(progress), never_set, note); !extracted)
        return extracted;
    std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    print_err(fmt::format("\rextracted in {:.1f} s -> {}\n", seconds.count(), context.arguments[1]));
    return {};
}

}  // namespace palmshore

#include <chrono>
#include <system_error>

#include <fmt/format.h>

#include "cli/commands.h"
#include "cli/output.h"
#include "disc/extract.h"
#include "util/path_text.h"

namespace palmshore {

Status run_extract(const CommandContext& context) {
    if (context.arguments.size() != 2) return fail("extract needs an image path and a destination folder");
    std::filesystem::path image = text_path(context.arguments[0]);
    std::filesystem::path dir = text_path(context.arguments[1]);
    // Anything at DIR, even a dangling link, would be mixed with or written through.
    std::error_code error;
    if (std::filesystem::symlink_status(dir, error).type() != std::filesystem::file_type::not_found)
        return fail(fmt::format("{} already exists", context.arguments[1]));

    auto start = std::chrono::steady_clock::now();
    CancelFlag never_set{false};
    disc::ConsoleProgress progress(print_err);
    if (auto extracted = disc::extract_game_data(image, dir, std::ref(progress), never_set); !extracted)
        return extracted;
    std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    print_err(fmt::format("\rextracted in {:.1f} s -> {}\n", seconds.count(), context.arguments[1]));
    return {};
}

}  // namespace palmshore

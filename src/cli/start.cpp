#include "cli/start.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "build_config.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "cli/play_start.h"
#include "cli/usage.h"
#include "download/self_update.h"
#include "download/source_checkout.h"
#include "gui/window.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/folders.h"
#include "util/file_ops.h"
#include "util/path_text.h"
#include "util/version.h"

namespace palmshore {
namespace fs = std::filesystem;

namespace {

// A lone argument opens the window with that disc image when it names something that exists and
// is not a folder (links followed); anything else is taken as a command.
bool names_a_file(const std::string& argument) {
    auto kind = platform::target_kind(text_path(argument));
    return kind && *kind != platform::EntryKind::missing && *kind != platform::EntryKind::folder;
}

int open_window(const LaunchOptions& options, const std::vector<std::string>& arguments, const Home& home,
                const SourceDecision& source, std::optional<fs::path> image) {
    // The old launchers that earlier self-updates renamed aside could not delete themselves while
    // they ran; one still running stays until a later start.
    if (auto program = platform::own_executable_path()) remove_old_executables(*program);
    std::optional<Release> release;
    if (options.play) {
        PlayStart tried = play_without_window(home);
        if (tried.started) return 0;
        release = std::move(tried.release);
    }
    WindowStart start{.home = home,
                      .source = source,
                      .dev_toolchain = options.dev_toolchain,
                      .updated = options.updated,
                      .image = std::move(image),
                      .release = std::move(release),
                      .arguments = arguments};
    auto shown = run_window(std::move(start));
    if (!shown) {
        std::string message = fmt::format("The launcher window could not open: {}", shown.error());
        // On the console as well: without any display there is no message box either.
        print_err(message + "\n");
        (void)show_error_box(message);
        return 1;
    }
    // Workers still reading a disc or asking the release service are not waited for: the process
    // ends here, before anything is torn down under them.
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace

SourceDecision decide_source(const LaunchOptions& options, const Home& home) {
    if (options.workspace || is_development_build()) {
        std::optional<fs::path> workspace;
        if (options.workspace) workspace = text_path(*options.workspace);
        if (auto checkout = find_checkout(workspace)) return {SourceDecision::Kind::Checkout, *checkout};
        return {};
    }
    return {SourceDecision::Kind::Package, home.path / home_names::source};
}

int run_launcher(const std::vector<std::string>& arguments) {
    auto parsed = parse_arguments(arguments);
    if (!parsed) {
        platform::attach_parent_console();
        print_err(fmt::format("{}\n\n{}\n", parsed.error(), usage_text()));
        return 2;
    }
    const LaunchOptions& options = *parsed;
    // Like help, it answers whatever else the line holds, and touches no data folder.
    if (options.version) {
        platform::attach_parent_console();
        print_out(fmt::format("Palmshore Native launcher {}\n", launcher_version));
        return 0;
    }
    const Home home = resolve_home(options.home, options.portable);
    const SourceDecision source = decide_source(options, home);

    if (options.arguments.empty()) return open_window(options, arguments, home, source, std::nullopt);
    if (options.arguments.size() == 1 && names_a_file(options.arguments[0]))
        return open_window(options, arguments, home, source, text_path(options.arguments[0]));

    platform::attach_parent_console();
    const std::string& name = options.arguments[0];
    const Command* command = find_command(name);
    if (command == nullptr) {
        print_err(fmt::format("error: Unknown command {}\n\n{}\n", name, usage_text()));
        return 1;
    }
    CommandContext context{options, home, source, std::span(options.arguments).subspan(1)};
    if (auto done = command->run(context); !done) {
        end_progress_line();
        print_err(fmt::format("error: {}\n", done.error()));
        return 1;
    }
    return 0;
}

}  // namespace palmshore

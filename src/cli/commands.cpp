/*
 * Maps a command word to its handler through one fixed table, and holds the help command and the
 * message for commands a build leaves out.
 */
#include "cli/commands.h"

#include <array>

#include <fmt/format.h>

#include "cli/output.h"
#include "cli/usage.h"

namespace palmshore {

const Command* find_command(std::string_view name) {
    static constexpr std::array<Command, 10> table{{
        {"help", run_help},
        {"check-disc", run_check_disc},
        {"check-pc", run_check_pc},
        {"fetch", run_fetch},
        {"extract", run_extract},
        {"install", run_install},
        {"play", run_play},
        {"check-update", run_check_update},
        {"update", run_update},
        {"fetch-source", run_fetch_source},
    }};
    // A linear search with exact, case-sensitive comparison; the returned pointer points into the
    // static table, so it stays valid, and an unknown name gives nullptr.
    for (const Command& command : table)
        if (command.name == name) return &command;
    return nullptr;
}

std::string not_in_this_build(std::string_view command) {
    return fmt::format("The command {} is not available in this build of the launcher.", command);
}

Status run_help(const CommandContext&) {
    print_out(fmt::format("{}\n", usage_text()));
    return {};
}

}  // namespace palmshore

// The console commands: one table drives dispatch; each command is a thin driver over the
// subsystem that does the work and lives in its own file.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "cli/options.h"
#include "data_folder/home.h"
#include "data_folder/source_decision.h"
#include "util/result.h"

namespace palmshore {

struct CommandContext {
    const LaunchOptions& options;
    Home home;
    SourceDecision source;
    std::span<const std::string> arguments;  // the words after the command's name
};

using CommandHandler = Status (*)(const CommandContext&);

struct Command {
    std::string_view name;
    CommandHandler run;
};

// Every command, in the order of the usage text; nothing when the name is not a command.
const Command* find_command(std::string_view name);

// The message of a command whose subsystem this build does not include yet.
std::string not_in_this_build(std::string_view command);

Status run_help(const CommandContext&);
Status run_check_disc(const CommandContext&);
Status run_check_pc(const CommandContext&);
Status run_fetch(const CommandContext&);
Status run_extract(const CommandContext&);
Status run_install(const CommandContext&);
Status run_play(const CommandContext&);
Status run_check_update(const CommandContext&);
Status run_update(const CommandContext&);
Status run_fetch_source(const CommandContext&);

}  // namespace palmshore

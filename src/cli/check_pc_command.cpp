#include "cli/commands.h"
#include "cli/output.h"
#include "system_check/check_pc.h"
#include "system_check/pc_report_text.h"

namespace palmshore {
namespace {

// The console form of the PC check, with no extra bytes: a command knows of no disc.
void print_pc_report(const Home& home) { print_out(pc_report_text(check_pc(home, 0))); }

}  // namespace

// The statuses are for the reader: the command succeeds whatever they say.
Status run_check_pc(const CommandContext& context) {
    print_pc_report(context.home);
    return {};
}

}  // namespace palmshore

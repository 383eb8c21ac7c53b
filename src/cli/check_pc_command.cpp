#include "cli/commands.h"
#include "cli/output.h"
#include "system_check/check_pc.h"
#include "system_check/pc_report_text.h"

namespace palmshore {

// The console form of the PC check. The statuses are for the reader: the command succeeds
// whatever they say.
void print_pc_report(const Home& home) { print_out(pc_report_text(check_pc(home, 0))); }

Status run_check_pc(const CommandContext& context) {
    print_pc_report(context.home);
    return {};
}

}  // namespace palmshore

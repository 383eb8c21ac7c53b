#include <exception>

#include <fmt/format.h>

#include "cli/output.h"
#include "cli/start.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/job.h"

int main(int argc, char** argv) {
    palmshore::platform::survive_closed_output();
    palmshore::platform::join_launcher_job();
    try {
        return palmshore::run_launcher(palmshore::platform::process_arguments(argc, argv));
    } catch (const std::exception& error) {
        // Only a programming fault or memory exhaustion gets here; still tell the user something.
        palmshore::end_progress_line();
        palmshore::print_err(fmt::format("error: {}\n", error.what()));
        return 1;
    }
}

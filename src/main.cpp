#include <exception>

#include <fmt/format.h>

#include "cli/output.h"
#include "cli/start.h"
#include "download/http_client.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/job.h"
#include "platform/process_start.h"

int main(int argc, char** argv) {
    palmshore::platform::secure_process_start();
    palmshore::platform::survive_closed_output();
    // Before any thread exists: the window's release check and the build's downloads run on
    // threads of their own.
    palmshore::start_http_client();
    palmshore::platform::join_launcher_job();
    try {
        return palmshore::run_launcher(palmshore::platform::process_arguments(argc, argv));
    } catch (const std::exception& error) {
        // Only a programming fault or memory exhaustion gets here; still tell the user something,
        // also when the fault came before a command attached the console (a second attach does
        // nothing).
        palmshore::platform::attach_parent_console();
        palmshore::end_progress_line();
        palmshore::print_err(fmt::format("error: {}\n", error.what()));
        return 1;
    }
}

// POSIX side of platform/desktop.h: GNOME's enable-animations, asked of gsettings, GNOME's own
// command-line reader of its settings (it answers from whichever back end the session uses), so
// that the window needs no settings library.
#include <chrono>
#include <string>

#include "platform/child_output.h"
#include "platform/desktop.h"
#include "platform/program_search.h"

namespace palmshore::platform {

bool desktop_animations_enabled() {
    for (const std::filesystem::path& folder : path_folders()) {
        const std::filesystem::path program = folder / "gsettings";
        std::error_code error;
        if (!std::filesystem::is_regular_file(program, error)) continue;
        const std::string arguments[] = {"get", "org.gnome.desktop.interface", "enable-animations"};
        // A session bus that does not answer must not keep the window from opening.
        OutputLimits limits;
        limits.time_limit = std::chrono::milliseconds(1500);
        limits.max_bytes = 256;
        auto output = run_for_output(program, arguments, limits);
        if (!output) return true;
        return output->rfind("false", 0) != 0;
    }
    return true;
}

}  // namespace palmshore::platform

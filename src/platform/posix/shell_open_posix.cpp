// POSIX side of platform/shell_open.h: xdg-open, the freedesktop way to hand something to the
// user's preferred program.
#include "platform/shell_open.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>
#include <vector>

extern char** environ;

namespace palmshore::platform {
namespace {

// `search`: look the program up on the PATH. Gives the system's reason when it cannot start.
std::error_code spawn(const std::string& program, std::vector<std::string> arguments, bool search) {
    std::vector<std::string> words{program};
    words.insert(words.end(), std::make_move_iterator(arguments.begin()), std::make_move_iterator(arguments.end()));
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    if (int error = posix_spawnattr_init(&attributes); error != 0) return {error, std::generic_category()};
    // Its own session: the program must not share the launcher's terminal or its signals.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t child = 0;
    int error = search ? posix_spawnp(&child, program.c_str(), nullptr, &attributes, argv.data(), environ)
                       : posix_spawn(&child, program.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return {error, std::generic_category()};
    // Reaped in the background so that it leaves no zombie, without holding up the window.
    std::thread([child] {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

}  // namespace

void open_folder(const std::filesystem::path& folder) { (void)spawn("xdg-open", {folder.string()}, true); }

void open_web_link(const std::string& address) { (void)spawn("xdg-open", {address}, true); }

std::error_code start_detached(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    return spawn(program.string(), arguments, false);
}

}  // namespace palmshore::platform

// Stands in for the launcher in the tests that kill it: the launcher has no command yet that
// runs build tools. It starts as the launcher does (the job first), starts the game when a home
// is given, then runs one build tool (child_fixture with the given actions) through run_logged.
//
// Usage: launcher_standin [--home DIR] ACTION...
#include <cstdio>
#include <string>
#include <vector>

#include "pipeline/game_launch.h"
#include "pipeline/run_logged.h"
#include "platform/job.h"

int main(int argc, char** argv) {
    using namespace palmshore;
    platform::join_launcher_job();
    std::vector<std::string> actions(argv + 1, argv + argc);
    if (actions.size() >= 2 && actions[0] == "--home") {
        if (auto started = play_game(Home{actions[1], false}); !started) {
            std::fprintf(stderr, "error: %s\n", started.error().c_str());
            return 3;
        }
        actions.erase(actions.begin(), actions.begin() + 2);
    }
    BuildProgress record;
    ProgressReporter progress(record, nullptr);
    RunLog log;
    CancelFlag cancel{false};
    auto done = run_logged(platform::ChildCommand{CHILD_FIXTURE, actions, {}, {}}, log, progress, cancel);
    std::fprintf(stderr, "%s\n", done ? "done" : done.error().c_str());
    return done ? 0 : 1;
}

#include "pipeline/run_logged.h"

#include <array>
#include <chrono>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "pipeline/line_channel.h"
#include "pipeline/output_lines.h"
#include "pipeline/start_failure.h"
#include "pipeline/step_count.h"
#include "platform/child_process.h"
#include "platform/start_blocker.h"
#include "util/path_text.h"
#include "util/utf8_text.h"

namespace palmshore {
namespace {

using namespace std::chrono_literals;

constexpr auto poll_interval = 100ms;
constexpr std::size_t read_buffer_bytes = 8 * 1024;

std::string file_name_of(std::string_view display) {
    const auto slash = display.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? display : display.substr(slash + 1));
}

void read_lines(platform::PipeReader pipe, LineChannel& channel) {
    std::array<char, read_buffer_bytes> buffer;
    try {
        LineSplitter splitter;
        for (;;) {
            LineChannel::Batch lines;
            auto got = pipe.read(buffer);
            // A read error ends this pipe like its end does; the other pipe and the run go on.
            if (!got || *got == 0) {
                splitter.finish(lines);
                if (!lines.empty()) channel.send(std::move(lines));
                break;
            }
            splitter.feed(std::string_view(buffer.data(), *got), lines);
            if (!lines.empty() && !channel.send(std::move(lines))) break;
        }
    } catch (const std::exception&) {
        // Out of memory: the rest of this output is read and dropped, so the child, which would
        // wait on a full pipe, can still finish.
        for (auto got = pipe.read(buffer); got && *got > 0; got = pipe.read(buffer)) {
        }
    }
    channel.sender_done();
}

// The two reader threads of one child. Leaving early (an exception in the worker) ends the
// child's tree first, so the readers see the end of their pipes and can be joined.
class Readers {
public:
    Readers(platform::ChildProcess& child, LineChannel& channel) : child_(child), channel_(channel) {
        threads_[0] = std::thread(read_lines, child.take_output(), std::ref(channel));
        try {
            threads_[1] = std::thread(read_lines, child.take_errors(), std::ref(channel));
        } catch (...) {
            channel.sender_done();
            stop();
            throw;
        }
    }
    Readers(const Readers&) = delete;
    Readers& operator=(const Readers&) = delete;
    ~Readers() { stop(); }

    void join() {
        for (std::thread& thread : threads_)
            if (thread.joinable()) thread.join();
    }

private:
    void stop() {
        if (!threads_[0].joinable() && !threads_[1].joinable()) return;
        (void)platform::kill_process_tree(child_);
        channel_.close_receiving_end();
        join();
    }

    platform::ChildProcess& child_;
    LineChannel& channel_;
    std::array<std::thread, 2> threads_;
};

void report_steps(const StepCount& steps, ProgressReporter& progress) {
    progress.set_progress(steps.done, steps.total, fmt::format("{} of {} steps", steps.done, steps.total));
}

Status run_child(const platform::ChildCommand& command, RunLog& log, ProgressReporter& progress,
                 const CancelFlag& cancel, bool with_steps) {
    const std::string display = valid_utf8(path_text(command.program));
    std::string argument_text;
    for (const std::string& argument : command.arguments) {
        if (!argument_text.empty()) argument_text += ' ';
        append_valid_utf8(argument_text, argument);
    }
    log.write(fmt::format("> {} {}\n", display, argument_text));

    auto child = platform::ChildProcess::start(command);
    if (!child) {
        log.flush();
        std::string reason = child.error().reason.message();
        if (child.error().in_working_dir)
            reason = fmt::format("{} (working folder {})", reason, valid_utf8(path_text(command.working_dir)));
        return fail(cannot_start_message(display, reason, platform::start_blocker(child.error().reason)));
    }

    bool killed = false;
    auto check_cancel = [&] {
        if (killed || !is_cancelled(cancel)) return;
        (void)platform::kill_process_tree(*child);
        killed = true;
    };

    LineChannel channel(2);
    Readers readers(*child, channel);
    LineChannel::Batch batch;
    for (;;) {
        const auto received = channel.receive(batch, poll_interval);
        if (received == LineChannel::Received::Closed) break;
        if (received == LineChannel::Received::TimedOut) {
            // A silent step (a long link) still shows its latest lines in the log file.
            log.flush();
            check_cancel();
            continue;
        }
        // The lines go to the record together, except that a status line's progress follows
        // the lines before it and the line itself.
        std::size_t pushed = 0;
        for (std::size_t i = 0; i < batch.size(); ++i) {
            log.write(batch[i]);
            log.write("\n");
            if (const auto steps = with_steps ? parse_step_count(batch[i]) : std::nullopt) {
                progress.push_log_lines(std::span(batch).subspan(pushed, i + 1 - pushed));
                pushed = i + 1;
                report_steps(*steps, progress);
            }
            check_cancel();
        }
        progress.push_log_lines(std::span(batch).subspan(pushed));
        batch.clear();
    }
    readers.join();
    log.flush();

    // A program that closed its output may still run; the cancel flag stays watched meanwhile.
    std::optional<std::int32_t> exit_code;
    while (!exit_code) {
        auto waited = child->wait_for(poll_interval);
        if (!waited) return fail(fmt::format("{}: {}", display, waited.error().message()));
        exit_code = *waited;
        if (!exit_code) check_cancel();
    }
    if (killed) return fail(cancelled_message);
    if (*exit_code != 0) return fail(fmt::format("{} failed (exit code {}).", file_name_of(display), *exit_code));
    return {};
}

}  // namespace

Status run_logged(const platform::ChildCommand& command, RunLog& log, ProgressReporter& progress,
                  const CancelFlag& cancel) {
    return run_child(command, log, progress, cancel, false);
}

Status run_logged_with_steps(const platform::ChildCommand& command, RunLog& log, ProgressReporter& progress,
                             const CancelFlag& cancel) {
    return run_child(command, log, progress, cancel, true);
}

}  // namespace palmshore

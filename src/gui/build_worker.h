// The thread that runs one build for the window, and the wake that outlives no window.
//
// A BuildWorker runs run_pipeline on a thread of its own; the record and the cancel flag are
// shared with the window, so the thread never touches the LauncherApp. Destroying the worker
// (the window closing, the app model going away) sets the cancel flag and waits for the thread:
// the pipeline stops at its next check and ends every tool it started, so no build keeps writing
// into the home, and nothing the thread refers to is freed under it.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "pipeline/build_progress.h"
#include "pipeline/build_request.h"
#include "util/cancel.h"

namespace palmshore {

// A wake function that can be switched off: workers that outlive the window hold a copy and call
// it after the window (and whatever its wake function refers to) is gone. close() waits for a
// wake in progress and makes every later one do nothing.
class WakeGate {
public:
    explicit WakeGate(std::function<void()> wake) : wake_(std::move(wake)) {}
    void wake();
    void close();

private:
    std::mutex mutex_;
    std::function<void()> wake_;
};

// The gate's wake as a plain function that any thread may keep and call.
std::function<void()> gated_wake(const std::shared_ptr<WakeGate>& gate);

class BuildWorker {
public:
    // Starts the thread at once; `repaint` is called after every change of the record.
    BuildWorker(BuildRequest request, std::shared_ptr<BuildProgress> progress, std::shared_ptr<CancelFlag> cancel,
                std::function<void()> repaint);
    ~BuildWorker();
    BuildWorker(const BuildWorker&) = delete;
    BuildWorker& operator=(const BuildWorker&) = delete;

private:
    std::shared_ptr<CancelFlag> cancel_;
    std::thread thread_;
};

}  // namespace palmshore

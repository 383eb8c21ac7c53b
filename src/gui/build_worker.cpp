#include "gui/build_worker.h"

#include "pipeline/run_pipeline.h"

namespace palmshore {

void WakeGate::wake() {
    std::lock_guard lock(mutex_);
    if (wake_) wake_();
}

void WakeGate::close() {
    std::lock_guard lock(mutex_);
    wake_ = nullptr;
}

std::function<void()> gated_wake(const std::shared_ptr<WakeGate>& gate) {
    return [gate] { gate->wake(); };
}

BuildWorker::BuildWorker(BuildRequest request, std::shared_ptr<BuildProgress> progress,
                         std::shared_ptr<CancelFlag> cancel, std::function<void()> repaint)
    : cancel_(cancel) {
    // The thread owns copies of everything it reads: the request, and shared ownership of the
    // record and the flag.
    thread_ = std::thread([request = std::move(request), progress = std::move(progress), cancel = std::move(cancel),
                           repaint = std::move(repaint)] { run_pipeline(request, *progress, *cancel, repaint); });
}

BuildWorker::~BuildWorker() {
    cancel_->store(true);
    if (thread_.joinable()) thread_.join();
}

}  // namespace palmshore

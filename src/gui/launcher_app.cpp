/*
 * Implements the launcher's screen model. The constructor loads the home's state and starts
 * detached threads for the disc read and, unless a release was handed in, the update check. Each
 * worker sends one message over its own channel and then calls the gated wake. begin_frame polls
 * every receiver and drops it once its message or its closing is seen. Transitions change the
 * screen only when their guards hold, and the build and self-update share their progress with the
 * UI thread through shared_ptr state.
 */
#include "gui/launcher_app.h"

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "download/self_update.h"
#include "download/source_package.h"
#include "gui/build_view.h"
#include "gui/texts.h"
#include "platform/folders.h"
#include "platform/shell_open.h"
#include "util/path_text.h"

namespace palmshore {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The two programs of a self-update: the new launcher gets the old one's command line without
// the flags that belong to this start, and learns that it was updated.
std::vector<std::string> restart_arguments(const std::vector<std::string>& arguments) {
    // Every occurrence of the two flags is dropped and one "--updated" is appended: {"--play",
    // "disc.iso", "--updated"} becomes {"disc.iso", "--updated"}.
    std::vector<std::string> kept;
    for (const std::string& argument : arguments)
        if (argument != "--play" && argument != "--updated") kept.push_back(argument);
    kept.push_back("--updated");
    return kept;
}

bool is_existing_file(const fs::path& path) {
    auto kind = platform::target_kind(path);
    return kind && *kind != platform::EntryKind::missing && *kind != platform::EntryKind::folder;
}

}  // namespace

int stepper_step(Screen screen) {
    switch (screen) {
        case Screen::Disc: return 0;
        case Screen::PcCheck: return 1;
        case Screen::BuildPlan:
        case Screen::Building: return 2;
        case Screen::Ready:
        case Screen::Installed: return 3;
    }
    return 0;
}

StepState step_state(int step, Screen screen) {
    // On BuildPlan the current step is 2, so steps 0 and 1 are Done, step 2 is Current and step 3
    // is Pending.
    int current = stepper_step(screen);
    if (step < current) return StepState::Done;
    return step == current ? StepState::Current : StepState::Pending;
}

LauncherApp::LauncherApp(WindowStart start, Wake wake)
    : home(std::move(start.home)),
      source(std::move(start.source)),
      dev_toolchain(start.dev_toolchain),
      updated(start.updated),
      arguments_(std::move(start.arguments)),
      check_pc_(std::move(start.check_pc)),
      wake_gate_(std::make_shared<WakeGate>(std::move(wake))),
      wake_(gated_wake(wake_gate_)) {
    state = load_state(home);
    const bool installed = installed_game_exists();

    // An image from the command line wins. The remembered one is used only while it is still an
    // existing file; otherwise no read starts and disc_result stays empty.
    std::optional<fs::path> image = std::move(start.image);
    if (!image && state.image) {
        fs::path remembered = text_path(*state.image);
        if (is_existing_file(remembered)) image = remembered;
    }
    if (image) start_disc_read(*image);

    // A handed-in release skips the check, so update_check stays empty and update_check_running()
    // is false from the start.
    if (start.release) {
        update_release = std::move(start.release);
    } else {
        auto [sender, receiver] = single_message_channel<std::optional<Release>>();
        update_check.emplace(std::move(receiver));
        std::thread([sender = std::move(sender), wake = wake_]() mutable {
            sender.send(latest_release(10));
            wake();
        }).detach();
    }

    // The rebuild is only armed here; begin_frame starts it once the disc read has ended and the
    // disc turns out supported.
    auto_rebuild = updated && installed && installed_game_is_stale(home, state, source) && image.has_value();
    screen = installed ? Screen::Ready : Screen::Disc;
}

LauncherApp::~LauncherApp() {
    // Repaints of a build being stopped have no window to go to.
    wake_gate_->close();
    // Resetting here stops the build after the gate is closed and while every other member still
    // exists.
    build.reset();
}

void LauncherApp::begin_frame() {
    receive_disc_read();
    receive_update_check();
    receive_build_outcome();
    if (auto_rebuild && !disc_read && !build) {
        // The flag is cleared before the check, so the automatic rebuild is tried at most once,
        // even for an unsupported disc.
        auto_rebuild = false;
        if (disc_supported()) start_build();
    }
    receive_self_update();
    receive_shortcut();
}

void LauncherApp::receive_disc_read() {
    if (!disc_read) return;
    std::optional<Result<disc::DiscReport>> message;
    switch (disc_read->try_receive(message)) {
        case Poll::Pending: return;
        case Poll::Arrived: disc_result = std::move(message); break;
        // A channel closed without a message leaves disc_result empty, because start_disc_read
        // reset it, so no report is shown.
        case Poll::Closed: break;
    }
    disc_read.reset();
}

void LauncherApp::receive_update_check() {
    if (!update_check) return;
    std::optional<std::optional<Release>> message;
    Poll poll = update_check->try_receive(message);
    if (poll == Poll::Pending) return;
    // A closed channel or an answer of no release leaves update_release as it was; either way the
    // receiver goes, which ends update_check_running().
    if (poll == Poll::Arrived && *message) update_release = std::move(**message);
    update_check.reset();
}

void LauncherApp::receive_self_update() {
    if (!update_download) return;
    std::optional<Result<SelfUpdated>> message;
    Poll poll = update_download->result.try_receive(message);
    if (poll == Poll::Pending) return;
    // The receiver is dropped before the result is looked at, so after a failure start_update can
    // be tried again.
    update_download.reset();
    if (poll == Poll::Closed) return;
    if (!*message) {
        error = message->error();
        return;
    }
    const SelfUpdated& updated = **message;
    // A truthy result from start_detached is its failure; otherwise the new launcher runs and this
    // window quits.
    if (auto failed = platform::start_detached(updated.executable, restart_arguments(arguments_))) {
        // A launcher that does not start is no update: the old one goes back, and the user can
        // try again or download the release by hand.
        auto put_back = put_back_old_launcher(updated);
        error = put_back ? fmt::format("The new launcher cannot start ({}), so the old one is back in place.",
                                       failed.message())
                         : fmt::format("The new launcher cannot start ({}). {}", failed.message(), put_back.error());
        return;
    }
    quit_requested = true;
}

std::optional<std::chrono::milliseconds> LauncherApp::repaint_after(bool animating) const {
    std::optional<std::chrono::milliseconds> soonest;
    // The shortest delay among the active reasons wins: a disc read plus animation gives 33 ms,
    // and with none active the window sleeps until the next event.
    auto consider = [&](std::chrono::milliseconds delay) {
        if (!soonest || delay < *soonest) soonest = delay;
    };
    if (disc_read || shortcut_write) consider(100ms);
    if (build_running()) consider(250ms);
    if (animating) consider(33ms);
    return soonest;
}

void LauncherApp::drop_files(const std::vector<fs::path>& paths) {
    // Only the first path is read. Drops are ignored while the PC check, plan or build screen is
    // up, and from Ready or Installed they lead back to Disc.
    if (paths.empty()) return;
    if (screen == Screen::PcCheck || screen == Screen::BuildPlan || screen == Screen::Building) return;
    screen = Screen::Disc;
    start_disc_read(paths.front());
}

void LauncherApp::start_disc_read(const fs::path& image) {
    // A new read replaces the receiver of any earlier one, whose result is then never taken.
    // disc_path is set at once and the old result is cleared, so an earlier image's report is not
    // shown for this one.
    auto [sender, receiver] = single_message_channel<Result<disc::DiscReport>>();
    std::thread([sender = std::move(sender), image, wake = wake_]() mutable {
        sender.send(disc::check_disc(image));
        wake();
    }).detach();
    disc_path = image;
    disc_result.reset();
    disc_read.emplace(std::move(receiver));
}

void LauncherApp::disc_dialog_closed(const platform::DialogResult& answer) {
    // The outer result is the dialog's own failure; an empty inner answer means no file was
    // chosen, and then nothing happens.
    if (!answer) {
        error = fmt::format("Cannot open the file dialog: {}", answer.error());
        return;
    }
    if (*answer) start_disc_read(**answer);
}

const disc::DiscReport* LauncherApp::disc_report() const {
    if (!disc_result || !disc_result->has_value()) return nullptr;
    return &**disc_result;
}

bool LauncherApp::disc_supported() const {
    const disc::DiscReport* report = disc_report();
    return report != nullptr && report->verdict == disc::DiscVerdict::Supported;
}

bool LauncherApp::installed_game_exists() const { return is_existing_file(installed_game_path(home)); }

std::uint64_t LauncherApp::disc_data_bytes() const {
    const disc::DiscReport* report = disc_report();
    return report != nullptr ? report->data_bytes : 0;
}

void LauncherApp::run_check_pc() { pc_report = check_pc_(home, disc_data_bytes()); }

bool LauncherApp::can_continue_from_disc() const { return disc_supported(); }

void LauncherApp::continue_from_disc() {
    if (!can_continue_from_disc()) return;
    // The check runs before the screen changes, so PcCheck opens with a fresh report.
    run_check_pc();
    screen = Screen::PcCheck;
}

bool LauncherApp::pc_has_failure() const {
    if (!pc_report) return false;
    return std::ranges::any_of(pc_report->items, [](const PcItem& item) { return item.status == ItemStatus::Fail; });
}

bool LauncherApp::disk_space_fails() const {
    if (!pc_report) return false;
    return std::ranges::any_of(pc_report->items, [](const PcItem& item) {
        return item.label == "Disk space" && item.status == ItemStatus::Fail;
    });
}

void LauncherApp::back_to_disc() { screen = Screen::Disc; }

void LauncherApp::continue_from_pc() {
    if (!pc_report || pc_has_failure()) return;
    screen = Screen::BuildPlan;
}

void LauncherApp::check_pc_again() { run_check_pc(); }

void LauncherApp::data_folder_dialog_closed(const platform::DialogResult& answer) {
    if (!answer) {
        error = fmt::format("Cannot open the folder dialog: {}", answer.error());
        return;
    }
    if (*answer) change_data_folder(**answer);
}

void LauncherApp::change_data_folder(const fs::path& picked) {
    // A chosen "D:\Games\" names the folder Games, like "D:\Games".
    fs::path folder = picked.has_filename() ? picked : picked.parent_path();
    // After the trim, "D:\Games" becomes "D:\Games\PalmshoreNative"; a pick already named
    // PalmshoreNative is kept as it is.
    if (folder.filename() != "PalmshoreNative") folder /= "PalmshoreNative";
    home = resolve_home(path_text(folder), home.portable);
    // A failure to remember the home goes to the banner, but the new home stays in use for this
    // run; the state and PC report below are renewed because both are computed from the home.
    if (auto remembered = remember_home(home); !remembered) error = remembered.error();
    state = load_state(home);
    run_check_pc();
}

// BuildPlan can be reached from Ready through update_or_rebuild without any check, and then Back
// goes to Disc.
void LauncherApp::back_from_build_plan() { screen = pc_report ? Screen::PcCheck : Screen::Disc; }

bool LauncherApp::build_running() const {
    return build && build->worker_started && !build->progress->outcome().has_value();
}

void LauncherApp::receive_build_outcome() {
    if (screen != Screen::Building || !build) return;
    const std::optional<Outcome> outcome = build->progress->outcome();
    // Only a Done outcome moves on to Installed; any other outcome leaves the Building screen up.
    // The state is reloaded so the play screens see the new build.
    if (!outcome || outcome->kind != Outcome::Kind::Done) return;
    state = load_state(home);
    screen = Screen::Installed;
}

void LauncherApp::start_build() {
    if (source.kind == SourceDecision::Kind::None) {
        error = texts::source_package_missing.text();
        return;
    }
    if (!disc_path) return;
    // One build per home at a time: a second would only meet the first one's build lock.
    if (build_running()) return;
    // run_check_pc always sets pc_report, so the jobs and shards below can be read.
    if (!pc_report) run_check_pc();
    BuildRequest request;
    if (source.kind == SourceDecision::Kind::Package) request.source_entry = source_pin();
    request.home = home;
    request.source_dir = source.folder;
    request.image = *disc_path;
    request.jobs = pc_report->jobs;
    request.shards = pc_report->shards;
    request.dev_toolchain = dev_toolchain;
    Build started{std::make_shared<BuildProgress>(), std::make_shared<CancelFlag>(false), true, nullptr};
    // The old run has ended (no build runs), so replacing it waits for nothing.
    build.reset();
    started.worker = std::make_unique<BuildWorker>(std::move(request), started.progress, started.cancel, wake_);
    build = std::move(started);
    more_log_lines = false;
    log_copied = false;
    screen = Screen::Building;
}

void LauncherApp::cancel_build() {
    // This only raises the flag. The Build stays until the next start_build replaces it, so its
    // log and outcome stay readable.
    if (build) build->cancel->store(true);
}

void LauncherApp::copy_log(const std::function<bool(const std::string&)>& put) {
    if (!build) return;
    // The log path comes from the progress snapshot; until the build has one, both log actions do
    // nothing.
    const std::optional<fs::path> log = build->progress->snapshot().log_path;
    if (!log) return;
    // A failed clipboard write leaves log_copied as it was and puts a message on the banner.
    if (put(log_for_clipboard(*log))) log_copied = true;
    else error = texts::log_not_copied.text();
}

void LauncherApp::open_log_folder() const {
    if (!build) return;
    const std::optional<fs::path> log = build->progress->snapshot().log_path;
    if (!log) return;
    const fs::path folder = log_folder(*log);
    (void)platform::create_folders(folder);
    platform::open_folder(folder);
}

void LauncherApp::update_or_rebuild() { screen = disc_supported() ? Screen::BuildPlan : Screen::Disc; }

void LauncherApp::use_another_disc() { screen = Screen::Disc; }

void LauncherApp::back_to_start() { screen = Screen::Ready; }

void LauncherApp::open_data_folder() const {
    (void)platform::create_folders(home.path);
    platform::open_folder(home.path);
}

void LauncherApp::open_release_page() const {
    if (update_release) platform::open_web_link(release_page(*update_release));
}

void LauncherApp::start_update() {
    if (!update_release || update_download || build_running()) return;
    auto [sender, receiver] = single_message_channel<Result<SelfUpdated>>();
    UpdateDownload download{std::make_shared<std::mutex>(), std::make_shared<DownloadRecord>(), std::move(receiver)};
    // The thread captures its own copies of the release and home, so later changes on the UI
    // thread do not reach it; its cancel flag is never raised.
    std::thread([sender = std::move(sender), release = *update_release, home = home, mutex = download.mutex,
                 record = download.record, wake = wake_]() mutable {
        CancelFlag never_cancelled{false};
        // Each progress report replaces the whole record under the mutex and then wakes the
        // window; download_progress reads the same record under the same mutex and returns a copy.
        auto progress = [&](std::uint64_t bytes, bool total_known, std::uint64_t total) {
            {
                std::lock_guard lock(*mutex);
                *record = DownloadRecord{bytes, total_known, total};
            }
            wake();
        };
        sender.send(self_update(release, home, never_cancelled, progress));
        wake();
    }).detach();
    update_download.emplace(std::move(download));
}

std::optional<DownloadRecord> LauncherApp::download_progress() const {
    if (!update_download) return std::nullopt;
    std::lock_guard lock(*update_download->mutex);
    return *update_download->record;
}

}  // namespace palmshore

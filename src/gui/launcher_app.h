// The window's app model: everything the window shows and every transition between its screens,
// as plain C++ without any drawing, so that tests can drive it without a display.
//
// The UI thread owns the LauncherApp and is the only thread that touches it. Long work runs on
// worker threads that talk back through single-message channels (polled by begin_frame) and wake
// the UI thread through the `wake` function, which any thread may call. The drawing code (one
// file per screen) reads the fields and calls the transition functions when the user acts.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "data_folder/home.h"
#include "data_folder/source_decision.h"
#include "data_folder/state.h"
#include "disc/check_disc.h"
#include "download/release_client.h"
#include "download/self_update.h"
#include "gui/build_worker.h"
#include "gui/single_message.h"
#include "pipeline/build_progress.h"
#include "platform/dialogs.h"
#include "system_check/check_pc.h"
#include "system_check/pc_report.h"
#include "util/cancel.h"
#include "util/result.h"

namespace palmshore {

enum class Screen { Ready, Disc, PcCheck, BuildPlan, Building, Installed };

// The four steps of the side panel: "Your disc", "Your PC", "Build", "Play!".
int stepper_step(Screen screen);
enum class StepState { Done, Current, Pending };
StepState step_state(int step, Screen screen);

// What the start sequence hands to the window.
struct WindowStart {
    Home home;
    SourceDecision source;
    bool dev_toolchain = false;
    bool updated = false;                        // restarted by the launcher's own self-update
    std::optional<std::filesystem::path> image;  // chosen on the command line
    std::optional<Release> release;              // the newer release that made --play open the window
    std::vector<std::string> arguments;          // the command line, for the restart after a self-update
    // The PC check; the window runs it on the UI thread. Tests of a PC that lacks what the game
    // needs put the same rules over facts of their own here.
    std::function<PcReport(const Home&, std::uint64_t)> check_pc = palmshore::check_pc;
};

// The self-update's download as the title strip shows it.
struct DownloadRecord {
    std::uint64_t bytes = 0;
    bool total_known = false;
    std::uint64_t total = 0;
};

using Wake = std::function<void()>;

class LauncherApp {
public:
    // Loads the home's state, starts the disc read of the image to use and the update check, and
    // opens on Ready when the game is installed, else on Disc.
    LauncherApp(WindowStart start, Wake wake);
    // Stops a running build and waits for it (its tools end with it); workers still running
    // after that no longer wake anyone.
    ~LauncherApp();
    LauncherApp(const LauncherApp&) = delete;
    LauncherApp& operator=(const LauncherApp&) = delete;

    // Start of every frame: takes the workers' messages and fires the automatic rebuild.
    void begin_frame();
    // How long the window may sleep before it must draw again; nothing: until the next event.
    // `animating`: the background painter exists and the window has the focus.
    std::optional<std::chrono::milliseconds> repaint_after(bool animating) const;

    // Files dropped on the window in one frame; entries without a path are already left out.
    void drop_files(const std::vector<std::filesystem::path>& paths);
    void start_disc_read(const std::filesystem::path& image);
    // The disc image dialog's answer: an error goes to the banner, a choice is read.
    void disc_dialog_closed(const platform::DialogResult& answer);

    // Disc screen.
    bool can_continue_from_disc() const;
    void continue_from_disc();
    // PC check screen.
    bool pc_has_failure() const;
    bool disk_space_fails() const;
    void back_to_disc();
    void continue_from_pc();
    void check_pc_again();
    void data_folder_dialog_closed(const platform::DialogResult& answer);
    void change_data_folder(const std::filesystem::path& picked);
    // Build plan.
    void back_from_build_plan();
    void start_build();
    // Building.
    void cancel_build();
    // "Copy log": `put` puts a text on the clipboard and says whether it could.
    void copy_log(const std::function<bool(const std::string&)>& put);
    void open_log_folder() const;
    // Ready and Installed (play_actions.cpp).
    void update_or_rebuild();
    void use_another_disc();
    void back_to_start();
    void play();
    // Writes the desktop shortcut on a worker (on Windows the shell's COM objects can take a moment
    // to load); the result reaches the screen through begin_frame.
    void create_shortcut();
    bool shortcut_running() const { return shortcut_write.has_value(); }
    // The launcher-updated card: shown on Ready for a game that an older launcher built from the
    // release's source package, unless a newer launcher is offered instead.
    bool launcher_updated_card_shown() const;
    void update_the_game();

    void open_data_folder() const;
    void show_error(std::string message) { error = std::move(message); }
    void dismiss_error() { error.reset(); }

    // The self-update of the title strip's button: refused while a build runs or one is running.
    bool build_running() const;
    bool self_update_running() const { return update_download.has_value(); }
    // The background question to the release service, from the start until its answer is taken.
    bool update_check_running() const { return update_check.has_value(); }
    void start_update();
    // A build without a release key does not update itself; its update panel offers the
    // release's page instead.
    bool offers_self_update() const { return updates_itself(); }
    void open_release_page() const;
    std::optional<DownloadRecord> download_progress() const;

    // The report of the last read, when it gave one; nothing for none or an error.
    const disc::DiscReport* disc_report() const;
    bool disc_read_running() const { return disc_read.has_value(); }
    bool disc_supported() const;
    bool installed_game_exists() const;

    // Fields the screens read; the transitions above keep them consistent.
    Home home;
    SourceDecision source;
    bool dev_toolchain = false;
    bool updated = false;
    State state;
    Screen screen = Screen::Disc;
    std::optional<std::filesystem::path> disc_path;
    std::optional<Result<disc::DiscReport>> disc_result;  // none, an error text, or a report
    std::optional<PcReport> pc_report;
    std::optional<std::string> error;  // the banner; the last message wins
    std::optional<Release> update_release;
    bool auto_rebuild = false;

    struct Build {
        std::shared_ptr<BuildProgress> progress;
        std::shared_ptr<CancelFlag> cancel;
        bool worker_started = false;
        std::unique_ptr<BuildWorker> worker;
    };
    std::optional<Build> build;
    bool more_log_lines = false;
    bool log_copied = false;
    bool shortcut_created = false;

    // Set once the new launcher of a self-update has started: the window closes at once.
    bool quit_requested = false;

private:
    struct UpdateDownload {
        std::shared_ptr<std::mutex> mutex;
        std::shared_ptr<DownloadRecord> record;
        Receiver<Result<SelfUpdated>> result;
    };

    void receive_disc_read();
    void receive_update_check();
    void receive_self_update();
    void receive_build_outcome();
    void receive_shortcut();
    void run_check_pc();
    std::uint64_t disc_data_bytes() const;

    std::vector<std::string> arguments_;
    std::function<PcReport(const Home&, std::uint64_t)> check_pc_;
    std::shared_ptr<WakeGate> wake_gate_;
    Wake wake_;  // through the gate, so that a worker outliving the window wakes nothing
    std::optional<Receiver<Result<disc::DiscReport>>> disc_read;
    std::optional<Receiver<std::optional<Release>>> update_check;
    std::optional<UpdateDownload> update_download;
    std::optional<Receiver<Status>> shortcut_write;
};

}  // namespace palmshore

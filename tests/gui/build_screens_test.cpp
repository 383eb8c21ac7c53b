// The build side of the window without a window: the build plan's rows, the time left, the text
// "Copy log" copies, and the app model's build worker with the real pipeline, stopped early by
// faults that need no downloads and no compiler.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "disc/disc_images.h"
#include "gui/build_plan.h"
#include "gui/build_view.h"
#include "gui/launcher_app.h"
#include "gui/texts.h"
#include "support/temp_dir.h"
#include "system_check/check_pc.h"
#include "system_check/pc_rules.h"
#include "system_check/scoped_env.h"
#include "util/path_text.h"

namespace palmshore {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;
using testing::write_text;

Entry entry(const char* name, std::optional<std::uint64_t> size) {
    Entry e;
    e.name = name;
    e.size = size;
    e.sha256 = std::string(64, name[0]);
    return e;
}

TEST(BuildPlan, DownloadsOnlyWhatIsNotUpToDateAndEstimatesFromTheJobs) {
    TempDir dir;
    const Home home{dir / "home", false};
    const std::vector<Entry> manifest{entry("a", 100 * 1024 * 1024), entry("b", 20 * 1024 * 1024),
                                      entry("c", std::nullopt)};
    auto pin = [&](const Entry& e) { write_text(entry_target(home, e) / ".palmshore-pin", e.sha256 + "\n"); };
    PcReport pc;
    struct Row {
        const char* name;
        std::function<void()> setup;
        bool dev;
        std::optional<unsigned> jobs;
        std::string download;
        std::uint64_t minutes;
    };
    const std::string tools = ": the compiler, CMake, Ninja and the libraries the game uses.";
    const Row rows[] = {
        {"nothing pinned: every entry, one without a size", [] {}, false, std::nullopt,
         "About 120.0 MB (plus a little more)" + tools, 11},
        {"only sized ones missing", [&] { pin(manifest[2]); }, false, 1u, "About 120.0 MB" + tools, 33},
        {"one left", [&] { pin(manifest[0]); }, false, 8u, "About 20.0 MB" + tools, 7},
        {"all up to date", [&] { pin(manifest[1]); }, false, 16u, "Nothing: the build tools are already on this PC.", 5},
        {"the development toolchain, whatever is there", [&] { fs::remove_all(home.path); }, true, 31u,
         "Nothing (development toolchain from the source checkout).", 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.setup();
        if (row.jobs) pc.jobs = *row.jobs;
        const BuildPlan plan = plan_build(home, manifest, row.dev, row.jobs ? &pc : nullptr, 0);
        EXPECT_EQ(plan_download_text(plan, Language{}), row.download);
        EXPECT_EQ(plan.minutes, row.minutes);
        EXPECT_EQ(plan_time_text(plan, Language{}),
                  fmt::format("Roughly {} minutes on this PC ({} parallel jobs). Only the first build takes this long; "
                              "updates rebuild only what changed.",
                              row.minutes, row.jobs.value_or(4)));
    }
    const BuildPlan plan = plan_build(home, manifest, false, nullptr, 772ull * 1024 * 1024);
    EXPECT_EQ(plan_disk_text(plan, Language{}), fmt::format("About 3.0 GB in {}", path_text(home.path)));
    // Spanish and Portuguese write the decimal comma.
    EXPECT_EQ(plan_disk_text(plan, *language_with_code("es")), fmt::format("Unos 3,0 GB en {}", path_text(home.path)));
    EXPECT_EQ(plan_download_text(plan, *language_with_code("es")),
              "Unos 120,0 MB (y un poco más): el compilador, CMake, Ninja y las bibliotecas que usa el juego.");
    EXPECT_EQ(plan_time_text(plan, *language_with_code("pt-BR")),
              "Cerca de 11 minutos neste PC (4 tarefas em paralelo). Só a primeira vez demora tanto; as atualizações "
              "recompilam só o que mudou.");
}

TEST(BuildView, TimeLeftInSecondsMinutesOrHours) {
    const std::pair<std::uint64_t, const char*> rows[] = {
        {0, "0 s"},          {59, "59 s"},         {60, "1 min"},          {61, "2 min"},
        {3599, "60 min"},    {3600, "1 h 0 min"},  {3725, "1 h 2 min"},    {90000, "25 h 0 min"},
    };
    for (const auto& [seconds, text] : rows) EXPECT_EQ(time_left_text(seconds, Language{}), text) << seconds;
    EXPECT_EQ(time_left_text(3725, *language_with_code("pt-BR")), "1 h 2 min");
}

TEST(BuildView, CopiesTheLogsLastLinesJoinedForWindows) {
    TempDir dir;
    std::string many;
    for (int i = 1; i <= 350; ++i) many += fmt::format("line {}{}", i, i % 2 ? "\r\n" : "\n");
    std::string last_300;
    for (int i = 51; i <= 350; ++i) last_300 += fmt::format("{}line {}", i == 51 ? "" : "\r\n", i);
    // A long build's log is read from its end, in pieces whose edges fall inside lines.
    std::string long_log, long_tail;
    for (int i = 1; i <= 100'000; ++i) long_log += fmt::format("{} {}\n", std::string(i % 97, 'x'), i);
    for (int i = 99'701; i <= 100'000; ++i) long_tail += fmt::format("{}{} {}", i == 99'701 ? "" : "\r\n", std::string(i % 97, 'x'), i);
    struct Row {
        const char* name;
        std::optional<std::string> content;  // none: no file
        std::string copied;
    };
    const Row rows[] = {
        {"a few lines, the last without an end", "> cmake.exe --build\nfirst\r\nsecond", "> cmake.exe --build\r\nfirst\r\nsecond"},
        {"more than 300 lines", many, last_300},
        {"a log of megabytes", long_log, long_tail},
        // Only the first 8 MiB from the end are read: a line longer than that is left out.
        {"a line of 9 MiB", "first\n" + std::string(9u << 20, 'x') + "\nlast\n", "last"},
        {"empty", "", ""},
        {"missing", std::nullopt, ""},
        {"empty lines kept", "a\n\nb\n", "a\r\n\r\nb"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path log = dir / "logs" / (std::string(row.name) + ".log");
        if (row.content) write_text(log, *row.content);
        EXPECT_EQ(log_for_clipboard(log), row.copied);
    }
    EXPECT_EQ(log_folder(dir / "logs/install-1.log"), dir / "logs");
    EXPECT_EQ(log_folder("install-1.log"), fs::path("install-1.log"));
}

PcReport capable_pc(const Home& home, std::uint64_t extra) {
    PcFacts facts = gather_pc_facts(home);
    facts.processor = {true, true, true, true, true, true, true, true, true};
    return build_pc_report(facts, extra);
}

bool process_gone(int pid) {
    const int fd = ::open(fmt::format("/proc/{}/stat", pid).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    char buffer[512];
    const ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (got <= 0) return true;
    const std::string stat(buffer, static_cast<std::size_t>(got));
    const auto state = stat.rfind(')');
    return state != std::string::npos && state + 2 < stat.size() && stat[state + 2] == 'Z';
}

// A development checkout whose translator never answers: the build runs its stages up to the
// translator's build and stays there until it is stopped.
class AppBuild : public ::testing::Test {
public:
    AppBuild() {
        env.set("LOCALAPPDATA", path_text(dir / "appdata"));
        env.set("PALMSHORE_RELEASES_API", "http://127.0.0.1:9/releases/latest");
        env.set("PATH", path_text(dir / "bin"));
        write_text(dir / "bin/cmake", "#!/bin/sh\nexit 0\n");
        // The PC check asks for the runtimes; everything else is the translator's build.
        write_text(dir / "bin/dotnet",
                   fmt::format("#!/bin/sh\n"
                               "if [ \"$1\" = --list-runtimes ]; then\n"
                               "  echo 'Microsoft.NETCore.App 8.0.11 [/usr/share/dotnet/shared/Microsoft.NETCore.App]'\n"
                               "  exit 0\n"
                               "fi\n"
                               "echo $$ >> '{}'\n"
                               "exec /bin/sleep 300\n",
                               path_text(pids)));
        for (const char* tool : {"cmake", "dotnet"}) fs::permissions(dir / "bin" / tool, fs::perms::owner_all);
        fs::create_directories(checkout / "projects/lagoon");
        fs::copy_file(PALMSHORE_FIXTURE_SOURCE_PACKAGE "/projects/lagoon/manifest.yml",
                      checkout / "projects/lagoon/manifest.yml");
    }

    LauncherApp& open() {
        WindowStart start;
        start.home = Home{dir / "home", false};
        start.source = SourceDecision{SourceDecision::Kind::Checkout, checkout};
        start.dev_toolchain = true;
        start.image = testing::known_wii_iso();
        start.check_pc = capable_pc;
        app.emplace(std::move(start), [this] { ++wakes; });
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (app->disc_read_running() && std::chrono::steady_clock::now() < deadline) {
            app->begin_frame();
            std::this_thread::sleep_for(5ms);
        }
        EXPECT_TRUE(app->disc_supported());
        app->screen = Screen::BuildPlan;
        return *app;
    }

    // Frames until the build has an outcome.
    Outcome finish(LauncherApp& model) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (model.build_running() && std::chrono::steady_clock::now() < deadline) {
            EXPECT_EQ(model.repaint_after(false), 250ms);
            model.begin_frame();
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_FALSE(model.build_running());
        model.begin_frame();
        return model.build->progress->outcome().value_or(Outcome{});
    }

    std::vector<int> translator_pids() {
        std::vector<int> found;
        std::ifstream file(pids);
        for (int pid; file >> pid;) found.push_back(pid);
        return found;
    }

    TempDir dir;
    fs::path checkout = dir / "checkout";
    fs::path pids = dir / "translator.pids";
    testing::ScopedEnv env;
    std::optional<LauncherApp> app;
    std::atomic<int> wakes{0};
};

TEST_F(AppBuild, AFailureWaitsForRetryAndClosingDuringABuildEndsItsTools) {
    LauncherApp& model = open();
    model.start_build();
    EXPECT_EQ(model.screen, Screen::Building);
    EXPECT_TRUE(model.pc_report);  // checked on the way: no PC check had run
    const Outcome failed = finish(model);
    ASSERT_EQ(failed.kind, Outcome::Kind::Failed);
    EXPECT_EQ(failed.stage, Stage::Toolchain);
    EXPECT_EQ(failed.message, fmt::format("Development toolchain not found: {}",
                                          path_text(checkout / "toolchain/llvm-mingw/bin")));
    EXPECT_EQ(english(failed.hint), stage_hint(Stage::Toolchain));
    EXPECT_EQ(model.screen, Screen::Building);
    EXPECT_GE(wakes.load(), 2);  // the reset and the outcome at least

    // Copy log: the clipboard gets the run's log; a clipboard that refuses gives the banner.
    const fs::path log = *model.build->progress->snapshot().log_path;
    EXPECT_EQ(log.parent_path(), dir / "home/logs");
    write_text(log, "one\ntwo\n");
    std::optional<std::string> clipboard;
    model.copy_log([&](const std::string& text) {
        clipboard = text;
        return true;
    });
    EXPECT_EQ(clipboard, "one\r\ntwo");
    EXPECT_TRUE(model.log_copied);
    EXPECT_FALSE(model.error);
    model.copy_log([](const std::string&) { return false; });
    EXPECT_EQ(model.error, texts::log_not_copied.in(Language{}));

    // Retry with the toolchain in place: a fresh record; the run goes on to the translator, which
    // hangs; a second start meanwhile changes nothing.
    fs::create_directories(checkout / "toolchain/llvm-mingw/bin");
    fs::create_directories(checkout / "Dependencies");
    model.start_build();
    EXPECT_FALSE(model.log_copied);
    ASSERT_TRUE(model.build_running());
    const auto* record = model.build->progress.get();
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (translator_pids().empty() && std::chrono::steady_clock::now() < deadline) {
        model.begin_frame();
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(translator_pids().size(), 1u) << "the translator's build never started";
    ASSERT_TRUE(model.build_running()) << model.build->progress->outcome().value_or(Outcome{}).message;
    model.start_build();
    EXPECT_EQ(model.build->progress.get(), record);
    const auto view = model.build->progress->snapshot();
    EXPECT_EQ(view.stage, Stage::Translate);
    EXPECT_EQ(view.stages_done, (std::vector<Stage>{Stage::Toolchain, Stage::Extract}));

    // The window closes: the app model goes, and with it the build and the translator.
    const auto closing = std::chrono::steady_clock::now();
    app.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, 15s);
    EXPECT_TRUE(process_gone(translator_pids()[0]));
    const int wakes_after = wakes.load();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(wakes.load(), wakes_after);  // nothing wakes a window that is gone
}

TEST_F(AppBuild, ADoneBuildReloadsTheStateAndShowsInstalled) {
    LauncherApp& model = open();
    model.start_build();
    finish(model);
    State state;
    state.built_version = "0.1.0";
    state.installed_at = 1234;
    ASSERT_TRUE(save_state(model.home, state));
    // The record as a finished run leaves it.
    ProgressReporter(*model.build->progress, [] {}).set_outcome(Outcome{});
    model.begin_frame();
    EXPECT_EQ(model.screen, Screen::Installed);
    EXPECT_EQ(model.state.installed_at, 1234u);
}

}  // namespace
}  // namespace palmshore

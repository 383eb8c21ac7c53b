// The runner around the stages: the lock, the log, the outcome, and the first stages' failures,
// run in this process with a development toolchain so that nothing is downloaded.
#include <gtest/gtest.h>

#include "data_folder/build_lock.h"
#include "data_folder/state.h"
#include "pipeline/fingerprint.h"
#include "pipeline/run_pipeline.h"
#include "pipeline/stage_toolchain.h"
#include "support/temp_dir.h"
#include "../system_check/scoped_env.h"

namespace palmshore {
namespace {
namespace fs = std::filesystem;

// Only the exact message "Cancelled." makes a Cancelled outcome. "Cancelled" without the full stop
// is an ordinary failure that carries its message, its stage, and that stage's hint.
TEST(Outcome, IsDoneCancelledOrFailedWithTheStagesHint) {
    EXPECT_EQ(outcome_of({}).kind, Outcome::Kind::Done);
    for (Stage stage : all_stages) {
        SCOPED_TRACE(static_cast<int>(stage));
        EXPECT_EQ(outcome_of(std::unexpected(StageError{stage, "Cancelled."})).kind, Outcome::Kind::Cancelled);
        const Outcome failed = outcome_of(std::unexpected(StageError{stage, "Cancelled"}));
        EXPECT_EQ(failed.kind, Outcome::Kind::Failed);
        EXPECT_EQ(failed.message, "Cancelled");
        EXPECT_EQ(english(failed.hint), stage_hint(stage));
        EXPECT_EQ(failed.stage, stage);
    }
}

TEST(OverallDownload, CountsEntriesWithoutASizeAsFiftyMebibytes) {
    // 1 << 20 is 1048576; the products below are formed in 64 bits because mib is unsigned 64-bit.
    constexpr std::uint64_t mib = 1 << 20;
    // Two outstanding entries without a size: 100 MiB in all.
    auto half = overall_download("ninja", 50 * mib, 0, 100 * mib);
    // 50 MiB against 100 MiB gives 0.5. The text prints MiB amounts with the label MB.
    EXPECT_DOUBLE_EQ(half.fraction, 0.5);
    EXPECT_EQ(english(half.detail), "ninja: 50.0 MB of about 100.0 MB");
    // An archive larger than its estimate goes past the end; the record clamps it.
    auto over = overall_download("cmake", 50 * mib, 60 * mib, 100 * mib);
    // The first two byte counts add up to the amount shown: 50 + 60 = 110 MiB against 100 MiB, so
    // the fraction here is 1.1.
    EXPECT_GT(over.fraction, 1.0);
    EXPECT_EQ(english(over.detail), "cmake: 110.0 MB of about 100.0 MB");
}

// Each test gets a fresh temporary folder. LOCALAPPDATA and PATH point into that folder, and the
// request uses the development toolchain from the checkout.
class Pipeline : public ::testing::Test {
protected:
    testing::TempDir dir;
    testing::ScopedEnv env;
    BuildRequest request;
    BuildProgress progress;
    CancelFlag cancel{false};
    int repaints = 0;

    void SetUp() override {
        env.set("LOCALAPPDATA", (dir / "appdata").string());
        // An empty file named cmake is enough to be found on PATH. Its path becomes part of the
        // toolchain fingerprint checked below.
        testing::write_text(dir / "path/cmake", "");
        env.set("PATH", (dir / "path").string());
        request.home.path = dir / "home";
        request.source_dir = dir / "checkout";
        request.image = dir / "image.iso";
        request.dev_toolchain = true;
        // Both development toolchain folders must exist, or the toolchain stage fails as in
        // AMissingDevelopmentToolchainFolderIsNamed.
        fs::create_directories(dir / "checkout/toolchain/llvm-mingw/bin");
        fs::create_directories(dir / "checkout/Dependencies");
        // 4096 bytes of 'x' are a readable file with no disc format, so the run gets past the
        // toolchain and fails in extraction.
        testing::write_text(request.image, std::string(4096, 'x'));
    }

    BuildProgressView run() {
        // The callback only counts repaints. The result is read back from the progress record's
        // snapshot.
        run_pipeline(request, progress, cancel, [this] { ++repaints; });
        return progress.snapshot();
    }
};

TEST_F(Pipeline, ASecondBuildInTheSameHomeFailsAtOnceWithTheLockMessage) {
    // The lock stays held until the end of the test, so the pipeline's own attempt to take it is
    // refused.
    auto held = acquire_build_lock(request.home);
    ASSERT_TRUE(held);
    const auto view = run();
    ASSERT_TRUE(view.outcome);
    EXPECT_EQ(view.outcome->kind, Outcome::Kind::Failed);
    EXPECT_EQ(view.outcome->stage, Stage::Toolchain);
    EXPECT_EQ(view.outcome->message, build_lock_busy_message);
    EXPECT_EQ(english(view.outcome->hint), stage_hint(Stage::Toolchain));
    // The lock is refused before any log is opened, so neither a log path nor a logs folder
    // appears. Only the one repaint for the failure happens.
    EXPECT_FALSE(view.log_path);
    EXPECT_FALSE(fs::exists(request.home.path / "logs"));
    EXPECT_EQ(repaints, 1);
}

TEST_F(Pipeline, AMissingDevelopmentToolchainFolderIsNamed) {
    fs::remove(dir / "checkout/Dependencies");
    const auto view = run();
    ASSERT_TRUE(view.outcome);
    EXPECT_EQ(view.outcome->kind, Outcome::Kind::Failed);
    EXPECT_EQ(view.outcome->stage, Stage::Toolchain);
    EXPECT_EQ(view.outcome->message, "Development toolchain not found: " + (dir / "checkout/Dependencies").string());
    // The window gets the same failure as a sentence it can show in its language, the path as it came.
    EXPECT_EQ(view.outcome->reason.key, "failure.no_development_toolchain");
    // The English rendering of the reason key must equal the plain message, path included.
    EXPECT_EQ(english(view.outcome->reason), view.outcome->message);
    // This assumes a Spanish language is available; the optional is dereferenced unchecked.
    EXPECT_EQ(render(view.outcome->reason, *language_with_code("es")),
              "No se encontraron las herramientas de desarrollo: " + (dir / "checkout/Dependencies").string());
    EXPECT_EQ(view.stage, Stage::Toolchain);
    // The run's log exists and is named after the run's start.
    ASSERT_TRUE(view.log_path);
    EXPECT_EQ(view.log_path->parent_path(), request.home.path / "logs");
    // rfind with position 0 only matches at the start, so this is a starts-with test.
    EXPECT_EQ(view.log_path->filename().string().rfind("install-", 0), 0u);
    EXPECT_TRUE(fs::is_regular_file(*view.log_path));
    // A failed toolchain stage records no stage in the saved state.
    EXPECT_TRUE(load_state(request.home).stages.empty());
}

TEST_F(Pipeline, AnImageThatIsNoDiscFailsTheExtractionAfterTheToolsAreRecorded) {
    const auto view = run();
    ASSERT_TRUE(view.outcome);
    EXPECT_EQ(view.outcome->kind, Outcome::Kind::Failed);
    EXPECT_EQ(view.outcome->stage, Stage::Extract);
    EXPECT_EQ(view.outcome->message.rfind("Cannot read the disc image: ", 0), 0u) << view.outcome->message;
    EXPECT_EQ(view.outcome->reason.key, "failure.cannot_read_image");
    EXPECT_EQ(english(view.outcome->reason), view.outcome->message);
    EXPECT_EQ(english(view.outcome->hint), stage_hint(Stage::Extract));
    EXPECT_EQ(view.stages_done, std::vector<Stage>{Stage::Toolchain});
    ASSERT_FALSE(view.log_lines.empty());
    // The toolchain stage was skipped as up to date, yet it counts as done and its fingerprint is
    // saved.
    EXPECT_EQ(view.log_lines.front(), "Downloading the build tools and the code: up to date, skipped.");
    EXPECT_EQ(english(view.detail), "Checking the disc image\u2026");

    const State state = load_state(request.home);
    // The fingerprint covers the dev, deps and cmake paths in this order, matching what the
    // toolchain stage stored under "toolchain".
    const std::string tools = fingerprint({{"dev", (dir / "checkout/toolchain/llvm-mingw/bin").string()},
                                           {"deps", (dir / "checkout/Dependencies").string()},
                                           {"cmake", (dir / "path/cmake").string()}});
    EXPECT_EQ(state.stages, (std::map<std::string, std::string>{{"toolchain", tools}}));
    // A failed extraction leaves no disc folder behind.
    EXPECT_FALSE(fs::exists(request.home.path / "disc"));
}

}  // namespace
}  // namespace palmshore

/*
 * Runs CMake's configure step for the native build, or skips it. Its arguments, which include the
 * profile data's digest, are hashed together with the translate fingerprint. When that matches the
 * saved record and build.ninja exists, the stage is skipped. Otherwise the record is dropped
 * first, and a build folder whose cache points to other folders is deleted before CMake runs. The
 * caller records the returned fingerprint.
 */
#include "pipeline/stage_configure.h"

#include <cstdint>
#include <string_view>

#include <fmt/format.h>

#include "pipeline/file_digest.h"
#include "pipeline/fingerprint.h"
#include "pipeline/run_logged.h"
#include "platform/folders.h"
#include "platform/input_file.h"
#include "util/file_ops.h"
#include "util/path_text.h"

namespace palmshore {
namespace fs = std::filesystem;

namespace {

// Uppercases ASCII letters only, so "sdl3" becomes "SDL3" and other bytes stay as they are.
std::string cmake_variable_name(std::string_view name) {
    std::string upper(name);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// A project's cache is some tens of kilobytes; a file far past that is no cache CMake wrote.
constexpr std::uint64_t cmake_cache_limit = std::uint64_t{16} << 20;

fs::path profile_data_path(const BuildRequest& request) {
    return request.source_dir / "projects/lagoon/lagoon.profdata";
}

}  // namespace

bool cache_made_elsewhere(const fs::path& build_folder, const fs::path& source_folder) {
    // A missing, unreadable or oversized cache counts as not made elsewhere, and CMake then
    // configures as usual.
    auto cache = platform::read_whole_file(build_folder / "CMakeCache.txt", cmake_cache_limit);
    if (!cache) return false;
    // Compared as files, not as text: the system decides what counts as the same folder (case on
    // Windows, links), and a folder that no longer exists is another place.
    const std::pair<std::string_view, const fs::path*> expected[] = {
        {"CMAKE_CACHEFILE_DIR:INTERNAL=", &build_folder},
        {"CMAKE_HOME_DIRECTORY:INTERNAL=", &source_folder},
    };
    std::string_view rest = *cache;
    // Splits the cache into lines by hand: a last line without a line feed is still read, and a
    // trailing carriage return is cut off.
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        for (const auto& [key, folder] : expected) {
            if (!line.starts_with(key)) continue;
            // For example, "CMAKE_HOME_DIRECTORY:INTERNAL=C:/old/runtime" is compared as an entry
            // with source_folder.
            auto same = platform::same_entry(text_path(line.substr(key.size())), *folder);
            // A failed comparison also counts as elsewhere, so the folder is deleted rather than
            // reused.
            if (!same || !*same) return true;
        }
    }
    // A cache that lacks both keys is treated as made here.
    return false;
}

std::optional<std::string> profile_flags(const fs::path& profile_data) {
    auto digest = file_sha256(profile_data);
    // Without readable profile data the build simply runs unprofiled.
    if (!digest) return std::nullopt;
    // The first 12 characters of the digest go into a define, so new profile data changes the
    // arguments and with them the fingerprint, which makes configure run again.
    return fmt::format(
        "-fprofile-instr-use=\"{}\" -Wno-profile-instr-unprofiled -Wno-profile-instr-out-of-date -Wno-backend-plugin "
        "-DPALMSHORE_PROFILE={}",
        forward_slashes(profile_data), digest->substr(0, 12));
}

std::vector<std::string> cmake_configure_args(const BuildRequest& request, const BuildTools& tools,
                                              const std::optional<std::string>& profile) {
    // The generated folder supplies both the translator's output folder and its shard manifest.
    const fs::path generated = generated_folder(request.home);
    std::vector<std::string> args{
        "-S",
        forward_slashes(request.source_dir / "runtime"),
        "-B",
        forward_slashes(native_build_folder(request.home)),
        "-G",
        "Ninja",
        fmt::format("-DCMAKE_MAKE_PROGRAM={}", forward_slashes(tools.ninja)),
        fmt::format("-DCMAKE_C_COMPILER={}", forward_slashes(tools.compiler_bin / "x86_64-w64-mingw32-clang.exe")),
        fmt::format("-DCMAKE_CXX_COMPILER={}", forward_slashes(tools.compiler_bin / "x86_64-w64-mingw32-clang++.exe")),
        fmt::format("-DCMAKE_RC_COMPILER={}", forward_slashes(tools.compiler_bin / "x86_64-w64-mingw32-windres.exe")),
        "-DCMAKE_BUILD_TYPE=Release",
        "-DCMAKE_SYSTEM_PROCESSOR=x86_64",
        "-DAURORA_DAWN_PROVIDER=package",
        "-DAURORA_SDL3_PROVIDER=vendor",
        "-DCMAKE_POLICY_DEFAULT_CMP0168=NEW",
        "-DFETCHCONTENT_FULLY_DISCONNECTED=ON",
        fmt::format("-DQVX_GENERATED_DIR={}", forward_slashes(generated)),
        fmt::format("-DQVX_TRANSLATED_SHARD_MANIFEST={}", forward_slashes(generated / "build_shards/shards.cmake")),
        fmt::format("-DQVX_TRANSLATED_COMPILE_JOBS={}", request.shards),
        "-DAWK:FILEPATH=",
    };
    // Each library gets its own local source folder under tools.deps.
    for (std::string_view name : library_sources)
        args.push_back(fmt::format("-DFETCHCONTENT_SOURCE_DIR_{}={}", cmake_variable_name(name),
                                   forward_slashes(tools.deps / name)));
    // The same profile flags go to both the C and the C++ compiler.
    if (profile) {
        args.push_back(fmt::format("-DCMAKE_C_FLAGS={}", *profile));
        args.push_back(fmt::format("-DCMAKE_CXX_FLAGS={}", *profile));
    }
    return args;
}

Result<std::string> run_configure_stage(PipelineRun& run, const std::string& translate_fingerprint) {
    // The same arguments feed both the fingerprint and the command, so what is recorded is exactly
    // what ran.
    const auto args = cmake_configure_args(run.request, run.tools, profile_flags(profile_data_path(run.request)));
    std::string joined;
    // Joined with line feeds, so {"a b"} and {"a", "b"} produce different fingerprints.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i != 0) joined += '\n';
        joined += args[i];
    }
    std::string print = fingerprint({{"args", joined}, {"translate", translate_fingerprint}});

    if (stage_is_current(run.state, "configure", print) &&
        platform::target_kind(native_build_folder(run.request.home) / "build.ninja") == platform::EntryKind::file) {
        run.progress.stage_done(Stage::Configure, true);
        return print;
    }
    // Dropped before the build folder is touched, so that a run killed from here on leaves no
    // record beside a half-configured folder.
    if (auto forgotten = run.forget("configure"); !forgotten) return fail(forgotten.error());
    const fs::path build = native_build_folder(run.request.home);
    // The source folder compared is the same runtime folder that -S names.
    if (cache_made_elsewhere(build, run.request.source_dir / "runtime")) {
        run.progress.push_log_line("The build folder was made in another place; it is started afresh.");
        // A folder that cannot be deleted fails the stage rather than letting CMake reuse a
        // foreign cache.
        if (auto failed = remove_path(build)) return fail(delete_error(build, failed));
    }
    platform::ChildCommand command = tool_command(run.tools.cmake, run.tools);
    command.arguments = args;
    command.working_dir = run.request.source_dir;
    if (auto ran = run_logged(command, run.log, run.progress, run.cancel); !ran) return fail(ran.error());
    run.progress.stage_done(Stage::Configure, false);
    // The caller stores this fingerprint as the configure record.
    return print;
}

}  // namespace palmshore

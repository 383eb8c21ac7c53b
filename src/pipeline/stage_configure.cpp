#include "pipeline/stage_configure.h"

#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "pipeline/file_digest.h"
#include "pipeline/fingerprint.h"
#include "pipeline/run_logged.h"
#include "util/file_ops.h"
#include "util/path_text.h"

namespace palmshore {
namespace fs = std::filesystem;

namespace {

std::string cmake_variable_name(std::string_view name) {
    std::string upper(name);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

fs::path profile_data_path(const BuildRequest& request) {
    return request.source_dir / "projects/lagoon/lagoon.profdata";
}

}  // namespace

bool cache_made_elsewhere(const fs::path& build_folder, const fs::path& source_folder) {
    std::ifstream cache(build_folder / "CMakeCache.txt", std::ios::binary);
    if (!cache) return false;
    // Compared as files, not as text: the system decides what counts as the same folder (case on
    // Windows, links), and a folder that no longer exists is another place.
    const std::pair<std::string_view, const fs::path*> expected[] = {
        {"CMAKE_CACHEFILE_DIR:INTERNAL=", &build_folder},
        {"CMAKE_HOME_DIRECTORY:INTERNAL=", &source_folder},
    };
    std::string line;
    while (std::getline(cache, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        for (const auto& [key, folder] : expected) {
            if (!line.starts_with(key)) continue;
            std::error_code error;
            if (!fs::equivalent(text_path(std::string_view(line).substr(key.size())), *folder, error)) return true;
        }
    }
    return false;
}

std::optional<std::string> profile_flags(const fs::path& profile_data) {
    auto digest = file_sha256(profile_data);
    if (!digest) return std::nullopt;
    return fmt::format(
        "-fprofile-instr-use=\"{}\" -Wno-profile-instr-unprofiled -Wno-profile-instr-out-of-date -Wno-backend-plugin "
        "-DPALMSHORE_PROFILE={}",
        forward_slashes(profile_data), digest->substr(0, 12));
}

std::vector<std::string> cmake_configure_args(const BuildRequest& request, const BuildTools& tools,
                                              const std::optional<std::string>& profile) {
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
    for (std::string_view name : library_sources)
        args.push_back(fmt::format("-DFETCHCONTENT_SOURCE_DIR_{}={}", cmake_variable_name(name),
                                   forward_slashes(tools.deps / name)));
    if (profile) {
        args.push_back(fmt::format("-DCMAKE_C_FLAGS={}", *profile));
        args.push_back(fmt::format("-DCMAKE_CXX_FLAGS={}", *profile));
    }
    return args;
}

Result<std::string> run_configure_stage(PipelineRun& run, const std::string& translate_fingerprint) {
    const auto args = cmake_configure_args(run.request, run.tools, profile_flags(profile_data_path(run.request)));
    std::string joined;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i != 0) joined += '\n';
        joined += args[i];
    }
    std::string print = fingerprint({{"args", joined}, {"translate", translate_fingerprint}});

    std::error_code error;
    if (stage_is_current(run.state, "configure", print) &&
        fs::exists(native_build_folder(run.request.home) / "build.ninja", error)) {
        run.progress.stage_done(Stage::Configure, true);
        return print;
    }
    if (auto forgotten = run.forget("configure"); !forgotten) return fail(forgotten.error());
    const fs::path build = native_build_folder(run.request.home);
    if (cache_made_elsewhere(build, run.request.source_dir / "runtime")) {
        run.progress.push_log_line("The build folder was made in another place; it is started afresh.");
        if (auto failed = remove_path(build)) return fail(delete_error(build, failed));
    }
    platform::ChildCommand command = tool_command(run.tools.cmake, run.tools);
    command.arguments = args;
    command.working_dir = run.request.source_dir;
    if (auto ran = run_logged(command, run.log, run.progress, run.cancel); !ran) return fail(ran.error());
    run.progress.stage_done(Stage::Configure, false);
    return print;
}

}  // namespace palmshore

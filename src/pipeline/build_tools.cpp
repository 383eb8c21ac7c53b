#include "pipeline/build_tools.h"

#include <algorithm>
#include <system_error>

#include "data_folder/home.h"
#include "platform/build_path.h"
#include "system_check/find_on_path.h"
#include "util/path_text.h"

namespace palmshore {
namespace fs = std::filesystem;

BuildTools resolve_build_tools(const BuildRequest& request) {
    if (!request.dev_toolchain) {
        const fs::path toolchain = request.home.path / home_names::toolchain;
        return {toolchain / "llvm-mingw/bin", toolchain / "cmake/bin/cmake.exe", toolchain / "ninja/ninja.exe",
                toolchain / home_names::deps};
    }
    BuildTools tools;
    tools.compiler_bin = request.source_dir / "toolchain/llvm-mingw/bin";
    tools.deps = request.source_dir / "Dependencies";
    tools.cmake = find_on_path("cmake").value_or("cmake");
    // The checkout's own Ninja wins over one on PATH: it is the one its compilers were tested with.
    const fs::path own_ninja = tools.compiler_bin / "ninja.exe";
    std::error_code error;
    if (fs::is_regular_file(own_ninja, error))
        tools.ninja = own_ninja;
    else
        tools.ninja = find_on_path("ninja").value_or("ninja");
    return tools;
}

std::vector<fs::path> tool_path_entries(const BuildTools& tools) {
    std::vector<fs::path> entries{tools.compiler_bin, tools.cmake.parent_path()};
    for (auto& folder : platform::system_program_folders()) entries.push_back(std::move(folder));
    return entries;
}

platform::ChildCommand tool_command(const fs::path& program, const BuildTools& tools) {
    platform::ChildCommand command;
    command.program = program;
    if (auto path = platform::join_path_list(tool_path_entries(tools))) command.environment.emplace_back("PATH", *path);
    return command;
}

std::string forward_slashes(const fs::path& path) {
    std::string text = path_text(path);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

}  // namespace palmshore

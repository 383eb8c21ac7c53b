// CMake's configure and build arguments, and what makes the configure stage run again.
#include <gtest/gtest.h>

#include "pipeline/fingerprint.h"
#include "pipeline/stage_build.h"
#include "pipeline/stage_configure.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "util/sha256.h"

namespace palmshore {
namespace {
namespace fs = std::filesystem;

// Jobs (6) and shards (12) differ so that each can be traced. Shards feed the configure argument
// QVX_TRANSLATED_COMPILE_JOBS, and jobs feed the build's --parallel.
BuildRequest request_in(const fs::path& home) {
    BuildRequest request;
    request.home.path = home;
    request.source_dir = home / "source";
    request.jobs = 6;
    request.shards = 12;
    return request;
}

TEST(ConfigureArgs, AreTheThirtyThreeArgumentsInOrder) {
    const BuildRequest request = request_in("/h");
    // The tools come from the request alone. With home /h they all lie under /h/toolchain, as the
    // expected paths show.
    const BuildTools tools = resolve_build_tools(request);
    const std::vector<std::string> expected{
        "-S",
        "/h/source/runtime",
        "-B",
        "/h/build/native",
        "-G",
        "Ninja",
        "-DCMAKE_MAKE_PROGRAM=/h/toolchain/ninja/ninja.exe",
        "-DCMAKE_C_COMPILER=/h/toolchain/llvm-mingw/bin/x86_64-w64-mingw32-clang.exe",
        "-DCMAKE_CXX_COMPILER=/h/toolchain/llvm-mingw/bin/x86_64-w64-mingw32-clang++.exe",
        "-DCMAKE_RC_COMPILER=/h/toolchain/llvm-mingw/bin/x86_64-w64-mingw32-windres.exe",
        "-DCMAKE_BUILD_TYPE=Release",
        "-DCMAKE_SYSTEM_PROCESSOR=x86_64",
        "-DAURORA_DAWN_PROVIDER=package",
        "-DAURORA_SDL3_PROVIDER=vendor",
        "-DCMAKE_POLICY_DEFAULT_CMP0168=NEW",
        "-DFETCHCONTENT_FULLY_DISCONNECTED=ON",
        "-DQVX_GENERATED_DIR=/h/build/generated",
        "-DQVX_TRANSLATED_SHARD_MANIFEST=/h/build/generated/build_shards/shards.cmake",
        "-DQVX_TRANSLATED_COMPILE_JOBS=12",
        "-DAWK:FILEPATH=",
        "-DFETCHCONTENT_SOURCE_DIR_SDL=/h/toolchain/deps/SDL",
        "-DFETCHCONTENT_SOURCE_DIR_ABSEIL-CPP=/h/toolchain/deps/abseil-cpp",
        "-DFETCHCONTENT_SOURCE_DIR_DAWN_PREBUILT=/h/toolchain/deps/dawn_prebuilt",
        "-DFETCHCONTENT_SOURCE_DIR_FMT=/h/toolchain/deps/fmt",
        "-DFETCHCONTENT_SOURCE_DIR_FREETYPE=/h/toolchain/deps/freetype",
        "-DFETCHCONTENT_SOURCE_DIR_IMGUI=/h/toolchain/deps/imgui",
        "-DFETCHCONTENT_SOURCE_DIR_LIBUSB=/h/toolchain/deps/libusb",
        "-DFETCHCONTENT_SOURCE_DIR_PNG=/h/toolchain/deps/png",
        "-DFETCHCONTENT_SOURCE_DIR_SQLITE3=/h/toolchain/deps/sqlite3",
        "-DFETCHCONTENT_SOURCE_DIR_TRACY=/h/toolchain/deps/tracy",
        "-DFETCHCONTENT_SOURCE_DIR_XXHASH=/h/toolchain/deps/xxhash",
        "-DFETCHCONTENT_SOURCE_DIR_ZLIB=/h/toolchain/deps/zlib",
        "-DFETCHCONTENT_SOURCE_DIR_ZSTD=/h/toolchain/deps/zstd",
    };
    // Without profile flags only the 33 fixed arguments appear.
    EXPECT_EQ(cmake_configure_args(request, tools, std::nullopt), expected);

    std::vector<std::string> with_profile = expected;
    // Profile flags are appended after the fixed arguments, once as the C flags and once as the
    // C++ flags, with the same text.
    with_profile.push_back("-DCMAKE_C_FLAGS=-O9");
    with_profile.push_back("-DCMAKE_CXX_FLAGS=-O9");
    EXPECT_EQ(cmake_configure_args(request, tools, "-O9"), with_profile);

    // The build step names the build folder, the one target, and the job count.
    EXPECT_EQ(cmake_build_args(request),
              (std::vector<std::string>{"--build", "/h/build/native", "--target", "PalmshoreNative", "--parallel", "6"}));
}

TEST(ConfigureArgs, ABareNinjaIsPassedByName) {
    BuildRequest request = request_in("/h");
    BuildTools tools = resolve_build_tools(request);
    tools.ninja = "ninja";
    // Index 6 is the seventh argument, CMAKE_MAKE_PROGRAM. A bare name is passed unchanged, not
    // turned into a path under the home.
    EXPECT_EQ(cmake_configure_args(request, tools, std::nullopt)[6], "-DCMAKE_MAKE_PROGRAM=ninja");
}

TEST(ConfigureArgs, ProfileFlagsNameTheDataAndItsDigest) {
    testing::TempDir dir;
    const fs::path profile = dir / "projects/lagoon/lagoon.profdata";
    // While no file exists there is no profile.
    EXPECT_EQ(profile_flags(profile), std::nullopt);
    testing::write_text(profile, "profile bytes");
    // 13 is the length of "profile bytes", the text just written, so the digest is taken over
    // exactly the file's bytes.
    const std::string digest =
        sha256_hex(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("profile bytes"), 13));
    EXPECT_EQ(profile_flags(profile),
              "-fprofile-instr-use=\"" + profile.string() +
                  "\" -Wno-profile-instr-unprofiled -Wno-profile-instr-out-of-date -Wno-backend-plugin "
                  "-DPALMSHORE_PROFILE=" +
                  digest.substr(0, 12));
    // A folder in its place is unreadable data: no profile.
    fs::remove(profile);
    fs::create_directories(profile);
    EXPECT_EQ(profile_flags(profile), std::nullopt);
}

TEST(ConfigureArgs, MoreShardsChangeTheConfigureArgumentsButMoreJobsDoNot) {
    BuildRequest request = request_in("/h");
    const BuildTools tools = resolve_build_tools(request);
    const auto before = cmake_configure_args(request, tools, std::nullopt);
    request.jobs = 32;
    // Changing only the job count leaves the configure arguments identical, so jobs alone cannot
    // make configure run again.
    EXPECT_EQ(cmake_configure_args(request, tools, std::nullopt), before);
    // Index 5 is the --parallel value, now "32" instead of "6".
    EXPECT_NE(cmake_build_args(request)[5], "6");
    request.shards = 24;
    // A different shard count changes QVX_TRANSLATED_COMPILE_JOBS, and with it the configure
    // arguments.
    EXPECT_NE(cmake_configure_args(request, tools, std::nullopt), before);
}

TEST(ConfigureCache, IsStartedAfreshOnlyWhenCMakeMadeItForAnotherPlace) {
    testing::TempDir dir;
    for (const char* source : {"a", "c"})
        testing::write_text(dir / source / "CMakeLists.txt", "cmake_minimum_required(VERSION 3.20)\nproject(x NONE)\n");
    // No cache exists in b yet, and a missing cache does not count as made elsewhere.
    EXPECT_FALSE(cache_made_elsewhere(dir / "b", dir / "a"));
    // A real CMake run on the NONE-language project writes the cache into b. The test needs
    // /usr/bin/cmake.
    auto configured = testing::run_program("/usr/bin/cmake", {"-S", (dir / "a").string(), "-B", (dir / "b").string()});
    ASSERT_EQ(configured.status, 0) << configured.err;

    EXPECT_FALSE(cache_made_elsewhere(dir / "b", dir / "a"));
    // The same folders written another way.
    fs::create_directories(dir / "x");
    // A ".." component and a trailing slash still name the same folders, so the check compares the
    // paths after normalising them.
    EXPECT_FALSE(cache_made_elsewhere(dir / "x/../b", dir / "x/../a/"));
    // Another source folder, as when the build switches between the package and a checkout.
    EXPECT_TRUE(cache_made_elsewhere(dir / "b", dir / "c"));
    // A moved home: CMake would refuse this cache on every run.
    fs::rename(dir / "b", dir / "moved");
    // The cache still records b, so at its new place it counts as made elsewhere.
    EXPECT_TRUE(cache_made_elsewhere(dir / "moved", dir / "a"));
    // CMake itself refuses the moved cache, which shows why such a cache must be started afresh.
    auto refused = testing::run_program("/usr/bin/cmake", {"-S", (dir / "a").string(), "-B", (dir / "moved").string()});
    EXPECT_NE(refused.status, 0);
}

}  // namespace
}  // namespace palmshore

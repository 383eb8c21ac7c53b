// A release service on 127.0.0.1 for the self-update tests: a copy of a launcher in a folder of its
// own, a home, and a server that publishes release v0.2.0 with this system's launcher asset, a
// checksum list and its minisign signature made by the real minisign with the tests' key.
#pragma once

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <optional>
#include <string>
#include <vector>

#include "download/self_update.h"
#include "support/http_server.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "util/file_ops.h"
#include "util/path_text.h"
#include "util/sha256.h"

namespace palmshore::testing {

inline constexpr const char* linux_asset = "PalmshoreLauncher-linux-x86_64";
inline constexpr const char* windows_asset = "PalmshoreLauncher.exe";

inline std::string digest_of(std::string_view bytes) {
    return sha256_hex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

struct Published {
    std::string tag = "v0.2.0";
    std::vector<std::string> launchers{linux_asset};  // launcher assets, each listed with its digest
    std::optional<std::string> list;                   // the checksum list; none: those lines
    bool with_list = true;
    enum class Signature { made, none, given } signature = Signature::made;
    std::string given_signature;
    std::optional<std::uint64_t> declared_size;        // the size the release gives the Linux asset
    std::string launcher_address;                      // empty: the server's /files/<name>
};

class ReleaseFixture : public ::testing::Test {
protected:
    // The launcher under test: the shipped program built with the tests' release key.
    virtual std::filesystem::path launcher_to_copy() const { return PALMSHORE_SIGNED_LAUNCHER_EXE; }

    void SetUp() override {
        std::filesystem::create_directories(bin);
        std::filesystem::copy_file(launcher_to_copy(), launcher);
        original = read_text(launcher);
        publish();
    }

    std::string asset_bytes(const std::string& name) const { return name == linux_asset ? served : "MZ windows program"; }

    std::string default_list(const Published& release) const {
        std::string list;
        for (const std::string& name : release.launchers) list += fmt::format("{}  *{}\n", digest_of(asset_bytes(name)), name);
        return list;
    }

    // minisign's signature of `text` with `secret_key`, the prehashed form unless `legacy`.
    std::string sign(const std::string& text, const std::string& comment, bool legacy = false,
                     const std::filesystem::path& secret_key = PALMSHORE_TEST_RELEASE_KEY) {
        const std::filesystem::path file = dir / "signing" / "SHA256SUMS.txt";
        write_text(file, text);
        std::vector<std::string> arguments{"-S", "-s", path_text(secret_key), "-m", path_text(file), "-t", comment};
        if (legacy) arguments.push_back("-l");
        auto signed_run = run_program(PALMSHORE_MINISIGN, arguments);
        EXPECT_EQ(signed_run.status, 0) << signed_run.err;
        return read_text(path_with_suffix(file, ".minisig"));
    }

    std::string comment_for(const std::string& tag) const {
        std::string_view version = tag;
        while (!version.empty() && version.front() == 'v') version.remove_prefix(1);
        return fmt::format("Palmshore Native launcher {}", version);
    }

    void publish(const Published& release = {}) {
        const std::string list = release.list.value_or(default_list(release));
        std::vector<std::string> assets;
        for (const std::string& name : release.launchers) {
            const std::string bytes = asset_bytes(name);
            server.serve("/files/" + name, bytes);
            const std::uint64_t size = name == linux_asset ? release.declared_size.value_or(bytes.size()) : bytes.size();
            const std::string address = name == linux_asset && !release.launcher_address.empty()
                                            ? release.launcher_address
                                            : server.url("/files/" + name);
            assets.push_back(fmt::format(R"({{"name":"{}","browser_download_url":"{}","size":{}}})", name, address, size));
        }
        if (release.with_list)
            assets.push_back(fmt::format(R"({{"name":"SHA256SUMS.txt","browser_download_url":"{}","size":{}}})",
                                         server.url("/files/SHA256SUMS.txt"), list.size()));
        server.remove("/files/SHA256SUMS.txt.minisig");
        if (release.signature != Published::Signature::none) {
            const std::string signature = release.signature == Published::Signature::given
                                              ? release.given_signature
                                              : sign(list, comment_for(release.tag));
            assets.push_back(fmt::format(R"({{"name":"SHA256SUMS.txt.minisig","browser_download_url":"{}","size":{}}})",
                                         server.url("/files/SHA256SUMS.txt.minisig"), signature.size()));
            server.serve("/files/SHA256SUMS.txt.minisig", signature);
        }
        server.serve("/latest", fmt::format(R"({{"tag_name":"{}","body":null,"assets":[{}]}})", release.tag,
                                            fmt::join(assets, ",")));
        server.serve("/files/SHA256SUMS.txt", list);
    }

    std::vector<std::string> update_arguments() const { return {"update", "--home", path_text(home)}; }
    ProgramOptions options() const { return {.env = {{"PALMSHORE_RELEASES_API", server.url("/latest")}}}; }

    ProgramRun update() { return run_program(launcher, update_arguments(), options()); }

    std::string updated_line() const { return fmt::format("Updated to 0.2.0: {}\n", path_text(launcher)); }

    std::filesystem::path archive() const {
        return home / "toolchain" / "_downloads" /
               fmt::format("launcher-v0.2.0-{}.archive", digest_of(served).substr(0, 12));
    }

    static std::vector<std::filesystem::path> names_in(const std::filesystem::path& folder) {
        std::vector<std::filesystem::path> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The launcher is the old one byte for byte, nothing was set aside and nothing written beside it.
    void expect_untouched() {
        EXPECT_EQ(digest_of(read_text(launcher)), digest_of(original));
        EXPECT_EQ(names_in(bin), std::vector<std::filesystem::path>{"PalmshoreLauncher"});
    }

    // The installed file is the served one and runs; the old launcher waits beside it under its
    // aside name, and nothing else is left in either folder.
    void expect_replaced() {
        EXPECT_EQ(digest_of(read_text(launcher)), digest_of(served));
        EXPECT_EQ(digest_of(read_text(old_exe_path(launcher))), digest_of(original));
        EXPECT_EQ(names_in(bin), (std::vector<std::filesystem::path>{"PalmshoreLauncher", "PalmshoreLauncher.old.exe"}));
        EXPECT_EQ(names_in(home / "toolchain" / "_downloads"), std::vector<std::filesystem::path>{});
    }

    TempDir dir;
    std::filesystem::path bin = dir / "bin";
    std::filesystem::path launcher = bin / "PalmshoreLauncher";
    std::filesystem::path home = dir / "home";
    std::string original;
    std::string served = "#!/bin/sh\necho new launcher\n";
    HttpServer server;
};

}  // namespace palmshore::testing

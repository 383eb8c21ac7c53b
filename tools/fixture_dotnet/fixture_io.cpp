/*
 * File and environment helpers for the test fixture: bounded whole-file reads, writes that skip
 * identical content, an optional log of the arguments, and step hooks that make a named step fail
 * or hang when an environment variable asks. Every failure is thrown as a Failure carrying an exit
 * code and a message.
 */
#include "fixture_io.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <thread>

namespace fixture {
namespace fs = std::filesystem;

std::string read_file(const fs::path& file, std::size_t limit) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw Failure(1, "Cannot open " + file.string() + ": " + std::strerror(errno));
    // Asking for one byte past the limit tells an oversized file apart from one of exactly the
    // limit: limit bytes read fine, while limit + 1 throws.
    std::string bytes(limit + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) throw Failure(1, "Cannot read " + file.string());
    // Reaching the end of the file sets failbit, not badbit, so a short read is normal here, and
    // gcount gives the size actually read.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > limit) throw Failure(1, file.string() + " is larger than expected");
    return bytes;
}

void write_if_changed(const fs::path& file, std::string_view content) {
    std::error_code error;
    // An identical file is left untouched, which keeps its modification time.
    if (fs::is_regular_file(file, error)) {
        std::ifstream in(file, std::ios::binary);
        std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (old == content) return;
    }
    fs::create_directories(file.parent_path(), error);
    if (error) throw Failure(1, "Cannot create " + file.parent_path().string() + ": " + error.message());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    if (!out) throw Failure(1, "Cannot write " + file.string());
}

std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

void log_start(const std::vector<std::string>& arguments) {
    auto log = env("PALMSHORE_FIXTURE_DOTNET_LOG");
    // Logging is off when the variable is unset or empty. Each call appends one tab-separated
    // line: the current folder, then the arguments.
    if (!log || log->empty()) return;
    std::error_code error;
    std::string line = fs::current_path(error).string();
    for (const std::string& argument : arguments) line += "\t" + argument;
    std::ofstream(*log, std::ios::app) << line << "\n";
}

void run_hooks(std::string_view step) {
    // Comparing the optional with step is false when the variable is unset, so no hook fires then.
    if (env("PALMSHORE_FIXTURE_DOTNET_FAIL") == step)
        throw Failure(3, "error: " + std::string(step) + " failed as PALMSHORE_FIXTURE_DOTNET_FAIL asked");
    if (env("PALMSHORE_FIXTURE_DOTNET_HANG") == step) {
        std::cout << "hanging in " << step << std::endl;
        // If the process is still alive after 10 minutes, the hang ends with exit code 4.
        std::this_thread::sleep_for(std::chrono::minutes(10));
        throw Failure(4, "error: " + std::string(step) + " was not killed within 10 minutes");
    }
}

std::string forward_slashes(const fs::path& path) {
    std::string text = path.string();
    // Every backslash becomes a slash, so Windows-style separators print the same as the others.
    for (char& c : text)
        if (c == '\\') c = '/';
    return text;
}

}  // namespace fixture

// fetch [NAME...]: downloads, verifies and unpacks the pinned tools and dependencies, under the
// home's build lock so that it never races a build in the same home.
#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "cli/commands.h"
#include "cli/output.h"
#include "data_folder/build_lock.h"
#include "download/download.h"
#include "download/unpack.h"
#include "manifest/manifest.h"
#include "util/file_ops.h"
#include "util/format_size.h"
#include "util/path_text.h"

namespace palmshore {
namespace fs = std::filesystem;

namespace {

// More than this many new bytes since the last progress line earn a new one.
constexpr std::uint64_t progress_step = 0x7FFFFF;

// The console form of download progress: a "resuming at" line when a partial file is continued,
// then one self-overwriting line per 8 MiB and at the end.
class ProgressLines {
public:
    explicit ProgressLines(std::string name) : name_(std::move(name)) {}

    void report(std::uint64_t bytes, bool total_known, std::uint64_t total) {
        if (first_) {
            first_ = false;
            if (bytes > 0 && (!total_known || bytes < total))
                print_err(fmt::format("{:<14} resuming at {}\n", name_, format_size(bytes)));
        }
        if ((total_known && bytes == total) || bytes > last_printed_ + progress_step) {
            last_printed_ = bytes;
            print_err(fmt::format("\r{:<14} {} / {}   ", name_, format_size(bytes),
                                  total_known ? format_size(total) : std::string("?")));
        }
    }

private:
    std::string name_;
    bool first_ = true;
    std::uint64_t last_printed_ = 0;
};

Status fetch_entry(const Home& home, const Entry& entry, const CancelFlag& cancel) {
    const fs::path target = entry_target(home, entry);
    if (is_up_to_date(target, entry.sha256)) {
        print_out(fmt::format("{:<14} already installed\n", entry.name));
        return {};
    }
    const auto started = std::chrono::steady_clock::now();
    ProgressLines lines(entry.name);
    auto brought = bring_archive(home, entry, cancel, [&](std::uint64_t bytes, bool known, std::uint64_t total) {
        lines.report(bytes, known, total);
    });
    if (!brought) return fail(brought.error());
    const fs::path& archive = *brought;
    if (auto unpacked = unpack_pinned(entry, archive, target, cancel); !unpacked) return unpacked;
    (void)remove_path(archive);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    print_err(fmt::format("\r{:<14} verified and unpacked in {:.1f} s -> {}\n", entry.name, took.count(),
                          path_text(target)));
    return {};
}

}  // namespace

Status run_fetch(const CommandContext& context) {
    std::vector<Entry> entries = load_manifest();
    if (!context.arguments.empty()) {
        std::erase_if(entries, [&](const Entry& entry) {
            return std::find(context.arguments.begin(), context.arguments.end(), entry.name) == context.arguments.end();
        });
        if (entries.empty())
            return fail(fmt::format("No manifest entry named {}", fmt::join(context.arguments, ", ")));
    }
    auto lock = acquire_build_lock(context.home);
    if (!lock) return fail(lock.error());
    // The command offers no way to cancel.
    const CancelFlag never{false};
    for (const Entry& entry : entries)
        if (auto fetched = fetch_entry(context.home, entry, never); !fetched) return fetched;
    return {};
}

}  // namespace palmshore

/*
 * Writes a new launcher beside the running one. create opens "<stem>.new.tmp" in the executable's
 * folder. write_from copies a downloaded file into it, hashing exactly the bytes written, and
 * accepts it only when that digest equals the given SHA-256, then flushes and closes it. take
 * hands the path to the caller and clears owned_. Otherwise the destructor deletes the file while
 * owned_ is set, so a failed or abandoned update leaves nothing behind.
 */
#include "download/new_launcher_file.h"

#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "platform/input_file.h"
#include "util/file_ops.h"
#include "util/path_text.h"
#include "util/sha256.h"

namespace palmshore {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t copy_piece = 0x100000;  // 1 MiB

std::unexpected<std::string> step_failed(std::string_view step, const fs::path& path, const std::error_code& reason) {
    return fail(fmt::format("Cannot replace the launcher: {} {} failed: {}", step, path_text(path), reason.message()));
}

}  // namespace

// For "/opt/PalmshoreLauncher.exe" this gives "/opt/PalmshoreLauncher.new.tmp". A path with no
// file name falls back to "PalmshoreLauncher".
fs::path new_launcher_path(const fs::path& executable) {
    fs::path stem = executable.has_filename() ? executable.stem() : fs::path("PalmshoreLauncher");
    if (stem.empty()) stem = "PalmshoreLauncher";
    stem += ".new.tmp";
    return executable.parent_path() / stem;
}

Result<NewLauncherFile> NewLauncherFile::create(const fs::path& executable) {
    const fs::path path = new_launcher_path(executable);
    // The run bits a freshly built program gets (less the user's umask), so that the launcher stays
    // runnable once it is in place.
    auto file = platform::OutputFile::create_with_permissions(path, 0777);
    if (!file) {
        // A bare file name has no parent, so the message names ".".
        const fs::path folder = executable.has_parent_path() ? executable.parent_path() : fs::path(".");
        return fail(fmt::format("The launcher's folder {} cannot be written: move the launcher to a folder of your own "
                                "and update again.",
                                path_text(folder)));
    }
    return NewLauncherFile(path, std::move(*file));
}

NewLauncherFile::NewLauncherFile(fs::path path, platform::OutputFile file)
    : path_(std::move(path)), file_(std::move(file)) {}

// The moved-from object loses both the handle and ownership, so only the new object's destructor
// can remove the file.
NewLauncherFile::NewLauncherFile(NewLauncherFile&& other) noexcept
    : path_(std::move(other.path_)), file_(std::move(other.file_)), owned_(other.owned_) {
    other.file_.reset();
    other.owned_ = false;
}

NewLauncherFile::~NewLauncherFile() {
    // The handle is closed before the file is removed.
    file_.reset();
    if (owned_) (void)remove_path(path_);
}

Status NewLauncherFile::write_from(const fs::path& download, std::string_view sha256) {
    auto input = platform::InputFile::open(download);
    if (!input) return step_failed("reading", download, input.error());
    std::vector<std::uint8_t> buffer(copy_piece);
    Sha256 written;
    for (std::uint64_t offset = 0;;) {
        auto got = input->read_at(offset, buffer);
        if (!got) return step_failed("reading", download, got.error());
        const std::span<const char> piece(reinterpret_cast<const char*>(buffer.data()), *got);
        if (auto error = file_->write_all(piece)) return step_failed("writing", path_, error);
        written.update(piece);
        offset += *got;
        // A short read ends the copy. A length that is a multiple of 1 MiB ends on a zero-byte
        // read, which writes and hashes nothing.
        if (*got < buffer.size()) break;
    }
    const std::string digest = written.finish_hex();
    if (digest != sha256)
        return fail(fmt::format("Cannot replace the launcher: {} was written with SHA-256 {}, not the signed {}",
                                path_text(path_), digest, sha256));
    // Reached only after the digest matches. A mismatch returns with the file still owned, so the
    // destructor removes it.
    if (auto error = file_->flush_to_disk()) return step_failed("flushing", path_, error);
    if (auto error = file_->close()) return step_failed("closing", path_, error);
    return {};
}

fs::path NewLauncherFile::take() {
    // After this the file is the caller's: neither this object nor its destructor touches it
    // again.
    file_.reset();
    owned_ = false;
    return path_;
}

}  // namespace palmshore

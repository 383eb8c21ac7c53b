// File system facilities whose sound form differs between Windows and POSIX. Everything here
// returns the system's own error; the caller builds the "Cannot ... {path}: {reason}" message.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <system_error>

namespace palmshore::platform {

// A file opened for writing, created or truncated, with ordinary sharing. Closed on destruction
// (errors then ignored); call close() to learn them.
class OutputFile {
public:
    static std::expected<OutputFile, std::error_code> create(const std::filesystem::path& path);
    // The same for a file taken out of an archive that records permission bits: on POSIX a new
    // file gets the owner/group/other bits of `permissions` less the user's umask, so that an
    // unpacked tool can be started; set-user-id, set-group-id and sticky are never given. An
    // existing file keeps its bits. Windows has no such bits: there this is create().
    static std::expected<OutputFile, std::error_code> create_with_permissions(const std::filesystem::path& path,
                                                                             std::uint32_t permissions);
    // A file to go on with: created when missing, else cut to its first `length` bytes (a
    // download resumed from there), and written from there on.
    static std::expected<OutputFile, std::error_code> resume(const std::filesystem::path& path, std::uint64_t length);

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Writes every byte, retrying short writes.
    std::error_code write_all(std::span<const char> bytes);
    // Pushes the file's data to the disk, not just to the system's cache, so that a power cut
    // after a rename cannot leave an empty target behind.
    std::error_code flush_to_disk();
    std::error_code close();

private:
    explicit OutputFile(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_;
};

// Renames `from` to `to`, replacing a file at `to`, and makes the rename itself durable
// (on POSIX by syncing the folder).
//
// On Windows, this, copy_file_replacing, remove_link and remove_entry wait up to about 10 s for
// a file that another program (a virus scanner, the indexer, a sync client) holds open for a
// moment, and every path goes to the system in its long form ("\\?\C:\..."), so no length
// limit applies; see platform/windows/file_retry.h and long_path.h. OutputFile::create and
// create_folders wait the same way for a name whose earlier file is still being deleted. A
// read-only target stops this rename (the caller's file is not to be overwritten); it does not
// stop copy_file_replacing, remove_entry or the flush of flush_tree_to_disk, which work on the
// launcher's own folders, where the attribute only comes from archives.
std::error_code rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Pushes every file of a folder tree to the disk, so that a folder swapped into place afterwards
// cannot come back from a power cut holding empty or short files. Linux syncs the file system
// that holds the folder in one call: cheaper than a flush per file, and it covers the folders'
// own entries too. Windows flushes each file (FlushFileBuffers). Links are not followed. On
// failure, the path that could not be flushed and the system's reason.
struct FlushFailure {
    std::filesystem::path path;
    std::error_code reason;
};
std::expected<void, FlushFailure> flush_tree_to_disk(const std::filesystem::path& folder);

// Copies the file `from` over `to`, replacing a file already there. (The standard library's
// copy_file cannot do this with MinGW's runtime: every file there has inode 0, so any existing
// target looks like the source itself and the copy fails with "File exists".)
std::error_code copy_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// True when the path itself (never its target) is a symbolic link, a directory link or a junction.
bool is_link(const std::filesystem::path& path);

// Removes a link itself, never what it points to. Works for file links, directory links and junctions.
std::error_code remove_link(const std::filesystem::path& path);

// Removes a file, an empty folder or a link itself (never what a link points to). Windows deletes
// with POSIX semantics where the file system has them, so the name goes at once even while a
// scanner still holds the file; elsewhere a folder whose emptied names linger reports
// ERROR_DIR_NOT_EMPTY, which is waited out as above.
std::error_code remove_entry(const std::filesystem::path& path);

// Removes a file at once, without waiting for another program to let go of it: for leftovers
// that may still be running (Windows refuses to remove a running program's file for as long as
// it runs) and are then left for a later try.
std::error_code remove_file_now(const std::filesystem::path& path);

// The form of a file name under which the file system finds it: two names of entries in one folder
// name the same entry exactly when their keys are equal. Windows compares names without regard
// to case (a folder renamed "Sub" to "sub" is still the same folder there); POSIX byte for byte.
std::filesystem::path::string_type file_name_key(const std::filesystem::path& name);

// The size and last-write time of the entry itself: a link is described, never followed, so a
// listing that records links cannot wander outside the folder it lists.
struct EntryFacts {
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // whole seconds since 1970-01-01 UTC, rounded down
};
std::expected<EntryFacts, std::error_code> entry_facts(const std::filesystem::path& path);

}  // namespace palmshore::platform

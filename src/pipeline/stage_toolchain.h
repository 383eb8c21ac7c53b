// Stage 0: the pinned build tools and library sources, and the game's source package.
//
// Every manifest entry whose folder does not carry its pin is downloaded (resuming a partial
// file), verified, unpacked and its archive deleted; then home/source is brought to the
// release's package. With dev_toolchain nothing is downloaded: the checkout's compilers,
// libraries and CMake must exist. Whether the tools are present is decided by the pin files each
// time; the stage's record is only written, never read.
//
// Errors: "Development toolchain not found: {path}", "Cannot create {downloads}: {reason}",
// "Cancelled.", and the messages of the download, the unpacking and the source package.
#pragma once

#include <cstdint>
#include <string>

#include "pipeline/pipeline_run.h"

namespace palmshore {

// The overall progress of the downloads of one run: `done` bytes of the entries already fetched
// (by their size estimates), `bytes` of the current one, `total` the estimates of all entries
// being fetched. The detail reads "{name}: {done + bytes} of about {total}".
struct OverallDownload {
    double fraction;
    Message detail;
    std::uint64_t bytes;  // done + bytes: the counts the stage's percent is taken from
    std::uint64_t total;
};
OverallDownload overall_download(std::string_view name, std::uint64_t done, std::uint64_t bytes, std::uint64_t total);

// Runs the stage after set_stage; gives its fingerprint once stage_done has been called.
[[nodiscard]] Result<std::string> run_toolchain_stage(PipelineRun& run);

}  // namespace palmshore

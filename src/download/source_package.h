// The game's source package: one per launcher release, pinned in the launcher itself, downloaded
// from the release service, verified like any pinned archive, and mirrored into home/source so
// that only the files that differ are rewritten and later builds stay incremental.
//
// Calling sequence: source_pin() gives the record that the download and the unpacking take;
// fetch_source() brings home/source to it (the pipeline's source stage and fetch-source).
//
// Errors: "Cannot create <downloads>: <reason>", the download's and the unpacking's messages,
// the tree mirror's messages, and the system's reason when the pin file cannot be copied. A
// failure after the old pin file was removed leaves home/source out of date, so the next run
// repeats the update.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "data_folder/home.h"
#include "download/download.h"
#include "manifest/entry.h"
#include "util/cancel.h"
#include "util/result.h"

namespace palmshore {

// Receives the status lines of a fetch ("Downloading the game's code (version 0.1.0)…").
using MessageSink = std::function<void(std::string_view message)>;

// Where this release's files are published: PALMSHORE_RELEASES when set, else the repository's
// releases address on the service's web site.
std::string releases_base();

// The pinned record of this launcher's source package (name source-v<version>, no mirrors,
// no strip); its address is <base>/download/v<version>/palmshore-native-source-v<version>.zip.
Entry source_pin();

// home/source.
std::filesystem::path source_folder(const Home& home);

// Brings home/source to the pinned package; does nothing when it is already stamped with the
// pin. `progress` receives the download's progress, when it runs.
[[nodiscard]] Status fetch_source(const Home& home, const CancelFlag& cancel, const MessageSink& message,
                                  const DownloadProgress& progress = {});

}  // namespace palmshore

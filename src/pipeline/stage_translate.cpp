/*
 * Turns the extracted main.dol into generated sources and a build graph by running the source
 * package's .NET translator. run_translate_stage reads the project manifest, rewrites its three
 * path lines through derived_manifest, finds dotnet and builds the translator when its DLL is
 * absent. It then fingerprints the DOL digest, the translator DLL, the derived manifest, the
 * function map and natives_listing's sorted listing of the native sources. When that matches the
 * record and the shard manifest exists, the stage is skipped. Otherwise it forgets the record,
 * writes the derived manifest atomically and runs the three translator_commands in order.
 */
#include "pipeline/stage_translate.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <system_error>

#include <fmt/format.h>

#include "disc/utf8.h"
#include "pipeline/file_digest.h"
#include "pipeline/fingerprint.h"
#include "pipeline/run_logged.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/input_file.h"
#include "system_check/dotnet.h"
#include "util/file_ops.h"
#include "util/path_text.h"
#include "util/sha256.h"

namespace palmshore {
namespace fs = std::filesystem;

namespace {

// derived_manifest returns this when any of its three lines is missing.
constexpr std::string_view stale_manifest_message =
    "projects/lagoon/manifest.yml no longer has the expected workspace_root/output.root/base_manifest lines; "
    "update pipeline::derived_manifest.";

// The UTF-8 length of the character at the start of `text` when it is white space by Unicode's
// definition, else 0.
std::size_t white_space_at(std::string_view text) {
    // Bytes are read unsigned, so comparisons with values above 0x7F work on platforms where char
    // is signed.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (text.empty()) return 0;
    const unsigned char first = byte(0);
    // Space, plus tab, line feed, vertical tab, form feed and carriage return.
    if (first == ' ' || (first >= 0x09 && first <= 0x0D)) return 1;
    // The two-byte encodings of U+0085 and U+00A0.
    if (first == 0xC2 && text.size() >= 2 && (byte(1) == 0x85 || byte(1) == 0xA0)) return 2;
    // Text shorter than three bytes cannot hold any of the three-byte characters below.
    if (text.size() < 3) return 0;
    // Packs three bytes into one number so that each encoding compares as a single value, e.g. E2
    // 80 A8 becomes 0xE280A8 for U+2028.
    const std::uint32_t c = (static_cast<std::uint32_t>(first) << 16) | (byte(1) << 8) | byte(2);
    // U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000
    if (c == 0xE19A80 || (c >= 0xE28080 && c <= 0xE2808A) || c == 0xE280A8 || c == 0xE280A9 || c == 0xE280AF ||
        c == 0xE2819F || c == 0xE38080)
        return 3;
    return 0;
}

// YAML's double-quoted form of a path.
std::string quoted(const fs::path& path) {
    std::string text = forward_slashes(path);
    std::string out = "\"";
    // Only a double quote is escaped, with a leading backslash: a/b"c becomes "a/b\"c".
    for (char c : text) {
        if (c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

Result<std::string> read_utf8_file(const fs::path& path) {
    auto file = platform::InputFile::open(path);
    if (!file) return fail(file.error().message());
    std::string text;
    std::array<std::uint8_t, 64 * 1024> piece;
    // Reads in 64 KiB pieces at increasing offsets until a read returns 0 bytes. The whole file is
    // then checked as UTF-8 at once.
    for (std::uint64_t offset = 0;;) {
        auto got = file->read_at(offset, piece);
        if (!got) return fail(got.error().message());
        if (*got == 0) break;
        text.append(reinterpret_cast<const char*>(piece.data()), *got);
        offset += *got;
    }
    if (!disc::is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
    return text;
}

Status list_folder(const fs::path& folder, const std::string& prefix, std::vector<std::string>& lines) {
    auto entries = platform::list_folder(folder);
    if (!entries) return fail(cannot("list", folder, entries.error()));
    for (const platform::FolderEntry& entry : *entries) {
        const fs::path path = folder / entry.name;
        std::string relative = prefix + path_text(entry.name);
        // Folders are recursed with the prefix extended by "/", so nested files come out as
        // "sub/file.cpp". Entries of every other kind get a line of their own.
        if (entry.kind == platform::EntryKind::folder) {
            if (auto listed = list_folder(path, relative + "/", lines); !listed) return listed;
            continue;
        }
        auto facts = platform::entry_facts(path);
        if (!facts) return fail(cannot("read", path, facts.error()));
        // A modification time before 1970 is written as 0.
        lines.push_back(fmt::format("{}\t{}\t{}", relative, facts->size, std::max<std::int64_t>(facts->modified, 0)));
    }
    return {};
}

std::string digest_of(std::string_view text) {
    return sha256_hex(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace

Result<std::string> derived_manifest(std::string_view manifest, const fs::path& source_dir, const fs::path& generated) {
    bool workspace = false, root = false, base = false;
    std::string out;
    while (!manifest.empty()) {
        const std::size_t end = manifest.find('\n');
        std::string_view line = manifest.substr(0, end);
        manifest = end == std::string_view::npos ? std::string_view{} : manifest.substr(end + 1);
        // A "\r" is stripped only from a line that a "\n" ended. A final line without a newline
        // keeps its "\r", yet every output line ends in "\n".
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);

        std::size_t indent = 0;
        while (std::size_t width = white_space_at(line.substr(indent))) indent += width;
        const std::string_view head = line.substr(0, indent);
        const std::string_view text = line.substr(indent);
        // Matching is by prefix after the indentation, and the rest of a matched line is replaced.
        // "  root: build/lagoon/out" becomes "  root: " followed by the quoted generated path.
        if (text.starts_with("workspace_root:")) {
            workspace = true;
            out += fmt::format("{}workspace_root: {}", head, quoted(source_dir));
        } else if (text.starts_with("root: build/lagoon")) {
            root = true;
            out += fmt::format("{}root: {}", head, quoted(generated));
        } else if (text.starts_with("base_manifest: build/lagoon/")) {
            base = true;
            out += fmt::format("{}base_manifest: {}", head, quoted(generated / "base_manifest.json"));
        } else {
            out += line;
        }
        out += '\n';
    }
    // A manifest missing any one of the three lines fails as a whole; a partly rewritten manifest
    // is never returned.
    if (!workspace || !root || !base) return fail(std::string(stale_manifest_message));
    return out;
}

Result<std::string> natives_listing(const fs::path& folder) {
    std::vector<std::string> lines;
    if (auto listed = list_folder(folder, "", lines); !listed) return fail(listed.error());
    // Sorting makes the listing, and so its digest, independent of the order in which the file
    // system returns entries.
    std::sort(lines.begin(), lines.end());
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i != 0) joined += '\n';
        joined += lines[i];
    }
    return joined;
}

std::vector<TranslatorCommand> translator_commands(const fs::path& dotnet, const fs::path& source_dir,
                                                   const fs::path& generated, const fs::path& derived_manifest_path,
                                                   const fs::path& main_dol) {
    const std::string program = path_text(source_dir / "translator/src/Translator.Cli/bin/Release/net8.0/Translator.Cli.dll");
    const std::string project = forward_slashes(derived_manifest_path);
    const std::string metadata = forward_slashes(generated / "translation_metadata.json");
    // The first command writes the metadata file that the third reads back as --base-metadata, so
    // the order of these commands matters.
    const std::vector<std::vector<std::string>> arguments{
        {program, "translate-recursive", "0x8000403C", "--project", project, "--output-metadata", metadata,
         "--prune-stale"},
        {program, "generate-data-init", "--project", project},
        {program, "emit-build-shards", "--project", project, "--base-metadata", metadata, "--base-functions-dir",
         forward_slashes(generated / "functions"), "--native-source-dir", forward_slashes(source_dir / "runtime/src"),
         "--out", forward_slashes(generated / "build_shards")},
    };
    constexpr std::array<std::string_view, 3> labels{"Translating functions", "Generating data initialisers",
                                                     "Writing the build graph"};
    std::vector<TranslatorCommand> commands;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        platform::ChildCommand command;
        command.program = dotnet;
        command.arguments = arguments[i];
        command.working_dir = source_dir;
        // DOTNET_ROLL_FORWARD=Major lets the translator run on a newer major .NET runtime than the
        // one it targets.
        command.environment = {{"RECOMP_ABI_NONVOLATILE_LOCALS", "0"},
                               {"RECOMP_ABI_VOLATILE_LOCALS", "0"},
                               {"RECOMP_LAGOON_DOL", forward_slashes(main_dol)},
                               {"DOTNET_ROLL_FORWARD", "Major"}};
        // Labels and arguments are paired by index, so both lists must keep the same order and
        // length.
        commands.push_back({labels[i], std::move(command)});
    }
    return commands;
}

Result<std::string> run_translate_stage(PipelineRun& run, const ExtractedDisc& disc) {
    const fs::path& source = run.request.source_dir;
    const fs::path generated = generated_folder(run.request.home);
    const fs::path derived_path = run.request.home.path / home_names::build / "translate-manifest.yml";
    const fs::path translator = source / "translator/src/Translator.Cli/bin/Release/net8.0/Translator.Cli.dll";

    auto manifest = read_utf8_file(source / "projects/lagoon/manifest.yml");
    if (!manifest) return fail(manifest.error());
    auto derived = derived_manifest(*manifest, source, generated);
    if (!derived) return derived;
    auto dotnet = find_dotnet();
    if (!dotnet) return fail(dotnet.error());

    // The translator is built only when its DLL is absent. A DLL that is already there is used as
    // it is, and its digest below catches any change to it.
    if (platform::target_kind(translator) != platform::EntryKind::file) {
        run.progress.set_progress(0.0, Message("progress.building_translator"));
        platform::ChildCommand build;
        build.program = *dotnet;
        build.arguments = {"build", forward_slashes(source / "translator/src/Translator.Cli/Translator.Cli.csproj"),
                           "-c", "Release", "--nologo"};
        build.working_dir = source;
        if (auto built = run_logged(build, run.log, run.progress, run.cancel); !built) return fail(built.error());
    }

    auto translator_digest = file_sha256(translator);
    if (!translator_digest) return translator_digest;
    auto map_digest = file_sha256(source / "projects/lagoon/function_map.txt");
    if (!map_digest) return map_digest;
    auto listing = natives_listing(source / "runtime/src");
    if (!listing) return listing;
    const std::string manifest_digest = digest_of(*derived);
    const std::string natives_digest = digest_of(*listing);
    std::string print = fingerprint({{"dol", disc.main_dol_sha256},
                                     {"translator", *translator_digest},
                                     {"manifest", manifest_digest},
                                     {"function_map", *map_digest},
                                     {"natives", natives_digest}});

    // Skipping needs both a matching record and the shard manifest on disk, so deleted output is
    // generated again.
    if (stage_is_current(run.state, "translate", print) &&
        platform::target_kind(generated / "build_shards/shards.cmake") == platform::EntryKind::file) {
        run.progress.stage_done(Stage::Translate, true);
        return print;
    }
    // The record is dropped before any output changes, so a run that fails part way leaves no
    // record vouching for half-written files.
    if (auto forgotten = run.forget("translate"); !forgotten) return fail(forgotten.error());
    if (auto written = write_file_atomic(derived_path, *derived); !written) return fail(written.error());
    const auto commands = translator_commands(*dotnet, source, generated, derived_path, disc.folder / "sys/main.dol");
    for (std::size_t i = 0; i < commands.size(); ++i) {
        // Progress is set before each command: when the second command starts, it reads 1 of 3.
        run.progress.set_progress(i, commands.size(), {"progress.translating", {{"label", commands[i].label}}});
        if (auto ran = run_logged(commands[i].command, run.log, run.progress, run.cancel); !ran)
            return fail(ran.error());
    }
    run.progress.stage_done(Stage::Translate, false);
    return print;
}

}  // namespace palmshore

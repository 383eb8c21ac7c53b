/*
 * Implements the three translator commands. Each one parses its command line, requires both ABI
 * variables to be "0", reads the project manifest, and runs its test hook before reading main.dol
 * or writing anything. translate-recursive writes one source per 0x1000-byte chunk from the start
 * address to the end of its code section, plus a caller file, the base manifest and the metadata.
 * generate-data-init refuses to run until the functions folder exists. emit-build-shards refuses
 * to run until data_init.cpp exists, so the commands must run in that order. Every output goes
 * through write_if_changed.
 */
#include "translator.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>

#include <fmt/format.h>

#include "dol_file.h"
#include "fixture_io.h"
#include "project_file.h"
#include "util/sha256.h"

namespace fixture {
namespace fs = std::filesystem;

namespace {

// The chunk size for each translated function. The last chunk of a section may be shorter.
constexpr std::uint32_t function_size = 0x1000;

struct CommandLine {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
    std::set<std::string> flags;
};

// Options with a value, flags without, and nothing else.
CommandLine parse(const std::vector<std::string>& arguments, const std::set<std::string>& valued,
                  const std::set<std::string>& flags, std::size_t positional) {
    // Starts at 1 because arguments[0] is the command name.
    CommandLine line;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (valued.contains(argument)) {
            if (i + 1 == arguments.size()) throw Failure(2, "Required argument missing for option: '" + argument + "'.");
            // An option given twice keeps its last value.
            line.options[argument] = arguments[++i];
        } else if (flags.contains(argument)) {
            line.flags.insert(argument);
        } else if (!argument.starts_with("-") && line.positional.size() < positional) {
            line.positional.push_back(argument);
        } else {
            throw Failure(2, "Unrecognized command or argument '" + argument + "'.");
        }
    }
    // Every valued option is required; none is optional.
    for (const std::string& option : valued)
        if (!line.options.contains(option)) throw Failure(2, "Option '" + option + "' is required.");
    if (line.positional.size() < positional) throw Failure(2, "Required argument missing for command: '" + arguments[0] + "'.");
    return line;
}

void require_abi_settings() {
    for (const char* name : {"RECOMP_ABI_NONVOLATILE_LOCALS", "RECOMP_ABI_VOLATILE_LOCALS"}) {
        const auto value = env(name);
        // The value must be exactly "0". "00", an empty value or an unset variable all fail with
        // code 1, and the message quotes the value or says "not set".
        if (value != "0") throw Failure(1, fmt::format("{} must be 0 for this game (it is {})", name, value ? "'" + *value + "'" : "not set"));
    }
}

fs::path dol_path() {
    const auto path = env("RECOMP_LAGOON_DOL");
    // A variable that is set but empty is treated like an unset one.
    if (!path || path->empty()) throw Failure(1, "RECOMP_LAGOON_DOL is not set; it must name the game's main.dol");
    return *path;
}

// The id is the first six bytes of boot.bin in main.dol's folder, and each byte must be an ASCII
// letter or digit.
std::string game_id(const fs::path& dol) {
    const fs::path boot = dol.parent_path() / "boot.bin";
    const std::string bytes = read_file(boot, 1 << 20);
    if (bytes.size() < 6) throw Failure(1, boot.string() + " is too short to hold a game id");
    const std::string id = bytes.substr(0, 6);
    for (char c : id)
        if (!std::isalnum(static_cast<unsigned char>(c))) throw Failure(1, boot.string() + " holds no game id");
    return id;
}

std::uint32_t checksum(std::string_view bytes) {
    std::uint32_t hash = 0x811C9DC5;
    // For each byte: xor, then multiply, wrapping modulo 2^32. Empty input returns the starting
    // value unchanged.
    for (unsigned char byte : bytes) hash = (hash ^ byte) * 0x01000193;
    return hash;
}

// Eight zero-padded lowercase hex digits, e.g. 0x80004000 gives fn_80004000.
std::string function_name(std::uint32_t address) { return fmt::format("fn_{:08x}", address); }

std::string c_bytes(std::string_view bytes) {
    std::string text;
    // Bytes are joined with ", ", e.g. "0x7c, 0x08". Empty input gives an empty string, i.e. an
    // empty initialiser.
    for (unsigned char byte : bytes) text += fmt::format("{}0x{:02x}", text.empty() ? "" : ", ", byte);
    return text;
}

std::string cmake_quoted(const fs::path& path) {
    std::string text = "\"";
    for (char c : forward_slashes(path)) {
        // These four characters are escaped because CMake treats them specially in quoted
        // arguments; a path a;b becomes "a\;b".
        if (c == '"' || c == '$' || c == ';' || c == '\\') text += '\\';
        text += c;
    }
    return text + "\"";
}

int translate_recursive(const std::vector<std::string>& arguments) {
    const CommandLine line = parse(arguments, {"--project", "--output-metadata"}, {"--prune-stale"}, 1);
    require_abi_settings();
    std::uint32_t start = 0;
    std::string_view text = line.positional[0];
    // Accepts only a lowercase "0x" followed by hex digits, with from_chars required to consume
    // everything up to the end.
    if (!text.starts_with("0x") ||
        std::from_chars(text.data() + 2, text.data() + text.size(), start, 16).ptr != text.data() + text.size())
        throw Failure(2, "'" + line.positional[0] + "' is not an address (0x followed by hexadecimal digits)");
    const Project project = read_project(line.options.at("--project"));
    const fs::path dol_file = dol_path();
    // Runs after the command line, the ABI settings, the manifest and the DOL path are checked,
    // and before main.dol is read.
    run_hooks("translate-recursive");
    const DolFile dol = read_dol(dol_file);
    const auto section = dol.code_at(start);
    // Addresses that code_at does not place in a code section end with code 1.
    if (!section) throw Failure(1, fmt::format("0x{:08X} is not inside main.dol's code", start));
    const std::string id = game_id(dol_file);

    palmshore::Sha256 digest;
    // The digest covers all of main.dol's bytes, not just the translated section.
    digest.update(std::span<const char>(dol.bytes.data(), dol.bytes.size()));
    const std::string dol_sha256 = digest.finish_hex();

    const fs::path functions = project.output_root / "functions";
    std::vector<std::string> names;
    std::string calls;
    // Uses unsigned distance from the section start, so the loop stops at the section end. For
    // example, a section at 0x80004000 of size 0x2800 gives chunks at 0x80004000 and 0x80005000 of
    // 0x1000 each and 0x80006000 of 0x800; the next step gives 0x3000 ≥ 0x2800 and stops.
    for (std::uint32_t address = start; address - section->address < section->size; address += function_size) {
        const std::uint32_t offset = section->offset + (address - section->address);
        const std::uint32_t size = std::min(function_size, section->address + section->size - address);
        const std::string name = function_name(address);
        names.push_back(name);
        // Each call folds into sum*31, so the generated result depends on both the call order and
        // every chunk's checksum.
        calls += fmt::format("    sum = sum * 31 + {}();\n", name);
        std::string code = fmt::format(
            "// Translated from main.dol at 0x{:08X} ({} bytes) by the test translator.\n#include <cstdint>\n\n"
            "extern \"C\" std::uint32_t {}(void) {{ return 0x{:08x}u; }}\n",
            address, size, name, checksum(std::string_view(dol.bytes).substr(offset, size)));
        // Only the start address's file carries the game id, the DOL digest and the 16 bytes found
        // at the start address.
        if (address == start) {
            const std::uint32_t entry_offset = offset;
            code += fmt::format("\nextern \"C\" const char qvx_game_id[] = \"{}\";\n"
                                "extern \"C\" const char qvx_dol_sha256[] = \"{}\";\n"
                                "extern \"C\" const unsigned char qvx_entry_code[16] = {{{}}};\n",
                                id, dol_sha256, c_bytes(std::string_view(dol.bytes).substr(entry_offset, 16)));
        }
        write_if_changed(functions / (name + ".cpp"), code);
    }
    std::string declarations, list;
    for (const std::string& name : names) declarations += fmt::format("std::uint32_t {}(void);\n", name);
    // Declares every function and calls them in ascending address order, along with the count of
    // functions.
    write_if_changed(functions / "translated_calls.cpp",
                     fmt::format("// The translated functions, called in address order.\n#include <cstdint>\n\n"
                                 "extern \"C\" {{\n{}"
                                 "extern const unsigned qvx_function_count = {};\n"
                                 "std::uint32_t qvx_run_translated(void) {{\n    std::uint32_t sum = 0;\n{}    return sum;\n}}\n}}\n",
                                 declarations, names.size(), calls));
    if (line.flags.contains("--prune-stale")) {
        std::set<std::string> kept{"translated_calls.cpp"};
        for (const std::string& name : names) kept.insert(name + ".cpp");
        // Removes anything in the functions folder that this run did not write, folders included.
        // Without the flag, files from earlier runs stay.
        for (const auto& entry : fs::directory_iterator(functions))
            if (!kept.contains(entry.path().filename().string())) fs::remove_all(entry.path());
    }
    for (const std::string& name : names) list += fmt::format("{}\"{}\"", list.empty() ? "" : ", ", name);
    // The base manifest and the metadata share the same JSON list of names.
    write_if_changed(project.base_manifest, fmt::format("{{\"functions\": [{}]}}\n", list));
    write_if_changed(line.options.at("--output-metadata"),
                     fmt::format("{{\"entry\": \"0x{:08X}\", \"game_id\": \"{}\", \"dol_sha256\": \"{}\", \"functions\": [{}]}}\n",
                                 start, id, dol_sha256, list));
    std::cout << fmt::format("Translated {} functions from 0x{:08X} ({} {})\n", names.size(), start, id, dol_sha256);
    return 0;
}

int generate_data_init(const std::vector<std::string>& arguments) {
    const CommandLine line = parse(arguments, {"--project"}, {}, 0);
    require_abi_settings();
    const Project project = read_project(line.options.at("--project"));
    const fs::path dol_file = dol_path();
    run_hooks("generate-data-init");
    std::error_code error;
    // The functions folder is how this command knows translate-recursive has already run.
    if (!fs::is_directory(project.output_root / "functions", error))
        throw Failure(1, "No translation in " + project.output_root.string() + "; run translate-recursive first");
    const DolFile dol = read_dol(dol_file);
    std::uint64_t bytes = 0;
    // Sizes are summed in 64 bits. The generated constant is printed as that sum.
    for (const DolSection& section : dol.data) bytes += section.size;
    write_if_changed(project.output_root / "data_init.cpp",
                     fmt::format("// main.dol's data sections, as the test translator found them.\n"
                                 "extern \"C\" const unsigned qvx_data_section_count = {};\n"
                                 "extern \"C\" const unsigned qvx_data_bytes = {};\n",
                                 dol.data.size(), bytes));
    std::cout << fmt::format("Generated data initialisers for {} sections\n", dol.data.size());
    return 0;
}

std::vector<fs::path> sources_under(const fs::path& folder, bool recursive) {
    std::vector<fs::path> sources;
    const auto take = [&](const fs::directory_entry& entry) {
        const auto extension = entry.path().extension();
        // Only regular files ending in .cpp or .c are taken; the match is case-sensitive.
        if (entry.is_regular_file() && (extension == ".cpp" || extension == ".c")) sources.push_back(entry.path());
    };
    if (recursive) {
        for (const auto& entry : fs::recursive_directory_iterator(folder)) take(entry);
    } else {
        for (const auto& entry : fs::directory_iterator(folder)) take(entry);
    }
    // Sorted so the generated CMake list does not depend on directory listing order.
    std::sort(sources.begin(), sources.end());
    return sources;
}

int emit_build_shards(const std::vector<std::string>& arguments) {
    const CommandLine line = parse(
        arguments, {"--project", "--base-metadata", "--base-functions-dir", "--native-source-dir", "--out"}, {}, 0);
    require_abi_settings();
    const Project project = read_project(line.options.at("--project"));
    run_hooks("emit-build-shards");
    const fs::path metadata = line.options.at("--base-metadata");
    // The only check on the metadata is that its text contains "functions".
    if (!read_file(metadata, 1 << 20).contains("\"functions\""))
        throw Failure(1, metadata.string() + " is not the metadata of a translation");
    const fs::path data_init = project.output_root / "data_init.cpp";
    std::error_code error;
    if (!fs::is_regular_file(data_init, error))
        throw Failure(1, data_init.string() + " is missing; run generate-data-init first");
    const fs::path natives = line.options.at("--native-source-dir");
    // The folder named by --base-functions-dir is not checked here. If it is missing,
    // directory_iterator throws, and main reports that as an unhandled exception with code 1.
    if (!fs::is_directory(natives, error)) throw Failure(1, natives.string() + " is not a folder");

    std::string text = "# The game's build graph, written by the test translator.\nset(QVX_TRANSLATED_SOURCES\n";
    // The translated list holds the top-level sources of the functions folder, followed by
    // data_init.cpp. The native list takes every source in the whole tree.
    for (const fs::path& source : sources_under(line.options.at("--base-functions-dir"), false))
        text += "  " + cmake_quoted(source) + "\n";
    text += "  " + cmake_quoted(data_init) + ")\nset(QVX_NATIVE_SOURCES\n";
    for (const fs::path& source : sources_under(natives, true)) text += "  " + cmake_quoted(source) + "\n";
    text += ")\n";
    write_if_changed(fs::path(line.options.at("--out")) / "shards.cmake", text);
    std::cout << "Wrote " << forward_slashes(fs::path(line.options.at("--out")) / "shards.cmake") << "\n";
    return 0;
}

}  // namespace

int run_translator(const std::vector<std::string>& arguments) {
    // Each handler receives the whole vector, including the command at index 0.
    if (arguments.empty()) throw Failure(2, "Required command was not provided.");
    const std::string& command = arguments[0];
    if (command == "translate-recursive") return translate_recursive(arguments);
    if (command == "generate-data-init") return generate_data_init(arguments);
    if (command == "emit-build-shards") return emit_build_shards(arguments);
    throw Failure(2, "Unrecognized command or argument '" + command + "'.");
}

}  // namespace fixture

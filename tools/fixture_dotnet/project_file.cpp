/*
 * Reads the translator's manifest by matching line prefixes rather than parsing YAML: indentation
 * and nesting are ignored, so a nested "root:" is taken as output.root. The three values are then
 * resolved against the manifest's folder. The workspace must contain projects/lagoon/manifest.yml.
 */
#include "project_file.h"

#include <optional>
#include <sstream>
#include <string>

#include "fixture_io.h"

namespace fixture {
namespace fs = std::filesystem;

namespace {

std::string trimmed(const std::string& text) {
    // Only spaces, tabs and carriage returns count as blanks, so CRLF lines are handled. A line
    // that is all blanks gives an empty string.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string unquoted(std::string value) {
    // Removes one matching pair of single or double quotes. A single character, or mismatched
    // quotes, stay as they are.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

}  // namespace

Project read_project(const fs::path& manifest) {
    std::istringstream lines(read_file(manifest, 1 << 20));
    std::optional<std::string> workspace, root, base;
    std::string line;
    while (std::getline(lines, line)) {
        const std::string text = trimmed(line);
        // For example, `  root: "generated"` gives "generated".
        const auto value = [&](std::string_view key) { return unquoted(trimmed(text.substr(key.size()))); };
        // A later line with the same key replaces the earlier value.
        if (text.starts_with("workspace_root:")) workspace = value("workspace_root:");
        else if (text.starts_with("root:")) root = value("root:");
        else if (text.starts_with("base_manifest:")) base = value("base_manifest:");
    }
    if (!workspace || !root || !base)
        throw Failure(1, manifest.string() + ": workspace_root, output.root and base_manifest are required");
    Project project;
    // The relative value is joined without normalising; e.g. manifest
    // /w/projects/lagoon/manifest.yml with "../.." gives /w/projects/lagoon/../.. as the workspace
    // root.
    project.workspace_root = fs::absolute(manifest).parent_path() / *workspace;
    project.output_root = project.workspace_root / *root;
    project.base_manifest = project.workspace_root / *base;
    std::error_code error;
    // The presence of this file is the only test that the workspace is the game's source folder.
    if (!fs::is_regular_file(project.workspace_root / "projects" / "lagoon" / "manifest.yml", error))
        throw Failure(1, manifest.string() + ": workspace_root " + project.workspace_root.string() +
                             " is not the game's source folder");
    return project;
}

}  // namespace fixture

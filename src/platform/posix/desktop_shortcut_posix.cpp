// POSIX side of platform/desktop_shortcut.h: a Desktop Entry file in the XDG desktop folder.
#include "platform/desktop_shortcut.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string_view>

#include "platform/environment.h"
#include "platform/files.h"

namespace palmshore::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view file_name = "Palmshore Native.desktop";

// The user's desktop folder: XDG_DESKTOP_DIR from user-dirs.dirs (a "$HOME/..." or absolute path
// in double quotes, with shell escapes), else ~/Desktop.
fs::path desktop_folder(const fs::path& home) {
    fs::path config = environment_variable("XDG_CONFIG_HOME").value_or("");
    if (!config.is_absolute()) config = home / ".config";
    std::ifstream dirs(config / "user-dirs.dirs");
    std::string line;
    while (std::getline(dirs, line)) {
        const std::string_view key = "XDG_DESKTOP_DIR=";
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
        std::string_view quoted = std::string_view(line).substr(start + key.size());
        if (quoted.size() < 2 || quoted.front() != '"') continue;
        quoted = quoted.substr(1, quoted.rfind('"') - 1);
        std::string value;
        for (std::size_t i = 0; i < quoted.size(); ++i) {
            if (quoted[i] == '\\' && i + 1 < quoted.size()) ++i;
            value += quoted[i];
        }
        if (value == "$HOME" || value.starts_with("$HOME/")) return home / value.substr(std::min<std::size_t>(6, value.size()));
        if (value.starts_with('/')) return value;
    }
    return home / "Desktop";
}

bool is_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

// A string value of a desktop entry: backslash, line feed, tab and carriage return escaped.
std::string string_value(std::string_view text) {
    std::string value;
    for (char c : text) {
        if (c == '\\') value += "\\\\";
        else if (c == '\n') value += "\\n";
        else if (c == '\t') value += "\\t";
        else if (c == '\r') value += "\\r";
        else value += c;
    }
    if (value.starts_with(' ')) value.replace(0, 1, "\\s");
    return value;
}

// One argument of the Exec line. Option words stay bare; everything else (the paths) is quoted,
// with the quotation mark, the backquote, the dollar sign and the backslash escaped inside the
// quotes, and % doubled as the field-code rule asks. string_value() then escapes the backslashes
// once more, as the key file's own rule asks.
std::string exec_argument(std::string_view argument) {
    const bool quote = !argument.starts_with("--") ||
                       argument.find_first_not_of("-abcdefghijklmnopqrstuvwxyz") != std::string_view::npos;
    std::string text;
    if (quote) text += '"';
    for (char c : argument) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) text += '\\';
        if (c == '%') text += '%';
        text += c;
    }
    if (quote) text += '"';
    return text;
}

std::string reason(int error) { return std::error_code(error, std::generic_category()).message(); }

}  // namespace

std::expected<void, std::string> create_launcher_shortcut(const fs::path& launcher, std::span<const std::string> arguments) {
    const std::string home = environment_variable("HOME").value_or("");
    if (home.empty()) return std::unexpected("the home folder is not known (HOME is not set)");
    std::string exec = exec_argument(launcher.native());
    for (const std::string& argument : arguments) exec += " " + exec_argument(argument);
    // A desktop entry is UTF-8 text; a path in another encoding cannot be written into it.
    if (!is_utf8(exec)) return std::unexpected("a path in the shortcut is not valid UTF-8 text");

    const std::string entry = "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Version=1.0\n"
                              "Name=Palmshore Native\n"
                              "Comment=Palmshore Native\n"
                              "Exec=" + string_value(exec) + "\n"
                              "Path=" + string_value(launcher.parent_path().native()) + "\n"
                              "Icon=applications-games\n"
                              "Terminal=false\n"
                              "Categories=Game;\n";

    const fs::path folder = desktop_folder(home);
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return std::unexpected(error.message());
    // Hidden while it is written, so the desktop never shows a half-written launcher.
    const fs::path temporary = folder / ("." + std::string(file_name) + ".tmp");
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0755);
    if (fd < 0) return std::unexpected(reason(errno));
    bool written = ::fchmod(fd, 0755) == 0;
    for (std::string_view rest = entry; written && !rest.empty();) {
        const ssize_t count = ::write(fd, rest.data(), rest.size());
        if (count < 0 && errno == EINTR) continue;
        written = count > 0;
        if (written) rest.remove_prefix(static_cast<std::size_t>(count));
    }
    written = written && ::fsync(fd) == 0;
    int write_error = errno;
    if (::close(fd) != 0 && written) {
        write_error = errno;
        written = false;
    }
    if (!written) {
        ::unlink(temporary.c_str());
        return std::unexpected(reason(write_error));
    }
    if (auto renamed = rename_replacing(temporary, folder / file_name)) {
        ::unlink(temporary.c_str());
        return std::unexpected(renamed.message());
    }
    return {};
}

}  // namespace palmshore::platform

/*
 * Checks names taken from archives before anything is written. safe_relative_path splits a name on
 * either separator, drops empty and "." parts, and refuses a rooted name, "..", a colon, a NUL, or
 * a name that leaves nothing. is_windows_safe_name refuses a trailing dot or blank and any device
 * name, judged by the part before the first dot. WindowsEntryNames::accept applies that test to
 * every component, then records the path under its key, so a second spelling of one key is
 * refused.
 */
#include "download/entry_path.h"

#include "util/path_text.h"

namespace palmshore {

std::optional<std::filesystem::path> safe_relative_path(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\') return std::nullopt;
    std::filesystem::path result;
    std::size_t start = 0;
    // "<=" lets the last part after the final separator be read; for "a//./b" the parts are "a",
    // "", "." and "b", giving a/b.
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view part = name.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        // ".." climbs out; a colon would make a drive ("C:") or an alternate data stream on Windows.
        if (part == ".." || part.find(':') != std::string_view::npos) return std::nullopt;
        if (part.find('\0') != std::string_view::npos) return std::nullopt;
        result /= text_path(part);
    }
    // A name made only of separators and dots, such as "./", names no file.
    if (result.empty()) return std::nullopt;
    return result;
}

}  // namespace palmshore

namespace palmshore {
namespace {

char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equals_ignoring_case(std::string_view text, std::string_view upper) {
    if (text.size() != upper.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (upper_ascii(text[i]) != upper[i]) return false;
    return true;
}

bool is_device_name(std::string_view base) {
    for (std::string_view device : {"CON", "PRN", "AUX", "NUL"})
        if (equals_ignoring_case(base, device)) return true;
    // "COM" alone is at most three characters and is not a device, so a number must follow.
    if (base.size() < 4 || !(equals_ignoring_case(base.substr(0, 3), "COM") || equals_ignoring_case(base.substr(0, 3), "LPT")))
        return false;
    std::string_view number = base.substr(3);
    // Only 1 to 9: "COM0" and "LPT10" are ordinary names.
    if (number.size() == 1) return number[0] >= '1' && number[0] <= '9';
    // ¹ ² ³ in UTF-8: Windows reads them as the digits 1, 2 and 3 in device names.
    return number == "\u00B9" || number == "\u00B2" || number == "\u00B3";
}

}  // namespace

bool is_windows_safe_name(std::string_view component) {
    if (component.empty()) return false;
    if (component.back() == '.' || component.back() == ' ') return false;
    // The device is named by what comes before the first dot, trailing blanks dropped.
    std::string_view base = component.substr(0, component.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    return !is_device_name(base);
}

WindowsEntryNames::WindowsEntryNames(Key key) : key_(std::move(key)) {}

bool WindowsEntryNames::accept(const std::filesystem::path& relative) {
    for (const auto& component : relative)
        if (!is_windows_safe_name(path_text(component))) return false;
    // try_emplace keeps the first spelling. With a case-folding key, "Readme" then "README" finds
    // "Readme" and is refused, while "Readme" twice is accepted.
    auto [found, added] = seen_.try_emplace(key_(relative), relative);
    return added || found->second == relative;
}

}  // namespace palmshore

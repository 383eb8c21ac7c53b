// Windows side only: see long_path.h.
#include "platform/windows/long_path.h"

#include <windows.h>

#include <optional>
#include <vector>

namespace palmshore::platform::windows {
namespace {

// An absolute path taken apart: its root ("C:" or "server\share") and its folder names.
struct Absolute {
    bool network = false;
    std::wstring root;
    std::vector<std::wstring> names;
};

bool is_letter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

bool has_drive(std::wstring_view path) { return path.size() >= 2 && is_letter(path[0]) && path[1] == L':'; }

wchar_t upper(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

// Adds the names of `rest` (separated by "\"), resolving "." and ".."; ".." never climbs above the root.
void append_names(Absolute& into, std::wstring_view rest) {
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = rest.find(L'\\', start);
        if (end == std::wstring_view::npos) end = rest.size();
        const std::wstring_view name = rest.substr(start, end - start);
        if (name == L"..") {
            if (!into.names.empty()) into.names.pop_back();
        } else if (!name.empty() && name != L".") {
            into.names.emplace_back(name);
        }
        start = end + 1;
    }
}

// "\\server\share\rest" (the leading "\\" already removed): nothing when the share is missing.
std::optional<Absolute> network_path(std::wstring_view after_slashes) {
    const std::size_t server_end = after_slashes.find(L'\\');
    if (server_end == 0 || server_end == std::wstring_view::npos) return std::nullopt;
    std::size_t share_end = after_slashes.find(L'\\', server_end + 1);
    if (share_end == std::wstring_view::npos) share_end = after_slashes.size();
    if (share_end == server_end + 1) return std::nullopt;
    Absolute absolute{true, std::wstring(after_slashes.substr(0, share_end)), {}};
    append_names(absolute, after_slashes.substr(std::min(share_end + 1, after_slashes.size())));
    return absolute;
}

// An absolute path in any of its forms, with backslashes; nothing when it is not absolute.
std::optional<Absolute> parse_absolute(std::wstring_view path) {
    if (path.starts_with(L"\\\\?\\UNC\\")) return network_path(path.substr(8));
    if (path.starts_with(L"\\\\?\\")) path.remove_prefix(4);
    if (path.starts_with(L"\\\\")) return network_path(path.substr(2));
    if (has_drive(path) && path.size() >= 3 && path[2] == L'\\') {
        Absolute absolute{false, {upper(path[0]), L':'}, {}};
        append_names(absolute, path.substr(3));
        return absolute;
    }
    return std::nullopt;
}

std::wstring written(const Absolute& absolute) {
    std::wstring text = absolute.network ? L"\\\\?\\UNC\\" : L"\\\\?\\";
    text += absolute.root;
    for (const std::wstring& name : absolute.names) text.append(L"\\").append(name);
    // A root alone needs its separator: "\\?\C:" names the drive as a device, not its root folder.
    if (absolute.names.empty()) text += L'\\';
    return text;
}

}  // namespace

std::wstring extended_length_path(std::wstring_view path, std::wstring_view current_folder) {
    if (path.empty() || path.starts_with(L"\\\\?\\") || path.starts_with(L"\\??\\") || path.starts_with(L"\\\\.\\"))
        return std::wstring(path);
    std::wstring text(path);
    for (wchar_t& c : text)
        if (c == L'/') c = L'\\';
    if (text.starts_with(L"\\\\?\\") || text.starts_with(L"\\\\.\\")) return std::wstring(path);
    if (auto absolute = parse_absolute(text)) return written(*absolute);
    if (text.starts_with(L"\\\\")) return std::wstring(path);  // "\\server" without a share

    std::wstring base(current_folder);
    for (wchar_t& c : base)
        if (c == L'/') c = L'\\';
    std::optional<Absolute> absolute = parse_absolute(base);
    std::wstring_view rest = text;
    if (has_drive(text)) {
        // "C:name": the current folder of that drive, which only the current folder itself tells.
        if (!absolute || absolute->network || absolute->root[0] != upper(text[0]))
            absolute = Absolute{false, {upper(text[0]), L':'}, {}};
        rest.remove_prefix(2);
    } else if (!absolute) {
        return std::wstring(path);
    } else if (text.starts_with(L'\\')) {
        absolute->names.clear();  // "\name": from the root of the current folder's drive or share
    }
    append_names(*absolute, rest);
    return written(*absolute);
}

std::wstring long_path(const std::filesystem::path& path) {
    std::wstring current;
    DWORD size = GetCurrentDirectoryW(0, nullptr);
    if (size > 0) {
        current.resize(size);
        size = GetCurrentDirectoryW(size, current.data());
        current.resize(size);
    }
    return extended_length_path(path.native(), current);
}

}  // namespace palmshore::platform::windows

// Windows side only: shared pieces of process creation (see win_process.h).
#include "platform/windows/win_process.h"

namespace palmshore::platform::windows {

void append_quoted(std::wstring& line, std::wstring_view argument, bool always) {
    if (!always && !argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count only before a quotation mark: double them there, and escape the mark.
        if (c == L'"') line.append(backslashes * 2 + 1, L'\\');
        else line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    // Trailing backslashes (a drive root, C:\) would otherwise escape the closing mark.
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

std::vector<std::wstring> split_path_list(std::wstring_view value) {
    std::vector<std::wstring> folders;
    std::wstring entry;
    bool quoted = false;
    auto finish = [&] {
        if (!entry.empty()) folders.push_back(entry);
        entry.clear();
    };
    for (wchar_t c : value) {
        if (c == L'"') quoted = !quoted;
        else if (c == L';' && !quoted) finish();
        else entry.push_back(c);
    }
    finish();
    return folders;
}

std::optional<std::wstring> find_program(std::wstring_view name, std::wstring_view path_list) {
    const bool has_extension = name.find(L'.') != std::wstring_view::npos;
    for (std::wstring folder : split_path_list(path_list)) {
        if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
        for (const wchar_t* suffix : {L"", L".exe"}) {
            if (has_extension == (*suffix != L'\0')) continue;
            std::wstring candidate = folder + std::wstring(name) + suffix;
            DWORD attributes = GetFileAttributesW(candidate.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return candidate;
        }
    }
    return std::nullopt;
}

Handle open_null_device() {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return Handle(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                              OPEN_EXISTING, 0, nullptr));
}

InheritList::~InheritList() {
    if (initialized_) DeleteProcThreadAttributeList(get());
}

bool InheritList::set(HANDLE* handles, std::size_t count) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    buffer_.resize(size);
    if (!InitializeProcThreadAttributeList(get(), 1, 0, &size)) return false;
    initialized_ = true;
    return UpdateProcThreadAttribute(get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, count * sizeof(HANDLE),
                                     nullptr, nullptr);
}

LPPROC_THREAD_ATTRIBUTE_LIST InheritList::get() { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data()); }

}  // namespace palmshore::platform::windows

// Windows side only: shared pieces of process creation (see win_process.h).
#include "platform/windows/win_process.h"

namespace palmshore::platform::windows {

// Arguments without blanks or quotation marks go in bare; an empty one is always quoted, since
// otherwise nothing would mark it as an argument. Example: for a\"b, the one backslash before the
// mark becomes three, giving "a\\\"b": the backslash is doubled and the mark escaped.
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

namespace {

// "C:\..." or "\\server\share\...", with either slash; "C:name" and "\name" depend on the current folder.
bool is_absolute_folder(std::wstring_view entry) {
    auto slash = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    // Drive form: "C:\x" passes, while "C:" and "C:x" fail the third-character test.
    if (entry.size() >= 3 && entry[1] == L':' && slash(entry[2])) return true;
    // UNC form: two slashes and then a non-slash, so \\server passes, while three slashes or a
    // single leading slash such as \tools do not.
    return entry.size() >= 3 && slash(entry[0]) && slash(entry[1]) && !slash(entry[2]);
}

}  // namespace

std::vector<std::wstring> split_path_list(std::wstring_view value) {
    std::vector<std::wstring> folders;
    std::wstring entry;
    bool quoted = false;
    // Every entry, including the last one after the loop, goes through the same test, so empty
    // entries from ";;" or a trailing ";" are dropped along with relative ones.
    auto finish = [&] {
        if (is_absolute_folder(entry)) folders.push_back(entry);
        entry.clear();
    };
    for (wchar_t c : value) {
        // A quotation mark only flips the state and is never kept, so "C:\a;b" yields the single
        // folder C:\a;b.
        if (c == L'"') quoted = !quoted;
        else if (c == L';' && !quoted) finish();
        else entry.push_back(c);
    }
    finish();
    return folders;
}

std::wstring program_file_name(std::wstring_view name) {
    // The comparison ignores case, so "tool.EXE" is kept as it is and "dotnet" becomes
    // "dotnet.exe".
    const bool has_exe = name.size() >= 4 && CompareStringOrdinal(name.data() + name.size() - 4, 4, L".exe", 4, TRUE) ==
                                                 CSTR_EQUAL;
    return has_exe ? std::wstring(name) : std::wstring(name) + L".exe";
}

std::optional<std::wstring> find_program(std::wstring_view name, std::wstring_view path_list) {
    const std::wstring file_name = program_file_name(name);
    for (std::wstring folder : split_path_list(path_list)) {
        if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
        const std::wstring candidate = folder + file_name;
        DWORD attributes = GetFileAttributesW(candidate.c_str());
        // The first folder holding a file of that name wins; a folder with the program's name is
        // passed over.
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return candidate;
    }
    return std::nullopt;
}

DWORD creation_flags(ChildKind kind) {
    switch (kind) {
        case ChildKind::build_tool:
            return CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED;
        case ChildKind::taskkill: return CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT;
        case ChildKind::game: return CREATE_DEFAULT_ERROR_MODE | CREATE_BREAKAWAY_FROM_JOB;
    }
    // Reached only for a value outside the three enumerators.
    return 0;
}

bool create_outside_job(const std::wstring& application, std::wstring command_line, DWORD flags,
                        const wchar_t* working_dir, STARTUPINFOW& startup, PROCESS_INFORMATION& created) {
    flags |= creation_flags(ChildKind::game);
    std::wstring line = command_line;  // CreateProcessW may write into its command line
    if (CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE, flags, nullptr, working_dir,
                       &startup, &created))
        return true;
    // The retry drops only the breakaway flag and lets CreateProcessW write into the by-value
    // command_line itself, since the first attempt's copy may have been changed.
    if (GetLastError() != ERROR_ACCESS_DENIED) return false;
    return CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                          flags & ~CREATE_BREAKAWAY_FROM_JOB, nullptr, working_dir, &startup, &created);
}

std::wstring system_folder() {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    // GetSystemDirectoryW returns the length without the terminator, or the size it would need
    // when the buffer is too small, so MAX_PATH or more means the text did not fit.
    if (length == 0 || length >= MAX_PATH) return L"C:\\Windows\\System32";
    return std::wstring(folder, length);
}

Handle create_child_job() {
    Handle job(CreateJobObjectW(nullptr, nullptr));
    if (!job) return job;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    // Kill-on-close ties the tree's life to the returned Handle: when it is destroyed, every
    // process still in the job ends.
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits));
    return job;
}

Handle open_null_device() {
    // bInheritHandle is TRUE so the child can receive this handle as a standard handle. A failed
    // open returns INVALID_HANDLE_VALUE, which the Handle constructor turns into an empty Handle.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return Handle(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                              OPEN_EXISTING, 0, nullptr));
}

InheritList::~InheritList() {
    // Only a list that InitializeProcThreadAttributeList accepted is deleted; an InheritList that
    // was never set holds only raw bytes.
    if (initialized_) DeleteProcThreadAttributeList(get());
}

bool InheritList::set(HANDLE* handles, std::size_t count) {
    SIZE_T size = 0;
    // This first call, with no list, only reports the size needed for one attribute; the next call
    // builds the list in a buffer of that size.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    buffer_.resize(size);
    if (!InitializeProcThreadAttributeList(get(), 1, 0, &size)) return false;
    initialized_ = true;
    // The attribute takes `count` handles from `handles`; whether it was stored is the result of
    // set.
    return UpdateProcThreadAttribute(get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, count * sizeof(HANDLE),
                                     nullptr, nullptr);
}

STARTUPINFOEXW startup_with_handles(HANDLE input, HANDLE output, HANDLE errors, InheritList& inherit) {
    STARTUPINFOEXW startup{};
    // cb set to the size of the extended structure, together with EXTENDED_STARTUPINFO_PRESENT in
    // the creation flags, is what makes CreateProcessW read lpAttributeList.
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input;
    startup.StartupInfo.hStdOutput = output;
    startup.StartupInfo.hStdError = errors;
    // The structure points into `inherit`'s buffer, so `inherit` must stay alive and unchanged
    // until the process has been created.
    startup.lpAttributeList = inherit.get();
    return startup;
}

LPPROC_THREAD_ATTRIBUTE_LIST InheritList::get() { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data()); }

}  // namespace palmshore::platform::windows

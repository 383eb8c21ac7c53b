// Windows side of platform/desktop_shortcut.h: the shell's own IShellLinkW writes the .lnk file.
//
// No PowerShell: its cold start takes seconds, an execution policy or a missing PowerShell
// folder stops it, and its error text comes in a code page that the launcher's UTF-8 manifest
// makes impossible to read back on a non-English system.
#include "platform/desktop_shortcut.h"

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "platform/windows/shell_link.h"
#include "platform/windows/win_process.h"
#include "platform/windows/win_text.h"

namespace palmshore::platform {

namespace windows {
namespace {

std::string reason(HRESULT result) {
    // Most shell failures are Win32 errors in HRESULT dress; the system words those best.
    const int code = HRESULT_FACILITY(result) == FACILITY_WIN32 ? HRESULT_CODE(result) : static_cast<int>(result);
    return std::error_code(code, std::system_category()).message();
}

// COM for the calling thread while the value lives. A thread that already has COM in another
// mode keeps it, and the shell link works in either.
class ComForThisThread {
public:
    ComForThisThread() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComForThisThread() {
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    ComForThisThread(const ComForThisThread&) = delete;
    ComForThisThread& operator=(const ComForThisThread&) = delete;

private:
    HRESULT result_;
};

template <typename Interface>
class ComPointer {
public:
    ComPointer() = default;
    ~ComPointer() {
        if (value_ != nullptr) value_->Release();
    }
    ComPointer(const ComPointer&) = delete;
    ComPointer& operator=(const ComPointer&) = delete;
    Interface* operator->() const { return value_; }
    Interface** out() { return &value_; }
    void** out_void() { return reinterpret_cast<void**>(&value_); }

private:
    Interface* value_ = nullptr;
};

}  // namespace

std::wstring shortcut_arguments(std::span<const std::string> arguments) {
    std::wstring line;
    for (const std::string& argument : arguments) {
        if (!line.empty()) line += L' ';
        append_quoted(line, widen(argument), !argument.starts_with("--"));
    }
    return line;
}

std::expected<void, std::string> write_launcher_link(const std::filesystem::path& link,
                                                     const std::filesystem::path& launcher,
                                                     std::span<const std::string> arguments) {
    ComForThisThread com;
    ComPointer<IShellLinkW> shell_link;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                      shell_link.out_void());
    if (FAILED(result)) return std::unexpected(reason(result));
    const std::wstring line = shortcut_arguments(arguments);
    for (HRESULT step : {shell_link->SetPath(launcher.c_str()), shell_link->SetArguments(line.c_str()),
                         shell_link->SetWorkingDirectory(launcher.parent_path().c_str()),
                         shell_link->SetIconLocation(launcher.c_str(), 0),
                         shell_link->SetDescription(L"Palmshore Native")}) {
        if (FAILED(step)) return std::unexpected(reason(step));
    }
    ComPointer<IPersistFile> file;
    result = shell_link->QueryInterface(IID_IPersistFile, file.out_void());
    if (FAILED(result)) return std::unexpected(reason(result));
    result = file->Save(link.c_str(), TRUE);
    if (FAILED(result)) return std::unexpected(reason(result));
    return {};
}

}  // namespace windows

std::expected<void, std::string> create_launcher_shortcut(const std::filesystem::path& launcher,
                                                          std::span<const std::string> arguments) {
    wchar_t* desktop = nullptr;
    // The user's Desktop wherever it was moved (OneDrive, another drive).
    const HRESULT found = SHGetKnownFolderPath(FOLDERID_Desktop, KF_FLAG_CREATE, nullptr, &desktop);
    if (FAILED(found)) {
        CoTaskMemFree(desktop);
        return std::unexpected(std::error_code(HRESULT_CODE(found), std::system_category()).message());
    }
    const std::filesystem::path link = std::filesystem::path(desktop) / L"Palmshore Native.lnk";
    CoTaskMemFree(desktop);
    return windows::write_launcher_link(link, launcher, arguments);
}

}  // namespace palmshore::platform

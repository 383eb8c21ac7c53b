// Windows side of platform/dialogs.h: the common item dialog (IFileOpenDialog), owned by the
// calling thread's active window so that it stays in front of the launcher.
#include "platform/dialogs.h"

#include <windows.h>
#include <shobjidl.h>


#include "platform/windows/win_text.h"

namespace palmshore::platform {
namespace {

template <typename T>
struct ComPointer {
    T* value = nullptr;
    ComPointer() = default;
    ComPointer(const ComPointer&) = delete;
    ComPointer& operator=(const ComPointer&) = delete;
    ~ComPointer() {
        if (value != nullptr) value->Release();
    }
};

// COM on this thread for as long as the dialog lives; a thread that already runs COM in another
// mode keeps it (the dialog works in either).
struct ComScope {
    HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    ~ComScope() {
        if (SUCCEEDED(result)) CoUninitialize();
    }
};

std::string reason(HRESULT result) {
    return std::error_code(static_cast<int>(result), std::system_category()).message();
}

DialogResult show(const std::string& title, std::span<const FileFilter> filters, bool folder) {
    ComScope com;
    ComPointer<IFileOpenDialog> dialog;
    HRESULT result = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                      reinterpret_cast<void**>(&dialog.value));
    if (FAILED(result)) return std::unexpected("the file dialog could not be created: " + reason(result));

    FILEOPENDIALOGOPTIONS options = 0;
    dialog.value->GetOptions(&options);
    options |= FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR;
    options |= folder ? FOS_PICKFOLDERS : (FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST);
    dialog.value->SetOptions(options);
    std::wstring wide_title = windows::widen(title);
    dialog.value->SetTitle(wide_title.c_str());

    // The specs point into these strings, which must live until Show returns.
    std::vector<std::wstring> names, patterns;
    for (const FileFilter& filter : filters) {
        std::string pattern;
        for (const std::string& extension : filter.extensions)
            pattern += (pattern.empty() ? "*." : ";*.") + extension;
        names.push_back(windows::widen(filter.name));
        patterns.push_back(windows::widen(pattern.empty() ? "*.*" : pattern));
    }
    std::vector<COMDLG_FILTERSPEC> specs;
    for (std::size_t i = 0; i < names.size(); ++i) specs.push_back({names[i].c_str(), patterns[i].c_str()});
    if (!specs.empty()) dialog.value->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());

    result = dialog.value->Show(GetActiveWindow());
    if (result == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::optional<std::filesystem::path>();
    if (FAILED(result)) return std::unexpected("the file dialog could not be shown: " + reason(result));

    ComPointer<IShellItem> item;
    result = dialog.value->GetResult(&item.value);
    if (FAILED(result)) return std::unexpected("the file dialog gave no result: " + reason(result));
    PWSTR chosen = nullptr;
    result = item.value->GetDisplayName(SIGDN_FILESYSPATH, &chosen);
    if (FAILED(result)) return std::unexpected("the chosen item is not a file system path: " + reason(result));
    std::filesystem::path path(chosen);
    CoTaskMemFree(chosen);
    return std::optional<std::filesystem::path>(std::move(path));
}

}  // namespace

DialogResult choose_file(const std::string& title, std::span<const FileFilter> filters) {
    return show(title, filters, false);
}

DialogResult choose_folder(const std::string& title) { return show(title, {}, true); }

}  // namespace palmshore::platform

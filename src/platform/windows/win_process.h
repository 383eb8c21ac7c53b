// Windows side only: what starting processes needs in more than one file.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace palmshore::platform::windows {

// Closes the handle when it goes; null and INVALID_HANDLE_VALUE both mean none.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : value_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    Handle(Handle&& other) noexcept : value_(other.release()) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }

    HANDLE get() const { return value_; }
    explicit operator bool() const { return value_ != nullptr; }
    HANDLE release() {
        HANDLE handle = value_;
        value_ = nullptr;
        return handle;
    }
    void reset(HANDLE handle = nullptr) {
        if (value_ != nullptr) CloseHandle(value_);
        value_ = handle;
    }

private:
    HANDLE value_ = nullptr;
};

// Appends one argument so that CommandLineToArgvW and the C runtime read it back unchanged.
// `always` quotes it even when it has no blank, as a path shown to the user should be.
void append_quoted(std::wstring& line, std::wstring_view argument, bool always = false);

// The folders of a PATH value: split at ";" except inside double quotes, which are dropped;
// empty entries skipped.
std::vector<std::wstring> split_path_list(std::wstring_view value);

// The full path of a program named without a folder, looked up in `path_list` (adding ".exe"
// when the name has no extension); nothing when none of the folders has it.
std::optional<std::wstring> find_program(std::wstring_view name, std::wstring_view path_list);

// The null device opened for reading and writing, inheritable, for a child's standard handles.
Handle open_null_device();

// A list of the handles a new process may inherit, so that it gets only its own three and not
// those that other threads of the launcher are handing to their own children.
class InheritList {
public:
    InheritList() = default;
    InheritList(const InheritList&) = delete;
    InheritList& operator=(const InheritList&) = delete;
    ~InheritList();
    bool set(HANDLE* handles, std::size_t count);
    LPPROC_THREAD_ATTRIBUTE_LIST get();

private:
    std::vector<unsigned char> buffer_;
    bool initialized_ = false;
};

}  // namespace palmshore::platform::windows

// Windows side of platform/system_info.h: RtlGetVersion, run-time processor feature detection,
// GetSystemInfo, GlobalMemoryStatusEx and GetDiskFreeSpaceExW.
#include "platform/system_info.h"

#include <windows.h>

#include "platform/windows/win_text.h"

namespace palmshore::platform {

SmartAppControl smart_app_control() {
    DWORD state = 0, size = sizeof state;
    // A missing key or value, or a value that is not a DWORD, reads as off.
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\CI\\Policy",
                     L"VerifiedAndReputablePolicyState", RRF_RT_REG_DWORD, nullptr, &state, &size) != ERROR_SUCCESS)
        return SmartAppControl::off;
    // 1 maps to on and 2 to evaluation; any other stored value counts as off.
    if (state == 1) return SmartAppControl::on;
    if (state == 2) return SmartAppControl::evaluation;
    return SmartAppControl::off;
}

SystemVersion system_version() {
    SystemVersion version;
    version.windows = true;
    version.name = "Windows";
    // GetVersionEx reports whatever the program's manifest claims to support; RtlGetVersion
    // reports the real version. It lives in ntdll, which every process has loaded.
    using RtlGetVersionFunction = LONG(WINAPI*)(PRTL_OSVERSIONINFOW);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto get_version = ntdll == nullptr
                           ? nullptr
                           : reinterpret_cast<RtlGetVersionFunction>(
                                 reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    if (get_version != nullptr) {
        RTL_OSVERSIONINFOW info{};
        info.dwOSVersionInfoSize = sizeof(info);
        // RtlGetVersion returns an NTSTATUS of 0 on success; on failure major, minor and build
        // keep SystemVersion's defaults.
        if (get_version(&info) == 0) {
            version.major = info.dwMajorVersion;
            version.minor = info.dwMinorVersion;
            version.build = info.dwBuildNumber;
        }
    }
    SYSTEM_INFO system{};
    // GetNativeSystemInfo reports the machine's architecture even for a 32-bit process under
    // WOW64, so x86_64 describes the system, not the launcher's build.
    GetNativeSystemInfo(&system);
    version.x86_64 = system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
    return version;
}

unsigned logical_processors() {
    SYSTEM_INFO system{};
    // dwNumberOfProcessors counts the processors in the calling process's processor group, so a
    // machine with more than 64 reports at most that group's count.
    GetSystemInfo(&system);
    return system.dwNumberOfProcessors;
}

std::uint64_t physical_memory() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    // 0 stands for failure, so callers see the same value when the query fails.
    if (!GlobalMemoryStatusEx(&status)) return 0;
    return status.ullTotalPhys;
}

std::expected<std::uint64_t, std::error_code> free_bytes_for_caller(const std::filesystem::path& folder) {
    ULARGE_INTEGER free_for_caller{};
    // The free bytes available to the caller take per-user disk quotas into account; folder may be
    // any folder on the volume, not only its root.
    if (!GetDiskFreeSpaceExW(folder.c_str(), &free_for_caller, nullptr, nullptr))
        return std::unexpected(windows::last_error());
    return free_for_caller.QuadPart;
}

}  // namespace palmshore::platform

// Facts about the PC that the PC check judges: the running system and its version, the
// processor's instruction set, memory, logical processors and free disk space.
//
// Every function reports what the system says and never fails as a whole; a fact the system
// cannot give comes back as zero (or as the system's error for the free space), and the caller
// decides what that means.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace palmshore::platform {

struct SystemVersion {
    bool windows = false;    // the version numbers below are Windows' true version
    unsigned major = 0;      // Windows only
    unsigned minor = 0;      // Windows only
    unsigned build = 0;      // Windows only
    std::string name;        // "Windows", or the kernel's name elsewhere ("Linux")
    std::string release;     // the kernel release outside Windows ("6.8.0-45-generic")
    bool x86_64 = false;     // the system runs x86-64 programs natively
};

// The run-time view of the processor: an instruction set counts only when the system also saves
// its registers (AVX2 needs the operating system's support as well as the processor's).
struct ProcessorFeatures {
    bool avx2 = false;
    bool fma = false;
    bool bmi1 = false;
    bool bmi2 = false;
    bool lzcnt = false;
    bool movbe = false;
    bool sse42 = false;
    bool popcnt = false;
    bool ssse3 = false;
};

// Smart App Control, which Windows 11 has: when on, it blocks every program that is unsigned and
// has no reputation, and so the compiler that the build downloads.
enum class SmartAppControl {
    absent,      // not this system's (outside Windows)
    off,         // off, or its setting cannot be read (Windows 10 has none)
    on,          // enforcing
    evaluation,  // watching; Windows may turn it on later
};

// The running system. On Windows the true version, which compatibility shims cannot lower.
SystemVersion system_version();

ProcessorFeatures processor_features();

// Windows reads it from HKLM\SYSTEM\CurrentControlSet\Control\CI\Policy,
// VerifiedAndReputablePolicyState (0 off, 1 on, 2 evaluation); other systems are `absent`.
SmartAppControl smart_app_control();

// Logical processors the system reports; 0 when it cannot tell.
unsigned logical_processors();

// Total physical memory in bytes; 0 when the system cannot tell.
std::uint64_t physical_memory();

// Bytes that the calling user may still write on the drive that holds `folder` (quotas and
// reserved blocks already taken off). `folder` must exist.
std::expected<std::uint64_t, std::error_code> free_bytes_for_caller(const std::filesystem::path& folder);

}  // namespace palmshore::platform

// Whether the tests run under Wine rather than Windows: a few Windows behaviours (sharing rules
// of open files, for one) are not Wine's, and the tests that need them say so and skip.
#pragma once

#include <windows.h>

namespace palmshore::testing {

inline bool running_under_wine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace palmshore::testing

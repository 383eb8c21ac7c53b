// What the launcher settles about its own process before it does anything else.
#pragma once

namespace palmshore::platform {

// Called first in main, before any other code of the launcher runs.
// - Windows: DLLs load only from the system folder. Windows otherwise looks in the launcher's
//   own folder first, which is often a Downloads folder where a planted version.dll would run
//   with the user's rights; the DLLs that are not the system's preloaded ones are therefore
//   imported lazily (see cmake/WindowsDelayLoad.cmake) and load only after this call. A DLL or
//   function that this Windows lacks then shows "Windows is missing {DLL} ({function}); the
//   launcher cannot start." and ends the launcher. The box for a drive without a disc ("There is
//   no disk in the drive") is turned off for the launcher and, since the error mode is inherited,
//   for every build tool it starts: a hidden tool would otherwise wait for a click nobody can
//   give. The crash box is not: a crash of the launcher must reach Windows Error Reporting, and
//   build tools end at their first unhandled exception through their job instead.
// - POSIX: nothing to do.
void secure_process_start();

}  // namespace palmshore::platform

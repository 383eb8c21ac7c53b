// The console of the process that started the launcher.
#pragma once

namespace palmshore::platform {

// Connects standard output and error to the parent's console, so that console commands print
// where the user typed them. Windows builds the launcher as a window program without a console
// of its own; elsewhere the process already has its terminal. Failures are ignored: output then
// goes nowhere.
void attach_parent_console();

// Called first at start. A console whose reader has gone (`PalmshoreLauncher help | head -0`)
// must not end the launcher: writes to it then fail, and console output ignores failed writes.
// POSIX would end the process with SIGPIPE, so the signal is ignored; an ignored signal is
// inherited across exec, so every program the launcher starts must get the default action back
// in its child (as run_for_output's does). Windows reports such a write as an error, so there is
// nothing to do.
void survive_closed_output();

}  // namespace palmshore::platform

// The console of the process that started the launcher.
#pragma once

#include <cstdio>
#include <string_view>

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

// Writes UTF-8 text to `stream` (standard output or standard error) and flushes it; failures are
// ignored. On Windows a stream that is a console gets the text as UTF-16: the console would read
// bytes in its OEM code page (437, 850) and garble every "…" and every C:\Users\José. A stream
// redirected to a file or a pipe gets the UTF-8 bytes unchanged, on both systems.
void write_text(std::FILE* stream, std::string_view utf8);

}  // namespace palmshore::platform

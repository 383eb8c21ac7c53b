// The console of the process that started the launcher.
#pragma once

namespace palmshore::platform {

// Connects standard output and error to the parent's console, so that console commands print
// where the user typed them. Windows builds the launcher as a window program without a console
// of its own; elsewhere the process already has its terminal. Failures are ignored: output then
// goes nowhere.
void attach_parent_console();

}  // namespace palmshore::platform

/*
 * The fixed usage text, printed together with the message when the command line cannot be parsed
 * or names an unknown command.
 */
#include "cli/usage.h"

namespace palmshore {

// Keep the listed options in step with parse_arguments, which also accepts --version, --updated
// and help; those three are not listed here, and any other word starting with -- is refused there
// as unknown.
std::string_view usage_text() {
    // A string literal, so the returned view stays valid for the whole run. Its last line end
    // matters: callers put one more after it when they format it below an error. %LOCALAPPDATA% is
    // printed as written and is not expanded, and the lines without [OPTIONS] still go through the
    // same option parsing as the others.
    return "Palmshore Native launcher\n"
           "\n"
           "USAGE:\n"
           "  PalmshoreLauncher [OPTIONS] [IMAGE]           open the launcher window (with IMAGE chosen)\n"
           "  PalmshoreLauncher [OPTIONS] check-disc IMAGE  identify a disc image and check main.dol\n"
           "  PalmshoreLauncher [OPTIONS] check-pc          check Windows, CPU, memory and disk space\n"
           "  PalmshoreLauncher [OPTIONS] fetch [NAME...]   download and unpack pinned tools (all if none named)\n"
           "  PalmshoreLauncher extract IMAGE DIR           extract the game data (sys/ + files/) into DIR\n"
           "  PalmshoreLauncher [OPTIONS] install IMAGE     run the whole build without the window\n"
           "  PalmshoreLauncher [OPTIONS] play              start the installed game\n"
           "  PalmshoreLauncher check-update                say whether a newer release is published\n"
           "  PalmshoreLauncher [OPTIONS] update            replace this launcher with the newest release\n"
           "  PalmshoreLauncher [OPTIONS] fetch-source      download this release's source package\n"
           "\n"
           "OPTIONS:\n"
           "  --home DIR         data folder for the toolchain, disc data, build and game (about 5 GB;\n"
           "                     default: the last one chosen, else %LOCALAPPDATA%\\PalmshoreNative)\n"
           "  --portable         keep the game's settings and saves in DIR\\UserData instead of\n"
           "                     %LOCALAPPDATA%\\PalmshoreNative\n"
           "  --workspace DIR    build from this checkout instead of the release's source package\n"
           "  --dev-toolchain    use the checkout's toolchain/llvm-mingw, Dependencies/ and the CMake on PATH\n"
           "  --play             start the game right away when it is up to date (the desktop shortcut);\n"
           "                     opens the window when there is an update\n";
}

}  // namespace palmshore

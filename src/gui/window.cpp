#include "gui/window.h"

namespace palmshore {

Status run_window(const WindowLaunch&) {
    return fail("this build of the launcher has no window yet; run PalmshoreLauncher help for its console commands");
}

}  // namespace palmshore

// Windows side of platform/desktop.h: Settings' "Animation effects" switch.
#include <windows.h>

#include "platform/desktop.h"

namespace palmshore::platform {

bool desktop_animations_enabled() {
    BOOL enabled = TRUE;
    if (!SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &enabled, 0)) return true;
    return enabled != FALSE;
}

}  // namespace palmshore::platform

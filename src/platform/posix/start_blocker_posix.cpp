// POSIX side of platform/start_blocker.h: no system names such a blocker.
#include "platform/start_blocker.h"

namespace palmshore::platform {

StartBlocker start_blocker(const std::error_code&) { return StartBlocker::none; }

}  // namespace palmshore::platform

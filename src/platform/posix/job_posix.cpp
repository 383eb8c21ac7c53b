// POSIX side of platform/job.h: the spawn service that every build tool starts under.
#include "platform/job.h"

#include "platform/posix/spawn_service.h"

namespace palmshore::platform {

void join_launcher_job() { posix::start_spawn_service(); }

}  // namespace palmshore::platform
